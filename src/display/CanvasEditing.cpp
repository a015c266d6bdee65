/*
 * Saves and restores shape geometry, builds new shapes from the vertices of selected ones, and
 * fills a separate layer with copied or cut shapes. An undo entry owns its copy of the geometry
 * but only points at the live shape and layer, so ShapeGone and LayerGone must be called before
 * such a pointer goes stale. The promotions share helpers that gather selected points, drop a
 * ring's closing vertex and turn a point list into a part. They leave the source's shapes as they
 * are, while a cut takes them out of the source.
 */
#include "display/CanvasEditing.h"

#include <algorithm>

#include "model/LayerProjection.h"
#include "model/ShapeFunctions.h"

// ---------------------------------------------------------------------------
// Undo list

void TCanvasUndoList::SetLimit(int limit) {
    // A limit below 1 is raised to 1, so the newest entry survives. Lowering the limit drops
    // surplus entries at once.
    m_limit = std::max(1, limit);
    Trim();
}

void TCanvasUndoList::Trim() {
    // Erases from the front, where the oldest entries are: with 22 entries and a limit of 20 the
    // first 2 go.
    if (int(m_entries.size()) > m_limit) m_entries.erase(m_entries.begin(), m_entries.end() - m_limit);
}

// Call it before the geometry changes, since it saves what the shape holds now. Both the class and
// ShapeType must fit, or nothing is added. A null layer is accepted, but UndoLast then drops the
// entry without restoring it.
bool TCanvasUndoList::Push(TKVRShapeList* layer, TKVRShapeObject* shape) {
    if (!shape) return false;
    auto entry = std::make_unique<TUndoEntry>();
    entry->Layer = layer;
    entry->Shape = shape;
    if (auto* point = dynamic_cast<TKVRPointShape*>(shape); point && shape->ShapeType() == stPoint) {
        entry->Kind = 1;
        entry->Point = point->PointXY();
    } else if (auto* parted = dynamic_cast<TKVRManyPointsShape*>(shape);
               parted && (shape->ShapeType() == stLine || shape->ShapeType() == stPolygon)) {
        entry->Kind = shape->ShapeType() == stLine ? 2 : 5;
        // The parts are cloned because the live arrays are the ones the coming edit changes.
        for (int i = 0; i < parted->PartCount(); ++i)
            if (const TKVRShapePointArray* part = parted->Part(i)) entry->Parts.push_back(part->Clone());
    } else {
        return false;
    }
    m_entries.push_back(std::move(entry));
    Trim();
    return true;
}

bool TCanvasUndoList::UndoLast() {
    if (m_entries.empty()) return false;
    // The entry leaves the list before any test, so a failed undo, including one that throws, uses
    // it up as well.
    std::unique_ptr<TUndoEntry> entry = std::move(m_entries.back());
    m_entries.pop_back();
    TKVRShapeObject* shape = entry->Shape;
    // The null tests come first because the later ones dereference the shape. A shape that now
    // sits in another layer is left alone.
    if (!shape || !entry->Layer || shape->Layer() != entry->Layer || shape->Destroying()) return false;
    try {
        if (entry->Kind == 1) {
            auto* point = dynamic_cast<TKVRPointShape*>(shape);
            if (!point) return false;
            point->SetXY(entry->Point.X, entry->Point.Y);
            return true;
        }
        auto* parted = dynamic_cast<TKVRManyPointsShape*>(shape);
        if (!parted) return false;
        // Parts that still exist are overwritten in place and lost ones are added back. With 3
        // saved parts and 2 left in the shape, parts 0 and 1 are assigned and part 2 is moved in,
        // which is possible because the entry is discarded afterwards.
        for (std::size_t i = 0; i < entry->Parts.size(); ++i) {
            if (int(i) < parted->PartCount()) {
                if (TKVRShapePointArray* part = parted->Part(int(i))) part->AssignArray(*entry->Parts[i]);
            } else {
                parted->AddPart(std::move(entry->Parts[i]));
            }
        }
        parted->RecountParts();
        shape->GeometryChanged();
        return true;
    } catch (...) {
        return false;
    }
}

void TCanvasUndoList::ShapeGone(const TKVRShapeObject* shape) {
    // The scan does not stop at the first match, since one shape can have been pushed several
    // times.
    for (auto& entry : m_entries)
        if (entry->Shape == shape) entry->Shape = nullptr;
}

void TCanvasUndoList::LayerGone(const TKVRShapeList* layer) {
    for (auto& entry : m_entries)
        if (entry->Layer == layer) {
            // Both pointers are cleared, because the layer's shapes can go with it and UndoLast
            // must not touch either.
            entry->Layer = nullptr;
            entry->Shape = nullptr;
        }
}

// ---------------------------------------------------------------------------
// Promotions

namespace {

std::unique_ptr<TKVRShapePointArray> PartOf(const TDoublePointArray& points) {
    auto part = std::make_unique<TKVRShapePointArray>();
    for (int i = 0; i < points.Count(); ++i) {
        const TDoublePoint p = points.GetItem(i);
        part->AddXY(p.X, p.Y);
    }
    return part;
}

// The selected points of source in connection order.
TDoublePointArray OrderedSelectedPoints(TKVRShapeList* source, int order) {
    TDoublePointArray given;
    for (TKVRShapeObject* shape : source->SelectedShapeList())
        if (auto* point = dynamic_cast<TKVRPointShape*>(shape)) given.Add(point->PointXY());
    TDoublePointArray ordered;
    // OrderPoints is not called for an empty selection; the callers take the empty result as
    // nothing to build.
    if (given.Count() > 0) TKVRShapeFunctions().OrderPoints(&given, &ordered, order);
    return ordered;
}

// The vertices of part without a closing vertex equal to its first.
TDoublePointArray OpenRing(const TKVRShapePointArray& part) {
    TDoublePointArray points;
    int n = part.Count();
    // A closed square stored as 5 vertices yields 4, while an open line keeps them all. A single
    // vertex is kept, as it has no separate closing one.
    if (n > 1 && part.IsClosed()) --n;
    for (int i = 0; i < n; ++i) points.Add(part.GetVertexXY(i));
    return points;
}

} // namespace

