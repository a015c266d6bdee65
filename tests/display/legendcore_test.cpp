// The legend's headless core: mark layout, panel heights, item indexing, hit
// parts, drag reorder and sort over a plain layer list.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/KVRLegendCore.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/ShapeStrata.h"

namespace {

// A layer of a type the legend may leave out (an image, a grid).
class TPlainLayer : public TKVRGISObject {
public:
    // Derives straight from TKVRGISObject, so the dynamic_cast to TKVRShapeList in
    // ExpectSubLayersAfterParents yields null for it and it takes no shape layer index, whatever
    // type it is given.
    explicit TPlainLayer(TKVRShapeType type, const QString& name) {
        ShapeType = type;
        Name = name;
    }
    void Draw() override {}
    bool DrawOn(QPainter&, const TMapView&) override { return false; }
};

// Owns a set of layers and shows them through a vector list. Sub-layers are
// owned by their parents.
struct LayerSet {
    // Holds the top-level layers only, while the list below keeps raw pointers to sub-layers too.
    // Members are destroyed in reverse order, so the core and the list go before the layers they
    // point to.
    std::vector<std::unique_ptr<TKVRGISObject>> roots;
    TVectorLegendLayers list;
    TKVRLegendCore core;
    // The core keeps the address of this set's own list, so a set has to stay where it was built.
    LayerSet() { core.Layers = &list; }

    // Appends to the end of the list even when a parent is given. Tests must therefore add a
    // sub-layer right after its parent and the parent's earlier sub-layers, or the starting order
    // already breaks the rule that ExpectSubLayersAfterParents checks.
    TKVRShapeList* Add(const QString& name, TKVRShapeType type = stPolygon, TKVRShapeList* parent = nullptr) {
        auto layer = std::make_unique<TKVRShapeList>();
        layer->Name = name;
        layer->ShapeType = type;
        // Taken before the pointer is released or moved away, since the list and the caller need
        // it afterwards.
        TKVRShapeList* raw = layer.get();
        if (parent) {
            TSubShapeList(parent).Add(layer.release());
        } else {
            roots.push_back(std::move(layer));
        }
        list.Layers.push_back(raw);
        return raw;
    }
    TKVRGISObject* AddPlain(const QString& name, TKVRShapeType type = stImage) {
        roots.push_back(std::make_unique<TPlainLayer>(type, name));
        list.Layers.push_back(roots.back().get());
        return roots.back().get();
    }
    QStringList Names() const {
        QStringList names;
        for (TKVRGISObject* l : list.Layers) names.append(l->Name);
        return names;
    }
};

// Every sub-layer directly after its parent and the parent's earlier
// sub-layers (with their own sub-layers), in sub-layer order.
void ExpectSubLayersAfterParents(const LayerSet& set) {
    // SubLayersAfterParents returns the order with sub-layers put back behind their parents;
    // getting the same list back means nothing was out of place.
    EXPECT_EQ(SubLayersAfterParents(set.list.Layers), set.list.Layers) << set.Names().join(QLatin1Char(',')).toStdString();
    // Counts listed shape layers only, so GetShapeList has to skip plain and unlisted layers to
    // stay in step with the walk over the list.
    int i = 0;
    for (TKVRGISObject* layer : set.list.Layers)
        if (auto* list = dynamic_cast<TKVRShapeList*>(layer); list && set.core.IsListed(list))
            EXPECT_EQ(set.core.GetShapeList(i++), list) << "shape layer " << i;
    EXPECT_EQ(i, set.core.ShapeListCount());
}

// Empty parts are dropped, so a key or name list written this way cannot contain an empty entry.
QStringList Split(const char* names) { return QString::fromLatin1(names).split(QLatin1Char(','), Qt::SkipEmptyParts); }

} // namespace

