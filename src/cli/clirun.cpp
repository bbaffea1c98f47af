/*
 * Runs the window's renaming from the command line. runCommandLine checks the naming steps and any
 * copy target, fills a RenameList as the window would, and applies the steps. File facts are read
 * on a worker thread and workbooks are opened as steps ask for them. It then either prints the
 * plan with its conflict marks, or runs the rename or copy batch, journaling renames. Both print
 * one row per file through RowWriter, then summary lines. runUndo takes the newest journaled run
 * back instead. Each path ends in an exit code: ExitBadInput for bad input or failed output,
 * ExitSomeFailed, ExitInterrupted or ExitDone.
 */
#include "cli/clirun.h"

#include "cli/clioutput.h"
#include "cli/interrupt.h"
#include "core/batchrun.h"
#include "core/errors.h"
#include "core/filenamebytes.h"
#include "core/listexport.h"
#include "core/namechecks.h"
#include "core/namingsteps.h"
#include "core/renamelist.h"
#include "core/renameundo.h"
#include "core/runjournal.h"
#include "platform/direnum.h"
#include "platform/journalstore.h"
#include "platform/dirscan.h"
#include "platform/metadata/factreader.h"
#include "platform/openpaths.h"
#include "platform/posixfileops.h"
#include "platform/workbooksave.h"
#include "platform/workbookhost.h"

#include <QDir>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

