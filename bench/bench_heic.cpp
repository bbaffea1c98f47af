// template_heic: the 命名模板 command filling {拍摄时间}_{原名} for 10,000
// small HEIC photos through its dialog (facts read by the helper processes,
// names made and written to the list), against a plain single loop of libheif
// opening each file and exiv2 reading the DateTimeOriginal of its EXIF block.
#include "bench.h"
#include "benchfiles.h"

#include "core/filenamebytes.h"
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/nameTemplate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A 16 x 16 HEIC photo with a camera's EXIF date, encoded by libheif.
QByteArray datedHeic(const QString &scratch)
{
    // The EXIF data is built in memory and encoded as a little-endian TIFF blob, which is what
    // heif_context_add_exif_metadata is given below; the date set here is the one that the check
    // on new names after the command expects as their prefix.
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = std::string("Bench Phone");
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:06:15 09:41:07");
    Exiv2::Blob tiff;
    Exiv2::ExifParser::encode(tiff, Exiv2::littleEndian, exif);

    // Every handle starts as null, so the cleanup after the encode releases only what was really
    // created, whichever step failed.
    heif_context *ctx = heif_context_alloc();
    heif_image *img = nullptr;
    heif_encoder *enc = nullptr;
    heif_image_handle *handle = nullptr;
    // ok chains the steps with &&, so the first failure skips the rest; the picture is 16 x 16
    // interleaved RGB at 8 bits per channel.
    bool ok = heif_image_create(16, 16, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img).code == heif_error_Ok
        && heif_image_add_plane(img, heif_channel_interleaved, 16, 16, 8).code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        // A row may hold more than the 48 bytes that 16 pixels use, so each row is reached through
        // stride; the pattern values wrap in uint8_t.
        uint8_t *p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16 * 3; ++x)
                p[y * stride + x] = uint8_t(x * 5 + y * 7);
        // Encoding needs an HEVC encoder; without one ok stays false, the function returns an
        // empty array, and the bench prints its hint and returns.
        ok = heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc).code == heif_error_Ok
            && heif_context_encode_image(ctx, img, enc, nullptr, &handle).code == heif_error_Ok
            && heif_context_add_exif_metadata(ctx, handle, tiff.data(), int(tiff.size())).code == heif_error_Ok
            && heif_context_write_to_file(ctx, encodeFileName(scratch).constData()).code == heif_error_Ok;
    }
    // Releases run on success and on failure alike.
    if (handle)
        heif_image_handle_release(handle);
    if (enc)
        heif_encoder_release(enc);
    if (img)
        heif_image_release(img);
    heif_context_free(ctx);
    // The encoded file is read back as bytes; an empty result means that a step failed or the file
    // could not be opened.
    QFile f(scratch);
    return ok && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The plain way: libheif's primary picture, its EXIF block, exiv2's date.
bool plainDate(const QString &path)
{
    // found turns true only for a primary picture with an Exif block whose DateTimeOriginal is
    // present and not empty.
    bool found = false;
    heif_context *ctx = heif_context_alloc();
    heif_image_handle *h = nullptr;
    if (heif_context_read_from_file(ctx, encodeFileName(path).constData(), nullptr).code == heif_error_Ok
        && heif_context_get_primary_image_handle(ctx, &h).code == heif_error_Ok) {
        heif_item_id id = 0;
        // At most one Exif block ID is asked for, and only that block is read.
        if (heif_image_handle_get_list_of_metadata_block_IDs(h, "Exif", &id, 1) == 1) {
            std::vector<uint8_t> block(heif_image_handle_get_metadata_size(h, id));
            // The block must hold more than its four leading bytes; those bytes are read
            // big-endian as a count to skip before the TIFF data, e.g. a block of 100 bytes
            // starting 00 00 00 06 is decoded from byte 10 for 90 bytes.
            if (block.size() > 4 && heif_image_handle_get_metadata(h, id, block.data()).code == heif_error_Ok) {
                const uint32_t skip = (uint32_t(block[0]) << 24) | (block[1] << 16) | (block[2] << 8) | block[3];
                // A skip that reaches or passes the end would leave nothing to decode, so the
                // block is passed over.
                if (skip < block.size() - 4) {
                    // A decode error from exiv2 is caught and counts as no date.
                    try {
                        Exiv2::ExifData exif;
                        Exiv2::ExifParser::decode(exif, block.data() + 4 + skip, uint32_t(block.size() - 4 - skip));
                        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
                        found = it != exif.end() && !it->toString().empty();
                    } catch (const std::exception &) {
                    }
                }
            }
        }
        heif_image_handle_release(h);
    }
    heif_context_free(ctx);
    return found;
}

void benchTemplateHeic()
{
    const int n = 10000;
    const QString root = benchTempDir("template_heic");
    const QByteArray bytes = datedHeic(root + QStringLiteral("/scratch.heic"));
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "template_heic: no sample HEIC (is libheif's HEVC encoder installed?)\n");
        return;
    }
    const QStringList paths = writeCopies(root, n, bytes, QStringLiteral("IMG_%1.HEIC"), 2, 5, "template_heic");

    int baseFound = 0;
    const double base = timeMs([&] {
        // exiv2's log is muted so that warnings from damaged blocks do not print during the loop.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        for (const QString &p : std::as_const(paths))
            baseFound += plainDate(p);
    });

    // The window is filled and given one pass of events before the command is timed.
    TfrmMain w;
    w.show();
    w.list()->fillGrid(paths);
    QApplication::processEvents();
    QTimer answer;
    // The timer and the template text are handed to answerTemplate before the command opens its
    // dialog.
    answerTemplate(answer, QStringLiteral("{拍摄时间}_{原名}"));
    const double ours = timeMs([&] { w.actTemplateExecute(); });

    int written = 0;
    // A row counts when its new name starts with the sample's date in the template's form followed
    // by the old name's IMG_ prefix.
    for (int r = 1; r < w.list()->RowCount(); ++r)
        written += w.list()->Cells(ColNewName, r).startsWith(QLatin1String("20240615_IMG_"));
    // A shortfall is only printed; the timings are reported either way.
    if (written != n || baseFound != n)
        std::fprintf(stderr, "template_heic: %d names written, %d dates read by the baseline, of %d\n", written,
                     baseFound, n);
    reportBench("template_heic", n, ours, base);
}

BenchRegistrar templateHeic("template_heic", benchTemplateHeic);

} // namespace
