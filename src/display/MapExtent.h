#pragma once
// The extent and view arithmetic of the map canvas: the canvas's empty box,
// box tests and union, corner normalisation, the aspect fit of a box to a
// window and the view computed from a box, a margin and a pixel size.
#include "model/DynamicArrayUnit.h"
#include "model/MapView.h"

// The canvas's empty value: the empty box is (M, M, -M, -M).
inline constexpr double MapEmptyValue = 8.095238095238095e307;
// Boxes and views narrower or lower than this are not zoomed into.
inline constexpr double MinimumZoomSize = 0.01;
// The margin used when a fraction outside [0, 1) is given.
inline constexpr double DefaultEdgeFraction = 0.05;

TDoubleRect EmptyMapBox();
// Empty: XMin >= M and XMax <= -M, or YMin >= M and YMax <= -M.
bool IsEmptyMapBox(const TDoubleRect& box);
// Box lies inside extent (edges count as inside).
bool BoxInside(const TDoubleRect& box, const TDoubleRect& extent);
// The smaller minimums and the larger maximums; the empty box gives the other operand.
TDoubleRect UnionBox(const TDoubleRect& a, const TDoubleRect& b);
// The box spanned by two corners given in any order.
TDoubleRect NormalizeBox(const TDoubleRect& box);
// Grows the box around its centre to the aspect ratio width x height; nothing
// for a pixel size without area.
void FitAspect(int width, int height, TDoubleRect& box);

enum class TViewResult {
    Computed, // view holds the new view
    Kept,     // the box is empty, or outside the extent while zoomed: view unchanged
    Failed    // the box is too large to compute with: view unchanged
};

struct TViewRequest {
    int Width = 0, Height = 0; // pixel size to draw into
    double Fraction = DefaultEdgeFraction;
    TDoubleRect Box;
    TDoubleRect Extent;        // the canvas's extent, tested while zoomed
    int ZoomLevel = 0;
};

// The view showing request.Box with the margin in the given pixel size; the
// offsets come from view, which is replaced only when the result is Computed.
TViewResult ComputeView(const TViewRequest& request, TMapView& view);

// The map point under pixel (x, y) of a view with a scale.
TDoublePoint ViewPixelToMap(const TMapView& view, double x, double y);
// The pixel of a map point, offsets not added.
QPoint ViewMapToPixel(const TMapView& view, double x, double y);
