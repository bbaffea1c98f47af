// OpenDocument spreadsheets (.ods): content.xml read directly, with the
// number styles of styles.xml and of the content itself.
#pragma once

#include "workbooks/book.h"
#include "workbooks/sheetcells.h"
#include "workbooks/ziparchive.h"

#include <deque>

class OdsBook final : public WorkbookReader::Book
{
public:
    // Reads every sheet, of a package or of a flat (.fods) document. Throws
    // BookFailure or ZipArchive::Error.
    explicit OdsBook(const QByteArray &path);
    ~OdsBook() override;

    WorkbookReader::Format format() const override { return WorkbookReader::Format::Ods; }
    QStringList sheetNames() const override { return m_names; }
    Area selectSheet(int index) override;
    QString text(int row, int col) const override;
    int firstFilledRow(int row, const Area &) const override { return m_selected ? m_selected->firstFilledRow(row) : -1; }

private:
    QStringList m_names;
    std::deque<SheetCells> m_sheets;
    // per sheet, the cells holding a formula its writer did not compute
    std::deque<std::vector<std::pair<int, int>>> m_uncomputed;
    const SheetCells *m_selected = nullptr;
};
