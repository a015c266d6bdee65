/*
 * Lists the layers of a canvas under a three-column header, lets the user tick them and passes the
 * ticked ones to an analysis. AttachCanvas comes first: it fills the list, clears the ticks and
 * makes "Select All" respond. The ticks are kept in AnalysisChecked on the layer objects, not in
 * this frame, so frames showing the same layers share them. A host then calls CollectChecked to
 * gather the ticked layers and MergeInto to copy their shapes into one. Modifier dialogs come from
 * a static table of openers by kind, and the ticks are saved and put back around them.
 */
#include "display/ui/SelectedShapesFrame.h"

#include <QPointer>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QStyle>

#include <algorithm>
#include <set>

#include "controls/ControlSettings.h"
#include "display/ui/DialogKeys.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

namespace {

constexpr int HeaderHeight = 17;
// The least widths of File Name, Items and File Type, in header order; the resize handler and the
// minimum size both rely on that order.
constexpr int SectionMinimum[3] = {75, 30, 75};
constexpr int Edge = 8;        // left and right of the boxes and buttons
constexpr int CornerRoom = 20; // between Close and the right edge, for the corner image
constexpr int ButtonGap = 6;   // the least room between two buttons
constexpr int BoxHeight = 20;
constexpr int MinimumRows = 3;
constexpr int PreferredRows = 6;

// One table serves all frames. As a local static it is ready even when an opener is registered
// during static initialisation.
std::map<int, TFrameSelectedShapes::TModifierOpener>& ModifierOpeners() {
    static std::map<int, TFrameSelectedShapes::TModifierOpener> openers;
    return openers;
}

} // namespace

TFrameSelectedShapes::TFrameSelectedShapes(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameSelectedShapes"));
    resize(386, 384);

    // The model has no rows; it exists because a QHeaderView takes its sections and captions from
    // a model.
    m_headerModel = new QStandardItemModel(0, 3, this);
    m_headerModel->setHorizontalHeaderLabels(
        {QStringLiteral("File Name"), QStringLiteral("Items"), QStringLiteral("File Type")});
    HeaderControl = new QHeaderView(Qt::Horizontal, this);
    HeaderControl->setObjectName(QStringLiteral("HeaderControl"));
    HeaderControl->setModel(m_headerModel);
    HeaderControl->setSectionsClickable(true);
    HeaderControl->setSectionsMovable(false);
    HeaderControl->setHighlightSections(false);
    HeaderControl->setMouseTracking(true); // hot tracking
    // This floor is common to all columns; the higher floors of File Name and File Type are
    // enforced in the sectionResized handler below.
    HeaderControl->setMinimumSectionSize(30);
    // Spare width goes to File Name in resizeEvent, so the last column must not take it.
    HeaderControl->setStretchLastSection(false);
    HeaderControl->resizeSection(0, 191);
    HeaderControl->resizeSection(1, 60);
    HeaderControl->resizeSection(2, 120);
    HeaderControl->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    KVRLegendList = new TKVRLegend(this);
    KVRLegendList->setObjectName(QStringLiteral("KVRLegendList"));
    KVRLegendList->SetAutoSizePanels(true);
    KVRLegendList->SetBeveled(true);
    KVRLegendList->SetCheckMarks(true);
    KVRLegendList->SetCheckMark(cmSmall);
    KVRLegendList->SetColor(0xC0C0C0); // silver
    KVRLegendList->DefaultActions = false;
    KVRLegendList->SetDefaultMarkStyle(stLine);
    KVRLegendList->DefaultWindows = true;
    KVRLegendList->SetItemHeight(25);
    KVRLegendList->SetMargin(5);
    KVRLegendList->SetMarkWidth(15);
    KVRLegendList->SetMarkLocation(mlInline);
    KVRLegendList->SetOptions(TKVRShapeTypeSet{stPoint, stMultipoint, stLine, stPolygon});
    KVRLegendList->SelectedColor = QColorToModelColor(palette().color(QPalette::Button));
    KVRLegendList->SetSubItemIndent(10);
    KVRLegendList->OnCheck = [this](TKVRLegend* sender, const QString& title, TKVRGISObject* data, bool checked) {
        KVRLegendListCheck(sender, title, data, checked);
    };
    KVRLegendList->OnDrawPanel = [this](TKVRGISObject* panel, const QRect& r, QPainter& canvas) {
        KVRLegendListDrawPanel(panel, r, canvas);
    };

    CheckBoxSelectAll = new QCheckBox(QStringLiteral("Select All"), this);
    CheckBoxSelectAll->setObjectName(QStringLiteral("CheckBoxSelectAll"));
    // A dialog opens with no layer ticked, so "Select All" starts clear too
    // rather than coming back from the dialog's kept values.
    SetKeptInSettings(CheckBoxSelectAll, false);
    CheckBoxCombineData = new QCheckBox(QStringLiteral("Combine Selected Data Into a Single Dataset"), this);
    CheckBoxCombineData->setObjectName(QStringLiteral("CheckBoxCombineData"));
    BitBtnHelp = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), QStringLiteral("&Help"), this);
    BitBtnHelp->setObjectName(QStringLiteral("BitBtnHelp"));
    CalculateButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Calc&ulate"), this);
    CalculateButton->setObjectName(QStringLiteral("CalculateButton"));
    // Stays disabled until a layer is ticked.
    CalculateButton->setEnabled(false);
    SetEnterButton(CalculateButton);
    BitBtnClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Close"), this);
    BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));
    Image1 = new QLabel(this);
    Image1->setFixedSize(16, 16);

    // Uses clicked rather than toggled, so setChecked from code does not set off a pass over all
    // layers.
    connect(CheckBoxSelectAll, &QCheckBox::clicked, this, [this] { CheckBoxSelectAllClick(); });
    connect(BitBtnClose, &QPushButton::clicked, this, [this] { BitBtnCloseClick(); });
    // Pushes a column that was dragged too narrow back to its least width. File Type dragged to 50
    // is set to 75, which sends this signal again; that inner call does the repaint, so the outer
    // one returns.
    connect(HeaderControl, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section >= 0 && section < 3 && size < SectionMinimum[section]) {
            HeaderControl->resizeSection(section, SectionMinimum[section]);
            return;
        }
        HeaderControlSectionResize(section);
    });
    connect(HeaderControl, &QHeaderView::sectionClicked, this, [this](int section) { HeaderControlSectionClick(section); });
    // Lays out the children once before any real resize; the null event makes it skip the base
    // class.
    resizeEvent(nullptr);
}

