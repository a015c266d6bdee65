// Layer and shape drawing: markers, polylines clipped to the safe square,
// cased lines, direction arrows, polygons with holes, vertex markers, labels
// and flashing.
#include "model/GISShapeList.h"
#include "model/ShapeDrawing.h"
#include "model/ShapeFlash.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// The colour selected shapes are outlined in.
constexpr TModelColor SelectionColor = 0x00FFFF;
constexpr TModelColor VertexEndColor = 0x0000FF; // red, model colours are BGR

// Styles shared between shapes are drawn from without unsharing them: drawing
// changes nothing in a style except, briefly, its marker settings.
TGraphicStyles& DrawingStyle(const TKVRShapeObject& shape) { return const_cast<TGraphicStyles&>(shape.Styles()); }

QPainter::CompositionMode ModeOfPen(int mode) {
    switch (mode) {
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

TPointStrip PartStrip(const TKVRShapePointArray& part) {
    return {part.Count() > 0 ? &part.Vertices()[0].X : nullptr, static_cast<std::size_t>(part.Count()), 4};
}

// Sets marker settings of a style for the duration of a scope.
class TMarkerScope {
public:
    TMarkerScope(TGraphicStyles& s) : m_s(s), m_type(s.MarkerType), m_filled(s.Filled) {}
    ~TMarkerScope() {
        m_s.MarkerType = m_type;
        m_s.Filled = m_filled;
    }

private:
    TGraphicStyles& m_s;
    std::uint8_t m_type;
    bool m_filled;
};

// Sets the brush only when it differs: a PDF writes every change of brush.
void SetBrush(QPainter& canvas, const QBrush& brush) {
    if (canvas.brush() != brush) canvas.setBrush(brush);
}

void SetPenColor(QPainter& canvas, TModelColor color) {
    QPen pen = canvas.pen();
    const QColor c = ModelColorToQColor(color);
    if (pen.color() != c) {
        pen.setColor(c);
        canvas.setPen(pen);
    }
}

} // namespace

// ---------------------------------------------------------------- shapes

void TKVRShapeObject::Draw() {
    if (m_layer && m_layer->Canvas) DrawOn(*m_layer->Canvas, m_layer->View);
}

void TKVRShapeObject::DrawOn(QPainter& canvas, const TMapView& view) {
    Handled = false;
    if (OnDraw) OnDraw(this, canvas, Handled, view);
}

void TKVRShapeObject::DrawLabel(QPainter&, const TMapView&) {}

void TKVRShapeObject::DrawShape(QPainter& canvas, const TMapView&, TGraphicStyles& style) {
    QPen pen = style.Pen.ToQPen();
    if (Selected()) pen.setColor(ModelColorToQColor(SelectionColor));
    canvas.setPen(pen);
    SetBrush(canvas, style.Brush.ToQBrush());
    canvas.setCompositionMode(ModeOfPen(style.Pen.Mode));
}

void TKVRShapeObject::DrawLabelAt(double angle, QPainter& canvas, QPoint point) {
    if (ShapeType() == stNull) return;
    const TGraphicStyles& style = Styles();
    TKVRLabels labels = style.Labels;
    labels.Rotation = static_cast<int>(std::nearbyint(angle));
    labels.DrawLabel(style.MarkerSize, point, canvas);
}

void TKVRShapeObject::FlashShape(int n, int pause, const TMapView& view, QPainter& canvas) {
    if (!GetVisible() || !HasGeometry || n <= 0) return;
    TMapCanvasHooks& hooks = MapCanvasHooks();
    TKVRGISImage* mapCanvas = m_layer ? m_layer->MapCanvas : nullptr;
    if (!mapCanvas || !hooks.FlashHost || !hooks.ShowFlash) return;
    QObject* host = hooks.FlashHost(mapCanvas);
    if (!host) return;
    // The flash picture: the shape in the selection colour on a clear image
    // the size of the canvas, made now so that the flashing that follows
    // needs neither the shape nor its layer.
    QSize size(view.OffsetX + view.Width, view.OffsetY + view.Height);
    if (hooks.CanvasSize) size = size.expandedTo(hooks.CanvasSize(mapCanvas));
    if (canvas.device()) size = size.expandedTo(QSize(canvas.device()->width(), canvas.device()->height()));
    if (size.isEmpty()) return;
    QImage overlay(size, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    {
        QPainter p(&overlay);
        TGraphicStyles temp;
        temp.Assign(&Styles());
        temp.Brush.SetStyleCode(bsSolid);
        temp.Brush.SetColor(SelectionColor);
        temp.Pen.Color = SelectionColor;
        temp.Pen.Mode = pmCopy;
        temp.Labels.FontColor = SelectionColor;
        DrawShape(p, view, temp);
    }
    StartFlash(host, [mapCanvas, show = hooks.ShowFlash](const QImage* img) { show(mapCanvas, img); },
               std::move(overlay), n, pause);
}

// Points.

void TKVRPointShape::DrawOn(QPainter& canvas, const TMapView& view) {
    if (ShapeType() == stNull) return;
    TKVRShapeObject::DrawOn(canvas, view);
    if (!Handled) DrawShape(canvas, view, DrawingStyle(*this));
}

void TKVRPointShape::DrawShape(QPainter& canvas, const TMapView& view, TGraphicStyles& style) {
    TKVRShapeObject::DrawShape(canvas, view, style);
    if (!GetVisible() || !ViewHasScale(view)) return;
    const TDoublePoint p = PointXY();
    if (!ViewContainsMap(view, p.X, p.Y)) return;
    const QPoint px = ViewToPixel(view, p.X, p.Y);
    style.DrawMarker(this, canvas, px);
    if (style.Labels.HasText) DrawLabelAt(0, canvas, px);
}

void TKVRPointShape::DrawLabel(QPainter& canvas, const TMapView& view) {
    if (!Styles().Labels.HasText || !ViewHasScale(view)) return;
    const TDoublePoint p = PointXY();
    DrawLabelAt(0, canvas, ViewToPixel(view, p.X, p.Y));
}

// Parted shapes.

void TKVRManyPointsShape::DrawOn(QPainter& canvas, const TMapView& view) { TKVRShapeObject::DrawOn(canvas, view); }

void TKVRManyPointsShape::DrawLabel(QPainter& canvas, const TMapView& view) {
    const TKVRLabels& labels = Styles().Labels;
    if (!labels.HasText || !ViewHasScale(view)) return;
    for (int i = 0; i < Parts().GetCount(); ++i) {
        const TKVRShapePointArray* part = Parts().PartAt(i);
        if (!part || part->Count() == 0) continue;
        const TDoublePoint c = part->GetCentroid();
        const double angle = ShapeType() == stLine ? std::nearbyint(part->LabelAngle()) : labels.Rotation;
        DrawLabelAt(angle, canvas, ViewToPixel(view, c.X, c.Y));
    }
}

void TKVRMultiPointShape::DrawOn(QPainter& canvas, const TMapView& view) {
    if (ShapeType() == stNull) return;
    TKVRShapeObject::DrawOn(canvas, view);
    if (Handled || !GetVisible() || !ViewHasScale(view)) return;
    TGraphicStyles& style = DrawingStyle(*this);
    canvas.setPen(style.Pen.ToQPen());
    SetBrush(canvas, style.Brush.ToQBrush());
    canvas.setCompositionMode(ModeOfPen(style.Pen.Mode));
    for (int i = 0; i < Parts().GetCount(); ++i) {
        const TKVRShapePointArray* part = Parts().PartAt(i);
        if (!part) continue;
        if (part->PenColor != style.Pen.Color) SetPenColor(canvas, part->PenColor);
        const TShapeVertex* v = part->Count() > 0 ? part->Vertices() : nullptr;
        for (int k = 0; k < part->Count(); ++k) style.DrawMarker(this, canvas, ViewToPixel(view, v[k].X, v[k].Y));
    }
}

// Lines.

void TKVRLineShape::DrawOn(QPainter& canvas, const TMapView& view) {
    if (ShapeType() == stNull || !GetVisible() || !HasGeometry) return;
    if (!PixelBoxMeetsSafeSquare(view, ShapeExtent())) return;
    TKVRShapeObject::DrawOn(canvas, view);
    if (!Handled) DrawShape(canvas, view, DrawingStyle(*this));
}

void TKVRLineShape::DrawArrow(QPainter& canvas, QPoint from, QPoint to) {
    ::DrawArrow(canvas, from, to, ArrowPosition, ArrowLength);
}

void TKVRLineShape::DrawShape(QPainter& canvas, const TMapView& view, TGraphicStyles& style) {
    if (!ViewHasScale(view)) return;
    const bool cased = style.Pen.StyleCode() > 6;
    for (int i = 0; i < Parts().GetCount(); ++i) {
        const TKVRShapePointArray* part = Parts().PartAt(i);
        if (!part || part->Count() == 0) continue;
        TKVRShapeObject::DrawShape(canvas, view, style);
        if (part->PenColor != style.Pen.Color) SetPenColor(canvas, part->PenColor);
        const std::vector<QPolygon> runs = LineRuns(view, PartStrip(*part));
        for (const QPolygon& run : runs) {
            if (cased) {
                QPen centre = style.Pen.ToQPen();
                centre.setWidth(1);
                if (Selected()) centre.setColor(ModelColorToQColor(SelectionColor));
                const TModelColor casing = part->PenColor != style.Pen.Color ? part->PenColor : style.Pen.Color;
                const int casingWidth = style.Pen.GetStyle() < 13 ? 1 : 2;
                DrawCasedLine(canvas, run, style.Pen.Width, ModelColorToQColor(casing), casingWidth, centre);
            } else {
                canvas.drawPolyline(run);
            }
            if (ShowArrows) {
                // Heads are filled with the line's colour.
                const QBrush old = canvas.brush();
                canvas.setBrush(canvas.pen().color());
                for (int k = 1; k < run.size(); ++k) DrawArrow(canvas, run[k - 1], run[k]);
                canvas.setBrush(old);
            }
        }
        if (ShowVertices) {
            TMarkerScope keep(style);
            style.Filled = true;
            canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
            for (const QPolygon& run : runs)
                for (int k = 0; k < run.size(); ++k) {
                    style.MarkerType = (&run == &runs.back() && k == run.size() - 1) ? 2 : 0;
                    style.DrawMarker(this, canvas, run[k]);
                }
        }
    }
}

// Polygons.

namespace {
// Whether a shape whose outline is stroked `penWidth` pixels wide (a cosmetic
// pen with bevel joins reaches less than its width past the vertices) paints
// no pixel of the painter's device: its pixel box, widened by that reach, lies
// wholly off the device or outside the painter's clip. Only an unscaled painter on a raster image, pixmap or
// window is judged (a recording device such as a picture has no fixed size);
// any other says no.
bool PixelBoxOffDevice(QPainter& canvas, const TMapView& view, const TDoubleRect& extent, int penWidth) {
    const QPaintDevice* device = canvas.device();
    if (!device || device->devicePixelRatio() != 1.0) return false;
    const int type = device->devType();
    if (type != QInternal::Image && type != QInternal::Pixmap && type != QInternal::Widget) return false;
    if (!canvas.paintEngine() || canvas.paintEngine()->type() != QPaintEngine::Raster) return false;
    if (canvas.combinedTransform().type() != QTransform::TxNone) return false;
    const int reach = std::max(penWidth, 1) + 3;
    const QPoint topLeft = ViewToPixel(view, extent.XMin, extent.YMax);
    const QPoint bottomRight = ViewToPixel(view, extent.XMax, extent.YMin);
    // Where the painter clips (the redraw of a picked box), only the clip's
    // bounding box, widened to whole pixels, can be painted.
    QRect paintable(0, 0, device->width(), device->height());
    if (canvas.hasClipping()) paintable &= canvas.clipBoundingRect().toAlignedRect();
    return paintable.isEmpty() || bottomRight.x() + reach < paintable.left() ||
           topLeft.x() - reach > paintable.right() || bottomRight.y() + reach < paintable.top() ||
           topLeft.y() - reach > paintable.bottom();
}
} // namespace

void TKVRPolygonShape::DrawOn(QPainter& canvas, const TMapView& view) {
    if (ShapeType() == stNull || !GetVisible()) return;
    if (!PixelBoxMeetsSafeSquare(view, ShapeExtent())) return;
    // A polygon off the image (the rest of the map after a zoom in) is not
    // handed to the painter, which would map and clip every vertex of it only
    // to paint nothing. It still leaves the painter in the state its drawing
    // would (labels drawn later inherit it). A handler or vertex markers may
    // paint elsewhere.
    if (!OnDraw && !ShowVertices && ViewHasScale(view) &&
        PixelBoxOffDevice(canvas, view, ShapeExtent(), DrawingStyle(*this).Pen.Width)) {
        Handled = false;
        TKVRShapeObject::DrawShape(canvas, view, DrawingStyle(*this));
        return;
    }
    TKVRShapeObject::DrawOn(canvas, view);
    if (!Handled) DrawShape(canvas, view, DrawingStyle(*this));
}

void TKVRPolygonShape::DrawShape(QPainter& canvas, const TMapView& view, TGraphicStyles& style) {
    if (!ViewHasScale(view)) return;
    TKVRShapeObject::DrawShape(canvas, view, style);
    const int parts = Parts().GetCount();
    QPolygon single;
    if (parts == 1 && Parts().PartAt(0) && RingPolygon(view, PartStrip(*Parts().PartAt(0)), single)) {
        canvas.drawPolygon(single, Qt::OddEvenFill);
    } else {
        std::vector<TPointStrip> rings;
        for (int i = 0; i < parts; ++i)
            if (const TKVRShapePointArray* part = Parts().PartAt(i); part && part->Count() > 0)
                rings.push_back(PartStrip(*part));
        canvas.drawPath(RingsPath(view, rings));
    }
    if (!ShowVertices) return;
    TMarkerScope keep(style);
    style.Filled = true;
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int i = 0; i < parts; ++i) {
        const TKVRShapePointArray* part = Parts().PartAt(i);
        if (!part || part->Count() == 0) continue;
        TKVRShapeObject::DrawShape(canvas, view, style);
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        canvas.setBrush(QBrush(canvas.pen().color(), Qt::SolidPattern));
        const TShapeVertex* v = part->Vertices();
        const int n = part->Count();
        style.MarkerType = 0;
        for (int k = 0; k + 1 < n; ++k) style.DrawMarker(this, canvas, ViewToPixel(view, v[k].X, v[k].Y));
        style.MarkerType = 8;
        canvas.save();
        canvas.setPen(QPen(ModelColorToQColor(VertexEndColor)));
        style.DrawMarker(this, canvas, ViewToPixel(view, v[n - 1].X, v[n - 1].Y));
        canvas.restore();
    }
}

// ---------------------------------------------------------------- layers

namespace {
void SafeShapeDraw(TKVRShapeList& layer, TKVRShapeObject* shape, QPainter& canvas, const TMapView& view) {
    if (!shape || !ViewHasScale(layer.View) || !shape->GetVisible()) return;
    shape->DrawOn(canvas, view);
}

// Painting many points of one style on a raster image: the first point of a
// run is drawn, the marker is drawn once more on a clear picture, and every
// further point of the style copies that picture's pixels into the image.
// The copy stands in for drawing only where it gives the very same pixels: an
// image of 32-bit pixels painted with no transform, clip, opacity or
// antialiasing, a marker drawn over (not xor-ed) in opaque colours with no fill
// pattern (patterns are anchored to the image, not the marker), not text, not
// custom, and no label between markers.
class TPointStamp {
public:
    explicit TPointStamp(QPainter& canvas) : m_canvas(canvas) {
        if (!canvas.isActive() || !canvas.paintEngine() || canvas.paintEngine()->type() != QPaintEngine::Raster)
            return;
        QPaintDevice* device = canvas.device();
        if (!device || device->devType() != QInternal::Image) return;
        auto* image = static_cast<QImage*>(device);
        const QImage::Format f = image->format();
        if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) return;
        // Writing to a shared image would detach it from the painter.
        if (!image->isDetached()) return;
        if (canvas.combinedTransform().type() != QTransform::TxNone || canvas.hasClipping() || canvas.opacity() != 1.0 ||
            canvas.testRenderHint(QPainter::Antialiasing))
            return;
        const uchar* painted = image->constBits();
        m_bits = image->bits();
        if (m_bits != painted) return;
        m_image = image;
    }

    // Paints a point as DrawOn would, through the stamp where it can; false
    // leaves the shape to DrawOn.
    bool Paint(TKVRShapeList& layer, TKVRShapeObject* shape, const TMapView& view) {
        if (!m_image) return false;
        if (!ViewHasScale(layer.View) || !shape->GetVisible()) return true; // nothing to draw
        if (shape->ShapeType() != stPoint || typeid(*shape) != typeid(TKVRPointShape) || shape->OnDraw ||
            !ViewHasScale(view))
            return false;
        const TGraphicStyles& style = std::as_const(*shape).Styles(); // never unshares it
        if (&style == m_rejected) return false;
        if (&style != m_style || m_have == State::Foreign) {
            // Drawn as ever, which also gives the painter this style's state.
            shape->DrawOn(m_canvas, view);
            m_have = State::Unknown;
            if (&style != m_style && !Prepare(DrawingStyle(*shape), shape)) {
                m_rejected = &style;
                m_style = nullptr;
                m_have = State::Foreign;
            }
            return true;
        }
        shape->Handled = false;
        const TDoublePoint p = static_cast<const TKVRPointShape*>(shape)->PointXY();
        if (!ViewContainsMap(view, p.X, p.Y)) {
            // Drawing sets the style's pen and brush before it finds the point
            // outside the view.
            if (m_have != State::Shape) shape->DrawOn(m_canvas, view);
            m_have = State::Shape;
            return true;
        }
        const QPoint at = ViewToPixel(view, p.X, p.Y);
        if (!m_image->rect().contains(m_box.translated(at))) {
            // A marker over the image's edge is clipped by the painter, which may
            // give its outline other pixels than the whole marker has.
            shape->DrawOn(m_canvas, view);
            m_have = State::Marker;
            return true;
        }
        if (m_have != State::Marker) {
            // The painter takes the state drawing a marker leaves (its pen made
            // solid, a dot's fill), by drawing one far off the image.
            DrawingStyle(*shape).DrawMarker(shape, m_canvas, QPoint(-1000000, -1000000));
            m_have = State::Marker;
        }
        Stamp(at);
        return true;
    }

    // A shape drawn some other way leaves the painter in a state of its own.
    void Drawn() { m_have = State::Foreign; }

private:
    struct Span {
        int dy, dx, length, first;
    };

    bool Prepare(TGraphicStyles& style, const TKVRShapeObject* sender) {
        m_style = &style;
        m_spans.clear();
        m_pixels.clear();
        m_box = QRect();
        if (typeid(style) != typeid(TGraphicStyles) || style.MarkerType > 18 || style.Labels.HasText || style.Pen.Mode != pmCopy)
            return false;
        const QPen pen = style.Pen.ToQPen();
        const QBrush brush = style.Brush.ToQBrush();
        if (pen.color().alpha() != 255) return false;
        if (brush.style() != Qt::NoBrush && (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)) return false;
        const int reach = style.ScaledMarkerSize(m_canvas) + pen.width() + 3;
        if (reach > 200) return false;
        const int size = 2 * reach + 1;
        QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
        picture.setDotsPerMeterX(m_image->dotsPerMeterX());
        picture.setDotsPerMeterY(m_image->dotsPerMeterY());
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHints(m_canvas.renderHints());
            p.setPen(pen);
            p.setBrush(brush);
            style.DrawMarker(sender, p, QPoint(reach, reach));
        }
        for (int y = 0; y < size; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < size;) {
                const int alpha = qAlpha(row[x]);
                if (alpha == 0) {
                    ++x;
                    continue;
                }
                // A marker reaching the picture's edge may have been cut; a
                // partly covered pixel would blend.
                if (alpha != 255 || x == 0 || y == 0 || x == size - 1 || y == size - 1) return false;
                Span span{y - reach, x - reach, 0, int(m_pixels.size())};
                for (; x < size && qAlpha(row[x]) == 255; ++x, ++span.length) m_pixels.push_back(row[x]);
                m_spans.push_back(span);
                m_box |= QRect(span.dx, span.dy, span.length, 1);
            }
        }
        return true;
    }

    void Stamp(QPoint at) {
        const int w = m_image->width(), h = m_image->height();
        const qsizetype stride = m_image->bytesPerLine();
        uchar* bits = m_bits;
        for (const Span& span : m_spans) {
            const int y = at.y() + span.dy;
            if (y < 0 || y >= h) continue;
            int x0 = at.x() + span.dx, x1 = x0 + span.length, from = span.first;
            if (x0 < 0) {
                from -= x0;
                x0 = 0;
            }
            if (x1 > w) x1 = w;
            if (x1 <= x0) continue;
            std::memcpy(bits + y * stride + qsizetype(x0) * 4, &m_pixels[std::size_t(from)], std::size_t(x1 - x0) * 4);
        }
    }

    // What the painter holds: the state of some other drawing, of this style
    // (before or after its marker is drawn), or one of those two.
    enum class State { Foreign, Shape, Marker, Unknown };

    QPainter& m_canvas;
    QImage* m_image = nullptr;
    uchar* m_bits = nullptr;
    const TGraphicStyles* m_style = nullptr;    // the style of the stamp
    const TGraphicStyles* m_rejected = nullptr; // a style no stamp can stand in for
    State m_have = State::Foreign;
    std::vector<Span> m_spans;
    std::vector<QRgb> m_pixels;
    QRect m_box; // the stamp's painted pixels around the point
};
} // namespace

