/*
 * Shows the canvas's layers as a column of panels and turns mouse input into selection, check
 * toggles, expanding, layer drags and style dialogs. Geometry and hit tests come from m_core,
 * which reads the layers through an adapter over m_canvas; the widget itself holds only item
 * indexes and flags. SyncCore hands the core the viewport, font and check picture sizes and has to
 * run before panels are measured. A press records the panel, moves track the hovered one, and the
 * release decides between click and drop. Refresh brings indexes and scroll bar back in line after
 * the list or the panel heights change.
 */
#include "display/ui/KVRLegend.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "display/ui/GISImage.h"
#include "display/ui/GraphicStylesOnly.h"
#include "display/ui/PointTypeOnly.h"
#include "model/GISShapeList.h"

// Stands outside the anonymous namespace because Q_INIT_RESOURCE declares an external function,
// which would otherwise be looked up inside that namespace.
static void InitLegendResources() { Q_INIT_RESOURCE(legend); }

namespace {

// The canvas's live layer list as the legend core reads it.
class TCanvasLegendLayers : public TLegendLayerList {
public:
    // Binds to the legend's own QPointer instead of copying it, so the adapter follows
    // AttachCanvas without being told and reports an empty list once the canvas is destroyed.
    explicit TCanvasLegendLayers(const QPointer<TKVRGISImage>& canvas) : m_canvas(canvas) {}
    int Count() const override { return m_canvas ? m_canvas->LayerCount() : 0; }
    TKVRGISObject* Layer(int i) const override { return m_canvas ? m_canvas->GetLayer(i) : nullptr; }
    void Move(int from, int to) override {
        if (m_canvas) m_canvas->MoveLayer(from, to);
    }

private:
    // A reference: the adapter must not outlive the legend member it is bound to.
    const QPointer<TKVRGISImage>& m_canvas;
};

QColor Qc(std::uint32_t c) { return ModelColorToQColor(c); }

// Goes through width and height because QRect::right() is left + width - 1: edges 10 and 30 give a
// width of 20 and a right() of 29.
QRect ToQRect(const TEdgeRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// Pixels of the colour at (0, 0) become transparent.
QImage TransparentPicture(const QImage& source) {
    // Non-premultiplied pixels keep the exact colour values that the comparison with the key
    // needs.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return image;
    // The key is read once before the loop, since the first pixel visited is (0, 0) itself and
    // gets cleared. Matching pixels inside the picture become transparent too, not just those at
    // its border.
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == key) image.setPixel(x, y, 0);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Places a dialog at a screen point, moved left or up by its own size where it
// would pass the screen's right or bottom edge.
void PlaceAt(QWidget* dialog, const QPoint& global) {
    // The size has to be settled first, as the edge tests below use it.
    dialog->adjustSize();
    QPoint at = global;
    const QScreen* screen = QGuiApplication::screenAt(global);
    // screenAt gives null for a point that lies on no screen.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QSize size = dialog->frameGeometry().size();
        // With a right edge of 1919, a dialog 300 wide asked for at x = 1800 would reach 2100, so
        // it moves to 1500 and ends at the requested point.
        if (at.x() + size.width() > area.right()) at.rx() -= size.width();
        if (at.y() + size.height() > area.bottom()) at.ry() -= size.height();
        // Comes after the shift, which may have pushed a large dialog past the left or top edge;
        // those edges win.
        at.setX(std::max(at.x(), area.left()));
        at.setY(std::max(at.y(), area.top()));
    }
    dialog->move(at);
}

} // namespace