TFrameSelectedShapes::~TFrameSelectedShapes() = default;

// Gives all three buttons one size, at least 90 by 25, grown to the largest size hint so that no
// caption is cut off.
QSize TFrameSelectedShapes::ButtonSize() const {
    QSize size(90, 25);
    for (const QPushButton* b : {BitBtnHelp, CalculateButton, BitBtnClose}) size = size.expandedTo(b->sizeHint());
    return size;
}

// With buttons 25 high this is 4 + 40 + 4 + 25 + 6 = 79. resizeEvent places the controls with the
// same distances, so the two must change together.
int TFrameSelectedShapes::BelowListHeight() const {
    // The boxes 4 below the list, the buttons 4 below them and 6 above the bottom.
    return 4 + 2 * BoxHeight + 4 + ButtonSize().height() + 6;
}

// Six rows of 25 with a margin of 5 need 160, plus the frame at top and bottom.
int TFrameSelectedShapes::ListHeightForRows(int rows) const {
    return rows * KVRLegendList->ItemHeight() + 2 * KVRLegendList->Margin() + 2 * KVRLegendList->frameWidth();
}

QSize TFrameSelectedShapes::minimumSizeHint() const {
    // Help on the left, Calculate centred and Close on the right, none over another.
    const int bw = ButtonSize().width();
    // Calculate is centred on the full width, so the corner room beside Close is counted on both
    // sides. Buttons 90 wide give 16 + 40 + 270 + 12 = 338; Calculate then ends at 214 and Close
    // starts at 220, just the gap of 6.
    int width = 2 * Edge + 2 * CornerRoom + 3 * bw + 2 * ButtonGap;
    // A box hidden by the host does not widen the frame. isHidden is asked because isVisible would
    // also be false for all children before the frame is shown.
    for (const QCheckBox* box : {CheckBoxSelectAll, CheckBoxCombineData})
        if (!box->isHidden()) width = std::max(width, 2 * Edge + box->sizeHint().width());
    // File Name counts with its least width and the other two with their current ones, as it is
    // the column that gives way.
    width = std::max(width, SectionMinimum[0] + HeaderControl->sectionSize(1) + HeaderControl->sectionSize(2));
    return {width, HeaderHeight + ListHeightForRows(MinimumRows) + BelowListHeight()};
}

