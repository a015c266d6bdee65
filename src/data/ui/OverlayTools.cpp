/*
 * Runs polygon overlays from two dialogs that share a layer-selection frame, reading the ticked
 * layers from it afresh whenever they are needed. The first dialog takes its base from the
 * unticked layers and runs the base's own overlay engine against other layers, putting the results
 * on the canvas as child layers. The second folds the ticked layers together by repeated unions on
 * private copies and adds one free-standing layer. In both, a change of ticks rebuilds the combo
 * boxes with their signals blocked, so the enabled state of Calculate has to be worked out
 * explicitly afterwards.
 */
#include "data/ui/OverlayTools.h"

#include "controls/SpinEditDouble.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/EZFilterUnit.h"
#include "data/ui/OverlapPictures.h"
#include "data/TextFileParser.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/SpeedButtonColor.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/LayerProjection.h"
#include "model/ShapeOverlap.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The layers of the frame's list, ticked or not.
std::vector<TKVRShapeList*> Listed(TFrameSelectedShapes* frame, bool tickedOnly) {
    // Null entries of the legend list are skipped, so callers can use the pointers without testing
    // them. The order is that of the frame's list, which also decides the order in which layers
    // are merged.
    std::vector<TKVRShapeList*> out;
    for (int i = 0; i < frame->KVRLegendList->ShapeListCount(); ++i)
        if (TKVRShapeList* l = frame->KVRLegendList->GetShapeList(i))
            if (!tickedOnly || l->AnalysisChecked) out.push_back(l);
    return out;
}

// Rebuilds a combo box while keeping the user's choice by its text, since row numbers shift when
// layers come and go. With B chosen in A, B and new items B, C, the choice moves from row 1 to row
// 0. If the text is gone, findText gives -1 and nothing is selected. When layers is given it must
// run parallel to items, because row i stores layer i as its data.
void Refill(QComboBox* box, const QStringList& items, const std::vector<TKVRShapeList*>* layers = nullptr) {
    const QString keep = box->currentText();
    // Clearing and refilling would otherwise emit currentIndexChanged several times, with handlers
    // running on a half-filled list. The price is that callers must do by hand whatever depends on
    // the new selection.
    const QSignalBlocker block(box);
    box->clear();
    for (int i = 0; i < items.size(); ++i)
        box->addItem(items[i], layers ? QVariant::fromValue(static_cast<void*>((*layers)[size_t(i)])) : QVariant());
    box->setCurrentIndex(box->findText(keep));
}

QStringList ColumnNames(const std::vector<TKVRShapeList*>& layers) {
    QStringList names;
    for (TKVRShapeList* l : layers) TextFileFunctions::AddMissingStrings(names, l->Table()->FieldNames());
    return names;
}

// Space between an overlap type's picture and its text.
constexpr int kOverlapTextGap = 15;

// The overlap-type list's items, drawn by the dialog.
class TOverlapTypeDelegate : public QStyledItemDelegate {
public:
    TOverlapTypeDelegate(const TFormShapeOverlap* form, QObject* parent) : QStyledItemDelegate(parent), m_form(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        m_form->ComboBoxOverlapDrawItem(painter, option, index.row());
    }
    // Leaves room for the picture, the gap and the text side by side, and for a picture with two
    // spare pixels in height. With a 34 by 18 picture, a base hint of 60 by 16 becomes 34 + 15 +
    // 60 = 109 wide and max(16, 20) = 20 high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize text = QStyledItemDelegate::sizeHint(option, index);
        const QSize picture = OverlapPictureSize();
        return {picture.width() + kOverlapTextGap + text.width(), std::max(text.height(), picture.height() + 2)};
    }

private:
    // Borrowed, not owned. The delegate is a child of the combo box, which belongs to the form's
    // own widget tree, so it goes away together with the form.
    const TFormShapeOverlap* m_form;
};
} // namespace

// ---------------------------------------------------------------------------
// Overlaping Shapes

