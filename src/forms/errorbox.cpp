/*
 * Shows the program's error and hint message boxes and wraps commands so that any exception ends
 * in an error box. runGuarded picks the message by exception type: a CommandError's own message,
 * an errno text for allocation and system errors, the what() text otherwise, and 未知错误 when nothing
 * is known. Both boxes pass the message through displayFileName before showing it.
 */
#include "forms/errorbox.h"

#include "core/errors.h"
#include "core/errortext.h"
#include "core/filenamebytes.h"

#include <QMessageBox>
#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

QString appTitle()
{
    return QStringLiteral("换名工坊");
}

void showErrorBox(QWidget *parent, const QString &message)
{
    // Names in messages show their stray bytes as \xNN, as the list does.
    QString text = displayFileName(message);
    // QChar(0x3002) is the ideographic full stop 。, so a Chinese sentence ending in it gets no
    // extra ASCII period.
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QChar(0x3002)))
        text += QLatin1Char('.');
    QMessageBox box(QMessageBox::Critical, appTitle(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("errorBox"));
    box.exec();
}

void showHint(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), displayFileName(message),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("hintBox"));
    box.exec();
}

void runGuarded(QWidget *parent, const std::function<void()> &command)
{
    try {
        command();
    } catch (const CommandError &e) {
        showErrorBox(parent, e.message());
    } catch (const std::bad_alloc &) {
        showErrorBox(parent, systemErrorText(ENOMEM));
    } catch (const std::system_error &e) {
        // The library's English text stays out: the error number says it.
        showErrorBox(parent, systemErrorText(e.code().value()));
    } catch (const std::exception &e) {
        const QString what = QString::fromUtf8(e.what());
        showErrorBox(parent, what.isEmpty() ? QStringLiteral("未知错误") : what);
    } catch (...) {
        showErrorBox(parent, QStringLiteral("未知错误"));
    }
}