// The adapter is built while m_canvas is still unconstructed, because m_list is declared before
// it. That works only because the adapter's constructor binds the reference without reading it.
TKVRLegend::TKVRLegend(QWidget* owner) : QAbstractScrollArea(owner), m_list(std::make_unique<TCanvasLegendLayers>(m_canvas)) {
    InitLegendResources();
    m_core.Layers = m_list.get();
    setFrameStyle(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt then skips erasing the background, so Paint has to fill the exposed parts itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is down, which is what a drag needs.
    viewport()->setMouseTracking(false);
    const QColor face = owner ? owner->palette().color(QPalette::Window) : palette().color(QPalette::Window);
    m_color = QColorToModelColor(face);
    SelectedColor = m_color;
    // A QImage made from a size alone has undefined pixels; filling both makes them draw as
    // nothing until pictures are loaded.
    m_checked.fill(Qt::transparent);
    m_unchecked.fill(Qt::transparent);
    // The layout starts from an item height of 50 and sets 25 at once while
    // panels size themselves.
    m_core.ItemHeight = 50;
    SyncCore();
    m_core.SetMarkLocation(mlInline);
    resize(121, 97);
    // The bar's value is the index of the top panel, not a pixel offset. Changes made by
    // UpdateScrollBar are skipped through m_updatingBar, as there TopIndex is the source and the
    // bar the copy.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_updatingBar) return;
        m_core.TopIndex = value;
        viewport()->update();
    });
}

TKVRLegend::~TKVRLegend() {
    // Detaches only if the canvas still points here; it may have been given another legend since.
    if (m_canvas && m_canvas->Legend() == this) m_canvas->SetLegend(nullptr);
}

// ---------------------------------------------------------------------------
// Properties

void TKVRLegend::SyncCore() {
    // Takes the viewport's size, not the widget's, so the width shrinks when the scroll bar
    // appears.
    m_core.ClientWidth = viewport()->width();
    m_core.ClientHeight = viewport()->height();
    // Kept at 1 or more so the core never gets a zero or negative font height.
    m_core.FontHeight = std::max(1, QFontInfo(font()).pixelSize());
    m_core.CheckWidth = m_checked.width();
    m_core.CheckHeight = m_checked.height();
}

void TKVRLegend::SetAutoSizePanels(bool value) {
    m_core.SetAutoSizePanels(value);
    // A full Refresh, not just a repaint, because other panel heights can change whether the
    // scroll bar is needed.
    Refresh();
}

void TKVRLegend::SetBeveled(bool value) {
    m_core.Beveled = value;
    viewport()->update();
}

void TKVRLegend::SetCheckMarks(bool value) {
    m_checkMarks = value;
    viewport()->update();
}

void TKVRLegend::SetCheckMark(TCheckMarkType value) {
    m_checkMark = value;
    if (m_checkMarks) LoadPictures();
    viewport()->update();
}

void TKVRLegend::LoadPictures() {
    static const char* const names[3][2] = {
        {"CHECK", "UNCHECK"}, {"REDCHECK", "REDUNCHECK"}, {"SMALLCHECK", "SMALLUNCHECK"}};
    // The clamp keeps a value outside the table from reading past it: 7 picks row 2, -1 picks row
    // 0.
    const auto pair = names[std::clamp(int(m_checkMark), 0, 2)];
    const QImage checked = TransparentPicture(QImage(QStringLiteral(":/legend/") + QLatin1String(pair[0])));
    const QImage unchecked = TransparentPicture(QImage(QStringLiteral(":/legend/") + QLatin1String(pair[1])));
    // A picture that fails to load leaves the previous one in use, so the two may then come from
    // different sets.
    if (!checked.isNull()) m_checked = checked;
    if (!unchecked.isNull()) m_unchecked = unchecked;
    // Runs first so that CheckWidth and CheckHeight already describe the new pictures when the
    // mark location is set again to its present value.
    SyncCore();
    m_core.SetMarkLocation(m_core.MarkLocation());
}

void TKVRLegend::SetColor(std::uint32_t value) {
    m_color = value;
    viewport()->update();
}

void TKVRLegend::SetDefaultMarkStyle(TKVRShapeType value) {
    m_defaultMarkStyle = value;
    viewport()->update();
}

void TKVRLegend::SetFlat(bool value) {
    if (value == m_flat) return;
    m_flat = value;
    viewport()->update();
}

