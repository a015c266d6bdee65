#pragma once
// The map canvas's mouse tools as a state machine without a window: rubber-
// band selection and identification, zoom, pan, distance, picking and
// dragging shapes and vertices, inserting and deleting vertices, cutting
// lines, and digitising rectangles, ellipses, lines, polygons and points.
// The canvas implements the narrow host interface below and paints the
// feedback the machine describes (rubber band, arrow, figures, cross hairs).
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <Qt>

#include <vector>

#include "model/GISShapeList.h"
#include "model/MapView.h"

// The tool modes of the canvas (the values 0 to 20 in this order).
enum TMode {
    moDefault, moCross, moCut, moZoomIn, moZoomOut, moPan, moOpenHand, moCloseHand, moIDShape, moIDPoint,
    moDistance, moPick, moNodeAdd, moNodePick, moNodeDelete, moNewRect, moNewEllipse, moNewLine, moNewPolygon,
    moNewPoint, moNone
};

inline bool IsDrawingMode(TMode mode) { return mode >= moNewRect && mode <= moNewPoint; }

// A canvas cursor: its resource name and screen cursor number; an empty name
// is the cross cursor.
struct TModeCursor {
    const char* Name;
    int Number;
};
TModeCursor ModeCursor(TMode mode);
// The nineteen named cursors of the canvas (every mode cursor and the two hover states).
const std::vector<TModeCursor>& CanvasCursorList();
// The shape kind a drawing mode makes (4 rectangle, 3 ellipse, 2 line, 5 polygon, 1 point), else 0.
int DrawingShapeKindOf(TMode mode);

// Events the machine fires through its host; Handled (the return value)
// starts false and, where the event allows, true skips the canvas's action.
enum class TToolEvent {
    MouseDown, MouseMove, MouseUp, Distance, Pick, NodePick, ZoomIn, ZoomOut, Grab, ShapeID, AddShape, SelectShape
};
enum class TToolNotify { EditShape, ShapeChange };

class IMapToolHost {
public:
    virtual ~IMapToolHost() = default;
    // View and conversions.
    virtual QSize ClientSize() const = 0;
    virtual const TMapView& ToolView() const = 0;
    virtual TDoublePoint ToolScreenToMap(int x, int y) = 0;    // through the display transform
    virtual TDoublePoint ToolScreenToMapRaw(int x, int y) = 0; // without it
    // Layers, selection and the current shape.
    virtual int ShapeLayerCount() const = 0;
    virtual TKVRShapeList* ShapeLayer(int i) const = 0;
    virtual TKVRShapeList* ActiveLayer() const = 0;
    // With notify false only the active layer changes (no unselecting).
    virtual void SetActiveLayer(TKVRShapeList* layer, bool notify) = 0;
    virtual TKVRShapeObject* Current() const = 0;
    virtual void SetCurrent(TKVRShapeObject* shape) = 0;
    virtual bool UnselectAll(Qt::KeyboardModifiers shift) = 0;
    virtual void PushUndo() = 0;
    virtual void Blink(TKVRShapeList* layer, int index) = 0;
    // Extent and zoom.
    virtual TDoubleRect ToolExtent() const = 0;
    virtual void SetToolExtent(const TDoubleRect& box) = 0; // recomputes the view
    virtual void ZoomTo(const TDoubleRect& box) = 0;
    virtual int& ToolZoomLevel() = 0;
    virtual TDoubleRect ZoomHistoryAt(int i) const = 0;
    virtual void IncludeBox(const TDoubleRect& box) = 0;
    virtual void ClearBack() = 0;
    // Drawing: the whole map, the map in a box, one shape or the distance
    // figure into the back bitmap; the window's feedback.
    virtual void Redraw() = 0;
    virtual void RedrawBox(const TDoubleRect& box) = 0;
    virtual void DrawShapeToBack(TKVRShapeList* layer, TKVRShapeObject* shape) = 0;
    virtual void DrawDistanceToBack(QPoint from, QPoint to, QPoint corner1, QPoint corner2) = 0;
    virtual void UpdateFeedback() = 0;
    virtual void RepaintGrid(TKVRShapeList* layer) = 0;
    // Cursors by name (empty: the cross) and the busy cursor.
    virtual void SetToolCursor(const QString& name) = 0;
    virtual void SetBusy(bool busy) = 0;
    // Scroll buttons (0 none).
    virtual int ScrollButtonUnder(int x, int y) const = 0;
    virtual bool ScrollingOn() const = 0;
    virtual void ScrollButtonPushed(int code, bool down) = 0;
    virtual void ScrollBy(int code) = 0;
    // Events.
    virtual bool Fire(TToolEvent event, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) = 0;
    virtual void Notify(TToolNotify event) = 0;
    virtual void AfterShapeAdded(TKVRShapeObject* shape) = 0;
};

// The settings the canvas publishes for its tools.
struct TToolSettings {
    int PickNodeRadius = 2;
    int ArrowSize = 15;
    bool ShowCrossHairs = false;
    bool IDSelectedOnly = false;
    bool BlinkSelection = false;
    double EllipseStep = 4; // degrees
};

// A hit on a vertex or an edge of the current shape.
struct TNodeHit {
    int Part = -1;
    int Vertex = -1;
    bool OnEdge = false;
    bool Inside = false;
};

