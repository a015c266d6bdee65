#pragma once
// The colour ramp of a stratified or graded layer: Steps colours from StartColor
// towards EndColor.
#include <cstdint>

#include "model/DrawMarkUnit.h"

class TKVRShapeColors {
public:
    std::int32_t Steps = 1;
    TModelColor StartColor = clBlack;
    TModelColor EndColor = clBlack;

    // Steps := n, or 1 when n < 1.
    void SetSteps(std::int32_t n);
    // The colour resolved to red, green and blue (system colours take their current values).
    static void ColorToBytes(TModelColor color, std::uint8_t bytes[3]);
    // Channel by channel: trunc(i x (e - s + 1) / Steps + s), kept within 0..255.
    TModelColor GetColor(std::int32_t i) const;
};