void TKVRLegend::SetMarkLocation(TMarkLocation value) {
    SyncCore();
    m_core.SetMarkLocation(value);
    Refresh();
}

void TKVRLegend::SetMarkWidth(int value) {
    m_core.SetMarkWidth(value);
    Refresh();
}

void TKVRLegend::SetOptions(TKVRShapeTypeSet value) {
    m_core.Options = value;
    Refresh();
}

void TKVRLegend::SetSubItemIndent(int value) {
    m_core.SubItemIndent = value;
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Canvas and items

void TKVRLegend::AttachCanvas(TKVRGISImage* canvas) {
    // Attaching the same canvas again keeps selection and scroll position; only a different canvas
    // resets them.
    if (canvas == m_canvas) {
        Refresh();
        return;
    }
    m_canvas = canvas;
    // m_canvas must be assigned before this, as the core searches the list through the adapter
    // that reads it.
    m_itemIndex = canvas ? m_core.IndexOfItem(canvas->ActiveShapeList()) : -1;
    m_lastPressed = -1;
    m_hoverIndex = -1;
    m_core.TopIndex = 0;
    Refresh();
}

TKVRGISObject* TKVRLegend::SelectedItem() const {
    // The index is checked against the present count because the canvas's list can shrink without
    // the legend hearing of it.
    return m_itemIndex >= 0 && m_itemIndex < ItemCount() ? GetItem(m_itemIndex) : nullptr;
}

// Null both when nothing is selected and when the selected layer is not a shape list.
TKVRShapeList* TKVRLegend::SelectedShapeList() const { return dynamic_cast<TKVRShapeList*>(SelectedItem()); }

void TKVRLegend::SetItemIndex(int i) {
    // Selecting from code only repaints: it neither calls OnSelectItem nor changes the canvas's
    // active list, and the index is not checked here.
    if (i == m_itemIndex) return;
    m_itemIndex = i;
    viewport()->update();
}

int TKVRLegend::ItemAtPos(const QPoint& point) const {
    // The const_cast is there because measuring refreshes the core's input sizes, though the query
    // changes nothing else in the legend.
    const_cast<TKVRLegend*>(this)->SyncCore();
    return m_core.ItemAtPos(point.x(), point.y());
}

QStringList TKVRLegend::ItemNames() { return m_core.ItemNames(); }

bool TKVRLegend::SortItems(int mode, const QStringList& keys) {
    const bool sorted = m_core.SortItems(mode, keys);
    // The map depends on the layer order, so it is redrawn only if the sort reports success.
    if (sorted && m_canvas) m_canvas->RedrawLayers();
    Refresh();
    return sorted;
}

void TKVRLegend::SetTopIndex(int value) {
    // On an empty list the upper bound would be -1; the inner max makes it 0, so clamp gets a
    // valid range and TopIndex becomes 0.
    m_core.TopIndex = std::clamp(value, 0, std::max(0, ItemCount() - 1));
    UpdateScrollBar();
    viewport()->update();
}

QRect TKVRLegend::PanelRect(int i) const {
    const_cast<TKVRLegend*>(this)->SyncCore();
    return ToQRect(m_core.PanelRect(i));
}

// Works from the present count and drops indexes that now lie past the end. If five layers become
// three, a selection of 4 turns into -1 and a top index of 4 becomes 2.
void TKVRLegend::Refresh() {
    const int count = ItemCount();
    if (m_itemIndex >= count) m_itemIndex = -1;
    if (m_lastPressed >= count) m_lastPressed = -1;
    if (m_hoverIndex >= count) m_hoverIndex = -1;
    if (m_core.TopIndex >= count) m_core.TopIndex = std::max(0, count - 1);
    UpdateScrollBar();
    viewport()->update();
}

void TKVRLegend::UpdateScrollBar() {
    SyncCore();
    const int count = ItemCount();
    // setRange can cut the bar's old value and emit valueChanged before setValue runs. Without the
    // flag, that signal would overwrite TopIndex with the cut value.
    m_updatingBar = true;
    QScrollBar* bar = verticalScrollBar();
    // The range counts panels and ends at count - 1, so the last panel can be scrolled to the top.
    bar->setRange(0, std::max(0, count - 1));
    bar->setPageStep(1);
    bar->setSingleStep(1);
    bar->setValue(m_core.TopIndex);
    m_updatingBar = false;
    // Compares with the widget's own height, which showing or hiding the bar leaves alone, so the
    // answer does not flip back and forth.
    const bool needed = count > 0 && m_core.TotalHeight() > height() - 2 * m_core.Edge();
    const Qt::ScrollBarPolicy policy = needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // A changed policy lays the viewport out again and can lead back here through resizeEvent; the
    // comparison ends that chain on the second pass.
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

void TKVRLegend::UpdatePanel(int item) {
    if (item < 0) return;
    const QRect r = PanelRect(item);
    // A panel that is scrolled out has an empty rectangle and needs no repaint.
    if (!r.isEmpty()) viewport()->update(r);
}

// ---------------------------------------------------------------------------
// Painting

void TKVRLegend::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    Paint(painter, event->region(), viewport()->size());
}

void TKVRLegend::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
}

