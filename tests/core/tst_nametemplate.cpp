/*
 * Tests the name template: parsing a template text into fields, rejecting bad ones with a short
 * reason, and filling it in for one file from its old name, extension, folder, running number and
 * facts. fill_data and errors_data drive table checks of fill and of the error reason. The other
 * slots cover the fact groups a template asks for, how applyTemplate and clampRowRange write
 * numbered names into a RenameList, and the standalone parsers for EXIF dates and sequence names.
 * Every fill row shares the folder "/照片/六月/" and extension ".jpg" set in fill(), and fullFacts
 * supplies the facts for rows that ask for them.
 */
#include "core/nametemplate.h"
#include "core/namechecks.h"
#include "core/namepaste.h"
#include "core/renamelist.h"

#include <QTest>

// Registers std::optional<QString> as a metatype so QTest data columns can hold it.
Q_DECLARE_METATYPE(std::optional<QString>)

// Facts of the file in the table rows below: a photo that is also a trace and a
// sequence, so that one row can show every field.
static FileFacts fullFacts()
{
    FileFacts f;
    // Marks which fact groups this file has; rows run with withFacts false get a default FileFacts
    // instead, and the "no ..." rows expect that to give no name.
    f.groups = FactsModified | FactsPhoto | FactsTrace | FactsSequence;
    // Each DateStamp runs from year to second, so taken below formats as "2024-06-15 09.41.07".
    f.modified = DateStamp{2025, 1, 2, 3, 4, 5};
    f.taken = DateStamp{2024, 6, 15, 9, 41, 7};
    f.camera = QStringLiteral("Canon EOS 80D");
    f.width = 640;
    f.height = 480;
    f.sample = QStringLiteral("样品甲");
    f.well = QStringLiteral("A01");
    f.instrument = QStringLiteral("3730xl");
    f.runDate = DateStamp{2023, 12, 31, 23, 59, 58};
    f.seqName = QStringLiteral("contig_7");
    f.duration = 3725;  // 1 h 2 min 5 s
    f.title = QStringLiteral("夜曲");
    f.artist = QStringLiteral("周杰伦");
    f.album = QStringLiteral("十一月的萧邦");
    f.track = 7;
    f.year = 2005;
    return f;
}

class TestNameTemplate : public QObject
{
    Q_OBJECT
private slots:
    void fill_data();
    void fill();
    void errors_data();
    void errors();
    void boundedNames();
    void valuesMakeNoFolders();
    void groups();
    void numbersRunOverWrittenRows();
    void applyRange();
    void exifDates_data();
    void exifDates();
    void sequenceNames_data();
    void sequenceNames();
};

