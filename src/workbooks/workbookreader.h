// Reads the sheets of a workbook as tables of records, every cell as the text
// a spreadsheet program shows for it: Excel 97-2003 (.xls), Excel 2007+
// (.xlsx, and its binary form .xlsb), OpenDocument (.ods), Excel 2003 XML,
// the first table of a web page, and separated text (.csv, .txt). The file's
// content, not its name, tells the format; only a file that is none of the
// others and is named .csv or .txt reads as separated text. Files are only
// read.
#pragma once

#include "core/errors.h"
#include "core/lookup.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A text table whose bytes are in no encoding the reader knows. The file is
// not damaged, only to be saved anew, so this is told as a hint, not an error.
class UnknownTextEncoding : public CommandError
{
public:
    using CommandError::CommandError;
    static QString messageFor(const QString &path);
};

class WorkbookReader final : public RecordTable
{
public:
    enum class Format { None, Xls, Xlsx, Ods, Csv, Html, Xml2003, Xlsb };

    WorkbookReader();
    ~WorkbookReader() override;
    WorkbookReader(const WorkbookReader &) = delete;
    WorkbookReader &operator=(const WorkbookReader &) = delete;

    // Closes the workbook that was open, then opens this one. Throws
    // CommandError naming the file and the reason when it cannot be read as a
    // workbook; nothing is open afterwards then.
    void open(const QString &path);
    // The same, for a file reached under another name (a descriptor's
    // /proc path): shownAs is the name whose suffix and base name count.
    void open(const QString &path, const QString &shownAs);
    // Reads the file as a text table whatever it holds; messages name shownAs.
    void openText(const QString &path, const QString &shownAs);
    void close();
    bool isOpen() const { return bool(m_book); }
    Format format() const;
    QString path() const { return m_path; }

    // The workbook's sheets in workbook order.
    QStringList sheetNames() const;

    // Makes the named sheet the table read below. Its first row holding any
    // cell, at or below sheet row headerRow (counted from 1), gives the field
    // names (an empty cell there is named "F" + its column number, counted
    // from the table's first column); every row below is a record. Throws
    // CommandError; no sheet is open afterwards then.
    void openSheet(const QString &name, int headerRow = 1);
    bool isSheetOpen() const { return m_sheet >= 0; }

    // --- RecordTable over the open sheet ---
    QStringList fieldNames() const override { return m_fields; }
    qsizetype recordCount() const override;
    QString cellText(qsizetype record, int field) const override;
    bool viewsCells() const override;
    QStringView cellView(qsizetype record, int field) const override;

    // Cells of the field below the field names that hold a formula whose
    // result the file does not carry (written by a program that does not
    // calculate): they read as empty.
    int uncomputedCount(int field) const;

    // Repeated names become "名称 (2)", "名称 (3)" and so on.
    static void numberRepeatedNames(QStringList &fields);

    // The first record in sheet order whose field holds exactly key, or -1;
    // a search that fails for any reason finds nothing.
    qsizetype findRecord(const QString &field, const QString &key) const;
    // The field of a record as text; throws CommandError.
    QString fieldText(qsizetype record, const QString &field) const;

    class Book;

private:
    void closeSheet();

    std::unique_ptr<Book> m_book;
    QString m_path;
    int m_sheet = -1;
    QString m_sheetName;
    int m_top = 0;      // row of the field names
    int m_left = 0;     // first column of the table
    int m_rows = 0;     // records below the field names
    QStringList m_fields;
    std::vector<int> m_uncomputed;  // per field
    mutable std::shared_ptr<const RecordIndex> m_index;  // of the field last searched
    mutable int m_indexField = -1;
};