void printText(FILE *to, const QString &text)
{
    // Text goes out through encodeFileName, as the file names are, rather than as plain UTF-8.
    const QByteArray bytes = encodeFileName(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

void printLine(FILE *to, const QString &text)
{
    printText(to, text + QLatin1Char('\n'));
}

// Progress on standard error, only for a person watching a terminal, and only
// once the work has taken a second.
class Progress
{
public:
    // Progress is shown only when not quiet and when standard error (descriptor 2) is a terminal.
    explicit Progress(bool quiet) : m_on(!quiet && ::isatty(2)) { m_clock.start(); }
    ~Progress() { clear(); }
    void show(const QString &what, qint64 done, qint64 total)
    {
        // Nothing is drawn for the first 1000 ms, then at most once per 100 ms. Calls at 1050,
        // 1120 and 1160 ms draw at 1050 and 1160 only.
        if (!m_on || m_clock.elapsed() < 1000 || m_clock.elapsed() - m_last < 100)
            return;
        m_last = m_clock.elapsed();
        // A total of 0 or less shows the count alone, without "/total".
        const QString text = total > 0 ? QStringLiteral("\r%1 %2/%3").arg(what).arg(done).arg(total)
                                       : QStringLiteral("\r%1 %2").arg(what).arg(done);
        // \r returns to the start of the line and \x1b[K erases the rest, so a shorter text leaves
        // no digits of the previous one behind.
        printText(stderr, text + QStringLiteral("\x1b[K"));
        std::fflush(stderr);
        m_shown = true;
    }
    void clear()
    {
        if (m_shown) {
            // The line is wiped only if something was drawn, so other standard error output never
            // starts after a stale progress line.
            std::fputs("\r\x1b[K", stderr);
            std::fflush(stderr);
            m_shown = false;
        }
    }

private:
    bool m_on;
    bool m_shown = false;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

QString absolutePath(const QString &given, const QString &cwd)
{
    // A relative path is joined to cwd and cleaned: with cwd /home/u, ../x becomes /home/x.
    return QDir::cleanPath(given.startsWith(QLatin1Char('/')) ? given : cwd + QLatin1Char('/') + given);
}

// The list as the window fills it: one folder as the 目录 command scans it,
// anything else as paths given to the window are taken.
void fillList(RenameList &list, const CommandLine &cl, const QString &cwd, FileOps &ops)
{
    const QString mask = cl.type.isEmpty() ? QStringLiteral("*.*") : typeMask(cl.type);
    // A single non-empty path naming a folder is scanned in scan order. Anything else goes through
    // collectPaths, fillGrid and identifyListed. Any missing path throws before the list is
    // filled, and all missing paths are named in the message.
    if (cl.paths.size() == 1 && !cl.paths.first().isEmpty() && isDirectory(cl.paths.first())) {
        ScannedFiles files = scanFiles(absolutePath(cl.paths.first(), cwd), mask, cl.recursive);
        const std::vector<quint32> order = scanOrder(files);
        list.fillRows(RenameRows::fromScan(files, order));
        return;
    }
    const OpenedPaths opened = collectPaths(cl.paths, mask, cl.recursive);
    if (!opened.missing.isEmpty()) {
        QStringList shown;
        for (const QString &p : opened.missing)
            shown << displayFileName(p);
        throw CommandError(QStringLiteral("以下路径不存在：\n") + shown.join(QLatin1Char('\n')));
    }
    list.fillGrid(opened.files);
    list.identifyListed(ops);
}

QString markWords(quint8 marks)
{
    QStringList words;
    if (marks & MarkInvalid)
        words << QStringLiteral("非法");
    if (marks & MarkDuplicate)
        words << QStringLiteral("重复");
    if (marks & MarkExists)
        words << QStringLiteral("已存在");
    if (marks & MarkDoubledExt)
        words << QStringLiteral("后缀重复");
    // Marks are joined by commas in a fixed order, e.g. invalid plus duplicate gives 非法,重复.
    return words.join(QLatin1Char(','));
}

// The reasons of a tooltip without its last line (the whole new name).
QString tipReasons(const QString &tip)
{
    // "a\nb\nNEW" gives "a；b". A one-line tip gives an empty reason.
    QStringList lines = tip.split(QLatin1Char('\n'));
    if (!lines.isEmpty())
        lines.removeLast();
    return lines.join(QStringLiteral("；"));
}

struct Summary {
    QStringList lines;
    void add(const QString &line) { lines << line; }
};

// A path split into its folder (ending in "/") and its name.
std::pair<QString, QString> folderAndName(const QString &path)
{
    // With no slash, lastIndexOf gives -1, so the folder is empty and the name is the whole path.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {path.left(slash + 1), path.mid(slash + 1)};
}

// --undo: the newest run of the journal taken back, one line per file.
int runUndo(const CommandLine &cl, Progress &progress)
{
    PosixFileOps ops;
    StoppableOps stoppable(ops);
    PlatformJournalStore journal;
    PendingUndo pending = findLastRun(journal);
    if (pending.state != UndoState::Undone) {
        if (!cl.quiet)
            printLine(stderr, QStringLiteral("namesmith: ") + pending.message);
        // Any state other than Undone ends here with nothing changed: Damaged gives ExitBadInput,
        // the rest give ExitSomeFailed.
        return pending.state == UndoState::Damaged ? ExitBadInput : ExitSomeFailed;
    }
    const int total = pending.size();
    UndoOptions options;
    options.wantLines = true;
    options.tick = [&](const BatchProgress &p) { progress.show(QStringLiteral("撤销换名"), p.visited, total); };
    // This is called just before files are changed, as for a batch.
    deferInterrupts();
    const UndoOutcome u = undoRun(pending, journal, stoppable, options);
    progress.clear();
    if (u.state != UndoState::Undone) {
        if (!cl.quiet)
            printLine(stderr, QStringLiteral("namesmith: ") + u.message);
        return u.state == UndoState::Damaged ? ExitBadInput : ExitSomeFailed;
    }
    RowWriter out(cl.output, stdout, currentDirectory());
    const QString stopped = interruptedText();
    int notTried = 0;
    for (const UndoLine &line : u.lines) {
        OutRow o;
        // The row reads in reverse. old is the file's current name below the folder it returns to,
        // or its whole path if it now lies elsewhere. new is the name it gets back.
        const auto [dir, oldName] = folderAndName(line.oldPath);
        o.dir = dir;
        // The file's name now, below the folder it goes back to.
        o.oldName = line.newPath.startsWith(dir) ? line.newPath.mid(dir.size()) : line.newPath;
        o.newName = oldName;
        o.status = line.outcome;
        // Rows stopped by the interrupt are shown as 未处理 and counted apart from failures. With
        // failureCount 5 and 2 interrupted, the summary says 3 失败 and 2 因中断未处理.
        if (o.status.contains(stopped)) {
            o.status = QStringLiteral("未处理");
            ++notTried;
        }
        if (!cl.quiet)
            out.row(o);
    }
    // Failed output returns before the summary is printed.
    if (!out.flush())
        return int(ExitBadInput);
    if (!cl.quiet) {
        QString line = undoSummaryText(u.undoneCount);
        if (u.failureCount - notTried > 0)
            line += QStringLiteral("，%1 个失败").arg(u.failureCount - notTried);
        if (notTried > 0)
            line += QStringLiteral("，%1 个因中断未处理").arg(notTried);
        // Only the table format puts the summary on standard output. JSON and CSV leave standard
        // output to the rows.
        printLine(cl.output == CommandLine::Table ? stdout : stderr, line);
    }
    std::fflush(stdout);
    // An interrupt outranks failures in the exit code.
    if (interrupted())
        return ExitInterrupted;
    return u.failureCount > 0 ? ExitSomeFailed : ExitDone;
}

} // namespace

int runCommandLine(const CommandLine &cl)
{
    watchInterrupts();
    const bool toScripts = cl.output != CommandLine::Table;
    FILE *const summaryTo = toScripts ? stderr : stdout;
    Progress progress(cl.quiet);
    // Progress is cleared and standard output flushed first, so the message follows any rows
    // already printed.
    const auto fail = [&](const QString &message) {
        progress.clear();
        std::fflush(stdout);
        printLine(stderr, QStringLiteral("namesmith: ") + message);
        return int(ExitBadInput);
    };

    if (cl.mode == CommandLine::Undo)
        return runUndo(cl, progress);

    // Bad input is told before any file is looked at.
    for (const NamingStep &step : cl.steps) {
        const QString problem = namingStepProblem(step);
        if (!problem.isEmpty())
            return fail(problem);
    }
    const QString cwd = currentDirectory();
    QString target;
    if (cl.mode == CommandLine::CopyTo) {
        target = absolutePath(cl.copyTo, cwd);
        if (!isDirectory(target))
            return fail(QStringLiteral("目录不存在：") + displayFileName(cl.copyTo));
        target = AddTrailingBackslash(target);
    }

    PosixFileOps ops;
    RenameList list;
    Summary summary;
    try {
        fillList(list, cl, cwd, ops);
        // Cell rows run from 1 to RowCount() - 1, as the loops below use them.
        const int rows = list.RowCount() - 1;

        FileFactsCache facts;
        std::vector<std::unique_ptr<WorkbookHost>> tables;
        NamingServices sv;
        // The worker fetches while this thread polls every 50 ms to draw the done count. An
        // exception from the worker is kept and rethrown here after join, so the catch blocks at
        // the end report it. The result holds one entry per path, in the same order.
        sv.facts = [&](const QStringList &paths, quint8 groups) {
            // Read on a worker, so that this thread can tell how far it got.
            std::atomic<qsizetype> done{0};
            std::atomic<bool> finished{false};
            std::exception_ptr error;
            std::thread reader([&] {
                try {
                    facts.fetch(paths, groups, &done);
                } catch (...) {
                    error = std::current_exception();
                }
                finished = true;
            });
            while (!finished.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                progress.show(QStringLiteral("读取文件"), done.load(), paths.size());
            }
            reader.join();
            progress.clear();
            if (error)
                std::rethrow_exception(error);
            std::vector<const FileFacts *> found;
            found.reserve(size_t(paths.size()));
            for (const QString &p : paths)
                found.push_back(facts.find(p));
            return found;
        };
        // Each table step gets its own host, kept in tables, so the returned reference stays valid
        // until tables.clear(). An empty sheet name means the workbook's first sheet.
        sv.table = [&](const TableStep &t) -> const RecordTable & {
            auto host = std::make_unique<WorkbookHost>();
            host->open(absolutePath(t.file, cwd));
            const QString sheet = t.sheet.isEmpty() ? host->sheetNames().value(0) : t.sheet;
            host->openSheet(sheet, t.headerRow);
            tables.push_back(std::move(host));
            return *tables.back();
        };
        sv.folderNames = diskFolderNames();
        int collided = 0;
        const std::vector<StepReport> reports =
            applyNamingSteps(list, cl.steps, cl.numberCollisions, sv, &collided);
        for (size_t i = 0; i < reports.size(); ++i) {
            QString line = reports[i].status;
            // The collision note goes only on the last step's line.
            if (i + 1 == reports.size())
                line += collisionsNote(collided);
            summary.add(line);
            if (!reports[i].notice.isEmpty() && !cl.quiet)
                printLine(stderr, QStringLiteral("namesmith: ") + reports[i].notice);
        }
        // The workbook hosts are released once the steps are done, before any output.
        tables.clear();

        RowWriter out(cl.output, stdout, cwd);
        int exitCode = ExitDone;
        if (cl.mode == CommandLine::Plan) {
            NameChecks checks(&list, &ops);
            checks.checkAll();
            int pending = 0, conflicts = 0;
            for (int r = 1; r <= rows; ++r) {
                OutRow o;
                o.dir = list.Cells(ColDir, r);
                const QString ext = list.Cells(ColExt, r);
                o.oldName = list.oldNameAt(r) + ext;
                const QString newName = list.Cells(ColNewName, r);
                // A new name that is empty or equal to the old one counts as unchanged, with
                // status 保持不变. Error marks make a conflict. Otherwise the row is pending, with any
                // other marks added.
                if (!newName.isEmpty() && newName != list.oldNameAt(r))
                    o.newName = newName + ext;
                const quint8 m = checks.marks(r);
                if (o.newName.isEmpty()) {
                    o.status = QStringLiteral("保持不变");
                } else if (m & kErrorMarks) {
                    o.status = markWords(m);
                    o.reason = tipReasons(checks.tip(r));
                    ++conflicts;
                } else {
                    ++pending;
                    o.status = QStringLiteral("待换名");
                    if (m) {
                        o.status += QLatin1Char(',') + markWords(m);
                        o.reason = tipReasons(checks.tip(r));
                    }
                }
                if (!cl.quiet)
                    out.row(o);
            }
            QString line = QStringLiteral("共 %1 个文件，%2 个待换名").arg(rows).arg(pending);
            if (conflicts > 0)
                line += QStringLiteral("，%1 个有冲突").arg(conflicts);
            summary.add(line + QStringLiteral("（只是计划，没有改动文件；--apply 换名）"));
            // A plan with conflicts exits with ExitSomeFailed, though no file was changed.
            if (conflicts > 0)
                exitCode = ExitSomeFailed;
        } else {
            const BatchKind kind = cl.mode == CommandLine::Apply ? BatchKind::Rename : BatchKind::CopyAs;
            if (kind == BatchKind::CopyAs) {
                const OverwriteCount count = countCopyOverwrites(list, target, ops);
                // Copying refuses to start when any target exists and --overwrite was not given.
                // Nothing is copied and the exit is ExitSomeFailed.
                if (count.files > 0 && !cl.overwrite) {
                    progress.clear();
                    printLine(stderr, QStringLiteral("namesmith: ") + overwriteQuestion(count));
                    printLine(stderr, QStringLiteral("namesmith: 没有 --overwrite，什么也没有做"));
                    return ExitSomeFailed;
                }
            }
            // The old names as listed: a rename writes the new ones over them.
            std::vector<QString> oldNames;
            // std::max stops a negative reserve when the list has no rows.
            oldNames.reserve(size_t(std::max(rows, 0)));
            for (int r = 1; r <= rows; ++r)
                oldNames.push_back(list.oldNameAt(r));
            deferInterrupts();
            StoppableOps stoppable(ops);
            const QString what = kind == BatchKind::Rename ? QStringLiteral("换名") : QStringLiteral("改名另存");
            // Every rename is recorded before it is made, for --undo and the
            // window's 撤销换名, also after a crash or Ctrl+C.
            PlatformJournalStore journal;
            // Only renames get the journal. Copies pass nullptr.
            const BatchOutcome outcome = runBatch(
                list, kind, target, stoppable,
                [&](const BatchProgress &p) { progress.show(what, p.visited, rows); }, 50, true,
                kind == BatchKind::Rename ? &journal : nullptr, QStringLiteral("cli"));
            progress.clear();
            if (!outcome.journalError.isEmpty())
                printLine(stderr, QStringLiteral("namesmith: ") + outcome.journalError);
            const QString stoppedText = interruptedText();
            int notTried = 0;
            for (int r = 1; r <= rows; ++r) {
                OutRow o;
                o.dir = list.Cells(ColDir, r);
                const QString ext = list.Cells(ColExt, r);
                o.oldName = oldNames[size_t(r - 1)] + ext;
                const QString newName = list.Cells(ColNewName, r);
                // For a copy, the new name is shown even when it equals the old one, since the
                // file still goes to the target folder.
                if (!newName.isEmpty() && (kind == BatchKind::CopyAs || newName != oldNames[size_t(r - 1)]))
                    o.newName = newName + ext;
                o.status = list.Cells(ColResult, r);
                // Model rows start at 0 while Cells rows start at 1, hence r - 1. The result's
                // tooltip carries the reason.
                o.reason = list.data(list.index(r - 1, ColResult), Qt::ToolTipRole).toString();
                // Here the tooltip must equal the interrupt text exactly, unlike the contains test
                // in runUndo.
                if (o.reason == stoppedText) {
                    o.status = QStringLiteral("未处理");
                    o.reason.clear();
                    ++notTried;
                }
                if (!cl.quiet)
                    out.row(o);
            }
            QString line = summaryText(outcome.successCount);
            if (outcome.failureCount - notTried > 0)
                line += QStringLiteral("，%1 个失败").arg(outcome.failureCount - notTried);
            if (notTried > 0)
                line += QStringLiteral("，%1 个因中断未处理").arg(notTried);
            summary.add(line);
            if (outcome.failureCount - notTried > 0)
                exitCode = ExitSomeFailed;
            // An interrupt overrides ExitSomeFailed.
            if (interrupted())
                exitCode = ExitInterrupted;
        }
        // Even after the files have been renamed, failed output ends with ExitBadInput.
        if (!out.flush())
            return fail(QStringLiteral("无法写出结果"));
        if (!cl.listFile.isEmpty()) {
            QString why;
            // The list file is saved after the rows are written. A save failure gives ExitBadInput
            // with its reason.
            if (!saveWorkbook(absolutePath(cl.listFile, cwd), exportBlock(list), &why))
                return fail(why);
        }
        if (!cl.quiet) {
            // The summary lines follow all rows, and --quiet suppresses them.
            for (const QString &line : std::as_const(summary.lines))
                printLine(summaryTo, line);
        }
        std::fflush(stdout);
        return exitCode;
    } catch (const CommandError &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        // Other standard exceptions are reported by their what() text, read as local 8-bit.
        return fail(QString::fromLocal8Bit(e.what()));
    }
}
