/*
 * Checks the name rules a user applies to rows: find and replace in plain or pattern form, changes
 * of letter case, and repair of names garbled by a legacy encoding. Each rule is tested on single
 * names through its free function (NameReplacer::apply, changeCase, repairName,
 * repairNameDetailed) and then through its row helper (applyReplace, applyCase, applyRepair). The
 * row helpers write into the new-name column of a RenameList and return counts, while the
 * extension stays in its own column. A free function returns an empty optional where it leaves a
 * name alone. Many repair cases are read from TSV files under TEST_DATA_DIR, whose line layout the
 * readers below assume.
 */
#include "core/filenamebytes.h"
#include "core/namerules.h"
#include "core/renamelist.h"

#include <QFile>
#include <QtTest>
#include <algorithm>
#include <map>

class TestNameRules : public QObject
{
    Q_OBJECT
private slots:
    void replace_data();
    void replace();
    void badPattern();
    void replaceRange();
    void changeCase_data();
    void changeCase();
    void caseOverRows();
    void repair_data();
    void repair();
    void repairOverRows();
    void repairSample();
    void latin1BytesStayWestern_data();
    void latin1BytesStayWestern();
    void repairTellsRoute_data();
    void repairTellsRoute();
    void repairDecision_data();
    void repairDecision();
};

void TestNameRules::replace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("firstOnly");
    QTest::addColumn<QString>("expected");  // null: not found

    QTest::newRow("plain, every place") << "IMG_001_IMG" << "IMG" << "照片" << false << false << false << "照片_001_照片";
    QTest::newRow("plain, first only") << "IMG_001_IMG" << "IMG" << "P" << false << false << true << "P_001_IMG";
    QTest::newRow("case ignored") << "Photo_photo" << "PHOTO" << "x" << false << false << false << "x_x";
    QTest::newRow("case counts") << "Photo_photo" << "photo" << "x" << true << false << false << "Photo_x";
    QTest::newRow("not found") << "abc" << "z" << "y" << false << false << false << QString();
    // An empty find text yields an empty optional, so a blank field leaves names untouched.
    QTest::newRow("empty find finds nothing") << "abc" << "" << "y" << false << false << false << QString();
    // In plain mode neither the parentheses in find nor $1 in the replacement carry meaning; both
    // are taken as written.
    QTest::newRow("plain text keeps regex signs") << "a.b(1)" << "(1)" << "$1" << false << false << false << "a.b$1";
    // With firstOnly only the first hit is replaced, and since the pattern's dot matches any
    // character, that hit is the leading a.
    QTest::newRow("dot is any in a pattern") << "a.b" << "." << "-" << false << true << true << "-.b";
    QTest::newRow("backslash groups") << "2023-05-01 会议" << "(\\d+)-(\\d+)-(\\d+)" << "\\3.\\2.\\1" << false << true << false << "01.05.2023 会议";
    QTest::newRow("dollar groups") << "张三_01" << "(.+)_(\\d+)" << "$2_$1" << false << true << false << "01_张三";
    // Without C++ escapes the replacement reads [$0]\\$$: $0 inserts the whole match, a doubled
    // backslash gives one backslash and $$ gives one dollar sign.
    QTest::newRow("whole match and literal signs") << "ab" << "b" << "[$0]\\\\$$" << false << true << false << "a[b]\\$";
    // A reference to a group the pattern lacks, $2, stays as literal text, while \1 still inserts
    // the matched b.
    QTest::newRow("missing group kept") << "ab" << "(b)" << "$2\\1" << false << true << false << "a$2b";
    // ^ matches an empty string at the start, and that empty match still counts as found, so the
    // prefix is added.
    QTest::newRow("prefix through an empty match") << "photo" << "^" << "IMG_" << false << true << false << "IMG_photo";
    QTest::newRow("case-insensitive pattern") << "DSC_1" << "dsc" << "照" << false << true << false << "照_1";
    QTest::newRow("Chinese in pattern") << "第一章 开头" << "第(.)章" << "Chapter $1" << false << true << false << "Chapter 一 开头";
}