TFormShapeOverlap::TFormShapeOverlap(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormShapeOverlap"));
    setWindowTitle(QStringLiteral("Overlaping Shapes"));
    SelectedShapes = new TFrameSelectedShapes(this);
    SelectedShapes->setObjectName(QStringLiteral("SelectedShapes"));
    PageControl = new QTabWidget(this);
    auto* overlap = new QWidget;
    ComboBoxBaseShape = new QComboBox(overlap);
    ComboBoxBaseShape->setObjectName(QStringLiteral("ComboBoxBaseShape"));
    ComboBoxOverlap = new QComboBox(overlap);
    ComboBoxOverlap->setObjectName(QStringLiteral("ComboBoxOverlap"));
    // Items are added in mode order because the rest of the dialog uses the row number directly as
    // the overlay mode and as the index into ImageListOverlap. Sorting the list or inserting a row
    // would make Calculate run a different overlay from the one shown.
    for (int mode = omIntersect; mode <= omUnion; ++mode) ComboBoxOverlap->addItem(TKVRShapeOverlap::ModeName(mode));
    ComboBoxOverlap->setCurrentIndex(0);
    ImageListOverlap = OverlapPictures(qApp->devicePixelRatio());
    ComboBoxOverlap->setIconSize(OverlapPictureSize()); // the closed list shows the chosen type's picture too
    for (int i = 0; i < ComboBoxOverlap->count() && size_t(i) < ImageListOverlap.size(); ++i)
        ComboBoxOverlap->setItemIcon(i, QIcon(ImageListOverlap[size_t(i)]));
    ComboBoxOverlap->setItemDelegate(new TOverlapTypeDelegate(this, ComboBoxOverlap));
    auto* overlapLayout = new QFormLayout(overlap);
    overlapLayout->addRow(QStringLiteral("Base File :"), ComboBoxBaseShape);
    overlapLayout->addRow(QStringLiteral("Overlap Type :"), ComboBoxOverlap);
    PageControl->addTab(overlap, QStringLiteral("Overlap"));
    auto* output = new QWidget;
    RadioButtonCreateNewFile = new QRadioButton(QStringLiteral("Create New File"), output);
    RadioButtonCreateNewFile->setObjectName(QStringLiteral("RadioButtonCreateNewFile"));
    RadioButtonCreateNewFile->setChecked(true);
    // Results always go to new child layers: overwriting the base is not offered.
    RadioButtonOverwriteBaseFile = new QRadioButton(QStringLiteral("Overwrite Base File"), output);
    RadioButtonOverwriteBaseFile->setObjectName(QStringLiteral("RadioButtonOverwriteBaseFile"));
    RadioButtonOverwriteBaseFile->setEnabled(false);
    auto* outputLayout = new QVBoxLayout(output);
    outputLayout->addWidget(RadioButtonCreateNewFile);
    outputLayout->addWidget(RadioButtonOverwriteBaseFile);
    outputLayout->addStretch();
    PageControl->addTab(output, QStringLiteral("Output"));
    auto* colors = new QWidget;
    RadioButtonWithBase = new QRadioButton(QStringLiteral("Use Base File Fill Colors"), colors);
    RadioButtonWithBase->setObjectName(QStringLiteral("RadioButtonWithBase"));
    RadioButtonWithBase->setChecked(true);
    RadioButtonFillUsing = new QRadioButton(QStringLiteral("Fill Using:"), colors);
    RadioButtonFillUsing->setObjectName(QStringLiteral("RadioButtonFillUsing"));
    SpeedButtonColor = new TSpeedButtonColor(colors);
    SpeedButtonColor->setObjectName(QStringLiteral("SpeedButtonColor"));
    auto* colorsLayout = new QFormLayout(colors);
    colorsLayout->addRow(RadioButtonWithBase);
    colorsLayout->addRow(RadioButtonFillUsing, SpeedButtonColor);
    PageControl->addTab(colors, QStringLiteral("Colors"));
    auto* tolerance = new QWidget;
    CheckBoxProximityTolerance = new QCheckBox(QStringLiteral("Proximity Distance :"), tolerance);
    CheckBoxProximityTolerance->setObjectName(QStringLiteral("CheckBoxProximityTolerance"));
    EditProximity = new QLineEdit(QStringLiteral("0"), tolerance);
    EditProximity->setObjectName(QStringLiteral("EditProximity"));
    ComboBoxCommonShapeField = new QComboBox(tolerance);
    ComboBoxCommonShapeField->setObjectName(QStringLiteral("ComboBoxCommonShapeField"));
    auto* toleranceLayout = new QFormLayout(tolerance);
    toleranceLayout->addRow(CheckBoxProximityTolerance, EditProximity);
    toleranceLayout->addRow(QStringLiteral("Shape Identifier Field :"), ComboBoxCommonShapeField);
    PageControl->addTab(tolerance, QStringLiteral("Merge Tolerance"));
    BtnBtnFilters = new QPushButton(QStringLiteral("&Filters"), this);
    BtnBtnFilters->setObjectName(QStringLiteral("BtnBtnFilters"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SelectedShapes, 1);
    layout->addWidget(PageControl);
    layout->addWidget(BtnBtnFilters, 0, Qt::AlignLeft);
    resize(460, 520);

    // The signals are connected after the widgets are built and filled, so no handler runs while a
    // member it uses is still unset.
    connect(SelectedShapes, &TFrameSelectedShapes::LegendChecked, this, [this] { LayerListCheck(); });
    connect(SelectedShapes, &TFrameSelectedShapes::SelectAllClicked, this, &TFormShapeOverlap::LayerListCheck);
    connect(ComboBoxBaseShape, &QComboBox::currentIndexChanged, this, &TFormShapeOverlap::UpdateCalculate);
    connect(ComboBoxOverlap, &QComboBox::currentIndexChanged, this, &TFormShapeOverlap::ComboBoxOverlapTypeChange);
    connect(SelectedShapes->CalculateButton, &QPushButton::clicked, this, &TFormShapeOverlap::BitBtnCalculateClick);
    connect(SelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnBtnFilters, &QPushButton::clicked, this, &TFormShapeOverlap::FieldsButtonClick);
    connect(SelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &TFormShapeOverlap::HelpButtonClick);
    connect(SpeedButtonColor, &QToolButton::clicked, this, [this] { SpeedButtonColor->ChooseColor(); });
    if (TDataModuleGlobal* dm = DataModuleGlobal()) dm->RestoreFormSettings(this);
    // Called directly because restoring the settings may leave the overlap type as it was, in
    // which case no change signal would set the enabled state of the merge fields.
    ComboBoxOverlapTypeChange();
}

void TFormShapeOverlap::SetCanvas(TKVRGISImage* Canvas) { SelectedShapes->AttachCanvas(Canvas); }

void TFormShapeOverlap::HelpButtonClick() {
    if (SelectedShapes->RYNOnHelp) SelectedShapes->RYNOnHelp(this, QStringLiteral("polygonoverlap.htm"));
}

void TFormShapeOverlap::showEvent(QShowEvent* event) {
    // Layers can be added, removed or ticked elsewhere while the dialog is hidden, so the lists
    // are rebuilt before it appears.
    LayerListCheck();
    QDialog::showEvent(event);
}

void TFormShapeOverlap::closeEvent(QCloseEvent* event) {
    // Counterpart of RestoreFormSettings in the constructor. Without a global data module the
    // dialog still works, but its settings are neither restored nor saved.
    if (TDataModuleGlobal* dm = DataModuleGlobal()) dm->SaveFormSettings(this);
    QDialog::closeEvent(event);
}

TKVRShapeList* TFormShapeOverlap::BaseLayer() const {
    const int i = ComboBoxBaseShape->currentIndex();
    if (i < 0) return nullptr;
    // The stored pointer serves only as an identity: it is compared with the layers now in the
    // frame and never dereferenced. A layer that has left the list therefore gives null rather
    // than a dangling pointer. Comparing pointers also tells apart two layers with the same name.
    void* wanted = ComboBoxBaseShape->itemData(i).value<void*>();
    for (TKVRShapeList* l : Listed(SelectedShapes, false))
        if (static_cast<void*>(l) == wanted) return l;
    return nullptr;
}

void TFormShapeOverlap::LayerListCheck() {
    // Only unticked layers are offered as the base, which keeps a layer from being overlaid with
    // itself. With A ticked and B and C unticked, the base list holds B and C. Ticking B as well
    // removes it from the list, and if it was the base, the selection becomes empty and Calculate
    // is disabled.
    std::vector<TKVRShapeList*> unticked;
    for (TKVRShapeList* l : Listed(SelectedShapes, false))
        if (!l->AnalysisChecked) unticked.push_back(l);
    QStringList names;
    for (TKVRShapeList* l : unticked) names << l->Name;
    Refill(ComboBoxBaseShape, names, &unticked);
    Refill(ComboBoxCommonShapeField, ColumnNames(unticked));
    // Refill blocks the signal that normally leads here, so the button would keep its old state
    // without this call.
    UpdateCalculate();
}

void TFormShapeOverlap::ComboBoxOverlapTypeChange() {
    // Proximity and the identifier field are passed to the engine in merge mode alone, so they are
    // editable only then. BitBtnCalculateClick tests the same mode and has to stay in step with
    // this.
    const bool merge = ComboBoxOverlap->currentIndex() == omMerge;
    CheckBoxProximityTolerance->setEnabled(merge);
    EditProximity->setEnabled(merge);
    ComboBoxCommonShapeField->setEnabled(merge);
}

void TFormShapeOverlap::ComboBoxOverlapDrawItem(QPainter* Painter, const QStyleOptionViewItem& Option, int Index) const {
    const QRect r = Option.rect;
    const bool selected = Option.state & QStyle::State_Selected;
    // The painter is shared with the view that draws the other rows, so the font and pen set here
    // must be undone before returning.
    Painter->save();
    Painter->fillRect(r, selected ? Option.palette.highlight() : Option.palette.base());
    // A row without a picture still gets its background and text, with the text at the same offset
    // as in the other rows.
    if (Index >= 0 && size_t(Index) < ImageListOverlap.size()) {
        // On its own ground, so that the shading still shows on a selected row.
        if (selected) Painter->fillRect(QRect(r.topLeft(), OverlapPictureSize()), Option.palette.base());
        Painter->drawPixmap(r.topLeft(), ImageListOverlap[size_t(Index)]);
    }
    const int x = r.left() + OverlapPictureSize().width() + kOverlapTextGap;
    Painter->setFont(Option.font);
    Painter->setPen(selected ? Option.palette.highlightedText().color() : Option.palette.text().color());
    // The text starts 34 + 15 = 49 pixels from the left edge. In a row from x = 0 that is 200
    // wide, right() is 199 and the text gets 150 pixels. In a row narrower than the picture and
    // gap, the width is held at 0 instead of going negative.
    Painter->drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      ComboBoxOverlap->itemText(Index));
    Painter->restore();
}

