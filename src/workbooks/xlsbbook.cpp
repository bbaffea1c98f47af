#include "workbooks/xlsbbook.h"

#include "workbooks/xlsxbook.h"

#include <QHash>
#include <QtEndian>
#include <cstring>
#include <functional>

namespace {

// Record types read; every other record is passed over unread.
enum : int {
    kRowHeader = 0,
    kCellBlank = 1,
    kCellRk = 2,
    kCellError = 3,
    kCellBool = 4,
    kCellReal = 5,
    kCellString = 6,
    kCellSharedString = 7,
    kFormulaString = 8,
    kFormulaNumber = 9,
    kFormulaBool = 10,
    kFormulaError = 11,
    kSharedStringItem = 19,
    kNumberFormat = 44,
    kCellFormat = 47,
    kCellRichString = 62,
    kBeginSheetData = 145,
    kEndSheetData = 146,
    kWorkbookProperties = 153,
    kSheetEntry = 156,
    kBeginCellFormats = 617,
    kEndCellFormats = 618,
};

// Largest entry inflated, as for the XML of an .xlsx.
constexpr qint64 kMaxPartBytes = qint64(512) << 20;
// Largest record kept whole: a cell of 32767 characters with its formula and
// rich-text runs stays far below it.
constexpr quint32 kMaxRecordBytes = 16u << 20;

QString damagedPart(const QByteArray &part, const QString &why)
{
    return damagedReason() + QStringLiteral("（“%1”%2）").arg(QString::fromUtf8(part), why);
}

// The body of one record, read with bounds: a field that runs past the
// record's end makes the part damaged.
class Body
{
public:
    Body(const uchar *data, quint32 size, const QByteArray &part) : m_data(data), m_size(size), m_part(part) {}

    quint32 size() const { return m_size; }
    void need(quint32 at, quint32 n) const
    {
        if (at > m_size || n > m_size - at)
            throw BookFailure{damagedPart(m_part, QStringLiteral("中有一条记录短于其内容"))};
    }
    quint8 u8(quint32 at) const
    {
        need(at, 1);
        return m_data[at];
    }
    quint16 u16(quint32 at) const
    {
        need(at, 2);
        return qFromLittleEndian<quint16>(m_data + at);
    }
    quint32 u32(quint32 at) const
    {
        need(at, 4);
        return qFromLittleEndian<quint32>(m_data + at);
    }
    double f64(quint32 at) const
    {
        need(at, 8);
        const quint64 bits = qFromLittleEndian<quint64>(m_data + at);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // A string of a 32-bit count of UTF-16 units and the units; at moves past
    // it. A count of all ones is the absent string when nullable.
    QString text(quint32 &at, bool nullable = false) const
    {
        const quint32 n = u32(at);
        at += 4;
        if (nullable && n == 0xFFFFFFFFu)
            return QString();
        if (n > (m_size - at) / 2)
            throw BookFailure{damagedPart(m_part, QStringLiteral("中有一段文字长于其记录"))};
        QString s(qsizetype(n), Qt::Uninitialized);
        qFromLittleEndian<quint16>(m_data + at, qsizetype(n), s.data());
        at += 2 * n;
        return s;
    }

private:
    const uchar *m_data;
    quint32 m_size;
    const QByteArray &m_part;
};

// Calls onRecord for every record of the part whose type wanted() accepts,
// its body whole; the others are skipped as they stream by, whatever size
// they claim. onRecord returns false to stop. Throws BookFailure when the
// part ends inside a record or a record's header makes no sense.
void pumpRecords(const ZipArchive &zip, const QByteArray &part, const std::function<bool(int)> &wanted,
                 const std::function<bool(int, const Body &)> &onRecord)
{
    QByteArray pending;  // bytes of a record not yet whole
    quint64 skip = 0;    // bytes of a skipped record still to come
    bool stopped = false;
    try {
        zip.stream(part, kMaxPartBytes, [&](const char *data, qsizetype n) {
            if (skip > 0) {
                const qsizetype passed = qsizetype(std::min<quint64>(skip, quint64(n)));
                skip -= quint64(passed);
                data += passed;
                n -= passed;
                if (n == 0)
                    return true;
            }
            pending.append(data, n);
            const uchar *p = reinterpret_cast<const uchar *>(pending.constData());
            const uchar *const end = p + pending.size();
            while (p < end) {
                // The type in one or two bytes, the size in one to four, seven bits each.
                const uchar *q = p;
                int type = *q & 0x7F;
                if (*q++ & 0x80) {
                    if (q == end)
                        break;
                    if (*q & 0x80)
                        throw BookFailure{damagedPart(part, QStringLiteral("中有一条记录的类型无法识别"))};
                    type |= (*q++ & 0x7F) << 7;
                }
                quint32 size = 0;
                int shift = 0;
                bool whole = false;
                while (q < end) {
                    const uchar b = *q++;
                    size |= quint32(b & 0x7F) << shift;
                    shift += 7;
                    if (!(b & 0x80)) {
                        whole = true;
                        break;
                    }
                    if (shift == 28)
                        throw BookFailure{damagedPart(part, QStringLiteral("中有一条记录的长度无法识别"))};
                }
                if (!whole)
                    break;
                const quint64 available = quint64(end - q);
                if (!wanted(type)) {
                    if (size > available) {
                        skip = size - available;
                        p = end;
                        break;
                    }
                    p = q + size;
                    continue;
                }
                if (size > available) {
                    // Held only as far as the bytes really come: a size the
                    // part does not hold makes it incomplete, not a reason
                    // to reserve memory.
                    if (available > kMaxRecordBytes)
                        throw BookFailure{QStringLiteral("“%1”中有一条超过 %2 MB 的记录，不予读取")
                                              .arg(QString::fromUtf8(part))
                                              .arg(kMaxRecordBytes >> 20)};
                    break;  // the rest is still to come
                }
                if (!onRecord(type, Body(q, size, part))) {
                    stopped = true;
                    return false;
                }
                p = q + size;
            }
            pending.remove(0, p - reinterpret_cast<const uchar *>(pending.constData()));
            return true;
        });
    } catch (const ZipArchive::Error &e) {
        throw BookFailure{e.reason};
    }
    if (!stopped && (skip > 0 || !pending.isEmpty()))
        throw BookFailure{damagedPart(part, QStringLiteral("不完整"))};
}

// An RkNumber: a 30-bit integer or the top 30 bits of a double, either of
// them possibly a hundred times the value.
double rkValue(quint32 rk)
{
    double d;
    if (rk & 2) {
        d = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, 8);
    }
    return (rk & 1) ? d / 100 : d;
}

// The text an error value shows; empty for a code the format does not define.
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    case 0x2B: return QStringLiteral("#GETTING_DATA");
    default: return QString();
    }
}

} // namespace

