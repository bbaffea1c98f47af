// libFuzzer target: the .xlsx and .ods readers below the zip layer. The first
// byte picks a part of a small valid workbook, the rest of the input stands
// in for it, and the workbook is stored (not deflated) so that every mutation
// reaches the XML readers instead of failing in inflate.
#include "core/errors.h"
#include "workbooks/workbookreader.h"
#include "readall.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using Parts = QList<QPair<QByteArray, QByteArray>>;

// Namespace URIs spliced into several .xlsx parts below, so the sample's XML stays consistent from
// part to part.
const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A one-sheet workbook named "表" whose header row holds the shared strings "原名" and "新名", and
// whose second row holds 12 in A2, shown through custom format 164 ("0000") by cell style 1, and
// an inline string in B2. Its seven parts are indexed 0 to 6 by the fuzzer's pick byte.
Parts xlsx()
{
    return {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                                "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"" + kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                        "</Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>"
                            "<sheet name=\"表\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", "<sst xmlns=\"" + kMain + "\"><si><t>原名</t></si><si><t>新名</t></si></sst>"},
        {"xl/styles.xml", "<styleSheet xmlns=\"" + kMain + "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" "
                          "formatCode=\"0000\"/></numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
                          "<xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
        {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + kMain + "\"><sheetData><row r=\"1\">"
                                     "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                                     "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>12</v></c><c r=\"B2\" t=\"inlineStr\">"
                                     "<is><t>十二</t></is></c></row></sheetData></worksheet>"},
    };
}

// The same table as an .ods in three parts, indexed 7 to 9 by the pick byte: style ce1 shows 12
// with four integer digits, as "0012".
Parts ods()
{
    const QByteArray ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                          "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                          "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\"";
    // "mimetype" comes first and is stored, as ODF packages place it.
    return {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"styles.xml", "<office:document-styles " + ns + "><office:styles><number:number-style style:name=\"N1\">"
                       "<number:number number:min-integer-digits=\"4\"/></number:number-style>"
                       "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
                       "</office:styles></office:document-styles>"},
        {"content.xml", "<office:document-content " + ns + "><office:body><office:spreadsheet>"
                        "<table:table table:name=\"表\"><table:table-row><table:table-cell office:value-type="
                        "\"string\"><text:p>原名</text:p></table:table-cell><table:table-cell office:value-type="
                        "\"string\"><text:p>新名</text:p></table:table-cell></table:table-row><table:table-row>"
                        "<table:table-cell table:style-name=\"ce1\" office:value-type=\"float\" office:value=\"12\">"
                        "<text:p>0012</text:p></table:table-cell><table:table-cell><text:p>十二</text:p>"
                        "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
                        "</office:document-content>"},
    };
}

// Appends v low byte first, as zip fields are little-endian: 0x1234 gives 0x34 then 0x12.
void le16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}

void le32(QByteArray &b, quint32 v)
{
    le16(b, quint16(v));
    le16(b, quint16(v >> 16));
}

// Builds a zip with every part stored: one local header plus data per part, then the central
// directory, then the end record, so the XML readers get the bytes exactly as given.
QByteArray storedZip(const Parts &parts)
{
    QByteArray zip;
    QByteArray central;
    for (const auto &[name, body] : parts) {
        // The CRC-32 of the body, written into both headers; a reader that checks it sees the
        // right value, since the body is stored as is.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
        const quint32 at = quint32(zip.size());
        // Local header: signature, version needed 2.0, no flags, method 0 (stored), zero time and
        // date.
        le32(zip, 0x04034b50); le16(zip, 20); le16(zip, 0); le16(zip, 0); le32(zip, 0);
        // Compressed and uncompressed sizes are equal because nothing is deflated.
        le32(zip, crc); le32(zip, quint32(body.size())); le32(zip, quint32(body.size()));
        le16(zip, quint16(name.size())); le16(zip, 0);
        zip += name + body;
        // Central entry: signature, version made by, version needed, flags, method, then time and
        // date.
        le32(central, 0x02014b50); le16(central, 20); le16(central, 20); le16(central, 0); le16(central, 0);
        le32(central, 0); le32(central, crc); le32(central, quint32(body.size())); le32(central, quint32(body.size()));
        le16(central, quint16(name.size())); le16(central, 0); le16(central, 0); le16(central, 0); le16(central, 0);
        // External attributes, then the offset of this part's local header, recorded before it was
        // appended.
        le32(central, 0); le32(central, at);
        central += name;
    }
    const quint32 dirAt = quint32(zip.size());
    zip += central;
    // End record: the two disk numbers as one zero 32-bit value, then the entry count on this disk
    // and in total.
    le32(zip, 0x06054b50); le32(zip, 0); le16(zip, quint16(parts.size())); le16(zip, quint16(parts.size()));
    le32(zip, quint32(central.size())); le32(zip, dirAt); le16(zip, 0);
    return zip;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One memory file per process, truncated before each write so a shorter zip keeps no tail from
    // the previous input.
    static const int fd = memfd_create("fuzz-parts", 0);
    // Built once; each input works on a copy, so the replaced part never leaks into later inputs.
    static const Parts bases[2] = {xlsx(), ods()};
    if (size < 1 || fd < 0)
        return 0;
    // 0-6: a part of the .xlsx, 7-9: a part of the .ods
    const int pick = data[0] % 10;
    Parts parts = bases[pick < 7 ? 0 : 1];
    parts[pick < 7 ? pick : pick - 7].second = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray zip = storedZip(parts);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, zip.constData(), size_t(zip.size()), 0) != ssize_t(zip.size()))
        return 0;
    WorkbookReader reader;
    try {
        // Opened by its /proc path, so the reader sees an ordinary file path.
        reader.open(QStringLiteral("/proc/self/fd/%1").arg(fd));
    } catch (const CommandError &) {
        // A refused workbook is an accepted outcome; any other exception leaves this function and
        // ends the run as a finding.
        return 0;
    }
    // "12" is the number the sample's second row holds in column A.
    readEverySheet(reader, QStringLiteral("12"));
    return 0;
}
