#include "platform/journalstore.h"

#include <QDir>

PlatformJournalStore::PlatformJournalStore(const QString &dir) : m_dir(dir.isEmpty() ? defaultDir() : dir) {}

QString PlatformJournalStore::defaultDir()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.startsWith(QLatin1Char('/')))
        return state + QStringLiteral("/namesmith");
    return QDir::homePath() + QStringLiteral("/.local/state/namesmith");
}

std::unique_ptr<JournalFile> PlatformJournalStore::create(quint64 *, QString *why)
{
    *why = QStringLiteral("not yet");
    return {};
}
std::vector<JournalStore::Entry> PlatformJournalStore::list(QString *) { return {}; }
bool PlatformJournalStore::read(quint64, QByteArray *, bool *, QString *) { return false; }
std::unique_ptr<JournalFile> PlatformJournalStore::reopen(quint64, bool *, QString *) { return {}; }
void PlatformJournalStore::remove(quint64) {}
int PlatformJournalStore::openDir(bool, QString *) { return -1; }