bool PromoteSelectionToPoints(TKVRShapeList* source, TKVRShapeList* target) {
    if (!target || target->ShapeType != stPoint) return false;
    // Only an unsuitable target counts as failure. A missing source, or one that is neither line
    // nor polygon, adds nothing and still gives true.
    if (!source || (source->ShapeType != stLine && source->ShapeType != stPolygon)) return true;
    const bool rings = source->ShapeType == stPolygon;
    const std::vector<TKVRShapeObject*> selected = source->SelectedShapeList();
    for (TKVRShapeObject* shape : selected) {
        auto* parted = dynamic_cast<TKVRManyPointsShape*>(shape);
        if (!parted) continue;
        for (int p = 0; p < parted->PartCount(); ++p) {
            const TKVRShapePointArray* part = parted->Part(p);
            if (!part) continue;
            int n = part->Count();
            // No comparison is made here, so this relies on polygon parts being stored closed: a
            // 5-vertex square gives 4 points. Line parts keep their last vertex.
            if (rings && n > 1) --n; // the closing vertex repeats the first
            for (int v = 0; v < n; ++v) {
                const TDoublePoint xy = part->GetVertexXY(v);
                auto* point = new TKVRPointShape(target);
                point->SetXY(xy.X, xy.Y);
            }
        }
    }
    return true;
}

// All selected points together make one line, whereas a polygon gives one line for each ring with
// more than one vertex. The order argument matters only for points.
bool PromoteSelectionToLines(TKVRShapeList* source, TKVRShapeList* target, int order) {
    if (!target || target->ShapeType != stLine) return false;
    if (!source) return true;
    if (source->ShapeType == stPoint) {
        const TDoublePointArray points = OrderedSelectedPoints(source, order);
        if (points.Count() > 1) {
            auto* line = new TKVRLineShape(target);
            line->AddPart(PartOf(points));
        }
    } else if (source->ShapeType == stPolygon) {
        const std::vector<TKVRShapeObject*> selected = source->SelectedShapeList();
        for (TKVRShapeObject* shape : selected) {
            auto* polygon = dynamic_cast<TKVRManyPointsShape*>(shape);
            if (!polygon) continue;
            for (int p = 0; p < polygon->PartCount(); ++p) {
                const TKVRShapePointArray* ring = polygon->Part(p);
                if (!ring) continue;
                const TDoublePointArray points = OpenRing(*ring);
                if (points.Count() <= 1) continue;
                auto* line = new TKVRLineShape(target);
                line->AddPart(PartOf(points));
            }
        }
    }
    return true;
}

bool PromoteSelectionToPolygons(TKVRShapeList* source, TKVRShapeList* target, int order) {
    if (!target || target->ShapeType != stPolygon) return false;
    if (!source) return true;
    // Takes the points by value, so adding the closing vertex leaves the caller's list alone. The
    // count is tested after closing: one point becomes 2 vertices and is dropped, three become 4
    // and pass. The empty test must come first because item 0 is read next.
    const auto addPolygon = [target](TDoublePointArray points) {
        if (points.Count() == 0) return;
        points.Add(points.GetItem(0));
        if (points.Count() <= 2) return;
        auto* polygon = new TKVRPolygonShape(target);
        polygon->AddPart(PartOf(points));
    };
    if (source->ShapeType == stPoint) {
        addPolygon(OrderedSelectedPoints(source, order));
    } else if (source->ShapeType == stLine) {
        const std::vector<TKVRShapeObject*> selected = source->SelectedShapeList();
        for (TKVRShapeObject* shape : selected) {
            auto* line = dynamic_cast<TKVRManyPointsShape*>(shape);
            if (!line) continue;
            for (int p = 0; p < line->PartCount(); ++p) {
                const TKVRShapePointArray* part = line->Part(p);
                if (!part) continue;
                // A part that already ends on its first vertex is closed as it is.
                addPolygon(OpenRing(*part));
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Clipboard

std::unique_ptr<TKVRShapeList> CopySelectionToClipboard(TKVRShapeList* source, bool cut) {
    auto clip = std::make_unique<TKVRShapeList>();
    // A null source gives an empty, unnamed layer rather than a null pointer.
    if (!source) return clip;
    const QString name = QStringLiteral("Copied from ") + source->Name;
    clip->FileName = name;
    clip->Name = name;
    clip->SetStyles(&source->Styles());
    TakeProjectionFrom(*clip, *source);
    // The columns are set up before the shapes arrive, so that their records have fields to go
    // into.
    clip->Table()->AssignFields(*source->Table());
    if (cut) clip->ShapeType = source->ShapeType;
    // A copy of the selection is walked, because a cut unselects shapes as it goes.
    const std::vector<TKVRShapeObject*> selected = source->SelectedShapeList();
    for (TKVRShapeObject* shape : selected) {
        if (cut) {
            // The shape leaves the source's selection while it still belongs to the source.
            // AddShape then moves the same object, so an undo entry made before the cut no longer
            // matches its layer.
            source->UnselectShape(shape);
            shape->ShowVertices = false;
            clip->AddShape(shape);
        } else if (TKVRShapeObject* copy = source->CopyShapeTo(shape, clip.get())) {
            copy->ShowVertices = false;
            copy->SetSelected(false);
        }
    }
    clip->RecalcExtent();
    return clip;
}
