// File names are bytes on Linux. Inside the program they are QStrings; these
// two functions are where the two meet, losslessly.
#pragma once

#include <QByteArray>
#include <QString>

// UTF-8 decoding in which every byte that is not part of valid UTF-8 becomes the
// code point U+DC00 + byte, so that encodeFileName gives back the same bytes.
QString decodeFileName(const QByteArray &bytes);
QString decodeFileName(const char *bytes, size_t len);

// The exact inverse of decodeFileName.
QByteArray encodeFileName(const QString &name);

// The name as it is shown: each byte that was not UTF-8 as \xNN (lower-case
// hex), so names that differ only in such bytes never look the same.
QString displayFileName(const QString &name);