// Each row gives the template, the old name, whether fullFacts is used, the running-number index
// k, and the expected name, or none when a field has no value.
void TestNameTemplate::fill_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<bool>("withFacts");
    QTest::addColumn<qint64>("k");
    QTest::addColumn<std::optional<QString>>("expected");
    // some wraps a UTF-8 literal as an expected name; none marks rows where fill must give no
    // name.
    const auto some = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    const std::optional<QString> none;
    const QString img = QStringLiteral("IMG_0001");

    QTest::newRow("literal only") << QStringLiteral("abc") << img << false << qint64(0) << some("abc");
    QTest::newRow("old name") << QStringLiteral("x_{原名}") << img << false << qint64(0) << some("x_IMG_0001");
    QTest::newRow("ext without dot") << QStringLiteral("{原名}.{后缀}") << img << false << qint64(0) << some("IMG_0001.jpg");
    QTest::newRow("folder name") << QStringLiteral("{目录}-{原名}") << img << false << qint64(0) << some("六月-IMG_0001");
    // "{{" and "}}" stand for single braces, so the outer pairs around {原名} give "{IMG_0001}".
    QTest::newRow("braces") << QStringLiteral("{{{原名}}}") << img << false << qint64(0) << some("{IMG_0001}");
    QTest::newRow("double braces alone") << QStringLiteral("a{{b}}c") << img << false << qint64(0) << some("a{b}c");
    // Ranges count characters from 1; negative ones from the end.
    QTest::newRow("range 1-3") << QStringLiteral("{原名:1-3}") << img << false << qint64(0) << some("IMG");
    QTest::newRow("range 5-") << QStringLiteral("{原名:5-}") << img << false << qint64(0) << some("0001");
    QTest::newRow("range -4-") << QStringLiteral("{原名:-4-}") << img << false << qint64(0) << some("0001");
    QTest::newRow("range -3 is 1-3") << QStringLiteral("{原名:-3}") << img << false << qint64(0) << some("IMG");
    // In the 8-character "IMG_0001", -5 is character 8 − 5 + 1 = 4, so 1--5 keeps characters 1 to
    // 4, "IMG_".
    QTest::newRow("range 1--5") << QStringLiteral("{原名:1--5}") << img << false << qint64(0) << some("IMG_");
    // An end past the name stops at character 8, giving characters 6 to 8.
    QTest::newRow("range past the end") << QStringLiteral("{原名:6-99}") << img << false << qint64(0) << some("001");
    // A range wholly past the end gives empty text, not an error and not a missing name.
    QTest::newRow("range beyond the name") << QStringLiteral("[{原名:20-30}]") << img << false << qint64(0) << some("[]");
    // -4 is character 5 and -2 is character 7, so "000".
    QTest::newRow("range from the end") << QStringLiteral("[{原名:-4--2}]") << img << false << qint64(0) << some("[000]");
    // 6--6 runs from character 6 to character 3 here and gives nothing; it is still valid, because
    // a 12-character name would give characters 6 to 7.
    QTest::newRow("range across the ends") << QStringLiteral("[{原名:6--6}]") << img << false << qint64(0) << some("[]");
    // Each "/" in the template starts a folder, and each date field formats one part of the taken
    // date.
    QTest::newRow("folders") << QStringLiteral("{拍摄时间:yyyy}/{拍摄时间:MM}/{原名}") << img << true << qint64(0)
                             << some("2024/06/IMG_0001");
    // 250 letters plus 5 digits make 255 ASCII characters, so 255 bytes, which is still accepted.
    QTest::newRow("a name near the limit") << QString(250, QLatin1Char('a')) + QStringLiteral("{编号:00001}") << img
                                           << false << qint64(0) << std::optional(QString(250, QLatin1Char('a')) + "00001");
    // Two folders of 255 bytes each are accepted because the limit holds per path part; the whole
    // path, 255 + 1 + 255 + 1 + 8 = 520 bytes, stays under the path limit.
    QTest::newRow("long folders") << QString(255, QLatin1Char('d')) + "/" + QString(255, QLatin1Char('d')) + "/{原名}"
                                  << img << false << qint64(0)
                                  << std::optional(QString(255, QLatin1Char('d')) + "/" + QString(255, QLatin1Char('d')) + "/IMG_0001");
    // Ranges count characters, so the emoji, two UTF-16 units, is one character: 2-3 gives the
    // emoji and "片".
    QTest::newRow("range on Chinese and emoji") << QStringLiteral("{原名:2-3}") << QStringLiteral("照😀片名")
                                               << false << qint64(0) << some("😀片");
    QTest::newRow("range of the last emoji") << QStringLiteral("{原名:-1-}") << QStringLiteral("ab😀")
                                            << false << qint64(0) << some("😀");
    // Running numbers.
    QTest::newRow("number default") << QStringLiteral("{编号}") << img << false << qint64(0) << some("1");
    // The number is start + k × step, with start 1 and step 1 by default: k = 11 gives 12.
    QTest::newRow("number default k=11") << QStringLiteral("{编号}") << img << false << qint64(11) << some("12");
    QTest::newRow("number 001") << QStringLiteral("P{编号:001}") << img << false << qint64(0) << some("P001");
    // The digits give the start and the least width; 1 + 1000 = 1001 is wider than that and is not
    // cut.
    QTest::newRow("number 001 k=1000") << QStringLiteral("{编号:001}") << img << false << qint64(1000) << some("1001");
    // Start 7, width 3, step 5: 7 + 2 × 5 = 17, padded to "017".
    QTest::newRow("number 007,5 k=2") << QStringLiteral("{编号:007,5}") << img << false << qint64(2) << some("017");
    // Start 0, width 1: 0 + 10 × 1 = 10.
    QTest::newRow("number 0") << QStringLiteral("{编号:0}") << img << false << qint64(10) << some("10");
    // With no start the default 1 is used: 1 + 2 × 3 = 7.
    QTest::newRow("number step only") << QStringLiteral("{编号:,3}") << img << false << qint64(2) << some("7");
    // Dates.
    QTest::newRow("taken default") << QStringLiteral("{拍摄时间}_{原名}") << img << true << qint64(0) << some("20240615_IMG_0001");
    QTest::newRow("taken full") << QStringLiteral("{拍摄时间:yyyy-MM-dd HH.mm.ss}") << img << true << qint64(0)
                                << some("2024-06-15 09.41.07");
    QTest::newRow("taken Chinese") << QStringLiteral("{拍摄时间:yyyy年MM月dd日}") << img << true << qint64(0)
                                   << some("2024年06月15日");
    // An empty format after the colon falls back to the same yyyyMMdd form.
    QTest::newRow("taken empty format") << QStringLiteral("{拍摄时间:}") << img << true << qint64(0) << some("20240615");
    QTest::newRow("modified") << QStringLiteral("{修改时间:yyyyMMddHHmmss}") << img << true << qint64(0)
                              << some("20250102030405");
    QTest::newRow("run date") << QStringLiteral("{测序日期:dd.MM.yyyy}") << img << true << qint64(0) << some("31.12.2023");
    // Photo, trace and sequence facts.
    QTest::newRow("camera size") << QStringLiteral("{相机}_{宽}x{高}") << img << true << qint64(0)
                                 << some("Canon EOS 80D_640x480");
    QTest::newRow("trace") << QStringLiteral("{孔位}_{样品名}_{仪器}") << img << true << qint64(0)
                           << some("A01_样品甲_3730xl");
    QTest::newRow("sequence") << QStringLiteral("{序列名}") << img << true << qint64(0) << some("contig_7");
    // Lengths: the largest unit written carries the rest.
    QTest::newRow("length seconds") << QStringLiteral("{时长}") << img << true << qint64(0) << some("3725");
    // mm is the largest unit written, so it takes the hour: 62 minutes and 5 seconds.
    QTest::newRow("length mm:ss") << QStringLiteral("{时长:mm:ss}") << img << true << qint64(0) << some("62:05");
    QTest::newRow("length hh.mm.ss") << QStringLiteral("{时长:hh.mm.ss}") << img << true << qint64(0) << some("01.02.05");
    // HH counts as hours like hh here, though errors_data rejects hh in dates.
    QTest::newRow("length HH-mm") << QStringLiteral("{时长:HH-mm}") << img << true << qint64(0) << some("01-02");
    QTest::newRow("length ss alone") << QStringLiteral("{时长:ss秒}") << img << true << qint64(0) << some("3725秒");
    QTest::newRow("length hh alone") << QStringLiteral("{时长:hh}h") << img << true << qint64(0) << some("01h");
    // Music tags.
    QTest::newRow("tags") << QStringLiteral("{艺术家} - {专辑} - {音轨:00} {标题} ({年份})") << img << true << qint64(0)
                          << some("周杰伦 - 十一月的萧邦 - 07 夜曲 (2005)");
    QTest::newRow("track plain") << QStringLiteral("{音轨}") << img << true << qint64(0) << some("7");
    // Without an option the track is unpadded; "000" pads it to width 3.
    QTest::newRow("track 000") << QStringLiteral("{音轨:000}") << img << true << qint64(0) << some("007");
    // A file lacking a field gives no name.
    QTest::newRow("no date taken") << QStringLiteral("{拍摄时间}_{原名}") << img << false << qint64(0) << none;
    QTest::newRow("no sample") << QStringLiteral("{样品名}") << img << false << qint64(0) << none;
    // Literal text beside a missing field still gives no name.
    QTest::newRow("no camera") << QStringLiteral("x{相机}") << img << false << qint64(0) << none;
    QTest::newRow("no width") << QStringLiteral("{宽}") << img << false << qint64(0) << none;
    QTest::newRow("no modified") << QStringLiteral("{修改时间}") << img << false << qint64(0) << none;
    QTest::newRow("no sequence name") << QStringLiteral("{序列名}") << img << false << qint64(0) << none;
    QTest::newRow("no length") << QStringLiteral("{时长:mm:ss}") << img << false << qint64(0) << none;
    QTest::newRow("no title") << QStringLiteral("{标题}") << img << false << qint64(0) << none;
    QTest::newRow("no track") << QStringLiteral("{音轨:00}") << img << false << qint64(0) << none;
    QTest::newRow("no year") << QStringLiteral("{年份}") << img << false << qint64(0) << none;
}

