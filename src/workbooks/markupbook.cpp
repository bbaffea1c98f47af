#include "workbooks/markupbook.h"

#include "core/celltext.h"
#include "workbooks/csvbook.h"
#include "workbooks/numberformat.h"
#include "workbooks/sheetcells.h"

#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace {

// Far larger than any table a web system exports.
constexpr qint64 kMaxMarkupBytes = qint64(256) << 20;

// An attribute by its name without prefix ("ss:Index" and "Index" alike).
QStringView attribute(const QXmlStreamAttributes &a, QLatin1String name)
{
    for (const QXmlStreamAttribute &attr : a) {
        if (attr.name() == name)
            return attr.value();
    }
    return {};
}

bool hasAttribute(const QXmlStreamAttributes &a, QLatin1String name)
{
    for (const QXmlStreamAttribute &attr : a) {
        if (attr.name() == name)
            return true;
    }
    return false;
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The character an entity stands for ("amp", "#20013", "#x4E2D"); nothing
// when it is none the readers know.
std::optional<QString> entityText(QStringView name)
{
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.sliced(2).toUInt(&ok, 16)
                                                                                   : name.sliced(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    static const std::pair<const char *, char16_t> named[] = {
        {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u' '},
    };
    for (const auto &[n, c] : named) {
        if (name == QLatin1String(n))
            return QString(QChar(c));
    }
    return std::nullopt;
}

// The page's own charset from its first bytes (a <meta> tag), lower case.
QByteArray declaredCharset(QByteArrayView bytes)
{
    const QByteArray head = bytes.first(std::min<qsizetype>(bytes.size(), 4096)).toByteArray().toLower();
    const qsizetype at = head.indexOf("charset=");
    if (at < 0)
        return {};
    qsizetype i = at + 8;
    while (i < head.size() && (head[i] == '"' || head[i] == '\'' || head[i] == ' '))
        ++i;
    qsizetype j = i;
    while (j < head.size() && (std::isalnum(uchar(head[j])) || head[j] == '-' || head[j] == '_'))
        ++j;
    return head.mid(i, j - i);
}

QString decodePage(const QByteArray &bytes)
{
    const bool bom = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray charset = bom ? QByteArray() : declaredCharset(bytes);
    if (charset == "gb2312" || charset == "gbk" || charset == "gb18030") {
        QStringDecoder gb("GB18030", QStringDecoder::Flag::Stateless);
        const QString text = gb.decode(bytes);
        if (gb.isValid() && !gb.hasError())
            return text;
    }
    std::optional<QString> text = CsvBook::decode(bytes);
    if (!text)
        throw UnknownEncoding{};
    return *text;
}

// The value of an attribute of a tag ("rowspan" in ` class=x rowspan="2"`),
// nothing when the tag has none.
std::optional<QStringView> tagAttribute(QStringView attrs, QLatin1String wanted)
{
    qsizetype i = 0;
    const qsizetype n = attrs.size();
    while (i < n) {
        while (i < n && (isSpace(attrs[i].unicode()) || attrs[i] == u'/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && !isSpace(attrs[i].unicode()) && attrs[i] != u'=' && attrs[i] != u'/')
            ++i;
        const QStringView name = attrs.sliced(nameStart, i - nameStart);
        while (i < n && isSpace(attrs[i].unicode()))
            ++i;
        QStringView value;
        if (i < n && attrs[i] == u'=') {
            ++i;
            while (i < n && isSpace(attrs[i].unicode()))
                ++i;
            if (i < n && (attrs[i] == u'"' || attrs[i] == u'\'')) {
                const QChar quote = attrs[i];
                const qsizetype end = attrs.indexOf(quote, i + 1);
                const qsizetype stop = end < 0 ? n : end;
                value = attrs.sliced(i + 1, stop - i - 1);
                i = end < 0 ? n : end + 1;
            } else {
                const qsizetype start = i;
                while (i < n && !isSpace(attrs[i].unicode()))
                    ++i;
                value = attrs.sliced(start, i - start);
            }
        }
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return value;
        if (name.isEmpty() && i < n)
            ++i;  // a stray character
    }
    return std::nullopt;
}

// A span as browsers read it: leading white space, then digits; 1 when there
// are none or they say 0 (LibreOffice takes rowspan="0" as 1 too), and no more
// than the largest span a browser keeps.
int spanValue(QStringView attrs, QLatin1String name, int largest)
{
    const std::optional<QStringView> value = tagAttribute(attrs, name);
    if (!value)
        return 1;
    qsizetype i = 0;
    while (i < value->size() && isSpace(value->at(i).unicode()))
        ++i;
    qint64 n = 0;
    for (; i < value->size() && value->at(i) >= u'0' && value->at(i) <= u'9'; ++i)
        n = std::min<qint64>(n * 10 + (value->at(i).unicode() - u'0'), largest);
    return n < 1 ? 1 : int(n);
}

// Which columns of the row being laid out are still taken by cells spanning
// down from rows above: each column holds the first row below its lowest
// spanning cell. A tree of the columns answers "the first free column from
// here" and takes a cell's span in steps that grow with the logarithm of the
// width, whatever the spans say.
class RowCover
{
public:
    static constexpr int kWidth = kMaxColumns;  // a power of two

    RowCover() : m_min(2 * kWidth, 0), m_raise(2 * kWidth, 0) {}

    // The first column at or after from that no cell above covers in row;
    // kWidth when there is none.
    int firstFree(int from, int row) { return first(1, 0, kWidth, from, row); }
    // Columns [left, right) covered down to the row before until; where cells
    // overlap, a column stays covered as long as any of them covers it.
    void cover(int left, int right, int until) { raise(1, 0, kWidth, left, right, until); }

private:
    void apply(int node, int value)
    {
        m_min[size_t(node)] = std::max(m_min[size_t(node)], value);
        m_raise[size_t(node)] = std::max(m_raise[size_t(node)], value);
    }
    void push(int node)
    {
        if (m_raise[size_t(node)] > 0) {
            apply(2 * node, m_raise[size_t(node)]);
            apply(2 * node + 1, m_raise[size_t(node)]);
            m_raise[size_t(node)] = 0;
        }
    }
    void raise(int node, int lo, int hi, int left, int right, int value)
    {
        if (right <= lo || hi <= left || m_min[size_t(node)] >= value)
            return;
        if (left <= lo && hi <= right) {
            apply(node, value);
            return;
        }
        push(node);
        const int mid = (lo + hi) / 2;
        raise(2 * node, lo, mid, left, right, value);
        raise(2 * node + 1, mid, hi, left, right, value);
        m_min[size_t(node)] = std::min(m_min[size_t(2 * node)], m_min[size_t(2 * node + 1)]);
    }
    int first(int node, int lo, int hi, int from, int row)
    {
        // A column is free once the row reaches its "until".
        if (hi <= from || m_min[size_t(node)] > row)
            return kWidth;
        if (hi - lo == 1)
            return lo;
        push(node);
        const int mid = (lo + hi) / 2;
        const int left = first(2 * node, lo, mid, from, row);
        return left < kWidth ? left : first(2 * node + 1, mid, hi, from, row);
    }

    std::vector<int> m_min;
    std::vector<int> m_raise;  // a value the whole subtree is raised to, 0 for none
};

class HtmlBook final : public WorkbookReader::Book
{
public:
    HtmlBook(const QByteArray &path, const QString &displayPath)
        : m_name(QFileInfo(displayPath).completeBaseName())
    {
        readHtmlTable(decodePage(CsvBook::readFile(path, kMaxMarkupBytes)), m_cells);
        m_cells.finish();
    }
    WorkbookReader::Format format() const override { return WorkbookReader::Format::Html; }
    QStringList sheetNames() const override { return {m_name}; }
    Area selectSheet(int index) override
    {
        if (index != 0)
            throw BookFailure{QStringLiteral("表页不存在")};
        return m_cells.area();
    }
    QString text(int row, int col) const override { return m_cells.text(row, col); }
    int firstFilledRow(int row, const Area &) const override { return m_cells.firstFilledRow(row); }

private:
    QString m_name;
    SheetCells m_cells;
};

// The code a named format of Excel 2003 XML stands for, as a Chinese system
// shows it; any other name is a format code itself.
QString xml2003FormatCode(const QString &name)
{
    static const QHash<QString, QString> named{
        {QStringLiteral("General Number"), QStringLiteral("General")},
        {QStringLiteral("General Date"), builtinNumberFormatCode(22)},
        {QStringLiteral("Long Date"), QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")},
        {QStringLiteral("Medium Date"), builtinNumberFormatCode(15)},
        {QStringLiteral("Short Date"), builtinNumberFormatCode(14)},
        {QStringLiteral("Long Time"), QStringLiteral("hh:mm:ss AM/PM")},
        {QStringLiteral("Medium Time"), builtinNumberFormatCode(18)},
        {QStringLiteral("Short Time"), builtinNumberFormatCode(20)},
        {QStringLiteral("Currency"), builtinNumberFormatCode(7)},
        {QStringLiteral("Euro Currency"), QStringLiteral("\"€ \"#,##0.00;(\"€ \"#,##0.00)")},
        {QStringLiteral("Fixed"), builtinNumberFormatCode(2)},
        {QStringLiteral("Standard"), builtinNumberFormatCode(4)},
        {QStringLiteral("Percent"), builtinNumberFormatCode(10)},
        {QStringLiteral("Scientific"), builtinNumberFormatCode(11)},
        {QStringLiteral("Yes/No"), QStringLiteral("\"Yes\";\"Yes\";\"No\"")},
        {QStringLiteral("True/False"), QStringLiteral("\"True\";\"True\";\"False\"")},
        {QStringLiteral("On/Off"), QStringLiteral("\"On\";\"On\";\"Off\"")},
    };
    return named.value(name, name);
}

// An ISO date and time of Excel 2003 XML as the serial Excel wrote it out
// from: Excel's calendar counts 1900-02-29, so days before March 1900 count
// from 1899-12-31 (a duration of 30 h 15 min is 1900-01-01T06:15).
std::optional<double> xml2003Serial(QStringView iso)
{
    static const QDate march1900(1900, 3, 1);
    const std::optional<double> serial = isoDateSerial(iso, QDate(1899, 12, 30));
    if (serial && *serial < QDate(1899, 12, 30).daysTo(march1900))
        return *serial - 1;
    return serial;
}

// XML forbids control characters even written as references (&#7;), yet
// programs write them into Excel 2003 XML and LibreOffice reads them. Each
// such reference becomes one to a private character of plane 16 that
// restoreControls() turns back; a file in UTF-16 is left as it is.
constexpr char32_t kControlStandIn = 0x10FF00;

bool isForbiddenControl(quint64 code)
{
    return code < 0x20 && code != 0x9 && code != 0xA && code != 0xD;
}

QByteArray standInControls(QByteArray bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return bytes;
    qsizetype at = bytes.indexOf("&#");
    if (at < 0)
        return bytes;
    QByteArray out;
    qsizetype copied = 0;
    for (; at >= 0; at = bytes.indexOf("&#", at + 2)) {
        qsizetype i = at + 2;
        const bool hex = i < bytes.size() && (bytes[i] == 'x' || bytes[i] == 'X');
        if (hex)
            ++i;
        quint64 code = 0;
        const qsizetype digits = i;
        for (; i < bytes.size() && i - digits < 8 && std::isxdigit(uchar(bytes[i])); ++i) {
            if (!hex && !std::isdigit(uchar(bytes[i])))
                break;
            const char c = bytes[i];
            code = code * (hex ? 16 : 10) + uint(c >= '0' && c <= '9' ? c - '0' : std::tolower(uchar(c)) - 'a' + 10);
        }
        if (i == digits || i >= bytes.size() || bytes[i] != ';' || !isForbiddenControl(code))
            continue;
        if (out.isEmpty())
            out.reserve(bytes.size() + 64);
        out.append(bytes.constData() + copied, at - copied);
        out.append("&#x").append(QByteArray::number(quint64(kControlStandIn) + code, 16)).append(';');
        copied = i + 1;
    }
    if (copied == 0)
        return bytes;
    out.append(bytes.constData() + copied, bytes.size() - copied);
    return out;
}

// The control characters standInControls() put aside, back in a text.
QString restoreControls(QString text)
{
    const QChar high = QChar::highSurrogate(kControlStandIn);
    const char16_t low = QChar::lowSurrogate(kControlStandIn);
    qsizetype at = text.indexOf(high);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (; at >= 0 && at + 1 < text.size(); at = text.indexOf(high, at + 1)) {
        const char16_t next = text.at(at + 1).unicode();
        if (next < low || next >= low + 0x20)
            continue;
        out += QStringView(text).mid(copied, at - copied);
        out += QChar(char16_t(next - low));
        copied = at + 2;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// Excel 2003 XML: every worksheet read again when it is chosen, so only one
// sheet's cells are held at a time.
class Xml2003Book final : public WorkbookReader::Book
{
public:
    explicit Xml2003Book(const QByteArray &path)
        : m_bytes(standInControls(CsvBook::readFile(path, kMaxMarkupBytes)))
    {
        walk(-1);
        if (m_names.isEmpty())
            throw BookFailure{QStringLiteral("文件中没有表页")};
    }
    WorkbookReader::Format format() const override { return WorkbookReader::Format::Xml2003; }
    QStringList sheetNames() const override { return m_names; }
    Area selectSheet(int index) override
    {
        if (index < 0 || index >= m_names.size())
            throw BookFailure{QStringLiteral("表页不存在")};
        m_cells.clear();
        walk(index);
        m_cells.finish();
        return m_cells.area();
    }
    QString text(int row, int col) const override { return m_cells.text(row, col); }
    int firstFilledRow(int row, const Area &) const override { return m_cells.firstFilledRow(row); }

private:
    // Lists the sheets (wanted -1) or reads the cells of one of them.
    void walk(int wanted)
    {
        QXmlStreamReader xml(m_bytes);
        int sheet = -1;
        int row = -1;
        int col = -1;
        int mergeAcross = 0;
        bool inCell = false;
        bool hasData = false;
        bool hasFormula = false;
        int dataDepth = 0;  // inside <Data>, rich text included
        QString type;
        QString value;
        QString cellStyle;
        QString rowStyle;
        int columnAt = 0;  // the next column a <Column> describes
        struct ColumnRun {
            int first;
            int end;  // the first column after the run
            QString style;
        };
        std::vector<ColumnRun> columnStyles;  // left to right, columns between runs have none
        int inComment = 0;  // depth inside a <Comment>, whose text is no value
        if (wanted < 0) {
            m_names.clear();
            m_styles.clear();
        }
        m_formats.clear();
        QString styleId;  // of the <Style> being read
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
                throw BookFailure{QStringLiteral("文件中含有实体定义，不予读取")};
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = xml.name();
                const QXmlStreamAttributes a = xml.attributes();
                if (dataDepth > 0) {
                    ++dataDepth;
                } else if (inComment > 0) {
                    ++inComment;
                } else if (wanted < 0 && sheet < 0 && name == QLatin1String("Style")) {
                    styleId = attribute(a, QLatin1String("ID")).toString();
                    if (m_styles.size() < kMaxStyles)
                        m_styles.insert(styleId, {std::nullopt, attribute(a, QLatin1String("Parent")).toString()});
                } else if (wanted < 0 && sheet < 0 && name == QLatin1String("NumberFormat")) {
                    const auto it = m_styles.find(styleId);
                    if (it != m_styles.end())
                        it->format = attribute(a, QLatin1String("Format")).toString();
                } else if (name == QLatin1String("Worksheet")) {
                    ++sheet;
                    row = -1;
                    if (wanted < 0) {
                        QString sheetName = restoreControls(attribute(a, QLatin1String("Name")).toString());
                        if (sheetName.isEmpty())
                            sheetName = QStringLiteral("Sheet%1").arg(sheet + 1);
                        m_names << sheetName;
                    }
                } else if (sheet != wanted || wanted < 0) {
                    continue;
                } else if (name == QLatin1String("Column")) {
                    // ss:Index places the run (from 1), ss:Span adds columns to it
                    const int first = indexOr(a, columnAt, kMaxColumns);
                    bool ok = false;
                    const qint64 span = attribute(a, QLatin1String("Span")).toLongLong(&ok);
                    columnAt = int(std::min<qint64>(first + 1 + (ok ? std::clamp<qint64>(span, 0, kMaxColumns) : 0),
                                                    kMaxColumns));
                    if (columnStyles.size() < size_t(kMaxColumns))
                        columnStyles.push_back({first, columnAt, attribute(a, QLatin1String("StyleID")).toString()});
                } else if (name == QLatin1String("Row")) {
                    row = indexOr(a, row + 1);
                    col = -1;
                    rowStyle = attribute(a, QLatin1String("StyleID")).toString();
                } else if (name == QLatin1String("Cell")) {
                    col = indexOr(a, col + 1);
                    mergeAcross = attribute(a, QLatin1String("MergeAcross")).toInt();
                    hasFormula = hasAttribute(a, QLatin1String("Formula"));
                    // its own style, else its row's, else its column's
                    cellStyle = attribute(a, QLatin1String("StyleID")).toString();
                    if (cellStyle.isEmpty())
                        cellStyle = rowStyle;
                    if (cellStyle.isEmpty()) {
                        const auto run = std::upper_bound(columnStyles.cbegin(), columnStyles.cend(), col,
                                                          [](int c, const ColumnRun &r) { return c < r.end; });
                        if (run != columnStyles.cend() && run->first <= col)
                            cellStyle = run->style;
                    }
                    inCell = true;
                    hasData = false;
                } else if (inCell && name == QLatin1String("Comment")) {
                    inComment = 1;
                } else if (inCell && name == QLatin1String("Data")) {
                    dataDepth = 1;
                    hasData = true;
                    type = attribute(a, QLatin1String("Type")).toString();
                    value.clear();
                }
            } else if (token == QXmlStreamReader::Characters && dataDepth > 0) {
                value += xml.text();
            } else if (token == QXmlStreamReader::EndElement) {
                if (inComment > 0) {
                    --inComment;
                } else if (dataDepth > 0) {
                    if (--dataDepth == 0 && row >= 0)
                        m_cells.add(row, col, cellText(type, restoreControls(value), format(cellStyle)));
                } else if (xml.name() == QLatin1String("Style")) {
                    styleId.clear();  // a NumberFormat outside a Style sets none
                } else if (inCell && xml.name() == QLatin1String("Cell")) {
                    inCell = false;
                    if (hasFormula && !hasData && row >= 0)
                        noteUncomputed(row, col);
                    col += std::max(mergeAcross, 0);
                } else if (sheet == wanted && xml.name() == QLatin1String("Worksheet")) {
                    return;
                }
            }
        }
        if (xml.hasError())
            throw BookFailure{damagedReason() + QStringLiteral("（第 %1 行：%2）").arg(xml.lineNumber()).arg(xml.errorString())};
    }

    // ss:Index counts from 1; a place before the one reached is ignored.
    static int indexOr(const QXmlStreamAttributes &a, int next, int limit = kMaxRows)
    {
        bool ok = false;
        const qint64 i = attribute(a, QLatin1String("Index")).toLongLong(&ok);
        return ok && i - 1 >= next && i <= limit ? int(i - 1) : next;
    }

    // The number format of a style: its own, else its parent's, else the
    // Default style's, as Excel lets a style inherit what it does not set.
    const NumberFormat &format(const QString &given)
    {
        // Ids no style defines are the Default style's, and cached as it.
        const QString &style = m_styles.contains(given) ? given : kDefaultStyle;
        const auto cached = m_formats.constFind(style);
        if (cached != m_formats.constEnd())
            return *cached;
        QString code;
        QString s = style;
        for (int depth = 0; depth < 16; ++depth) {
            const auto it = m_styles.constFind(s);
            if (it == m_styles.constEnd())
                break;
            if (it->format) {
                code = xml2003FormatCode(*it->format);
                break;
            }
            s = it->parent.isEmpty() && s != kDefaultStyle ? kDefaultStyle : it->parent;
        }
        return *m_formats.insert(style, NumberFormat(code));
    }

    static QString cellText(const QString &type, const QString &value, const NumberFormat &format)
    {
        if (type == QLatin1String("Number")) {
            bool ok = false;
            const double v = value.trimmed().toDouble(&ok);
            return ok ? format.text(v) : value;
        }
        if (type == QLatin1String("DateTime")) {
            const std::optional<double> serial = xml2003Serial(value.trimmed());
            return serial && !format.isGeneral() ? format.text(*serial) : isoDateText(value.trimmed());
        }
        if (type == QLatin1String("Boolean")) {
            const QString v = value.trimmed();
            const bool truth = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            if (!format.isGeneral())
                return format.text(truth ? 1.0 : 0.0);
            return truth ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
        if (type == QLatin1String("String"))
            return format.text(value);
        return value;
    }

    inline static const QString kDefaultStyle = QStringLiteral("Default");
    // Far more styles than a workbook uses; later ones are left out.
    static constexpr qsizetype kMaxStyles = 65536;
    struct Style {
        std::optional<QString> format;
        QString parent;
    };

    QByteArray m_bytes;
    QStringList m_names;
    SheetCells m_cells;
    QHash<QString, Style> m_styles;
    QHash<QString, NumberFormat> m_formats;  // by style id, as met
};

} // namespace

void readHtmlTable(QStringView page, SheetCells &cells)
{
    const char16_t *p = page.utf16();
    const qsizetype n = page.size();
    int tables = 0;      // depth of open tables
    bool done = false;   // the first table has ended
    int row = -1;
    int col = -1;
    int next = 0;        // where the row's next cell goes unless covered
    RowCover cover;
    bool inCell = false;
    QString text;
    bool pendingSpace = false;
    const auto endCell = [&] {
        if (!inCell)
            return;
        inCell = false;
        QString t = text.trimmed();
        t.replace(QChar(0xA0), QLatin1Char(' '));
        if (row >= 0 && col >= 0 && col < kMaxColumns && !t.isEmpty())
            cells.add(row, col, t);
        text.clear();
        pendingSpace = false;
    };
    const auto addText = [&](QStringView s) {
        for (QChar c : s) {
            if (isSpace(c.unicode())) {
                pendingSpace = !text.isEmpty();
            } else {
                if (pendingSpace && !text.endsWith(QLatin1Char('\n')))
                    text += QLatin1Char(' ');
                pendingSpace = false;
                text += c;
            }
        }
    };
    qsizetype i = 0;
    while (i < n && !done) {
        if (p[i] != u'<') {
            qsizetype j = i;
            while (j < n && p[j] != u'<')
                ++j;
            if (inCell) {
                // Entities decoded as the text is taken.
                for (qsizetype k = i; k < j;) {
                    if (p[k] == u'&') {
                        qsizetype e = k + 1;
                        while (e < j && e - k < 12 && p[e] != u';' && p[e] != u'&' && p[e] != u'<')
                            ++e;
                        if (e < j && p[e] == u';') {
                            if (const auto t = entityText(page.sliced(k + 1, e - k - 1))) {
                                // A no-break space stays one (kept apart from collapsing).
                                if (*t == QLatin1String(" ") && page.sliced(k + 1, e - k - 1) == QLatin1String("nbsp")) {
                                    if (pendingSpace)
                                        text += QLatin1Char(' ');
                                    pendingSpace = false;
                                    text += QChar(0xA0);
                                } else {
                                    addText(*t);
                                }
                                k = e + 1;
                                continue;
                            }
                        }
                    }
                    addText(page.sliced(k, 1));
                    ++k;
                }
            }
            i = j;
            continue;
        }
        // A comment, a declaration or a tag.
        if (page.sliced(i).startsWith(QLatin1String("<!--"))) {
            const qsizetype e = page.indexOf(QLatin1String("-->"), i + 4);
            i = e < 0 ? n : e + 3;
            continue;
        }
        qsizetype j = i + 1;
        const bool closing = j < n && p[j] == u'/';
        if (closing)
            ++j;
        qsizetype nameEnd = j;
        while (nameEnd < n && (QChar::isLetterOrNumber(p[nameEnd])))
            ++nameEnd;
        const QString name = page.sliced(j, nameEnd - j).toString().toLower();
        // The tag ends at the first ">" outside quotes.
        qsizetype e = nameEnd;
        char16_t quote = 0;
        while (e < n && (quote || p[e] != u'>')) {
            if (quote && p[e] == quote)
                quote = 0;
            else if (!quote && (p[e] == u'"' || p[e] == u'\''))
                quote = p[e];
            ++e;
        }
        const QStringView attrs = page.sliced(nameEnd, e - nameEnd);
        i = e < n ? e + 1 : n;
        if (name.isEmpty())
            continue;
        if (!closing && (name == QLatin1String("script") || name == QLatin1String("style"))) {
            const qsizetype end = page.indexOf(QLatin1String("</") + name, i, Qt::CaseInsensitive);
            i = end < 0 ? n : end;
            continue;
        }
        if (name == QLatin1String("table")) {
            if (!closing) {
                ++tables;
            } else if (tables > 0 && --tables == 0) {
                endCell();
                done = true;
            }
            continue;
        }
        if (tables == 0)
            continue;
        if (tables > 1) {  // a table inside a cell: its text joins the cell's
            if (name == QLatin1String("td") || name == QLatin1String("th") || name == QLatin1String("br"))
                addText(u" ");
            continue;
        }
        if (name == QLatin1String("tr")) {
            endCell();
            if (!closing) {
                row = std::min(row + 1, kMaxRows);
                col = -1;
                next = 0;
            }
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            endCell();
            if (!closing) {
                if (row < 0)
                    row = 0;
                // The next column no cell from above spans into, as a browser
                // and LibreOffice place it; the columns a merged cell covers read
                // empty, as LibreOffice shows them.
                col = next < kMaxColumns ? cover.firstFree(next, row) : kMaxColumns;
                const int colspan = spanValue(attrs, QLatin1String("colspan"), 1000);
                const int rowspan = spanValue(attrs, QLatin1String("rowspan"), 65534);
                next = std::min(col + colspan, kMaxColumns);
                if (rowspan > 1 && col < kMaxColumns)
                    cover.cover(col, next, row + rowspan);
                inCell = true;
            }
        } else if (name == QLatin1String("br") && inCell) {
            text += QLatin1Char('\n');
            pendingSpace = false;
        }
    }
    endCell();
}

std::unique_ptr<WorkbookReader::Book> openHtmlBook(const QByteArray &path, const QString &displayPath)
{
    return std::make_unique<HtmlBook>(path, displayPath);
}

std::unique_ptr<WorkbookReader::Book> openXml2003Book(const QByteArray &path)
{
    return std::make_unique<Xml2003Book>(path);
}
