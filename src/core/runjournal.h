// The journal of rename runs: what each run moved, kept on disk so that a run
// can be taken back after the program ended, the window was closed, or the
// machine went down in the middle of the run.
//
// How the callers use it (the window and the command line alike):
//   - a rename run:  PlatformJournalStore store;            // platform/journalstore.h
//                    BatchOutcome out = runBatch(list, BatchKind::Rename, {}, ops, tick,
//                                                50, offThread, &store);
//                    out.journalError is empty, or says why the run could not be
//                    recorded (the files were renamed all the same).
//   - undo:          UndoOutcome u = undoLastRun(store, ops, options);  // core/renameundo.h
//                    u.state says whether anything was taken back; u.message is
//                    the text to show where it was not.
// Copies (改名另存) are never journaled: nothing of the user's moved.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "core/fileops.h"

struct RenameRecord;

// One journal file, open for appending. Written only by the run (or the undo)
// that holds it; others see it as busy.
class JournalFile
{
public:
    virtual ~JournalFile() = default;
    virtual bool append(const QByteArray &bytes, QString *why) = 0;
    // Makes what was appended durable (fdatasync): a run does no rename whose
    // record has not been made durable first.
    virtual bool sync(QString *why) = 0;
    // The whole content, from the start.
    virtual bool readAll(QByteArray *bytes, QString *why) = 0;
    // Removes the file; for a run that moved nothing.
    virtual void discard() = 0;
};

// Where the journals are kept, one file per run. Runs are numbered upwards,
// so the newest has the highest number.
class JournalStore
{
public:
    virtual ~JournalStore() = default;
    // A new run's file, numbered above every kept one, locked for this run.
    virtual std::unique_ptr<JournalFile> create(quint64 *number, QString *why) = 0;
    // The numbers and sizes of the kept runs, newest first.
    struct Entry {
        quint64 number = 0;
        qint64 size = 0;
    };
    virtual std::vector<Entry> list(QString *why) = 0;
    // The whole content of a run's file. busy is set (and false returned) when
    // a run or an undo of another process holds it.
    virtual bool read(quint64 number, QByteArray *bytes, bool *busy, QString *why) = 0;
    // The run's file, locked and open for appending the marks of its undo
    // (read it again through the file: it may have changed since read()).
    virtual std::unique_ptr<JournalFile> reopen(quint64 number, bool *busy, QString *why) = 0;
    virtual void remove(quint64 number) = 0;
};

// How many runs are kept, and the most their files may take together (the
// newest run is kept whatever its size).
constexpr int kJournalRunsKept = 20;
constexpr qint64 kJournalBytesKept = qint64(512) << 20;

// Drops the oldest runs beyond those limits.
void pruneJournals(JournalStore &store);

// --- the file's content ---

// One file move as the journal holds it.
struct JournalMove {
    QString dir;       // ends with "/"
    QString oldName;
    QString newName;   // may hold folders below dir
    QString ext;
    quint64 listedIno = 0;  // the file the run meant to move, 0 where not known
    enum State : quint8 {
        Intended,   // recorded before the move; never confirmed (the run broke off)
        Moved,      // confirmed moved, with the identity it had
        NotMoved,   // the move failed: nothing to take back
    } state = Intended;
    FileId id;       // Moved: the file's identity (ctimeNs -1 where read before the move)
    bool known = false;
    QStringList madeDirs;  // Moved: folders the run made for it, outermost first
};

// A run as read back from its file.
struct JournalRun {
    quint64 number = 0;
    qint64 startedMs = 0;  // ms since the epoch, UTC
    QString origin;        // who ran it: "window" or "cli"
    bool finished = false; // the run reached its end (false: it broke off)
    bool undone = false;   // its undo has finished
    bool undoBegun = false;  // an undo started (and may have broken off)
    std::vector<JournalMove> moves;  // in the order of the run
    int movedCount() const;
};

// Reads a run's file. A file torn at its end by a crash in the middle of a
// write gives what was recorded before; any other fault (a garbled byte, a
// record cut short before the end, a file that is not a journal) gives false
// and *why in the user's words.
bool parseJournal(const QByteArray &bytes, JournalRun *run, QString *why);

// The texts of the undo's answers.
QString journalDamagedText(const QString &detail);  // 换名记录已损坏 …
QString journalAlreadyUndoneText();                 // the last run was already undone
QString journalBusyText();                          // a run or an undo is going on
QString journalWriteFailedText(const QString &why); // the run could not be recorded

// The marks an undo appends to the run's file: begun before its first rename,
// done after its last.
QByteArray undoBegunRecord();
QByteArray undoDoneRecord(int undone, int failed);

// Records one run as it goes. Used by runBatch; callers only hand over the
// store. intend() is called by the thread that composes the rows; moved(),
// notMoved() and flush() by the one that moves the files (it may be the same).
class RunRecorder
{
public:
    RunRecorder(JournalStore &store, const QString &origin);
    ~RunRecorder();
    // A move about to be made; it is recorded with the next flush().
    // Returns its number within the run.
    quint32 intend(const QString &dir, const QString &oldName, const QString &newName,
                   const QString &ext, quint64 listedIno);
    // The outcome of an intended move that flush() made durable; recorded
    // with the next flush() or finish().
    void moved(quint32 move, const FileId &id, bool known, const QStringList &madeDirs);
    void notMoved(quint32 move);
    // Writes what was added since the last flush and makes it durable. The file
    // is made at the first flush that holds a move. False once writing failed
    // (the run goes on, unrecorded; error() says why).
    bool flush();
    // Moves below this number are durable (all of them once writing failed:
    // the run does not wait for a record it cannot make).
    quint32 durable() const;
    // Records the end and drops the oldest runs beyond the limits; a run that
    // moved nothing leaves no file.
    void finish();
    QString error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