void TFormShapeOverlap::UpdateCalculate() {
    // Worked out afresh on every change: a base layer and at least one ticked layer.
    SelectedShapes->CalculateButton->setEnabled(BaseLayer() != nullptr && !Listed(SelectedShapes, true).empty());
}

void TFormShapeOverlap::FieldsButtonClick() {
    // The filter dialog is modal and works on the ticked layers, the ones about to be overlaid on
    // the base. A filter left on such a layer lasts for one calculation, since
    // BitBtnCalculateClick removes it after the layer has been processed.
    TFormEZFilter filter(this);
    for (TKVRShapeList* l : Listed(SelectedShapes, true)) filter.AddFilterLayer(l);
    filter.exec();
}

void TFormShapeOverlap::BitBtnCalculateClick() {
    TKVRShapeList* base = BaseLayer();
    if (!base) return;
    // An empty selection has index -1, which is raised to 0, the first overlap type, before it is
    // narrowed to an unsigned byte.
    const int mode = std::max(0, ComboBoxOverlap->currentIndex());
    base->Overlap().OverlayMode = std::uint8_t(mode);
    // The settings are read once before the run, so all pairs of one calculation use the same
    // values even if a control changes meanwhile. Proximity is 0 when its box is unticked,
    // whatever the edit field holds.
    const bool fillUsing = RadioButtonFillUsing->isChecked();
    const std::uint32_t fill = SpeedButtonColor->Color();
    const int proximity = CheckBoxProximityTolerance->isChecked() ? EditProximity->text().toInt() : 0;
    const QString matchField = ComboBoxCommonShapeField->currentText();
    TKVRGISImage* canvas = SelectedShapes->Canvas();
    AnalysisRun run(*SelectedShapes, SelectedShapes->CalculateButton);
    run.Execute([&](TKVRShapeList* other, int) {
        // The base list excludes ticked layers, but this test also holds if the base does reach
        // the run, where it would otherwise become both operands of its own engine.
        if (other == base) return;
        // One engine, owned by the base layer, serves all the pairs in turn. OtherLayer must
        // therefore be set before Execute, and the result must be picked up before the next pair
        // starts.
        TKVRShapeOverlap& engine = base->Overlap();
        engine.OtherLayer = other;
        engine.SetCreateNewList(true);
        if (mode == omMerge) {
            engine.Proximity = proximity;
            engine.MatchField = matchField;
        }
        engine.Execute();
        // The filter has done its work once Execute returns. It is removed even when the pair
        // gives no result, so the other layer shows its full set of records again. A filter on the
        // base is not touched here.
        if (other->Records()->Filtered()) {
            other->Records()->Filter.clear();
            other->Records()->SetFiltered(false);
        }
        TKVRShapeList* result = engine.ResultLayer();
        // Cleared before the test for a result, so the early return also leaves the base's engine
        // without a pointer to a layer that may later be deleted.
        engine.OtherLayer = nullptr;
        if (!result) return; // nothing came of this pair
        result->FileName = base->Name;
        // Results from one base share its name as FileName and are told apart by Name, which joins
        // the overlap type and the other layer's name. Overlaying one base with two layers thus
        // gives two distinct captions.
        result->Name = TKVRShapeOverlap::ModeName(mode) + QLatin1Char(' ') + other->Name;
        if (fillUsing) {
            result->Styles().Brush.SetColor(fill);
            result->Styles().Brush.SetStyleCode(0);
        } else {
            // Without a chosen fill, the result takes the base's styles as a whole, not just its
            // brush colour.
            result->SetStyles(&base->Styles());
        }
        result->UnselectAll();
        // The result is a child of the base and may already be on the canvas, so it is added only
        // when it is missing, which avoids a duplicate entry.
        if (canvas && !canvas->ContainsShapeList(result)) canvas->AddShapeList(result);
        if (SelectedShapes->OnUpdateCanvas) SelectedShapes->OnUpdateCanvas(this);
    });
    // The run may have changed the frame's layers or ticks, so the base and field lists are
    // brought up to date once at the end, not after each pair.
    LayerListCheck();
}

