// What would go wrong with the new names, told before a run: names the file
// system refuses, two rows aiming at one path, targets already taken, and the
// extension typed a second time. Advisory: the run still tries every row.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class FileProbe;
class QTimer;
class RenameList;

enum NameMark : quint8 {
    MarkInvalid = 0x01,     // control characters, a folder leaving its tree, too long
    MarkDuplicate = 0x02,   // another row aims at the same path
    MarkExists = 0x04,      // something else already has that path (rename)
    MarkDoubledExt = 0x08,  // a warning: the new name ends in the extension
};
constexpr quint8 kErrorMarks = MarkInvalid | MarkDuplicate | MarkExists;

// The longest file name Linux file systems take, in bytes.
constexpr int kNameMaxBytes = 255;
// Bytes of a name on disk (UTF-8, with the kept bytes of undecodable names).
qsizetype fileNameBytes(const QString &name);

// Whether a new name gives a file name the file system cannot take: unsafe for
// the batch run, or a folder or the file name longer than kNameMaxBytes.
bool isInvalidNewName(const QString &newName, const QString &ext);
bool isNameTooLong(const QString &newName, const QString &ext);

// The marks of every row of a list. Names and duplicates come from one pass
// over the whole list, made again once the list or a new name has changed;
// the disk is asked only for the rows someone looks at, once per row until
// that row's new name or the list changes. On a long list the pass runs in
// slices from the event loop, so the window keeps painting: meanwhile rows
// show their previous marks (none after the list was replaced or reordered),
// and marksChanged() tells when the new ones are there.
class NameChecks : public QObject
{
    Q_OBJECT
public:
    NameChecks(const RenameList *list, FileProbe *probe, QObject *parent = nullptr);
    ~NameChecks() override;

    // Lists of at least this many rows are checked in slices.
    static constexpr size_t kSlicedRows = 50000;

    // The marks of data row `row` (1 = first).
    quint8 marks(int row);
    // A sliced pass has started and is not done yet.
    bool busy() const { return m_pass != nullptr; }
    // Asks the disk for every row not known yet.
    void checkAll();
    // Asks the disk again for the rows first..last (1 = first) it was asked
    // for before: files come and go outside the program. True when a mark
    // changed.
    bool recheck(int first, int last);
    // The new-name cell's tooltip: the reason of every mark, then the whole new
    // file name (name and extension); only the file name for an unmarked row;
    // empty for a row without a new name.
    QString tip(int row);

signals:
    // A sliced pass is done: the marks of any row may have changed.
    void marksChanged();

private:
    struct Pass;
    enum : quint8 {
        Candidate = 0x10,  // the row would be renamed: it has a path to compare
        DiskKnown = 0x20,
        Relied = 0x40,     // its target is free only once an earlier row has moved away
        DiskBits = DiskKnown | MarkExists | Relied,
    };
    bool stale() const;
    void refresh();
    void startPass();
    bool runPass(qint64 budgetNs);
    void nextSlice();
    quint8 ownState(size_t r, QString &path, size_t &hash) const;
    void probeRow(size_t r);
    bool targetTaken(size_t r);
    bool succeeds(size_t r);
    void buildOrderTables();
    void composeTarget(size_t r, QString &out) const;
    long earlierFreer(size_t r);
    bool firstWithTarget(size_t r);
    void listChanged();
    void rowsPermuted(const std::vector<std::size_t> &from);
    void namesChanged(int first, int last);

    const RenameList *m_list;
    FileProbe *m_probe;
    std::vector<quint8> m_state;  // per data row: marks and what is known of it
    std::vector<size_t> m_hash;   // per candidate row: hash of its new path
    bool m_allChanged = true;     // every row's own name checks are stale
    bool m_forgetDisk = false;    // files moved: what the disk said is stale
    bool m_permuted = false;      // the next layout change is a sort already followed
    std::vector<std::pair<int, int>> m_changedRows;  // or only these ranges
    std::unique_ptr<Pass> m_pass;  // the pass under way, if any
    bool m_passStale = false;      // the list changed since it began
    QTimer *m_sliceTimer = nullptr;
    // The first candidate row of each old path, and of each new path, by
    // hash; built when first needed, until the rows change.
    std::vector<quint32> m_oldTable, m_newTable;
    std::vector<size_t> m_oldHash;
    bool m_relied = false;  // some row's mark rests on another row's fate
};

// What a copy-as run into targetDir would replace. Rows are taken in order as
// the run takes them (rows it skips or refuses replace nothing). A copy
// replaces a file when its target exists now (and is not its own source nor a
// directory) or an earlier row of the run writes the same target; `files`
// counts such copies, `sources` those among them whose target is the source
// file of another row and is still there to be lost.
struct OverwriteCount {
    int files = 0;
    int sources = 0;
};
// tick is called every few thousand rows (a long list keeps the window painted).
OverwriteCount countCopyOverwrites(const RenameList &list, const QString &targetDir,
                                   FileProbe &probe, const std::function<void()> &tick = {});
// 将覆盖 N 个已有文件（其中 M 个是列表中的原文件），继续吗？ (no brackets for M = 0)
QString overwriteQuestion(const OverwriteCount &count);