TEST(LegendCore, MarkLayoutFollowsLocationMarginAndWidth) {
    struct Case {
        TMarkLocation location;
        int margin, width;
        TEdgeRect mark;
        int lineX[4], lineY[4];
        int itemHeight, pointX, pointY, captionLeft;
    };
    // In these rows the mark starts at margin + 20 and is 15 high. Line vertices step by a third
    // of the width in whole pixels: width 16 gives steps of 5, so the last vertex is at 35 while
    // the mark ends at 36. The point centre stays 10 from the mark's left whatever the width.
    // Inline captions start one margin after the mark (38 + 3 = 41); below, they start at the
    // mark's left edge.
    const Case cases[] = {
        {mlInline, 5, 30, {25, 5, 55, 20}, {25, 35, 45, 55}, {20, 5, 20, 5}, 25, 35, 12, 60},
        {mlBelow, 5, 30, {25, 25, 55, 40}, {25, 35, 45, 55}, {40, 25, 40, 25}, 45, 35, 30, 25},
        {mlInline, 3, 15, {23, 3, 38, 18}, {23, 28, 33, 38}, {18, 3, 18, 3}, 23, 33, 11, 41},
        {mlBelow, 0, 16, {20, 20, 36, 35}, {20, 25, 30, 35}, {35, 20, 35, 20}, 40, 30, 25, 20},
    };
    for (const Case& c : cases) {
        TKVRLegendCore core;
        // Margin is a plain field, so it is set first and both setters run with the final value in
        // place.
        core.Margin = c.margin;
        core.SetMarkWidth(c.width);
        core.SetMarkLocation(c.location);
        const TMarkLayout& l = core.Layout();
        SCOPED_TRACE(testing::Message() << "location " << c.location << " margin " << c.margin << " width " << c.width);
        EXPECT_EQ(l.MarkRect, c.mark);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(l.LineX[k], c.lineX[k]) << k;
            EXPECT_EQ(l.LineY[k], c.lineY[k]) << k;
        }
        EXPECT_EQ(core.ItemHeight, c.itemHeight);
        EXPECT_EQ(l.PointX, c.pointX);
        EXPECT_EQ(l.PointY, c.pointY);
        EXPECT_EQ(l.CaptionLeft, c.captionLeft);
        EXPECT_EQ(l.CheckRect, (TEdgeRect{c.margin, c.margin, c.margin + 16, c.margin + 16}));
    }
    // Without automatic sizing the item height stays as set.
    TKVRLegendCore fixed;
    fixed.SetAutoSizePanels(false);
    // Set after automatic sizing is off and before the location changes. With sizing on, mlBelow
    // at margin 5 would turn this into 45, as in the second row above.
    fixed.ItemHeight = 40;
    fixed.SetMarkLocation(mlBelow);
    EXPECT_EQ(fixed.ItemHeight, 40);
}

TEST(LegendCore, PanelsSkipUnlistedTypesAndLayersUnderAnyCollapsedAncestor) {
    LayerSet set;
    // Leaves out stImage, so the photo keeps index 1 in the layer list but has no item index. From
    // there on the two indexes differ by one: sub is item 3 and layer 4.
    set.core.Options = TKVRShapeTypeSet{stPoint, stMultipoint, stLine, stPolygon};
    TKVRShapeList* wolves = set.Add(QStringLiteral("wolves"), stPoint);
    wolves->Styles().MarkerSize = 6;
    set.AddPlain(QStringLiteral("photo"));
    TKVRShapeList* area = set.Add(QStringLiteral("area"));
    TKVRShapeList* stratum = set.Add(QStringLiteral("stratum"), stPolygon, area);
    TKVRShapeList* sub = set.Add(QStringLiteral("sub"), stPolygon, stratum);
    set.Add(QStringLiteral("roads"), stLine);

    EXPECT_EQ(set.core.ItemCount(), 5);
    EXPECT_EQ(set.core.ShapeListCount(), 5);
    EXPECT_EQ(set.core.GetItem(1), area);
    EXPECT_EQ(set.core.GetItem(5), nullptr);
    EXPECT_EQ(set.core.GetItem(-1), nullptr);
    EXPECT_EQ(set.core.IndexOfItem(set.list.Layers[1]), -1);
    EXPECT_EQ(set.core.IndexOfItem(sub), 3);
    EXPECT_EQ(set.core.LayerIndexOfItem(3), 4);
    EXPECT_EQ(set.core.ItemNames(), Split("wolves,area,stratum,sub,roads"));
    EXPECT_EQ(TKVRLegendCore::Depth(sub), 2);

    // A point layer of marker size 6 under automatic sizing: 35 pixels.
    EXPECT_EQ(set.core.PanelHeight(wolves), 35);
    EXPECT_EQ(set.core.PanelHeight(set.list.Layers[1]), 0);
    EXPECT_EQ(set.core.PanelHeight(sub), 25);
    set.core.ClientWidth = 200;
    set.core.ClientHeight = 300;
    // Panels lie inside a 2 pixel edge: x runs from 2 to 200 - 2, and the first panel ends at 2 +
    // 35 = 37, where the next begins.
    EXPECT_EQ(set.core.PanelRect(0), (TEdgeRect{2, 2, 198, 37}));
    EXPECT_EQ(set.core.PanelRect(1), (TEdgeRect{2, 37, 198, 62}));

    // Collapsing the grandparent hides the grandchild as well as the child.
    area->Expanded = false;
    EXPECT_EQ(set.core.PanelHeight(stratum), 0);
    EXPECT_EQ(set.core.PanelHeight(sub), 0);
    // Hidden panels take no room but keep their item indexes: roads is still item 4 and starts at
    // 2 + 35 + 25 = 62.
    EXPECT_EQ(set.core.PanelRect(4), (TEdgeRect{2, 62, 198, 87}));
    EXPECT_EQ(set.core.ItemAtPos(50, 70), 4);
    area->Expanded = true;
    // Collapsing the middle layer hides what is under it, not the layer itself.
    stratum->Expanded = false;
    EXPECT_EQ(set.core.PanelHeight(stratum), 25);
    EXPECT_EQ(set.core.PanelHeight(sub), 0);

    // Positions: the beveled edge, the panels, below the last panel.
    EXPECT_EQ(set.core.ItemAtPos(50, 0), -1);
    EXPECT_EQ(set.core.ItemAtPos(50, 2), 0);
    // A panel's bottom is exclusive: y 36 is the last row of item 0 and 37 the first of item 1.
    // With sub hidden the panels end at 2 + 35 + 25 + 25 + 25 = 112, so 150 hits nothing.
    EXPECT_EQ(set.core.ItemAtPos(50, 36), 0);
    EXPECT_EQ(set.core.ItemAtPos(50, 37), 1);
    EXPECT_EQ(set.core.ItemAtPos(50, 150), -1);
    // Scrolling makes item 1 the first one under the edge, so the same y 2 now finds it instead of
    // item 0.
    set.core.TopIndex = 1;
    EXPECT_EQ(set.core.ItemAtPos(50, 2), 1);
    EXPECT_EQ(set.core.ScrolledTop(1), 2);
    set.core.TopIndex = 2;
    EXPECT_EQ(set.core.ScrolledTop(1), 4) << "the hidden sub-layer is skipped";
    // Scrolling far past the start stops at the first item.
    EXPECT_EQ(set.core.ScrolledTop(-5), 0);
}

