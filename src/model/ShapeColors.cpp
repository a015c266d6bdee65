/*
 * Computes the colours of a stepped ramp, interpolating red, green and blue separately and packing
 * them with red in the lowest byte.
 */
#include "model/ShapeColors.h"

#include <QColor>

#include <algorithm>
#include <cmath>

void TKVRShapeColors::SetSteps(std::int32_t n) { Steps = n < 1 ? 1 : n; }

void TKVRShapeColors::ColorToBytes(TModelColor color, std::uint8_t bytes[3]) {
    const QColor c = ModelColorToQColor(color);
    bytes[0] = std::uint8_t(c.red());
    bytes[1] = std::uint8_t(c.green());
    bytes[2] = std::uint8_t(c.blue());
}

TModelColor TKVRShapeColors::GetColor(std::int32_t i) const {
    std::uint8_t s[3];
    std::uint8_t e[3];
    ColorToBytes(StartColor, s);
    ColorToBytes(EndColor, e);
    // Steps is a public field that can bypass SetSteps, so the divisor is guarded again.
    const double steps = Steps < 1 ? 1.0 : double(Steps);
    TModelColor result = 0;
    for (int k = 0; k < 3; ++k) {
        // With s = 0, e = 255 and Steps = 4, steps 0 to 3 give 0, 64, 128 and 192.
        const double v = std::trunc(double(i) * (double(e[k]) - double(s[k]) + 1.0) / steps + double(s[k]));
        // A step outside 0 .. Steps - 1 would leave the byte range; keep the channel a byte.
        const int channel = int(std::clamp(v, 0.0, 255.0));
        result |= TModelColor(channel) << (8 * k);
    }
    return result;
}