void TestNameTemplate::fill()
{
    QFETCH(QString, tmpl);
    QFETCH(QString, oldName);
    QFETCH(bool, withFacts);
    QFETCH(qint64, k);
    QFETCH(std::optional<QString>, expected);
    const NameTemplate t(tmpl);
    // Checks validity first, so a parse failure reports its reason instead of a mismatched fill.
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    const FileFacts facts = fullFacts();
    const FileFacts empty;
    const QString ext = QStringLiteral(".jpg");
    const QString dir = QStringLiteral("/照片/六月/");
    // The Row holds the old name, the extension with its dot, the folder ending in "/", and a
    // pointer to the facts; {目录} takes the last folder, "六月", and {后缀} drops the dot.
    const NameTemplate::Row row{oldName, ext, dir, withFacts ? &facts : &empty};
    QCOMPARE(t.fill(row, k), expected);
}

void TestNameTemplate::errors_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("reasonPart");
    // An empty template is rejected.
    QTest::newRow("empty") << QString() << QStringLiteral("空");
    QTest::newRow("unknown field") << QStringLiteral("{名字}") << QStringLiteral("未知的字段 {名字}");
    // Latin names are unknown too; only the listed field names are taken.
    QTest::newRow("unknown latin field") << QStringLiteral("a{date}") << QStringLiteral("{date}");
    QTest::newRow("unclosed") << QStringLiteral("{原名") << QStringLiteral("没有对应的 }");
    // A "{" inside a field leaves the first "{" without its "}".
    QTest::newRow("brace inside field") << QStringLiteral("{原{名}") << QStringLiteral("没有对应的 }");
    QTest::newRow("lone closing") << QStringLiteral("a}b") << QStringLiteral("没有对应的 {");
    // Ranges count from 1, so 0 names no position at either end.
    QTest::newRow("range zero") << QStringLiteral("{原名:0-3}") << QStringLiteral("范围有误");
    QTest::newRow("range end zero") << QStringLiteral("{原名:1-0}") << QStringLiteral("范围有误");
    // A lone position without "-" is rejected, while "-3" in fill_data is read as 1-3.
    QTest::newRow("range single") << QStringLiteral("{原名:3}") << QStringLiteral("范围有误");
    QTest::newRow("range letters") << QStringLiteral("{原名:a-b}") << QStringLiteral("范围有误");
    // A position too large to hold is rejected, not clamped.
    QTest::newRow("range huge") << QStringLiteral("{原名:1-99999999999}") << QStringLiteral("范围有误");
    QTest::newRow("number sign") << QStringLiteral("{编号:-1}") << QStringLiteral("{编号:-1} 有误");
    // 2147483648 is one past the largest 32-bit signed int.
    QTest::newRow("number too big") << QStringLiteral("{编号:2147483648}") << QStringLiteral("有误");
    // The step must be at least 1; 10001 is already too big, and an empty step after the comma is
    // rejected rather than read as the default.
    QTest::newRow("number step zero") << QStringLiteral("{编号:01,0}") << QStringLiteral("有误");
    QTest::newRow("number step big") << QStringLiteral("{编号:01,10001}") << QStringLiteral("有误");
    QTest::newRow("number step empty") << QStringLiteral("{编号:01,}") << QStringLiteral("有误");
    // Dates take only the full forms used in fill_data: a two-digit year, lower-case hours and a
    // single M are rejected.
    QTest::newRow("date yy") << QStringLiteral("{拍摄时间:yyMMdd}") << QStringLiteral("日期格式有误");
    QTest::newRow("date hh") << QStringLiteral("{修改时间:hhmm}") << QStringLiteral("日期格式有误");
    QTest::newRow("date single M") << QStringLiteral("{测序日期:yyyy-M-dd}") << QStringLiteral("日期格式有误");
    // Fields that take no option reject anything after a colon.
    QTest::newRow("option on ext") << QStringLiteral("{后缀:1}") << QStringLiteral("{后缀} 不带参数");
    QTest::newRow("option on camera") << QStringLiteral("{相机:x}") << QStringLiteral("{相机} 不带参数");
    // A range that selects nothing in any name.
    QTest::newRow("range reversed") << QStringLiteral("[{原名:5-2}]") << QStringLiteral("{原名:5-2} 的范围选不出任何字");
    // Counting from the end, -2 always lies three characters after -5, so this also selects
    // nothing in every name.
    QTest::newRow("range reversed from the end") << QStringLiteral("{原名:-2--5}") << QStringLiteral("选不出任何字");
    // Names no file system takes, whatever the files: the template says so.
    QString numbers;
    // Ten thousand numbers of at least three digits each make at least 30000 bytes.
    for (int i = 0; i < 10000; ++i)
        numbers += QStringLiteral("{编号:001}");
    // The reason gives the least byte count the template can produce against the 255-byte limit
    // for one name.
    QTest::newRow("10,000 numbers") << numbers << QStringLiteral("模板过长：它给出的名称至少有 30000 字节，而一个文件名最多 255 字节");
    QTest::newRow("long text") << QString(256, QLatin1Char('a')) << QStringLiteral("至少有 256 字节");
    // Each of the 86 characters takes 3 bytes in UTF-8, so 258 bytes: the limit counts bytes, not
    // characters.
    QTest::newRow("long Chinese text") << QString(86, QChar(0x7167)) << QStringLiteral("至少有 258 字节");
    // The default date has 8 digits, so 248 + 8 = 256 bytes at the least.
    QTest::newRow("text and a date") << QString(248, QLatin1Char('a')) + QStringLiteral("{拍摄时间}")
                                     << QStringLiteral("至少有 256 字节");
    // The limit holds for each folder name too: this single folder has 300 bytes.
    QTest::newRow("a long folder") << QString(300, QLatin1Char('d')) + QStringLiteral("/{原名}")
                                   << QStringLiteral("至少有 300 字节");
    QString deep;
    // Twenty folders of 250 letters plus "/" make 5020 bytes, over the 4095-byte path limit,
    // although each part fits.
    for (int i = 0; i < 20; ++i)
        deep += QString(250, QLatin1Char('d')) + QLatin1Char('/');
    QTest::newRow("a deep path") << deep + QStringLiteral("{原名}") << QStringLiteral("一个路径最多 4095 字节");
    // The field is quoted by its ends, not in full.
    QTest::newRow("endless unknown field") << QLatin1Char('{') + QString(100000, QLatin1Char('x')) + QLatin1Char('}')
                                           << QStringLiteral("未知的字段 {xxxxxxxxxxxxxxxxxxxx…xxxxxxxxxxxxxxxxxxxx}");
    // Length formats allow only hh, mm and ss between separators; zzz, a format with no unit and a
    // single m are rejected.
    QTest::newRow("length letters") << QStringLiteral("{时长:mm:ss.zzz}") << QStringLiteral("只能用 hh mm ss");
    QTest::newRow("length no unit") << QStringLiteral("{时长:--}") << QStringLiteral("只能用 hh mm ss");
    QTest::newRow("length single m") << QStringLiteral("{时长:m:ss}") << QStringLiteral("只能用 hh mm ss");
    // The track option must be zeros only, and the reason points to {音轨:00}.
    QTest::newRow("track not zeros") << QStringLiteral("{音轨:01}") << QStringLiteral("{音轨:00}");
    QTest::newRow("option on title") << QStringLiteral("{标题:1}") << QStringLiteral("{标题} 不带参数");
    QTest::newRow("option on year") << QStringLiteral("{年份:yy}") << QStringLiteral("{年份} 不带参数");
}

