#pragma once
// The legend without its window: the mark layout of a panel, panel heights and
// rectangles, the indexing of listed layers (types outside Options take no
// panel), the parts of a panel a click hits, the drag reorder and the sort of
// the map's layer list. The legend control and the print legend draw with it;
// the tests drive it with a plain list of layers.
#include <QString>
#include <QStringList>

#include <vector>

#include "model/GISShapeBase.h"

class TKVRShapeList;

enum TCheckMarkType { cmBlack, cmFlat, cmSmall };
enum TMarkLocation { mlInline, mlBelow };
// The part of a panel hit by a click.
enum TlegendItem { liCheckBox, liMark, liCaption, liExpandBox, liElsewhere };

// A rectangle given by its edges (right and bottom are the first pixels outside).
struct TEdgeRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    friend bool operator==(const TEdgeRect&, const TEdgeRect&) = default;
};

// Where a panel's check box, sample and caption lie, relative to the panel's
// top-left corner.
struct TMarkLayout {
    TEdgeRect MarkRect;
    TEdgeRect CheckRect;
    int LineX[4] = {0, 0, 0, 0};
    int LineY[4] = {0, 0, 0, 0};
    int PointX = 0, PointY = 0; // centre of a point sample
    int CaptionLeft = 0;
};

// The layers a legend shows, in display order (0 on top), and the one way to
// reorder them. The legend keeps no list of its own.
class TLegendLayerList {
public:
    virtual ~TLegendLayerList() = default;
    virtual int Count() const = 0;
    virtual TKVRGISObject* Layer(int i) const = 0;
    virtual void Move(int from, int to) = 0;
};

// A plain list of layers (not owned).
class TVectorLegendLayers : public TLegendLayerList {
public:
    std::vector<TKVRGISObject*> Layers;
    int Count() const override { return int(Layers.size()); }
    TKVRGISObject* Layer(int i) const override {
        return i >= 0 && i < Count() ? Layers[std::size_t(i)] : nullptr;
    }
    void Move(int from, int to) override;
};

// The message of a drop onto a layer with another parent.
QString SubShapeMoveRefusedText();

class TKVRLegendCore {
public:
    TKVRLegendCore();

    // Settings (the control's published properties of the same names).
    bool AutoSizePanels = true;
    bool Beveled = true;
    TKVRShapeTypeSet Options{stPoint, stMultipoint, stLine, stPolygon, stImage};
    int ItemHeight = 25;
    int Margin = 5;
    int SubItemIndent = 10;
    int CheckWidth = 16, CheckHeight = 16; // size of the checked picture
    int FontHeight = 11;                   // |Font height| in pixels
    int ClientWidth = 121, ClientHeight = 97;
    int TopIndex = 0; // first item shown
    TLegendLayerList* Layers = nullptr;

    TMarkLocation MarkLocation() const { return m_markLocation; }
    int MarkWidth() const { return m_markWidth; }
    const TMarkLayout& Layout() const { return m_layout; }
    // Recomputes the mark layout (and ItemHeight while AutoSizePanels is on).
    void SetMarkLocation(TMarkLocation location);
    void SetMarkWidth(int width);
    void SetAutoSizePanels(bool value);

    // Listed layers ("items"): layers whose type is in Options, in list order.
    bool IsListed(const TKVRGISObject* layer) const;
    int ItemCount() const;
    int ShapeListCount() const;
    TKVRGISObject* GetItem(int i) const;
    TKVRShapeList* GetShapeList(int i) const;
    int IndexOfItem(const TKVRGISObject* layer) const;
    // The position in the layer list of item i; -1 when there is no such item.
    int LayerIndexOfItem(int i) const;
    // The positions in the layer list of every item.
    std::vector<int> ItemLayerIndexes() const;
    QStringList ItemNames() const;

    // Number of parent layers above a shape layer (0 for others).
    static int Depth(const TKVRGISObject* layer);
    // True when some ancestor of the layer is collapsed.
    static bool UnderCollapsed(const TKVRGISObject* layer);
    static bool HasSubLayers(const TKVRGISObject* layer);
    // Height of a layer's panel: 0 when not listed or under a collapsed layer.
    int PanelHeight(const TKVRGISObject* layer) const;
    int Edge() const { return Beveled ? 2 : 0; }
    // Panel of item i with the current top index; empty above the top index.
    TEdgeRect PanelRect(int item) const;
    // Sum of every panel's height.
    int TotalHeight() const;
    // The item whose panel holds the point; -1 when none.
    int ItemAtPos(int x, int y) const;
    // The expand box of a panel.
    static TEdgeRect ExpandBoxRect(const TEdgeRect& panel);
    // The part of item's panel at client x and y measured from the panel's top.
    TlegendItem HitTest(int item, int x, int yInPanel) const;
    // The flag the check box shows: Visible with default actions, else AnalysisChecked.
    static bool CheckState(const TKVRGISObject* layer, bool defaultActions);
    static void SetCheckState(TKVRGISObject* layer, bool defaultActions, bool value);

    // The top index moved by delta visible panels, kept within the items.
    int ScrolledTop(int delta) const;

    // Drops the item from onto the item to. Both must be shape layers with the
    // same parent; the dropped layer then stands before the target (moving up)
    // or after the target and its sub-layers (moving down), its sub-layers
    // following it. Returns the new item index of the dropped layer, -1 when
    // nothing moved, -2 when refused because the parents differ.
    int DropItem(int from, int to);
    // Sorts the layer list by keys: one per layer of the list, or one per item
    // (unlisted layers then keep their places). Mode 0 compares numbers (a key
    // that is no number sorts last), mode 1 texts without regard to case. Equal
    // keys keep their order; sub-layers follow their parents afterwards. A key
    // list of another length is refused (false) and nothing moves.
    bool SortItems(int mode, const QStringList& keys);
    // Puts every sub-layer directly after its parent and the parent's earlier
    // sub-layers, depth first.
    void ReattachSubLayers();

private:
    void ApplyOrder(const std::vector<TKVRGISObject*>& order);
    std::vector<TKVRGISObject*> Snapshot() const;

    TMarkLocation m_markLocation = mlInline;
    int m_markWidth = 30;
    TMarkLayout m_layout;
};

// The order with every sub-layer after its parent (children in sub-layer
// order, depth first); layers whose parent is not in the order stand alone.
std::vector<TKVRGISObject*> SubLayersAfterParents(const std::vector<TKVRGISObject*>& order);