// ---------------------------------------------------------------------------
// Merge Overlays

TMergeOverlaysForm::TMergeOverlaysForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MergeOverlaysForm"));
    setWindowTitle(QStringLiteral("Merge Overlays"));
    FrameSelectedShapes = new TFrameSelectedShapes(this);
    FrameSelectedShapes->setObjectName(QStringLiteral("FrameSelectedShapes"));
    ComboBoxShapeType = new QComboBox(this);
    ComboBoxShapeType->setObjectName(QStringLiteral("ComboBoxShapeType"));
    auto* pages = new QTabWidget(this);
    auto* output = new QWidget;
    MergedFileNameEdit = new QLineEdit(QStringLiteral("Merged Output"), output);
    MergedFileNameEdit->setObjectName(QStringLiteral("MergedFileNameEdit"));
    // The identifier field and the proximity are not used by the union: disabled.
    ComboBoxCommonShapeField = new QComboBox(output);
    ComboBoxCommonShapeField->setObjectName(QStringLiteral("ComboBoxCommonShapeField"));
    ComboBoxCommonShapeField->setEnabled(false);
    auto* outputLayout = new QFormLayout(output);
    outputLayout->addRow(QStringLiteral("Merged File Caption"), MergedFileNameEdit);
    outputLayout->addRow(QStringLiteral("Shape Identifier Field"), ComboBoxCommonShapeField);
    pages->addTab(output, QStringLiteral("Output"));
    auto* tolerance = new QWidget;
    CheckBoxProximityTolerance = new QCheckBox(QStringLiteral("Proximity Distance"), tolerance);
    CheckBoxProximityTolerance->setObjectName(QStringLiteral("CheckBoxProximityTolerance"));
    CheckBoxProximityTolerance->setEnabled(false);
    SpinEditDouble1 = new TSpinEditDouble(tolerance);
    SpinEditDouble1->setObjectName(QStringLiteral("SpinEditDouble1"));
    SpinEditDouble1->setEnabled(false);
    auto* toleranceLayout = new QFormLayout(tolerance);
    toleranceLayout->addRow(CheckBoxProximityTolerance, SpinEditDouble1);
    pages->addTab(tolerance, QStringLiteral("Tolerance"));
    pages->addTab(new QWidget, QStringLiteral("Modifiers"));
    auto* layout = new QVBoxLayout(this);
    auto* type = new QFormLayout;
    type->addRow(QStringLiteral("ShapeType"), ComboBoxShapeType);
    layout->addLayout(type);
    layout->addWidget(FrameSelectedShapes, 1);
    layout->addWidget(pages);
    resize(460, 520);
    // These connections are made while the type list is still empty. showEvent fills it later and
    // calls the handler itself.
    connect(ComboBoxShapeType, &QComboBox::currentIndexChanged, this, &TMergeOverlaysForm::ComboBoxShapeTypeChange);
    connect(FrameSelectedShapes, &TFrameSelectedShapes::LegendChecked, this, [this] { LayerListCheck(); });
    connect(FrameSelectedShapes, &TFrameSelectedShapes::SelectAllClicked, this, &TMergeOverlaysForm::LayerListCheck);
    connect(FrameSelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { MergeButtonClick(); });
    connect(FrameSelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The frame's Help explains merging layers; F1 anywhere in the dialog the dialog itself.
    connect(FrameSelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &TMergeOverlaysForm::BitBtnHelpClick);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &TMergeOverlaysForm::HelpButtonClick);
}