QSize TFrameSelectedShapes::sizeHint() const {
    const QSize least = minimumSizeHint();
    return {std::max(least.width(), 386), HeaderHeight + ListHeightForRows(PreferredRows) + BelowListHeight()};
}

// Works upwards from the bottom edge and leaves the rest to the list. At a height of 384 with
// buttons 25 high, the buttons start at 353, the boxes at 309, and the list gets 288 below the
// header.
void TFrameSelectedShapes::resizeEvent(QResizeEvent* event) {
    if (event) QFrame::resizeEvent(event);
    const int w = width(), h = height();
    HeaderControl->setGeometry(0, 0, w, HeaderHeight);
    // "File Name" takes what the other two columns leave.
    const int rest = HeaderControl->sectionSize(1) + HeaderControl->sectionSize(2);
    // At a width of 386 with columns of 60 and 120, File Name gets 206. In a very narrow frame it
    // keeps 75 and the header runs past the edge.
    HeaderControl->resizeSection(0, std::max(SectionMinimum[0], w - rest));
    const QSize button = ButtonSize();
    const int buttonsTop = h - 6 - button.height();
    const int boxesTop = buttonsTop - 4 - 2 * BoxHeight;
    // The floor of 20 keeps the height from turning negative in a frame too low for all its parts.
    KVRLegendList->setGeometry(0, HeaderHeight, w, std::max(20, boxesTop - HeaderHeight - 4));
    CheckBoxSelectAll->setGeometry(Edge, boxesTop, w - 2 * Edge, BoxHeight);
    CheckBoxCombineData->setGeometry(Edge, boxesTop + BoxHeight, w - 2 * Edge, BoxHeight);
    const int bw = button.width(), bh = button.height();
    BitBtnHelp->setGeometry(Edge, buttonsTop, bw, bh);
    CalculateButton->setGeometry(w / 2 - bw / 2, buttonsTop, bw, bh);
    BitBtnClose->setGeometry(w - Edge - bw - CornerRoom, buttonsTop, bw, bh);
    Image1->move(w - 18, h - 18);
    KVRLegendList->Refresh();
}

// ---------------------------------------------------------------------------
// Canvas and ticks

void TFrameSelectedShapes::AttachCanvas(TKVRGISImage* canvas) {
    m_canvas = canvas;
    m_guard = true;
    KVRLegendList->AttachCanvas(canvas);
    // The ticks live on the layers and outlast a dialog, so those left by an earlier one are
    // cleared here.
    for (int i = 0; i < KVRLegendList->ItemCount(); ++i)
        if (TKVRGISObject* item = KVRLegendList->GetItem(i)) item->AnalysisChecked = false;
    SetSelectAllQuietly(false);
    CalculateButton->setEnabled(false);
    HeaderControlSectionResize(0);
}

// Looks at items of every kind, whereas CollectChecked takes shape layers only, so an enabled
// Calculate button does not replace the check there.
bool TFrameSelectedShapes::AnyItemChecked() const {
    for (int i = 0; i < KVRLegendList->ItemCount(); ++i)
        if (const TKVRGISObject* item = KVRLegendList->GetItem(i); item && item->AnalysisChecked) return true;
    return false;
}

// Lowers m_guard during the change so that CheckBoxSelectAllClick would return at once. The former
// value is put back rather than true, so a frame with the guard still down keeps it down.
void TFrameSelectedShapes::SetSelectAllQuietly(bool checked) {
    const bool guard = m_guard;
    m_guard = false;
    CheckBoxSelectAll->setChecked(checked);
    m_guard = guard;
}

