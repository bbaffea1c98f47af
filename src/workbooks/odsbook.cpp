#include "workbooks/odsbook.h"

#include "core/celltext.h"
#include "workbooks/xmlpump.h"

#include <QHash>
#include <optional>

namespace {

using Token = QXmlStreamReader::TokenType;

const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kStyle = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString kNumber = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
const QString kDraw = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString kCalcext = QStringLiteral("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// Excel's limit of a cell's text; longer text is cut there, so that a few
// bytes of <text:s text:c="..."/> cannot become gigabytes.
constexpr qsizetype kMaxCellText = 32767;

// The styles of a document, as far as they tell how a number reads.
struct Styles {
    struct CellStyle {
        QString dataStyle;
        QString parent;
    };
    QHash<QString, QString> numberCodes;  // number:number-style -> plain code, empty: not plain
    QHash<QString, CellStyle> cellStyles;
    QHash<QString, std::optional<PlainNumberFormat>> resolved;

    // Reads the style definitions among the tokens of styles.xml or content.xml.
    struct Reader {
        Styles &styles;
        QString numberStyle;  // name of the number:number-style being read
        QString code;
        bool plain = true;
        bool inText = false;
        bool numberSeen = false;

        void onToken(QXmlStreamReader &xml)
        {
            if (xml.tokenType() == Token::StartElement) {
                const QStringView ns = xml.namespaceUri();
                const QStringView name = xml.name();
                const QXmlStreamAttributes a = xml.attributes();
                if (ns == kNumber && name == QLatin1String("number-style")) {
                    numberStyle = a.value(kStyle, QLatin1String("name")).toString();
                    code.clear();
                    plain = true;
                    numberSeen = false;
                } else if (!numberStyle.isEmpty() && ns == kNumber && name == QLatin1String("number")) {
                    numberPart(a);
                } else if (!numberStyle.isEmpty() && ns == kNumber && name == QLatin1String("text")) {
                    inText = true;
                    code += QLatin1Char('"');
                } else if (!numberStyle.isEmpty() && ns == kNumber) {
                    plain = false;  // exponent, fraction, embedded text and the like
                } else if (ns == kStyle && name == QLatin1String("style")
                           && a.value(kStyle, QLatin1String("family")) == QLatin1String("table-cell")) {
                    styles.cellStyles.insert(a.value(kStyle, QLatin1String("name")).toString(),
                                             {a.value(kStyle, QLatin1String("data-style-name")).toString(),
                                              a.value(kStyle, QLatin1String("parent-style-name")).toString()});
                }
            } else if (xml.tokenType() == Token::EndElement && xml.namespaceUri() == kNumber) {
                if (xml.name() == QLatin1String("text") && inText) {
                    inText = false;
                    code += QLatin1Char('"');
                } else if (xml.name() == QLatin1String("number-style") && !numberStyle.isEmpty()) {
                    styles.numberCodes.insert(numberStyle, plain && numberSeen ? code : QString());
                    numberStyle.clear();
                }
            } else if (xml.tokenType() == Token::Characters && inText) {
                QString t = xml.text().toString();
                code += t.replace(QLatin1Char('"'), QString());
            }
        }

        // <number:number>: the digits, as a code of 0, # , and .
        void numberPart(const QXmlStreamAttributes &a)
        {
            if (numberSeen || !a.hasAttribute(kNumber, QLatin1String("decimal-places"))) {
                plain = false;  // without fixed decimals the number shows as General
                return;
            }
            numberSeen = true;
            const int integers = std::clamp(a.value(kNumber, QLatin1String("min-integer-digits")).toInt(), 0, 30);
            const int places = std::clamp(a.value(kNumber, QLatin1String("decimal-places")).toInt(), 0, 30);
            const int minPlaces = a.hasAttribute(kNumber, QLatin1String("min-decimal-places"))
                                      ? std::clamp(a.value(kNumber, QLatin1String("min-decimal-places")).toInt(), 0, places)
                                      : places;
            QString digits;
            if (a.value(kNumber, QLatin1String("grouping")) == QLatin1String("true")) {
                digits = QString(std::max(0, 4 - integers), QLatin1Char('#')) + QString(integers, QLatin1Char('0'));
                digits.insert(digits.size() - 3, QLatin1Char(','));
            } else {
                digits = integers > 0 ? QString(integers, QLatin1Char('0')) : QStringLiteral("#");
            }
            code += digits;
            if (places > 0)
                code += QLatin1Char('.') + QString(minPlaces, QLatin1Char('0'))
                        + QString(places - minPlaces, QLatin1Char('#'));
        }
    };

    // The plain number format a cell style shows numbers in, if any.
    const std::optional<PlainNumberFormat> &plainFormat(const QString &cellStyle)
    {
        auto it = resolved.constFind(cellStyle);
        if (it != resolved.constEnd())
            return *it;
        std::optional<PlainNumberFormat> format;
        QString s = cellStyle;
        for (int depth = 0; depth < 16 && !s.isEmpty(); ++depth) {
            const auto cs = cellStyles.constFind(s);
            if (cs == cellStyles.constEnd())
                break;
            if (!cs->dataStyle.isEmpty()) {
                const QString code = numberCodes.value(cs->dataStyle);
                if (!code.isEmpty())
                    format = PlainNumberFormat::parse(code);
                break;
            }
            s = cs->parent;
        }
        return *resolved.insert(cellStyle, format);
    }
};

qint64 repeatCount(const QXmlStreamAttributes &a, QLatin1String name)
{
    bool ok = false;
    const qint64 n = a.value(kTable, name).toLongLong(&ok);
    return ok && n > 1 ? std::min<qint64>(n, kMaxRows) : 1;
}

// Builds the text a cell shows from its paragraphs: several paragraphs are
// joined by line breaks; runs of spaces, tabs and newlines in the XML count
// as one space, as the format says; <text:s>, <text:tab> and
// <text:line-break> give what they name.
struct CellText {
    QString text;
    int paragraphs = 0;
    int depth = 0;         // elements open inside the paragraph
    int skipped = 0;       // depth inside an annotation or drawing, whose text is not the cell's
    bool inParagraph = false;
    bool rawSpace = false;  // the text so far ends in a space from the XML

    void clear()
    {
        text.clear();
        paragraphs = depth = skipped = 0;
        rawSpace = inParagraph = false;
    }
    void append(QStringView s)
    {
        if (text.size() + s.size() > kMaxCellText)
            s = s.left(std::max<qsizetype>(0, kMaxCellText - text.size()));
        text += s;
    }
    void appendXml(QStringView s)
    {
        for (QChar c : s) {
            if (text.size() >= kMaxCellText)
                return;
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                if (rawSpace)
                    continue;
                rawSpace = true;
                text += QLatin1Char(' ');
            } else {
                rawSpace = false;
                text += c;
            }
        }
    }
    void start(QXmlStreamReader &xml)
    {
        if (skipped > 0) {
            ++skipped;
            return;
        }
        const QStringView ns = xml.namespaceUri();
        const QStringView name = xml.name();
        if ((ns == kOffice && name == QLatin1String("annotation")) || ns == kDraw) {
            skipped = 1;
            return;
        }
        if (ns != kText)
            return;
        if (name == QLatin1String("p") || name == QLatin1String("h")) {
            if (paragraphs++ > 0)
                append(u"\n");
            inParagraph = true;
            rawSpace = false;
            return;
        }
        if (!inParagraph)
            return;
        if (name == QLatin1String("s")) {
            rawSpace = false;
            bool ok = false;
            const qint64 n = xml.attributes().value(kText, QLatin1String("c")).toLongLong(&ok);
            const qsizetype count = qsizetype(std::clamp<qint64>(ok ? n : 1, 1, kMaxCellText));
            append(QString(std::min(count, std::max<qsizetype>(0, kMaxCellText - text.size())), QLatin1Char(' ')));
        } else if (name == QLatin1String("tab")) {
            rawSpace = false;
            append(u"\t");
        } else if (name == QLatin1String("line-break")) {
            rawSpace = false;
            append(u"\n");
        }
    }
    void end(QXmlStreamReader &xml)
    {
        if (skipped > 0) {
            --skipped;
            return;
        }
        if (xml.namespaceUri() == kText && (xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h")))
            inParagraph = false;
    }
};

} // namespace

OdsBook::OdsBook(const QByteArray &path) : m_zip(path)
{
    if (!m_zip.contains(QByteArrayLiteral("content.xml")))
        throw BookFailure{damagedReason() + QStringLiteral("（缺少“content.xml”）")};
    Styles styles;
    Styles::Reader styleReader{styles};
    if (m_zip.contains(QByteArrayLiteral("styles.xml"))) {
        pumpXml(m_zip, QByteArrayLiteral("styles.xml"), [&](QXmlStreamReader &xml) {
            styleReader.onToken(xml);
            return true;
        });
    }

    // One pass over the content: styles come before the sheets, and every
    // sheet's cells are kept, as the sheets cannot be read one at a time.
    int depthInSheet = 0;      // elements open inside the current table:table
    bool inBody = false;
    SheetCells *sheet = nullptr;
    qint64 row = 0;
    qint64 col = 0;
    qint64 rowRepeat = 1;
    QString rowStyle;
    std::vector<std::pair<qint64, QString>> columnStyles;  // (first column after the run, style)
    qint64 columnsDeclared = 0;
    struct RowCell {
        qint64 col;
        qint64 repeat;
        QString text;
    };
    std::vector<RowCell> rowCells;
    bool inCell = false;
    int cellDepth = 0;
    qint64 cellRepeat = 1;
    std::optional<QString> cellValue;  // known from the attributes
    bool wantsText = false;            // the paragraphs are the value
    CellText text;
    size_t totalCells = 0;

    const auto columnStyle = [&](qint64 c) -> QString {
        for (const auto &[end, style] : columnStyles) {
            if (c < end)
                return style;
        }
        return QString();
    };
    const auto storeRow = [&] {
        if (rowCells.empty()) {
            row += rowRepeat;
            return;
        }
        for (qint64 r = 0; r < rowRepeat && row < kMaxRows; ++r, ++row) {
            for (const RowCell &c : rowCells) {
                for (qint64 i = 0; i < c.repeat && c.col + i < kMaxColumns; ++i) {
                    if (++totalCells > kMaxCells)
                        throw BookFailure{QStringLiteral("工作簿中的单元格超过 %1 个").arg(kMaxCells)};
                    sheet->add(int(row), int(c.col + i), c.text);
                }
            }
        }
    };

    pumpXml(m_zip, QByteArrayLiteral("content.xml"), [&](QXmlStreamReader &xml) {
        const Token token = xml.tokenType();
        if (!inBody) {
            styleReader.onToken(xml);
            if (token == Token::StartElement && xml.namespaceUri() == kOffice && xml.name() == QLatin1String("body"))
                inBody = true;
            return true;
        }
        if (token == Token::StartElement) {
            if (inCell) {
                ++cellDepth;
                if (wantsText)
                    text.start(xml);
                return true;
            }
            const QStringView ns = xml.namespaceUri();
            const QStringView name = xml.name();
            if (!sheet) {
                if (ns == kTable && name == QLatin1String("table")) {
                    m_names << xml.attributes().value(kTable, QLatin1String("name")).toString();
                    m_sheets.emplace_back();
                    sheet = &m_sheets.back();
                    depthInSheet = 0;
                    row = 0;
                    columnStyles.clear();
                    columnsDeclared = 0;
                }
                return true;
            }
            ++depthInSheet;
            if (ns != kTable)
                return true;
            const QXmlStreamAttributes a = xml.attributes();
            if (name == QLatin1String("table-column")) {
                const qint64 n = repeatCount(a, QLatin1String("number-columns-repeated"));
                columnsDeclared = std::min<qint64>(columnsDeclared + n, kMaxColumns);
                columnStyles.emplace_back(columnsDeclared,
                                          a.value(kTable, QLatin1String("default-cell-style-name")).toString());
            } else if (name == QLatin1String("table-row")) {
                col = 0;
                rowRepeat = repeatCount(a, QLatin1String("number-rows-repeated"));
                rowStyle = a.value(kTable, QLatin1String("default-cell-style-name")).toString();
                rowCells.clear();
            } else if (name == QLatin1String("table-cell") || name == QLatin1String("covered-table-cell")) {
                inCell = true;
                cellDepth = 0;
                cellRepeat = repeatCount(a, QLatin1String("number-columns-repeated"));
                cellValue.reset();
                wantsText = false;
                text.clear();
                if (name == QLatin1String("covered-table-cell"))
                    return true;  // hidden under a merged cell: empty, whatever it holds
                const QStringView type = a.value(kOffice, QLatin1String("value-type"));
                if (type.isEmpty()) {
                    wantsText = true;  // plain text, if any paragraph
                } else if (type == QLatin1String("float")) {
                    bool ok = false;
                    const double v = a.value(kOffice, QLatin1String("value")).toDouble(&ok);
                    if (ok) {
                        QString style = a.value(kTable, QLatin1String("style-name")).toString();
                        if (style.isEmpty())
                            style = rowStyle.isEmpty() ? columnStyle(col) : rowStyle;
                        if (style.isEmpty())
                            style = QStringLiteral("Default");
                        const std::optional<PlainNumberFormat> &plain = styles.plainFormat(style);
                        cellValue = plain ? plain->text(v) : generalNumberText(v);
                    } else {
                        wantsText = true;
                    }
                } else if (type == QLatin1String("percentage") || type == QLatin1String("currency")) {
                    bool ok = false;
                    const double v = a.value(kOffice, QLatin1String("value")).toDouble(&ok);
                    if (ok)
                        cellValue = generalNumberText(v);
                    else
                        wantsText = true;
                } else if (type == QLatin1String("boolean")) {
                    const QStringView b = a.value(kOffice, QLatin1String("boolean-value"));
                    cellValue = b == QLatin1String("true") || b == QLatin1String("1") ? QStringLiteral("TRUE")
                                                                                       : QStringLiteral("FALSE");
                } else if (type == QLatin1String("date")) {
                    cellValue = isoDateText(a.value(kOffice, QLatin1String("date-value")));
                } else if (type == QLatin1String("time")) {
                    cellValue = durationText(a.value(kOffice, QLatin1String("time-value")));
                } else {
                    // A text: a formula's text result is in the attribute, "" too;
                    // an error value only in the paragraphs.
                    const bool error = a.value(kCalcext, QLatin1String("value-type")) == QLatin1String("error");
                    if (a.hasAttribute(kOffice, QLatin1String("string-value")) && !error)
                        cellValue = a.value(kOffice, QLatin1String("string-value")).left(kMaxCellText).toString();
                    else
                        wantsText = true;
                }
                if (wantsText && !type.isEmpty())
                    cellValue = QString();  // typed as text: a cell even with no paragraph
            }
            return true;
        }
        if (token == Token::EndElement) {
            if (inCell && cellDepth > 0) {
                --cellDepth;
                if (wantsText)
                    text.end(xml);
                return true;
            }
            if (inCell) {
                inCell = false;
                --depthInSheet;
                if (wantsText && (text.paragraphs > 0 || cellValue))
                    cellValue = text.text;
                if (cellValue)
                    rowCells.push_back({col, cellRepeat, *cellValue});
                col += cellRepeat;
                return true;
            }
            if (!sheet)
                return true;
            if (depthInSheet == 0) {
                sheet->finish();
                sheet = nullptr;  // the table ends
                return true;
            }
            --depthInSheet;
            if (xml.namespaceUri() == kTable && xml.name() == QLatin1String("table-row"))
                storeRow();
            return true;
        }
        if (token == Token::Characters && inCell && wantsText && text.inParagraph && text.skipped == 0)
            text.appendXml(xml.text());
        return true;
    });
    if (m_names.isEmpty())
        throw BookFailure{QStringLiteral("文件中没有表页")};
}

OdsBook::~OdsBook() = default;

Area OdsBook::selectSheet(int index)
{
    if (index < 0 || size_t(index) >= m_sheets.size())
        throw BookFailure{QStringLiteral("表页不存在")};
    m_selected = &m_sheets[size_t(index)];
    return m_selected->area();
}

QString OdsBook::text(int row, int col) const
{
    return m_selected ? m_selected->text(row, col) : QString();
}
