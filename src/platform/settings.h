// What the program remembers between runs, in the user's own settings file
// (Qt's settings under the XDG config folder): the main window's place, the
// column widths, the folders the file dialogs open in and whether names that
// collide get numbers. Nothing else.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

struct RememberedState {
    QRect geometry;          // the window's normal geometry; null: none
    bool maximized = false;
    QList<int> columnWidths; // one per column; empty: none
    QString tableDir;        // the 对应表 file dialog
    QString exportDir;       // the save dialog of the list export
    QString failuresDir;     // the save dialog of the failure list
    bool numberCollisions = false;  // 重名时依次加序号 in the naming commands
    QString repairEncoding;  // 乱码修复: gb18030, big5 or shift-jis; empty: 自动判断
};

// What became of the file at the last read.
enum class SettingsFileState {
    Absent,   // nothing at the path: a new file is written there
    Read,     // read and sound
    Damaged,  // not read; the file was moved aside to a dated backup
    Refused,  // not read, and never written over (unreadable, not a file)
};

class SettingsFile
{
public:
    // An INI file at path.
    explicit SettingsFile(QString path);
    // The user's settings file: namesmith/namesmith.conf in the XDG config folder.
    static QString userPath();
    const QString &path() const { return m_path; }

    // What a readable file holds and passes its checks; a missing, unreadable
    // or damaged file, or a value out of its range, gives the defaults for it.
    // Only a regular file of a few kilobytes is read, without ever waiting on
    // what stands at the path. A damaged one is renamed to a dated backup
    // beside it; one that cannot be read is left exactly as it is.
    RememberedState read() const;
    // Replaces the file's content with state, through a link to its target;
    // false when it could not be written, or must not be (after a read that
    // was refused, or when something else than a file stands there now).
    bool write(const RememberedState &state) const;

    SettingsFileState state() const { return m_state; }
    // Why the last read took the defaults, for the user; empty when it did not.
    QString problem() const { return m_problem; }
    // The damaged file's new name, after a read that moved it aside.
    QString backupPath() const { return m_backup; }

private:
    QString m_path;
    mutable SettingsFileState m_state = SettingsFileState::Absent;
    mutable QString m_problem;
    mutable QString m_backup;
};
