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
    RememberedState read() const;
    // Replaces the file's content with state; false when it could not be written.
    bool write(const RememberedState &state) const;

private:
    QString m_path;
};