void TestNameTemplate::errors()
{
    QFETCH(QString, tmpl);
    QFETCH(QString, reasonPart);
    const NameTemplate t(tmpl);
    QVERIFY(!t.isValid());
    QVERIFY2(t.error().contains(reasonPart), qPrintable(t.error()));
    const FileFacts facts = fullFacts();
    // An invalid template gives no name, even for a file with every fact.
    QVERIFY(!t.fill({u"a", u".b", u"/c/", &facts}, 0));
    QVERIFY(t.error().size() < 200);
}

void TestNameTemplate::boundedNames()
{
    // Ten thousand fields that may each be short: valid, yet a long old name
    // makes names no file system takes. They are cut, never held in full,
    // and still marked too long.
    QString fields;
    for (int i = 0; i < 10000; ++i)
        fields += QStringLiteral("{原名}");
    const NameTemplate t(fields);
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    const QString old(300, QChar(0x540d));
    // The facts pointer is null because {原名} needs no facts.
    const std::optional<QString> name = t.fill({old, u".jpg", u"/p/", nullptr}, 0);
    QVERIFY(name);
    // 300 characters repeated 10000 times are cut to exactly kNewNameMax characters.
    QCOMPARE(name->size(), kNewNameMax);
    // Cutting keeps the start, so the first two copies are whole.
    QVERIFY(name->startsWith(old + old));
    // The cut name is still reported invalid along with its extension.
    QVERIFY(isInvalidNewName(*name, QStringLiteral(".jpg")));
    // A short old name fills in full.
    const std::optional<QString> shortName = t.fill({u"a", u".jpg", u"/p/", nullptr}, 0);
    QVERIFY(shortName);
    // The 10000 copies of "a" are cut to the same length.
    QCOMPARE(*shortName, QString(10000, QLatin1Char('a')).left(kNewNameMax));
}

