#pragma once
// The map canvas's editing commands that need no window: the undo list of
// point, vertex and shape moves, the promotion of selected shapes to another
// shape type, and the clipboard layer made from a selection.
#include <memory>
#include <vector>

#include "model/GISShapeList.h"

// One undone-able edit: the geometry a shape had before it was moved.
struct TUndoEntry {
    TKVRShapeList* Layer = nullptr;   // the active layer when the entry was made
    TKVRShapeObject* Shape = nullptr; // null once the shape was freed or left the layer
    int Kind = 0;                     // 1 point, 2 line, 5 polygon
    TDoublePoint Point;               // kind 1
    std::vector<std::unique_ptr<TKVRShapePointArray>> Parts; // kinds 2 and 5
};

// The undo entries of one canvas, newest last. Only the newest Limit entries
// are kept. An entry whose shape was freed, left its layer, or whose layer
// left the canvas stays in the list (so the host's Undo command still counts
// it) but undoing it only drops it.
class TCanvasUndoList {
public:
    explicit TCanvasUndoList(int limit = 20) : m_limit(limit) {}

    int Count() const { return int(m_entries.size()); }
    int Limit() const { return m_limit; }
    void SetLimit(int limit);
    const TUndoEntry& Entry(int i) const { return *m_entries[std::size_t(i)]; }

    // Saves shape's geometry; false (nothing added) for a shape that is not a
    // point, line or polygon.
    bool Push(TKVRShapeList* layer, TKVRShapeObject* shape);
    // Restores the newest entry when its shape is still in its layer; the
    // entry leaves the list either way. True when something was restored.
    bool UndoLast();
    // The shape was freed or left its layer; the layer left the canvas or was freed.
    void ShapeGone(const TKVRShapeObject* shape);
    void LayerGone(const TKVRShapeList* layer);
    void Clear() { m_entries.clear(); }

private:
    void Trim();
    int m_limit;
    std::vector<std::unique_ptr<TUndoEntry>> m_entries;
};

// Promotions of the selected shapes of source (in selection order) into
// target. Each returns false when target has the wrong shape type; order is
// the connection order of OrderPoints (1 as given, 2 nearest-neighbour chain,
// else by angle about the mean centre).
bool PromoteSelectionToPoints(TKVRShapeList* source, TKVRShapeList* target);
bool PromoteSelectionToLines(TKVRShapeList* source, TKVRShapeList* target, int order);
bool PromoteSelectionToPolygons(TKVRShapeList* source, TKVRShapeList* target, int order);

// A new layer named "Copied from <source name>" with source's styles and
// columns holding copies (cut: the shapes themselves, moved with their
// records) of the selected shapes of source in selection order.
std::unique_ptr<TKVRShapeList> CopySelectionToClipboard(TKVRShapeList* source, bool cut);