bool isXlsbPackage(const ZipArchive &zip, const QByteArray &contentTypes)
{
    if (contentTypes.contains("sheet.binary.macroEnabled.main"))
        return true;
    return zip.contains(QByteArrayLiteral("xl/workbook.bin")) && !zip.contains(QByteArrayLiteral("xl/workbook.xml"));
}

XlsbBook::XlsbBook(const QByteArray &path) : m_zip(path)
{
    QByteArray workbook = QByteArrayLiteral("xl/workbook.bin");
    for (const PackageRelationship &r : packageRelationships(m_zip, QByteArray())) {
        if (r.type.endsWith(QLatin1String("/officeDocument")))
            workbook = r.part;
    }
    if (!m_zip.contains(workbook))
        throw BookFailure{notAWorkbookReason()};
    const QHash<QString, PackageRelationship> rels = packageRelationships(m_zip, workbook);
    for (const PackageRelationship &r : rels) {
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            m_sharedStrings = r.part;
        else if (r.type.endsWith(QLatin1String("/styles")))
            m_styles = r.part;
    }
    pumpRecords(
        m_zip, workbook, [](int type) { return type == kWorkbookProperties || type == kSheetEntry; },
        [&](int type, const Body &b) {
            if (type == kWorkbookProperties) {
                m_date1904 = (b.u32(0) & 1) != 0;
            } else {
                quint32 at = 8;  // past the visibility and the tab id
                const QString id = b.text(at, true);
                const QString name = b.text(at);
                const auto it = rels.constFind(id);
                m_names << name;
                m_parts.push_back(it != rels.constEnd() ? it->part : QByteArray());
            }
            return true;
        });
    if (m_names.isEmpty())
        throw BookFailure{QStringLiteral("文件中没有表页")};
}

XlsbBook::~XlsbBook() = default;

