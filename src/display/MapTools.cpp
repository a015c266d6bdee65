/*
 * Turns mouse presses, moves and releases on the map canvas into tool actions such as selecting,
 * zooming, panning, measuring, editing vertices and drawing shapes. A press stores the start pixel
 * and prepares the mode's state, moves update that state for the feedback drawing, and the release
 * carries out the action through ReleaseByMode. Canvas, layers and current shape are reached
 * through m_host, and in many modes a true result from Fire skips the built-in action. In m_start
 * and m_previous the pixel (-1, -1) means no position. A digitised line or polygon grows over
 * several clicks and is tracked by m_progressShape until it is finished, removed or reported gone.
 */
#include "display/MapTools.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/ShapeFunctions.h"
#include "model/ShapeOverlap.h"

namespace {

// Indexed by the numeric value of TMode, so the rows must stay in the order of the enumeration,
// with moNone last. A mode added in the middle needs its row at the same place, or the later modes
// get the wrong cursor.
const TModeCursor kCursors[] = {
    {"", 0},                // moDefault: the cross
    {"", 0},                // moCross
    {"CUTLINE", -1458},     // moCut
    {"ZOOMIN", -1445},      // moZoomIn
    {"ZOOMOUT", -1446},     // moZoomOut
    {"OpenHand", -1451},    // moPan
    {"OpenHand", -1451},    // moOpenHand
    {"CloseHand", -1452},   // moCloseHand
    {"IDShape", -1447},     // moIDShape
    {"IDPoint", -1448},     // moIDPoint
    {"Distance", -1449},    // moDistance
    {"Pick", -1454},        // moPick
    {"NodeAdd", -1455},     // moNodeAdd
    {"NodePick", -1456},    // moNodePick
    {"NodeDelete", -1453},  // moNodeDelete
    {"NEWRECT", -1460},     // moNewRect
    {"NewEllipse", -1459},  // moNewEllipse
    {"NewLine", -1461},     // moNewLine
    {"NewPolygon", -1462},  // moNewPolygon
    {"NewPoint", -1463},    // moNewPoint
    {"", 0},                // moNone
};

// Compares each axis on its own with a tolerance of 1e-7 map units, so two points 1e-8 apart in X
// and equal in Y count as one.
bool SamePoint(const TDoublePoint& a, const TDoublePoint& b) {
    return std::abs(a.X - b.X) <= 1e-7 && std::abs(a.Y - b.Y) <= 1e-7;
}

// Vertices that differ from the one before them (the first always counts),
// a closing vertex equal to the first left out.
int DistinctVertices(const TKVRShapePointArray& part) {
    // Each vertex is compared with all those kept so far, not just its neighbour, so a closing
    // vertex or a return to an earlier corner adds nothing: A, B, A, C gives 3. The cost grows
    // with the square of the vertex count.
    std::vector<TDoublePoint> seen;
    for (int i = 0; i < part.Count(); ++i) {
        const TDoublePoint p = part.GetVertexXY(i);
        if (std::none_of(seen.begin(), seen.end(), [&](const TDoublePoint& q) { return SamePoint(p, q); }))
            seen.push_back(p);
    }
    return int(seen.size());
}

// Gives the shape as an editable list of parts, or null for a null pointer, a point or another
// type. Callers use the null result as their test for having vertices to edit.
TKVRManyPointsShape* Parted(TKVRShapeObject* shape) {
    if (!shape || (shape->ShapeType() != stLine && shape->ShapeType() != stPolygon)) return nullptr;
    return dynamic_cast<TKVRManyPointsShape*>(shape);
}

QRect Normalized(QPoint a, QPoint b) {
    // The two-point constructor of QRect includes both corners, so right() and bottom() return the
    // larger coordinates unchanged. SelectInRect reads them back that way.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// Stores the value in the first column whose name matches without regard to case. A shape without
// a layer or record, or a layer without such a column, is left as it is with no error, so measure
// columns are optional.
void WriteCell(TKVRShapeObject* shape, const char* name, double value) {
    TKVRShapeList* layer = shape->Layer();
    if (!layer || !shape->Record()) return;
    const QStringList& names = layer->FieldNames();
    for (int column = 0; column < names.size(); ++column)
        if (names[column].compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            shape->SetFieldValue(column, value);
            return;
        }
}

// Fills the measure columns of a finished polygon or line.
void WriteMeasures(TKVRShapeObject* shape) {
    if (auto* polygon = dynamic_cast<TKVRPolygonShape*>(shape)) {
        // Both cached figures are zeroed before the calls below, so that nothing computed for an
        // earlier set of vertices is carried into the record.
        polygon->AreaCache = 0;
        polygon->PerimeterCache = 0;
        WriteCell(shape, "AREA", polygon->PolygonArea());
        WriteCell(shape, "PERIMETER", polygon->PolygonPerimeter());
    } else if (auto* line = dynamic_cast<TKVRLineShape*>(shape)) {
        WriteCell(shape, "PERIMETER", line->LineLength());
    }
}

} // namespace

// The clamp keeps the index inside the table: a mode value below 0 gets the first row and one
// above moNone gets the last.
TModeCursor ModeCursor(TMode mode) { return kCursors[std::clamp(int(mode), 0, int(moNone))]; }

// Built once, on the first call, and shared afterwards. Rows with the same number are listed once,
// so the hand cursor used by both moPan and moOpenHand appears a single time.
const std::vector<TModeCursor>& CanvasCursorList() {
    static const std::vector<TModeCursor> list = [] {
        std::vector<TModeCursor> out;
        for (const TModeCursor& c : kCursors)
            if (c.Name[0] && std::none_of(out.begin(), out.end(), [&](const TModeCursor& o) { return o.Number == c.Number; }))
                out.push_back(c);
        // The two hot cursors belong to no mode of their own, so they are missing from the table
        // and are added by hand. MouseMove shows them while the pointer is over something that can
        // be edited.
        out.push_back({"NodeAddHot", -1465});
        out.push_back({"NodeDeleteHot", -1464});
        return out;
    }();
    return list;
}

// Modes that draw no new shape give 0. SetMode stores the result in m_drawingShapeKind.
int DrawingShapeKindOf(TMode mode) {
    switch (mode) {
    case moNewRect: return 4;
    case moNewEllipse: return 3;
    case moNewLine: return 2;
    case moNewPolygon: return 5;
    case moNewPoint: return 1;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Modes and cursors

void TMapToolMachine::SetCursor(const QString& name) {
    // The name is kept as well as passed on because it also serves as state: PickAtPress and
    // ReleaseByMode read m_cursor to learn whether the pointer is over a vertex or an edge.
    m_cursor = name;
    m_host.SetToolCursor(name);
}

void TMapToolMachine::ApplyModeCursor(TMode mode) { SetCursor(QString::fromLatin1(ModeCursor(mode).Name)); }

// Ends whatever the old mode had under way before the new one takes over. A shape in progress is
// finished if it has enough vertices and removed otherwise, so calling this in the middle of a
// drawing ends the drawing even when the mode stays the same.
void TMapToolMachine::SetMode(TMode mode) {
    // Read before m_mode changes, because the start pixel is dropped only on leaving a drawing
    // mode. Other changes, such as from moPan to moCloseHand, keep it.
    const bool wasDrawing = IsDrawingMode(m_mode);
    if (m_inProgress) AbandonShapeInProgress();
    m_inProgress = false;
    m_crossShown = false;
    // While mode cursors are off, both the cursor and the drawing kind keep their former values;
    // the mode itself still changes.
    if (!m_modeCursorOff) {
        ApplyModeCursor(mode);
        m_drawingShapeKind = DrawingShapeKindOf(mode);
    }
    if (wasDrawing) m_start = QPoint(-1, -1);
    m_hasDrawingStart = false;
    m_mode = mode;
    m_host.UpdateFeedback();
}

void TMapToolMachine::SetModeCursorOff(bool value) {
    m_modeCursorOff = value;
    // The flag is already set here, so this call leaves the cursor alone and just resets the state
    // of the current mode, which also ends a shape in progress.
    if (value) SetMode(m_mode);
}

// Must run before Fire and before the mode handlers, since the edits take their coordinates from
// these two members and not from the pixel arguments.
void TMapToolMachine::UpdatePositions(int x, int y) {
    MouseMapPosition = m_host.ToolScreenToMap(x, y);
    MouseDisplayPosition = m_host.ToolScreenToMapRaw(x, y);
}

// ---------------------------------------------------------------------------
// Press

void TMapToolMachine::MouseDown(Qt::MouseButton button, Qt::MouseButtons, Qt::KeyboardModifiers shift, int x, int y) {
    // MouseUp ignores a release unless this flag is set, so a release without a press on the
    // canvas does nothing.
    m_mouseDown = true;
    m_wasLeft = button == Qt::LeftButton;
    if (m_host.ScrollingOn()) {
        // A press on a scroll button returns before any tool sees it. m_scrollPressed then keeps
        // MouseMove from treating the movement as a drag and sends MouseUp down its scrolling
        // branch.
        const int code = m_host.ScrollButtonUnder(x, y);
        if (code != 0) {
            m_scrollPressed = true;
            m_host.ScrollButtonPushed(code, true);
            return;
        }
    }
    UpdatePositions(x, y);
    m_previous = QPoint(x, y);
    Fire(TToolEvent::MouseDown, button, shift, x, y);
    if (button != Qt::LeftButton) return;
    switch (m_mode) {
    case moDefault:
    case moCross:
    case moZoomIn:
    case moIDShape: m_start = QPoint(x, y); break;
    case moNewRect:
    case moNewEllipse:
        // The start is held twice: as a pixel for the rubber band and as a map point in
        // m_drawingStart.
        m_start = QPoint(x, y);
        m_drawingStart = MouseMapPosition;
        m_hasDrawingStart = true;
        break;
    case moCut: SetCursor(QStringLiteral("CUTLINE")); break;
    case moPan:
    case moOpenHand:
        // The closed hand is a mode of its own that lasts for the drag; the release switches to
        // moOpenHand. The offset is cleared so that MouseMove adds up this drag alone.
        SetMode(moCloseHand);
        SetCursor(QStringLiteral("CloseHand"));
        m_offset = QPoint(0, 0);
        break;
    case moDistance:
        m_start = QPoint(x, y);
        // m_distanceDrawn tells the release whether a move has already computed the arrow head. It
        // starts false so that a click without movement still gets one.
        m_freshDistance = true;
        m_distanceDrawn = false;
        Fire(TToolEvent::Distance, button, shift, x, y);
        break;
    case moPick:
    case moNodeAdd:
    case moNodeDelete: PickAtPress(shift, x, y); break;
    case moNodePick: {
        if (Fire(TToolEvent::NodePick, button, shift, x, y)) break;
        TKVRShapeObject* current = m_host.Current();
        if (!current) break;
        // The undo step is taken at the press because a point shape is moved directly during the
        // drag; by the release its old position would be lost.
        m_host.PushUndo();
        m_nodeDrag = false;
        if (TKVRManyPointsShape* shape = Parted(current)) {
            const TNodeHit hit = PickNode(x, y);
            if (hit.Part < 0 || hit.Vertex < 0) break;
            // No null test is needed here, as PickNode reports a part index only for a part it
            // could read.
            const TKVRShapePointArray* part = shape->Part(hit.Part);
            const int v = hit.Vertex, last = part->Count() - 1;
            int prev, next;
            if (current->ShapeType() == stPolygon) {
                // The first and last vertices of a ring coincide, so the neighbour across the seam
                // is one step further in. For A B C D A, last is 4: vertex 0 has neighbours 3 and
                // 1, and so has vertex 4. The max and min keep the index valid in a part with a
                // single vertex.
                prev = v == 0 ? std::max(0, last - 1) : v - 1;
                next = v == last ? std::min(1, last) : v + 1;
            } else if (v == 0) {
                // An end of a line has one real neighbour. The vertex stands in for the other,
                // which shrinks that half of the dragged outline to a point.
                prev = v;
                next = std::min(1, last);
            } else if (v == last) {
                prev = v;
                next = v - 1;
            } else {
                prev = v - 1;
                next = v + 1;
            }
            const TMapView& view = m_host.ToolView();
            const auto pixel = [&](int i) {
                const TDoublePoint p = part->GetVertexXY(i);
                return ViewToPixel(view, p.X, p.Y);
            };
            m_nodePart = hit.Part;
            m_nodeVertex = v;
            // Pixels are enough for the preview: during the drag just m_nodePixel changes, and the
            // vertex itself is written by ReleaseNodePick.
            m_nodePrev = pixel(prev);
            m_nodePixel = pixel(v);
            m_nodeNext = pixel(next);
            m_nodeDrag = true;
        }
        m_moved = false;
        break;
    }
    case moNewLine:
    case moNewPolygon:
        // After a double click the shape is already finished. A press that comes before the flag
        // is cleared must not begin another one.
        if (m_finished) break;
        // Between clicks m_start holds the last vertex placed, so it is set here just for the
        // first vertex.
        if (!m_inProgress) {
            m_start = QPoint(x, y);
            m_drawingStart = MouseMapPosition;
            m_hasDrawingStart = true;
        }
        break;
    default: break;
    }
    m_host.UpdateFeedback();
}

void TMapToolMachine::PickAtPress(Qt::KeyboardModifiers shift, int x, int y) {
    // A hot cursor means the pointer is over a vertex or edge of the current shape. Picking again
    // could change the current shape before the release edits it.
    if (m_cursor == QLatin1String("NodeAddHot") || m_cursor == QLatin1String("NodeDeleteHot")) return;
    if (Fire(TToolEvent::Pick, Qt::LeftButton, shift, x, y)) return;
    m_start = QPoint(x, y);
    m_host.UnselectAll(shift);
    // The active layer is tried first, then the layers from the highest index down to 0, stopping
    // at the first hit. PickShapeAt makes the hit shape current and its layer active.
    int index = PickShapeAt(true, x, m_host.ActiveLayer(), y);
    for (int i = m_host.ShapeLayerCount() - 1; index < 0 && i >= 0; --i)
        index = PickShapeAt(true, x, m_host.ShapeLayer(i), y);
    if (index < 0) {
        m_host.SetCurrent(nullptr);
        m_host.SetActiveLayer(nullptr, true);
        // With nothing under the pointer there is no shape to edit, so adding or deleting vertices
        // falls back to picking.
        SetMode(moPick);
    }
    m_moved = false;
    if (m_mode == moPick) {
        m_offset = QPoint(0, 0);
        return;
    }
    if (Parted(m_host.Current())) {
        const TNodeHit hit = PickEdge(x, y);
        if (!hit.OnEdge && !hit.Inside) return;
    }
    m_offset = QPoint(0, 0);
}

// ---------------------------------------------------------------------------
// Move

void TMapToolMachine::ComputeArrow(int x, int y) {
    const double a = std::atan2(double(m_start.y() - y), double(x - m_start.x()));
    const double s = Settings.ArrowSize, q = std::numbers::pi / 8;
    m_arrow1 = QPoint(int(std::lround(x - std::cos(-(a + q)) * s)), int(std::lround(y - std::sin(-(a + q)) * s)));
    m_arrow2 = QPoint(int(std::lround(x - std::cos(-(a - q)) * s)), int(std::lround(y - std::sin(-(a - q)) * s)));
}

void TMapToolMachine::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y) {
    // Over a scroll button a plain move shows the arrow and stops there, without firing an event.
    // Once the pointer leaves the button, the cursor of the mode is put back.
    if (m_host.ScrollingOn() && buttons == Qt::NoButton) {
        if (m_host.ScrollButtonUnder(x, y) != 0) {
            SetCursor(QStringLiteral("arrow"));
            return;
        }
        if (m_cursor == QLatin1String("arrow")) ApplyModeCursor(m_mode);
    }
    UpdatePositions(x, y);
    Fire(TToolEvent::MouseMove, Qt::NoButton, shift, x, y);
    bool feedback = false;
    // A drag counts only if the press was made here with the left button and not on a scroll
    // button.
    if ((buttons & Qt::LeftButton) && m_mouseDown && m_wasLeft && !m_scrollPressed) {
        feedback = true;
        switch (m_mode) {
        case moNewRect: Fire(TToolEvent::Distance, Qt::LeftButton, shift, x, y); break;
        // Adds the step since the last event. As m_previous is renewed at the end of each move,
        // the sum is the whole displacement since the press: steps of (3, 0) and (4, 2) give (7,
        // 2).
        case moCloseHand: m_offset += QPoint(x, y) - m_previous; break;
        case moDistance:
            m_freshDistance = false;
            ComputeArrow(x, y);
            m_distanceDrawn = true;
            Fire(TToolEvent::Distance, Qt::LeftButton, shift, x, y);
            break;
        case moPick:
            if (TKVRShapeObject* current = m_host.Current()) {
                // The vertices stay untouched while dragging; the offset serves the preview and
                // ReleasePick writes the new coordinates. That is why its undo step can wait until
                // the release.
                m_offset += QPoint(x, y) - m_previous;
                m_moved = true;
                current->ShowVertices = true;
            }
            break;
        case moNodePick:
            if (TKVRShapeObject* current = m_host.Current()) {
                if (auto* point = dynamic_cast<TKVRPointShape*>(current); point && current->ShapeType() == stPoint) {
                    // A point follows the pointer in the data itself, unlike a vertex of a line or
                    // polygon, which moves as a pixel until the button is released.
                    point->SetXY(MouseDisplayPosition.X, MouseDisplayPosition.Y);
                    m_moved = true;
                } else if (m_nodeDrag) {
                    m_nodePixel = QPoint(x, y);
                    m_moved = true;
                }
            }
            break;
        case moNewEllipse:
        case moNewLine:
        case moNewPolygon: Fire(TToolEvent::Distance, Qt::LeftButton, shift, x, y); break;
        default: break;
        }
    } else if (buttons == Qt::NoButton) {
        if (m_mode == moPick || m_mode == moNodePick || m_mode == moNodeDelete) {
            const TNodeHit hit = PickNode(x, y);
            // The vertex index is the test, not the part index, because a hit on a point shape
            // sets Vertex to 0 and leaves Part unset.
            if (hit.Vertex < 0) {
                if (m_mode == moNodeDelete) {
                    if (m_cursor != QLatin1String("NodeDelete")) SetCursor(QStringLiteral("NodeDelete"));
                } else {
                    // Hovering switches between moPick and moNodePick by direct assignment, so the
                    // resets in SetMode do not run each time the pointer crosses a vertex. The
                    // next press then either drags the vertex or picks a shape.
                    m_mode = moPick;
                    if (m_cursor != QLatin1String("Pick")) SetCursor(QStringLiteral("Pick"));
                }
            } else if (m_mode == moNodeDelete) {
                if (m_cursor != QLatin1String("NodeDeleteHot")) SetCursor(QStringLiteral("NodeDeleteHot"));
            } else {
                m_mode = moNodePick;
                if (m_cursor != QLatin1String("NodePick")) SetCursor(QStringLiteral("NodePick"));
            }
        } else if (m_mode == moNodeAdd && m_host.Current()) {
            const TNodeHit hit = PickEdge(x, y);
            const QString name = hit.OnEdge ? QStringLiteral("NodeAddHot") : QStringLiteral("NodeAdd");
            if (m_cursor != name) SetCursor(name);
        }
    }
    if (IsDrawingMode(m_mode)) {
        // Drawing modes need a repaint on every move, with or without a button held, because the
        // cross hairs and the open segment follow the pointer.
        if (Settings.ShowCrossHairs) m_crossShown = true;
        feedback = true;
    }
    m_previous = QPoint(x, y);
    if (feedback) m_host.UpdateFeedback();
}

void TMapToolMachine::MouseEnter(int x, int y) {
    if (IsDrawingMode(m_mode) && Settings.ShowCrossHairs) {
        // Gives the cross hairs a position at once, before the first move arrives.
        m_previous = QPoint(x, y);
        m_crossShown = true;
        m_host.UpdateFeedback();
    }
}

void TMapToolMachine::MouseLeave() {
    if (IsDrawingMode(m_mode) && Settings.ShowCrossHairs && m_crossShown) {
        m_crossShown = false;
        m_host.UpdateFeedback();
    }
}

// ---------------------------------------------------------------------------
// Release

void TMapToolMachine::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (!m_mouseDown) return;
    m_mouseDown = false;
    if (m_scrollPressed) {
        m_scrollPressed = false;
        m_host.ScrollButtonPushed(0, false);
        const int code = m_host.ScrollButtonUnder(x, y);
        // Scrolling happens on release, and only if the pointer is over a scroll button at that
        // moment; sliding off before letting go cancels it.
        if (code != 0) m_host.ScrollBy(code);
        return;
    }
    UpdatePositions(x, y);
    Fire(TToolEvent::MouseUp, button, shift, x, y);
    try {
        if (button == Qt::LeftButton) ReleaseByMode(button, shift, x, y);
        // Reported after the mode's own work, so that handlers see the shape that is current as a
        // result of it. It fires for any button as long as a shape is current.
        if (m_host.Current()) Fire(TToolEvent::SelectShape, button, shift, x, y);
    } catch (...) {
        // The cleanup is repeated here because the tool may throw, for example from a redraw.
        // Without it the old pointer position would remain as if the drag were still running.
        m_previous = QPoint(-1, -1);
        m_host.UpdateFeedback();
        throw;
    }
    m_previous = QPoint(-1, -1);
    m_host.UpdateFeedback();
}

void TMapToolMachine::ReleaseByMode(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    switch (m_mode) {
    case moDefault:
    case moCross: SelectAt(button, shift, x, y); break;
    case moCut:
        ReleaseCut(x, y);
        ApplyModeCursor(m_mode);
        break;
    case moZoomIn:
        if (Fire(TToolEvent::ZoomIn, button, shift, x, y)) break;
        // m_previous holds the pixel of the last move or press, so the zoom takes place only if
        // the release comes close to where the pointer was last seen.
        if (std::abs(x - m_previous.x()) <= Settings.PickNodeRadius &&
            std::abs(y - m_previous.y()) <= Settings.PickNodeRadius) {
            // Both corners are turned into map points before ZoomTo, since the same pixels mean
            // other places once the view has changed.
            const TDoublePoint a = m_host.ToolScreenToMapRaw(m_start.x(), m_start.y());
            const TDoublePoint b = m_host.ToolScreenToMapRaw(x, y);
            m_start = QPoint(-1, -1);
            m_host.UpdateFeedback();
            m_host.ZoomTo(TDoubleRect{a.X, a.Y, b.X, b.Y});
        }
        m_start = QPoint(-1, -1);
        break;
    case moZoomOut: ReleaseZoomOut(button, shift, x, y); break;
    case moCloseHand: {
        if (Fire(TToolEvent::Grab, button, shift, x, y)) {
            m_offset = QPoint(0, 0);
            break;
        }
        const TMapView& view = m_host.ToolView();
        // d is the map point under the pixel given by the offset. If pixel 0 shows XMin at 2 units
        // per pixel, a drag of 10 pixels to the right gives d.X = XMin + 20 and dx = -20: the
        // extent moves left, so the map appears to move right.
        const TDoublePoint d = m_host.ToolScreenToMapRaw(m_offset.x(), m_offset.y());
        // A view without a scale cannot turn pixels into map units, so its extent stays where it
        // is.
        if (view.UnitsPerPixelX != 0 && view.UnitsPerPixelY != 0) {
            const double dx = view.XMin - d.X, dy = view.YMax - d.Y;
            TDoubleRect e = m_host.ToolExtent();
            e.XMin += dx;
            e.XMax += dx;
            e.YMin += dy;
            e.YMax += dy;
            m_host.SetToolExtent(e);
        }
        m_host.SetBusy(true);
        m_offset = QPoint(0, 0);
        try {
            m_host.Redraw();
        } catch (...) {
            m_host.SetBusy(false);
            throw;
        }
        m_host.SetBusy(false);
        SetMode(moOpenHand);
        break;
    }
    case moIDShape:
        if (SelectAt(button, shift, x, y)) Fire(TToolEvent::ShapeID, button, shift, x, y);
        break;
    case moDistance:
        if (!m_distanceDrawn) ComputeArrow(x, y);
        m_host.DrawDistanceToBack(m_start, QPoint(x, y), m_arrow1, m_arrow2);
        m_distanceDrawn = false;
        Fire(TToolEvent::Distance, button, shift, x, y);
        break;
    case moPick: ReleasePick(button, shift, x, y); break;
    case moNodeAdd:
        // The cursor name says that the last move found an edge; the edge is searched for again in
        // ReleaseNodeAdd to get its index.
        if (m_cursor == QLatin1String("NodeAddHot")) ReleaseNodeAdd(x, y);
        break;
    case moNodePick: ReleaseNodePick(button, shift, x, y); break;
    case moNodeDelete:
        if (m_cursor == QLatin1String("NodeDeleteHot")) ReleaseNodeDelete(x, y);
        break;
    case moNewRect:
    case moNewEllipse: ReleaseRectOrEllipse(button, shift, x, y); break;
    case moNewLine:
    case moNewPolygon:
    case moNewPoint: ReleaseDigitise(button, shift, x, y); break;
    default: break;
    }
}

void TMapToolMachine::ReleaseZoomOut(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    // A reference into the host, so each change below is at once the canvas's zoom level.
    int& level = m_host.ToolZoomLevel();
    if (level == 0) level = -1;
    bool handled = false;
    m_host.SetBusy(true);
    try {
        if (level > 0) {
            // A positive level means there is a stored box to return to. It must be read before
            // the level is lowered, while the event is fired afterwards so that handlers see the
            // new level.
            m_host.IncludeBox(m_host.ZoomHistoryAt(level));
            m_host.ClearBack();
            --level;
            handled = Fire(TToolEvent::ZoomOut, button, shift, x, y);
            if (!handled) m_host.Redraw();
        } else {
            --level;
            const QSize size = m_host.ClientSize();
            // Widens the window by a quarter on each side, which shows one and a half times the
            // width and height. For 800 x 600 the pixel box runs from (-200, -150) to (1000, 750).
            // Halves round to the even number by default, so a width of 802 gives 200.
            const int qw = int(std::nearbyint(size.width() * 0.25)), qh = int(std::nearbyint(size.height() * 0.25));
            const TDoublePoint a = m_host.ToolScreenToMapRaw(-qw, -qh);
            const TDoublePoint b = m_host.ToolScreenToMapRaw(size.width() + qw, size.height() + qh);
            m_host.ZoomTo(TDoubleRect{a.X, a.Y, b.X, b.Y});
            Fire(TToolEvent::ZoomOut, button, shift, x, y);
        }
    } catch (...) {
        m_host.SetBusy(false);
        throw;
    }
    m_host.SetBusy(false);
}

void TMapToolMachine::ReleasePick(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (Fire(TToolEvent::Pick, button, shift, x, y)) return;
    TKVRShapeObject* current = m_host.Current();
    if (!current) {
        m_moved = false;
        return;
    }
    // Taken before any coordinate is written. A click without movement leaves no undo step.
    if (m_moved) m_host.PushUndo();
    if (auto* point = dynamic_cast<TKVRPointShape*>(current); point && current->ShapeType() == stPoint) {
        if (m_moved) point->SetXY(MouseDisplayPosition.X, MouseDisplayPosition.Y);
        m_moved = false;
        m_offset = QPoint(0, 0);
        m_host.Redraw();
        // A point has a single vertex, so after picking it the next drag goes on as a vertex drag.
        SetMode(moNodePick);
        return;
    }
    if (m_moved) {
        if (TKVRManyPointsShape* shape = Parted(current)) {
            const TDoublePoint s = m_host.ToolScreenToMapRaw(m_start.x(), m_start.y());
            // The shift is the difference of two map points, from the press to the release. From
            // (100, 50) to (130, 45) every vertex moves by (30, -5). A ring stays closed because
            // its closing vertex gets the same shift.
            const double dx = MouseDisplayPosition.X - s.X, dy = MouseDisplayPosition.Y - s.Y;
            for (int p = 0; p < shape->PartCount(); ++p) {
                TKVRShapePointArray* part = shape->Part(p);
                for (int v = 0; part && v < part->Count(); ++v) {
                    const TDoublePoint q = part->GetVertexXY(v);
                    part->SetVertexXY(v, q.X + dx, q.Y + dy);
                }
            }
            shape->GeometryChanged();
        }
    }
    m_offset = QPoint(0, 0);
    m_host.Redraw();
    m_moved = false;
}

void TMapToolMachine::ReleaseNodePick(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (Fire(TToolEvent::NodePick, button, shift, x, y)) {
        m_nodeDrag = false;
        return;
    }
    if (TKVRShapeObject* current = m_host.Current()) {
        const double mx = MouseDisplayPosition.X, my = MouseDisplayPosition.Y;
        bool changed = false;
        if (auto* point = dynamic_cast<TKVRPointShape*>(current); point && current->ShapeType() == stPoint) {
            point->SetXY(mx, my);
            changed = true;
        } else if (TKVRManyPointsShape* shape = Parted(current); shape && m_nodeDrag) {
            if (TKVRShapePointArray* part = shape->Part(m_nodePart); part && m_nodeVertex < part->Count()) {
                const int last = part->Count() - 1;
                part->SetVertexXY(m_nodeVertex, mx, my);
                // A ring stays closed: its first and closing vertices move together.
                if (current->ShapeType() == stPolygon && last > 0) {
                    if (m_nodeVertex == 0) part->SetVertexXY(last, mx, my);
                    else if (m_nodeVertex == last) part->SetVertexXY(0, mx, my);
                }
                shape->GeometryChanged();
                changed = true;
            }
        }
        if (changed) {
            m_host.Redraw();
            m_host.Notify(TToolNotify::ShapeChange);
        }
    }
    m_nodeDrag = false;
    m_moved = false;
    // Back to moPick in either case, changed or not; the next hover over a vertex turns moNodePick
    // on again.
    SetMode(moPick);
    m_host.Notify(TToolNotify::EditShape);
}

void TMapToolMachine::ReleaseNodeAdd(int x, int y) {
    TKVRManyPointsShape* shape = Parted(m_host.Current());
    if (!shape) return;
    const TNodeHit hit = PickEdge(x, y);
    if (!hit.OnEdge || hit.Part < 0 || hit.Vertex < 0) return;
    m_host.SetBusy(true);
    if (TKVRShapePointArray* part = shape->Part(hit.Part)) {
        // The edge is named by its first vertex, so the new one goes one place after it: a hit on
        // the edge from 2 to 3 inserts at 3 and moves the old vertex 3 to 4.
        part->InsertXY(hit.Vertex + 1, MouseDisplayPosition.X, MouseDisplayPosition.Y);
        shape->RecountParts();
        shape->GeometryChanged();
    }
    m_host.Redraw();
    m_host.SetBusy(false);
    SetCursor(QStringLiteral("NodeAdd"));
}

void TMapToolMachine::ReleaseNodeDelete(int x, int y) {
    TKVRManyPointsShape* shape = Parted(m_host.Current());
    if (!shape) return;
    // The vertex under the cursor, else the one ending the edge under it.
    TNodeHit hit = PickNode(x, y);
    int target = hit.Vertex;
    if (target < 0) {
        hit = PickEdge(x, y);
        if (!hit.OnEdge || hit.Vertex < 0) return;
        // An edge found at v runs to v + 1, which is why the sum is a valid index in that part.
        target = hit.Vertex + 1;
    }
    TKVRShapePointArray* part = shape->Part(hit.Part);
    if (!part) return;
    const bool ring = shape->ShapeType() == stPolygon;
    const int count = part->Count();
    // A line part keeps two vertices, a ring four (three corners and the closing one).
    if (count - 1 < (ring ? 4 : 2)) return;
    m_host.SetBusy(true);
    if (ring && (target == 0 || target == count - 1)) {
        // Removing the seam of a ring takes two steps. A B C D A loses its first vertex and
        // becomes B C D A; the last one is then overwritten with the new first, giving the closed
        // ring B C D B. Either seam index leads to this same result.
        part->DeleteItem(0);
        const TDoublePoint first = part->GetVertexXY(0);
        part->SetVertexXY(part->Count() - 1, first.X, first.Y);
    } else if (target < count) {
        part->DeleteItem(target);
    }
    shape->RecountParts();
    shape->GeometryChanged();
    m_host.Redraw();
    m_host.SetBusy(false);
    SetCursor(QStringLiteral("NodeDelete"));
}

void TMapToolMachine::ReleaseCut(int x, int y) {
    TKVRShapeObject* current = m_host.Current();
    // Only lines are cut; a point has nothing to cut.
    if (!current || current->ShapeType() != stLine) return;
    auto* line = dynamic_cast<TKVRManyPointsShape*>(current);
    const TNodeHit hit = PickNode(x, y);
    if (!line || hit.Part < 0 || hit.Vertex < 0) return;
    TKVRShapePointArray* part = line->Part(hit.Part);
    // A missing part counts as zero vertices, which makes the range test below reject it before it
    // is used.
    const int v = hit.Vertex, n = part ? part->Count() : 0;
    // Both pieces keep at least two vertices: the end vertices and their neighbours are refused.
    if (v < 1 || v > n - 3) return;
    // The copy must be made before the original is shortened, as both pieces are cut from the full
    // list of vertices. The tail becomes another part of the same shape and record, not a new
    // shape.
    std::unique_ptr<TKVRShapePointArray> tail = part->Clone();
    tail->DeleteRange(0, v);
    part->KeepRange(0, v);
    line->AddPart(std::move(tail));
    line->RecountParts();
    line->GeometryChanged();
    m_host.Redraw();
}

// Clears a leftover blank row so that a new shape does not follow an empty one. Just the last
// record is looked at, and it stays if its shape has geometry or if it is not blank.
void TMapToolMachine::RemoveEmptyLastRecord(TKVRShapeList* layer) {
    const int n = layer->Records()->RecordCount();
    if (n == 0) return;
    TKVRDataRecord* record = layer->Records()->GetRecord(n - 1);
    if (!record) return;
    TKVRShapeObject* shape = record->Shape;
    if (shape && shape->HasGeometry && shape->ShapeType() != stNull) return;
    if (!record->IsBlank()) return;
    if (shape) delete shape; // the shape frees its record
    else layer->Records()->Delete(record);
}

void TMapToolMachine::ReleaseRectOrEllipse(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    const QPoint start = m_start;
    // Cleared before anything can return, so no early exit leaves an old start pixel behind; the
    // copy serves the rest of the method.
    m_start = QPoint(-1, -1);
    if (Fire(TToolEvent::AddShape, button, shift, x, y)) return;
    TKVRShapeList* layer = m_host.ActiveLayer();
    if (!layer || (layer->ShapeType != stPolygon && layer->ShapeType != stNull)) return;
    // A box without width or height would be a ring without area.
    if (start.x() < 0 || start.x() == x || start.y() == y) return;
    RemoveEmptyLastRecord(layer);
    auto part = std::make_unique<TKVRShapePointArray>();
    if (m_mode == moNewRect) {
        // Three corners are mapped from pixels and the fourth is the release position. The order
        // goes round the box and ends on the first corner again, which gives five vertices.
        const TDoublePoint a = m_host.ToolScreenToMapRaw(start.x(), start.y());
        const TDoublePoint b = m_host.ToolScreenToMapRaw(x, start.y());
        const TDoublePoint d = m_host.ToolScreenToMapRaw(start.x(), y);
        part->AddXY(a.X, a.Y);
        part->AddXY(b.X, b.Y);
        part->AddXY(MouseDisplayPosition.X, MouseDisplayPosition.Y);
        part->AddXY(d.X, d.Y);
        part->AddXY(a.X, a.Y);
    } else {
        const TDoublePoint c = m_host.ToolScreenToMapRaw(start.x(), start.y());
        // The press is the centre and the release gives both radii. A negative radius from a drag
        // to the left or downwards just changes the direction in which the outline is traced.
        const double rx = MouseDisplayPosition.X - c.X, ry = MouseDisplayPosition.Y - c.Y;
        // With a step of 10 degrees there are 36 vertices, at 0 to 350, and the first is repeated
        // to close the ring, making 37. Copying it avoids the rounding difference that computing
        // 360 degrees would bring.
        const int n = int(360 / Settings.EllipseStep);
        for (int k = 0; k < n; ++k) {
            const double t = k * Settings.EllipseStep * std::numbers::pi / 180.0;
            part->AddXY(c.X + rx * std::cos(t), c.Y + ry * std::sin(t));
        }
        const TDoublePoint first = part->GetVertexXY(0);
        part->AddXY(first.X, first.Y);
    }
    // A layer that has no shape type yet becomes a polygon layer with its first rectangle or
    // ellipse.
    layer->ShapeType = stPolygon;
    auto* polygon = new TKVRPolygonShape(layer);
    polygon->AddPart(std::move(part));
    WriteMeasures(polygon);
    m_host.DrawShapeToBack(layer, polygon);
    m_host.UpdateFeedback();
    Fire(TToolEvent::Distance, button, shift, x, y);
    m_host.AfterShapeAdded(polygon);
}

void TMapToolMachine::ReleaseDigitise(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    m_previous = QPoint(x, y);
    const bool handled = Fire(TToolEvent::AddShape, button, shift, x, y);
    // A double click has already ended the shape, and its closing release must not add a vertex or
    // start a new shape. The flag is used up here.
    if (m_finished) {
        m_finished = false;
        return;
    }
    TKVRShapeList* layer = m_host.ActiveLayer();
    if (handled || !layer) return;
    TKVRShapeObject* made = nullptr;
    const double mx = MouseDisplayPosition.X, my = MouseDisplayPosition.Y;
    // The type of the layer decides what is created, not the drawing mode: on a point layer each
    // release adds a point.
    switch (layer->ShapeType) {
    case stPoint: {
        RemoveEmptyLastRecord(layer);
        auto* point = new TKVRPointShape(layer);
        point->SetVisible(true);
        point->SetXY(mx, my);
        m_host.IncludeBox(TDoubleRect{mx, my, mx, my});
        m_host.Redraw();
        m_host.RepaintGrid(layer);
        made = point;
        break;
    }
    case stLine:
    case stPolygon: {
        // A vertex is appended only to a shape of the active layer. If another layer has become
        // active, the old shape is ended first and a new one begins.
        const bool continuing = m_inProgress && m_progressShape && m_progressShape->Layer() == layer;
        if (continuing) {
            auto* shape = static_cast<TKVRManyPointsShape*>(m_progressShape);
            shape->AddPointToPart(shape->PartCount() - 1, mx, my);
            made = shape;
        } else {
            if (m_inProgress) AbandonShapeInProgress();
            RemoveEmptyLastRecord(layer);
            const TDoublePoint s = m_host.ToolScreenToMapRaw(m_start.x(), m_start.y());
            // The new shape starts at m_start (after an abandoned shape, its last vertex).
            m_drawingStart = m_host.ToolScreenToMap(m_start.x(), m_start.y());
            m_hasDrawingStart = true;
            auto part = std::make_unique<TKVRShapePointArray>();
            // The first vertex comes from the press and the second from this release. A plain
            // click puts both at the same spot; ShapeInProgressValid counts them as one.
            part->AddXY(s.X, s.Y);
            part->AddXY(mx, my);
            TKVRManyPointsShape* shape = nullptr;
            if (layer->ShapeType == stLine) shape = new TKVRLineShape(layer);
            else shape = new TKVRPolygonShape(layer);
            shape->AddPart(std::move(part));
            if (layer->ShapeType == stLine) m_host.DrawShapeToBack(layer, shape);
            m_progressShape = shape;
            m_progressLayer = layer;
            m_inProgress = true;
            made = shape;
        }
        // The vertex just placed becomes the start of the segment that follows the pointer to the
        // next click.
        m_start = QPoint(x, y);
        break;
    }
    default: break;
    }
    Fire(TToolEvent::Distance, button, shift, x, y);
    if (made || layer->ShapeCount() > 0) m_host.AfterShapeAdded(made ? made : layer->ShapeAt(layer->ShapeCount() - 1));
}

void TMapToolMachine::DblClick() {
    if (m_mode != moNewLine && m_mode != moNewPolygon) return;
    FinishShape();
    // Set after the shape is ended, so that the release of the double click is swallowed by
    // ReleaseDigitise.
    m_finished = true;
}

// ---------------------------------------------------------------------------
// Finishing and abandoning a digitised shape

bool TMapToolMachine::ShapeInProgressValid() const {
    auto* shape = dynamic_cast<TKVRManyPointsShape*>(m_progressShape);
    if (!shape || shape->PartCount() == 0 || !shape->Part(0)) return false;
    const int distinct = DistinctVertices(*shape->Part(0));
    return shape->ShapeType() == stPolygon ? distinct >= 3 : distinct >= 2;
}

void TMapToolMachine::RemoveShapeInProgress() {
    TKVRShapeObject* shape = m_progressShape;
    TKVRShapeList* layer = m_progressLayer;
    // The members are cleared before the shape is removed, so they do not refer to it while the
    // layer takes it away. The layer test skips a shape that has since moved elsewhere.
    m_progressShape = nullptr;
    m_progressLayer = nullptr;
    m_inProgress = false;
    if (shape && layer && shape->Layer() == layer) layer->RemoveShape(shape);
}

void TMapToolMachine::AbandonShapeInProgress() {
    if (!m_progressShape) {
        m_inProgress = false;
        return;
    }
    if (ShapeInProgressValid()) FinishShape();
    else {
        RemoveShapeInProgress();
        m_host.Redraw();
    }
}

void TMapToolMachine::FinishShape() {
    // The shape's own layer has priority, as the active layer may have changed while drawing.
    TKVRShapeList* layer = m_progressLayer ? m_progressLayer : m_host.ActiveLayer();
    if (!layer) return;
    TKVRShapeObject* shape = m_progressShape;
    if (shape && shape->Layer() == layer) {
        if (!ShapeInProgressValid()) {
            RemoveShapeInProgress();
        } else {
            if (shape->ShapeType() == stPolygon) {
                auto* polygon = static_cast<TKVRManyPointsShape*>(shape);
                const TDoublePoint first = polygon->Part(0)->GetVertexXY(0);
                // The ring is open while it is drawn. It is closed here by repeating its first
                // vertex, and this must come before the measures are written so that they cover
                // the closing side.
                polygon->AddPointToPart(0, first.X, first.Y);
            }
            WriteMeasures(shape);
            shape->GeometryChanged();
        }
    }
    m_progressShape = nullptr;
    m_progressLayer = nullptr;
    m_start = QPoint(-1, -1);
    // Runs even if the shape was removed: the layer is still there, and its extent is added to
    // that of the canvas before the redraw.
    m_host.IncludeBox(layer->GetExtent());
    m_inProgress = false;
    m_host.Redraw();
    m_host.UpdateFeedback();
}

// ---------------------------------------------------------------------------
// Picking and selecting

int TMapToolMachine::PickShapeAt(bool showVertices, int x, TKVRShapeList* layer, int y) {
    if (!layer) layer = m_host.ShapeLayer(0);
    if (!layer) return -1;
    if (!layer->Visible || !layer->ToolTarget) return -1;
    if (layer->ShapeType != stPoint && layer->ShapeType != stLine && layer->ShapeType != stPolygon) return -1;
    const TDoublePoint mouse = m_host.ToolScreenToMapRaw(x, y);
    int index = -1;
    const double d = layer->NearestShape(mouse.X, mouse.Y, index);
    if (index < 0) return -1;
    if (layer->ShapeType != stPolygon) {
        const int m = layer->Styles().MarkerSize;
        // Points and lines must lie within the marker size plus 4 pixels, measured in map units
        // along both axes. With a marker of 8 and half a unit per pixel the distance must be below
        // 6. Polygons skip this test.
        const TDoublePoint t = m_host.ToolScreenToMapRaw(x + m + 4, y + m + 4);
        if (!(d >= 0 && d < std::abs(t.X - mouse.X) && d < std::abs(t.Y - mouse.Y))) return -1;
    }
    TKVRShapeObject* shape = layer->ShapeAt(index);
    if (!shape) return -1;
    if (showVertices && layer->ShapeType != stPoint) shape->ShowVertices = true;
    m_host.SetCurrent(shape);
    m_host.SetActiveLayer(layer, true);
    // With blinking on, identifying a shape leaves its selection state as it was.
    if (Settings.BlinkSelection && m_mode == moIDShape) {
        m_host.Blink(layer, index);
        return index;
    }
    if (shape->Selected()) layer->UnselectShapeAt(index);
    else layer->SelectShape(index);
    m_host.RedrawBox(shape->ShapeExtent());
    return index;
}

TNodeHit TMapToolMachine::PickNode(int x, int y) {
    TNodeHit hit;
    TKVRShapeObject* current = m_host.Current();
    if (!current) return hit;
    const TMapView& view = m_host.ToolView();
    const int r = Settings.PickNodeRadius;
    const auto near = [&](const TDoublePoint& p) {
        const QPoint q = ViewToPixel(view, p.X, p.Y);
        // Both differences must be smaller than the radius, so a radius of 4 accepts up to 3
        // pixels on each axis: a square, not a circle.
        return std::abs(q.x() - x) < r && std::abs(q.y() - y) < r;
    };
    if (auto* point = dynamic_cast<TKVRPointShape*>(current); point && current->ShapeType() == stPoint) {
        if (near(point->PointXY())) hit.Vertex = 0;
        return hit;
    }
    TKVRManyPointsShape* shape = Parted(current);
    if (!shape) return hit;
    for (int p = 0; p < shape->PartCount(); ++p) {
        const TKVRShapePointArray* part = shape->Part(p);
        for (int v = 0; part && v < part->Count(); ++v)
            if (near(part->GetVertexXY(v))) {
                hit.Part = p;
                hit.Vertex = v;
                // The first match wins. For a closed ring the shared corner is therefore reported
                // as vertex 0, not as the closing vertex.
                return hit;
            }
    }
    return hit;
}

TNodeHit TMapToolMachine::PickEdge(int x, int y) {
    TNodeHit hit;
    TKVRManyPointsShape* shape = Parted(m_host.Current());
    if (!shape) return hit;
    const TDoublePoint mouse = m_host.ToolScreenToMapRaw(x, y);
    // The pick radius turned into map units by comparing two pixels on the same row, so the edge
    // search covers the same screen distance at each zoom level.
    const double tolerance = std::abs(mouse.X - m_host.ToolScreenToMapRaw(x + Settings.PickNodeRadius, y).X);
    // The extent widened by the tolerance, so that straight horizontal and
    // vertical lines can be hit too.
    TDoubleRect e = shape->ShapeExtent();
    if (!(mouse.X > e.XMin - tolerance && mouse.X < e.XMax + tolerance && mouse.Y > e.YMin - tolerance &&
          mouse.Y < e.YMax + tolerance))
        return hit;
    TKVRShapeFunctions functions;
    auto* polygon = dynamic_cast<TKVRPolygonShape*>(shape);
    for (int p = 0; p < shape->PartCount(); ++p) {
        const TKVRShapePointArray* part = shape->Part(p);
        if (!part) continue;
        for (int v = 0; v + 1 < part->Count(); ++v) {
            if (functions.SegmentDistance(part->GetVertexXY(v), part->GetVertexXY(v + 1), mouse.X, mouse.Y) < tolerance) {
                hit.Part = p;
                hit.Vertex = v;
                hit.OnEdge = true;
                return hit;
            }
        }
        // Containment is tested after the edges of the same ring, so near its outline an edge hit
        // wins over an inside hit. Vertex stays unset for an inside hit.
        if (polygon && polygon->RingContains(*part, mouse.X, mouse.Y)) {
            hit.Part = p;
            hit.Inside = true;
            return hit;
        }
    }
    return hit;
}

bool TMapToolMachine::SelectAt(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (button != Qt::LeftButton || (m_mode != moDefault && m_mode != moCross && m_mode != moIDShape)) return false;
    const QPoint start = m_start;
    m_start = QPoint(-1, -1);
    // A band without width or height, or without a start, is treated as a click; otherwise the
    // shapes in the rectangle are selected.
    if (x == start.x() || y == start.y() || start.x() < 0) {
        // With Alt or Control held the earlier selection is kept, and the toggle in PickShapeAt
        // adds or removes the shape clicked.
        if (m_mode != moIDShape && !(shift & (Qt::AltModifier | Qt::ControlModifier))) m_host.UnselectAll({});
        int index = PickShapeAt(false, x, m_host.ActiveLayer(), y);
        if (index < 0 && !Settings.IDSelectedOnly)
            for (int i = 0; index < 0 && i < m_host.ShapeLayerCount(); ++i)
                index = PickShapeAt(false, x, m_host.ShapeLayer(i), y);
        if (index < 0) m_host.SetCurrent(nullptr);
    } else {
        m_host.UpdateFeedback();
        const QRect rect = Normalized(start, QPoint(x, y));
        if (m_host.ActiveLayer()) {
            SelectInRect(rect);
        } else {
            if (!(shift & Qt::ControlModifier)) m_host.UnselectAll({});
            TKVRShapeList* last = nullptr;
            const TDoubleRect extent = m_host.ToolExtent();
            for (int i = 0; i < m_host.ShapeLayerCount(); ++i) {
                TKVRShapeList* layer = m_host.ShapeLayer(i);
                // SelectInRect works on the active layer, so each layer is made active in turn.
                // Afterwards the last one in which a shape was selected stays active, or none at
                // all.
                m_host.SetActiveLayer(layer, false);
                const TDoubleRect e = layer->GetExtent();
                if (e.XMin <= extent.XMax && e.XMax >= extent.XMin && e.YMin <= extent.YMax && e.YMax >= extent.YMin) {
                    SelectInRect(rect);
                    if (m_host.Current() && m_host.Current()->Layer() == layer) last = layer;
                }
            }
            m_host.SetActiveLayer(last, false);
        }
    }
    return m_host.Current() != nullptr;
}

void TMapToolMachine::SelectInRect(const QRect& rect) {
    TKVRShapeList* layer = m_host.ActiveLayer();
    if (!layer || !layer->Visible || !layer->ToolTarget) return;
    m_host.SetCurrent(nullptr);
    const TDoublePoint a = m_host.ToolScreenToMapRaw(rect.left(), rect.bottom());
    const TDoublePoint b = m_host.ToolScreenToMapRaw(rect.right(), rect.top());
    // The corners are sorted again in map units, because pixel rows and map Y may run in opposite
    // directions.
    const TDoubleRect box{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
    TKVRShapeOverlap& overlap = layer->Overlap();
    overlap.BaseLayer = layer;
    overlap.OverlayMode = omInclusive;
    overlap.SetSelectOnly(true);
    if (overlap.SelectInRect(box)) {
        // Starting from the empty extent, the union grows to cover the selected shapes, so one
        // redraw of that box shows them all.
        TDoubleRect drawn = EmptyExtent();
        for (TKVRShapeObject* shape : layer->SelectedShapeList()) drawn = UnionExtent(drawn, shape->ShapeExtent());
        m_host.RedrawBox(drawn);
        m_host.SetCurrent(layer->LastSelected());
    }
}

// ---------------------------------------------------------------------------
// Liveness and feedback

void TMapToolMachine::ShapeGone(const TKVRShapeObject* shape) {
    // The pointer is compared but not followed, so this works even while the shape is being
    // destroyed.
    if (shape == m_progressShape) {
        m_progressShape = nullptr;
        m_progressLayer = nullptr;
        m_inProgress = false;
    }
}

void TMapToolMachine::LayerGone(const TKVRShapeList* layer) {
    if (layer == m_progressLayer) {
        m_progressShape = nullptr;
        m_progressLayer = nullptr;
        m_inProgress = false;
    }
}

void TMapToolMachine::ShiftStart(QPoint shift) {
    // The sentinel (-1, -1) must not be shifted, or it would turn into a real start pixel: a shift
    // of (5, 5) would make it (4, 4).
    if (m_start.x() >= 0 || m_start.y() >= 0) m_start += shift;
}

TMapToolMachine::TBand TMapToolMachine::Band() const {
    if (!m_mouseDown || m_start.x() < 0 || m_previous.x() < 0 || !m_wasLeft) return TBand::None;
    switch (m_mode) {
    case moDefault:
    case moCross:
    case moZoomIn:
    case moIDShape: return TBand::Dotted;
    case moNewRect: return TBand::Solid;
    case moNewEllipse: return TBand::Ellipse;
    default: return TBand::None;
    }
}

QRect TMapToolMachine::BandRect() const {
    // An ellipse is drawn around its start, so the opposite corner is the pointer mirrored through
    // it. With the start at (100, 100) and the pointer at (130, 120) the band runs from (70, 80)
    // to (130, 120).
    if (m_mode == moNewEllipse) return Normalized(2 * m_start - m_previous, m_previous);
    return Normalized(m_start, m_previous);
}

bool TMapToolMachine::SegmentShown() const {
    // No button needs to be held: between clicks the segment runs from the last vertex to the
    // pointer. After a release it is hidden until the next move sets m_previous.
    return (m_mode == moNewLine || m_mode == moNewPolygon) && m_inProgress && m_start.x() >= 0 && m_previous.x() >= 0;
}

TKVRShapeObject* TMapToolMachine::DraggedShape() const {
    if (!m_mouseDown) return nullptr;
    TKVRShapeObject* current = m_host.Current();
    // A shape counts as dragged only after a first move, so a plain click shows no displaced copy.
    if (m_mode == moPick && m_moved) return current;
    return nullptr;
}
