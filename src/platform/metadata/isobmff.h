// Facts of ISO base media files (MP4, MOV, M4V, 3GP, M4A, Canon CR3), read box
// by box from the file itself: only the small boxes that hold the facts are
// ever read, and every size is checked against the box around it and the
// file's real size.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

struct MediaFacts {
    QByteArray taken;    // "YYYY:MM:DD HH:MM:SS", local time
    QByteArray camera;
    int width = 0, height = 0;
    std::optional<qint64> duration;  // whole seconds
};

// True when the first bytes of a file start a box structure this reader knows
// (a file type box, or a QuickTime movie without one).
bool looksLikeIsoMedia(const QByteArray &head);

// Reads the facts of the open file fd of size bytes into out. The movie
// header's creation time (UTC) is turned into local time with localtime_r.
// False when the file holds no movie box.
bool readIsoMedia(int fd, qint64 size, MediaFacts &out);
