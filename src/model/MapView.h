#pragma once
// The view handed by value to every drawing call, and the map-to-pixel
// mapping all layers share.
#include <QPoint>

#include <cmath>
#include <cstdint>

struct TMapView {
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0; // map extent shown
    std::int32_t Width = 0, Height = 0;            // drawing area, pixels
    double UnitsPerPixelX = 0, UnitsPerPixelY = 0; // 0: no scale yet, nothing drawn
    std::int32_t OffsetX = 0, OffsetY = 0;         // top-left of the extent on the target
};

// A pixel coordinate rounded half to even, kept within the integer range.
inline int MapViewRound(double v) {
    if (!(v > -2e9)) return -2000000000;
    if (!(v < 2e9)) return 2000000000;
    return static_cast<int>(std::nearbyint(v));
}
inline bool ViewHasScale(const TMapView& v) { return v.UnitsPerPixelX != 0 && v.UnitsPerPixelY != 0; }
// Pixel position relative to the extent's top-left corner, unrounded.
inline double ViewRelX(const TMapView& v, double x) { return (x - v.XMin) / v.UnitsPerPixelX; }
inline double ViewRelY(const TMapView& v, double y) { return (v.YMax - y) / v.UnitsPerPixelY; }
// Pixel on the target: offsets added, rounded half to even.
inline QPoint ViewToPixel(const TMapView& v, double x, double y) {
    return {v.OffsetX + MapViewRound(ViewRelX(v, x)), v.OffsetY + MapViewRound(ViewRelY(v, y))};
}
inline bool ViewContainsMap(const TMapView& v, double x, double y) {
    return v.XMin <= x && x <= v.XMax && v.YMin <= y && y <= v.YMax;
}

// The map canvas a layer belongs to, as the model sees it: code that holds a
// canvas only through this class redraws every layer with RedrawLayers.
class TKVRCustomGISCanvas {
public:
    virtual ~TKVRCustomGISCanvas() = default;
    virtual void RedrawLayers() = 0;
};
