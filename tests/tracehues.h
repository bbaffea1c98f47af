// The colours a drawn trace uses, told apart on a grabbed picture.
#pragma once

#include <QRgb>

enum Hue { Green, Blue, Black, Red, None };

inline Hue hueOf(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (r < 60 && g < 60 && b < 60)
        return Black;
    if (g > 120 && r < 80 && b < 80)
        return Green;
    if (b > 180 && r < 80 && g < 80)
        return Blue;
    if (r > 180 && g < 80 && b < 80)
        return Red;
    return None;
}
