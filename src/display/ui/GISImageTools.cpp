// The map canvas's side of the mouse tools: it hosts the tool state machine
// (view, conversions, layers, redraws, cursors and events), hands it Qt's
// mouse events, and paints the feedback the machine describes over the map.
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEngine>

#include <cmath>

#include "display/ui/CanvasCursors.h"
#include "display/ui/CanvasToolHost.h"
#include "display/ui/GISImage.h"

namespace {
QColor ModelColor(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
} // namespace

void TKVRGISImage::InitTools() {
    m_toolHost = std::make_unique<TCanvasToolHost>(*this);
    m_tools = std::make_unique<TMapToolMachine>(*m_toolHost);
    setMouseTracking(true);
    m_tools->SetMode(moDefault);
}

TMode TKVRGISImage::Mode() const { return m_tools->Mode(); }
bool TKVRGISImage::ModeCursorOff() const { return m_tools->ModeCursorOff(); }
void TKVRGISImage::SetModeCursorOff(bool value) { m_tools->SetModeCursorOff(value); }
int TKVRGISImage::DrawingShapeKind() const { return m_tools->DrawingShapeKind(); }
TDoublePoint TKVRGISImage::MouseMapPosition() const { return m_tools->MouseMapPosition; }
TDoublePoint TKVRGISImage::MouseDisplayPosition() const { return m_tools->MouseDisplayPosition; }
bool TKVRGISImage::DrawingStartPoint(TDoublePoint& point) const { return m_tools->DrawingStart(point); }

void TKVRGISImage::SetMode(TMode value) {
    m_tools->Settings = ToolSettings();
    m_tools->SetMode(value);
}

int TKVRGISImage::PickShapeAt(bool showVertices, int x, TKVRShapeList* layer, int y) {
    m_tools->Settings = ToolSettings();
    return m_tools->PickShapeAt(showVertices, x, layer, y);
}
TNodeHit TKVRGISImage::PickNode(int x, int y) {
    m_tools->Settings = ToolSettings();
    return m_tools->PickNode(x, y);
}
TNodeHit TKVRGISImage::PickEdge(int x, int y) {
    m_tools->Settings = ToolSettings();
    return m_tools->PickEdge(x, y);
}
bool TKVRGISImage::SelectAt(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    m_tools->Settings = ToolSettings();
    return m_tools->SelectAt(button, shift, x, y);
}
void TKVRGISImage::SelectInRect(const QRect& rect) { m_tools->SelectInRect(rect); }
void TKVRGISImage::FinishShape() { m_tools->FinishShape(); }

TToolSettings TKVRGISImage::ToolSettings() const {
    TToolSettings s;
    s.PickNodeRadius = PickNodeRadius;
    s.ArrowSize = ArrowSize;
    s.ShowCrossHairs = ShowCrossHairs;
    s.IDSelectedOnly = IDSelectedOnly;
    s.BlinkSelection = BlinkSelection;
    return s;
}

void TKVRGISImage::ShiftToolStart(QPoint shift) { m_tools->ShiftStart(shift); }
void TKVRGISImage::ShapeGoneFromTools(const TKVRShapeObject* shape) {
    if (m_tools) m_tools->ShapeGone(shape);
}
void TKVRGISImage::LayerGoneFromTools(const TKVRShapeList* layer) {
    if (m_tools) m_tools->LayerGone(layer);
}

// ---------------------------------------------------------------------------
// Qt's mouse events, in client coordinates

namespace {
QPoint ClientPoint(const TKVRGISImage& canvas, const QPointF& position) {
    return position.toPoint() - canvas.contentsRect().topLeft();
}
} // namespace

void TKVRGISImage::mousePressEvent(QMouseEvent* event) {
    m_tools->Settings = ToolSettings();
    const QPoint p = ClientPoint(*this, event->position());
    m_tools->MouseDown(event->button(), event->buttons(), event->modifiers(), p.x(), p.y());
}

void TKVRGISImage::mouseMoveEvent(QMouseEvent* event) {
    m_tools->Settings = ToolSettings();
    const QPoint p = ClientPoint(*this, event->position());
    m_tools->MouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
}

void TKVRGISImage::mouseReleaseEvent(QMouseEvent* event) {
    m_tools->Settings = ToolSettings();
    const QPoint p = ClientPoint(*this, event->position());
    m_tools->MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

void TKVRGISImage::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt's double click stands for the second press: the double click runs
    // first, then the press, and the release that follows is swallowed.
    m_tools->Settings = ToolSettings();
    m_tools->DblClick();
    const QPoint p = ClientPoint(*this, event->position());
    m_tools->MouseDown(event->button(), event->buttons(), event->modifiers(), p.x(), p.y());
}

void TKVRGISImage::enterEvent(QEnterEvent* event) {
    const QPoint p = ClientPoint(*this, event->position());
    m_tools->Settings = ToolSettings();
    m_tools->MouseEnter(p.x(), p.y());
    QFrame::enterEvent(event);
}

void TKVRGISImage::leaveEvent(QEvent* event) {
    m_tools->MouseLeave();
    QFrame::leaveEvent(event);
}

// ---------------------------------------------------------------------------
// Feedback

void TKVRGISImage::DrawDistanceToBack(QPoint from, QPoint to, QPoint corner1, QPoint corner2) {
    EnsureBackBitmap(false);
    QColor color = ModelColor(m_color);
    if (m_color == 0) color = Qt::white;
    // The kept line is drawn in the colour that shows on the background.
    const QColor ink(255 - color.red(), 255 - color.green(), 255 - color.blue());
    m_backPainter.save();
    m_backPainter.setPen(QPen(ink, 1));
    m_backPainter.setBrush(ink);
    m_backPainter.drawLine(from, to);
    const QPoint triangle[3] = {corner1, corner2, to};
    m_backPainter.drawPolygon(triangle, 3);
    m_backPainter.restore();
    update();
}

void TKVRGISImage::PaintToolOverlay(QPainter& painter) {
    const TMapToolMachine& t = *m_tools;
    QColor color = m_color == 0 ? QColor(Qt::white) : ModelColor(m_color);
    // Feedback drawn in the background colour with XOR shows on any picture;
    // where the engine has no raster operations its inverse is drawn instead.
    const bool xorDrawing = painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    if (xorDrawing) painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    else color = QColor(255 - color.red(), 255 - color.green(), 255 - color.blue());
    painter.save();
    QPen pen(color, 1);
    painter.setBrush(Qt::NoBrush);
    switch (t.Band()) {
    case TMapToolMachine::TBand::Dotted:
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(t.BandRect());
        break;
    case TMapToolMachine::TBand::Solid:
        painter.setPen(pen);
        painter.drawRect(t.BandRect());
        break;
    case TMapToolMachine::TBand::Ellipse:
        painter.setPen(pen);
        painter.drawEllipse(t.BandRect());
        break;
    default: break;
    }
    pen.setStyle(Qt::SolidLine);
    painter.setPen(pen);
    if (t.DistanceShown()) {
        painter.drawLine(t.StartPoint(), t.PreviousPosition());
        const QPoint triangle[3] = {t.ArrowCorner1(), t.ArrowCorner2(), t.PreviousPosition()};
        painter.setBrush(color);
        painter.drawPolygon(triangle, 3);
        painter.setBrush(Qt::NoBrush);
    }
    if (t.ShapeInProgress()) {
        // The figure digitised so far, in the current view.
        QPolygon line;
        if (auto* shape = dynamic_cast<TKVRManyPointsShape*>(t.ProgressShape())) {
            if (const TKVRShapePointArray* part = shape->Part(shape->PartCount() - 1)) {
                for (int i = 0; i < part->Count(); ++i) {
                    const TDoublePoint p = part->GetVertexXY(i);
                    line << ViewToPixel(m_view, p.X, p.Y);
                }
            }
        }
        // The segment to the mouse starts at the last vertex, which a redraw
        // at another scale has moved from where it was clicked.
        if (t.SegmentShown()) painter.drawLine(line.isEmpty() ? t.StartPoint() : line.last(), t.PreviousPosition());
        // The back bitmap may hold the figure too (a line's first segment is
        // drawn there, and any redraw draws the whole shape): XOR over that copy
        // would wipe it out, so it is drawn over the picture in the colour that
        // shows on the background.
        if (!line.isEmpty()) {
            const QColor back = m_color == 0 ? QColor(Qt::white) : ModelColor(m_color);
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setPen(QPen(QColor(255 - back.red(), 255 - back.green(), 255 - back.blue()), 1));
            painter.drawPolyline(line);
            painter.restore();
        }
    }
    if (t.NodeDragShown()) {
        const std::vector<QPoint> line = t.NodeDragLine();
        painter.drawPolyline(line.data(), int(line.size()));
    }
    if (TKVRShapeObject* dragged = t.DraggedShape()) {
        TMapView view = m_view;
        view.OffsetX += t.DragOffset().x();
        view.OffsetY += t.DragOffset().y();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        dragged->DrawOn(painter, view);
        if (xorDrawing) painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    }
    if (t.CrossHairsShown()) {
        const QPoint c = t.CrossHairs();
        painter.setPen(pen);
        painter.drawLine(0, c.y(), ClientWidth(), c.y());
        painter.drawLine(c.x(), 0, c.x(), ClientHeight());
    }
    painter.restore();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}