void TestNameTemplate::groups()
{
    // The old name, number, extension and folder need no facts, so no group bit is set.
    QCOMPARE(NameTemplate(QStringLiteral("{原名}{编号}{后缀}{目录}")).groups(), quint8(0));
    QCOMPARE(NameTemplate(QStringLiteral("{拍摄时间}")).groups(), quint8(FactsPhoto));
    QCOMPARE(NameTemplate(QStringLiteral("{宽}{修改时间}")).groups(), quint8(FactsPhoto | FactsModified));
    QCOMPARE(NameTemplate(QStringLiteral("{孔位}{序列名}")).groups(), quint8(FactsTrace | FactsSequence));
    QCOMPARE(NameTemplate(QStringLiteral("{标题}{音轨:00}")).groups(), quint8(FactsAudio));
    // A length may come from photo or audio facts, so {时长} asks for both groups.
    QCOMPARE(NameTemplate(QStringLiteral("{时长}")).groups(), quint8(FactsPhoto | FactsAudio));
    // usesNumber tells whether a template holds a {编号} field.
    QVERIFY(NameTemplate(QStringLiteral("{编号:01}")).usesNumber());
    QVERIFY(!NameTemplate(QStringLiteral("{原名}")).usesNumber());
}

// Fills the list with files /p/f1.jpg to /p/fn.jpg, giving old names f1 to fn in rows 1 to n.
static void fillList(RenameList &list, int n)
{
    QStringList paths;
    for (int i = 1; i <= n; ++i)
        paths << QStringLiteral("/p/f%1.jpg").arg(i);
    list.fillGrid(paths);
}

