// Comma-separated text tables (.csv) and tab-separated "Unicode text" (.txt):
// one sheet, named after the file, whose cells are the texts exactly as written.
#pragma once

#include "workbooks/book.h"
#include "workbooks/sheetcells.h"

#include <optional>
#include <vector>

class CsvBook final : public WorkbookReader::Book
{
public:
    // Throws BookFailure.
    CsvBook(const QByteArray &path, const QString &displayPath);

    WorkbookReader::Format format() const override { return WorkbookReader::Format::Csv; }
    QStringList sheetNames() const override { return {m_name}; }
    Area selectSheet(int index) override;
    QString text(int row, int col) const override { return textView(row, col).toString(); }
    bool keepsTexts() const override { return true; }
    QStringView textView(int row, int col) const override;
    int firstFilledRow(int row, const Area &) const override;

    // The text of a file's bytes: UTF-16 (either byte order) or UTF-8 by
    // their byte-order mark, else UTF-8 when they are valid UTF-8, else
    // GB18030 when they are valid GB18030. Nothing when none of these reads
    // them (a zero byte counts as unreadable: no table text holds one).
    static std::optional<QString> decode(QByteArrayView bytes);
    // The file's bytes, at most maxBytes of them. Throws BookFailure.
    static QByteArray readFile(const QByteArray &path, qint64 maxBytes);
    // Comma, semicolon or tab: the one the first line holds most of outside quotes.
    static QChar separator(QStringView text);

private:
    // A cell: its place and where its text lies, in the file's text or, for
    // one that held doubled quotes, in m_own.
    struct Cell {
        quint64 key;
        quint32 at;
        quint32 length;  // kOwn set: in m_own
    };
    static constexpr quint32 kOwn = 0x80000000u;
    void addCell(int row, int col, qsizetype at, qsizetype length, bool own);

    QString m_name;
    QString m_text;  // the whole file
    QString m_own;
    std::vector<Cell> m_cells;
    std::vector<quint32> m_rowStart;
    Area m_area;
};