void TestNameRules::replace()
{
    QFETCH(QString, name);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, regex);
    QFETCH(bool, firstOnly);
    QFETCH(QString, expected);
    // Fields go in the order find, replacement, caseSensitive, regex, firstOnly; every pattern in
    // the table is valid, so isValid must hold before apply.
    const NameReplacer replacer({find, replacement, caseSensitive, regex, firstOnly});
    QVERIFY(replacer.isValid());
    const auto got = replacer.apply(name);
    // value_or puts <not found> into the failure message when a name was expected but nothing
    // matched.
    if (expected.isNull())
        QVERIFY(!got.has_value());
    else
        QCOMPARE(got.value_or(QStringLiteral("<not found>")), expected);
}

void TestNameRules::badPattern()
{
    const NameReplacer bad({QStringLiteral("(abc"), QStringLiteral("x"), false, true, false});
    QVERIFY(!bad.isValid());
    // An unclosed group makes the replacer invalid with a reason in error(), and apply then
    // returns nothing even on text containing the pattern.
    QVERIFY(bad.error().contains(QStringLiteral("missing closing parenthesis")));
    QVERIFY(!bad.apply(QStringLiteral("(abc")).has_value());
    // The same text as plain text is fine.
    const NameReplacer plain({QStringLiteral("(abc"), QStringLiteral("x"), false, false, false});
    QCOMPARE(plain.apply(QStringLiteral("1(abc")).value_or(QString()), QStringLiteral("1x"));

    RenameList list;
    list.fillGrid({QStringLiteral("/p/(abc.txt")});
    // Through applyReplace the invalid replacer changes no row: count 0 and the new-name cell
    // stays empty.
    QCOMPARE(applyReplace(list, bad, 1, 1), 0);
    QCOMPARE(list.Cells(ColNewName, 1), QString());
}

void TestNameRules::replaceRange()
{
    RenameList list;
    list.fillGrid({QStringLiteral("/p/a1.jpg"), QStringLiteral("/p/a2.jpg"), QStringLiteral("/p/b3.jpg"),
                   QStringLiteral("/p/a4.jpg")});
    list.setCell(ColNewName, 4, QStringLiteral("keep"));
    const NameReplacer r({QStringLiteral("a"), QStringLiteral("x"), false, false, false});
    // Rows 3..2 given in reverse: rows 2 and 3; row 3 has no "a" and keeps its cell.
    QCOMPARE(applyReplace(list, r, 3, 2), 1);
    QCOMPARE(list.Cells(ColNewName, 1), QString());
    QCOMPARE(list.Cells(ColNewName, 2), QStringLiteral("x2"));
    QCOMPARE(list.Cells(ColNewName, 3), QString());
    QCOMPARE(list.Cells(ColNewName, 4), QStringLiteral("keep"));
    // The old name is the source, also where a new name was typed.
    QCOMPARE(applyReplace(list, r, 1, 4), 3);
    QCOMPARE(list.Cells(ColNewName, 4), QStringLiteral("x4"));
    // The replacement sees only the stem a4; .jpg stays in ColExt and is not added to the new
    // name.
    QCOMPARE(list.Cells(ColExt, 4), QStringLiteral(".jpg"));
}