// A null picture gets the legend's height; one of another width is replaced by a blank of the same
// height, losing its content. A picture of the right width is painted over in place. A tall
// picture can show more panels than the viewport does.
void TKVRLegend::PaintToBitmap(QImage& bitmap) {
    const int h = bitmap.isNull() ? height() : bitmap.height();
    if (bitmap.width() != width() || bitmap.isNull()) {
        QImage resized(width(), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
        resized.fill(Qc(m_color));
        bitmap = resized;
    }
    QPainter painter(&bitmap);
    // Paint sets the core's client size to the picture's, so the viewport's values are put back
    // afterwards for later hit tests.
    const int savedW = m_core.ClientWidth, savedH = m_core.ClientHeight;
    Paint(painter, QRegion(bitmap.rect()), bitmap.size());
    m_core.ClientWidth = savedW;
    m_core.ClientHeight = savedH;
}

// Serves both the viewport and PaintToBitmap, which is why the size comes as a parameter and not
// from the widget.
void TKVRLegend::Paint(QPainter& painter, const QRegion& exposed, const QSize& size) {
    m_core.ClientWidth = size.width();
    m_core.ClientHeight = size.height();
    m_core.FontHeight = std::max(1, QFontInfo(font()).pixelSize());
    for (const QRect& part : exposed) painter.fillRect(part, Qc(m_color));
    painter.setFont(font());
    // Maps item numbers to canvas layer numbers: with indexes {0, 2, 3}, item 1 is canvas layer 2.
    const std::vector<int> indexes = m_core.ItemLayerIndexes();
    if (!indexes.empty()) {
        const int e = m_core.Edge();
        // Running top of the next panel: with an edge of 1 and panels 25 high, they start at 1, 26
        // and 51.
        int bottom = e;
        for (int i = std::max(0, m_core.TopIndex); i < int(indexes.size()); ++i) {
            TKVRGISObject* layer = m_canvas ? m_canvas->GetLayer(indexes[std::size_t(i)]) : nullptr;
            const int h = m_core.PanelHeight(layer);
            // A panel without height takes no room and is left out.
            if (h <= 0) continue;
            const TEdgeRect r{e, bottom, size.width() - e, bottom + h};
            // Advanced before the exposure test, so a panel that needs no painting still pushes
            // the following ones down.
            bottom += h;
            // Panels come in order from top to bottom, so the first one below the area ends the
            // loop.
            if (r.Top >= size.height()) break;
            if (!exposed.intersects(ToQRect(r))) continue;
            ++PanelPaintCount;
            DrawPanel(painter, i, layer, r, i == m_itemIndex);
        }
    }
    // Drawn last so the panels cannot cover it.
    if (m_core.Beveled) {
        // A sunken edge round the client rectangle inset by 1.
        const int r = size.width() - 2, b = size.height() - 2;
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(1, b, 1, 1);
        painter.drawLine(1, 1, r, 1);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(2, b, r, b);
        painter.drawLine(r, b, r, 1);
    }
}

void TKVRLegend::DrawFrame(QPainter& painter, const TEdgeRect& r, bool raised, int width) {
    painter.setBrush(Qt::NoBrush);
    // The flat look is one rounded outline in the dark colour and ignores raised.
    if (m_flat) {
        QPen pen(palette().color(QPalette::Dark));
        pen.setWidth(width);
        painter.setPen(pen);
        painter.drawRoundedRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1), 3, 3);
        return;
    }
    const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
    // Light from the upper left: a raised frame has light left and top lines and dark bottom and
    // right ones, a sunken frame the reverse.
    QPen pen(raised ? light : dark);
    pen.setWidth(width);
    painter.setPen(pen);
    painter.drawLine(r.Left + 1, r.Bottom - 1, r.Left + 1, r.Top + 1);
    painter.drawLine(r.Left + 1, r.Top + 1, r.Right - 1, r.Top + 1);
    pen.setColor(raised ? dark : light);
    painter.setPen(pen);
    painter.drawLine(r.Left + 2, r.Bottom - 1, r.Right - 1, r.Bottom - 1);
    painter.drawLine(r.Right - 1, r.Bottom - 1, r.Right - 1, r.Top + 1);
}

