/*
 * Maps between the full layer list and the listed items a legend shows, lays out and hit-tests
 * their panels, and reorders the list. Item indexes are worked out from Layers and Options on each
 * call; the mark layout is stored and follows the settings when one of the Set methods runs. Panel
 * geometry stacks PanelHeight values from TopIndex down, hidden panels counting as 0. Drops and
 * sorts build a wanted order from a Snapshot, regroup it with SubLayersAfterParents and let
 * ApplyOrder carry it out through Layers->Move.
 */
#include "display/KVRLegendCore.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/ShapeStrata.h"

namespace {

const TKVRShapeList* AsShapeList(const TKVRGISObject* layer) { return dynamic_cast<const TKVRShapeList*>(layer); }

// The sub-layers of a layer present in the set, depth first, in sub-layer order.
void AppendSubLayers(const TKVRShapeList* layer, const std::unordered_set<const TKVRGISObject*>& present,
                     std::vector<TKVRGISObject*>& out, int depth = 0) {
    if (depth > 64) return; // a parent chain this deep is a cycle
    for (int i = 0; i < layer->ChildCount(); ++i) {
        TKVRShapeList* child = layer->Children(i);
        if (!child || !present.count(child)) continue;
        out.push_back(child);
        AppendSubLayers(child, present, out, depth + 1);
    }
}

// A key of mode 0 as a number; false when it is none.
bool KeyNumber(const QString& key, double& value) {
    // C notation is tried first and the default locale second, so where the comma is the decimal
    // sign both "2.5" and "2,5" read as 2.5. An empty key is no number.
    bool ok = false;
    const QString text = key.trimmed();
    value = text.toDouble(&ok);
    if (!ok) value = QLocale().toDouble(text, &ok);
    return ok;
}

} // namespace

QString SubShapeMoveRefusedText() { return QStringLiteral("Can not move a panel in or out of a subshape category."); }

// The index to counts positions after the removal: moving 0 to 2 in A, B, C gives B, C, A.
// ApplyOrder repeats this remove-then-insert on its own copy and relies on Move behaving alike.
void TVectorLegendLayers::Move(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
    TKVRGISObject* layer = Layers[std::size_t(from)];
    Layers.erase(Layers.begin() + from);
    Layers.insert(Layers.begin() + to, layer);
}

