/*
 * Turns a requested map box into the view a window shows, and converts points between that view
 * and window pixels. ComputeView screens the request, widens the box to the window's shape through
 * FitAspect, adds an edge margin and derives the scale. The two conversions then work from the
 * bounds and scale stored in the view.
 */
#include "display/MapExtent.h"

#include <algorithm>
#include <cmath>

// Inverted bounds make this the neutral start for UnionBox: the first box with coordinates within
// MapEmptyValue of zero replaces them all.
TDoubleRect EmptyMapBox() {
    return TDoubleRect{MapEmptyValue, MapEmptyValue, -MapEmptyValue, -MapEmptyValue};
}

bool IsEmptyMapBox(const TDoubleRect& box) {
    return (box.XMin >= MapEmptyValue && box.XMax <= -MapEmptyValue) ||
           (box.YMin >= MapEmptyValue && box.YMax <= -MapEmptyValue);
}

bool BoxInside(const TDoubleRect& box, const TDoubleRect& extent) {
    return box.XMin >= extent.XMin && box.XMax <= extent.XMax && box.YMin >= extent.YMin &&
           box.YMax <= extent.YMax;
}

TDoubleRect UnionBox(const TDoubleRect& a, const TDoubleRect& b) {
    return TDoubleRect{std::min(a.XMin, b.XMin), std::min(a.YMin, b.YMin), std::max(a.XMax, b.XMax),
                       std::max(a.YMax, b.YMax)};
}

TDoubleRect NormalizeBox(const TDoubleRect& box) {
    return TDoubleRect{std::min(box.XMin, box.XMax), std::min(box.YMin, box.YMax), std::max(box.XMin, box.XMax),
                       std::max(box.YMin, box.YMax)};
}

namespace {
// Fits a box whose side along axis a is the longer one: either the b range
// grows to the window's aspect, or, when b is already larger than that, the
// a range grows to match b instead.
void FitLongerSide(double& aMin, double& aMax, double& bMin, double& bMax, double aPixels, double bPixels) {
    // l is half the b range that fits the window. In a 200 by 100 window a 100 by 10 box gives l =
    // 25, so b grows to 50; a 100 by 80 box already exceeds that, so a grows to 160. The centre
    // stays put.
    const double a = aMax - aMin, b = bMax - bMin;
    const double ca = aMin + a / 2.0, cb = bMin + b / 2.0;
    const double l = a * bPixels / aPixels / 2.0;
    if (bMin < cb - l) {
        const double half = aPixels * std::fabs(b) / bPixels / 2.0;
        aMin = ca - half;
        aMax = ca + half;
    } else {
        bMin = cb - l;
        bMax = cb + l;
    }
}
} // namespace

void FitAspect(int width, int height, TDoubleRect& box) {
    if (width <= 0 || height <= 0) return;
    if (box.XMax - box.XMin >= box.YMax - box.YMin) FitLongerSide(box.XMin, box.XMax, box.YMin, box.YMax, width, height);
    else FitLongerSide(box.YMin, box.YMax, box.XMin, box.XMax, height, width);
}

TViewResult ComputeView(const TViewRequest& request, TMapView& view) {
    if (request.ZoomLevel != 0 && !BoxInside(request.Box, request.Extent)) return TViewResult::Kept;
    if (IsEmptyMapBox(request.Box)) return TViewResult::Kept;
    // A fraction of 0 is kept and means no margin; 0.1 adds a tenth of the fitted size on each
    // side, so 100 units become 120.
    double fraction = request.Fraction;
    if (fraction >= 1.0 || fraction < 0.0) fraction = DefaultEdgeFraction;
    TDoubleRect box = request.Box;
    FitAspect(request.Width, request.Height, box);
    const double dx = (box.XMax - box.XMin) * fraction;
    const double dy = (box.YMax - box.YMin) * fraction;
    TMapView result = view;
    result.XMin = box.XMin - dx;
    result.YMin = box.YMin - dy;
    result.XMax = box.XMax + dx;
    result.YMax = box.YMax + dy;
    result.Width = request.Width;
    result.Height = request.Height;
    result.UnitsPerPixelX = request.Width > 0 ? std::fabs(result.XMin - result.XMax) / request.Width : 0.0;
    result.UnitsPerPixelY = request.Height > 0 ? std::fabs(result.YMin - result.YMax) / request.Height : 0.0;
    // A box without width would give a scale of 0, for which ViewMapToPixel returns (0, 0)
    // whatever the point; the window size is used instead.
    if (!(result.UnitsPerPixelX > 0)) result.UnitsPerPixelX = request.Width;
    if (!(result.UnitsPerPixelY > 0)) result.UnitsPerPixelY = request.Height;
    for (double v : {result.XMin, result.YMin, result.XMax, result.YMax, result.UnitsPerPixelX, result.UnitsPerPixelY})
        if (!std::isfinite(v)) return TViewResult::Failed;
    // Written last, so a Failed result leaves the caller's view as it was.
    view = result;
    return TViewResult::Computed;
}

// Pixel rows count down from YMax: with XMin 0, YMax 100 and a scale of 0.5, pixel (10, 20) is map
// point (5, 90).
TDoublePoint ViewPixelToMap(const TMapView& view, double x, double y) {
    return TDoublePoint{x * view.UnitsPerPixelX + view.XMin, view.YMax - y * view.UnitsPerPixelY};
}

QPoint ViewMapToPixel(const TMapView& view, double x, double y) {
    if (view.UnitsPerPixelX == 0 || view.UnitsPerPixelY == 0) return QPoint(0, 0);
    return QPoint(MapViewRound(ViewRelX(view, x)), MapViewRound(ViewRelY(view, y)));
}
