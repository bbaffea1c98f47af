// Which files the preview tries to draw, and how a picture is fitted into its frame.
#pragma once

#include <QString>
#include <QtGlobal>

struct Rectangle {
    qint32 X = 0;
    qint32 Y = 0;
    qint32 Width = 0;
    qint32 Height = 0;
};

// True when the path's extension, upper-cased, is one of .BMP .JPG .JPEG .ICO
// .EMF .WMF .PNG .TIF .TIFF .DIB .RLE .GIF.
bool IsPictureFile(const QString &path);

// Scales pic by one factor so that it fits inside frame (cover off) or covers it
// (cover on), and centres it: X and Y become offsets from the frame's own corner.
// Sizes and offsets are rounded half to even. Only the frame's size is read. A
// picture without area is left as it is.
void FitRect(const Rectangle &frame, Rectangle &pic, bool cover);

// Nearest integer, a half going to the even neighbour (2.5 -> 2, 13.5 -> 14).
qint32 roundHalfEven(double v);

// What the preview frame can show of a file, by its extension: a picture (also
// phones' .heic .heif .avif), a sequencing trace (.ab1) drawn as its
// chromatogram, or the first lines of a sequence or text file (.seq .fasta .fa
// .txt).
enum class PreviewKind { None, Picture, Trace, Text };
PreviewKind previewKindOf(const QString &path);
