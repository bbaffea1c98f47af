// The platform dialogs answered by the test: a chosen folder or file, or
// "cancelled" (an empty answer). Records what was asked.
#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class StubDialogs final : public Dialogs
{
public:
    QString folder;            // the folder browser's answer
    QString answer;            // the open and save dialogs' answer
    QStringList prompts;       // the folder browser's prompts, in order
    int saves = 0;
    int opens = 0;
    FileDialogSettings seen;   // the settings the last file dialog was shown with
    QList<QUrl> opened;        // addresses handed to the shell

    QString browseFolder(QWidget *, const QString &prompt) override
    {
        prompts << prompt;
        return folder;
    }
    QString saveFileName(QWidget *, FileDialogSettings &s) override
    {
        ++saves;
        return fileAnswer(s);
    }
    QString openFileName(QWidget *, FileDialogSettings &s) override
    {
        ++opens;
        return fileAnswer(s);
    }
    void openUrl(const QUrl &url) override { opened << url; }

private:
    QString fileAnswer(FileDialogSettings &s)
    {
        seen = s;
        if (!answer.isEmpty())
            s.fileName = answer;
        return answer;
    }
};
