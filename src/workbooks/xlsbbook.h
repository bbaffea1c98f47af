// Excel Binary Workbook (.xlsb): the zip package of .xlsx with its parts
// written as streams of binary records instead of XML. The cells show in
// their number formats through the same code as every other format.
#pragma once

#include "workbooks/book.h"
#include "workbooks/numberformat.h"
#include "workbooks/sheetcells.h"
#include "workbooks/ziparchive.h"

#include <vector>

class XlsbBook final : public WorkbookReader::Book
{
public:
    // Throws BookFailure or ZipArchive::Error.
    explicit XlsbBook(const QByteArray &path);
    ~XlsbBook() override;

    WorkbookReader::Format format() const override { return WorkbookReader::Format::Xlsb; }
    QStringList sheetNames() const override { return m_names; }
    Area selectSheet(int index) override;
    QString text(int row, int col) const override { return m_cells.text(row, col); }
    int firstFilledRow(int row, const Area &) const override { return m_cells.firstFilledRow(row); }

private:
    void readSharedStrings();
    void readStyles();
    const NumberFormat &formatOf(quint32 xf) const;

    ZipArchive m_zip;
    QByteArray m_sharedStrings;
    QByteArray m_styles;
    QStringList m_names;
    std::vector<QByteArray> m_parts;  // of each sheet
    bool m_date1904 = false;
    bool m_stringsRead = false;
    std::vector<QString> m_strings;
    bool m_stylesRead = false;
    std::vector<NumberFormat> m_formats;
    std::vector<int> m_xfStyle;  // cell format -> index into m_formats
    SheetCells m_cells;           // of the selected sheet
};

// Whether a zip package holds a binary workbook: its content types name the
// binary workbook part, or it has the usual part and no XML workbook.
bool isXlsbPackage(const ZipArchive &zip, const QByteArray &contentTypes);
