/*
 * Adapts the map canvas to the interface through which the tool state machine works. Most calls
 * pass straight to the canvas; others read or set its state directly where no side effect is
 * wanted. Events travel the other way through Fire and Notify, which call the canvas's handlers if
 * they are set. The adapter holds just a reference, so the canvas must outlive it.
 */
#pragma once
// The map canvas as host of its tool state machine (used by the canvas's own units only).
#include <QGuiApplication>

#include <algorithm>

#include "display/ui/CanvasCursors.h"
#include "display/ui/GISImage.h"

class TCanvasToolHost : public IMapToolHost {
public:
    explicit TCanvasToolHost(TKVRGISImage& canvas) : c(canvas) {}

    QSize ClientSize() const override { return QSize(c.ClientWidth(), c.ClientHeight()); }
    const TMapView& ToolView() const override { return c.m_view; }
    TDoublePoint ToolScreenToMap(int x, int y) override { return c.ScreenToMap(x, y); }
    TDoublePoint ToolScreenToMapRaw(int x, int y) override { return c.ScreenToMapRaw(x, y); }
    int ShapeLayerCount() const override { return int(c.ShapeLists.size()); }
    TKVRShapeList* ShapeLayer(int i) const override { return c.GetShapeList(i); }
    TKVRShapeList* ActiveLayer() const override { return c.m_activeShapeList; }
    // Without notify the field is written directly, bypassing SetActiveShapeList and whatever it
    // triggers.
    void SetActiveLayer(TKVRShapeList* layer, bool notify) override {
        if (notify) c.SetActiveShapeList(layer);
        else c.m_activeShapeList = layer;
    }
    TKVRShapeObject* Current() const override { return c.CurrentShape; }
    void SetCurrent(TKVRShapeObject* shape) override { c.CurrentShape = shape; }
    bool UnselectAll(Qt::KeyboardModifiers shift) override { return c.UnselectAllLayers(shift); }
    void PushUndo() override { c.PushUndo(); }
    void Blink(TKVRShapeList* layer, int index) override { c.BlinkShape(layer, index); }
    TDoubleRect ToolExtent() const override { return c.m_extent; }
    void SetToolExtent(const TDoubleRect& box) override {
        c.m_extent = box;
        // The view is derived from the extent and must be recomputed with it, or later coordinate
        // conversions would use the old view.
        c.RecomputeView();
    }
    void ZoomTo(const TDoubleRect& box) override { c.ZoomToExtent(box); }
    // Returns a reference, so a tool changes the canvas's level in place.
    int& ToolZoomLevel() override { return c.ZoomLevel; }
    TDoubleRect ZoomHistoryAt(int i) const override {
        // The sign is dropped and the index limited to the list: with five entries, -3 reads entry
        // 3 and 9 reads entry 4. The history must hold at least one entry, as the upper limit
        // would otherwise fall below 0.
        return c.ZoomHistory[std::size_t(std::clamp(std::abs(i), 0, int(c.ZoomHistory.size()) - 1))];
    }
    void IncludeBox(const TDoubleRect& box) override { c.IncludeExtent(box); }
    void ClearBack() override { c.ClearBackground(); }
    void Redraw() override { c.RedrawLayers(); }
    void RedrawBox(const TDoubleRect& box) override { c.RedrawChildLayersInBox(box); }
    void DrawShapeToBack(TKVRShapeList* layer, TKVRShapeObject* shape) override {
        // A null back bitmap leaves nothing to draw on, so the call ends before the painter is
        // used.
        if (!layer || !shape || c.m_backBitmap.isNull()) return;
        layer->View = c.m_view;
        if (shape->GetVisible()) shape->DrawOn(c.m_backPainter, c.m_view);
        // Only schedules a repaint; the shape is already in the back bitmap by then.
        c.update();
    }
    void DrawDistanceToBack(QPoint from, QPoint to, QPoint corner1, QPoint corner2) override {
        c.DrawDistanceToBack(from, to, corner1, corner2);
    }
    void UpdateFeedback() override { c.update(); }
    void RepaintGrid(TKVRShapeList* layer) override {
        if (layer && layer->OnRepaintGrid) layer->OnRepaintGrid(layer);
    }
    void SetToolCursor(const QString& name) override { c.setCursor(CanvasCursor(name)); }
    void SetBusy(bool busy) override {
        // Override cursors form a stack, so each true needs exactly one matching false.
        if (busy) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else QGuiApplication::restoreOverrideCursor();
    }
    int ScrollButtonUnder(int x, int y) const override { return c.ScrollButtonAt(x, y); }
    bool ScrollingOn() const override { return c.m_scrollable; }
    void ScrollButtonPushed(int code, bool down) override {
        if (down) {
            // Recorded before drawing, so the canvas knows which button is down. The release
            // branch does not use the code.
            c.m_pressedButton = code;
            c.DrawScrollButtonDown();
        } else {
            c.DrawScrollButtonUp();
        }
    }
    void ScrollBy(int code) override { c.Scroll(code); }
    bool Fire(TToolEvent event, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override {
        bool handled = false;
        const TGISMouseEvent* handler = nullptr;
        switch (event) {
        case TToolEvent::MouseDown:
            // The three plain mouse events have no handled flag and report false, so the tool
            // carries on as usual.
            if (c.OnMouseDown) c.OnMouseDown(&c, button, shift, x, y);
            return false;
        case TToolEvent::MouseMove:
            if (c.OnMouseMove) c.OnMouseMove(&c, button, shift, x, y);
            return false;
        case TToolEvent::MouseUp:
            if (c.OnMouseUp) c.OnMouseUp(&c, button, shift, x, y);
            return false;
        case TToolEvent::Distance: handler = &c.OnDistance; break;
        case TToolEvent::Pick: handler = &c.OnPick; break;
        case TToolEvent::NodePick: handler = &c.OnNodePick; break;
        case TToolEvent::ZoomIn: handler = &c.OnZoomIn; break;
        case TToolEvent::ZoomOut: handler = &c.OnZoomOut; break;
        case TToolEvent::Grab: handler = &c.OnGrab; break;
        case TToolEvent::ShapeID: handler = &c.OnShapeID; break;
        case TToolEvent::AddShape: handler = &c.OnAddShape; break;
        case TToolEvent::SelectShape: handler = &c.OnSelectShape; break;
        }
        // The handler may set the flag by reference. An unset handler leaves it false, which means
        // the event was not consumed.
        if (handler && *handler) (*handler)(&c, button, shift, x, y, handled);
        return handled;
    }
    void Notify(TToolNotify event) override {
        // Every notification other than EditShape goes to OnShapeChange.
        const TNotifyEvent& handler = event == TToolNotify::EditShape ? c.OnEditShape : c.OnShapeChange;
        if (handler) handler(&c);
    }
    void AfterShapeAdded(TKVRShapeObject* shape) override {
        if (c.OnAfterShapeAdded) c.OnAfterShapeAdded(&c, shape);
    }

private:
    TKVRGISImage& c;
};

