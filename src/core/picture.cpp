/*
 * Decides from a file's extension how the preview shows it. Also computes the scaled, centred
 * rectangle of a picture inside a frame, rounding half to even.
 */
#include "core/picture.h"

#include "core/global.h"

#include <algorithm>
#include <cmath>

bool IsPictureFile(const QString &path)
{
    static const char *const kExts[] = {".BMP", ".JPG", ".JPEG", ".ICO", ".EMF", ".WMF",
                                        ".PNG", ".TIF", ".TIFF", ".DIB", ".RLE", ".GIF"};
    // Plain case mapping: a Turkish "i" must not turn ".tif" into something else.
    const QString ext = extractExt(path).toUpper();
    if (ext.isEmpty())
        return false;
    return std::any_of(std::begin(kExts), std::end(kExts),
                       [&](const char *e) { return ext == QLatin1String(e); });
}

qint32 roundHalfEven(double v)
{
    const double r = std::round(v);  // halves away from zero
    // Only exact halves take this path: 2.5 gives 2 * round(1.25) = 2, and -2.5 gives 2 *
    // round(-1.25) = -2.
    if (std::fabs(v - std::trunc(v)) == 0.5)
        return qint32(2.0 * std::round(v / 2.0));
    return qint32(r);
}

void FitRect(const Rectangle &frame, Rectangle &pic, bool cover)
{
    if (pic.Width <= 0 || pic.Height <= 0)
        return;  // no scale factor exists
    const double sx = double(frame.Width) / double(pic.Width);
    const double sy = double(frame.Height) / double(pic.Height);
    // Example: frame 100x50, picture 200x200. Fit takes 0.25 and gives 50x50 at X 25, Y 0. Cover
    // takes 0.5 and gives 100x100 at X 0, Y -25, overhanging the frame.
    const double s = cover ? std::max(sx, sy) : std::min(sx, sy);
    const qint32 w = roundHalfEven(double(pic.Width) * s);
    const qint32 h = roundHalfEven(double(pic.Height) * s);
    pic.X = roundHalfEven(double(frame.Width - w) / 2.0);
    pic.Y = roundHalfEven(double(frame.Height - h) / 2.0);
    pic.Width = w;
    pic.Height = h;
}

PreviewKind previewKindOf(const QString &path)
{
    // The shared picture list is checked first; the extensions below add to it.
    if (IsPictureFile(path))
        return PreviewKind::Picture;
    const QString ext = extractExt(path).toUpper();
    // Phones' photos.
    if (ext == QLatin1String(".HEIC") || ext == QLatin1String(".HEIF") || ext == QLatin1String(".AVIF"))
        return PreviewKind::Picture;
    if (ext == QLatin1String(".AB1"))
        return PreviewKind::Trace;
    if (ext == QLatin1String(".SEQ") || ext == QLatin1String(".FASTA") || ext == QLatin1String(".FA")
        || ext == QLatin1String(".TXT"))
        return PreviewKind::Text;
    return PreviewKind::None;
}
