/*
 * Makes a changed copy of a picture for display and never writes to the source. ApplyImageEffects
 * converts the picture to unpremultiplied ARGB32 and reverses each scan line for the mirror. It
 * then passes every pixel through Transformed, which applies grey scale, negative and brightness
 * in that order and keeps alpha.
 */
#include "framework/controls/ImageEffects.h"

#include <QColor>

#include <algorithm>
#include <utility>

namespace framework {

namespace {

int Clamped(int value) {
    return std::clamp(value, 0, 255);
}

// The order shows in the result: with Negative and Brightness 10, a red of 250 becomes 255 - 250 =
// 5 and then 15. Grey scale first makes all three channels equal, so the negative of a grey is a
// grey.
QRgb Transformed(QRgb pixel, const TImageEffects& effects) {
    int red = qRed(pixel);
    int green = qGreen(pixel);
    int blue = qBlue(pixel);
    if (effects.GreyScale) red = green = blue = qGray(red, green, blue);
    if (effects.Negative) {
        red = 255 - red;
        green = 255 - green;
        blue = 255 - blue;
    }
    if (effects.Brightness != 0) {
        red = Clamped(red + effects.Brightness);
        green = Clamped(green + effects.Brightness);
        blue = Clamped(blue + effects.Brightness);
    }
    return qRgba(red, green, blue, qAlpha(pixel));
}

}  // namespace

QImage ApplyImageEffects(const QImage& picture, const TImageEffects& effects) {
    // A null picture or one with no effect comes back unconverted, in its own format.
    if (picture.isNull() || effects.IsNone()) return picture;
    // Unpremultiplied 32-bit pixels: every channel is its own value, whatever the source format.
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    // With Mirror alone the per-pixel pass is skipped and only the rows are reversed.
    const bool changesColours = effects.GreyScale || effects.Negative || effects.Brightness != 0;
    for (int y = 0; y < result.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        // Reversing each row in place is the left-right flip; it runs before the colour pass.
        if (effects.Mirror) std::reverse(row, row + result.width());
        if (!changesColours) continue;
        for (int x = 0; x < result.width(); ++x) row[x] = Transformed(row[x], effects);
    }
    return result;
}

}  // namespace framework
