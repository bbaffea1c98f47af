/*
 * Decodes HEIF and AVIF pictures for the preview through libheif. It reads the file through a
 * heif_reader over a QFile, and that reader stops serving reads once the preview is cancelled.
 * open parses the headers into a HeifDecodePlan: the shown size, an integer reduction for the
 * frame, and a memory cost estimated from the coding configuration that widestPlaneBytes finds.
 * decodeHeifPicture refuses when that cost exceeds the caller's budget. Otherwise it decodes in
 * the coder's native planes, and toRgb box-averages them and converts them to RGB at the reduced
 * size. planHeifDecode runs only the header step.
 */
#include "platform/heifpicture.h"

#include <QFile>

#include <libheif/heif.h>

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// libheif reads the file through this; once the preview is no longer wanted
// every read fails, so a long decode ends at its next tile.
struct Source {
    QFile *file;
    const PreviewCancelled *cancelled;
    // The reader's own offset: seek and read move it, and the QFile is positioned from it before
    // each read.
    qint64 pos = 0;
};

// Version 1 of the reader interface, with its callbacks in this order: position, read, seek, and
// the wait for a file size.
const heif_reader kReader = {
    1,
    [](void *u) -> int64_t { return static_cast<Source *>(u)->pos; },
    [](void *data, size_t size, void *u) -> int {
        auto *s = static_cast<Source *>(u);
        // A read that would pass the end of the file fails as a whole instead of returning part of
        // the data.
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
        // Seeking exactly to the end is allowed; any position beyond it fails.
        if (position < 0 || position > s->file->size())
            return -1;
        s->pos = position;
        return 0;
    },
    [](int64_t target, void *u) -> heif_reader_grow_status {
        // The whole file is present from the start, so any target up to its size counts as
        // reached.
        return target <= static_cast<Source *>(u)->file->size() ? heif_reader_grow_status_size_reached
                                                                : heif_reader_grow_status_size_beyond_eof;
    },
};

using Context = std::unique_ptr<heif_context, void (*)(heif_context *)>;
using Handle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)>;
using Image = std::unique_ptr<heif_image, void (*)(const heif_image *)>;

struct Opened {
    Context ctx{nullptr, heif_context_free};
    Handle handle{nullptr, heif_image_handle_release};
    HeifDecodePlan plan;
};

// The bytes a pixel takes in the decoder's planes, by the coding
// configurations the file holds (the widest of them); 0 when none is found.
double widestPlaneBytes(QFile &file)
{
    const qint64 size = file.size();
    // One box's header at pos: its type, where its contents start and its end.
    const auto box = [&](qint64 pos, qint64 end, QByteArray *type, qint64 *body, qint64 *next) {
        if (pos + 8 > end || !file.seek(pos))
            return false;
        const QByteArray h = file.read(16);
        if (h.size() < 8)
            return false;
        const auto be = [&h](int at, int n) {
            quint64 v = 0;
            for (int i = 0; i < n; ++i)
                v = (v << 8) | uchar(h[at + i]);
            return v;
        };
        // A 32-bit length of 1 means a 64-bit length follows the type, and a length of 0 means the
        // box runs to end.
        quint64 length = be(0, 4);
        *body = pos + 8;
        if (length == 1) {
            if (h.size() < 16)
                return false;
            length = be(8, 8);
            *body = pos + 16;
        } else if (length == 0) {
            length = quint64(end - pos);
        }
        // The length must cover the header just read and stay within end, so a bad length cannot
        // move the walk outside its parent box.
        if (length < quint64(*body - pos) || length > quint64(end - pos))
            return false;
        *type = h.mid(4, 4);
        *next = pos + qint64(length);
        return true;
    };
    const auto find = [&](qint64 from, qint64 end, const char *want, qint64 *body, qint64 *bodyEnd) {
        QByteArray type;
        qint64 next = 0;
        // Boxes are walked by their lengths, each at most once.
        for (int n = 0; n < 4096 && box(from, end, &type, body, &next); ++n, from = next)
            if (type == want) {
                *bodyEnd = next;
                return true;
            }
        return false;
    };
    qint64 body = 0, end = 0;
    // The meta box is a full box: its version and flags take the first 4 bytes of its body, before
    // the child boxes. The iprp and ipco boxes are plain containers.
    if (!find(0, size, "meta", &body, &end) || !find(body + 4, end, "iprp", &body, &end)
        || !find(body, end, "ipco", &body, &end))
        return 0;
    double widest = 0;
    QByteArray type;
    qint64 next = 0;
    // Every property box in ipco is visited, and only HEVC (hvcC) and AV1 (av1C) configurations
    // count.
    for (int n = 0; n < 4096 && box(body, end, &type, &body, &next); ++n, body = next) {
        if (type != "hvcC" && type != "av1C")
            continue;
        if (!file.seek(body))
            return 0;
        const QByteArray c = file.read(std::min<qint64>(next - body, 32));
        double chroma = 0;  // the chroma planes beside one luma plane
        int bits = 8;
        if (type == "hvcC" && c.size() >= 19) {
            // From the HEVC configuration record: the chroma format gives 0, 0.5, 1 or 2 planes'
            // worth of chroma beside luma. The larger of the luma and chroma bit depths, when over
            // 8, makes samples two bytes wide.
            chroma = std::array<double, 4>{0, 0.5, 1, 2}[uchar(c[16]) & 3];
            bits = 8 + std::max(uchar(c[17]) & 7, uchar(c[18]) & 7);
        } else if (type == "av1C" && c.size() >= 3) {
            const uchar f = uchar(c[2]);
            // From the AV1 configuration's flag byte: monochrome gives no chroma. Subsampling in
            // both x and y gives 0.5 (4:2:0), x only gives 1 (4:2:2), and neither gives 2 (4:4:4).
            // The high-bit-depth flag means two-byte samples.
            chroma = (f & 0x10) ? 0 : (f & 0x08) ? ((f & 0x04) ? 0.5 : 1) : 2;
            bits = (f & 0x40) ? 10 : 8;
        } else {
            // A configuration record too short to read makes the whole estimate unknown.
            return 0;
        }
        // Example: 8-bit 4:2:0 gives (1 + 0.5) x 1 = 1.5 bytes a pixel, and 10-bit 4:4:4 gives (1
        // + 2) x 2 = 6.
        widest = std::max(widest, (1 + chroma) * (bits > 8 ? 2 : 1));
    }
    return widest;
}

