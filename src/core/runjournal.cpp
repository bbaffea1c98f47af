#include "core/runjournal.h"

// Interface first; recording and reading follow.

int JournalRun::movedCount() const
{
    int n = 0;
    for (const JournalMove &m : moves)
        n += m.state == JournalMove::Moved;
    return n;
}

void pruneJournals(JournalStore &) {}

bool parseJournal(const QByteArray &, JournalRun *, QString *why)
{
    if (why)
        *why = journalDamagedText(QString());
    return false;
}

QString journalDamagedText(const QString &detail)
{
    return detail.isEmpty() ? QStringLiteral("换名记录已损坏，没有撤销任何文件")
                            : QStringLiteral("换名记录已损坏（%1），没有撤销任何文件").arg(detail);
}

QString journalAlreadyUndoneText()
{
    return QStringLiteral("最近的换名已经撤销过了");
}

QString journalBusyText()
{
    return QStringLiteral("另一个换名或撤销正在进行，请稍后再撤销");
}

QString journalWriteFailedText(const QString &why)
{
    return QStringLiteral("换名记录未能写入（%1），程序关闭后将无法撤销这次换名").arg(why);
}

struct RunRecorder::Impl {};

RunRecorder::RunRecorder(JournalStore &, const QString &) : d(std::make_unique<Impl>()) {}
RunRecorder::~RunRecorder() = default;
quint32 RunRecorder::intend(const QString &, const QString &, const QString &, const QString &, quint64)
{
    return 0;
}
void RunRecorder::moved(quint32, const FileId &, bool, const QStringList &) {}
void RunRecorder::notMoved(quint32) {}
bool RunRecorder::flush() { return false; }
quint32 RunRecorder::pending() const { return 0; }
void RunRecorder::finish() {}
