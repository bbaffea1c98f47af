// What every workbook format gives the reader: its sheets by name, and the
// cells of one sheet at a time as text. Private to the workbook readers.
#pragma once

#include "workbooks/workbookreader.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

// Why a workbook, a sheet or a cell could not be read, in the user's words;
// the reader adds which file and sheet.
struct BookFailure {
    QString reason;
};

// A text file in none of the encodings the readers know.
struct UnknownEncoding {
};

// The rows and columns that hold cells, both ends included.
struct Area {
    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;
    bool isEmpty() const { return bottom < top || right < left; }
    void add(int row, int col)
    {
        if (isEmpty()) {
            top = bottom = row;
            left = right = col;
            return;
        }
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, col);
        right = std::max(right, col);
    }
};

// The most rows and columns a sheet of any of the formats can have; cells
// claimed beyond them are left out.
constexpr int kMaxRows = 1 << 20;
constexpr int kMaxColumns = 1 << 14;
// Thirty columns of a hundred thousand rows; a sheet (or an OpenDocument
// workbook, read whole) claiming more is refused before it fills the memory.
constexpr size_t kMaxCells = 3000000;

class WorkbookReader::Book
{
public:
    virtual ~Book() = default;
    virtual Format format() const = 0;
    virtual QStringList sheetNames() const = 0;
    // Makes the sheet the one text() reads and returns the area holding cells.
    // Throws BookFailure.
    virtual Area selectSheet(int index) = 0;
    // Throws BookFailure.
    virtual QString text(int row, int col) const = 0;
    // Whether textView gives the same texts, kept by the book for its life.
    virtual bool keepsTexts() const { return false; }
    virtual QStringView textView(int row, int col) const
    {
        (void)row;
        (void)col;
        return {};
    }
    // The first row from row on, in the area selectSheet() returned, that
    // holds a cell with text; -1 when none does. This one asks text() cell
    // by cell; books that keep their cells sorted find it at once. Throws
    // BookFailure.
    virtual int firstFilledRow(int row, const Area &area) const;

    // Cells of the selected sheet that hold a formula without a stored result.
    std::vector<std::pair<int, int>> uncomputed;
    void noteUncomputed(int row, int col)
    {
        if (uncomputed.size() < kMaxCells)
            uncomputed.emplace_back(row, col);
    }
};

const QString &notAWorkbookReason();
const QString &damagedReason();
