// The platform's own dialogs (folder browser, open and save file dialogs) and the
// shell's "open this address". Commands ask through this interface so tests can
// answer in their place.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class QUrl;

// Settings of an open or save dialog, kept by its owner between uses.
struct FileDialogSettings {
    QString filter;         // "Name|mask|Name|mask..."
    QString defaultSuffix;  // appended to a typed name without one ("txt")
    QString fileName;       // the name chosen last, offered again
    QString directory;      // where the dialog opens while no name was chosen
    bool overwritePrompt = false;
};

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // The chosen directory, or an empty text when cancelled.
    virtual QString browseFolder(QWidget *parent, const QString &prompt) = 0;
    // The chosen file, or an empty text when cancelled; on success the name is
    // also stored in settings.fileName.
    virtual QString saveFileName(QWidget *parent, FileDialogSettings &settings) = 0;
    virtual QString openFileName(QWidget *parent, FileDialogSettings &settings) = 0;
    virtual void openUrl(const QUrl &url) = 0;

    // The real dialogs of this desktop.
    static Dialogs &platform();
};

// "A|*.a|B|*.b;*.c" -> Qt's "A (*.a);;B (*.b *.c)".
QString qtFilterFromPipes(const QString &pipes);

// The suffix of a Qt filter entry with one "*.ext" mask ("EXCEL 2007+ (*.xlsx)"
// gives "xlsx"), else fallback.
QString suffixOfFilter(const QString &qtFilter, const QString &fallback);