void TKVRShapeList::Draw() {
    if (Canvas) DrawOn(*Canvas, View);
}

bool TKVRShapeList::DrawOn(QPainter& canvas, const TMapView& view) {
    if (!Visible) return false;
    try {
        if (OnBeforeDraw) OnBeforeDraw(this);
        if (View.UnitsPerPixelY == 0) return false;
        const int count = ShapeCount();
        const long threshold = std::lround(std::nearbyint(count * static_cast<double>(DisplayPercent) / 100.0));
        TMapCanvasHooks& hooks = MapCanvasHooks();
        QRect copyRect;
        if (MapCanvas && hooks.CanvasSize) copyRect = QRect(QPoint(0, 0), hooks.CanvasSize(MapCanvas));
        const bool progressive = MapCanvas && Progressive && hooks.CopyToScreen;
        long counter = 0;
        TPointStamp stamp(canvas);
        for (int i = 0; i < count; ++i) {
            ++counter;
            TKVRShapeObject* shape = ShapeAt(i);
            if (shape && !shape->Selected() && !stamp.Paint(*this, shape, view)) {
                SafeShapeDraw(*this, shape, canvas, view);
                stamp.Drawn();
            }
            if (progressive && counter > threshold) {
                hooks.CopyToScreen(MapCanvas, canvas, copyRect);
                counter = 0;
            }
        }
        // The selection on top, in selection order.
        const std::vector<TKVRShapeObject*> selected = SelectedShapeList();
        for (TKVRShapeObject* shape : selected) SafeShapeDraw(*this, shape, canvas, view);
        if (ShowLabels)
            for (int i = 0; i < count; ++i)
                if (TKVRShapeObject* shape = ShapeAt(i)) shape->DrawLabel(canvas, view);
        return true;
    } catch (...) {
        return false;
    }
}