void TMergeOverlaysForm::BitBtnHelpClick() {
    // The help callback is optional: if the frame has none, the button does nothing.
    if (FrameSelectedShapes->RYNOnHelp) FrameSelectedShapes->RYNOnHelp(this, QStringLiteral("merge.htm"));
}

void TMergeOverlaysForm::HelpButtonClick() {
    if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("mergeoverlays.htm"));
}

void TMergeOverlaysForm::SetCanvas(TKVRGISImage* Canvas) { FrameSelectedShapes->AttachCanvas(Canvas); }

void TMergeOverlaysForm::showEvent(QShowEvent* event) {
    // A combo box selects its first item as soon as one is added, which would run the type handler
    // before the list is complete. The signals stay blocked to the end of the method, and the
    // handler is called once by hand.
    const QSignalBlocker block(ComboBoxShapeType);
    ComboBoxShapeType->clear();
    if (TKVRGISImage* canvas = FrameSelectedShapes->Canvas())
        for (TKVRShapeList* l : canvas->ShapeLists)
            if (ComboBoxShapeType->findText(l->ShapeTypeName()) < 0 && !l->ShapeTypeName().isEmpty())
                ComboBoxShapeType->addItem(l->ShapeTypeName());
    // The list holds each non-empty type name once, so two polygon layers and one point layer give
    // two entries. The first is chosen on every showing, and with no canvas or no named type the
    // index is -1.
    ComboBoxShapeType->setCurrentIndex(ComboBoxShapeType->count() > 0 ? 0 : -1);
    ComboBoxShapeTypeChange();
    QDialog::showEvent(event);
}

