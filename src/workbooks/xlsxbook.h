// Excel 2007+ (.xlsx): the sheet XML read directly, with its shared strings
// and the number formats of its styles.
#pragma once

#include "core/celltext.h"
#include "workbooks/book.h"
#include "workbooks/sheetcells.h"
#include "workbooks/ziparchive.h"
#include "workbooks/numberformat.h"

#include <QHash>
#include <vector>

class XlsxBook final : public WorkbookReader::Book
{
public:
    // Throws BookFailure or ZipArchive::Error.
    explicit XlsxBook(const QByteArray &path);
    ~XlsxBook() override;

    WorkbookReader::Format format() const override { return WorkbookReader::Format::Xlsx; }
    QStringList sheetNames() const override { return m_names; }
    Area selectSheet(int index) override;
    QString text(int row, int col) const override;
    int firstFilledRow(int row, const Area &) const override { return m_cells.firstFilledRow(row); }

private:
    void readSharedStrings();
    void readStyles();
    QString numberText(double value, int xf) const;
    QString stringText(const QString &text, int xf) const;
    QString dateText(const QString &iso, int xf) const;

    ZipArchive m_zip;
    QByteArray m_workbook;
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

// The parts an Office package part points to, by relationship id: each with
// its type and its name inside the archive (the .xlsb reader shares these).
struct PackageRelationship {
    QString type;
    QByteArray part;
};
QHash<QString, PackageRelationship> packageRelationships(const ZipArchive &zip, const QByteArray &part);