// Sets all ticks before announcing any, so whoever receives LegendChecked already finds the final
// state on every layer. SelectAllClicked follows once, after the single announcements.
void TFrameSelectedShapes::CheckBoxSelectAllClick() {
    if (!m_guard) return;
    CalculateButton->setEnabled(false);
    const bool state = CheckBoxSelectAll->isChecked();
    for (int i = 0; i < KVRLegendList->ItemCount(); ++i)
        if (TKVRGISObject* item = KVRLegendList->GetItem(i)) item->AnalysisChecked = state;
    CalculateButton->setEnabled(AnyItemChecked());
    // Passing each item through the common handler gives hosts the same signal as a tick made by
    // hand. As the ticks already agree with "Select All", the handler leaves that box as it is.
    for (int i = 0; i < KVRLegendList->ItemCount(); ++i)
        if (TKVRGISObject* item = KVRLegendList->GetItem(i))
            KVRLegendListCheck(KVRLegendList, item->FileName, item, item->AnalysisChecked);
    KVRLegendList->Refresh();
    emit SelectAllClicked();
}

// Can clear "Select All" but not set it: unticking one layer clears the box, and ticking that
// layer again leaves it clear. Both controls follow the stored AnalysisChecked; the Checked
// argument is only passed on in the signal.
void TFrameSelectedShapes::KVRLegendListCheck(QObject*, const QString& Title, TKVRGISObject* Data, bool Checked) {
    CalculateButton->setEnabled(AnyItemChecked());
    if (Data) SetSelectAllQuietly(CheckBoxSelectAll->isChecked() && Data->AnalysisChecked);
    emit LegendChecked(Title, Data, Checked);
}

// Empties the list first, so repeated calls do not pile up layers, and then adds the ticked shape
// layers in display order. False means that none was ticked and the user has been told.
bool TFrameSelectedShapes::CollectChecked(TDataFileList& list) {
    m_guard = true;
    list.ClearLayers();
    for (int i = 0; i < KVRLegendList->ShapeListCount(); ++i) {
        TKVRShapeList* layer = KVRLegendList->GetShapeList(i);
        if (layer && layer->AnalysisChecked) list.AddLayer(layer);
    }
    if (list.Count() == 0) {
        ReportError(QStringLiteral("No Files Selected"), TMessageKind::mkInformation);
        return false;
    }
    return true;
}

bool TFrameSelectedShapes::MergeInto(TDataFileList& list, TKVRShapeList* target) {
    if (!target) return false;
    // One shape type for all, checked before anything is copied.
    TKVRShapeType type = target->ShapeCount() > 0 ? target->ShapeType : stNull;
    QStringList names;
    bool mixed = false;
    // A target that holds shapes dictates the type; otherwise the first layer with shapes does.
    // Empty layers have no say. The loop goes on after a mismatch so that the message can name
    // every type found.
    for (TKVRShapeList* layer : list.Layers()) {
        if (!layer || layer->ShapeCount() == 0) continue;
        if (!names.contains(layer->ShapeTypeName())) names.append(layer->ShapeTypeName());
        if (type == stNull) type = layer->ShapeType;
        else if (layer->ShapeType != type) mixed = true;
    }
    if (mixed) {
        ReportError(QStringLiteral("The selected layers hold different shape types (%1) and cannot be combined "
                                   "into a single dataset.")
                        .arg(names.join(QStringLiteral(", "))));
        return false;
    }
    // An empty target takes on the common type before the first copy arrives; one with shapes
    // already has it.
    if (target->ShapeCount() == 0 && type != stNull) target->ShapeType = type;
    // Copies are added to what the target holds, with no check for duplicates. Each count is read
    // once, so the loop's end stays fixed while shapes are added.
    for (int i = 0; i < list.Count(); ++i) {
        TKVRShapeList* layer = list.GetItem(i);
        if (!layer) continue;
        const int n = layer->ShapeCount(); // the active view: only the shapes passing the filter
        for (int k = 0; k < n; ++k)
            if (TKVRShapeObject* shape = layer->ShapeAt(k)) target->AddCopy(shape);
    }
    return true;
}

// Counts direct children only, so a box inside a nested group box is not seen. A null sheet gives
// false.
bool TFrameSelectedShapes::AnyCheckBoxChecked(const QWidget* sheet) {
    if (!sheet) return false;
    for (const QCheckBox* box : sheet->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly))
        if (box->isChecked()) return true;
    return false;
}