// A layer whose parent is in the order is skipped where it stands and emitted with the parent's
// branch, so siblings take their order from the parent's child list. With P holding C1, C2, the
// input C2, X, C1, P gives X, P, C1, C2.
std::vector<TKVRGISObject*> SubLayersAfterParents(const std::vector<TKVRGISObject*>& order) {
    const std::unordered_set<const TKVRGISObject*> present(order.begin(), order.end());
    std::vector<TKVRGISObject*> result;
    result.reserve(order.size());
    for (TKVRGISObject* layer : order) {
        const TKVRShapeList* list = AsShapeList(layer);
        if (list && list->Parent() && present.count(list->Parent())) continue; // placed with its parent
        result.push_back(layer);
        if (list) AppendSubLayers(list, present, result);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Layout

TKVRLegendCore::TKVRLegendCore() { SetMarkLocation(mlInline); }

// With Margin 5 and mark width 30, the inline layout has its mark at 25, 5, 55, 20, ItemHeight 25
// and the caption at x 60; otherwise the mark starts at y 25 and ItemHeight becomes 45. A changed
// Margin or check size reaches the layout at the next call.
void TKVRLegendCore::SetMarkLocation(TMarkLocation location) {
    m_markLocation = location;
    const int m = Margin, w = m_markWidth, third = m_markWidth / 3;
    TMarkLayout& l = m_layout;
    const int top = location == mlInline ? m : m + 20;
    l.MarkRect = TEdgeRect{m + 20, top, m + 20 + w, top + 15};
    l.LineX[0] = m + 20;
    l.LineY[0] = top + 15;
    // The sample line zigzags in three equal steps, inline (25,20), (35,5), (45,20), (55,5) for
    // width 30. The integer third drops a remainder, so width 31 ends one pixel short of
    // MarkRect.Right.
    for (int k = 1; k < 4; ++k) {
        l.LineX[k] = l.LineX[k - 1] + third;
        l.LineY[k] = k % 2 ? top : top + 15;
    }
    // Set before PointY, which centres an inline point sample on half the ItemHeight.
    if (AutoSizePanels) ItemHeight = l.MarkRect.Bottom + 5;
    if (location == mlInline) {
        l.PointX = m + 30;
        l.PointY = ItemHeight / 2;
        l.CaptionLeft = m + l.MarkRect.Right;
    } else {
        l.PointX = m + 30;
        l.PointY = m + 25;
        l.CaptionLeft = m + 20;
    }
    l.CheckRect = TEdgeRect{m, m, m + CheckWidth, m + CheckHeight};
}

void TKVRLegendCore::SetMarkWidth(int width) {
    m_markWidth = width;
    SetMarkLocation(m_markLocation);
}

void TKVRLegendCore::SetAutoSizePanels(bool value) {
    AutoSizePanels = value;
    SetMarkLocation(m_markLocation);
}

// ---------------------------------------------------------------------------
// Items

bool TKVRLegendCore::IsListed(const TKVRGISObject* layer) const {
    return layer && Options.Contains(layer->ShapeType);
}

std::vector<int> TKVRLegendCore::ItemLayerIndexes() const {
    std::vector<int> result;
    if (!Layers) return result;
    const int n = Layers->Count();
    result.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        if (IsListed(Layers->Layer(i))) result.push_back(i);
    return result;
}

int TKVRLegendCore::ItemCount() const { return int(ItemLayerIndexes().size()); }

int TKVRLegendCore::ShapeListCount() const {
    int count = 0;
    if (!Layers) return 0;
    for (int i = 0; i < Layers->Count(); ++i) {
        const TKVRGISObject* layer = Layers->Layer(i);
        if (IsListed(layer) && AsShapeList(layer)) ++count;
    }
    return count;
}

int TKVRLegendCore::LayerIndexOfItem(int i) const {
    if (i < 0 || !Layers) return -1;
    for (int k = 0; k < Layers->Count(); ++k)
        if (IsListed(Layers->Layer(k)) && i-- == 0) return k;
    return -1;
}

TKVRGISObject* TKVRLegendCore::GetItem(int i) const {
    const int k = LayerIndexOfItem(i);
    return k < 0 ? nullptr : Layers->Layer(k);
}

// Here i counts listed shape layers, as ShapeListCount does, so it differs from the item index of
// GetItem once a listed layer of another kind comes earlier.
TKVRShapeList* TKVRLegendCore::GetShapeList(int i) const {
    if (i < 0 || !Layers) return nullptr;
    for (int k = 0; k < Layers->Count(); ++k) {
        auto* list = dynamic_cast<TKVRShapeList*>(Layers->Layer(k));
        if (list && IsListed(list) && i-- == 0) return list;
    }
    return nullptr;
}

int TKVRLegendCore::IndexOfItem(const TKVRGISObject* layer) const {
    if (!layer || !Layers || !IsListed(layer)) return -1;
    int item = 0;
    for (int k = 0; k < Layers->Count(); ++k) {
        const TKVRGISObject* other = Layers->Layer(k);
        if (other == layer) return item;
        if (IsListed(other)) ++item;
    }
    return -1;
}

QStringList TKVRLegendCore::ItemNames() const {
    QStringList names;
    for (int k : ItemLayerIndexes()) names.append(Layers->Layer(k)->Name);
    return names;
}

// ---------------------------------------------------------------------------
// Panels

int TKVRLegendCore::Depth(const TKVRGISObject* layer) {
    int depth = 0;
    const TKVRShapeList* list = AsShapeList(layer);
    for (const TKVRShapeList* p = list ? list->Parent() : nullptr; p && depth < 64; p = p->Parent()) ++depth;
    return depth;
}

// Tests the ancestors only: a collapsed layer keeps its own panel while the layers beneath it lose
// theirs.
bool TKVRLegendCore::UnderCollapsed(const TKVRGISObject* layer) {
    const TKVRShapeList* list = AsShapeList(layer);
    int guard = 0;
    for (const TKVRShapeList* p = list ? list->Parent() : nullptr; p && guard < 64; p = p->Parent(), ++guard)
        if (!p->Expanded) return true;
    return false;
}

bool TKVRLegendCore::HasSubLayers(const TKVRGISObject* layer) {
    const TKVRShapeList* list = AsShapeList(layer);
    return list && list->ChildCount() > 0;
}

int TKVRLegendCore::PanelHeight(const TKVRGISObject* layer) const {
    if (!IsListed(layer) || UnderCollapsed(layer)) return 0;
    // A point layer's panel grows with its marker: ItemHeight 25 and MarkerSize 8 give 39. The max
    // keeps 25 for size 0, where the sum would fall to 23.
    if (AutoSizePanels && layer->ShapeType == stPoint && AsShapeList(layer))
        return std::max(ItemHeight, ItemHeight + 2 * layer->Styles().MarkerSize - 2);
    return ItemHeight;
}

// Adds the heights from TopIndex through the item to find the bottom edge. With 25-pixel panels, a
// bevel and TopIndex 1, item 2 ends at 2 + 25 + 25 = 52 and starts at 27.
TEdgeRect TKVRLegendCore::PanelRect(int item) const {
    const std::vector<int> indexes = ItemLayerIndexes();
    if (item < TopIndex || item >= int(indexes.size())) return TEdgeRect{};
    const int e = Edge();
    int bottom = e;
    for (int i = std::max(0, TopIndex); i <= item; ++i) bottom += PanelHeight(Layers->Layer(indexes[std::size_t(i)]));
    const int height = PanelHeight(Layers->Layer(indexes[std::size_t(item)]));
    return TEdgeRect{e, bottom - height, ClientWidth - e, bottom};
}

int TKVRLegendCore::TotalHeight() const {
    int total = 0;
    for (int k : ItemLayerIndexes()) total += PanelHeight(Layers->Layer(k));
    return total;
}

// Walks the same stack as PanelRect, so both have to start from Edge and TopIndex. With a bevel, y
// = 1 passes the inset test but lies above the first panel and gives -1.
int TKVRLegendCore::ItemAtPos(int x, int y) const {
    const std::vector<int> indexes = ItemLayerIndexes();
    if (indexes.empty()) return -1;
    const int inset = Beveled ? 1 : 0;
    if (x < inset || y < inset || x >= ClientWidth - inset || y >= ClientHeight - inset) return -1;
    int bottom = Edge();
    for (int i = std::max(0, TopIndex); i < int(indexes.size()); ++i) {
        const int h = PanelHeight(Layers->Layer(indexes[std::size_t(i)]));
        if (h > 0 && y >= bottom && y < bottom + h) return i;
        bottom += h;
        if (bottom > ClientHeight) break;
    }
    return -1;
}

TEdgeRect TKVRLegendCore::ExpandBoxRect(const TEdgeRect& panel) {
    return TEdgeRect{panel.Right - 15, panel.Top + 2, panel.Right - 2, panel.Top + 15};
}

// The first match wins; the caption has no right limit, so the expand box has to be tested before
// it. Check box, mark and caption shift right with depth, the expand box does not.
TlegendItem TKVRLegendCore::HitTest(int item, int x, int y) const {
    const TKVRGISObject* layer = GetItem(item);
    if (!layer) return liElsewhere;
    const int indent = SubItemIndent * Depth(layer);
    const TMarkLayout& l = m_layout;
    if (x >= l.CheckRect.Left + indent && x <= l.CheckRect.Right + indent && y >= l.CheckRect.Top &&
        y <= l.CheckRect.Bottom)
        return liCheckBox;
    if (x >= l.MarkRect.Left + indent && x <= l.MarkRect.Right + indent && y >= l.MarkRect.Top &&
        y <= l.MarkRect.Bottom)
        return liMark;
    // Built for a panel with top 0, since y is relative to the panel: with ClientWidth 121 and a
    // bevel it covers x 104 to 116 and y 2 to 14. Without sub-layers this spot is not caption
    // either.
    const TEdgeRect box = ExpandBoxRect(TEdgeRect{Edge(), 0, ClientWidth - Edge(), 0});
    if (x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom)
        return HasSubLayers(layer) ? liExpandBox : liElsewhere;
    if (x >= l.CaptionLeft + indent && y >= 7 && y <= 7 + FontHeight) return liCaption;
    return liElsewhere;
}

bool TKVRLegendCore::CheckState(const TKVRGISObject* layer, bool defaultActions) {
    return layer && (defaultActions ? layer->Visible : layer->AnalysisChecked);
}

void TKVRLegendCore::SetCheckState(TKVRGISObject* layer, bool defaultActions, bool value) {
    if (!layer) return;
    if (defaultActions) layer->Visible = value;
    else layer->AnalysisChecked = value;
}

// Each step passes over panels of height 0: with heights 25, 0, 0, 25, a delta of 1 moves from 0
// to 3. With no visible panel further down the index stays; with none further up it becomes 0.
int TKVRLegendCore::ScrolledTop(int delta) const {
    const std::vector<int> indexes = ItemLayerIndexes();
    const int n = int(indexes.size());
    if (n == 0) return 0;
    int top = std::clamp(TopIndex, 0, n - 1);
    const auto shown = [&](int i) { return PanelHeight(Layers->Layer(indexes[std::size_t(i)])) > 0; };
    for (; delta > 0; --delta) {
        int next = top + 1;
        while (next < n && !shown(next)) ++next;
        if (next >= n) break;
        top = next;
    }
    for (; delta < 0; ++delta) {
        int prev = top - 1;
        while (prev >= 0 && !shown(prev)) --prev;
        if (prev < 0) {
            top = 0;
            break;
        }
        top = prev;
    }
    return top;
}

// ---------------------------------------------------------------------------
// Reordering

std::vector<TKVRGISObject*> TKVRLegendCore::Snapshot() const {
    std::vector<TKVRGISObject*> order;
    if (!Layers) return order;
    for (int i = 0; i < Layers->Count(); ++i) order.push_back(Layers->Layer(i));
    return order;
}

// Settles one position at a time; those before i are already right, so the search starts at i.
// Going from A, B, C to C, A, B takes the single call Move(2, 0). An order of another length is
// refused before anything moves.
void TKVRLegendCore::ApplyOrder(const std::vector<TKVRGISObject*>& order) {
    std::vector<TKVRGISObject*> current = Snapshot();
    if (current.size() != order.size()) return;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (current[i] == order[i]) continue;
        const auto found = std::find(current.begin() + std::ptrdiff_t(i), current.end(), order[i]);
        if (found == current.end()) return;
        const int from = int(found - current.begin());
        Layers->Move(from, int(i));
        current.erase(found);
        current.insert(current.begin() + std::ptrdiff_t(i), order[i]);
    }
}

void TKVRLegendCore::ReattachSubLayers() { ApplyOrder(SubLayersAfterParents(Snapshot())); }

int TKVRLegendCore::DropItem(int from, int to) {
    const int p = LayerIndexOfItem(from), t = LayerIndexOfItem(to);
    if (p < 0 || t < 0 || p == t) return -1;
    auto* moved = dynamic_cast<TKVRShapeList*>(Layers->Layer(p));
    auto* target = dynamic_cast<TKVRShapeList*>(Layers->Layer(t));
    if (!moved || !target) return -1;
    // Equal parents also mean the target is not inside the moved branch, so it is still in the
    // order once that branch is taken out.
    if (moved->Parent() != target->Parent()) {
        ReportError(SubShapeMoveRefusedText(), TMessageKind::mkInformation);
        return -2;
    }
    std::vector<TKVRGISObject*> order = Snapshot();
    const std::unordered_set<const TKVRGISObject*> present(order.begin(), order.end());
    // The dropped layer with its sub-layers leaves the list ...
    std::vector<TKVRGISObject*> block{moved};
    AppendSubLayers(moved, present, block);
    const std::unordered_set<const TKVRGISObject*> inBlock(block.begin(), block.end());
    order.erase(std::remove_if(order.begin(), order.end(), [&](TKVRGISObject* l) { return inBlock.count(l) > 0; }),
                order.end());
    // ... and comes back before the target (moving up) or after the target's
    // own sub-layers (moving down).
    auto at = std::find(order.begin(), order.end(), target);
    // Skipping the target's branch keeps it in one piece: dropping A on B in A, A1, B, B1 leaves
    // B, B1 after the removal and inserts at the end, giving B, B1, A, A1.
    if (p < t) {
        std::vector<TKVRGISObject*> targetBlock{target};
        AppendSubLayers(target, present, targetBlock);
        const std::unordered_set<const TKVRGISObject*> inTarget(targetBlock.begin(), targetBlock.end());
        while (at != order.end() && inTarget.count(*at)) ++at;
    }
    order.insert(at, block.begin(), block.end());
    // The parent's child list has to change before the order is applied, because
    // SubLayersAfterParents reads sibling order from it and would otherwise put the layer back.
    if (TKVRShapeList* parent = moved->Parent()) {
        TSubShapeList children(parent);
        children.Move(children.IndexOf(moved), children.IndexOf(target));
    }
    ApplyOrder(SubLayersAfterParents(order));
    return IndexOfItem(moved);
}

bool TKVRLegendCore::SortItems(int mode, const QStringList& keys) {
    if (!Layers) return false;
    std::vector<TKVRGISObject*> order = Snapshot();
    std::vector<int> places;
    if (keys.size() == qsizetype(order.size())) {
        places.resize(order.size());
        std::iota(places.begin(), places.end(), 0);
    } else {
        places = ItemLayerIndexes();
        if (keys.size() != qsizetype(places.size())) return false;
    }
    std::vector<int> rank(places.size());
    std::iota(rank.begin(), rank.end(), 0);
    if (mode == 0) {
        std::vector<double> values(places.size());
        std::vector<char> isNumber(places.size());
        for (std::size_t i = 0; i < places.size(); ++i) isNumber[i] = KeyNumber(keys[qsizetype(i)], values[i]);
        // Two keys that are no numbers compare as equal, so the stable sort leaves them in list
        // order: "10", "x", "9" ends as "9", "10", "x".
        std::stable_sort(rank.begin(), rank.end(), [&](int a, int b) {
            if (isNumber[std::size_t(a)] != isNumber[std::size_t(b)]) return isNumber[std::size_t(a)] != 0;
            return isNumber[std::size_t(a)] && values[std::size_t(a)] < values[std::size_t(b)];
        });
    } else {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(rank.begin(), rank.end(), [&](int a, int b) {
            return collator.compare(keys[a], keys[b]) < 0;
        });
    }
    // The sorted layers go back into the places they came from; others stay.
    std::vector<TKVRGISObject*> sorted;
    for (int r : rank) sorted.push_back(order[std::size_t(places[std::size_t(r)])]);
    // Sibling order comes from the parent's child list here, so the keys decide only the order of
    // layers whose parent is not among those sorted.
    const std::vector<TKVRGISObject*> reattached = SubLayersAfterParents(sorted);
    // With positions 0 and 2 listed, 1 unlisted and keys "2", "1", two unrelated layers swap and
    // the middle one stays.
    for (std::size_t i = 0; i < places.size(); ++i) order[std::size_t(places[i])] = reattached[i];
    ApplyOrder(order);
    return true;
}