TEST(LegendCore, HitPartsShiftWithTheSubItemIndent) {
    LayerSet set;
    // Gives panels 200 - 4 = 196 wide, which is where the expand box's right edge comes from. The
    // x and y of the cases count from the item's own panel.
    set.core.ClientWidth = 200;
    TKVRShapeList* parent = set.Add(QStringLiteral("parent"));
    set.Add(QStringLiteral("child"), stPolygon, parent);
    set.Add(QStringLiteral("leaf"));
    struct Case {
        int item, x, y;
        TlegendItem part;
    };
    // Check box (5..21, 5..21), mark (25..55, 5..20), caption from 60 at 7..18,
    // expand box (183..196, 2..15) at the right; the child is indented 10.
    const Case cases[] = {
        {0, 5, 5, liCheckBox},  {0, 21, 21, liCheckBox}, {0, 22, 21, liElsewhere}, {0, 30, 10, liMark},
        {0, 70, 10, liCaption}, {0, 70, 19, liElsewhere}, {0, 190, 8, liExpandBox}, {2, 190, 8, liElsewhere},
        {1, 8, 10, liElsewhere}, {1, 15, 10, liCheckBox}, {1, 64, 10, liMark},     {1, 66, 10, liElsewhere},
        {1, 70, 10, liCaption}, {1, 69, 10, liElsewhere}, {5, 10, 10, liElsewhere},
    };
    // The far edges of the check box count as inside (21 hits, 22 misses). For the child, the mark
    // moves to 35..65 and the caption to 70, so 66 and 69 fall in the gap. The leaf has no
    // sub-layers and so no expand box at x 190, and item 5 does not exist.
    for (const Case& c : cases)
        EXPECT_EQ(set.core.HitTest(c.item, c.x, c.y), c.part) << "item " << c.item << " at " << c.x << "," << c.y;
}

