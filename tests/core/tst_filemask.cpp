/*
 * Table-driven checks of MatchesMask, a wildcard match that ignores letter case and takes several
 * patterns separated by semicolons, and of FileListNames, which filters a list of names by such a
 * mask and returns the matches sorted. Each matchesMask_data row is fetched once by matchesMask
 * and compared with its expected outcome.
 */
#include "core/filemask.h"

#include <QTest>

class TestFileMask : public QObject
{
    Q_OBJECT
private slots:
    void matchesMask_data();
    void matchesMask();
    void fileListNames();
};

void TestFileMask::matchesMask_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("match");
    QTest::newRow("plain") << "a.jpg" << "*.jpg" << true;
    QTest::newRow("case ignored") << "A.JPG" << "*.jpg" << true;
    QTest::newRow("case ignored in mask") << "a.jpg" << "*.JPG" << true;
    QTest::newRow("longer extension") << "a.jpeg" << "*.jpg" << false;
    QTest::newRow("extension runs on") << "a.jpgx" << "*.jpg" << false;
    QTest::newRow("second pattern") << "a.png" << "*.jpg;*.png" << true;
    QTest::newRow("no pattern fits") << "a.gif" << "*.jpg;*.png" << false;
    // Empty pieces between semicolons are skipped, while a mask that is empty as a whole matches
    // nothing.
    QTest::newRow("empty patterns skipped") << "a.jpg" << ";;*.jpg;" << true;
    QTest::newRow("empty mask") << "a.jpg" << "" << false;
    QTest::newRow("? one character") << "photo1.jpg" << "photo?.jpg" << true;
    QTest::newRow("? not two") << "photo12.jpg" << "photo?.jpg" << false;
    QTest::newRow("? not none") << "photo.jpg" << "photo?.jpg" << false;
    // Traced: the first * tries "a", but ".b" does not fit ".c", so it grows to "a.b"; ".c"
    // matches, the second * takes nothing, ".t" matches, ? takes "x", and "t" ends the name.
    QTest::newRow("stars backtrack") << "a.b.c.txt" << "*.c*.t?t" << true;
    QTest::newRow("star alone") << "README" << "*" << true;
    // A trailing ".*" may match nothing, dot included, so "*.*" takes every name and "notes.*"
    // takes "notes".
    QTest::newRow("*.* takes names without a dot") << "README" << "*.*" << true;
    QTest::newRow("*.* takes dotted names") << "a.b" << "*.*" << true;
    QTest::newRow("name.* takes the bare name") << "notes" << "notes.*" << true;
    QTest::newRow("literal text") << "x.doc" << "y.doc" << false;
    QTest::newRow("Chinese name") << "照片.JPG" << "*.jpg" << true;
    QTest::newRow("Chinese pattern") << "照片01.png" << "照片??.png" << true;
}

void TestFileMask::matchesMask()
{
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(bool, match);
    QCOMPARE(MatchesMask(name, mask), match);
}

void TestFileMask::fileListNames()
{
    const QStringList names{"c.jpg", "b.jpg", ".hidden.jpg", "A.jpg", "note.txt", "E.JPG",
                            "a.jpg", "d.jpeg"};
    // The expected order shows three things: ".hidden.jpg" is dropped although it fits *.jpg,
    // "d.jpeg" is refused, and the sort ignores case, putting "E.JPG" after "c.jpg" and "A.jpg"
    // before "a.jpg".
    QCOMPARE(FileListNames(names, "*.jpg"),
             (QStringList{"A.jpg", "a.jpg", "b.jpg", "c.jpg", "E.JPG"}));
    QCOMPARE(FileListNames(names, "*.*"),
             (QStringList{"A.jpg", "a.jpg", "b.jpg", "c.jpg", "d.jpeg", "E.JPG", "note.txt"}));
    // A mask that nothing fits gives an empty list rather than a failure.
    QCOMPARE(FileListNames(names, "*.mp3"), QStringList());
}

QTEST_GUILESS_MAIN(TestFileMask)
#include "tst_filemask.moc"