bool open(Source &source, const QSize &frame, Opened &out)
{
    // libheif is initialised once, by the first call that reaches this line.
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
    // The ispe size is the coded picture before rotation, and the planes are decoded at that size.
    // w and h2 are the shown size.
    qint64 codedW = heif_image_handle_get_ispe_width(h);
    qint64 codedH = heif_image_handle_get_ispe_height(h);
    if (codedW <= 0 || codedH <= 0) {
        codedW = w;
        codedH = h2;
    }
    if (w <= 0 || h2 <= 0)
        return false;
    out.plan.full = QSize(int(std::min<qint64>(w, INT_MAX)), int(std::min<qint64>(h2, INT_MAX)));
    // The picture is decoded in the coder's own planes (a phone's 4:2:0 takes
    // half as much again as its luma) and held twice at most: beside the
    // decoder's frame, or beside its rotated copy. Without a known coding,
    // the widest there is.
    const bool alpha = heif_image_handle_has_alpha_channel(h);
    const int bits = std::max(heif_image_handle_get_luma_bits_per_pixel(h),
                              heif_image_handle_get_chroma_bits_per_pixel(h));
    double perPixel = widestPlaneBytes(*source.file);
    // Fallback when no configuration was found: three full planes, at two bytes a sample above 8
    // bits.
    if (perPixel <= 0)
        perPixel = 3.0 * (bits > 8 ? 2 : 1);
    if (alpha)
        perPixel += bits > 8 ? 2 : 1;
    const double planes = double(codedW) * double(codedH) * perPixel;
    // The largest reduction whose picture still covers the fitted rectangle.
    const QSize fit = out.plan.full.scaled(frame.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    // Example: a 4032 x 3024 picture for a 400 x 300 frame fits as 400 x 300. The reduction is
    // then min(4032 / 400, 3024 / 300) = 10, and the output is 404 x 303.
    out.plan.reduction = int(std::clamp<qint64>(std::min(w / std::max(1, fit.width()), h2 / std::max(1, fit.height())),
                                                1, 65536));
    const double shown = double((w + out.plan.reduction - 1) / out.plan.reduction)
                         * double((h2 + out.plan.reduction - 1) / out.plan.reduction) * 4;
    // For that example at 1.5 bytes a pixel: 2 x 12192768 x 1.5 + 404 x 303 x 4 = 36578304 +
    // 489648 = 37067952 bytes. The cap at 1e18 keeps the conversion to qint64 in range.
    out.plan.cost = qint64(std::min(2 * planes + shown, 1e18));
    return true;
}

// The colour matrix's red and blue weights, by its number in H.273.
std::pair<double, double> lumaWeights(int matrix)
{
    // Matrix 1 is BT.709, and 9 and 10 are BT.2020. Matrix 6, which toRgb assumes without a
    // profile, and every unlisted number fall to the BT.601 weights.
    switch (matrix) {
    case 1:
        return {0.2126, 0.0722};
    case 4:
        return {0.30, 0.11};
    case 7:
        return {0.212, 0.087};
    case 9:
    case 10:
        return {0.2627, 0.0593};
    default:
        return {0.299, 0.114};  // BT.601, what libheif takes without a profile
    }
}

// The decoded planes shrunk by reduction (each output pixel the mean of its
// block) and turned into RGB, so that no full-size RGB copy is ever made.
QImage toRgb(const heif_image *img, int reduction, const PreviewCancelled &cancelled)
{
    const heif_colorspace space = heif_image_get_colorspace(img);
    const heif_chroma chroma = heif_image_get_chroma_format(img);
    // RGB pictures keep R, G and B in the three planes, while YCbCr and monochrome pictures keep
    // luma first.
    const heif_channel first = space == heif_colorspace_RGB ? heif_channel_R : heif_channel_Y;
    const int w = heif_image_get_width(img, first);
    const int h = heif_image_get_height(img, first);
    // Only YCbCr, monochrome and RGB with 4:4:4 chroma are converted; any other layout gives a
    // null image.
    if (w <= 0 || h <= 0 || (space != heif_colorspace_YCbCr && space != heif_colorspace_monochrome
                              && !(space == heif_colorspace_RGB && chroma == heif_chroma_444)))
        return {};
    struct Plane {
        const uint8_t *data = nullptr;
        int stride = 0;
        int wide = 1;   // bytes a sample
        int shiftX = 0; // chroma subsampling
        int shiftY = 0;
        int bits = 8;
    };
    const auto plane = [&](heif_channel c, bool sub) {
        Plane p;
        p.data = heif_image_get_plane_readonly(img, c, &p.stride);
        if (!p.data)
            return p;
        p.bits = std::clamp(heif_image_get_bits_per_pixel_range(img, c), 1, 16);
        p.wide = p.bits > 8 ? 2 : 1;
        if (sub) {
            p.shiftX = chroma == heif_chroma_420 || chroma == heif_chroma_422 ? 1 : 0;
            p.shiftY = chroma == heif_chroma_420 ? 1 : 0;
        }
        const int pw = heif_image_get_width(img, c), ph = heif_image_get_height(img, c);
        // A plane is accepted only if it has a sample for every luma position after subsampling
        // and each row holds its full width. For example, with w of 4032 under 4:2:0, the chroma
        // plane must be at least 2016 wide.
        if (pw < ((w - 1) >> p.shiftX) + 1 || ph < ((h - 1) >> p.shiftY) + 1 || p.stride < pw * p.wide)
            p.data = nullptr;
        return p;
    };
    const bool mono = space == heif_colorspace_monochrome;
    const bool rgb = space == heif_colorspace_RGB;
    const Plane p0 = plane(first, false);
    // A monochrome picture reuses the luma plane for all three, and its chroma terms are set to 0
    // below.
    const Plane p1 = mono ? p0 : plane(rgb ? heif_channel_G : heif_channel_Cb, !rgb);
    const Plane p2 = mono ? p0 : plane(rgb ? heif_channel_B : heif_channel_Cr, !rgb);
    const bool hasAlpha = heif_image_has_channel(img, heif_channel_Alpha);
    const Plane pa = hasAlpha ? plane(heif_channel_Alpha, false) : Plane{};
    if (!p0.data || !p1.data || !p2.data || (hasAlpha && !pa.data))
        return {};
    const auto at = [](const Plane &p, int x, int y) -> double {
        const uint8_t *row = p.data + qint64(y >> p.shiftY) * p.stride;
        x >>= p.shiftX;
        if (p.wide == 1)
            return row[x];
        quint16 v;
        // memcpy reads a 16-bit sample without assuming the row is aligned.
        memcpy(&v, row + 2 * x, 2);
        return v;
    };

    // Without an nclx profile, the conversion uses matrix 6 (BT.601 weights) and full range.
    int matrix = 6;
    bool full = true;
    heif_color_profile_nclx *nclx = nullptr;
    if (heif_image_get_nclx_color_profile(img, &nclx).code == heif_error_Ok && nclx) {
        matrix = nclx->matrix_coefficients;
        full = nclx->full_range_flag != 0;
        heif_nclx_color_profile_free(nclx);
    }
    const auto [kr, kb] = lumaWeights(matrix);
    const double kg = 1 - kr - kb;
    const double top = double((1 << p0.bits) - 1);
    const double scale = double(1 << (p0.bits - 8));
    // In limited range at 8 bits, luma spans 16 to 235 and chroma spans 224 steps around the
    // midpoint, each scaled by 2^(bits-8). For example, an 8-bit Y of 235 gives (235 - 16) / 219 =
    // 1.
    const double yOff = full ? 0 : 16 * scale, yRange = full ? top : 219 * scale;
    const double cOff = double(1 << (p0.bits - 1)), cRange = full ? top : 224 * scale;
    const double aTop = hasAlpha ? double((1 << pa.bits) - 1) : 1;

    const int ow = (w + reduction - 1) / reduction, oh = (h + reduction - 1) / reduction;
    QImage out(ow, oh, hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    const auto byte = [](double v) { return int(std::clamp(v * 255 + 0.5, 0.0, 255.0)); };
    for (int oy = 0; oy < oh; ++oy) {
        // The cancel predicate is tested on every 64th output row.
        if (cancelled && (oy & 63) == 0 && cancelled())
            return {};
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(oy));
        const int y0 = oy * reduction, y1 = std::min(h, y0 + reduction);
        for (int ox = 0; ox < ow; ++ox) {
            const int x0 = ox * reduction, x1 = std::min(w, x0 + reduction);
            double s0 = 0, s1 = 0, s2 = 0, sa = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    s0 += at(p0, x, y);
                    s1 += at(p1, x, y);
                    s2 += at(p2, x, y);
                    if (hasAlpha)
                        sa += at(pa, x, y);
                }
            // n is smaller for the last row and the last column of blocks, where the picture's
            // edge cuts the block short.
            const double n = double((y1 - y0) * (x1 - x0));
            double r, g, b;
            if (rgb) {
                r = s0 / n / top;
                g = s1 / n / top;
                b = s2 / n / top;
            } else {
                const double luma = (s0 / n - yOff) / yRange;
                const double cb = mono ? 0 : (s1 / n - cOff) / cRange;
                const double cr = mono ? 0 : (s2 / n - cOff) / cRange;
                if (matrix == 0) {  // identity: G, B, R in Y, Cb, Cr
                    g = s0 / n / top;
                    b = s1 / n / top;
                    r = s2 / n / top;
                } else {
                    r = luma + 2 * (1 - kr) * cr;
                    b = luma + 2 * (1 - kb) * cb;
                    // Green follows from Y = kr R + kg G + kb B once R and B are known.
                    g = (luma - kr * r - kb * b) / kg;
                }
            }
            // byte() rounds and clamps each 0 to 1 value into 0 to 255.
            line[ox] = qRgba(byte(r), byte(g), byte(b), hasAlpha ? byte(sa / n / aTop) : 255);
        }
    }
    return out;
}

} // namespace