void TFrameSelectedShapes::LogLine(const QString& text) {
    if (Outputlog) Outputlog->append(text);
}

// Besides disabling the control, this greys its background. The colours come from the application
// palette on each call, so enabling brings the normal look back. Setting a role without a colour
// group covers all groups, so the text colour for the disabled state has to be given explicitly.
void TFrameSelectedShapes::SetControlEnabled(QWidget* control, bool enabled) {
    if (!control) return;
    QPalette p = control->palette();
    const QPalette app = QApplication::palette();
    p.setColor(QPalette::Base, enabled ? app.color(QPalette::Base) : app.color(QPalette::Button));
    p.setColor(QPalette::Text, enabled ? app.color(QPalette::Text) : app.color(QPalette::Disabled, QPalette::Text));
    control->setPalette(p);
    control->setEnabled(enabled);
}

// Centres across the frame's width only; the vertical position is kept.
void TFrameSelectedShapes::CenterControl(QWidget* control) {
    if (control) control->move(width() / 2 - control->width() / 2, control->y());
}

// Closes the host, not this frame; a frame that is its own window is left alone. A modal dialog is
// rejected so that its exec returns Rejected, while other windows are closed normally.
void TFrameSelectedShapes::BitBtnCloseClick() {
    QWidget* form = window();
    if (!form || form == this) return;
    if (auto* dialog = qobject_cast<QDialog*>(form); dialog && dialog->isModal()) dialog->reject();
    else form->close();
}

// ---------------------------------------------------------------------------
// Columns

int TFrameSelectedShapes::SectionLeft(int section) const {
    // Header and list share their left edge.
    return HeaderControl->sectionViewportPosition(section) + HeaderControl->x() - KVRLegendList->x() -
           KVRLegendList->viewport()->x();
}

int TFrameSelectedShapes::SectionRight(int section) const {
    return SectionLeft(section) + HeaderControl->sectionSize(section);
}

// The columns are drawn from the current section widths at paint time, so a repaint is all that a
// resize needs.
void TFrameSelectedShapes::HeaderControlSectionResize(int) {
    KVRLegendList->viewport()->update();
}

// Adds the count and type columns to a legend row. CaptionRect is returned by reference, so
// setting Right here ends the name 5 pixels before the Items column, even when there is no panel
// to draw.
void TFrameSelectedShapes::KVRLegendListDrawPanel(TKVRGISObject* APanel, const QRect& ARect, QPainter& Canvas) {
    TEdgeRect& caption = KVRLegendList->CaptionRect();
    caption.Right = SectionRight(0) - 5;
    if (!APanel) return;
    const QFontMetrics metrics(Canvas.font());
    // drawText takes the baseline as its y, so the ascent is added to line the added texts up with
    // the top of the caption.
    const int baseline = caption.Top + metrics.ascent();
    Canvas.setPen(ModelColorToQColor(APanel->Styles().Labels.FontColor));
    // Only shape layers have a count. It is centred in its column less 5 pixels: from 191 to 246
    // the centre is 218, so a text 12 wide starts at 212.
    if (auto* list = dynamic_cast<TKVRShapeList*>(APanel)) {
        const QString count = QString::number(list->ShapeCount());
        const int left = SectionLeft(1), right = SectionRight(1) - 5;
        Canvas.drawText(left + (right - left) / 2 - metrics.horizontalAdvance(count) / 2, baseline, count);
    }
    const int left = SectionLeft(2) + 5, right = SectionRight(2) - 5;
    Canvas.save();
    // Cuts a long type name off at the column's edge. Intersecting keeps any clip already set on
    // the painter, and save and restore confine the change to this text.
    Canvas.setClipRect(QRect(left, ARect.top(), std::max(0, right - left), ARect.height()), Qt::IntersectClip);
    Canvas.drawText(left, baseline, APanel->ShapeTypeName());
    Canvas.restore();
}