void TestNameRules::changeCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    const int up = int(CaseMode::Upper), low = int(CaseMode::Lower), title = int(CaseMode::Title);
    QTest::newRow("upper ASCII") << "img_0001" << up << "IMG_0001";
    // Upper uses full mappings, so one ß becomes two letters and the name grows.
    QTest::newRow("upper full mapping") << "straße" << up << "STRASSE";
    QTest::newRow("upper accents and Greek") << "café ελλάδα" << up << "CAFÉ ΕΛΛΆΔΑ";
    QTest::newRow("Chinese untouched") << "张三 photo" << up << "张三 PHOTO";
    QTest::newRow("lower") << "IMG_ÉTÉ_Ⅻ" << low << "img_été_ⅻ";
    QTest::newRow("lower Cyrillic") << "МОСКВА" << low << "москва";
    // Title lowers the rest of each word and treats space, hyphen, underscore and dot as word
    // breaks.
    QTest::newRow("title words") << "hello wORLD-foo_bar.baz" << title << "Hello World-Foo_Bar.Baz";
    // A word starting with a digit keeps its letters low (2nd), while a word starting with a
    // letter is capitalised across its later digits (x264 to X264).
    QTest::newRow("title digits inside a word") << "the 2nd x264 take" << title << "The 2nd X264 Take";
    // The apostrophe does not start a new word, so the t after it stays lower.
    QTest::newRow("title apostrophe") << "don't stop" << title << "Don't Stop";
    QTest::newRow("title after Chinese") << "张三abc 李四DEF" << title << "张三Abc 李四Def";
    // Title uses the titlecase form of the digraph, which differs from its uppercase form.
    QTest::newRow("title digraph") << "ǆungla" << title << "ǅungla";
    // 0xDCD5 lies in the low-surrogate range with no high surrogate before it, so it is no
    // character; it must come through unchanged while the letters after it are raised.
    QTest::newRow("raw bytes kept") << QString(QChar(0xDCD5)) + "abc" << up << QString(QChar(0xDCD5)) + "ABC";
    // The letter lies outside the Basic Multilingual Plane, so the mapping must work on surrogate
    // pairs, not on single units.
    QTest::newRow("astral letters") << "𐐨x" << up << "𐐀X";
    // Σ lowered at the end of a word takes the final form, also when an underscore follows; the
    // next row covers Σ inside a word.
    QTest::newRow("lower final sigma") << "ΟΔΟΣ ΟΔΟΣ_2" << low << "οδος οδος_2";
    QTest::newRow("lower sigma inside a word") << "ΣΟΦΟΣ" << low << "σοφος";
    QTest::newRow("title final sigma") << "ΟΔΟΣ ΚΑΙ ΣΟΦΟΣ" << title << "Οδος Και Σοφος";
    QTest::newRow("title sharp s") << "ßa ßb" << title << "Ssa Ssb";
    QTest::newRow("title ligature") << "ﬁle ﬂow" << title << "File Flow";
    QTest::newRow("upper ligature") << "ﬁle" << up << "FILE";
    QTest::newRow("title keeps decimals") << "v1.5 übersicht" << title << "V1.5 Übersicht";
    QTest::newRow("title Japanese") << "東京tokyo 写真" << title << "東京Tokyo 写真";
}

void TestNameRules::changeCase()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    // The leading :: is needed because the slot named changeCase hides the free function inside
    // the class.
    QCOMPARE(::changeCase(name, CaseMode(mode)), expected);
}

void TestNameRules::caseOverRows()
{
    RenameList list;
    list.fillGrid({QStringLiteral("/p/abc.JPG"), QStringLiteral("/p/Def.txt"), QStringLiteral("/p/GHI.txt")});
    list.setCell(ColNewName, 2, QStringLiteral("typed name"));
    // Unlike replace, case works on a typed new name where one exists, as row 2 shows; row 3 ends
    // with GHI in its cell yet is not counted, since upper case leaves its text as it was.
    QCOMPARE(applyCase(list, CaseMode::Upper), 2);  // GHI was upper already
    QCOMPARE(list.Cells(ColNewName, 1), QStringLiteral("ABC"));
    QCOMPARE(list.Cells(ColNewName, 2), QStringLiteral("TYPED NAME"));
    QCOMPARE(list.Cells(ColNewName, 3), QStringLiteral("GHI"));
    QCOMPARE(list.Cells(ColExt, 1), QStringLiteral(".JPG"));
}