bool isHeifPicture(QFile &file)
{
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(64);
    // The position is put back to 0 so that the caller reads from the start again.
    file.seek(0);
    if (head.size() < 12)
        return false;
    const heif_filetype_result r = heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()),
                                                       int(head.size()));
    return r != heif_filetype_no;  // "maybe": a general "mif1" brand, HEIF all the same
}

HeifDecodePlan planHeifDecode(QFile &file, const QSize &frame)
{
    const PreviewCancelled never;
    Source source{&file, &never};
    Opened o;
    // A failed open yields the default plan, whose cost of -1 marks it unknown.
    return open(source, frame, o) ? o.plan : HeifDecodePlan{};
}

QImage decodeHeifPicture(QFile &file, qint64 budget, const QSize &frame, const PreviewCancelled &cancelled,
                         HeifDecodePlan *plan, bool *refused)
{
    Source source{&file, &cancelled};
    Opened o;
    if (!open(source, frame, o))
        return QImage();
    *plan = o.plan;
    if (o.plan.cost > budget) {
        *refused = true;
        return QImage();
    }
    const std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options *)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options)
        return QImage();
    // The coder's own planes: the conversion to RGB is done shrunk, below.
    heif_image *raw = nullptr;
    // An undefined colour space and chroma ask libheif for the native planes, which leaves the
    // shrinking conversion to toRgb.
    if (heif_decode_image(o.handle.get(), &raw, heif_colorspace_undefined, heif_chroma_undefined, options.get())
            .code
        != heif_error_Ok
        || !raw)
        return QImage();
    const Image img(raw, heif_image_release);
    return toRgb(img.get(), o.plan.reduction, cancelled);
}
