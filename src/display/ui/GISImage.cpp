/*
 * Keeps a stack of shape and picture layers, draws it into an off-screen picture and copies that
 * to the window. ShapeLists and ImageLayers hold one kind each and m_layers holds both, so adding
 * or removing a layer has to change two lists together. Layer extents feed m_extent, m_extent and
 * the client size give m_view, and RedrawLayers paints with m_view into m_backBitmap, which
 * paintEvent shows under the flash and the tool overlay. Zooming replaces m_extent and keeps the
 * former one in ZoomHistory, level 0 being the full view. Shape layers are merely linked to the
 * canvas, while picture layers still attached are deleted with it.
 */
#include "display/ui/GISImage.h"
#include "display/ui/CanvasToolHost.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "data/GISReadWrite.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/KVRLegend.h"
#include "model/ErrorReporter.h"
#include "model/PieCharts.h"
#include "model/ShapeFlash.h"

namespace {

// Shows the busy cursor while alive.
class TBusyCursor {
public:
    // Qt stacks override cursors, so nested use (ZoomToExtent, RedrawLayers and DrawLayers each
    // hold one) works as long as every set has its own restore.
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore a cursor it never set and upset the stack.
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The model keeps red in the low byte and blue in the third: 0x00FF8000 gives red 0, green 128,
// blue 255.
QColor ModelColor(std::uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Both sides must be strictly larger than size. The differences are signed, so the corners have to
// be in order; ZoomToExtent normalizes its box before asking.
bool WiderAndHigher(double xmin, double ymin, double xmax, double ymax, double size) {
    return xmax - xmin > size && ymax - ymin > size;
}

// The model and the readers reach every canvas through these hooks.
void InstallCanvasHooks() {
    // The hooks are shared by the whole program and take the canvas as an argument, so the first
    // canvas installs them for all later ones.
    static std::once_flag once;
    std::call_once(once, [] {
        TMapCanvasHooks& hooks = MapCanvasHooks();
        hooks.CopyToScreen = [](TKVRGISImage* canvas, QPainter&, const QRect& rect) {
            // The rectangle comes in client coordinates, while repaint counts from the widget's
            // corner, frame included.
            canvas->repaint(rect.translated(canvas->contentsRect().topLeft()));
        };
        hooks.CanvasSize = [](TKVRGISImage* canvas) { return QSize(canvas->ClientWidth(), canvas->ClientHeight()); };
        hooks.FlashHost = [](TKVRGISImage* canvas) -> QObject* { return canvas; };
        hooks.ShowFlash = [](TKVRGISImage* canvas, const QImage* overlay) { canvas->ShowFlash(overlay); };
        hooks.AddLayer = [](TKVRGISImage* canvas, TKVRShapeList* layer) { canvas->AddShapeList(layer); };
        hooks.Contains = [](TKVRGISImage* canvas, TKVRShapeList* layer) { return canvas->ContainsShapeList(layer); };
        hooks.RemoveLayer = [](TKVRGISImage* canvas, TKVRShapeList* layer) {
            // The mode goes back to default while the layer is still on the canvas, before its
            // links are cut.
            canvas->SetMode(moDefault);
            canvas->RemoveShapeList(layer);
        };
        TKVRGISReadWrite::TCanvasHooks& io = TKVRGISReadWrite::CanvasHooks();
        io.Contains = [](TKVRGISImage* canvas, TKVRShapeList* layer) { return canvas->ContainsShapeList(layer); };
        io.AddShapeList = [](TKVRGISImage* canvas, TKVRShapeList* layer) { canvas->AddShapeList(layer); };
        // Redraws the layers into the back picture; a plain repaint would show the old picture
        // without what was just read.
        io.Repaint = [](TKVRGISImage* canvas) { canvas->RedrawLayers(); };
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TKVRGISImage::TKVRGISImage(QWidget* owner)
    : QFrame(owner), m_transform(std::make_unique<TKVRTransformProjections>()),
      m_pieCharts(std::make_unique<TKVRPieCharts>()) {
    InstallCanvasHooks();
    ZoomHistory.fill(EmptyMapBox());
    // These point into m_transform and are fetched again whenever a projection type is set.
    ProjectionFromParams = &m_transform->Source();
    ProjectionToParams = &m_transform->Target();
    // Qt no longer erases the widget before painting, so paintEvent has to cover the whole client
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    InitTools();
    ApplyFrame();
    resize(200, 200);
    // Gives the view a size before anything is drawn; ScreenToMapWith treats a zero width or
    // height as a view that is not ready.
    m_view.Width = ClientWidth();
    m_view.Height = ClientHeight();
}

TKVRGISImage::~TKVRGISImage() {
    // The legend forgets this canvas.
    if (TKVRLegend* legend = m_legend.data()) {
        // Cleared before the legend is told, so a RefreshLegend reached from AttachCanvas finds no
        // legend and does nothing.
        m_legend = nullptr;
        if (legend->Canvas() == this) legend->AttachCanvas(nullptr);
    }
    // Shape layers survive the canvas: they only lose their links to it.
    for (TKVRShapeList* list : ShapeLists) {
        // The links are cut directly instead of through RemoveShapeList, which would recompute
        // extents and refresh the legend for a canvas that is going away.
        list->MapCanvas = nullptr;
        list->OnCanvas = false;
        list->Canvas = nullptr;
        StopListening(list);
    }
    ShapeLists.clear();
    // Image layers belong to the canvas.
    std::vector<TKVRImageLayer*> images;
    // The lists are emptied before the deletes, so nothing can reach a half-destroyed layer
    // through them.
    images.swap(ImageLayers);
    m_layers.clear();
    for (TKVRImageLayer* layer : images) {
        // Without this the layer's destructor would call RemoveImageLayer on the canvas being
        // destroyed.
        layer->MapCanvas = nullptr;
        delete layer;
    }
    // A painter has to end before the image it paints on is destroyed.
    if (m_backPainter.isActive()) m_backPainter.end();
}

// ---------------------------------------------------------------------------
// Properties

void TKVRGISImage::ApplyFrame() {
    if (m_borderStyle == bsNone) {
        setFrameStyle(QFrame::NoFrame);
    } else if (m_flat) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    }
}

void TKVRGISImage::SetBorderStyle(TBorderStyle value) {
    if (value == m_borderStyle) return;
    m_borderStyle = value;
    ApplyFrame();
}

void TKVRGISImage::SetFlat(bool value) {
    if (value == m_flat) return;
    m_flat = value;
    ApplyFrame();
}

void TKVRGISImage::SetColor(std::uint32_t value) {
    // Drops the top byte, so only the three colour bytes that ModelColor reads are kept.
    m_color = value & 0x00FFFFFF;
    update();
    // The back picture still carries the old background colour, so repainting alone would not
    // change it.
    RedrawLayers();
}

void TKVRGISImage::SetDisplayPercent(int value) {
    if (value < 0 || value > 100) {
        ReportError(QStringLiteral("Valid integer range is 0 to 100"));
        return;
    }
    // InsertShapeList hands this value to each layer as it is added; layers already on the canvas
    // are not touched here.
    m_displayPercent = value;
}

void TKVRGISImage::SetEdgeBuffer(int value) {
    m_edgeBuffer = value;
    // The percentage becomes the fraction RecomputeView passes on: 5 gives 0.05. It takes effect
    // the next time the view is computed.
    m_edgeFraction = value / 100.0;
}

TKVRLegend* TKVRGISImage::Legend() const { return m_legend.data(); }

void TKVRGISImage::SetLegend(TKVRLegend* legend) {
    m_legend = legend;
    if (legend) legend->AttachCanvas(this);
}

void TKVRGISImage::RefreshLegend() {
    if (m_legend) m_legend->Refresh();
}

void TKVRGISImage::SetProjectionFrom(TProjectionType type) {
    m_transform->SetFromProjectionType(type);
    ProjectionFromParams = &m_transform->Source();
}

void TKVRGISImage::SetProjectionTo(TProjectionType type) {
    m_transform->SetToProjectionType(type);
    ProjectionToParams = &m_transform->Target();
}

void TKVRGISImage::SetScrollable(bool value) {
    if (value == m_scrollable) return;
    m_scrollable = value;
    update();
}

void TKVRGISImage::SetScrollAllwaysVisible(bool value) {
    if (value == m_scrollAllwaysVisible) return;
    m_scrollAllwaysVisible = value;
    update();
}

void TKVRGISImage::SetScrollPercent(int value) {
    if (value < 0 || value > 100) {
        ReportError(QStringLiteral("Scroll percent must be between 0 and 100"));
        return;
    }
    m_scrollPercent = value;
}

// ---------------------------------------------------------------------------
// Layers

void TKVRGISImage::AddShapeList(TKVRShapeList* list) {
    if (!list) return;
    // A sub-layer is placed relative to its parent. If the parent is not on this canvas, or there
    // is none, index -1 puts the layer at position 0, the top of the stack.
    if (TKVRShapeList* parent = list->Parent()) {
        const auto it = std::find(ShapeLists.begin(), ShapeLists.end(), parent);
        InsertShapeList(it == ShapeLists.end() ? -1 : int(it - ShapeLists.begin()), list);
    } else {
        InsertShapeList(-1, list);
    }
}

// Returns the position in ShapeLists, which is 0 for a null list as well as for a layer put on
// top. The layer is linked and placed first; the extent, the host's event and the legend come
// afterwards, when both lists already hold it.
int TKVRGISImage::InsertShapeList(int parentIndex, TKVRShapeList* list) {
    if (!list) return 0;
    EnsureBackBitmap(false);
    // The first layer on an empty canvas starts a new view: the zoom is forgotten and
    // IncludeExtent, finding no layers, empties m_extent.
    if (m_layers.empty()) {
        ZoomLevel = 0;
        IncludeExtent(EmptyMapBox());
    }
    // A layer is on one canvas at most, and only once on it.
    if (list->MapCanvas && list->MapCanvas != this) list->MapCanvas->RemoveShapeList(list);
    else if (ContainsShapeList(list)) RemoveShapeList(list);
    // Set after the removal above, which clears these same links, including when the layer was
    // already on this canvas.
    list->MapCanvas = this;
    list->Canvas = &m_backPainter;
    list->OnAfterShapeAdded = OnAfterShapeAdded;
    ListenTo(list);
    list->View = m_view;
    // Position 0 is the top, because DrawLayers goes through the layers from last to first.
    int position = 0;
    if (parentIndex >= 0 && parentIndex < int(ShapeLists.size())) {
        TKVRShapeList* parent = GetShapeList(parentIndex);
        // Index of the layer among its parent's children. It stays -1 when the given layer is just
        // a neighbour to be placed after, and 0 for an eldest child; both skip the search for
        // elder siblings.
        int k = -1;
        if (parent)
            for (int i = 0; i < parent->ChildCount(); ++i)
                if (parent->Children(i) == list) k = i;
        position = std::min(parentIndex + 1, int(ShapeLists.size()));
        // A child goes after its elder siblings and all their sub-layers (a
        // layer is followed by its whole subtree), before its younger ones.
        const auto elderBranch = [parent, k](const TKVRShapeList* layer) {
            // Climbs from the layer to its ancestor directly below parent and asks whether that
            // one is older than the new layer. With P, A, A1 on the canvas (A1 under A) and B the
            // second child of P, the position starts at 1, passes A and then A1, and ends at 3.
            for (; layer && layer->Parent(); layer = layer->Parent())
                if (layer->Parent() == parent) {
                    for (int i = 0; i < k; ++i)
                        if (parent->Children(i) == layer) return true;
                    return false;
                }
            return false;
        };
        if (k > 0)
            while (position < int(ShapeLists.size()) && elderBranch(ShapeLists[std::size_t(position)])) ++position;
        // Nor does a layer land inside a family it is not of (a new layer
        // placed after a source that is itself a sub-layer): it goes past the
        // sub-layers there, which stay under their own parent.
        const auto ownFamily = [list](const TKVRShapeList* layer) {
            // The own family is the layer itself and its ancestors, so its siblings' parent does
            // not count as foreign.
            if (layer == list) return true;
            for (const TKVRShapeList* p = list->Parent(); p; p = p->Parent())
                if (p == layer) return true;
            return false;
        };
        const auto inForeignFamily = [&ownFamily](const TKVRShapeList* layer) {
            // True when some ancestor is outside the own family. A parentless layer placed after
            // S, in the order P, S, T with S and T under P, starts at 2, finds T's parent P
            // foreign and ends at 3.
            for (const TKVRShapeList* p = layer ? layer->Parent() : nullptr; p; p = p->Parent())
                if (!ownFamily(p)) return true;
            return false;
        };
        while (position < int(ShapeLists.size()) && inForeignFamily(ShapeLists[std::size_t(position)])) ++position;
    }
    ShapeLists.insert(ShapeLists.begin() + position, list);
    // Pictures are appended behind the shape layers, so the same index serves both lists while
    // that order holds. The limit keeps the insertion inside m_layers.
    m_layers.insert(m_layers.begin() + std::min(position, int(m_layers.size())), list);
    list->SetDisplayPercent(m_displayPercent);
    list->OnCanvas = true;
    // The newest layer becomes the active one, which also clears the selection in the others.
    SetActiveShapeList(list);
    // A zoomed view of shape layers alone stays as it is. At full view, or with a picture present,
    // the extent is worked out again and RecalculateExtent ends in a redraw.
    if (ZoomLevel == 0 || !ImageLayers.empty()) {
        GetLayersExtent();
        RecalculateExtent();
    }
    if (OnAddShapeList) OnAddShapeList(this, list);
    RefreshLegend();
    return position;
}

// Unlinks the layer without deleting it. Returns false, touching nothing, when it is null or not
// on this canvas; the pointer is compared before it is used.
bool TKVRGISImage::RemoveShapeList(TKVRShapeList* list) {
    const auto it = std::find(ShapeLists.begin(), ShapeLists.end(), list);
    if (!list || it == ShapeLists.end()) return false;
    ShapeLists.erase(it);
    m_layers.erase(std::remove(m_layers.begin(), m_layers.end(), list), m_layers.end());
    // From here on, every reference the canvas keeps to the layer is dropped, since its owner may
    // delete it after this call.
    if (m_activeShapeList == list) SetActiveShapeList(nullptr);
    if (CurrentShape && CurrentShape->Layer() == list) CurrentShape = nullptr;
    if (m_pieCharts->Layer == list) {
        m_pieCharts->Active = false;
        m_pieCharts->Layer = nullptr;
    }
    list->OnCanvas = false;
    list->MapCanvas = nullptr;
    // A layer that has been pointed at another painter keeps that one.
    if (list->Canvas == &m_backPainter) list->Canvas = nullptr;
    StopListening(list);
    m_undo.LayerGone(list);
    LayerGoneFromTools(list);
    // Runs after both lists have lost the layer, so the extents cover what remains.
    LayersChanged();
    RefreshLegend();
    return true;
}

// Returns the new layer, or null when the file could not be loaded or a handler refused it. Until
// release() the unique_ptr owns the layer, so each way out before that deletes it.
TKVRImageLayer* TKVRGISImage::AddImageLayer(const QString& fileName) {
    EnsureBackBitmap(false);
    auto layer = std::make_unique<TKVRImageLayer>(&m_backPainter);
    layer->Visible = true;
    layer->OnLoadImage = OnLoadImage;
    layer->OnGeoReferenceImage = OnGeoReferenceImage;
    layer->OnGetImageBitmap = OnGetImageBitmap;
    layer->OnStretchImage = OnStretchImage;
    bool loaded = false;
    try {
        // The layer has no MapCanvas yet, so SetExtent stores the picture's own extent without
        // fitting it to the window or moving the view.
        loaded = layer->LoadFromFile(fileName);
    } catch (const Exception& e) {
        ReportError(e.Message());
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    }
    if (loaded && OnAddImage) {
        // The handler can refuse the picture in two ways, by setting cancel or by clearing
        // imageLoaded.
        bool cancel = false, imageLoaded = true;
        OnAddImage(this, layer.get(), cancel, imageLoaded);
        loaded = !cancel && imageLoaded;
    }
    if (!loaded) return nullptr;
    TKVRImageLayer* result = layer.release();
    AttachImageLayer(result);
    RedrawLayers();
    RefreshLegend();
    return result;
}

// Takes the layer into the canvas's ownership, first removing it from another canvas if it was on
// one. False means null or already here. The caller does the redraw.
bool TKVRGISImage::AttachImageLayer(TKVRImageLayer* layer) {
    if (!layer || std::find(ImageLayers.begin(), ImageLayers.end(), layer) != ImageLayers.end()) return false;
    if (layer->MapCanvas) layer->MapCanvas->RemoveImageLayer(layer);
    EnsureBackBitmap(false);
    layer->SetMapCanvas(this);
    if (m_layers.empty()) m_extent = EmptyMapBox();
    ImageLayers.push_back(layer);
    m_layers.push_back(layer);
    // Holds the pixel size of the picture attached last. The sign is dropped because E is normally
    // negative: rows run down while map y runs up.
    ImagePixelSize = TDoublePoint{std::fabs(layer->A), std::fabs(layer->E)};
    // Once there are shape layers, they alone decide the view and a picture does not widen it.
    if (layer->Loaded && ShapeLists.empty()) IncludeExtent(layer->GetExtent());
    GetLayersExtent();
    return true;
}

// Hands the layer back without deleting it, so the caller owns it again. The layer's destructor
// also comes through here, which makes deleting an attached layer directly work.
bool TKVRGISImage::RemoveImageLayer(TKVRImageLayer* layer) {
    const auto it = std::find(ImageLayers.begin(), ImageLayers.end(), layer);
    if (!layer || it == ImageLayers.end()) return false;
    ImageLayers.erase(it);
    m_layers.erase(std::remove(m_layers.begin(), m_layers.end(), layer), m_layers.end());
    layer->MapCanvas = nullptr;
    if (layer->Canvas == &m_backPainter) layer->Canvas = nullptr;
    LayersChanged();
    RefreshLegend();
    return true;
}

TKVRGISObject* TKVRGISImage::GetLayer(int i) const {
    return i >= 0 && i < LayerCount() ? m_layers[std::size_t(i)] : nullptr;
}

// Counts shape layers in the order of m_layers and passes over pictures: with picture, A, B in the
// list, index 1 gives B.
TKVRShapeList* TKVRGISImage::GetShapeList(int i) const {
    if (i < 0) return nullptr;
    for (TKVRGISObject* layer : m_layers)
        if (auto* list = dynamic_cast<TKVRShapeList*>(layer))
            if (i-- == 0) return list;
    return nullptr;
}

bool TKVRGISImage::ContainsShapeList(const TKVRShapeList* list) const {
    return list && std::find(ShapeLists.begin(), ShapeLists.end(), list) != ShapeLists.end();
}

// The target is the index the layer has afterwards: moving 0 to 2 in A, B, C gives B, C, A. Only
// m_layers changes; ShapeLists keeps its order and nothing is redrawn here.
void TKVRGISImage::MoveLayer(int from, int to) {
    if (from < 0 || from >= LayerCount() || to < 0 || to >= LayerCount() || from == to) return;
    TKVRGISObject* layer = m_layers[std::size_t(from)];
    m_layers.erase(m_layers.begin() + from);
    m_layers.insert(m_layers.begin() + to, layer);
}

void TKVRGISImage::SetActiveShapeList(TKVRShapeList* list) {
    // Choosing the active layer again must not clear its selection.
    if (list == m_activeShapeList) return;
    UnselectAllLayers();
    m_activeShapeList = list;
    if (m_legend) m_legend->SetItemIndex(m_legend->IndexOfItem(list));
    // A grid linked to the layer, or the canvas's own grid, shows the layer's table.
    TKVRDataGrid* grid = list ? (list->GetDataGrid() ? list->GetDataGrid() : m_dataGrid.data()) : nullptr;
    // Binds the table only when the grid shows another one.
    if (grid && grid->BoundTable() != list->Table()) grid->SetDataFields(list->Table());
}

void TKVRGISImage::SetDataGrid(TKVRDataGrid* grid) {
    m_dataGrid = grid;
    if (grid && m_activeShapeList && grid->BoundTable() != m_activeShapeList->Table())
        grid->SetDataFields(m_activeShapeList->Table());
}

TKVRDataGrid* TKVRGISImage::DataGrid() const { return m_dataGrid.data(); }

// ---------------------------------------------------------------------------
// Extent, view and zoom

TViewResult TKVRGISImage::ComputeView(int width, int height, TMapView& view, double fraction,
                                      const TDoubleRect& box) const {
    // Computes a view for a given size and box from the current extent and zoom level. The result
    // goes into the caller's view, so asking for another size does not disturb m_view.
    TViewRequest request;
    request.Width = width;
    request.Height = height;
    request.Fraction = fraction;
    request.Box = box;
    request.Extent = m_extent;
    request.ZoomLevel = ZoomLevel;
    view.OffsetX = m_view.OffsetX;
    view.OffsetY = m_view.OffsetY;
    return ::ComputeView(request, view);
}

void TKVRGISImage::RecomputeView() {
    // Works on a copy, so a failed computation leaves the last good view in place.
    TMapView view = m_view;
    if (ComputeView(ClientWidth(), ClientHeight(), view, m_edgeFraction, m_extent) == TViewResult::Failed)
        ReportError(QStringLiteral("Boundary out of allowed range."));
    else
        m_view = view;
}

TDoubleRect TKVRGISImage::ResetExtent() {
    m_extent = EmptyMapBox();
    ImagePixelRect = QRect(0, 0, 0, 0);
    return m_extent;
}

// Can only enlarge m_extent, except that with no layers it starts from empty. The view is computed
// even when the box adds nothing, which RedrawLayers uses to refit the view after a resize.
void TKVRGISImage::IncludeExtent(const TDoubleRect& box) {
    if (m_layers.empty()) m_extent = EmptyMapBox();
    if (!BoxInside(box, m_extent)) m_extent = UnionBox(m_extent, box);
    EnsureBackBitmap(false);
    RecomputeView();
}

namespace {
// The layers a full view is made of: the shown ones, or all of them while none
// is shown (a canvas whose layers are all switched off keeps its view).
template <class Layer>
std::vector<Layer*> ShownOrAll(const std::vector<Layer*>& layers) {
    std::vector<Layer*> shown;
    for (Layer* layer : layers)
        if (layer && layer->Visible) shown.push_back(layer);
    return shown.empty() ? layers : shown;
}
}  // namespace

void TKVRGISImage::RecalculateExtent() {
    // At full view the extent is rebuilt from nothing and may shrink; when zoomed, the layers are
    // merely added to it.
    if (ZoomLevel == 0) m_extent = EmptyMapBox();
    if (!ShapeLists.empty()) {
        for (TKVRShapeList* list : ShownOrAll(ShapeLists)) IncludeExtent(list->GetExtent());
    } else {
        for (TKVRImageLayer* layer : ShownOrAll(ImageLayers)) IncludeExtent(layer->GetExtent());
    }
    RedrawLayers();
}

// Adjusts extents and view after a removal but draws nothing; the old picture stays until the next
// RedrawLayers.
void TKVRGISImage::LayersChanged() {
    if (m_layers.empty()) return;
    GetLayersExtent();
    // The full extent of what is left.
    TDoubleRect full = EmptyMapBox();
    if (!ShapeLists.empty()) {
        for (TKVRShapeList* list : ShownOrAll(ShapeLists))
            if (list->ShapeCount() > 0) full = UnionBox(full, list->GetExtent());
    } else {
        for (TKVRImageLayer* layer : ShownOrAll(ImageLayers)) full = UnionBox(full, layer->GetExtent());
    }
    if (IsEmptyMapBox(full)) return;  // nothing with an extent is left
    if (ZoomLevel == 0) {
        m_extent = full;
        EnsureBackBitmap(false);
        RecomputeView();
    } else {
        // Zoomed: the view stays; the way back out leads to what is left.
        ZoomHistory[1] = full;
    }
}

// Stores the extent being left under the new level: the first zoom-in writes entry 1, which
// ResetZoom reads back.
void TKVRGISImage::PushZoom(const TDoubleRect& oldExtent) {
    ++ZoomLevel;
    if (ZoomLevel > 100) {
        // Entry 1 (the extent before the first zoom-in) stays; the oldest
        // of the others makes room.
        std::copy(ZoomHistory.begin() + 3, ZoomHistory.end(), ZoomHistory.begin() + 2);
        ZoomLevel = 100;
    }
    // The level can be negative, so its distance from 0 is the index: going from -3 to -2 writes
    // entry 2.
    ZoomHistory[std::size_t(std::abs(ZoomLevel))] = oldExtent;
}

// A box larger than MinZoomSize in both directions becomes the new extent; a smaller one counts as
// a click. When the current view is itself too small, a large box is fitted without a history
// entry and a click changes nothing.
void TKVRGISImage::ZoomToExtent(const TDoubleRect& box) {
    TBusyCursor busy;
    const TDoubleRect old = m_extent;
    m_extent = NormalizeBox(box);
    const bool viewWide = WiderAndHigher(m_view.XMin, m_view.YMin, m_view.XMax, m_view.YMax, MinZoomSize);
    if (WiderAndHigher(m_extent.XMin, m_extent.YMin, m_extent.XMax, m_extent.YMax, MinZoomSize)) {
        if (viewWide) {
            ClearBackground();
            // Pushes the saved extent, because m_extent already holds the new box.
            PushZoom(old);
            RecomputeView();
            update();
        } else {
            RecomputeView();
        }
    } else if (viewWide) {
        ClearBackground();
        PushZoom(old);
        // A click: half the view's width and height around the clicked point.
        const double x = box.XMax, y = box.YMax;
        // A quarter to each side makes half the view: with a view from 0 to 400, a click at 300
        // gives 200 to 400.
        const double w = (m_view.XMax - m_view.XMin) / 4.0, h = (m_view.YMax - m_view.YMin) / 4.0;
        m_extent = NormalizeBox(TDoubleRect{x - w, y - h, x + w, y + h});
        RecomputeView();
        update();
    } else {
        m_extent = old;
    }
    RedrawLayers();
}

// Joins the extent from before the first zoom-in to the present one, so an extent that reaches
// outside it stays included. The redraw is left to the caller.
void TKVRGISImage::ResetZoom() {
    ZoomLevel = 0;
    if (!m_layers.empty()) IncludeExtent(ZoomHistory[1]);
    else ResetExtent();
}

// Also caches the box, whose upper-left corner anchors the grid in DrawResampled, so it has to run
// after every change of the layers. Shape layers without shapes are skipped.
TDoubleRect TKVRGISImage::GetLayersExtent() {
    if (m_layers.empty()) {
        m_layersExtent = m_extent;
        return m_layersExtent;
    }
    TDoubleRect box = EmptyMapBox();
    for (TKVRGISObject* layer : ShownOrAll(m_layers)) {
        if (auto* list = dynamic_cast<TKVRShapeList*>(layer)) {
            if (list->ShapeCount() > 0) box = UnionBox(box, list->GetExtent());
        } else {
            box = UnionBox(box, layer->GetExtent());
        }
    }
    FitAspect(ClientWidth(), ClientHeight(), box);
    m_layersExtent = box;
    return m_layersExtent;
}

TDoublePoint TKVRGISImage::ScreenToMapWith(int x, int y, bool projected) {
    // Without a view size no conversion is possible: it tries to bring the view up to date and
    // answers 0, 0 for this call.
    if (m_view.Width == 0 || m_view.Height == 0) {
        Resize();
        return TDoublePoint{0, 0};
    }
    TDoublePoint p = ViewPixelToMap(m_view, x, y);
    if (!projected) return p;
    try {
        p = m_transform->TransformPoint(p.X, p.Y);
        // A failed projection gives MapEmptyValue in both coordinates, whether it was flagged,
        // gave a non-finite number or threw. Callers of ScreenToMap must expect that value.
        if (m_transform->LastPointFailed() || !std::isfinite(p.X) || !std::isfinite(p.Y))
            p = TDoublePoint{MapEmptyValue, MapEmptyValue};
    } catch (const std::exception&) {
        p = TDoublePoint{MapEmptyValue, MapEmptyValue};
    }
    return p;
}

TDoublePoint TKVRGISImage::ScreenToMap(int x, int y) { return ScreenToMapWith(x, y, ProjectionActive); }

TDoublePoint TKVRGISImage::ScreenToMapRaw(int x, int y) { return ScreenToMapWith(x, y, false); }

// Takes unprojected map coordinates, so it pairs with ScreenToMapRaw, and with ScreenToMap only
// while no projection is active.
QPoint TKVRGISImage::MapToScreen(const TDoublePoint& point) const { return ViewMapToPixel(m_view, point.X, point.Y); }

void TKVRGISImage::LayerChanged(TKVRShapeList* layer) {
    if (layer) layer->View = m_view;
}

// ---------------------------------------------------------------------------
// Painting

void TKVRGISImage::EnsureBackBitmap(bool fitClient) {
    // At least one pixel each way, because an image with a zero side is null and cannot be painted
    // on.
    const QSize size(std::max(1, ClientWidth()), std::max(1, ClientHeight()));
    // With fitClient false, a picture of an outdated size is good enough; with true, it is
    // replaced, and the caller must then draw the layers again.
    if (!m_backBitmap.isNull() && (!fitClient || m_backBitmap.size() == size)) return;
    // The painter must let go of the old image before it is replaced. The painter object itself
    // stays, so the Canvas pointers held by the layers remain valid.
    if (m_backPainter.isActive()) m_backPainter.end();
    m_backBitmap = QImage(size, QImage::Format_RGB32);
    m_backBitmap.fill(ModelColor(m_color));
    m_backPainter.begin(&m_backBitmap);
}

void TKVRGISImage::FillBackground(QPainter& painter, const QSize& size) {
    painter.save();
    // Overwrites the old pixels instead of blending with them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(-6, -6, size.width() + 12, size.height() + 12), ModelColor(m_color));
    painter.restore();
    // Leaves the painter in normal blending for the layers, whatever mode it had before.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TKVRGISImage::DrawImageLayers(QPainter& canvas, const TMapView& view) {
    // With no pictures, the margin is set back to 5 percent. The view passed in is already
    // computed, so this shows from the next computation on.
    if (ImageLayers.empty()) SetEdgeBuffer(5);
    // Goes through a copy, because a picture's handlers run while it draws and may change the
    // list.
    for (TKVRImageLayer* layer : std::vector<TKVRImageLayer*>(ImageLayers)) layer->DrawOn(canvas, view);
}

void TKVRGISImage::ClearBackground() {
    EnsureBackBitmap(false);
    FillBackground(m_backPainter, m_backBitmap.size());
    update();
}

void TKVRGISImage::NoteZoomLevel() {
    if (ZoomLevel == m_reportedZoomLevel) return;
    // Remembered before the handler runs, so a redraw started by the handler does not report the
    // same level again.
    m_reportedZoomLevel = ZoomLevel;
    if (OnZoomChange) OnZoomChange(this);
}

void TKVRGISImage::RedrawLayers() {
    // Every change of the zoom level ends in a redraw (or at least a repaint).
    NoteZoomLevel();
    if (!DrawingEnabled) return;
    // The order matters: the bitmap takes the client size, the view is fitted to it, the shape
    // layers receive that view, and only then is anything drawn.
    EnsureBackBitmap(true);
    IncludeExtent(m_extent);
    TBusyCursor busy;
    for (TKVRShapeList* list : ShapeLists) LayerChanged(list);
    FillBackground(m_backPainter, m_backBitmap.size());
    DrawLayers(m_backPainter, m_view);
    update();
}

// Draws sub-layers over their parent, from last to first so that the first child ends on top, each
// followed at once by its own sub-layers.
void TKVRGISImage::DrawChildLayers(TKVRShapeList* layer, QPainter& canvas, const TMapView& view) {
    for (int i = layer->ChildCount() - 1; i >= 0; --i) {
        TKVRShapeList* child = layer->Children(i);
        if (!child) continue;
        child->DrawOn(canvas, view);
        DrawChildLayers(child, canvas, view);
    }
}

void TKVRGISImage::DrawLayers(QPainter& canvas, const TMapView& view) {
    TBusyCursor busy;
    // Pictures go first and so lie below all shape layers, wherever they stand in m_layers.
    DrawImageLayers(canvas, view);
    std::vector<TKVRShapeList*> lists;
    for (TKVRGISObject* layer : m_layers)
        if (auto* list = dynamic_cast<TKVRShapeList*>(layer)) lists.push_back(list);
    for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
        // Sub-layers are drawn together with their parent; drawing them here as well would paint
        // them twice and out of order.
        if ((*it)->HasParent()) continue;
        (*it)->DrawOn(canvas, view);
        DrawChildLayers(*it, canvas, view);
    }
    if (m_pieCharts->Active) {
        // The charts are switched off when their layer has left the canvas. The pointer is only
        // compared with the list, not followed.
        if (!ContainsShapeList(m_pieCharts->Layer)) m_pieCharts->Active = false;
        else m_pieCharts->Draw(view, canvas);
    }
}

// Shows the existing back picture at once without drawing the layers again; RedrawLayers is the
// call for changed layers.
void TKVRGISImage::Repaint() {
    EnsureBackBitmap(false);
    repaint();
    if (OnRepaint) OnRepaint(this);
}

void TKVRGISImage::ShowFlash(const QImage* overlay) {
    // Null takes the flash away. The repaint is immediate, so the change is on screen before the
    // caller goes on.
    m_flash = overlay ? *overlay : QImage();
    repaint();
}

void TKVRGISImage::paintEvent(QPaintEvent* event) {
    // Catches changes of the zoom level that ended in a repaint and not in RedrawLayers.
    NoteZoomLevel();
    QPainter painter(this);
    const QRect client = contentsRect();
    // The paint system already clips to the exposed region; an own clip is
    // only needed to keep the picture off a frame, and the raster engine's
    // straight copy of the picture is faster without one.
    if (client != rect()) painter.setClipRect(client.intersected(event->rect()));
    // While panning the picture follows the hand; the strips it uncovers keep
    // the background (only they are filled: the picture covers the rest).
    const QPoint pan = m_tools && m_tools->PanActive() ? m_tools->PanOffset() : QPoint();
    const QRect picture = m_backBitmap.isNull() ? QRect() : QRect(client.topLeft() + pan, m_backBitmap.size());
    // Panned 30 pixels to the right, a picture of the client's size leaves a 30-pixel strip at the
    // left to fill.
    for (const QRect& strip : QRegion(client).subtracted(QRegion(picture))) painter.fillRect(strip, ModelColor(m_color));
    if (!m_backBitmap.isNull()) painter.drawImage(picture.topLeft(), m_backBitmap);
    if (!m_flash.isNull()) painter.drawImage(client.topLeft(), m_flash);
    painter.translate(client.topLeft());
    PaintOverlay(painter);
    // The frame lies outside the client clip and is drawn in widget coordinates, so both the shift
    // and the clip are undone first.
    painter.resetTransform();
    painter.setClipping(false);
    drawFrame(&painter);
}

void TKVRGISImage::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    Resize();
}

void TKVRGISImage::Resize() {
    if (m_backBitmap.isNull() || !DrawingEnabled) return;
    RedrawLayers();
    if (OnResize) OnResize(this);
    // Computed again because the OnResize handler may have changed the extent or the margin since
    // the redraw.
    if (ViewHasScale(m_view)) {
        RecomputeView();
    } else {
        m_view.UnitsPerPixelX = m_view.Width;
        m_view.UnitsPerPixelY = m_view.Height;
    }
}

// ---------------------------------------------------------------------------
// Image layers

TKVRImageLayer::TKVRImageLayer(QPainter* canvas) : m_transform(std::make_unique<TKVRTransformProjections>()) {
    Canvas = canvas;
    Extent = EmptyMapBox();
    ShapeType = stImage;
    Visible = true;
    ToolTarget = false;
}

TKVRImageLayer::~TKVRImageLayer() {
    // Takes the layer off its canvas's lists, so they hold no pointer to a deleted layer.
    if (MapCanvas) MapCanvas->RemoveImageLayer(this);
}

void TKVRImageLayer::SetMapCanvas(TKVRGISImage* canvas) {
    MapCanvas = canvas;
    if (canvas) Canvas = canvas->BackCanvas();
}

// Returns Loaded, which SetExtent turns on, so a picture also needs a position on the map to count
// as loaded. An unreadable picture throws; AddImageLayer catches and reports it.
bool TKVRImageLayer::LoadFromFile(const QString& fileName) {
    Georeferenced = false;
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists()) return false;
    SetFileName(fileName);
    Name = fileName;
    if (MapCanvas) {
        // Only the last suffix is replaced: a.b.tif looks for a.b.prj.
        const QString projectionFile = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".prj");
        if (QFileInfo::exists(projectionFile)) MapCanvas->Transform().LoadProjectionFile(projectionFile);
    }
    // Read before the picture, but the extent also needs the picture's size and is therefore
    // computed further down.
    ReadWorldFile(fileName);
    bool cancel = false, imageLoaded = false;
    // A handler can supply the picture itself and set imageLoaded, which skips the built-in
    // reader.
    if (OnLoadImage) OnLoadImage(this, this, cancel, imageLoaded);
    if (cancel) return false;
    if (!imageLoaded) {
        QImageReader reader(fileName);
        const QImage picture = reader.read();
        if (picture.isNull())
            throw Exception(QStringLiteral("The picture %1 could not be read: %2").arg(fileName, reader.errorString()));
        AssignBitmap(picture);
    }
    PictureWidth = m_bitmap.width();
    PictureHeight = m_bitmap.height();
    if (Georeferenced) {
        ExtentFromParameters();
    } else if (OnGeoReferenceImage) {
        bool geoCancel = false, geoLoaded = false;
        // The handler has to place the picture, for example through SetParameters or
        // FitControlPoints, both of which lead to SetExtent.
        OnGeoReferenceImage(this, this, geoCancel, geoLoaded);
        // Cancelling the georeferencing cancels the picture.
        if (geoCancel) return false;
    } else {
        ReportError(QStringLiteral("There is no world reference file for %1.  Image import cancelled.").arg(fileName));
    }
    return Loaded;
}

// Returns false without touching the parameters when no world file is found. A and E are the pixel
// size, C and F the position of the upper-left pixel, D and B the rotation terms.
bool TKVRImageLayer::ReadWorldFile(const QString& fileName) {
    const QString worldFile = FindWorldFile(fileName);
    if (worldFile.isEmpty()) return false;
    const TWorldParameters p = ReadWorldFileParameters(worldFile);
    A = p.A;
    D = p.D;
    B = p.B;
    E = p.E;
    C = p.C;
    F = p.F;
    Georeferenced = true;
    return true;
}

void TKVRImageLayer::SetParameters(double a, double d, double b, double e, double c, double f) {
    A = a;
    D = d;
    B = b;
    E = e;
    C = c;
    F = f;
    ExtentFromParameters();
    Georeferenced = true;
}

void TKVRImageLayer::FitControlPoints(const QVector<QPoint>& pixelPoints, const QVector<TDoublePoint>& mapPoints) {
    TWorldParameters p = Parameters();
    ::FitControlPoints(pixelPoints, mapPoints, p);
    // Only scale and position are taken from the fit; D and B keep their values. They must be
    // stored before the extent is computed, which reads them back through Parameters().
    A = p.A;
    E = p.E;
    C = p.C;
    F = p.F;
    Georeferenced = true;
    ExtentFromParameters();
}

void TKVRImageLayer::ExtentFromParameters() {
    if (m_bitmap.isNull()) return;
    TDoubleRect box;
    // The leading :: picks the free function of the same name. If it finds no box, the extent and
    // Loaded stay as they were.
    if (::ExtentFromParameters(Parameters(), m_bitmap.width(), m_bitmap.height(), box)) SetExtent(box);
}

void TKVRImageLayer::SetExtent(const TDoubleRect& box) {
    // Off while the extent is being changed and the canvas told, on again at the end.
    Loaded = false;
    TKVRGISObject::SetExtent(box);
    if (MapCanvas) {
        const int w = MapCanvas->ClientWidth(), h = MapCanvas->ClientHeight();
        // A picture smaller than the window spans the window at its own resolution.
        if (PictureWidth < w || PictureHeight < h) {
            // The upper-left corner stays and both sides are reset even if just one is smaller: a
            // 100 by 80 picture with 2-unit pixels in a 400 by 300 window spans 800 by 600 units.
            // Drawing uses only that corner, so the picture is not stretched.
            Extent.XMax = Extent.XMin + w * A;
            Extent.YMin = Extent.YMax - h * std::fabs(E);
        }
        if (MapCanvas->ShapeLists.empty()) MapCanvas->IncludeExtent(Extent);
    }
    Loaded = true;
}

void TKVRImageLayer::AssignBitmap(const QImage& bitmap) {
    // A picture with a transparent colour keeps its alpha channel.
    m_bitmap = bitmap.convertToFormat(bitmap.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
    // A null picture gives -1, not 0, for both sizes.
    PictureWidth = m_bitmap.isNull() ? -1 : m_bitmap.width();
    PictureHeight = m_bitmap.isNull() ? -1 : m_bitmap.height();
}

void TKVRImageLayer::Draw() {
    if (Canvas && MapCanvas) DrawOn(*Canvas, MapCanvas->View());
}

// Exceptions are reported and end here, so one bad picture does not stop the other layers from
// being drawn.
bool TKVRImageLayer::DrawOn(QPainter& canvas, const TMapView& view) {
    if (!MapCanvas || !Visible) return false;
    try {
        // Pixel for pixel only when the view shows the picture at its own
        // resolution; any other scale resamples, so the picture stays in place.
        const auto sameScale = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); };
        if (MapCanvas->ZoomLevel == 0 && sameScale(view.UnitsPerPixelX, std::fabs(A)) &&
            sameScale(view.UnitsPerPixelY, std::fabs(E)))
            return DrawNative(canvas, view);
        return DrawResampled(canvas, view);
    } catch (const Exception& e) {
        ReportError(e.Message());
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// Returns true even when a handler cancels or there is no picture: nothing is drawn, and there is
// no second attempt by resampling.
bool TKVRImageLayer::DrawNative(QPainter& canvas, const TMapView& view) {
    SourceRect = QRect(MapCanvas->ImagePixelRect.topLeft(), QSize(view.Width, view.Height));
    bool cancel = false, imageLoaded = false;
    if (OnGetImageBitmap) OnGetImageBitmap(MapCanvas, this, cancel, imageLoaded);
    if (m_bitmap.isNull() || cancel) return true;
    TopLeftPixel = ViewToPixel(view, Extent.XMin, Extent.YMax);
    canvas.drawImage(TopLeftPixel, m_bitmap);
    return true;
}

bool TKVRImageLayer::DrawResampled(QPainter& canvas, const TMapView& view) {
    bool cancel = false, imageLoaded = false;
    if (OnGetImageBitmap) OnGetImageBitmap(MapCanvas, this, cancel, imageLoaded);
    if (m_bitmap.isNull() || cancel) return false;
    // The handler has already prepared the bitmap for this view, so it is placed without scaling.
    if (imageLoaded) {
        TopLeftPixel = ViewToPixel(view, Extent.XMin, Extent.YMax);
        canvas.drawImage(TopLeftPixel, m_bitmap);
        return true;
    }
    // The picture's own pixels on a grid that starts at the upper-left corner
    // of all layers, one grid cell per picture pixel in x and in y (each
    // picture on the grid of its own resolution, so that pictures of
    // different resolutions each keep their size and place).
    const TDoubleRect& L = MapCanvas->LayersExtent();
    const TDoublePoint size{std::fabs(A), std::fabs(E)};
    // Written as "not greater than" so that NaN is refused along with zero and negative sizes.
    if (!(size.X > 0) || !(size.Y > 0) || view.Width <= 0 || view.Height <= 0) return false;
    const double nx = std::nearbyint((L.XMax - L.XMin) / size.X);
    const double ny = std::nearbyint((L.YMax - L.YMin) / size.Y);
    if (!(nx > 0) || !(ny > 0) || !std::isfinite(nx) || !std::isfinite(ny)) return false;
    // The cell size is adjusted so that a whole number of cells fills the extent: 1000 units at 3
    // per pixel give 333 cells of about 3.003.
    const double sx = std::fabs(L.XMin - L.XMax) / nx;
    const double sy = std::fabs(L.YMax - L.YMin) / ny;
    // Cells from the grid's corner to the picture's corner; subtracting them turns grid positions
    // into pixels of the picture. With 2-unit pixels, the grid at 0 and the picture at 200, the
    // offset is 100, and a view from 300 to 700 covers pixels 50 to 250.
    const long long offsetX = MapViewRound((Extent.XMin - L.XMin) / size.X);
    const long long offsetY = MapViewRound((L.YMax - Extent.YMax) / size.Y);
    const long long left = MapViewRound((view.XMin - L.XMin) / sx) - offsetX;
    // Rows count downwards from the top of the extent, so the view's YMax gives the top row.
    const long long top = MapViewRound((L.YMax - view.YMax) / sy) - offsetY;
    const long long right = MapViewRound((view.XMax - L.XMin) / sx) - offsetX;
    const long long bottom = MapViewRound((L.YMax - view.YMin) / sy) - offsetY;
    const long long w = std::llabs(left - right), h = std::llabs(top - bottom);
    // Each side is checked alone first, so the product cannot overflow.
    if (w == 0 || h == 0 || w > MaxPixels || h > MaxPixels || w * h > MaxPixels) return false;
    // May reach beyond the picture, even to negative positions, when the view shows more than the
    // picture covers.
    SourceRect = QRect(int(std::min(left, right)), int(std::min(top, bottom)), int(w), int(h));
    TopLeftPixel = ViewToPixel(view, Extent.XMin, Extent.YMax);
    const QRectF target(view.OffsetX, view.OffsetY, view.Width, view.Height);
    const bool onPrinter = canvas.device() && canvas.device()->devType() == QInternal::Printer;
    // A printer gets only the part of the region the picture covers, at no
    // more than the picture's own resolution, and scales it itself:
    // resampling a picture up to the printer's dots would only make a page
    // image of hundreds of megabytes, slowly, with no more detail in it.
    QRect part = SourceRect;
    QRectF place = target;
    if (onPrinter) {
        part = SourceRect.intersected(QRect(QPoint(0, 0), m_bitmap.size()));
        // Nothing of the picture is on this page, which counts as drawn.
        if (part.isEmpty()) return true;
        // Printer dots per picture pixel. With 2000 dots for 200 pixels starting at -50, the
        // factor is 10 and the picture begins 500 dots from the target's left.
        const double fx = target.width() / SourceRect.width(), fy = target.height() / SourceRect.height();
        place = QRectF(target.left() + (part.left() - SourceRect.left()) * fx,
                       target.top() + (part.top() - SourceRect.top()) * fy, part.width() * fx, part.height() * fy);
    }
    // Parts of the region outside the picture stay clear.
    QImage source(part.size(), QImage::Format_ARGB32_Premultiplied);
    // An image that could not be allocated is null.
    if (source.isNull()) return false;
    source.fill(Qt::transparent);
    {
        // The inner block ends the painter before the source is read for resampling.
        QPainter p(&source);
        p.drawImage(QPoint(-part.left(), -part.top()), m_bitmap);
    }
    QSize drawn = target.size().toSize();
    // Never more pixels than the part itself has: 200 pixels going to 2000 dots stay 200, while
    // going to 150 dots they become 150. The part is not empty here, so the lower limit of 1
    // holds.
    if (onPrinter)
        drawn = QSize(std::clamp(int(std::lround(place.width())), 1, part.width()),
                      std::clamp(int(std::lround(place.height())), 1, part.height()));
    QImage destination(drawn, QImage::Format_ARGB32_Premultiplied);
    if (destination.isNull()) return false;
    destination.fill(Qt::transparent);
    // Long resampling for a printed page or an exported picture shows its
    // progress (drawing for the window, or for a preview's paint, never does).
    const TProgressEvent& progress = MapCanvas->OnProgress;
    const QPaintDevice* device = canvas.device();
    // The back picture is an image device too, so it is excluded by its address.
    const bool offScreen = device && device != &MapCanvas->BackBitmap() &&
                           (device->devType() == QInternal::Printer || device->devType() == QInternal::Image);
    // The work is measured as source plus destination pixels, counted in 64 bits so that large
    // pages cannot overflow.
    const bool report = progress && offScreen &&
                        qint64(part.width()) * part.height() + qint64(drawn.width()) * drawn.height() >= ProgressPixels;
    const QString message = QStringLiteral("Drawing ") + QFileInfo(FileName).fileName();
    if (report) progress(this, TProgressStage::psStarting, 0, false, QRect(), message);
    try {
        // A handler replaces the built-in resampling altogether; no percentages are then reported
        // between start and end.
        if (OnStretchImage) OnStretchImage(this, source, destination);
        else if (report)
            StretchImage(source, destination, MapCanvas->ImageStretchMethod, [&](int percent) {
                progress(this, TProgressStage::psRunning, percent, false, QRect(), message);
            });
        else StretchImage(source, destination, MapCanvas->ImageStretchMethod);
    } catch (...) {
        // The ending stage is sent on failure too, so a progress display does not stay open;
        // DrawOn then handles the exception.
        if (report) progress(this, TProgressStage::psEnding, 100, false, QRect(), QString());
        throw;
    }
    if (report) progress(this, TProgressStage::psEnding, 100, false, QRect(), QString());
    if (!onPrinter) {
        canvas.drawImage(target.topLeft().toPoint(), destination);
    } else {
        canvas.save();
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        // The printer's painter does the final enlargement from the reduced image to the printed
        // size.
        canvas.drawImage(place, destination);
        canvas.restore();
    }
    return true;
}
