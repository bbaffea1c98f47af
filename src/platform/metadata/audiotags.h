// The tags and length of a music file, read through TagLib.
#pragma once

#include <QByteArray>

#include <optional>
#include <string>

struct AudioFacts {
    QByteArray title, artist, album;
    int track = 0, year = 0;
    std::optional<qint64> duration;  // whole seconds
};

// False when TagLib does not know the file (by its extension and content).
bool readAudioTags(const std::string &path, AudioFacts &out);