void TMergeOverlaysForm::ComboBoxShapeTypeChange() {
    // The name is compared in lower case, so its capitals do not matter. A name other than these
    // three, or an empty one, leaves the type set empty, and the frame then keeps the types it
    // had.
    const QString name = ComboBoxShapeType->currentText().toLower();
    TKVRShapeTypeSet types;
    if (name == QLatin1String("points")) types = {stPoint};
    else if (name == QLatin1String("lines")) types = {stLine};
    else if (name == QLatin1String("polygons")) types = {stPolygon};
    if (!types.IsEmpty()) {
        FrameSelectedShapes->KVRLegendList->SetOptions(types);
        // Attaching the same canvas again, after the options have changed, lets the frame take up
        // its layers under the new types. The order matters, and LayerListCheck must follow both
        // because it reads the resulting list.
        FrameSelectedShapes->AttachCanvas(FrameSelectedShapes->Canvas());
    }
    LayerListCheck();
}

void TMergeOverlaysForm::LayerListCheck() {
    const std::vector<TKVRShapeList*> ticked = Listed(FrameSelectedShapes, true);
    Refill(ComboBoxCommonShapeField, ColumnNames(ticked));
    // A union needs two operands, so one ticked layer is not enough. MergeButtonClick checks the
    // same limit, as it is public and can be called without the button.
    FrameSelectedShapes->CalculateButton->setEnabled(ticked.size() >= 2);
}

