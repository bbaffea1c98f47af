#include "platform/heifpicture.h"

#include <QFile>

#include <libheif/heif.h>

#include <memory>

namespace {

// libheif reads the file through this; once the preview is no longer wanted
// every read fails, so a long decode ends at its next tile.
struct Source {
    QFile *file;
    const PreviewCancelled *cancelled;
    qint64 pos = 0;
};

const heif_reader kReader = {
    1,
    [](void *u) -> int64_t { return static_cast<Source *>(u)->pos; },
    [](void *data, size_t size, void *u) -> int {
        auto *s = static_cast<Source *>(u);
        if ((*s->cancelled && (*s->cancelled)()) || qint64(size) > s->file->size() - s->pos
            || !s->file->seek(s->pos))
            return -1;
        qint64 got = 0;
        while (got < qint64(size)) {
            const qint64 n = s->file->read(static_cast<char *>(data) + got, qint64(size) - got);
            if (n <= 0)
                return -1;
            got += n;
        }
        s->pos += got;
        return 0;
    },
    [](int64_t position, void *u) -> int {
        auto *s = static_cast<Source *>(u);
        if (position < 0 || position > s->file->size())
            return -1;
        s->pos = position;
        return 0;
    },
    [](int64_t target, void *u) -> heif_reader_grow_status {
        return target <= static_cast<Source *>(u)->file->size() ? heif_reader_grow_status_size_reached
                                                                : heif_reader_grow_status_size_beyond_eof;
    },
};

using Context = std::unique_ptr<heif_context, void (*)(heif_context *)>;
using Handle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)>;

struct Opened {
    Context ctx{nullptr, heif_context_free};
    Handle handle{nullptr, heif_image_handle_release};
    HeifDecodePlan plan;
};

bool open(Source &source, Opened &out)
{
    static const bool ready = heif_init(nullptr).code == heif_error_Ok;
    (void)ready;
    out.ctx.reset(heif_context_alloc());
    if (!out.ctx
        || heif_context_read_from_reader(out.ctx.get(), &kReader, &source, nullptr).code != heif_error_Ok)
        return false;
    heif_image_handle *h = nullptr;
    if (heif_context_get_primary_image_handle(out.ctx.get(), &h).code != heif_error_Ok || !h)
        return false;
    out.handle.reset(h);
    const qint64 w = heif_image_handle_get_width(h);
    const qint64 h2 = heif_image_handle_get_height(h);
    qint64 codedW = heif_image_handle_get_ispe_width(h);
    qint64 codedH = heif_image_handle_get_ispe_height(h);
    if (codedW <= 0 || codedH <= 0) {
        codedW = w;
        codedH = h2;
    }
    if (w <= 0 || h2 <= 0 || w > 1000000 || h2 > 1000000 || codedW > 1000000 || codedH > 1000000)
        return false;
    out.plan.full = QSize(int(w), int(h2));
    // The decoder's planes and libheif's copy of them, at most 4:4:4 and 16
    // bits a sample; then the RGB picture and its rotated copy.
    const int bits = std::max(heif_image_handle_get_luma_bits_per_pixel(h),
                              heif_image_handle_get_chroma_bits_per_pixel(h));
    const qint64 sample = bits > 8 ? 2 : 1;
    const qint64 planes = heif_image_handle_has_alpha_channel(h) ? 4 : 3;
    out.plan.cost = codedW * codedH * planes * sample * 2 + w * h2 * 3 * 2;
    return true;
}

} // namespace

bool isHeifPicture(QFile &file)
{
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(64);
    file.seek(0);
    if (head.size() < 12)
        return false;
    const heif_filetype_result r = heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()),
                                                       int(head.size()));
    return r != heif_filetype_no;  // "maybe": a general "mif1" brand, HEIF all the same
}

HeifDecodePlan planHeifDecode(QFile &file)
{
    const PreviewCancelled never;
    Source source{&file, &never};
    Opened o;
    return open(source, o) ? o.plan : HeifDecodePlan{};
}

QImage decodeHeifPicture(QFile &file, qint64 budget, const PreviewCancelled &cancelled, QSize *fullSize,
                         bool *refused)
{
    Source source{&file, &cancelled};
    Opened o;
    if (!open(source, o))
        return QImage();
    if (o.plan.cost > budget) {
        *refused = true;
        return QImage();
    }
    const std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options *)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options)
        return QImage();
    options->convert_hdr_to_8bit = 1;
    heif_image *img = nullptr;
    if (heif_decode_image(o.handle.get(), &img, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get())
            .code
        != heif_error_Ok
        || !img)
        return QImage();
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(img, heif_channel_interleaved);
    const int h = heif_image_get_height(img, heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0 || stride < 3 * w) {
        heif_image_release(img);
        return QImage();
    }
    // The picture stays in libheif's buffer, released with the last copy of the image.
    QImage image(plane, w, h, stride, QImage::Format_RGB888,
                 [](void *p) { heif_image_release(static_cast<heif_image *>(p)); }, img);
    *fullSize = QSize(w, h);
    return image;
}
