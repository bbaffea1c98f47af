#pragma once

#include <QFont>

// 宋体 at a pixel size: the face of every window. fontconfig picks the installed
// CJK face for it.
inline QFont songti(int pixelSize = 12, bool bold = false, bool italic = false)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}