void TKVRShapeList::DrawShape(TKVRShapeObject* shape) {
    if (Canvas) SafeShapeDraw(*this, shape, *Canvas, View);
}

void TKVRShapeList::DrawInRect(const TDoubleRect& r, TDoubleRect& u) {
    u = r;
    if (!Visible) return;
    // The layer's grid names the shapes whose extent meets the box; other
    // layer types are scanned row by row. Either way the last row is drawn first.
    std::vector<int> rows;
    if (ShapesInBox(r, rows)) {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            if (TKVRShapeObject* shape = ShapeAt(*it)) {
                DrawShape(shape);
                u = UnionExtent(u, shape->ShapeExtent());
            }
    } else {
        for (int i = ShapeCount() - 1; i >= 0; --i) {
            TKVRShapeObject* shape = ShapeAt(i);
            if (!shape || !shape->OverlapsBox(r)) continue;
            DrawShape(shape);
            u = UnionExtent(u, shape->ShapeExtent());
        }
    }
    if (!ShowLabels || !Canvas) return;
    if (ShapesInBox(u, rows)) {
        for (int i : rows)
            if (TKVRShapeObject* shape = ShapeAt(i)) shape->DrawLabel(*Canvas, View);
        return;
    }
    for (int i = 0; i < ShapeCount(); ++i)
        if (TKVRShapeObject* shape = ShapeAt(i); shape && shape->OverlapsBox(u)) shape->DrawLabel(*Canvas, View);
}

void TKVRShapeList::SetDisplayPercent(int v) {
    DisplayPercent = v;
    Progressive = v > 0;
}

int TKVRShapeList::BlinkShape(TKVRShapeObject* shape, int n, bool select, int pause) {
    if (!shape) return 1;
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&scratch);
        shape->FlashShape(n, pause, View, p);
    }
    if (select) {
        SelectShapeObject(shape);
        DrawShape(shape);
    }
    return 1;
}

int TKVRShapeList::BlinkShapeAt(int i, int n, bool select, int pause) {
    TKVRShapeObject* shape = ShapeAt(i);
    if (!shape || !shape->GetVisible()) return -1;
    return BlinkShape(shape, n, select, pause);
}
