#pragma once
// The legend beside a map canvas and inside every layer-selection frame: one
// panel per listed layer of the canvas (a sample of its symbol, its name, a
// check box and, for a layer with sub-layers, an expand box). It switches
// layers on and off or ticks them for an analysis, selects a layer, opens its
// style dialog on a second click on the sample, collapses sub-layers and drags
// layers into another drawing order. It keeps no list of its own: it reads the
// canvas's live layer list on every event, so no layer pointer outlives one.
#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

#include "helplauncher/RynHelp.h"
#include "display/KVRLegendCore.h"

class QMenu;
class TKVRGISImage;
class TKVRShapeList;

class TKVRLegend;
using TOnCheckEvent =
    std::function<void(TKVRLegend* Sender, const QString& Title, TKVRGISObject* Data, bool Checked)>;
using TOnSelectItem = std::function<void(TKVRLegend* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                         int X, int Y, int Index, TKVRGISObject* Data, TlegendItem Item)>;
// Called while a panel is painted, before its caption; the handler may draw on
// the painter and narrow CaptionRect().
using TOnDrawPanel = std::function<void(TKVRGISObject* APanel, const QRect& ARect, QPainter& Canvas)>;

class TKVRLegend : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TKVRLegend(QWidget* owner = nullptr);
    ~TKVRLegend() override;

    // Published properties.
    bool AutoSizePanels() const { return m_core.AutoSizePanels; }
    void SetAutoSizePanels(bool value);
    bool Beveled() const { return m_core.Beveled; }
    void SetBeveled(bool value);
    bool CheckMarks() const { return m_checkMarks; }
    void SetCheckMarks(bool value);
    TCheckMarkType CheckMark() const { return m_checkMark; }
    // Loads the pair of check pictures while CheckMarks is on.
    void SetCheckMark(TCheckMarkType value);
    std::uint32_t Color() const { return m_color; }
    void SetColor(std::uint32_t value);
    bool DefaultActions = true;
    TKVRShapeType DefaultMarkStyle() const { return m_defaultMarkStyle; }
    void SetDefaultMarkStyle(TKVRShapeType value);
    bool DefaultWindows = true;
    bool Flat() const { return m_flat; }
    void SetFlat(bool value);
    int ItemHeight() const { return m_core.ItemHeight; }
    void SetItemHeight(int value) { m_core.ItemHeight = value; }
    TMarkLocation MarkLocation() const { return m_core.MarkLocation(); }
    void SetMarkLocation(TMarkLocation value);
    int MarkWidth() const { return m_core.MarkWidth(); }
    void SetMarkWidth(int value);
    int Margin() const { return m_core.Margin; }
    void SetMargin(int value) { m_core.Margin = value; }
    TKVRShapeTypeSet Options() const { return m_core.Options; }
    void SetOptions(TKVRShapeTypeSet value);
    std::uint32_t SelectedColor = 0;
    int SubItemIndent() const { return m_core.SubItemIndent; }
    void SetSubItemIndent(int value);
    // The menu popped up by a second right click when AutoPopup is off.
    QMenu* PopupMenu = nullptr;
    bool AutoPopup = true;

    TOnCheckEvent OnCheck;
    TOnSelectItem OnSelectItem;
    TOnDrawPanel OnDrawPanel;
    // Handed to the style dialogs and the title edit for their F1 help.
    TRYNOnHelp RYNOnHelp;

    // The canvas shown (nil for none). The canvas's Legend property calls it.
    void AttachCanvas(TKVRGISImage* canvas);
    TKVRGISImage* Canvas() const { return m_canvas.data(); }

    // Items: the listed layers of the canvas.
    int ItemCount() const { return m_core.ItemCount(); }
    int ShapeListCount() const { return m_core.ShapeListCount(); }
    TKVRGISObject* GetItem(int i) const { return m_core.GetItem(i); }
    TKVRShapeList* GetShapeList(int i) const { return m_core.GetShapeList(i); }
    TKVRGISObject* SelectedItem() const;
    TKVRShapeList* SelectedShapeList() const;
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int i);
    int IndexOfItem(const TKVRGISObject* layer) const { return m_core.IndexOfItem(layer); }
    int ItemAtPos(const QPoint& point) const;
    QStringList ItemNames();
    bool SortItems(int mode, const QStringList& keys);
    int TopIndex() const { return m_core.TopIndex; }
    void SetTopIndex(int value);
    // The panel of item i in viewport coordinates (empty when not shown).
    QRect PanelRect(int i) const;

    // Paints the panels from the top index onto the picture, made as wide as
    // the legend; its height is the caller's.
    void PaintToBitmap(QImage& bitmap);
    // A second click on a panel: opens the style dialog of the selected layer
    // (left button on the sample) or pops up the menu (right button). True when
    // the layer's look changed.
    virtual bool PanelClickAction(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, TlegendItem Item, int X, int Y);
    // Drops item from onto item to (as a drag does, without the map redraw):
    // the new index of the moved layer, -1 when nothing moved, -2 when refused.
    int DropItem(int from, int to);
    // Re-reads the canvas's list: item count, scroll bar and panels.
    void Refresh();

    // The caption rectangle of the panel being painted, in viewport coordinates.
    TEdgeRect& CaptionRect() { return m_captionRect; }
    const TKVRLegendCore& Core() const { return m_core; }
    QImage CheckedPicture() const { return m_checked; }
    QImage UncheckedPicture() const { return m_unchecked; }
    // Panels painted since creation (the drag repaints only what changes).
    int PanelPaintCount = 0;
    // The panel a drag is over (-1 when none).
    int HoverIndex() const { return m_hoverIndex; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Paint(QPainter& painter, const QRegion& exposed, const QSize& size);
    void DrawPanel(QPainter& painter, int item, TKVRGISObject* layer, const TEdgeRect& r, bool selected);
    void DrawFrame(QPainter& painter, const TEdgeRect& r, bool raised, int width);
    void DrawExpandBox(QPainter& painter, const TEdgeRect& r, bool collapsed, bool pressed);
    void SyncCore();
    void UpdatePanel(int item);
    void UpdateScrollBar();
    void LoadPictures();
    void HandlePress(QMouseEvent* event);

    TKVRLegendCore m_core;
    std::unique_ptr<TLegendLayerList> m_list;
    QPointer<TKVRGISImage> m_canvas;
    QImage m_checked{16, 16, QImage::Format_ARGB32_Premultiplied};
    QImage m_unchecked{16, 16, QImage::Format_ARGB32_Premultiplied};
    TEdgeRect m_captionRect;
    std::uint32_t m_color = 0;
    bool m_checkMarks = true;
    TCheckMarkType m_checkMark = cmBlack;
    TKVRShapeType m_defaultMarkStyle = stPolygon;
    bool m_flat = false;
    int m_itemIndex = -1;
    int m_lastPressed = -1;
    bool m_secondPress = false;
    bool m_expandPressed = false;
    int m_hoverIndex = -1;
    bool m_updatingBar = false;
};