// Takes the panel's rectangle and derives the box from it, with the same core function HandlePress
// uses, so the drawn box and the pressed area agree.
void TKVRLegend::DrawExpandBox(QPainter& painter, const TEdgeRect& panel, bool collapsed, bool pressed) {
    const TEdgeRect box = TKVRLegendCore::ExpandBoxRect(panel);
    painter.fillRect(ToQRect(box), Qc(m_color));
    if (pressed) {
        DrawFrame(painter, TEdgeRect{box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1}, false, 1);
        painter.setPen(Qt::black);
        painter.drawText(box.Left + 5, box.Top + QFontMetrics(painter.font()).ascent(), QStringLiteral("-"));
        return;
    }
    DrawFrame(painter, box, true, 1);
    painter.setPen(Qt::black);
    painter.drawLine(box.Left + 3, box.Top + 6, box.Right - 3, box.Top + 6);
    // The second stroke turns the minus into a plus, the sign for hidden sub-layers.
    if (collapsed) painter.drawLine(box.Left + 6, box.Top + 3, box.Left + 6, box.Bottom - 3);
}

void TKVRLegend::DrawPanel(QPainter& painter, int item, TKVRGISObject* layer, const TEdgeRect& r, bool selected) {
    if (!layer) return;
    // Pairs with the restore at the end, so the pens, brushes and clip set for one panel do not
    // reach the next.
    painter.save();
    const std::uint32_t background = selected ? SelectedColor : m_color;
    painter.fillRect(ToQRect(r), Qc(background));
    const TMarkLayout& l = m_core.Layout();
    // A layer at depth 2 with an indent of 10 starts 20 pixels further right.
    const int indent = m_core.SubItemIndent * TKVRLegendCore::Depth(layer);
    auto* list = dynamic_cast<TKVRShapeList*>(layer);
    TGraphicStyles& styles = layer->Styles();
    // Extra room for large point markers in self-sizing panels: a marker size of 9 gives a pad of
    // 8, which moves the sample 8 pixels right and down. Multipoint layers and other shapes get 0.
    const int pad = list && layer->ShapeType == stPoint && m_core.AutoSizePanels ? styles.MarkerSize - 1 : 0;

    // Sample.
    painter.setPen(styles.Pen.ToQPen());
    if (styles.Brush.StyleCode() == bsClear) painter.setBrush(Qt::NoBrush);
    else painter.setBrush(styles.Brush.ToQBrush());
    switch (layer->ShapeType) {
    case stPoint:
    case stMultipoint:
        styles.DrawMarker(layer, painter, QPoint(r.Left + l.PointX + indent + pad, r.Top + l.PointY + pad));
        break;
    case stLine: {
        QPolygon line;
        for (int k = 0; k < 4; ++k) line << QPoint(r.Left + indent + l.LineX[k], r.Top + l.LineY[k]);
        painter.drawPolyline(line);
        break;
    }
    case stPolygon:
        // One less in width and height, since a one-pixel outline covers one pixel more than the
        // rectangle given to drawRect.
        painter.drawRect(QRect(r.Left + indent + l.MarkRect.Left, r.Top + l.MarkRect.Top, l.MarkRect.Width() - 1,
                               l.MarkRect.Height() - 1));
        break;
    default: break;
    }

    // Caption.
    const int fontHeight = m_core.FontHeight;
    // Set before OnDrawPanel runs so the handler can change it; the caption's top, right and
    // bottom are read back from it below. A panel at 26 with a font height of 13 gets a caption
    // from 33 to 53.
    m_captionRect = TEdgeRect{l.CaptionLeft, r.Top + 7, r.Right, r.Top + 7 + fontHeight + 7};
    painter.setBrush(Qt::NoBrush);
    if (OnDrawPanel) {
        // Keeps pen, font or clip changes made by the handler out of the rest of the panel.
        painter.save();
        OnDrawPanel(layer, ToQRect(r), painter);
        painter.restore();
    }
    const QColor fontColor = Qc(styles.Labels.FontColor);
    painter.setPen(QPen(fontColor, 1, Qt::SolidLine));
    // An inline caption stands beside the sample, so it makes way for the pad on both sides of the
    // marker: a pad of 8 moves it by 16.
    const int x = l.CaptionLeft + indent + (m_core.MarkLocation() == mlInline ? 2 * pad : 0);
    const QRect caption(x, m_captionRect.Top, std::max(0, m_captionRect.Right - x),
                        std::max(0, m_captionRect.Bottom - m_captionRect.Top));
    // Also cut to the panel, so a long name or a rectangle changed by the handler cannot write
    // over neighbouring panels.
    painter.setClipRect(caption.intersected(ToQRect(r)), Qt::IntersectClip);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, layer->Name);
    // The frame and the drop mark reach beyond the caption, so its clip must end here.
    painter.setClipping(false);

    // Check box.
    const bool checked = TKVRLegendCore::CheckState(layer, DefaultActions);
    painter.drawImage(QPoint(r.Left + indent + 5, r.Top + 5), checked ? m_checked : m_unchecked);

    if (selected) DrawFrame(painter, r, true, 1);
    // The panel where the drag began gets no mark, since a release there counts as a click.
    if (item == m_hoverIndex && m_hoverIndex != m_lastPressed) {
        // The drop mark of a drag.
        QPen pen(palette().color(QPalette::Shadow));
        pen.setWidth(2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(r.Left + 1, r.Top + 1, r.Width() - 2, r.Height() - 2));
    }
    if (list && list->ChildCount() > 0)
        DrawExpandBox(painter, r, !list->Expanded, m_expandPressed && selected && item == m_lastPressed);
    painter.restore();
}