void TestNameRules::repair_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");  // empty: left alone

    // Each line of garbled_names.tsv has four tab-separated fields: encoding label, kind, name and
    // expected name. chopped(1) drops the newline, so the last line must end in one too.
    QFile f(QStringLiteral(TEST_DATA_DIR "/garbled_names.tsv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    int line = 0;
    while (!f.atEnd()) {
        ++line;
        const QStringList cols = QString::fromUtf8(f.readLine()).chopped(1).split(QLatin1Char('\t'));
        QCOMPARE(cols.size(), 4);
        // Any label other than Big5 or ShiftJIS is taken as GB18030.
        const int enc = cols[0] == QLatin1String("Big5")       ? int(LegacyEncoding::Big5)
                        : cols[0] == QLatin1String("ShiftJIS") ? int(LegacyEncoding::ShiftJIS)
                                                               : int(LegacyEncoding::GB18030);
        // Raw names arrive as a directory listing gives them to the program.
        const QString name = cols[1] == QLatin1String("bytes")
                                 ? decodeFileName(QByteArray::fromHex(cols[2].toLatin1()))
                                 : cols[2];
        // The tag shows the line number, the kind and the expected name, or the raw field where
        // the name is to be left alone.
        QTest::addRow("%d %s %s", line, qPrintable(cols[1]), qPrintable(cols[3].isEmpty() ? cols[2] : cols[3]))
            << enc << name << cols[3];
    }
    // More than 40 lines guards against an empty or cut file passing with few rows.
    QVERIFY(line > 40);
}

void TestNameRules::repair()
{
    QFETCH(int, encoding);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const auto got = repairName(name, LegacyEncoding(encoding));
    // An empty expected asks for no repair; the failure message shows what was produced instead.
    if (expected.isEmpty())
        QVERIFY2(!got.has_value(), qPrintable(got.value_or(QString())));
    else
        QCOMPARE(got.value_or(QStringLiteral("<left alone>")), expected);
}

void TestNameRules::repairOverRows()
{
    RenameList list;
    // decodeFileName turns raw bytes into a name the way a directory listing gives it; row 1 uses
    // that form and row 3 the Latin-1 form the GB as Latin-1 rows below use, and both must repair
    // to 张三.
    const QString raw = decodeFileName(QByteArray::fromHex("d5c5c8fd"));
    list.fillGrid({QStringLiteral("/p/") + raw + QStringLiteral(".jpg"), QStringLiteral("/p/café.jpg"),
                   QStringLiteral("/p/ÕÅÈý.txt"), QStringLiteral("/p/plain.txt")});
    list.setCell(ColNewName, 2, QStringLiteral("typed"));
    // Two rows are repaired (1 and 3) and two left alone: row 2, whose typed cell stays, and row
    // 4, whose plain name needs nothing and whose cell stays empty.
    const RepairCount count = applyRepair(list, LegacyEncoding::GB18030);
    QCOMPARE(count.repaired, 2);
    QCOMPARE(count.leftAlone, 2);
    QCOMPARE(list.Cells(ColNewName, 1), QStringLiteral("张三"));
    QCOMPARE(list.Cells(ColNewName, 2), QStringLiteral("typed"));
    QCOMPARE(list.Cells(ColNewName, 3), QStringLiteral("张三"));
    QCOMPARE(list.Cells(ColNewName, 4), QString());
    QCOMPARE(list.Cells(ColExt, 3), QStringLiteral(".txt"));
}

// Real words from Debian's word lists and dictionaries (make_repair_sample.py):
// correct European words stay under every encoding, and Chinese and Japanese
// words garbled by every route come back exactly.
void TestNameRules::repairSample()
{
    QFile f(QStringLiteral(TEST_DATA_DIR "/repair_sample.tsv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const std::pair<const char *, LegacyEncoding> encodings[] = {
        {"GB18030", LegacyEncoding::GB18030}, {"Big5", LegacyEncoding::Big5}, {"ShiftJIS", LegacyEncoding::ShiftJIS}};
    struct Tally {
        int cases = 0;
        int right = 0;
    };
    std::map<QString, Tally> garbled;
    int stays = 0;
    QStringList falseRepairs, wrong;
    while (!f.atEnd()) {
        // cols[0] is stay or another kind, cols[1] the encoding, cols[2] the group label, cols[4]
        // the name as hex bytes, read through decodeFileName like a listing, and cols[5] the
        // expected name in UTF-8.
        const QList<QByteArray> cols = f.readLine().chopped(1).split('\t');
        QCOMPARE(cols.size(), 6);
        const QString name = decodeFileName(QByteArray::fromHex(cols[4]));
        if (cols[0] == "stay") {
            for (const auto &[encodingName, encoding] : encodings) {
                // A stay word is checked once under each of the three encodings, and any value
                // returned is a false repair.
                ++stays;
                if (const auto got = repairName(name, encoding))
                    falseRepairs << QStringLiteral("%1 (%2) -> %3").arg(name, QLatin1String(encodingName), *got);
            }
            continue;
        }
        // A garbled row names its single encoding; a label outside the three fails the test.
        const auto encoding = std::find_if(std::begin(encodings), std::end(encodings),
                                           [&](const auto &e) { return cols[1] == e.first; });
        QVERIFY(encoding != std::end(encodings));
        const QString expected = QString::fromUtf8(cols[5]);
        const auto got = repairName(name, encoding->second);
        // Tallies are grouped by encoding and group label joined by a space, for the per-group
        // report.
        Tally &t = garbled[QString::fromLatin1(cols[1] + ' ' + cols[2])];
        ++t.cases;
        // An empty result never equals the expected name, so a name left alone counts as wrong.
        if (got == expected)
            ++t.right;
        else
            wrong << QStringLiteral("%1 %2: %3 -> %4 (want %5)")
                         .arg(QString::fromLatin1(cols[1]), QString::fromLatin1(cols[2]), name,
                              got.value_or(QStringLiteral("<left alone>")), expected);
    }
    int cases = 0, right = 0;
    for (const auto &[group, t] : garbled) {
        qInfo("%-22s %4d/%4d exact", qPrintable(group), t.right, t.cases);
        cases += t.cases;
        right += t.right;
    }
    qInfo("false repairs: %lld of %d", qlonglong(falseRepairs.size()), stays);
    for (const QString &w : wrong.mid(0, 40))
        qInfo("%s", qPrintable(w));
    // stays counts checks, three per word, so more than 10000 needs at least 3334 stay words.
    QVERIFY(stays > 10000);
    QVERIFY2(falseRepairs.isEmpty(), qPrintable(falseRepairs.mid(0, 20).join(QLatin1Char('\n'))));
    QVERIFY(cases > 5000);
    // At least 99 percent must be exact: with 6000 cases, 5940 right passes and 5939 fails.
    QVERIFY2(right * 100.0 >= cases * 99.0, qPrintable(QStringLiteral("%1 of %2 exact").arg(right).arg(cases)));
}

// European names written in Latin-1 (bytes that are not UTF-8) read back as
// themselves or stay; never as Chinese or kana.
void TestNameRules::latin1BytesStayWestern_data()
{
    QTest::addColumn<QString>("word");
    for (const char *w : {"Größe der Wohnung", "Informações", "Çöp kutusu", "Año", "Åsa", "Fußball",
                          "Crème brûlée", "Ærøskøbing", "Übersicht 2023", "été"})
        QTest::newRow(w) << QString::fromUtf8(w);
}

void TestNameRules::latin1BytesStayWestern()
{
    QFETCH(QString, word);
    // The first check makes sure the word does not survive the trip through decodeFileName, so
    // each row starts from a damaged name.
    const QString name = decodeFileName(word.toLatin1());
    QVERIFY(name != word);
    for (const LegacyEncoding e : {LegacyEncoding::GB18030, LegacyEncoding::Big5, LegacyEncoding::ShiftJIS}) {
        const auto got = repairName(name, e);
        // A repair may decline or restore the exact word; any other result, such as Chinese,
        // fails.
        QVERIFY2(!got || *got == word, qPrintable(*got));
    }
}

// The detailed repair names the encoding and the way the name was garbled;
// Auto finds the encoding by itself.
void TestNameRules::repairTellsRoute_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("route");

    const int gb = int(LegacyEncoding::GB18030), big5 = int(LegacyEncoding::Big5),
              sjis = int(LegacyEncoding::ShiftJIS), autoChoice = int(LegacyEncoding::Auto);
    const QString zhangSan = QStringLiteral("张三");
    const QString gbRaw = decodeFileName(QByteArray::fromHex("d5c5c8fd"));
    // Raw GB bytes under GB18030 and under Auto must both report GB18030 and the LegacyBytes
    // route, so Auto names the encoding it found.
    QTest::newRow("raw GB bytes") << gbRaw << gb << zhangSan << gb << int(RepairRoute::LegacyBytes);
    QTest::newRow("raw GB bytes, auto") << gbRaw << autoChoice << zhangSan << gb << int(RepairRoute::LegacyBytes);
    QTest::newRow("GB as Latin-1, auto") << QStringLiteral("ÕÅÈý") << autoChoice << zhangSan << gb
                                         << int(RepairRoute::LegacyBytes);
    const QString bigRaw = decodeFileName(QByteArray::fromHex("b77cc4b3b04fbffd"));
    QTest::newRow("raw Big5 bytes, auto") << bigRaw << autoChoice << QStringLiteral("會議記錄") << big5
                                          << int(RepairRoute::LegacyBytes);
    QTest::newRow("raw Shift-JIS bytes, auto")
        << decodeFileName(QByteArray::fromHex("8eca905e")) << autoChoice << QStringLiteral("写真") << sjis
        << int(RepairRoute::LegacyBytes);
    // The no-break space is part of this garble; repairDecision has the same text with a plain
    // space, which must stay.
    const QString utf8AsLatin1 = QStringLiteral("å¼\u00A0ä¸‰");
    // For the Utf8AsLatin1 and Utf8AsCp437 routes the reported encoding is the one chosen, Big5
    // here and Auto below, while UTF-8 read as GBK reports GB18030.
    QTest::newRow("UTF-8 as Latin-1") << utf8AsLatin1 << big5 << zhangSan << big5
                                      << int(RepairRoute::Utf8AsLatin1);
    QTest::newRow("UTF-8 as CP437, auto") << QStringLiteral("µ╡ïΦ»ò.txt") << autoChoice
                                          << QStringLiteral("测试.txt") << autoChoice << int(RepairRoute::Utf8AsCp437);
    QTest::newRow("UTF-8 as GBK, auto") << QStringLiteral("娴嬭瘯鎶ュ憡") << autoChoice << QStringLiteral("测试报告")
                                        << gb << int(RepairRoute::Utf8AsLegacy);
    QTest::newRow("UTF-8 as Latin-1, auto") << utf8AsLatin1 << autoChoice << zhangSan << autoChoice
                                            << int(RepairRoute::Utf8AsLatin1);
}

void TestNameRules::repairTellsRoute()
{
    QFETCH(QString, name);
    QFETCH(int, choice);
    QFETCH(QString, expected);
    QFETCH(int, encoding);
    QFETCH(int, route);
    const auto got = repairNameDetailed(name, LegacyEncoding(choice));
    QVERIFY(got.has_value());
    QCOMPARE(got->name, expected);
    QCOMPARE(int(got->encoding), encoding);
    QCOMPARE(int(got->route), route);
    // repairName must give the same result as the detailed form for each choice.
    QCOMPARE(repairName(name, LegacyEncoding(choice)), std::optional<QString>(expected));
}

// Where the repair must hold back, and the garbles it must undo, under a
// fixed encoding and under Auto.
void TestNameRules::repairDecision_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("expected");  // empty: stays

    const int gb = int(LegacyEncoding::GB18030), big5 = int(LegacyEncoding::Big5),
              sjis = int(LegacyEncoding::ShiftJIS), autoChoice = int(LegacyEncoding::Auto);
    // NFD splits accented letters into a base letter and a combining mark, so the same words are
    // tested in both forms.
    const auto nfd = [](const char *s) { return QString::fromUtf8(s).normalized(QString::NormalizationForm_D); };
    const auto raw = [](const char *hex) { return decodeFileName(QByteArray::fromHex(hex)); };

    // Correct names of languages with letters beyond ASCII.
    for (const int choice : {gb, big5, sjis, autoChoice}) {
        // The choice's number goes into each tag, so the loops give every encoding its own row
        // name.
        const QByteArray c = QByteArray::number(choice);
        for (const char *word : {"Agăș", "Alþjóðabankann", "Œdipe", "µController.c", "ÄÖÜ.txt",
                                 "Temperatur 25°C ± 2", "Ærøskøbing_2023-05.jpg", "Việt Nam.docx", "Łódź - Kraków"})
            QTest::addRow("%s stays (%s)", word, c.constData()) << QString::fromUtf8(word) << choice << QString();
        // Decomposed, as macOS writes names.
        for (const char *word : {"Þórður Ólafsson.pdf", "Ölfusá", "Crème brûlée", "Ăn sáng"})
            QTest::addRow("NFD %s stays (%s)", word, c.constData()) << nfd(word) << choice << QString();
    }
    // Damaged: a byte dropped, cut inside a character, a no-break space become a space.
    QTest::newRow("GB bytes, one dropped") << raw("bbe1d2bccdd2aa") << gb << QString();
    QTest::newRow("GB bytes, cut") << raw("d5c5c82e747874") << gb << QString();
    QTest::newRow("GB as Latin-1, one dropped") << QStringLiteral("»áÒé¼ÍÒ") << gb << QString();
    QTest::newRow("GB as Latin-1, cut, auto") << QStringLiteral("ÕÅÈ.txt") << autoChoice << QString();
    QTest::newRow("UTF-8 as Latin-1, space for no-break space")
        << QStringLiteral("å¼ ä¸‰") << gb << QString();
    QTest::newRow("UTF-8 as CP437, cut") << QStringLiteral("µ╡ïΦ»") << autoChoice << QString();
    // Names of another encoding than the one chosen.
    QTest::newRow("GB under Big5") << QStringLiteral("ÕÅÈý") << big5 << QString();
    QTest::newRow("GB bytes under Shift-JIS") << raw("d5d5c6ac5fb4babdda") << sjis << QString();
    // Names of code pages the program does not repair.
    for (const int choice : {gb, big5, sjis, autoChoice}) {
        const QByteArray c = QByteArray::number(choice);
        QTest::addRow("Russian as Latin-1 (%s)", c.constData()) << QStringLiteral("Ïðèâåò") << choice << QString();
        QTest::addRow("Greek as Latin-1 (%s)", c.constData()) << QStringLiteral("ÅëëçíéêÜ") << choice << QString();
        QTest::addRow("Korean bytes (%s)", c.constData()) << raw("c7d1b1b9beee") << choice << QString();
    }
    // Every route, under its encoding and under Auto.
    for (const int choice : {gb, autoChoice}) {
        const QByteArray c = QByteArray::number(choice);
        // Each route must give the same name under its own encoding and under Auto; the CP437 and
        // GBK rows also keep their extension.
        QTest::addRow("GB as Latin-1 (%s)", c.constData()) << QStringLiteral("ÕÕÆ¬_´º½Ú") << choice
                                                           << QStringLiteral("照片_春节");
        QTest::addRow("UTF-8 as CP437 (%s)", c.constData()) << QStringLiteral("µ╡ïΦ»ò.txt") << choice
                                                            << QStringLiteral("测试.txt");
        QTest::addRow("UTF-8 as GBK (%s)", c.constData()) << QStringLiteral("娴嬭瘯鎶ュ憡.docx") << choice
                                                          << QStringLiteral("测试报告.docx");
    }
}

void TestNameRules::repairDecision()
{
    QFETCH(QString, name);
    QFETCH(int, choice);
    QFETCH(QString, expected);
    const auto got = repairName(name, LegacyEncoding(choice));
    // Known fault: under Auto, cut UTF-8 still reads as Shift-JIS with half-width kana.
    QEXPECT_FAIL("UTF-8 as CP437, cut", "a cut name can still pass for Shift-JIS", Continue);
    if (expected.isEmpty())
        QVERIFY2(!got.has_value(), qPrintable(got.value_or(QString())));
    else
        QCOMPARE(got.value_or(QStringLiteral("<stays>")), expected);
}

QTEST_GUILESS_MAIN(TestNameRules)
#include "tst_namerules.moc"
