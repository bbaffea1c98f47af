// Phone photos written at test time by libheif's own encoder, which turns and
// mirrors them with the file's rotation and mirroring boxes as phones do.
#pragma once

#include <QImage>
#include <QString>

#include <libheif/heif.h>

#include <memory>

// Writes picture as stored pixels, with orientation (EXIF's numbering: 6 is a
// quarter turn clockwise) written as the file's transforms.
inline bool writeTurnedHeic(const QImage &picture, int orientation, const QString &path)
{
    heif_init(nullptr);
    const std::unique_ptr<heif_context, void (*)(heif_context *)> ctx(heif_context_alloc(), heif_context_free);
    heif_encoder *raw = nullptr;
    if (!ctx || heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &raw).code != heif_error_Ok)
        return false;
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder *)> encoder(raw, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 90);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image *img = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img).code
        != heif_error_Ok)
        return false;
    const std::unique_ptr<heif_image, void (*)(const heif_image *)> image(img, heif_image_release);
    if (heif_image_add_plane(img, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code != heif_error_Ok)
        return false;
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    const std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options *)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    options->image_orientation = heif_orientation(orientation);
    return heif_context_encode_image(ctx.get(), img, encoder.get(), options.get(), nullptr).code == heif_error_Ok
        && heif_context_write_to_file(ctx.get(), path.toLocal8Bit().constData()).code == heif_error_Ok;
}
