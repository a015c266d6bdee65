#include "display/ui/GISImage.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "data/GISReadWrite.h"
#include "model/ErrorReporter.h"
#include "model/PieCharts.h"
#include "model/ShapeFlash.h"

namespace {

// Shows the busy cursor while alive.
class TBusyCursor {
public:
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

QColor ModelColor(std::uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

bool WiderAndHigher(double xmin, double ymin, double xmax, double ymax, double size) {
    return xmax - xmin > size && ymax - ymin > size;
}

// The model and the readers reach every canvas through these hooks.
void InstallCanvasHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        TMapCanvasHooks& hooks = MapCanvasHooks();
        hooks.CopyToScreen = [](TKVRGISImage* canvas, QPainter&, const QRect& rect) {
            canvas->repaint(rect.translated(canvas->contentsRect().topLeft()));
        };
        hooks.CanvasSize = [](TKVRGISImage* canvas) { return QSize(canvas->ClientWidth(), canvas->ClientHeight()); };
        hooks.FlashHost = [](TKVRGISImage* canvas) -> QObject* { return canvas; };
        hooks.ShowFlash = [](TKVRGISImage* canvas, const QImage* overlay) { canvas->ShowFlash(overlay); };
        hooks.AddLayer = [](TKVRGISImage* canvas, TKVRShapeList* layer) { canvas->AddShapeList(layer); };
        hooks.Contains = [](TKVRGISImage* canvas, TKVRShapeList* layer) { return canvas->ContainsShapeList(layer); };
        hooks.RemoveLayer = [](TKVRGISImage* canvas, TKVRShapeList* layer) {
            canvas->Mode = moDefault;
            canvas->RemoveShapeList(layer);
        };
        TKVRGISReadWrite::TCanvasHooks& io = TKVRGISReadWrite::CanvasHooks();
        io.Contains = [](TKVRGISImage* canvas, TKVRShapeList* layer) { return canvas->ContainsShapeList(layer); };
        io.AddShapeList = [](TKVRGISImage* canvas, TKVRShapeList* layer) { canvas->AddShapeList(layer); };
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
    ProjectionFromParams = &m_transform->Source();
    ProjectionToParams = &m_transform->Target();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    ApplyFrame();
    resize(200, 200);
    m_view.Width = ClientWidth();
    m_view.Height = ClientHeight();
}

TKVRGISImage::~TKVRGISImage() {
    m_legend = nullptr;
    // Shape layers survive the canvas: they only lose their links to it.
    for (TKVRShapeList* list : ShapeLists) {
        list->MapCanvas = nullptr;
        list->OnCanvas = false;
        list->Canvas = nullptr;
        list->OnShapeDestroyed = nullptr;
    }
    ShapeLists.clear();
    m_layers.clear();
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
    m_color = value & 0x00FFFFFF;
    update();
    RedrawLayers();
}

void TKVRGISImage::SetDisplayPercent(int value) {
    if (value < 0 || value > 100) {
        ReportError(QStringLiteral("Valid integer range is 0 to 100"));
        return;
    }
    m_displayPercent = value;
}

void TKVRGISImage::SetEdgeBuffer(int value) {
    m_edgeBuffer = value;
    m_edgeFraction = value / 100.0;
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
    if (TKVRShapeList* parent = list->Parent()) {
        const auto it = std::find(ShapeLists.begin(), ShapeLists.end(), parent);
        InsertShapeList(it == ShapeLists.end() ? -1 : int(it - ShapeLists.begin()), list);
    } else {
        InsertShapeList(-1, list);
    }
}

int TKVRGISImage::InsertShapeList(int parentIndex, TKVRShapeList* list) {
    if (!list) return 0;
    EnsureBackBitmap(false);
    if (m_layers.empty()) {
        ZoomLevel = 0;
        IncludeExtent(EmptyMapBox());
    }
    // A layer is on one canvas at most, and only once on it.
    if (list->MapCanvas && list->MapCanvas != this) list->MapCanvas->RemoveShapeList(list);
    else if (ContainsShapeList(list)) RemoveShapeList(list);
    list->MapCanvas = this;
    list->Canvas = &m_backPainter;
    list->OnAfterShapeAdded = OnAfterShapeAdded;
    list->OnShapeDestroyed = [this](TKVRShapeList*, TKVRShapeObject* shape) {
        if (CurrentShape == shape) CurrentShape = nullptr;
    };
    list->View = m_view;
    int position = 0;
    if (parentIndex >= 0 && parentIndex < int(ShapeLists.size())) {
        TKVRShapeList* parent = GetShapeList(parentIndex);
        int k = -1;
        if (parent)
            for (int i = 0; i < parent->ChildCount(); ++i)
                if (parent->Children(i) == list) k = i;
        position = k < 0 ? parentIndex + 1 : parentIndex + k + 1;
        position = std::min(position, int(ShapeLists.size()));
    }
    ShapeLists.insert(ShapeLists.begin() + position, list);
    m_layers.insert(m_layers.begin() + std::min(position, int(m_layers.size())), list);
    list->SetDisplayPercent(m_displayPercent);
    list->OnCanvas = true;
    SetActiveShapeList(list);
    if (ZoomLevel == 0 || !ImageLayers.empty()) {
        GetLayersExtent();
        RecalculateExtent();
    }
    if (OnAddShapeList) OnAddShapeList(this, list);
    return position;
}

bool TKVRGISImage::RemoveShapeList(TKVRShapeList* list) {
    const auto it = std::find(ShapeLists.begin(), ShapeLists.end(), list);
    if (!list || it == ShapeLists.end()) return false;
    ShapeLists.erase(it);
    m_layers.erase(std::remove(m_layers.begin(), m_layers.end(), list), m_layers.end());
    if (m_activeShapeList == list) SetActiveShapeList(nullptr);
    if (CurrentShape && CurrentShape->Layer() == list) CurrentShape = nullptr;
    if (m_pieCharts->Layer == list) {
        m_pieCharts->Active = false;
        m_pieCharts->Layer = nullptr;
    }
    list->OnCanvas = false;
    list->MapCanvas = nullptr;
    if (list->Canvas == &m_backPainter) list->Canvas = nullptr;
    list->OnShapeDestroyed = nullptr;
    return true;
}

TKVRGISObject* TKVRGISImage::GetLayer(int i) const {
    return i >= 0 && i < LayerCount() ? m_layers[std::size_t(i)] : nullptr;
}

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

void TKVRGISImage::MoveLayer(int from, int to) {
    if (from < 0 || from >= LayerCount() || to < 0 || to >= LayerCount() || from == to) return;
    TKVRGISObject* layer = m_layers[std::size_t(from)];
    m_layers.erase(m_layers.begin() + from);
    m_layers.insert(m_layers.begin() + to, layer);
}

void TKVRGISImage::SetActiveShapeList(TKVRShapeList* list) {
    if (list == m_activeShapeList) return;
    UnselectAllLayers();
    m_activeShapeList = list;
}

bool TKVRGISImage::UnselectAllLayers(Qt::KeyboardModifiers shift) {
    if (shift & Qt::ControlModifier) return false;
    bool any = false;
    for (auto layer = ShapeLists.rbegin(); layer != ShapeLists.rend(); ++layer) {
        const std::vector<TKVRShapeObject*> selected = (*layer)->SelectedShapeList();
        for (auto shape = selected.rbegin(); shape != selected.rend(); ++shape)
            any = (*layer)->UnselectShape(*shape) || any;
    }
    if (any && !m_backBitmap.isNull()) RedrawLayers();
    return any;
}

// ---------------------------------------------------------------------------
// Extent, view and zoom

TViewResult TKVRGISImage::ComputeView(int width, int height, TMapView& view, double fraction,
                                      const TDoubleRect& box) const {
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

void TKVRGISImage::IncludeExtent(const TDoubleRect& box) {
    if (m_layers.empty()) m_extent = EmptyMapBox();
    if (!BoxInside(box, m_extent)) m_extent = UnionBox(m_extent, box);
    EnsureBackBitmap(false);
    RecomputeView();
}

void TKVRGISImage::RecalculateExtent() {
    if (ZoomLevel == 0) m_extent = EmptyMapBox();
    for (TKVRShapeList* list : ShapeLists) IncludeExtent(list->GetExtent());
    RedrawLayers();
}

void TKVRGISImage::PushZoom(const TDoubleRect& oldExtent) {
    ++ZoomLevel;
    if (ZoomLevel > 100) {
        // Entry 1 (the extent before the first zoom-in) stays; the oldest
        // of the others makes room.
        std::copy(ZoomHistory.begin() + 3, ZoomHistory.end(), ZoomHistory.begin() + 2);
        ZoomLevel = 100;
    }
    ZoomHistory[std::size_t(std::abs(ZoomLevel))] = oldExtent;
}

void TKVRGISImage::ZoomToExtent(const TDoubleRect& box) {
    TBusyCursor busy;
    const TDoubleRect old = m_extent;
    m_extent = NormalizeBox(box);
    const bool viewWide = WiderAndHigher(m_view.XMin, m_view.YMin, m_view.XMax, m_view.YMax, MinZoomSize);
    if (WiderAndHigher(m_extent.XMin, m_extent.YMin, m_extent.XMax, m_extent.YMax, MinZoomSize)) {
        if (viewWide) {
            ClearBackground();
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
        const double w = (m_view.XMax - m_view.XMin) / 4.0, h = (m_view.YMax - m_view.YMin) / 4.0;
        m_extent = NormalizeBox(TDoubleRect{x - w, y - h, x + w, y + h});
        RecomputeView();
        update();
    } else {
        m_extent = old;
    }
    RedrawLayers();
}

void TKVRGISImage::ResetZoom() {
    ZoomLevel = 0;
    if (!m_layers.empty()) IncludeExtent(ZoomHistory[1]);
    else ResetExtent();
}

TDoubleRect TKVRGISImage::GetLayersExtent() {
    if (m_layers.empty()) {
        m_layersExtent = m_extent;
        return m_layersExtent;
    }
    TDoubleRect box = EmptyMapBox();
    for (TKVRGISObject* layer : m_layers) {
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
    if (m_view.Width == 0 || m_view.Height == 0) {
        Resize();
        return TDoublePoint{0, 0};
    }
    TDoublePoint p = ViewPixelToMap(m_view, x, y);
    if (!projected) return p;
    try {
        p = m_transform->TransformPoint(p.X, p.Y);
        if (m_transform->LastPointFailed() || !std::isfinite(p.X) || !std::isfinite(p.Y))
            p = TDoublePoint{MapEmptyValue, MapEmptyValue};
    } catch (const std::exception&) {
        p = TDoublePoint{MapEmptyValue, MapEmptyValue};
    }
    return p;
}

TDoublePoint TKVRGISImage::ScreenToMap(int x, int y) { return ScreenToMapWith(x, y, ProjectionActive); }

TDoublePoint TKVRGISImage::ScreenToMapRaw(int x, int y) { return ScreenToMapWith(x, y, false); }

QPoint TKVRGISImage::MapToScreen(const TDoublePoint& point) const { return ViewMapToPixel(m_view, point.X, point.Y); }

void TKVRGISImage::LayerChanged(TKVRShapeList* layer) {
    if (layer) layer->View = m_view;
}

// ---------------------------------------------------------------------------
// Painting

void TKVRGISImage::EnsureBackBitmap(bool fitClient) {
    const QSize size(std::max(1, ClientWidth()), std::max(1, ClientHeight()));
    if (!m_backBitmap.isNull() && (!fitClient || m_backBitmap.size() == size)) return;
    if (m_backPainter.isActive()) m_backPainter.end();
    m_backBitmap = QImage(size, QImage::Format_RGB32);
    m_backBitmap.fill(ModelColor(m_color));
    m_backPainter.begin(&m_backBitmap);
}

void TKVRGISImage::FillBackground(QPainter& painter, const QSize& size) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(-6, -6, size.width() + 12, size.height() + 12), ModelColor(m_color));
    painter.restore();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TKVRGISImage::ClearBackground() {
    EnsureBackBitmap(false);
    FillBackground(m_backPainter, m_backBitmap.size());
    update();
}

void TKVRGISImage::RedrawLayers() {
    if (!DrawingEnabled) return;
    EnsureBackBitmap(true);
    IncludeExtent(m_extent);
    TBusyCursor busy;
    for (TKVRShapeList* list : ShapeLists) LayerChanged(list);
    FillBackground(m_backPainter, m_backBitmap.size());
    DrawLayers(m_backPainter, m_view);
    update();
}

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
    if (ImageLayers.empty()) SetEdgeBuffer(5);
    std::vector<TKVRShapeList*> lists;
    for (TKVRGISObject* layer : m_layers)
        if (auto* list = dynamic_cast<TKVRShapeList*>(layer)) lists.push_back(list);
    for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
        if ((*it)->HasParent()) continue;
        (*it)->DrawOn(canvas, view);
        DrawChildLayers(*it, canvas, view);
    }
    if (m_pieCharts->Active) {
        if (!ContainsShapeList(m_pieCharts->Layer)) m_pieCharts->Active = false;
        else m_pieCharts->Draw(view, canvas);
    }
}

void TKVRGISImage::Repaint() {
    EnsureBackBitmap(false);
    repaint();
    if (OnRepaint) OnRepaint(this);
}

void TKVRGISImage::ShowFlash(const QImage* overlay) {
    m_flash = overlay ? *overlay : QImage();
    repaint();
}

void TKVRGISImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect client = contentsRect();
    painter.setClipRect(client.intersected(event->rect()));
    painter.fillRect(client, ModelColor(m_color));
    if (!m_backBitmap.isNull()) painter.drawImage(client.topLeft(), m_backBitmap);
    if (!m_flash.isNull()) painter.drawImage(client.topLeft(), m_flash);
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
    if (ViewHasScale(m_view)) {
        RecomputeView();
    } else {
        m_view.UnitsPerPixelX = m_view.Width;
        m_view.UnitsPerPixelY = m_view.Height;
    }
}
