// The map canvas's editing commands: unselecting with a partial redraw, the
// clipboard layer, promotions of the selection, the undo list, and the
// liveness links that keep the canvas from holding freed shapes.
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

#include "display/ui/GISImage.h"
#include "model/ErrorReporter.h"
#include "model/PieCharts.h"

namespace {
// Handed out by reference when there is no active layer, so that ActiveSelectedShapes does not
// have to return a reference to a temporary.
const std::vector<TKVRShapeObject*> kNoShapes;

// The lowest byte is red, the next green, the third blue, and the top byte is ignored: 0x0000FF
// gives red and 0xFF0000 gives blue, the reverse of Qt's own QRgb order.
QColor ModelColor(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
} // namespace

// ---------------------------------------------------------------------------
// Liveness

void TKVRGISImage::ListenTo(TKVRShapeList* list) {
    // Dropping an earlier registration first makes a repeated call harmless: the canvas holds one
    // listener per list and a shape's end is not reported twice.
    StopListening(list);
    TKVRShapeList::TShapeListener listener;
    // The callbacks capture this as a raw pointer, so a list that outlives the canvas must be
    // given to StopListening before the canvas is destroyed.
    listener.ShapeGone = [this](TKVRShapeList* layer, TKVRShapeObject* shape) { ShapeGone(layer, shape); };
    listener.LayerGone = [this](TKVRShapeList* layer) {
        m_undo.LayerGone(layer);
        // Layer() reads the current shape, so the shape must still exist here; one freed earlier
        // has to have been cleared through ShapeGone.
        if (CurrentShape && CurrentShape->Layer() == layer) CurrentShape = nullptr;
        LayerGoneFromTools(layer);
        // Only the stored key is forgotten. The layer is on its way out, so its listener is not
        // removed from it, unlike in StopListening.
        m_listenerKeys.erase(std::remove_if(m_listenerKeys.begin(), m_listenerKeys.end(),
                                            [layer](const auto& e) { return e.first == layer; }),
                             m_listenerKeys.end());
    };
    m_listenerKeys.emplace_back(list, list->AddShapeListener(std::move(listener)));
}

// erase returns the next entry, so the iterator advances by itself only past entries that stay. A
// list that was not listened to matches nothing and is left alone.
void TKVRGISImage::StopListening(TKVRShapeList* list) {
    for (auto it = m_listenerKeys.begin(); it != m_listenerKeys.end();) {
        if (it->first == list) {
            list->RemoveShapeListener(it->second);
            it = m_listenerKeys.erase(it);
        } else {
            ++it;
        }
    }
}

// The shape is only compared and passed on, not read, in this method. Each holder of shape
// pointers on the canvas needs a call here, or it would keep a dangling one.
void TKVRGISImage::ShapeGone(TKVRShapeList*, TKVRShapeObject* shape) {
    if (CurrentShape == shape) CurrentShape = nullptr;
    m_undo.ShapeGone(shape);
    ShapeGoneFromTools(shape);
}

// ---------------------------------------------------------------------------
// Selection

const std::vector<TKVRShapeObject*>& TKVRGISImage::ActiveSelectedShapes() const {
    // This is the layer's own list, not a copy: code that changes the selection while looping must
    // copy it first, as UnselectAllLayers does.
    return m_activeShapeList ? m_activeShapeList->SelectedShapeList() : kNoShapes;
}

// With Ctrl held the selection stays as it is and the result is false; otherwise the result tells
// whether at least one shape was unselected.
bool TKVRGISImage::UnselectAllLayers(Qt::KeyboardModifiers shift) {
    if (shift & Qt::ControlModifier) return false;
    bool any = false;
    // Starts empty and grows only by shapes that really were unselected, which limits the redraw
    // to their surroundings.
    TDoubleRect box = EmptyExtent();
    for (auto layer = ShapeLists.rbegin(); layer != ShapeLists.rend(); ++layer) {
        // A copy, because UnselectShape changes the layer's selection while the loop is running.
        const std::vector<TKVRShapeObject*> selected = (*layer)->SelectedShapeList();
        for (auto shape = selected.rbegin(); shape != selected.rend(); ++shape) {
            (*shape)->ShowVertices = false;
            if ((*layer)->UnselectShape(*shape)) {
                any = true;
                box = UnionExtent(box, (*shape)->ShapeExtent());
            }
        }
    }
    if (any && !m_backBitmap.isNull()) {
        RedrawChildLayersInBox(box);
        // RedrawChildLayersInBox asks for a repaint of its own pixels only, and for none when it
        // returns early; this covers the whole widget.
        update();
    }
    return any;
}

void TKVRGISImage::ClearSelection() {
    UnselectAllLayers();
    CurrentShape = nullptr;
    update();
}

void TKVRGISImage::RedrawChildLayersInBox(const TDoubleRect& box) {
    if (m_backBitmap.isNull() || IsEmptyExtent(box) || m_view.UnitsPerPixelX <= 0 || m_view.UnitsPerPixelY <= 0) {
        return;
    }
    // The pixels of the box, widened by the largest marker and pen of the
    // layers so that outlines and point symbols are covered.
    int margin = 4;
    // The layer with the largest symbols decides for all. A marker of 10 with a pen of 2 gives 10
    // + 2 * 2 + 4 = 18 pixels.
    for (TKVRShapeList* list : ShapeLists)
        margin = std::max(margin, list->Styles().MarkerSize + 2 * list->Styles().Pen.Width + 4);
    // Map Y grows upwards and screen Y downwards, so the top left pixel comes from XMin and YMax.
    const QPoint a = MapToScreen(TDoublePoint{box.XMin, box.YMax});
    const QPoint b = MapToScreen(TDoublePoint{box.XMax, box.YMin});
    const QRect pixels = QRect(a, b).normalized().adjusted(-margin, -margin, margin, margin) &
                         QRect(QPoint(0, 0), m_backBitmap.size());
    if (pixels.isEmpty()) return;
    // A shape lying up to a margin outside the pixels still reaches into them
    // with its symbol or outline: it is drawn again too.
    const QRect reach = pixels.adjusted(-margin, -margin, margin, margin);
    // QRect::right() is the last pixel inside, so one is added to reach the outer edge on the
    // right. The bottom row gives YMin and the top row YMax.
    const TDoubleRect area{ScreenToMapRaw(reach.left(), reach.bottom()).X,
                           ScreenToMapRaw(reach.left(), reach.bottom()).Y,
                           ScreenToMapRaw(reach.right() + 1, reach.top()).X,
                           ScreenToMapRaw(reach.right() + 1, reach.top()).Y};
    // Saved and restored around the redraw, or the clip would also cut off whatever is drawn into
    // the back bitmap later.
    m_backPainter.save();
    m_backPainter.setClipRect(pixels);
    // Wipes the old pixels, selection marks included; image layers then come first because the
    // shapes lie over them.
    m_backPainter.fillRect(pixels, ModelColor(m_color));
    DrawImageLayers(m_backPainter, m_view);
    // Every shape that reaches into the area is drawn again, in drawing order.
    std::vector<TKVRShapeList*> lists;
    for (TKVRGISObject* layer : m_layers)
        if (auto* list = dynamic_cast<TKVRShapeList*>(layer)) lists.push_back(list);
    // A std::function, since the lambda calls itself. DrawInRect hands back the grown area, and
    // the children are redrawn in that one instead of the area their parent was given.
    std::function<void(TKVRShapeList*, TDoubleRect)> drawWithChildren = [&](TKVRShapeList* list, TDoubleRect r) {
        TDoubleRect grown;
        list->View = m_view;
        list->DrawInRect(r, grown);
        for (int i = list->ChildCount() - 1; i >= 0; --i)
            if (TKVRShapeList* child = list->Children(i)) drawWithChildren(child, grown);
    };
    // Runs backwards so that the first layer is painted last and ends on top. Lists with a parent
    // are skipped, as the recursion reaches them through it.
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        if (!(*it)->HasParent()) drawWithChildren(*it, area);
    if (m_pieCharts->Active && ContainsShapeList(m_pieCharts->Layer)) m_pieCharts->Draw(m_view, m_backPainter);
    m_backPainter.restore();
    // Bitmap pixels count from the contents rectangle, while update() expects widget coordinates.
    update(pixels.translated(contentsRect().topLeft()));
}

// ---------------------------------------------------------------------------
// Clipboard

TKVRShapeList* TKVRGISImage::CopySelectedShapes() {
    if (!m_activeShapeList) return nullptr;
    // Frees the previous clipboard layer, so a pointer returned by an earlier copy or cut must not
    // be used any more. The canvas keeps ownership of the new one.
    m_clipboard.reset();
    m_clipboard = CopySelectionToClipboard(m_activeShapeList, false);
    return m_clipboard.get();
}

TKVRShapeList* TKVRGISImage::CutSelectedShapes() {
    if (!m_activeShapeList) return nullptr;
    m_clipboard.reset();
    m_clipboard = CopySelectionToClipboard(m_activeShapeList, true);
    // Whatever is still selected is cleared before the full redraw, so that it is not painted as
    // selected.
    UnselectAllLayers();
    RedrawLayers();
    return m_clipboard.get();
}

TKVRShapeList* TKVRGISImage::PasteShapeList(TKVRShapeList* layer) {
    if (!layer) return nullptr;
    // The pasted layer is a separate object, so the source stays as it was and can be pasted
    // again.
    auto* copy = new TKVRShapeList();
    copy->AssignLayer(layer);
    AddShapeList(copy);
    RedrawLayers();
    return copy;
}

// ---------------------------------------------------------------------------
// Promotions

TKVRShapeList* TKVRGISImage::NewPromotionTarget(TKVRShapeType type) {
    // The layer is not on the canvas yet; the caller fills it and then passes it to AddShapeList.
    auto* layer = new TKVRShapeList();
    layer->Name = QStringLiteral("Unknown");
    layer->FileName = layer->Name;
    layer->ShapeType = type;
    return layer;
}

// A null target asks for a new layer, which joins the canvas after it was filled, whatever the
// promotion returned. A target passed in is filled but not added here.
bool TKVRGISImage::PromoteShapesToPoint(TKVRShapeList* target) {
    const bool made = !target;
    if (made) target = NewPromotionTarget(stPoint);
    const bool ok = PromoteSelectionToPoints(m_activeShapeList, target);
    if (made) AddShapeList(target);
    return ok;
}

bool TKVRGISImage::PromoteShapesToLine(TKVRShapeList* target, int orderMode) {
    const bool made = !target;
    if (made) target = NewPromotionTarget(stLine);
    const bool ok = PromoteSelectionToLines(m_activeShapeList, target, orderMode);
    if (made) AddShapeList(target);
    return ok;
}

bool TKVRGISImage::PromoteShapesToPolygon(TKVRShapeList* target, int orderMode) {
    const bool made = !target;
    if (made) target = NewPromotionTarget(stPolygon);
    const bool ok = PromoteSelectionToPolygons(m_activeShapeList, target, orderMode);
    if (made) AddShapeList(target);
    return ok;
}

// ---------------------------------------------------------------------------
// Undo

void TKVRGISImage::PushUndo() {
    // Set on each push, so a changed UndoLimit takes effect with the next recorded edit.
    m_undo.SetLimit(UndoLimit);
    m_undo.Push(m_activeShapeList, CurrentShape);
}

void TKVRGISImage::UndoLastEdit() {
    // Without entries, the index Count() - 1 below would point before the first one.
    if (m_undo.Count() == 0) return;
    const TUndoEntry& last = m_undo.Entry(m_undo.Count() - 1);
    // An entry of a layer no longer on this canvas is only dropped.
    if (last.Layer && !ContainsShapeList(last.Layer)) m_undo.LayerGone(last.Layer);
    m_undo.UndoLast();
    RedrawLayers();
}