void TestNameTemplate::numbersRunOverWrittenRows()
{
    RenameList list;
    fillList(list, 5);
    // Every new name is set first, so the test can see which rows applyTemplate leaves alone.
    for (int r = 1; r <= 5; ++r)
        list.setCell(ColNewName, r, QStringLiteral("keep%1").arg(r));
    FileFacts dated;
    dated.taken = DateStamp{2024, 6, 15, 0, 0, 0};
    const FileFacts undated;
    // Rows 2 and 4 lack a date: they keep their names and take no number.
    const std::vector<const FileFacts *> facts{&dated, &undated, &dated, &undated, &dated};
    const TemplateCount c = applyTemplate(list, NameTemplate(QStringLiteral("{拍摄时间}_{编号:01,2}")), 1, 5, facts);
    // written counts the rows given a name, and lacking counts those skipped for a missing fact.
    QCOMPARE(c.written, 3);
    QCOMPARE(c.lacking, 2);
    QCOMPARE(list.Cells(ColNewName, 1), QStringLiteral("20240615_01"));
    QCOMPARE(list.Cells(ColNewName, 2), QStringLiteral("keep2"));
    // The number counts only rows that get a name: row 3 is the second written, so k = 1 and 1 + 1
    // × 2 = 3.
    QCOMPARE(list.Cells(ColNewName, 3), QStringLiteral("20240615_03"));
    QCOMPARE(list.Cells(ColNewName, 4), QStringLiteral("keep4"));
    QCOMPARE(list.Cells(ColNewName, 5), QStringLiteral("20240615_05"));
}

