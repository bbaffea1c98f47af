/*
 * Helpers shared by the benchmark cases. writeCopies writes n files with the same content into
 * numbered folders and returns their paths in index order. answerTemplate arms a timer that waits
 * for the naming-template dialog to become the active modal widget, fills it in and accepts it, so
 * a command that opens the dialog can be timed without anyone at the keyboard.
 */
#include "benchfiles.h"

#include "core/filenamebytes.h"
#include "forms/nameTemplate.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

QStringList writeCopies(const QString &root, int n, const QByteArray &bytes, const QString &pattern,
                        int dirDigits, int nameDigits, const char *label)
{
    QStringList paths;
    paths.reserve(n);
    for (int i = 0; i < n; ++i) {
        // The folder is i / 1000: with dirDigits 2, file 2345 goes into d02/. A folder is made
        // only at its first index (i % 1000 == 0), so the loop must run in index order.
        const QString dir = root + QStringLiteral("/d%1/").arg(i / 1000, dirDigits, 10, QLatin1Char('0'));
        if (i % 1000 == 0)
            QDir().mkpath(dir);
        const QString path = dir + pattern.arg(i, nameDigits, 10, QLatin1Char('0'));
        const int fd = ::open(encodeFileName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            std::perror((QByteArray(label) + " file").constData());
        if (fd >= 0)
            ::close(fd);
        paths << path;
    }
    return paths;
}

void answerTemplate(QTimer &answer, const QString &tmpl, const std::function<void(TfrmTemplate *)> &more)
{
    // The timer fires every millisecond until a TfrmTemplate is the active modal widget. It is
    // stopped first, so only that one dialog is answered.
    QObject::connect(&answer, &QTimer::timeout, [&answer, tmpl, more] {
        if (auto *dlg = qobject_cast<TfrmTemplate *>(QApplication::activeModalWidget())) {
            answer.stop();
            dlg->leTemplate->setText(tmpl);
            if (more)
                more(dlg);
            dlg->accept();
        }
    });
    answer.start(1);
}
