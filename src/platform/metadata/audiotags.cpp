/*
 * Fills AudioFacts from a music file through TagLib: the generic tag first, then, for a WAV file,
 * its RIFF INFO list. Each field is taken only while it is still empty or zero, so the first
 * source with a value wins. The length comes from the audio properties and is rounded to the
 * nearest second. Any exception from TagLib gives false, the same result as a file TagLib does not
 * know.
 */
#include "platform/metadata/audiotags.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <exception>

namespace {

QByteArray text(const TagLib::String &s)
{
    // to8Bit(true) gives UTF-8. Anything after an embedded NUL is cut off, and whitespace at
    // either end is dropped.
    QByteArray b = QByteArray::fromStdString(s.to8Bit(true));
    const qsizetype nul = b.indexOf('\0');
    if (nul >= 0)
        b.truncate(nul);
    return b.trimmed();
}

} // namespace

bool readAudioTags(const std::string &path, AudioFacts &out)
{
    try {
        const TagLib::FileRef f(path.c_str(), true, TagLib::AudioProperties::Fast);
        if (f.isNull())
            return false;
        const auto take = [&out](const TagLib::Tag *t) {
            if (out.title.isEmpty())
                out.title = text(t->title());
            if (out.artist.isEmpty())
                out.artist = text(t->artist());
            if (out.album.isEmpty())
                out.album = text(t->album());
            // Track and year are clamped to 999999 and 9999 before the int cast. Zero means
            // unknown, so a later tag can still fill them.
            if (out.track == 0)
                out.track = int(std::min(t->track(), 999999u));
            if (out.year == 0)
                out.year = int(std::min(t->year(), 9999u));
        };
        if (const TagLib::Tag *t = f.tag())
            take(t);
        // A WAV's tag is its ID3 block; most writers use its RIFF INFO list.
        if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(f.file()); wav && wav->hasInfoTag())
            take(wav->InfoTag());
        if (const TagLib::AudioProperties *p = f.audioProperties()) {
            const int ms = p->lengthInMilliseconds();
            // Nearest second, as players show a length.
            if (ms > 0)
                out.duration = (qint64(ms) + 500) / 1000;
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