class TMapToolMachine {
public:
    explicit TMapToolMachine(IMapToolHost& host) : m_host(host) {}

    TToolSettings Settings;

    TMode Mode() const { return m_mode; }
    void SetMode(TMode mode);
    bool ModeCursorOff() const { return m_modeCursorOff; }
    void SetModeCursorOff(bool value);
    int DrawingShapeKind() const { return m_drawingShapeKind; }
    const QString& CursorName() const { return m_cursor; }

    void MouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void DblClick();
    void MouseEnter(int x, int y);
    void MouseLeave();

    int PickShapeAt(bool showVertices, int x, TKVRShapeList* layer, int y);
    TNodeHit PickNode(int x, int y);
    TNodeHit PickEdge(int x, int y);
    bool SelectAt(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void SelectInRect(const QRect& rect);
    void FinishShape();

    // Liveness: the shape or layer went away.
    void ShapeGone(const TKVRShapeObject* shape);
    void LayerGone(const TKVRShapeList* layer);
    // The map moved under a drawing in progress by shift pixels.
    void ShiftStart(QPoint shift);

    // Mouse state.
    TDoublePoint MouseMapPosition;
    TDoublePoint MouseDisplayPosition;
    QPoint StartPoint() const { return m_start; }
    // The map position (as MouseMapPosition) of the first point of the
    // rectangle, ellipse, line or polygon being drawn; false before a drawing
    // has started in the current mode.
    bool DrawingStart(TDoublePoint& point) const {
        if (m_hasDrawingStart) point = m_drawingStart;
        return m_hasDrawingStart;
    }
    QPoint PreviousPosition() const { return m_previous; }
    bool MouseIsDown() const { return m_mouseDown; }
    bool ShapeInProgress() const { return m_inProgress; }
    TKVRShapeList* ProgressLayer() const { return m_progressLayer; }
    TKVRShapeObject* ProgressShape() const { return m_progressShape; }

    // What the canvas paints over the map.
    enum class TBand { None, Dotted, Solid, Ellipse };
    TBand Band() const;                // the rubber band from the start point to the previous position
    QRect BandRect() const;            // its rectangle (the ellipse's bounding box)
    bool PanActive() const { return m_mode == moCloseHand && m_mouseDown; }
    QPoint PanOffset() const { return m_offset; }
    // The distance line and arrow head (valid when DistanceShown).
    bool DistanceShown() const { return m_mode == moDistance && m_mouseDown && m_distanceDrawn; }
    QPoint ArrowCorner1() const { return m_arrow1; }
    QPoint ArrowCorner2() const { return m_arrow2; }
    // The segment from the start point to the previous position of a line or polygon in progress.
    bool SegmentShown() const;
    // The node-drag polyline (previous neighbour, vertex, next neighbour).
    bool NodeDragShown() const { return m_mode == moNodePick && m_mouseDown && m_nodeDrag; }
    std::vector<QPoint> NodeDragLine() const { return {m_nodePrev, m_nodePixel, m_nodeNext}; }
    // The picked shape dragged by DragOffset pixels.
    TKVRShapeObject* DraggedShape() const;
    QPoint DragOffset() const { return m_offset; }
    // A point shape being dragged in moNodePick.
    bool CrossHairsShown() const { return m_crossShown && Settings.ShowCrossHairs && IsDrawingMode(m_mode); }
    QPoint CrossHairs() const { return m_previous; }

private:
    bool Fire(TToolEvent e, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        return m_host.Fire(e, b, s, x, y);
    }
    void UpdatePositions(int x, int y);
    void SetCursor(const QString& name);
    void ApplyModeCursor(TMode mode);
    void PickAtPress(Qt::KeyboardModifiers shift, int x, int y);
    void ReleaseByMode(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ReleaseZoomOut(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ReleasePick(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ReleaseNodePick(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ReleaseNodeAdd(int x, int y);
    void ReleaseNodeDelete(int x, int y);
    void ReleaseCut(int x, int y);
    void ReleaseRectOrEllipse(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ReleaseDigitise(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void RemoveEmptyLastRecord(TKVRShapeList* layer);
    void AbandonShapeInProgress();
    bool ShapeInProgressValid() const;
    void RemoveShapeInProgress();
    void ComputeArrow(int x, int y);
    void ClearDrag();

    IMapToolHost& m_host;
    TMode m_mode = moDefault;
    bool m_modeCursorOff = false;
    int m_drawingShapeKind = 0;
    QString m_cursor;
    QPoint m_start{-1, -1};
    QPoint m_previous{-1, -1};
    bool m_mouseDown = false;
    QPoint m_offset;
    bool m_moved = false;
    bool m_inProgress = false;
    TKVRShapeList* m_progressLayer = nullptr;
    TKVRShapeObject* m_progressShape = nullptr;
    bool m_finished = false;
    TDoublePoint m_drawingStart{0, 0};
    bool m_hasDrawingStart = false;
    bool m_freshDistance = false;
    bool m_distanceDrawn = false;
    QPoint m_arrow1, m_arrow2;
    bool m_nodeDrag = false;
    int m_nodePart = -1, m_nodeVertex = -1;
    QPoint m_nodePrev, m_nodePixel, m_nodeNext;
    bool m_crossShown = false;
    bool m_scrollPressed = false;
    bool m_wasLeft = false;
};
