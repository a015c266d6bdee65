// Drawing entry points of layers and shapes. The pixel work of each shape class
// lives with the layer drawing code; these bodies hold the parts every class
// shares.
#include <QPainter>

#include "model/GISShapeList.h"

void TKVRShapeObject::Draw() {
    if (m_layer && m_layer->Canvas) DrawOn(*m_layer->Canvas, m_layer->View);
}

void TKVRShapeObject::DrawOn(QPainter& canvas, const TMapView& view) {
    Handled = false;
    if (OnDraw) OnDraw(this, canvas, Handled, view);
}

void TKVRShapeObject::DrawLabel(QPainter&, const TMapView&) {}

void TKVRShapeObject::DrawShape(QPainter& canvas, const TMapView&, TGraphicStyles& style) {
    canvas.setBrush(style.Brush.ToQBrush());
    canvas.setPen(style.Pen.ToQPen());
}

void TKVRShapeObject::DrawLabelAt(double angle, QPainter& canvas, QPoint point) {
    if (m_shapeType == stNull) return;
    TGraphicStyles& style = Styles();
    style.Labels.Rotation = int(std::nearbyint(angle));
    style.Labels.DrawLabel(style.MarkerSize, point, canvas);
}

void TKVRShapeObject::FlashShape(int, int, const TMapView&, QPainter&) {}

void TKVRPointShape::DrawOn(QPainter& canvas, const TMapView& view) { TKVRShapeObject::DrawOn(canvas, view); }
void TKVRPointShape::DrawShape(QPainter& canvas, const TMapView& view, TGraphicStyles& style) {
    TKVRShapeObject::DrawShape(canvas, view, style);
}
void TKVRPointShape::DrawLabel(QPainter&, const TMapView&) {}
void TKVRManyPointsShape::DrawOn(QPainter& canvas, const TMapView& view) { TKVRShapeObject::DrawOn(canvas, view); }
void TKVRManyPointsShape::DrawLabel(QPainter&, const TMapView&) {}
void TKVRMultiPointShape::DrawOn(QPainter& canvas, const TMapView& view) { TKVRShapeObject::DrawOn(canvas, view); }
void TKVRLineShape::DrawOn(QPainter& canvas, const TMapView& view) { TKVRShapeObject::DrawOn(canvas, view); }
void TKVRLineShape::DrawShape(QPainter& canvas, const TMapView& view, TGraphicStyles& style) {
    TKVRShapeObject::DrawShape(canvas, view, style);
}
void TKVRLineShape::DrawArrow(QPainter&, QPoint, QPoint) {}
void TKVRPolygonShape::DrawOn(QPainter& canvas, const TMapView& view) { TKVRShapeObject::DrawOn(canvas, view); }
void TKVRPolygonShape::DrawShape(QPainter& canvas, const TMapView& view, TGraphicStyles& style) {
    TKVRShapeObject::DrawShape(canvas, view, style);
}

void TKVRShapeList::Draw() {
    if (Canvas) DrawOn(*Canvas, View);
}

bool TKVRShapeList::DrawOn(QPainter&, const TMapView&) {
    if (!Visible) return false;
    if (OnBeforeDraw) OnBeforeDraw(this);
    return false;
}

void TKVRShapeList::DrawShape(TKVRShapeObject* shape) {
    if (shape && Canvas && View.UnitsPerPixelX != 0.0 && View.UnitsPerPixelY != 0.0 && shape->GetVisible())
        shape->DrawOn(*Canvas, View);
}

void TKVRShapeList::DrawInRect(const TDoubleRect& r, TDoubleRect& u) { u = r; }

void TKVRShapeList::SetDisplayPercent(int v) {
    DisplayPercent = v;
    Progressive = v > 0;
}

int TKVRShapeList::BlinkShape(TKVRShapeObject*, int, bool, int) { return 1; }

int TKVRShapeList::BlinkShapeAt(int i, int n, bool select, int pause) {
    TKVRShapeObject* shape = ShapeAt(i);
    if (!shape || !shape->GetVisible()) return -1;
    return BlinkShape(shape, n, select, pause);
}