void XlsbBook::readSharedStrings()
{
    if (m_stringsRead)
        return;
    m_stringsRead = true;
    if (m_sharedStrings.isEmpty() || !m_zip.contains(m_sharedStrings))
        return;
    // The count the part announces is not trusted: the strings are as many
    // as its records. Rich-text runs and phonetic hints follow each text.
    pumpRecords(
        m_zip, m_sharedStrings, [](int type) { return type == kSharedStringItem; },
        [&](int, const Body &b) {
            quint32 at = 1;  // past the flags
            m_strings.push_back(b.text(at));
            return true;
        });
}

void XlsbBook::readStyles()
{
    if (m_stylesRead)
        return;
    m_stylesRead = true;
    if (m_styles.isEmpty() || !m_zip.contains(m_styles))
        return;
    QHash<int, QString> codes;
    std::vector<int> xfFormats;
    bool inCellFormats = false;
    pumpRecords(
        m_zip, m_styles,
        [](int type) {
            return type == kNumberFormat || type == kCellFormat || type == kBeginCellFormats
                   || type == kEndCellFormats;
        },
        [&](int type, const Body &b) {
            switch (type) {
            case kNumberFormat: {
                quint32 at = 2;
                const int id = b.u16(0);
                codes.insert(id, b.text(at));
                break;
            }
            case kBeginCellFormats: inCellFormats = true; break;
            case kEndCellFormats: inCellFormats = false; break;
            case kCellFormat:
                if (inCellFormats && xfFormats.size() < 65536)
                    xfFormats.push_back(b.u16(2));
                break;
            }
            return true;
        });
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

const NumberFormat &XlsbBook::formatOf(quint32 xf) const
{
    static const NumberFormat general;
    return xf < m_xfStyle.size() ? m_formats[size_t(m_xfStyle[xf])] : general;
}

Area XlsbBook::selectSheet(int index)
{
    m_cells.clear();
    if (index < 0 || index >= int(m_parts.size()) || m_parts[size_t(index)].isEmpty()
        || !m_zip.contains(m_parts[size_t(index)]))
        throw BookFailure{QStringLiteral("表页的内容不在文件中")};
    readSharedStrings();
    readStyles();
    const QByteArray &part = m_parts[size_t(index)];
    const QDate origin = m_date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);

    qint64 row = -1;  // cells before the first row header belong to no row
    bool inData = false;
    bool ended = false;
    pumpRecords(
        m_zip, part,
        [](int type) {
            return (type >= kRowHeader && type <= kFormulaError) || type == kCellRichString
                   || type == kBeginSheetData || type == kEndSheetData;
        },
        [&](int type, const Body &b) {
            if (type == kBeginSheetData) {
                inData = true;
                return true;
            }
            if (type == kEndSheetData) {
                ended = true;
                return false;  // what follows holds no cells
            }
            if (!inData)
                return true;
            if (type == kRowHeader) {
                row = b.u32(0);
                return true;
            }
            const quint32 col = b.u32(0);
            const quint32 xf = b.u32(4) & 0xFFFFFF;
            if (row < 0 || row >= kMaxRows || col >= quint32(kMaxColumns))
                return true;
            const int r = int(row);
            const int c = int(col);
            switch (type) {
            case kCellBlank:
                break;
            case kCellRk:
                m_cells.add(r, c, formatOf(xf).text(rkValue(b.u32(8)), origin));
                break;
            case kCellReal:
            case kFormulaNumber:
                m_cells.add(r, c, formatOf(xf).text(b.f64(8), origin));
                break;
            case kCellError:
            case kFormulaError: {
                const QString text = errorText(b.u8(8));
                if (!text.isEmpty())
                    m_cells.add(r, c, text);
                break;
            }
            case kCellBool:
            case kFormulaBool:
                // as Excel shows a logical value, and the other formats read it
                m_cells.add(r, c, b.u8(8) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                break;
            case kCellString:
            case kFormulaString: {
                quint32 at = 8;
                m_cells.add(r, c, formatOf(xf).text(b.text(at)));
                break;
            }
            case kCellRichString: {
                quint32 at = 9;  // past the flags of the rich text
                m_cells.add(r, c, formatOf(xf).text(b.text(at)));
                break;
            }
            case kCellSharedString: {
                const quint32 i = b.u32(8);
                if (i < m_strings.size())
                    m_cells.add(r, c, formatOf(xf).text(m_strings[i]));
                break;
            }
            default:
                break;
            }
            return true;
        });
    if (inData && !ended)
        throw BookFailure{damagedPart(part, QStringLiteral("不完整"))};
    m_cells.finish();
    return m_cells.area();
}