// ---------------------------------------------------------------------------
// Mouse

void TKVRLegend::mousePressEvent(QMouseEvent* event) { HandlePress(event); }

// The second press of a double click is a press like any other.
void TKVRLegend::mouseDoubleClickEvent(QMouseEvent* event) { HandlePress(event); }

void TKVRLegend::HandlePress(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const int count = ItemCount();
    if (count == 0) return;
    if (m_lastPressed >= count) m_lastPressed = -1;
    // Both old panels are queued for repaint before their indexes are overwritten.
    UpdatePanel(m_lastPressed);
    UpdatePanel(m_itemIndex);
    const QPoint pos = event->position().toPoint();
    // A press below the last panel gives -1 and so clears the selection.
    m_itemIndex = ItemAtPos(pos);
    // Has to be tested before m_lastPressed is updated. Pressing item 2 twice gives false, then
    // true; only the second can open the style dialog.
    m_secondPress = m_itemIndex >= 0 && m_itemIndex == m_lastPressed;
    m_expandPressed = false;
    if (m_secondPress && TKVRLegendCore::HasSubLayers(GetItem(m_itemIndex))) {
        const TEdgeRect panel = m_core.PanelRect(m_itemIndex);
        // Affects only the pressed look of the box; the release does its own hit test before it
        // expands or collapses.
        m_expandPressed = TKVRLegendCore::ExpandBoxRect(panel).Contains(pos.x(), pos.y());
    }
    m_lastPressed = m_itemIndex;
    m_hoverIndex = -1;
    UpdatePanel(m_itemIndex);
}

