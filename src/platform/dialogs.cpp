/*
 * Turns pipe-style filter strings into Qt's filter format and answers the Dialogs interface with
 * Qt's file dialogs and the desktop's URL handler. The save and open dialogs share one routine
 * that applies a FileDialogSettings before showing the dialog and writes the chosen name back into
 * it, so the next call offers that name again. platform() always hands out the same instance.
 */
#include "platform/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

QString qtFilterFromPipes(const QString &pipes)
{
    const QStringList parts = pipes.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are read as name|mask pairs, and a trailing part without a mask is dropped: "A|*.a|B"
    // splits into 3 parts, i=0 gives "A (*.a)", and the loop stops at i=2.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString mask = parts.at(i + 1);
        mask.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts.at(i) + QLatin1String(" (") + mask + QLatin1Char(')');
    }
    return entries.join(QLatin1String(";;"));
}

QString suffixOfFilter(const QString &qtFilter, const QString &fallback)
{
    // Only an entry ending in a single "(*.ext)" matches; "B (*.b *.c)" fails and yields the
    // fallback.
    static const QRegularExpression one(QStringLiteral("\\(\\*\\.(\\w+)\\)$"));
    const QRegularExpressionMatch m = one.match(qtFilter);
    return m.hasMatch() ? m.captured(1) : fallback;
}

namespace {

class PlatformDialogs final : public Dialogs
{
public:
    QString browseFolder(QWidget *parent, const QString &prompt) override
    {
        return QFileDialog::getExistingDirectory(parent, prompt, QString(),
                                                 QFileDialog::ShowDirsOnly);
    }

    QString saveFileName(QWidget *parent, FileDialogSettings &s) override
    {
        return run(parent, s, QFileDialog::AcceptSave);
    }

    QString openFileName(QWidget *parent, FileDialogSettings &s) override
    {
        return run(parent, s, QFileDialog::AcceptOpen);
    }

    void openUrl(const QUrl &url) override { QDesktopServices::openUrl(url); }

private:
    static QString run(QWidget *parent, FileDialogSettings &s, QFileDialog::AcceptMode mode)
    {
        QFileDialog dlg(parent);
        dlg.setAcceptMode(mode);
        // Saving accepts a name that does not exist yet, while opening accepts only an existing
        // file.
        dlg.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
        dlg.setNameFilter(qtFilterFromPipes(s.filter));
        dlg.setDefaultSuffix(s.defaultSuffix);
        if (!s.overwritePrompt)
            dlg.setOption(QFileDialog::DontConfirmOverwrite);
        // A remembered file name wins over the directory; the directory is used only while no name
        // has been chosen.
        if (!s.fileName.isEmpty())
            dlg.selectFile(s.fileName);
        else if (!s.directory.isEmpty())
            dlg.setDirectory(s.directory);
        if (mode == QFileDialog::AcceptSave && !s.defaultSuffix.isEmpty()) {
            // A typed name without a suffix takes the chosen entry's, when it has one.
            QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, &s](const QString &f) {
                dlg.setDefaultSuffix(suffixOfFilter(f, s.defaultSuffix));
            });
        }
        // On cancel, or when nothing is selected, s.fileName keeps its previous value.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return QString();
        s.fileName = dlg.selectedFiles().constFirst();
        return s.fileName;
    }
};

} // namespace

Dialogs &Dialogs::platform()
{
    // A function-local static, built on the first call and shared by every caller.
    static PlatformDialogs dialogs;
    return dialogs;
}
