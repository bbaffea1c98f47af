/*
 * Turns the facts of a video, CR3 or music file into wire fields. readVideoFields opens the file
 * once and reads its first 256 bytes to choose a reader. ISO media boxes go to readIsoMedia on
 * that same descriptor, and other known videos go to readOtherVideo by path after the descriptor
 * is closed. readAudioFields appends tag fields to the same list, so it can see whether a video
 * length is already there.
 */
#include "platform/metadata/mediafacts.h"

#include "platform/metadata/audiotags.h"
#include "platform/metadata/isobmff.h"
#include "platform/metadata/videofile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only fields that hold a value are added, and width and height go in together or not at all, so a
// size of 0 x 480 adds neither.
void addMedia(const MediaFacts &m, WireFields &out)
{
    if (!m.taken.isEmpty())
        out.emplace_back(metawire::Taken, m.taken);
    if (!m.camera.isEmpty())
        out.emplace_back(metawire::Camera, m.camera);
    if (m.width > 0 && m.height > 0) {
        out.emplace_back(metawire::Width, QByteArray::number(m.width));
        out.emplace_back(metawire::Height, QByteArray::number(m.height));
    }
    if (m.duration)
        out.emplace_back(metawire::Duration, QByteArray::number(*m.duration));
}

} // namespace

bool readVideoFields(const std::string &path, WireFields &out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st{};
    QByteArray head(256, Qt::Uninitialized);
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do
            got = ::pread(fd, head.data(), size_t(head.size()), 0);
        while (got < 0 && errno == EINTR);
    }
    // A skipped or failed read leaves got at -1, and clamping it to 0 gives an empty head instead
    // of a negative size.
    head.truncate(std::max<ssize_t>(got, 0));
    MediaFacts m;
    bool known = false;
    if (looksLikeIsoMedia(head))
        known = readIsoMedia(fd, qint64(st.st_size), m);
    ::close(fd);
    // This reader takes the path rather than the descriptor, so it runs after the close, and only
    // when the ISO reader did not claim the file.
    if (!known && looksLikeOtherVideo(head))
        known = readOtherVideo(path, m);
    if (known)
        addMedia(m, out);
    return known;
}

void readAudioFields(const std::string &path, WireFields &out)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    AudioFacts a;
    if (!readAudioTags(path, a))
        return;
    const auto text = [&out](metawire::Key k, const QByteArray &v) {
        if (!v.isEmpty())
            out.emplace_back(k, v);
    };
    text(metawire::Title, a.title);
    text(metawire::Artist, a.artist);
    text(metawire::Album, a.album);
    // A track or year of 0 or less counts as absent.
    if (a.track > 0)
        out.emplace_back(metawire::Track, QByteArray::number(a.track));
    if (a.year > 0)
        out.emplace_back(metawire::Year, QByteArray::number(a.year));
    // A video's own length comes first; TagLib's is its sound track's.
    const bool timed = std::any_of(out.begin(), out.end(), [](const auto &f) { return f.first == metawire::Duration; });
    // When readVideoFields filled out first, its Duration stays and TagLib's is dropped.
    if (a.duration && !timed)
        out.emplace_back(metawire::Duration, QByteArray::number(*a.duration));
}