// Builds one text key per row in the present order and lets the legend sort by them. Mode 0 goes
// with the shape counts, mode 1 with names and types. An unknown section sorts nothing.
void TFrameSelectedShapes::HeaderControlSectionClick(int section) {
    QStringList keys;
    int mode = 1;
    switch (section) {
    case 0: keys = KVRLegendList->ItemNames(); break;
    case 1:
        mode = 0;
        for (int i = 0; i < KVRLegendList->ShapeListCount(); ++i)
            keys.append(QString::number(KVRLegendList->GetShapeList(i)->ShapeCount()));
        break;
    case 2:
        for (int i = 0; i < KVRLegendList->ShapeListCount(); ++i)
            keys.append(KVRLegendList->GetShapeList(i)->ShapeTypeName());
        break;
    default: return;
    }
    KVRLegendList->SortItems(mode, keys);
}

// ---------------------------------------------------------------------------
// Data modifiers

void TFrameSelectedShapes::RegisterModifierOpener(int kind, TModifierOpener opener) {
    // A later opener for the same kind replaces the earlier one, and an empty one switches the
    // kind off, since RunModifier tests for it.
    ModifierOpeners()[kind] = std::move(opener);
}

// The output log combo lists all kinds, so its index is the kind. The other combos leave out kind
// 2, so index 2 means kind 3 and index 3 means kind 4. An index of -1, nothing chosen, passes
// through and opens nothing.
int TFrameSelectedShapes::ModifierKind(TModifierCombo combo, int itemIndex) {
    if (combo == mcOutputLog || itemIndex <= 1) return itemIndex;
    return itemIndex + 1;
}

// The modifier may cause the host to be destroyed, so it is shown again only if the QPointer still
// holds it. A null host merely runs the modifier.
void TFrameSelectedShapes::RunModifierHidden(QWidget* host, int kind) {
    QPointer<QWidget> guard(host);
    // QDialog::hide would end a modal dialog's exec loop and so close the dialog.
    if (host) host->QWidget::setVisible(false);
    RunModifier(kind);
    if (guard) {
        guard->QWidget::setVisible(true);
        guard->raise();
        guard->activateWindow();
    }
}

void TFrameSelectedShapes::RunModifier(int kind) {
    // The ticks of the listed layers are the host dialog's: the modifier's
    // own frame clears them when it attaches, so they are restored afterwards.
    std::map<const TKVRGISObject*, bool> ticks;
    // The pointers serve only as keys and are not followed, so a layer deleted by the modifier
    // does no harm here.
    for (int i = 0; i < KVRLegendList->ItemCount(); ++i)
        if (const TKVRGISObject* item = KVRLegendList->GetItem(i)) ticks[item] = item->AnalysisChecked;
    const auto opener = ModifierOpeners().find(kind);
    // Only kinds 0, 1 and 3 can open a dialog, and only with a usable opener. Looking it up with
    // find avoids adding an empty entry for an unknown kind.
    const bool opens = (kind == 0 || kind == 1 || kind == 3) && opener != ModifierOpeners().end() && opener->second;
    // Kind 3 needs a selected layer, so without one the user gets a message instead of the dialog.
    if (kind == 3 && !KVRLegendList->SelectedShapeList()) {
        ReportError(QStringLiteral("No Selection"), TMessageKind::mkInformation);
    } else if (opens) {
        // Failures are reported and not passed on, so the ticks below are restored in any case.
        // The dialog is destroyed at the end of this block, before that happens. An opener may
        // return null to show nothing.
        try {
            std::unique_ptr<QDialog> dialog = opener->second(*this);
            if (dialog) dialog->exec();
        } catch (const Exception& e) {
            ReportError(e.Message());
        } catch (const std::exception& e) {
            ReportError(QString::fromLocal8Bit(e.what()));
        }
    }
    for (int i = 0; i < KVRLegendList->ItemCount(); ++i)
        if (TKVRGISObject* item = KVRLegendList->GetItem(i)) {
            // A layer added by the modifier has no saved tick and comes out unticked.
            const auto kept = ticks.find(item);
            item->AnalysisChecked = kept != ticks.end() && kept->second;
        }
    // The button is worked out afresh, because the modifier may have removed the last ticked
    // layer.
    CalculateButton->setEnabled(AnyItemChecked());
    KVRLegendList->Refresh();
}
