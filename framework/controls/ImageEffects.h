// Display effects of a picture: what is drawn changes, the picture itself never does.
#pragma once

#include <QImage>

namespace framework {

struct TImageEffects {
    bool Mirror = false;     // left and right change places
    bool GreyScale = false;  // each pixel a grey of the weighted sum of its channels (qGray: 11, 16, 5 of 32)
    bool Negative = false;   // each channel v becomes 255 - v
    int Brightness = 0;      // added to each channel, clamped to 0..255

    bool IsNone() const { return !Mirror && !GreyScale && !Negative && Brightness == 0; }
    bool operator==(const TImageEffects&) const = default;
};

// The picture with the enabled effects applied in this fixed order: mirror, grey scale, negative,
// brightness. Alpha is kept; with no effect the picture comes back as it is.
QImage ApplyImageEffects(const QImage& picture, const TImageEffects& effects);

}  // namespace framework