TEST(LegendCore, DropMovesALayerWithItsSubLayersAndRefusesCrossingParents) {
    struct Case {
        const char* name;
        int from, to;
        const char* expected; // layer order afterwards; empty: unchanged
        // The dragged layer's item index after the move; -1 when it was dropped on itself, -2 when
        // the move was refused.
        int newItem;
    };
    // Start: A, a1, a2, a21, B, b1, C (a21 is a sub-layer of a2).
    const Case cases[] = {
        {"parent down past a parent", 0, 4, "B,b1,A,a1,a2,a21,C", 2},
        {"parent up", 4, 0, "B,b1,A,a1,a2,a21,C", 0},
        {"onto the last index", 0, 6, "B,b1,C,A,a1,a2,a21", 3},
        {"last onto the first", 6, 0, "C,A,a1,a2,a21,B,b1", 0},
        {"inside a parent, down", 1, 2, "A,a2,a21,a1,B,b1,C", 3},
        {"inside a parent, up", 2, 1, "A,a2,a21,a1,B,b1,C", 1},
        {"across parents", 1, 5, "", -2},
        {"out of a parent", 1, 4, "", -2},
        {"into a parent", 6, 2, "", -2},
        {"onto itself", 3, 3, "", -1},
    };
    // A downward drop lands behind the target and its sub-layers, an upward drop in front of the
    // target. Dropping A (0) on B (4) puts it after b1, at item 2; dropping a1 (1) on a2 (2) puts
    // it after a21, at item 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerSet set;
        TKVRShapeList* a = set.Add(QStringLiteral("A"));
        set.Add(QStringLiteral("a1"), stPolygon, a);
        TKVRShapeList* a2 = set.Add(QStringLiteral("a2"), stPolygon, a);
        set.Add(QStringLiteral("a21"), stPolygon, a2);
        TKVRShapeList* b = set.Add(QStringLiteral("B"));
        set.Add(QStringLiteral("b1"), stPolygon, b);
        set.Add(QStringLiteral("C"));
        const QStringList before = set.Names();
        // The reference cast throws std::bad_cast unless a TRecordingReporter is the current
        // reporter. It is shared by the cases, so it is cleared to keep an earlier refusal from
        // being counted here.
        TRecordingReporter& reporter = dynamic_cast<TRecordingReporter&>(ErrorReporter());
        reporter.Clear();
        EXPECT_EQ(set.core.DropItem(c.from, c.to), c.newItem);
        EXPECT_EQ(set.Names(), *c.expected ? Split(c.expected) : before);
        // Only a refusal reports a message; a drop onto itself is silent.
        EXPECT_EQ(reporter.Messages, c.newItem == -2 ? QStringList{SubShapeMoveRefusedText()} : QStringList{});
        ExpectSubLayersAfterParents(set);
    }
}

TEST(LegendCore, DropKeepsUnlistedLayersInTheirPlaces) {
    LayerSet set;
    set.core.Options = TKVRShapeTypeSet{stPolygon, stLine};
    set.Add(QStringLiteral("A"));
    set.AddPlain(QStringLiteral("img"));
    set.Add(QStringLiteral("B"));
    set.Add(QStringLiteral("C"));
    // Item 2 is C, at list index 3 because the image takes index 1. C goes in front of A and the
    // image stays right behind A, so its own list index grows to 2.
    EXPECT_EQ(set.core.DropItem(2, 0), 0);
    EXPECT_EQ(set.Names(), Split("C,A,img,B"));
}

TEST(LegendCore, SortIsStableKeepsUnlistedPlacesAndReattachesSubLayers) {
    LayerSet set;
    set.core.Options = TKVRShapeTypeSet{stPoint, stLine, stPolygon};
    set.Add(QStringLiteral("wolf"), stPoint);
    TKVRShapeList* area = set.Add(QStringLiteral("Area"));
    set.Add(QStringLiteral("zone b"), stPolygon, area);
    set.Add(QStringLiteral("zone a"), stPolygon, area);
    set.AddPlain(QStringLiteral("img"));
    set.Add(QStringLiteral("bear"), stPoint);

    // By name: sub-layers stay after their parent in sub-layer order; the image keeps slot 4.
    ASSERT_TRUE(set.core.SortItems(1, set.core.ItemNames()));
    EXPECT_EQ(set.Names(), Split("Area,zone b,zone a,bear,img,wolf"));
    ExpectSubLayersAfterParents(set);
    const QStringList once = set.Names();
    // Keys belong to items by position, so the names are read again after the previous sort moved
    // the layers.
    ASSERT_TRUE(set.core.SortItems(1, set.core.ItemNames()));
    EXPECT_EQ(set.Names(), once) << "a second sort changes nothing";

    // A new layer takes its place by name.
    set.Add(QStringLiteral("lynx"), stLine);
    ASSERT_TRUE(set.core.SortItems(1, set.core.ItemNames()));
    EXPECT_EQ(set.Names(), Split("Area,zone b,zone a,bear,img,lynx,wolf"));

    // Keys of another count are refused and nothing moves.
    EXPECT_FALSE(set.core.SortItems(1, Split("a,b,c")));
    EXPECT_EQ(set.Names(), Split("Area,zone b,zone a,bear,img,lynx,wolf"));

    // One key per layer of the list: the image sorts too.
    ASSERT_TRUE(set.core.SortItems(0, Split("5,1,2,4,0,3,6")));
    EXPECT_EQ(set.Names(), Split("img,lynx,bear,Area,zone b,zone a,wolf"));
    ExpectSubLayersAfterParents(set);

    // Numbers: keys that are no numbers sort last; equal keys keep their order.
    LayerSet numbers;
    for (const char* n : {"n1", "n2", "n3", "n4", "n5"}) numbers.Add(QString::fromLatin1(n));
    // As numbers -1.5 < 2 < 10, whereas text would put 10 before 2. The two tens leave n1 ahead of
    // n4, and x sends n2 to the end.
    ASSERT_TRUE(numbers.core.SortItems(0, Split("10,x,2,10,-1.5")));
    EXPECT_EQ(numbers.Names(), Split("n5,n3,n1,n4,n2"));
}
