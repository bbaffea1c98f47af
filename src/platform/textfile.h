#pragma once

#include <QByteArray>
#include <QString>

// Text as the locale stores it. Under a UTF-8 locale, characters that stand for
// undecodable file-name bytes become those bytes again.
QByteArray localeTextBytes(const QString &text);

// Writes bytes to path as a SaveFile: a failure leaves an existing file as it
// was. Returns false and sets *error on failure.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error);
