#pragma once
// The map canvas: a control that shows shape layers and image layers over one
// background colour. It keeps the extent being shown, the view (the extent
// with its margin, the pixel size and the scale) that every layer draws with,
// a zoom history, and converts between pixels and map units. Layers are drawn
// into an off-screen bitmap that painting only copies to the window.
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "coords/ProjectionsUnit.h"
#include "display/CanvasEditing.h"
#include "display/ImageLayerMath.h"
#include "display/MapTools.h"
#include "display/MapExtent.h"
#include "model/GISShapeList.h"
#include "model/Progress.h"

class QMimeData;
class TKVRLegend;
class TKVRMetafile;
class TCanvasToolHost;
class TKVRPieCharts;
class TKVRImageLayer;
class TKVRDataGrid;

enum TBorderStyle { bsNone, bsSingle };

using TNotifyEvent = std::function<void(void* Sender)>;
using TAddShapeListEvent = std::function<void(void* Sender, TKVRShapeList* AShapeList)>;
using TGISImageEvent =
    std::function<void(void* Sender, TKVRImageLayer* AnImage, bool& CancelImage, bool& ImageLoaded)>;
using TGISStretchImageEvent = std::function<void(void* Sender, const QImage& BitmapToScale, QImage& Destination)>;
using TGISMouseNotify =
    std::function<void(void* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TGISMouseEvent = std::function<void(void* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                          int Y, bool& Handled)>;

class TKVRGISImage : public QFrame, public TKVRCustomGISCanvas {
    Q_OBJECT
public:
    explicit TKVRGISImage(QWidget* owner = nullptr);
    ~TKVRGISImage() override;

    // Layer lists. Layers holds every layer in display order (0 on top);
    // ShapeLists the shape layers (not owned); ImageLayers the image layers
    // in the order added (owned: freed with the canvas).
    std::vector<TKVRShapeList*> ShapeLists;
    std::vector<TKVRImageLayer*> ImageLayers;
    const std::vector<TKVRGISObject*>& Layers() const { return m_layers; }
    // Moves the layer at position from to position to (the legend reorders by it).
    void MoveLayer(int from, int to);

    // State.
    TKVRShapeList* ActiveShapeList() const { return m_activeShapeList; }
    TKVRShapeObject* CurrentShape = nullptr;
    const TDoubleRect& Extent() const { return m_extent; }
    const TMapView& View() const { return m_view; }
    const TDoubleRect& LayersExtent() const { return m_layersExtent; }
    int ZoomLevel = 0;
    std::array<TDoubleRect, 101> ZoomHistory{};
    TDoublePoint ImagePixelSize;
    QRect ImagePixelRect;
    bool DrawingEnabled = true;
    double MinZoomSize = MinimumZoomSize;
    const QImage& BackBitmap() const { return m_backBitmap; }
    // The painter on the back bitmap: every layer's Canvas.
    QPainter* BackCanvas() { return &m_backPainter; }
    TKVRTransformProjections& Transform() { return *m_transform; }
    TKVRPieCharts& PieCharts() { return *m_pieCharts; }

    // Published properties.
    int ArrowSize = 15;
    int BlinkCount = 3;
    int BlinkRate = 150;
    bool BlinkSelection = false;
    bool BlinkThenPersist = false;
    bool IDSelectedOnly = false;
    int PickNodeRadius = 2;
    bool ProjectionActive = false;
    TKVRProjection* ProjectionFromParams = nullptr;
    TKVRProjection* ProjectionToParams = nullptr;
    bool ShowCrossHairs = false;
    int UndoLimit = 20;
    TStrechMethod ImageStretchMethod = stHermite;

    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);
    bool Flat() const { return m_flat; }
    void SetFlat(bool value);
    std::uint32_t Color() const { return m_color; }
    void SetColor(std::uint32_t value);
    int DisplayPercent() const { return m_displayPercent; }
    void SetDisplayPercent(int value);
    int EdgeBuffer() const { return m_edgeBuffer; }
    void SetEdgeBuffer(int value);
    double EdgeFraction() const { return m_edgeFraction; }
    TKVRLegend* Legend() const;
    // Remembers the legend and attaches it to this canvas (null detaches).
    void SetLegend(TKVRLegend* legend);
    TProjectionType ProjectionFrom() const { return m_transform->GetFromProjectionType(); }
    void SetProjectionFrom(TProjectionType type);
    TProjectionType ProjectionTo() const { return m_transform->GetToProjectionType(); }
    void SetProjectionTo(TProjectionType type);
    bool Scrollable() const { return m_scrollable; }
    void SetScrollable(bool value);
    bool ScrollAllwaysVisible() const { return m_scrollAllwaysVisible; }
    void SetScrollAllwaysVisible(bool value);
    int ScrollPercent() const { return m_scrollPercent; }
    void SetScrollPercent(int value);

    // Events.
    TAddShapeListEvent OnAddShapeList;
    TAfterShapeAddedEvent OnAfterShapeAdded;
    TGISImageEvent OnAddImage, OnLoadImage, OnGeoReferenceImage, OnGetImageBitmap;
    TGISStretchImageEvent OnStretchImage;
    TGISMouseEvent OnAddShape, OnDistance, OnShapeID, OnPick, OnNodePick, OnGrab, OnZoomIn, OnZoomOut,
        OnSelectShape;
    TNotifyEvent OnEditShape, OnShapeChange, OnRepaint, OnResize;
    // The zoom level differs from the one last reported: fired when the canvas
    // redraws or repaints after a zoom, whoever changed the level.
    TNotifyEvent OnZoomChange;
    // The control's own mouse events, fired before the tool's action.
    TGISMouseNotify OnMouseDown, OnMouseMove, OnMouseUp;
    // Long drawing off the screen (a large picture resampled for printing or
    // for an exported picture) reports its start, percentage and end here.
    TProgressEvent OnProgress;

    // Layers.
    void AddShapeList(TKVRShapeList* list);
    int InsertShapeList(int parentIndex, TKVRShapeList* list);
    bool RemoveShapeList(TKVRShapeList* list);
    // Loads a picture as a new image layer; null when it did not load or was dropped.
    TKVRImageLayer* AddImageLayer(const QString& fileName);
    bool AttachImageLayer(TKVRImageLayer* layer);
    // Takes an image layer off the canvas without freeing it.
    bool RemoveImageLayer(TKVRImageLayer* layer);
    TKVRGISObject* GetLayer(int i) const;
    int LayerCount() const { return int(m_layers.size()); }
    TKVRShapeList* GetShapeList(int i) const;
    bool ContainsShapeList(const TKVRShapeList* list) const;
    void SetActiveShapeList(TKVRShapeList* list);
    // The attribute grid that follows the active layer's table (nil: only a
    // grid linked to the layer itself follows).
    void SetDataGrid(TKVRDataGrid* grid);
    TKVRDataGrid* DataGrid() const;
    // Unselects every selected shape of every shape layer (nothing with Ctrl
    // held); true when anything was unselected.
    bool UnselectAllLayers(Qt::KeyboardModifiers shift = {});

    // Tool modes and the mouse (GISImageTools.cpp).
    TMode Mode() const;
    void SetMode(TMode value);
    bool ModeCursorOff() const;
    void SetModeCursorOff(bool value);
    int DrawingShapeKind() const;
    TMapToolMachine& Tools() { return *m_tools; }
    TDoublePoint MouseMapPosition() const;
    TDoublePoint MouseDisplayPosition() const;
    // The map position (as MouseMapPosition gives it) of the first point of the
    // rectangle, ellipse, line or polygon being drawn; false when none is.
    bool DrawingStartPoint(TDoublePoint& point) const;
    int PickShapeAt(bool showVertices, int x, TKVRShapeList* layer, int y);
    TNodeHit PickNode(int x, int y);
    TNodeHit PickEdge(int x, int y);
    bool SelectAt(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void SelectInRect(const QRect& rect);
    void FinishShape();

    // Editing commands on the active layer's selection (GISImageEditing.cpp).
    // The clipboard layer made by the last copy or cut (owned), or null.
    TKVRShapeList* ClipboardShapeList() const { return m_clipboard.get(); }
    TCanvasUndoList& UndoList() { return m_undo; }
    const std::vector<TKVRShapeObject*>& ActiveSelectedShapes() const;
    void ClearSelection();
    TKVRShapeList* CopySelectedShapes();
    TKVRShapeList* CutSelectedShapes();
    // A full copy of layer put on the canvas (it lives until it is closed); null for null.
    TKVRShapeList* PasteShapeList(TKVRShapeList* layer);
    bool PromoteShapesToPoint(TKVRShapeList* target);
    bool PromoteShapesToLine(TKVRShapeList* target, int orderMode);
    bool PromoteShapesToPolygon(TKVRShapeList* target, int orderMode);
    void PushUndo();
    void UndoLastEdit();
    // Draws again, into the back bitmap, what lies in box (map units).
    void RedrawChildLayersInBox(const TDoubleRect& box);

    // Extent, view and zoom.
    TDoubleRect ResetExtent();
    void IncludeExtent(const TDoubleRect& box);
    void RecalculateExtent();
    void ZoomToExtent(const TDoubleRect& box);
    void ResetZoom();
    TDoubleRect GetLayersExtent();
    // A layer was closed, hidden or shown: the full view (the extent when not
    // zoomed, the extent Cancel Zoom and the full-extent button return to, and
    // the layers' extent printing uses) is made again of what is left.
    void LayersChanged();
    // The view of box in a width x height picture with the canvas's zoom state.
    TViewResult ComputeView(int width, int height, TMapView& view, double fraction, const TDoubleRect& box) const;
    TDoublePoint ScreenToMap(int x, int y);
    TDoublePoint ScreenToMapRaw(int x, int y);
    QPoint MapToScreen(const TDoublePoint& point) const;
    // The redraw callback handed to every shape layer: refreshes its view.
    void LayerChanged(TKVRShapeList* layer);

    // Painting.
    void RedrawLayers() override;
    void DrawLayers(QPainter& canvas, const TMapView& view);
    void DrawImageLayers(QPainter& canvas, const TMapView& view);
    void ClearBackground();
    void Repaint();
    int ClientWidth() const { return contentsRect().width(); }
    int ClientHeight() const { return contentsRect().height(); }
    // The flash picture shown over the map (null hides it).
    void ShowFlash(const QImage* overlay);
    // Opens the print page setup window for this canvas (modal, maximised).
    void ShowPrintSetup();

    // Flashing, scroll buttons and picture export (GISImageExport.cpp).
    bool BlinkShape(TKVRShapeList* layer, int index);
    bool ScrollButtonsShown() const;
    // The scroll button strictly containing (x, y): 1 left, 2 right, 3 up,
    // 4 down, 5 full extent, 0 none (always 0 while the buttons are hidden).
    int ScrollButtonAt(int x, int y) const;
    QRect ScrollButtonRect(int code) const;
    void DrawScrollButtons(QPainter& painter);
    void DrawScrollButtonDown();
    void DrawScrollButtonUp();
    void Scroll(int code);
    int PressedScrollButton() const { return m_pressedButton; }
    void SetPressedScrollButton(int code) { m_pressedButton = code; }
    void DrawToMetafile(TKVRMetafile& metafile);
    void DrawToMetafile(TKVRMetafile& metafile, const TMapView& view);
    // The pictures of the map; false (the message reported, no file left)
    // when the picture could not be drawn or written.
    bool SaveToBitmapFile(const QString& fileName, int width, int height, bool withLegend);
    QImage RenderToJPEG(int width, bool withLegend);
    bool SaveToJPEGFile(const QString& fileName, int width, bool withLegend, bool grayscale, bool progressive,
                        int pixelFormat, int performance, int quality);
    bool SaveToMetafileFile(const QString& fileName);
    void AppendLegend(QImage& bitmap);
    // The map for the clipboard: a picture, an SVG drawing and an enhanced metafile.
    QMimeData* ClipboardData();
    // Copies the map to the clipboard (with the busy cursor); a drawing that
    // fails is reported and the rest of the copy still goes to the clipboard.
    void CopyToClipboard();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void Resize();

private:
    void EnsureBackBitmap(bool fitClient);
    void FillBackground(QPainter& painter, const QSize& size);
    void RecomputeView();
    void PushZoom(const TDoubleRect& oldExtent);
    void DrawChildLayers(TKVRShapeList* layer, QPainter& canvas, const TMapView& view);
    void ApplyFrame();
    void RefreshLegend();
    void NoteZoomLevel();
    TDoublePoint ScreenToMapWith(int x, int y, bool projected);
    // Liveness: the canvas listens to each of its shape layers.
    void ListenTo(TKVRShapeList* list);
    void StopListening(TKVRShapeList* list);
    void ShapeGone(TKVRShapeList* list, TKVRShapeObject* shape);
    TKVRShapeList* NewPromotionTarget(TKVRShapeType type);

    std::vector<TKVRGISObject*> m_layers;
    TKVRShapeList* m_activeShapeList = nullptr;
    QPointer<TKVRDataGrid> m_dataGrid;
    TDoubleRect m_extent{-180, -90, 180, 90};
    TMapView m_view;
    TDoubleRect m_layersExtent{-180, -90, 180, 90};
    QImage m_backBitmap;
    QPainter m_backPainter;
    QImage m_flash;
    std::unique_ptr<TKVRTransformProjections> m_transform;
    std::unique_ptr<TKVRPieCharts> m_pieCharts;
    QPointer<TKVRLegend> m_legend;
    TBorderStyle m_borderStyle = bsSingle;
    bool m_flat = false;
    std::uint32_t m_color = 0x00FFFFFF;
    int m_displayPercent = 0;
    int m_edgeBuffer = 5;
    double m_edgeFraction = 0.05;
    bool m_scrollable = false;
    bool m_scrollAllwaysVisible = false;
    int m_scrollPercent = 0;
    // The view an export of width x height pixels draws with.
    TMapView ExportView(int width, int height);
    bool ExportBitmap(int width, int height, bool withLegend, QImage& picture);
    // The window side of painting: tool feedback and the scroll buttons.
    void PaintOverlay(QPainter& painter);
    void InitTools();
    TToolSettings ToolSettings() const;
    void ShiftToolStart(QPoint shift);
    void PaintToolOverlay(QPainter& painter);
    void ShapeGoneFromTools(const TKVRShapeObject* shape);
    void LayerGoneFromTools(const TKVRShapeList* layer);
    void DrawDistanceToBack(QPoint from, QPoint to, QPoint corner1, QPoint corner2);
    friend class TCanvasToolHost;
    int m_pressedButton = 0;
    int m_reportedZoomLevel = 0;
    bool m_buttonDown = false;
    std::unique_ptr<TCanvasToolHost> m_toolHost;
    std::unique_ptr<TMapToolMachine> m_tools;
    std::unique_ptr<TKVRShapeList> m_clipboard;
    TCanvasUndoList m_undo;
    std::vector<std::pair<TKVRShapeList*, int>> m_listenerKeys;
};

// A picture placed on the map by the six parameters of a world file and drawn
// under the shape layers, pixel for pixel or resampled to the view.
class TKVRImageLayer : public TKVRGISObject {
public:
    explicit TKVRImageLayer(QPainter* canvas = nullptr);
    ~TKVRImageLayer() override;

    int MaxPixels = 25000000; // the largest picture region resampled for one draw
    // Resampling at least this many pixels (picture region and result) off the
    // screen reports its progress through the canvas's OnProgress.
    static constexpr qint64 ProgressPixels = 4000000;
    bool Loaded = false;      // the extent has been set
    QRect SourceRect;         // the picture pixels used by the last draw
    bool Georeferenced = false;
    double C = 0, F = 0, E = 0, A = 0;
    QPoint TopLeftPixel;
    double D = 0, B = 0;
    int PictureHeight = -1, PictureWidth = -1;
    TGISImageEvent OnLoadImage, OnGeoReferenceImage, OnGetImageBitmap;
    TGISStretchImageEvent OnStretchImage;

    const QImage& Bitmap() const { return m_bitmap; }
    TKVRTransformProjections& Transform() { return *m_transform; }
    TWorldParameters Parameters() const { return TWorldParameters{A, D, B, E, C, F}; }

    // Loads the picture and places it; true when the layer ended with its extent set.
    // A broken world file raises EWorldFileError, an unreadable picture Exception.
    bool LoadFromFile(const QString& fileName);
    // Reads the world file found beside the picture; false when there is none.
    bool ReadWorldFile(const QString& fileName);
    void SetParameters(double a, double d, double b, double e, double c, double f);
    void FitControlPoints(const QVector<QPoint>& pixelPoints, const QVector<TDoublePoint>& mapPoints);
    void ExtentFromParameters();
    void SetExtent(const TDoubleRect& box) override;
    void AssignBitmap(const QImage& bitmap);
    QString GetFileName() const { return FileName; }
    TKVRGISImage* GetMapCanvas() const { return MapCanvas; }
    void SetMapCanvas(TKVRGISImage* canvas);
    void Draw() override;
    bool DrawOn(QPainter& canvas, const TMapView& view) override;

private:
    bool DrawNative(QPainter& canvas, const TMapView& view);
    bool DrawResampled(QPainter& canvas, const TMapView& view);

    QImage m_bitmap;
    std::unique_ptr<TKVRTransformProjections> m_transform;
};
