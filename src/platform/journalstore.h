// The run journals on disk: one file per run in the user's state folder,
// $XDG_STATE_HOME/namesmith (default ~/.local/state/namesmith).
#pragma once

#include "core/runjournal.h"

// The folder is made private to the user (0700). A folder that belongs to
// someone else, is open to others, or is a link, is not used: nothing is
// recorded in it and nothing read from it (the errors say so). Files are
// opened without following links, and each is locked (flock) by the run or
// the undo that writes it, so a window and a command line never write the
// same run.
class PlatformJournalStore : public JournalStore
{
public:
    // dir: the folder of the files; empty for the user's state folder.
    explicit PlatformJournalStore(const QString &dir = QString());
    // $XDG_STATE_HOME/namesmith where XDG_STATE_HOME is an absolute path, else
    // ~/.local/state/namesmith.
    static QString defaultDir();
    const QString &dir() const { return m_dir; }

    std::unique_ptr<JournalFile> create(quint64 *number, QString *why) override;
    std::vector<Entry> list(QString *why) override;
    bool read(quint64 number, QByteArray *bytes, bool *busy, QString *why) override;
    std::unique_ptr<JournalFile> reopen(quint64 number, bool *busy, QString *why) override;
    void remove(quint64 number) override;

private:
    // Opens (making it where missing) the folder and checks it is safe; -1
    // and *why otherwise.
    int openDir(bool make, QString *why);
    QString m_dir;
};
