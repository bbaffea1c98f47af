#include "workbooks/markupbook.h"

#include "core/celltext.h"
#include "workbooks/csvbook.h"
#include "workbooks/sheetcells.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>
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

// Excel 2003 XML: every worksheet read again when it is chosen, so only one
// sheet's cells are held at a time.
class Xml2003Book final : public WorkbookReader::Book
{
public:
    explicit Xml2003Book(const QByteArray &path) : m_bytes(CsvBook::readFile(path, kMaxMarkupBytes))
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
        if (wanted < 0)
            m_names.clear();
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
                throw BookFailure{QStringLiteral("文件中含有实体定义，不予读取")};
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = xml.name();
                const QXmlStreamAttributes a = xml.attributes();
                if (dataDepth > 0) {
                    ++dataDepth;
                } else if (name == QLatin1String("Worksheet")) {
                    ++sheet;
                    row = -1;
                    if (wanted < 0) {
                        QString sheetName = attribute(a, QLatin1String("Name")).toString();
                        if (sheetName.isEmpty())
                            sheetName = QStringLiteral("Sheet%1").arg(sheet + 1);
                        m_names << sheetName;
                    }
                } else if (sheet != wanted || wanted < 0) {
                    continue;
                } else if (name == QLatin1String("Row")) {
                    row = indexOr(a, row + 1);
                    col = -1;
                } else if (name == QLatin1String("Cell")) {
                    col = indexOr(a, col + 1);
                    mergeAcross = attribute(a, QLatin1String("MergeAcross")).toInt();
                    hasFormula = hasAttribute(a, QLatin1String("Formula"));
                    inCell = true;
                    hasData = false;
                } else if (inCell && name == QLatin1String("Data")) {
                    dataDepth = 1;
                    hasData = true;
                    type = attribute(a, QLatin1String("Type")).toString();
                    value.clear();
                }
            } else if (token == QXmlStreamReader::Characters && dataDepth > 0) {
                value += xml.text();
            } else if (token == QXmlStreamReader::EndElement) {
                if (dataDepth > 0) {
                    if (--dataDepth == 0 && row >= 0)
                        m_cells.add(row, col, cellText(type, value));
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
    static int indexOr(const QXmlStreamAttributes &a, int next)
    {
        bool ok = false;
        const qint64 i = attribute(a, QLatin1String("Index")).toLongLong(&ok);
        return ok && i - 1 >= next && i <= kMaxRows ? int(i - 1) : next;
    }

    static QString cellText(const QString &type, const QString &value)
    {
        if (type == QLatin1String("Number")) {
            bool ok = false;
            const double v = value.trimmed().toDouble(&ok);
            return ok ? generalNumberText(v) : value;
        }
        if (type == QLatin1String("DateTime"))
            return isoDateText(value.trimmed());
        if (type == QLatin1String("Boolean")) {
            const QString v = value.trimmed();
            return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
        return value;
    }

    QByteArray m_bytes;
    QStringList m_names;
    SheetCells m_cells;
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
    int span = 1;
    bool inCell = false;
    QString text;
    bool pendingSpace = false;
    const auto endCell = [&] {
        if (!inCell)
            return;
        inCell = false;
        QString t = text.trimmed();
        t.replace(QChar(0xA0), QLatin1Char(' '));
        if (row >= 0 && col >= 0 && !t.isEmpty())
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
                ++row;
                col = -1;
                span = 1;
            }
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            endCell();
            if (!closing) {
                if (row < 0)
                    row = 0;
                col += span;
                span = 1;
                const qsizetype at = attrs.indexOf(QLatin1String("colspan"), 0, Qt::CaseInsensitive);
                if (at >= 0) {
                    qsizetype d = at + 7;
                    while (d < attrs.size() && !QChar::isDigit(attrs[d].unicode()) && attrs[d] != u'>'
                           && d - at < 12)
                        ++d;
                    qsizetype dEnd = d;
                    while (dEnd < attrs.size() && QChar::isDigit(attrs[dEnd].unicode()) && dEnd - d < 5)
                        ++dEnd;
                    span = std::clamp(attrs.sliced(d, dEnd - d).toInt(), 1, kMaxColumns);
                }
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