void TestNameTemplate::applyRange()
{
    RenameList list;
    fillList(list, 6);
    // Reversed and out of the list: rows 4 to 6 in list order.
    int first = 99, last = 4;
    // The reversed pair is swapped, and 99 is pulled back to the last row, 6.
    clampRowRange(list, first, last);
    QCOMPARE(first, 4);
    QCOMPARE(last, 6);
    // applyTemplate clamps the same way and starts k at 0 on the range's first row: row 4 gives
    // "f4-1" and row 6 gives "f6-3"; no facts are needed.
    const TemplateCount c = applyTemplate(list, NameTemplate(QStringLiteral("{原名}-{编号:1}")), 99, 4, {});
    QCOMPARE(c.written, 3);
    QCOMPARE(c.lacking, 0);
    // Row 3 lies outside the range and stays empty.
    QCOMPARE(list.Cells(ColNewName, 3), QString());
    QCOMPARE(list.Cells(ColNewName, 4), QStringLiteral("f4-1"));
    QCOMPARE(list.Cells(ColNewName, 6), QStringLiteral("f6-3"));
    // An invalid template writes nothing.
    const TemplateCount bad = applyTemplate(list, NameTemplate(QStringLiteral("{x}")), 1, 6, {});
    QCOMPARE(bad.written, 0);
    QCOMPARE(list.Cells(ColNewName, 1), QString());
}

void TestNameTemplate::exifDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("formatted");
    QTest::newRow("exif") << QStringLiteral("2024:06:15 09:41:07") << true << QStringLiteral("20240615094107");
    // An ISO form without seconds takes 00 seconds.
    QTest::newRow("xmp") << QStringLiteral("2024-06-15T09:41") << true << QStringLiteral("20240615094100");
    // A date alone reads as midnight.
    QTest::newRow("date only") << QStringLiteral("2024-06-15") << true << QStringLiteral("20240615000000");
    // All-zero dates, blanks and out-of-range months or hours give no date.
    QTest::newRow("zeros") << QStringLiteral("0000:00:00 00:00:00") << false << QString();
    QTest::newRow("blank") << QStringLiteral("    :  :     :  :  ") << false << QString();
    QTest::newRow("month 13") << QStringLiteral("2024:13:01 00:00:00") << false << QString();
    QTest::newRow("hour 24") << QStringLiteral("2024:01:01 24:00:00") << false << QString();
}

