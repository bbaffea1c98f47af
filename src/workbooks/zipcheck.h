// Reads back one member of a finished zip container (an .xlsx), checking the
// container on the way, so that a damaged file is found before it is kept.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Checks that the central directory at the end of the file at path is whole
// and accounts for the file's length, finds the member called name, inflates
// it and hands its bytes to sink in pieces, and checks their length and CRC
// against the directory. Returns false with *why in a few words otherwise.
bool readZipMember(const QByteArray &path, const QByteArray &name,
                   const std::function<void(const char *, size_t)> &sink, QString *why);