void TKVRLegend::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || m_lastPressed < 0) return;
    const int hover = ItemAtPos(event->position().toPoint());
    // Movement within one panel changes nothing, so only the panels entered and left are
    // repainted.
    if (hover == m_hoverIndex) return;
    const int old = m_hoverIndex;
    m_hoverIndex = hover;
    UpdatePanel(old);
    UpdatePanel(hover);
}

void TKVRLegend::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers shift = event->modifiers();
    const int i = ItemAtPos(pos);
    m_expandPressed = false;
    if (i < 0 || ItemCount() == 0) {
        // A release outside the panels cancels the drag: the mark goes and OnSelectItem is not
        // called.
        UpdatePanel(std::exchange(m_hoverIndex, -1));
        return;
    }
    TlegendItem part = liElsewhere;
    if (i == m_lastPressed) {
        // A click.
        m_itemIndex = i;
        const TEdgeRect panel = m_core.PanelRect(i);
        // HitTest wants x in viewport coordinates but y counted from the panel's top.
        part = m_core.HitTest(i, pos.x(), pos.y() - panel.Top);
        TKVRGISObject* layer = GetItem(i);
        if (part == liCheckBox && button == Qt::LeftButton && layer) {
            const bool state = !TKVRLegendCore::CheckState(layer, DefaultActions);
            // The new state is stored before OnCheck runs, so the handler finds the layer already
            // changed.
            TKVRLegendCore::SetCheckState(layer, DefaultActions, state);
            UpdatePanel(i);
            if (OnCheck) OnCheck(this, layer->FileName, layer, state);
            if (m_canvas) {
                // A layer switched on or off changes what the full view holds.
                if (DefaultActions) m_canvas->LayersChanged();
                m_canvas->RedrawLayers();
            }
        } else if (part == liExpandBox && button == Qt::LeftButton) {
            if (auto* list = dynamic_cast<TKVRShapeList*>(GetItem(i))) list->Expanded = !list->Expanded;
        }
        // Expanding changes the total height, and the OnCheck handler may have changed the list.
        Refresh();
    } else if (m_lastPressed >= 0) {
        // A drop.
        if (DropItem(m_lastPressed, i) >= 0) {
            // DropItem leaves the map alone, so the new drawing order is shown from here.
            if (m_canvas) m_canvas->RedrawLayers();
            // After a drop the moved layer may sit at i and pass the test below; clearing the flag
            // keeps the drop from counting as a second click there.
            m_secondPress = false;
        }
    }
    // True after a click, and after a drop that landed the layer at i. The count is read again
    // because a handler may have shortened the list.
    if (i == m_itemIndex && i < ItemCount()) {
        if (DefaultActions && m_canvas)
            if (auto* list = dynamic_cast<TKVRShapeList*>(GetItem(i))) m_canvas->SetActiveShapeList(list);
        // PanelClickAction can run a modal dialog whose event loop may delete this legend, so no
        // member is touched until self has been tested.
        const QPointer<TKVRLegend> self(this);
        const bool changed = m_secondPress && PanelClickAction(button, shift, part, pos.x(), pos.y());
        if (!self) return;
        if (changed && m_canvas) m_canvas->RedrawLayers();
    }
    // Also reported after a drop, where part is still liElsewhere.
    if (OnSelectItem) OnSelectItem(this, button, shift, pos.x(), pos.y(), i, GetItem(i), part);
    m_secondPress = true;
    UpdatePanel(std::exchange(m_hoverIndex, -1));
}