void TestNameTemplate::exifDates()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, formatted);
    const std::optional<DateStamp> d = parseExifDateTime(text);
    QCOMPARE(bool(d), valid);
    if (!d)
        return;
    FileFacts f;
    f.taken = d;
    // Formats the parsed stamp through a template, so every part of the stamp is checked.
    QCOMPARE(NameTemplate(QStringLiteral("{拍摄时间:yyyyMMddHHmmss}")).fill({u"a", u"", u"/", &f}, 0),
             std::optional<QString>(formatted));
}

void TestNameTemplate::sequenceNames_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<std::optional<QString>>("name");
    // A FASTA header gives its text up to the first space.
    QTest::newRow("fasta") << QByteArray(">seq1 some text\nACGT\n") << std::optional<QString>(QStringLiteral("seq1"));
    // Blank lines with either line ending are skipped before the header.
    QTest::newRow("blank lines first") << QByteArray("\r\n\n>A01_1120\r\nACGT") << std::optional<QString>(QStringLiteral("A01_1120"));
    // A UTF-8 byte order mark is skipped.
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF>样品\n") << std::optional<QString>(QStringLiteral("样品"));
    // Text before the first ">" line is passed over, and only the first header counts.
    QTest::newRow("notes before the first header") << QByteArray("run 12, plate 3\nACGT\n>late x\n>later\n")
                                                   << std::optional<QString>(QStringLiteral("late"));
    QTest::newRow("plain sequence") << QByteArray("ACGT\nACGT\n") << std::optional<QString>();
    // The LOCUS name is taken, and the later ">" line is ignored.
    QTest::newRow("genbank") << QByteArray("LOCUS       pUC19_样品    2686 bp    DNA     circular SYN 01-JAN-2024\n"
                                           "DEFINITION  x.\n>not this\n")
                             << std::optional<QString>(QStringLiteral("pUC19_样品"));
    // The EMBL ID name stops at ";" or at whitespace, in both the new and the old layout.
    QTest::newRow("embl") << QByteArray("ID   X56734; SV 1; linear; mRNA; STD; PLN; 1859 BP.\nXX\n")
                          << std::optional<QString>(QStringLiteral("X56734"));
    QTest::newRow("old embl") << QByteArray("ID   AA03518    standard; DNA; FUN; 237 BP.\n")
                              << std::optional<QString>(QStringLiteral("AA03518"));
    // LOCUS counts only on the first line.
    QTest::newRow("locus later is no genbank") << QByteArray("notes\nLOCUS       A 1 bp\n") << std::optional<QString>();
    QTest::newRow("empty header") << QByteArray(">\nACGT") << std::optional<QString>();
    QTest::newRow("empty file") << QByteArray() << std::optional<QString>();
}

void TestNameTemplate::sequenceNames()
{
    QFETCH(QByteArray, head);
    QFETCH(std::optional<QString>, name);
    QCOMPARE(sequenceName(head), name);
}

QTEST_GUILESS_MAIN(TestNameTemplate)
#include "tst_nametemplate.moc"

// Folders come from the template's own "/", never from what a file says.
void TestNameTemplate::valuesMakeNoFolders()
{
    FileFacts f;
    f.groups = FactsPhoto | FactsTrace;
    f.camera = QStringLiteral("AC/DC");
    f.sample = QStringLiteral("1/2");
    const NameTemplate t(QStringLiteral("{相机}/{样品名}"));
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    const QString old = QStringLiteral("a");
    const QString ext = QStringLiteral(".jpg");
    const QString dir = QStringLiteral("/p/");
    const std::optional<QString> name = t.fill({old, ext, dir, &f}, 0);
    // A "/" inside a value becomes "_", so only the template's own "/" makes the folder.
    QCOMPARE(name, std::optional(QStringLiteral("AC_DC/1_2")));
}