TKVRShapeList* TMergeOverlaysForm::MergeButtonClick() {
    const std::vector<TKVRShapeList*> ticked = Listed(FrameSelectedShapes, true);
    if (ticked.empty()) {
        ReportError(QStringLiteral("No files are selected."), TMessageKind::mkInformation);
        return nullptr;
    }
    if (ticked.size() < 2) {
        ReportError(QStringLiteral("Check at least two layers to merge."), TMessageKind::mkInformation);
        return nullptr;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, including the early return when a union fails and an
    // exception thrown by the engine.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Each round unions a copy of the previous result with the next layer; the
    // result is copied out of the round's child layer before the round is freed.
    auto merged = std::make_unique<TKVRShapeList>();
    // Working on a copy leaves the first ticked layer unchanged, as it is still on the canvas. The
    // parent is cleared so that the copy is not treated as a child of the source's parent.
    merged->AssignLayer(ticked[0]);
    merged->SetParent(nullptr);
    // Folds from left to right: with A, B and C ticked, round 1 unites A with B, and round 2
    // unites that result with C. So n layers take n - 1 rounds, and a layer's place in the list
    // decides when it joins.
    for (size_t i = 1; i < ticked.size(); ++i) {
        auto round = std::make_unique<TKVRShapeList>();
        round->AssignLayer(merged.get());
        round->SetParent(nullptr);
        TKVRShapeOverlap& engine = round->Overlap();
        engine.OtherLayer = ticked[i];
        engine.OverlayMode = omUnion;
        engine.SetCreateNewList(true);
        engine.Execute();
        TKVRShapeList* result = engine.ResultLayer();
        // A failed round abandons the whole merge. The partial result is freed on return and the
        // canvas has not been touched yet, so no half-merged layer appears.
        if (!result) {
            ReportError(QStringLiteral("The layers could not be merged."));
            return nullptr;
        }
        auto next = std::make_unique<TKVRShapeList>();
        next->AssignLayer(result);
        next->SetParent(nullptr); // a copy takes its source's parent: this one stands alone
        merged = std::move(next);
    }
    // A caption that is empty or only spaces falls back to the default, so the new layer always
    // has a visible name.
    const QString name = MergedFileNameEdit->text().trimmed().isEmpty() ? QStringLiteral("Merged Output")
                                                                         : MergedFileNameEdit->text().trimmed();
    merged->Name = name;
    merged->FileName = name;
    // The projection is worked out from the original ticked layers, not from the intermediate
    // copies. The vector is rebuilt because a vector of derived pointers does not convert to one
    // of base pointers.
    TakeCommonProjection(*merged, std::vector<const TKVRGISObject*>(ticked.begin(), ticked.end()));
    // Released only after the last step that can return early, so until here the unique_ptr frees
    // the layer on failure. The raw pointer goes to the canvas and is also returned to the caller,
    // who must not delete a layer the canvas holds.
    TKVRShapeList* layer = merged.release();
    if (TKVRGISImage* canvas = FrameSelectedShapes->Canvas()) canvas->AddShapeList(layer);
    if (FrameSelectedShapes->OnUpdateCanvas) FrameSelectedShapes->OnUpdateCanvas(this);
    return layer;
}
