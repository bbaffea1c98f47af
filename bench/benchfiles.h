// Shared set-up of the benchmark cases that fill names from the files' facts.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class TfrmTemplate;

// n copies of bytes under root, 1,000 to a folder: folders d<dirDigits
// digits>, files named by pattern ("IMG_%1.jpg") with nameDigits digits.
// label names the case in an error line.
QStringList writeCopies(const QString &root, int n, const QByteArray &bytes, const QString &pattern,
                        int dirDigits, int nameDigits, const char *label);

// Answers the next 命名模板 dialog with tmpl (after more, where given) and
// OK; answer must live until the command has shown its dialog.
void answerTemplate(QTimer &answer, const QString &tmpl, const std::function<void(TfrmTemplate *)> &more = {});
