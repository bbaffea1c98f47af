// The user's words for system errors: every error the file commands can meet
// has a Chinese text of its own, never the system's English.
#include <QtTest>

#include "core/errortext.h"

#include <cerrno>

// Every error listed in the data table must map to text of its own that contains no Latin letter
// and is not the numbered fallback.
class TestErrorText : public QObject
{
    Q_OBJECT
private slots:
    void chineseForEachError_data();
    void chineseForEachError();
    void distinctWhereTheCauseDiffers();
};

void TestErrorText::chineseForEachError_data()
{
    QTest::addColumn<int>("err");
    // Each row is named by the constant's symbol or a short description, and the value is what
    // systemErrorText receives; the last three rows use codes that do not come from <cerrno>.
    const std::pair<const char *, int> errors[] = {
        {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM}, {"EROFS", EROFS},
        {"ENOENT", ENOENT}, {"ENOTDIR", ENOTDIR}, {"EISDIR", EISDIR}, {"ELOOP", ELOOP},
        {"ENAMETOOLONG", ENAMETOOLONG}, {"EEXIST", EEXIST}, {"EXDEV", EXDEV}, {"EIO", EIO},
        {"EDQUOT", EDQUOT}, {"EMFILE", EMFILE}, {"ETXTBSY", ETXTBSY}, {"ENOMEM", ENOMEM},
        {"not a regular file", ErrNotRegularFile}, {"a place for no files", ErrPlaceTakesNoFiles},
        {"owner not kept", ErrOwnerNotKept}};
    for (const auto &[name, err] : errors)
        QTest::newRow(name) << err;
}

void TestErrorText::chineseForEachError()
{
    QFETCH(int, err);
    const QString text = systemErrorText(err);
    QVERIFY(!text.isEmpty());
    // Any Latin letter fails the row, which catches English passed through or a symbol name left
    // in; the text is printed on failure.
    QVERIFY2(!text.contains(QRegularExpression("[A-Za-z]")), qPrintable(text));
    QVERIFY2(!text.startsWith(QString::fromUtf8("系统错误")), qPrintable(text));  // not the fallback
}

void TestErrorText::distinctWhereTheCauseDiffers()
{
    QCOMPARE(systemErrorText(ENOSPC), QString::fromUtf8("磁盘空间不足"));
    QCOMPARE(systemErrorText(EACCES), QString::fromUtf8("权限不足"));
    QCOMPARE(systemErrorText(ENAMETOOLONG), QString::fromUtf8("名称过长"));
    // These pairs only have to differ: a quota error must not read as a full disk, and a link loop
    // must not read as a missing entry.
    QVERIFY(systemErrorText(EDQUOT) != systemErrorText(ENOSPC));
    QVERIFY(systemErrorText(ELOOP) != systemErrorText(ENOENT));
    // An unknown code gets the fallback with the number in full-width parentheses, so 12345 gives
    // 系统错误（代码 12345）.
    QCOMPARE(systemErrorText(12345), QString::fromUtf8("系统错误（代码 12345）"));
}

QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_errortext.moc"
