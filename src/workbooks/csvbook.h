// Comma-separated text tables (.csv): one sheet, named after the file, whose
// cells are the texts exactly as written.
#pragma once

#include "workbooks/book.h"
#include "workbooks/sheetcells.h"

class CsvBook final : public WorkbookReader::Book
{
public:
    // Throws BookFailure.
    CsvBook(const QByteArray &path, const QString &displayPath);

    WorkbookReader::Format format() const override { return WorkbookReader::Format::Csv; }
    QStringList sheetNames() const override { return {m_name}; }
    Area selectSheet(int index) override;
    QString text(int row, int col) const override { return m_cells.text(row, col); }

    // The text of a file's bytes: UTF-8 (with or without its byte-order
    // mark) when they are valid UTF-8, GB18030 otherwise.
    static QString decode(const QByteArray &bytes);
    // Comma, semicolon or tab: the one the first line holds most of outside quotes.
    static QChar separator(QStringView text);

private:
    QString m_name;
    SheetCells m_cells;
};
