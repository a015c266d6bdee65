#pragma once
// The view handed by value to every drawing call, and the map-to-pixel
// mapping all layers share.
#include <QPoint>
#include <QPointF>

#include <cmath>
#include <cstdint>

struct TMapView {
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0; // map extent shown
    std::int32_t Width = 0, Height = 0;            // drawing area, pixels
    double UnitsPerPixelX = 0, UnitsPerPixelY = 0; // 0: no scale yet, nothing drawn
    std::int32_t OffsetX = 0, OffsetY = 0;         // top-left of the extent on the target

    bool HasScale() const { return UnitsPerPixelX != 0 && UnitsPerPixelY != 0; }
    // Pixel position relative to the extent's top-left corner, unrounded.
    double RelX(double x) const { return (x - XMin) / UnitsPerPixelX; }
    double RelY(double y) const { return (YMax - y) / UnitsPerPixelY; }
    // Pixel on the target: offsets added, rounded half to even.
    QPoint ToPixel(double x, double y) const {
        return {OffsetX + RoundPixel(RelX(x)), OffsetY + RoundPixel(RelY(y))};
    }
    bool ContainsMap(double x, double y) const { return XMin <= x && x <= XMax && YMin <= y && y <= YMax; }

    static int RoundPixel(double v) {
        if (!(v > -2e9)) return -2000000000;
        if (!(v < 2e9)) return 2000000000;
        return static_cast<int>(std::nearbyint(v));
    }
};

// The map canvas a layer belongs to, as the model sees it: code that holds a
// canvas only through this class redraws every layer with RedrawLayers.
class TKVRCustomGISCanvas {
public:
    virtual ~TKVRCustomGISCanvas() = default;
    virtual void RedrawLayers() = 0;
};
