#pragma once

#include <QByteArray>
#include <QString>

// Text as the locale stores it. Under a UTF-8 locale, characters that stand for
// undecodable file-name bytes become those bytes again.
QByteArray localeTextBytes(const QString &text);

// Writes bytes to path through a temporary file beside it, renamed over it only
// when every byte is on disk, so a failure leaves an existing file as it was. Returns false and sets *error on failure.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error);