int TKVRLegend::DropItem(int from, int to) {
    SyncCore();
    const int moved = m_core.DropItem(from, to);
    // Selection and last press follow the moved layer to its new index; with -1 or -2 they stay as
    // they were.
    if (moved >= 0) {
        m_itemIndex = moved;
        m_lastPressed = moved;
    }
    Refresh();
    return moved;
}

bool TKVRLegend::PanelClickAction(Qt::MouseButton Button, Qt::KeyboardModifiers, TlegendItem Item, int X, int Y) {
    TKVRShapeList* list = SelectedShapeList();
    if (Button == Qt::LeftButton && Item == liMark && DefaultWindows && list) {
        const QPoint global = viewport()->mapToGlobal(QPoint(X, Y));
        // Line and polygon layers use the pen and brush dialog, other shape types the point
        // dialog.
        const bool colors = list->ShapeType == stLine || list->ShapeType == stPolygon;
        QDialog* dialog = colors ? static_cast<QDialog*>(TGraphicStylesOnlyForm::Instance())
                                 : static_cast<QDialog*>(TPointTypeOnlyForm::Instance());
        if (colors) {
            // The dialogs are shared instances, so the layer's styles and the help handler are
            // loaded anew before each showing.
            TGraphicStylesOnlyForm::Instance()->SetStyles(&list->Styles());
            TGraphicStylesOnlyForm::Instance()->RYNOnHelp = RYNOnHelp;
        } else {
            TPointTypeOnlyForm::Instance()->SetStyles(&list->Styles());
            TPointTypeOnlyForm::Instance()->RYNOnHelp = RYNOnHelp;
        }
        PlaceAt(dialog, global);
        // A copy of its own, because the legend may be attached to another canvas while the dialog
        // is open; the layer must be looked up in the canvas it came from.
        const QPointer<TKVRGISImage> canvas = m_canvas;
        const QPointer<TKVRLegend> self(this);
        const int result = dialog->exec();
        // The dialog let events run: the layer, its canvas or this legend may
        // have gone meanwhile.
        if (!self || result != QDialog::Accepted || !canvas || !canvas->ContainsShapeList(list)) return false;
        // Reached only when the layer is still in its canvas; before that check, list is just
        // compared as a pointer and not dereferenced.
        list->SetStyles(colors ? &TGraphicStylesOnlyForm::Instance()->GetStyles()
                               : &TPointTypeOnlyForm::Instance()->GetStyles());
        list->UnselectAll();
        Refresh();
        // True makes mouseReleaseEvent redraw the map with the new style.
        return true;
    }
    if (PopupMenu && Button == Qt::RightButton && !AutoPopup) PopupMenu->popup(viewport()->mapToGlobal(QPoint(X, Y)));
    return false;
}

void TKVRLegend::wheelEvent(QWheelEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int inset = m_core.Beveled ? 1 : 0;
    const QRect client = viewport()->rect().adjusted(inset, inset, -inset, -inset);
    // Set first so that it holds on each path: Qt also offers the event to the parent widget, even
    // when the legend has scrolled.
    event->ignore();
    if (!client.contains(pos) || event->angleDelta().y() == 0) return;
    // One panel per wheel message, whatever the size of its delta.
    SetTopIndex(m_core.ScrolledTop(event->angleDelta().y() > 0 ? -1 : 1));
}

// The offsets count panels, whose heights can differ, so the existing pixels cannot be shifted and
// the viewport is painted afresh.
void TKVRLegend::scrollContentsBy(int, int) { viewport()->update(); }
