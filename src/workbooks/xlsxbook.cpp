/*
 * Reads an .xlsx workbook, a zip package of XML parts, into the text each cell shows. The
 * constructor follows the package relationships to the workbook part, takes the shared-strings and
 * styles parts from the workbook's relationships, and takes each sheet's name and part from its
 * sheet list. selectSheet reads the shared strings and styles once, on first use. It then streams
 * the chosen sheet's XML token by token through pumpXml, turns each cell into text by its type and
 * its style's number format, and keeps it in m_cells. text and firstFilledRow answer from m_cells
 * until the next selectSheet.
 */
#include "workbooks/xlsxbook.h"

#include "core/celltext.h"
#include "workbooks/sheetcells.h"
#include "workbooks/xmlpump.h"

#include <QHash>
#include <optional>

namespace {

using Token = QXmlStreamReader::TokenType;

// A part's name inside the archive from a relationship target, which is
// relative to the folder of the part that names it unless it starts at "/".
QByteArray resolvePart(const QByteArray &fromFolder, const QString &target)
{
    // Example: folder "xl/" with target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
    // Target "/xl/styles.xml" gives "xl/styles.xml": the folder is dropped and the empty piece
    // before the leading slash is skipped.
    QByteArray t = target.toUtf8();
    QList<QByteArray> parts = t.startsWith('/') ? QList<QByteArray>{} : fromFolder.split('/');
    // A folder ends in "/", and an empty folder splits to one empty piece, so the trailing empty
    // piece must go before the target's pieces are appended.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    for (const QByteArray &p : t.split('/')) {
        if (p.isEmpty() || p == ".")
            continue;
        // ".." climbs one folder but never above the root: an excess ".." is ignored rather than
        // failing.
        if (p == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else {
            parts << p;
        }
    }
    return parts.join('/');
}

// Keeps the trailing slash so the result can be prefixed directly: "xl/workbook.xml" gives "xl/",
// and a part at the root gives an empty folder.
QByteArray folderOf(const QByteArray &part)
{
    const qsizetype slash = part.lastIndexOf('/');
    return slash < 0 ? QByteArray() : part.left(slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty name of the package itself gives
// "_rels/.rels".
QByteArray relsOf(const QByteArray &part)
{
    return folderOf(part) + "_rels/" + part.mid(folderOf(part).size()) + ".rels";
}

// Relationship id -> (type, part name) of a part's relationships; empty when it has none.
struct Relationship {
    QString type;
    QByteArray part;
};

// Targets are resolved against the folder of the part itself, not of its .rels file. An Id that
// appears twice keeps the later entry, since QHash::insert replaces.
QHash<QString, Relationship> relationships(const ZipArchive &zip, const QByteArray &part)
{
    QHash<QString, Relationship> out;
    const QByteArray rels = relsOf(part);
    if (!zip.contains(rels))
        return out;
    pumpXml(zip, rels, [&](QXmlStreamReader &xml) {
        if (xml.tokenType() == Token::StartElement && xml.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = xml.attributes();
            // External targets lie outside the archive and name no part, so they are not listed.
            if (a.value(QLatin1String("TargetMode")) != QLatin1String("External"))
                out.insert(a.value(QLatin1String("Id")).toString(),
                           {a.value(QLatin1String("Type")).toString(),
                            resolvePart(folderOf(part), a.value(QLatin1String("Target")).toString())});
        }
        return true;
    });
    return out;
}

// "AB12" -> row 11, column 27; false when it is not a cell reference.
bool parseReference(QStringView ref, qint64 &row, qint64 &col)
{
    qsizetype i = 0;
    qint64 c = 0;
    // Letters are limited to four and to ASCII, so other scripts' letters never feed the
    // arithmetic. Example: "AB12" gives A=1, then 1*26+2=28, so column 27, and row 12-1=11.
    while (i < ref.size() && i < 4 && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    // At least one letter and at least one character after the letters are required. Five letters
    // fail below, because the fifth is not a digit.
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    // "A0" and negative rows are refused, since rows count from 1.
    if (!ok || r < 1)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

// The text a string of the file stands for: "_xHHHH_" is the character
// U+HHHH (how control characters travel), "_x005F_" an underscore, so that
// "_x005F_x000D_" is the typed text "_x000D_".
QString unescapedText(const QString &text)
{
    // Text without "_x" is returned as is, with no copy.
    qsizetype at = text.indexOf(QLatin1String("_x"));
    if (at < 0)
        return text;
    const auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        // A match needs all seven characters "_xHHHH_". Example "_x005F_x000D_": the first escape
        // gives "_" and scanning resumes at 7, past the "_x" at 6, so "x000D_" is copied literally
        // and the result is "_x000D_".
        if (at + 7 <= text.size() && text[at + 6] == u'_' && hex(text[at + 2]) && hex(text[at + 3])
            && hex(text[at + 4]) && hex(text[at + 5])) {
            out += QStringView(text).sliced(from, at - from);
            out += QChar(char16_t(QStringView(text).sliced(at + 2, 4).toUInt(nullptr, 16)));
            from = at + 7;
            at = text.indexOf(QLatin1String("_x"), from);
        } else {
            // A near miss resumes one character later, so "_x_x0041_" still decodes its second
            // escape; the characters skipped are copied with the next slice.
            at = text.indexOf(QLatin1String("_x"), at + 1);
        }
    }
    out += QStringView(text).sliced(from);
    return out;
}

} // namespace

XlsxBook::XlsxBook(const QByteArray &path) : m_zip(path)
{
    // The workbook part is named by the package's relationships; writers
    // that leave those out put it in the usual place.
    m_workbook = QByteArrayLiteral("xl/workbook.xml");
    // The empty part name reads the package's own relationships, "_rels/.rels".
    for (const Relationship &r : relationships(m_zip, QByteArray())) {
        if (r.type.endsWith(QLatin1String("/officeDocument")))
            m_workbook = r.part;
    }
    // The fallback name must exist too; otherwise the archive is refused as no workbook.
    if (!m_zip.contains(m_workbook))
        throw BookFailure{notAWorkbookReason()};
    const QHash<QString, Relationship> rels = relationships(m_zip, m_workbook);
    // Only the end of each type URI is compared, so the match holds whatever namespace prefix the
    // URI carries.
    for (const Relationship &r : rels) {
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            m_sharedStrings = r.part;
        else if (r.type.endsWith(QLatin1String("/styles")))
            m_styles = r.part;
    }
    // Only <sheet> elements inside <sheets> are taken as sheets.
    bool inSheets = false;
    pumpXml(m_zip, m_workbook, [&](QXmlStreamReader &xml) {
        if (xml.tokenType() == Token::StartElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("sheets")) {
                inSheets = true;
            } else if (name == QLatin1String("sheet") && inSheets) {
                const QXmlStreamAttributes a = xml.attributes();
                QString id;
                // The relationship id is the attribute with local name "id" in any namespace. An
                // unnamespaced "id" is ignored, and no particular prefix is assumed.
                for (const QXmlStreamAttribute &attr : a) {
                    if (attr.name() == QLatin1String("id") && !attr.namespaceUri().isEmpty())
                        id = attr.value().toString();
                }
                const auto it = rels.constFind(id);
                // A sheet whose id names no relationship still gets its name, with an empty part.
                // This keeps m_names and m_parts the same length with the same indexes, and
                // selectSheet refuses that sheet later.
                m_names << a.value(QLatin1String("name")).toString();
                m_parts.push_back(it != rels.constEnd() ? it->part : QByteArray());
            } else if (name == QLatin1String("workbookPr")) {
                const QStringView d = xml.attributes().value(QLatin1String("date1904"));
                // Only "1" or "true" select the 1904 date system.
                m_date1904 = d == QLatin1String("1") || d == QLatin1String("true");
            }
        } else if (xml.tokenType() == Token::EndElement && xml.name() == QLatin1String("sheets")) {
            inSheets = false;
        }
        return true;
    });
    // A workbook without a single sheet is refused here.
    if (m_names.isEmpty())
        throw BookFailure{QStringLiteral("文件中没有表页")};
}

XlsxBook::~XlsxBook() = default;

void XlsxBook::readSharedStrings()
{
    if (m_stringsRead)
        return;
    // The flag makes later sheet selections reuse m_strings. With no shared-strings part the list
    // stays empty, and every "s" cell is then left out.
    m_stringsRead = true;
    if (m_sharedStrings.isEmpty() || !m_zip.contains(m_sharedStrings))
        return;
    // Every <si> is one string, empty ones included, so that indexes keep
    // their order; the runs of rich text are joined, phonetic hints left out.
    QString current;
    bool inItem = false;
    bool inText = false;
    // Depth of <rPh> nesting; <t> inside a phonetic hint is not collected.
    int phonetic = 0;
    pumpXml(m_zip, m_sharedStrings, [&](QXmlStreamReader &xml) {
        switch (xml.tokenType()) {
        case Token::StartElement: {
            const QStringView name = xml.name();
            if (name == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (name == QLatin1String("rPh")) {
                ++phonetic;
            } else if (name == QLatin1String("t")) {
                inText = inItem && phonetic == 0;
            }
            break;
        }
        case Token::EndElement: {
            const QStringView name = xml.name();
            if (name == QLatin1String("si")) {
                // Escapes are decoded once per item, after all its runs are joined.
                m_strings.push_back(unescapedText(current));
                inItem = false;
            } else if (name == QLatin1String("rPh")) {
                --phonetic;
            } else if (name == QLatin1String("t")) {
                inText = false;
            }
            break;
        }
        case Token::Characters:
            if (inText)
                current += xml.text();
            break;
        default:
            break;
        }
        return true;
    });
}

void XlsxBook::readStyles()
{
    if (m_stylesRead)
        return;
    m_stylesRead = true;
    if (m_styles.isEmpty() || !m_zip.contains(m_styles))
        return;
    // Custom codes by format id, from every <numFmt>; ids without one fall back to
    // builtinNumberFormatCode.
    QHash<int, QString> codes;
    std::vector<int> xfFormats;
    bool inCellXfs = false;
    pumpXml(m_zip, m_styles, [&](QXmlStreamReader &xml) {
        if (xml.tokenType() == Token::StartElement) {
            const QStringView name = xml.name();
            const QXmlStreamAttributes a = xml.attributes();
            if (name == QLatin1String("numFmt"))
                codes.insert(a.value(QLatin1String("numFmtId")).toInt(),
                             a.value(QLatin1String("formatCode")).toString());
            else if (name == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (name == QLatin1String("xf") && inCellXfs && xfFormats.size() < 65536)
                xfFormats.push_back(a.value(QLatin1String("numFmtId")).toInt());
        } else if (xml.tokenType() == Token::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
        return true;
    });
    // One NumberFormat is built per distinct format id. Example: 300 xfs all naming id 14 build a
    // single object, and m_xfStyle holds 300 entries pointing to it.
    QHash<int, int> formatStyle;  // format id -> index into m_formats
    for (int id : xfFormats) {
        auto it = formatStyle.constFind(id);
        if (it == formatStyle.constEnd()) {
            const auto code = codes.constFind(id);
            m_formats.emplace_back(code != codes.constEnd() ? *code : builtinNumberFormatCode(id));
            it = formatStyle.insert(id, int(m_formats.size() - 1));
        }
        m_xfStyle.push_back(*it);
    }
}

QString XlsxBook::numberText(double value, int xf) const
{
    // A cell without a style of its own shows in the first one, as spreadsheets do.
    if (xf < 0)
        xf = 0;
    // General serves an index beyond the styles read, which includes every index when the workbook
    // has no styles part.
    static const NumberFormat general;
    const NumberFormat &format = size_t(xf) < m_xfStyle.size() ? m_formats[size_t(m_xfStyle[size_t(xf)])] : general;
    // The origin is the date that serial 0 counts from in the workbook's date system.
    return format.text(value, m_date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30));
}

// A cell written as an ISO date: in its date format, or as the ISO date when
// its format is General.
QString XlsxBook::dateText(const QString &iso, int xf) const
{
    if (xf < 0)
        xf = 0;
    const QDate origin = m_date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // A value that gives no serial, a style index beyond the list, or a General format all show
    // the ISO date as written.
    const std::optional<double> serial = isoDateSerial(iso, origin);
    if (!serial || size_t(xf) >= m_xfStyle.size() || m_formats[size_t(m_xfStyle[size_t(xf)])].isGeneral())
        return isoDateText(iso);
    return m_formats[size_t(m_xfStyle[size_t(xf)])].text(*serial, origin);
}

QString XlsxBook::stringText(const QString &text, int xf) const
{
    // Unlike numbers, a text with a negative or unknown style index is returned unformatted rather
    // than shown with style 0.
    if (xf < 0 || size_t(xf) >= m_xfStyle.size())
        return text;
    return m_formats[size_t(m_xfStyle[size_t(xf)])].text(text);
}

Area XlsxBook::selectSheet(int index)
{
    // Cleared first, so a failed selection leaves no cells of the previous sheet behind.
    m_cells.clear();
    if (index < 0 || index >= int(m_parts.size()) || m_parts[size_t(index)].isEmpty()
        || !m_zip.contains(m_parts[size_t(index)]))
        throw BookFailure{QStringLiteral("表页的内容不在文件中")};
    readSharedStrings();
    readStyles();

    // Position carries over between elements. <row> without r moves to the next row, and <c>
    // without r takes the next column. Example: <row r="3"> then two such cells give (2,0) and
    // (2,1).
    qint64 row = -1;
    qint64 col = -1;
    QString type;
    int xf = -1;
    // value and inlineText gather across Characters tokens, so each new <c> resets them.
    QString value;
    QString inlineText;
    bool hasValue = false;
    bool hasFormula = false;
    bool inCell = false;
    bool inData = false;
    enum { None, Value, InlineText } target = None;
    bool inInline = false;
    int phonetic = 0;
    pumpXml(m_zip, m_parts[size_t(index)], [&](QXmlStreamReader &xml) {
        switch (xml.tokenType()) {
        case Token::StartElement: {
            const QStringView name = xml.name();
            // Elements before <sheetData> are only checked for being it; nothing else there is
            // read.
            if (!inData) {
                inData = name == QLatin1String("sheetData");
            } else if (name == QLatin1String("c")) {
                const QXmlStreamAttributes a = xml.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                qint64 r = row;
                qint64 c = col + 1;
                if (!ref.isEmpty() && !parseReference(ref, r, c)) {
                    r = -1;  // a reference that names no cell: the cell is left out
                }
                row = r;
                col = c;
                type = a.value(QLatin1String("t")).toString();
                // A missing s is -1, which the text helpers treat as no style of the cell's own.
                xf = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : -1;
                value.clear();
                inlineText.clear();
                hasValue = false;
                hasFormula = false;
                inCell = true;
            } else if (name == QLatin1String("row")) {
                const QStringView r = xml.attributes().value(QLatin1String("r"));
                bool ok = false;
                const qint64 n = r.toLongLong(&ok);
                // A missing or unreadable r counts on from the previous row. col is reset to -1 so
                // the first cell without r lands in column 0.
                row = ok ? n - 1 : row + 1;
                col = -1;
            } else if (inCell && name == QLatin1String("f")) {
                hasFormula = true;
            } else if (inCell && name == QLatin1String("v")) {
                // target chooses which buffer the following Characters append to.
                target = Value;
                hasValue = true;
            } else if (inCell && name == QLatin1String("is")) {
                inInline = true;
                hasValue = true;
            } else if (inInline && name == QLatin1String("rPh")) {
                ++phonetic;
            } else if (inInline && name == QLatin1String("t") && phonetic == 0) {
                target = InlineText;
            }
            break;
        }
        case Token::EndElement: {
            const QStringView name = xml.name();
            if (name == QLatin1String("v") || name == QLatin1String("t")) {
                target = None;
            } else if (name == QLatin1String("rPh")) {
                --phonetic;
            } else if (name == QLatin1String("is")) {
                inInline = false;
            } else if (name == QLatin1String("c") && inCell) {
                inCell = false;
                // Cells outside the row and column limits are dropped, as are cells whose
                // reference was refused, since their row is -1.
                if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
                    break;
                // A formula written by a program that does not calculate has
                // no result, or an empty one where only a text may be empty.
                if (hasFormula
                    && (!hasValue
                        || (value.trimmed().isEmpty() && type != QLatin1String("str")
                            && type != QLatin1String("inlineStr")))) {
                    // Example: <c><f>A1+1</f><v></v></c> is noted as uncomputed, while <c
                    // t="str"><f>…</f><v></v></c> is an empty text result and goes on to be stored
                    // as an empty text.
                    noteUncomputed(int(row), int(col));
                    break;
                }
                // A cell with neither <v> nor <is> carries only a style and stores nothing.
                if (!hasValue)
                    break;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const qint64 i = value.trimmed().toLongLong(&ok);
                    // A shared-string index that fails to parse or lies outside the list leaves
                    // the cell out.
                    if (ok && i >= 0 && i < qint64(m_strings.size()))
                        m_cells.add(int(row), int(col), stringText(m_strings[size_t(i)], xf));
                } else if (type == QLatin1String("inlineStr")) {
                    // Inline text from <is><t> is preferred, with <v> as its fallback; only this
                    // type has its escapes decoded here.
                    m_cells.add(int(row), int(col), stringText(unescapedText(inlineText.isEmpty() ? value : inlineText), xf));
                } else if (type == QLatin1String("str")) {
                    m_cells.add(int(row), int(col), stringText(value, xf));
                } else if (type == QLatin1String("e")) {
                    // Error values are stored as written, without a format.
                    m_cells.add(int(row), int(col), value);
                } else if (type == QLatin1String("b")) {
                    const QString v = value.trimmed();
                    // Any value other than "1" or "true" counts as FALSE.
                    m_cells.add(int(row), int(col), v == QLatin1String("1") || v == QLatin1String("true")
                                                        ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                } else if (type == QLatin1String("d")) {
                    m_cells.add(int(row), int(col), dateText(value.trimmed(), xf));
                } else {
                    // Numbers, an absent type and any other type are parsed as numbers; a value
                    // that is no number leaves the cell out.
                    bool ok = false;
                    const double v = value.trimmed().toDouble(&ok);
                    if (ok)
                        m_cells.add(int(row), int(col), numberText(v, xf));
                }
            } else if (name == QLatin1String("sheetData")) {
                // Returning false stops reading, and the pump treats that as a normal stop, not as
                // a truncated entry.
                return false;  // what follows holds no cells
            }
            break;
        }
        case Token::Characters:
            if (target == Value)
                value += xml.text();
            else if (target == InlineText)
                inlineText += xml.text();
            break;
        default:
            break;
        }
        return true;
    });
    // The area is taken only after finish has run.
    m_cells.finish();
    return m_cells.area();
}

QString XlsxBook::text(int row, int col) const
{
    return m_cells.text(row, col);
}

QHash<QString, PackageRelationship> packageRelationships(const ZipArchive &zip, const QByteArray &part)
{
    QHash<QString, PackageRelationship> out;
    const QHash<QString, Relationship> rels = relationships(zip, part);
    // Copies the private relationship records into the public type, with the same keys.
    for (auto it = rels.cbegin(); it != rels.cend(); ++it)
        out.insert(it.key(), {it->type, it->part});
    return out;
}
