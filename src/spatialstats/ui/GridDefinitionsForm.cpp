/*
 * Builds a dialog that edits one TGridFunctions object and, outside DialogMode, turns it into a
 * new layer on the canvas. Changes to size, type, buffer count and offsets reach GridFunctions at
 * once through the change handlers, and Apply reads the controls again before it closes or builds.
 * Two flags steer this: m_updating marks values the code itself puts into a spin box, and
 * LimitsEdited records that the user typed limits, which then win over those of the data. SetImage
 * supplies the canvas and the polygon layers of the confinement table, SetDataFileList the layer
 * list behind the limits.
 */
#include "spatialstats/ui/GridDefinitionsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

#include "display/DataFileList.h"
#include "display/ui/GISImage.h"
#include "display/ui/SpeedButtonColor.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

namespace {

// Not an owning pointer. Creating a dialog or calling MakeCurrent replaces it, and the destructor
// of the dialog it points to resets it, so Current() can return null.
TGridDefinitionsForm* g_current = nullptr;

// Marks the layer address kept on the item in the "Overlays" column. It is stored as quintptr and
// has to be read back as the same type.
constexpr int LayerRole = Qt::UserRole + 1;

// The drop-down of the "Confinement" column.
class TConfinementDelegate : public QStyledItemDelegate {
public:
    // The form is passed on as QObject parent and so deletes the delegate; a view does not take
    // ownership of the delegate set on it.
    explicit TConfinementDelegate(TGridDefinitionsForm* form) : QStyledItemDelegate(form), m_form(form) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // Column 1 holds the layer name and gets no editor.
        if (index.column() != 0) return nullptr;
        auto* box = new QComboBox(parent);
        box->addItems(ConfinementNames());
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        // indexOf gives -1 for a text that is not in the list; max turns that into 0, the first
        // entry, where -1 would leave the box blank.
        box->setCurrentIndex(std::max(0, int(ConfinementNames().indexOf(index.data().toString()))));
    }
    // The model argument stays unused: SetRowConfinement changes both the cell's text and the
    // confinement in GridFunctions, and writing the text alone would let the two drift apart.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        m_form->SetRowConfinement(index.row(), static_cast<QComboBox*>(editor)->currentIndex());
    }

private:
    TGridDefinitionsForm* m_form;
};

// Range and decimals go in before the value, because a spin box clamps and rounds what it is
// given: with Qt's defaults of 0 to 99.99, a value of 250 would end up as 99.99. The box has no
// parent yet; the layout it is added to provides one.
QDoubleSpinBox* Spin(double lo, double hi, int decimals, double value) {
    auto* s = new QDoubleSpinBox;
    s->setRange(lo, hi);
    s->setDecimals(decimals);
    s->setValue(value);
    return s;
}

} // namespace

TGridDefinitionsForm* TGridDefinitionsForm::Current() { return g_current; }
void TGridDefinitionsForm::MakeCurrent() { g_current = this; }

// The controls get their starting values before the signals are connected further down. The change
// handlers read several controls at once, so running them earlier would meet pointers that are
// still null.
TGridDefinitionsForm::TGridDefinitionsForm(QWidget* parent)
    : QDialog(parent), GridFunctions(std::make_unique<TGridFunctions>()) {
    setWindowTitle(QStringLiteral("Grid Definitions"));
    Pages = new QTabWidget;

    auto* size = new QWidget;
    auto* sizeForm = new QFormLayout(size);
    CenterDistanceEdit = Spin(1e-8, 210000000, 6, GridFunctions->CenterDistance);
    // The area is a derived value: GridFunctions is given the centre distance and the type, and
    // the area shown is computed from these two.
    QuadratAreaEdit = Spin(1e-8, 210000000, 6, CellAreaOfDistance(GridFunctions->GridType, GridFunctions->CenterDistance));
    BufferCountEdit = new QSpinBox;
    BufferCountEdit->setRange(0, 1000000);
    GridTypeBox = new QComboBox;
    GridTypeBox->addItems(GridTypeNames());
    OptimizeButton = new QPushButton(QStringLiteral("&Optimize Quadrate Area"));
    sizeForm->addRow(QStringLiteral("Center Distance:"), CenterDistanceEdit);
    sizeForm->addRow(QStringLiteral("Quadrat Area:"), QuadratAreaEdit);
    sizeForm->addRow(QStringLiteral("Grid Buffer Count:"), BufferCountEdit);
    sizeForm->addRow(QStringLiteral("Grid Type:"), GridTypeBox);
    sizeForm->addRow(OptimizeButton);

    auto* colors = new QWidget;
    auto* colorForm = new QFormLayout(colors);
    StartColorButton = new TSpeedButtonColor;
    EndColorButton = new TSpeedButtonColor;
    BoundaryColorButton = new TSpeedButtonColor;
    StartColorButton->setToolTip(QStringLiteral("Start Color"));
    EndColorButton->setToolTip(QStringLiteral("End Color"));
    BoundaryColorButton->setToolTip(QStringLiteral("Boundary Color"));
    ShowBoundaryBox = new QCheckBox(QStringLiteral("Show Boundary"));
    RampPreview = new QLabel;
    RampPreview->setMinimumSize(160, 20);
    colorForm->addRow(QStringLiteral("Start Color:"), StartColorButton);
    colorForm->addRow(QStringLiteral("End Color:"), EndColorButton);
    colorForm->addRow(QStringLiteral("Boundary Color:"), BoundaryColorButton);
    colorForm->addRow(ShowBoundaryBox);
    colorForm->addRow(RampPreview);

    auto* limits = new QWidget;
    auto* limitForm = new QFormLayout(limits);
    MinXEdit = Spin(-1e300, 1e300, 4, 0);
    MinYEdit = Spin(-1e300, 1e300, 4, 0);
    MaxXEdit = Spin(-1e300, 1e300, 4, 0);
    MaxYEdit = Spin(-1e300, 1e300, 4, 0);
    auto pair = [](QWidget* a, QWidget* b) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(a);
        h->addWidget(b);
        return w;
    };
    limitForm->addRow(QStringLiteral("Minimum Limits:"), pair(MinXEdit, MinYEdit));
    limitForm->addRow(QStringLiteral("Maximum Limits:"), pair(MaxXEdit, MaxYEdit));
    WarnLimitsBox = new QCheckBox(QStringLiteral("Warn If Limits Change"));
    DefaultLimitButton = new QPushButton(QStringLiteral("&Default Limit"));
    limitForm->addRow(WarnLimitsBox);
    limitForm->addRow(DefaultLimitButton);

    auto* location = new QWidget;
    auto* locationForm = new QFormLayout(location);
    HorizontalOffsetEdit = Spin(-1e300, 1e300, 4, 0);
    VerticalOffsetEdit = Spin(-1e300, 1e300, 4, 0);
    PlotGridBox = new QCheckBox(QStringLiteral("Plot Grid On Canvas"));
    PlotGridBox->setChecked(true);
    PlacementBox = new QComboBox;
    PlacementBox->addItems({QStringLiteral("Constant"), QStringLiteral("Random")});
    AutoAdjustBox = new QCheckBox(QStringLiteral("Auto Adjust"));
    AutoAdjustBox->setChecked(true);
    locationForm->addRow(QStringLiteral("Horizontal Offset :"), HorizontalOffsetEdit);
    locationForm->addRow(QStringLiteral("Vertical Offset :"), VerticalOffsetEdit);
    locationForm->addRow(PlotGridBox);
    locationForm->addRow(QStringLiteral("Placement : "), PlacementBox);
    locationForm->addRow(AutoAdjustBox);

    auto* confinement = new QWidget;
    auto* confinementLayout = new QVBoxLayout(confinement);
    confinementLayout->addWidget(new QLabel(QStringLiteral("Confine Grid To Overlays:")));
    ConfinementModel = new QStandardItemModel(0, 2, this);
    ConfinementModel->setHorizontalHeaderLabels({QStringLiteral("Confinement"), QStringLiteral("Overlays")});
    ConfinementTable = new QTableView;
    ConfinementTable->setModel(ConfinementModel);
    ConfinementTable->setItemDelegate(new TConfinementDelegate(this));
    ConfinementTable->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                                      QAbstractItemView::DoubleClicked);
    ConfinementTable->horizontalHeader()->setStretchLastSection(true);
    confinementLayout->addWidget(ConfinementTable);

    Pages->addTab(size, QStringLiteral("Size"));
    Pages->addTab(colors, QStringLiteral("Colors"));
    Pages->addTab(limits, QStringLiteral("Limits"));
    Pages->addTab(location, QStringLiteral("Location"));
    Pages->addTab(confinement, QStringLiteral("Confinement"));
    // Page 4 is kept for the time the dialog is on screen: showEvent reveals it and hideEvent
    // hides it again. The page numbers used in this class follow the order of the addTab calls
    // above, so a new page in between would shift them.
    Pages->setTabVisible(4, false);
    Pages->setCurrentIndex(1);

    ApplyButton = new QPushButton(QStringLiteral("&Apply"));
    CloseButton = new QPushButton(QStringLiteral("&Close"));
    HelpButton = new QPushButton(QStringLiteral("&Help"));
    ApplyButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ApplyButton);
    buttons->addWidget(CloseButton);
    buttons->addWidget(HelpButton);
    auto* main = new QVBoxLayout(this);
    main->addWidget(Pages);
    main->addLayout(buttons);

    StartColorButton->SetColor(GridFunctions->Colors.StartColor);
    EndColorButton->SetColor(GridFunctions->Colors.EndColor);
    BoundaryColorButton->SetColor(GridFunctions->BoundaryColor);

    connect(CenterDistanceEdit, &QDoubleSpinBox::valueChanged, this, [this] { DistanceChanged(); });
    connect(QuadratAreaEdit, &QDoubleSpinBox::valueChanged, this, [this] { AreaChanged(); });
    connect(GridTypeBox, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
    connect(BufferCountEdit, &QSpinBox::valueChanged, this, [this] { BufferChanged(); });
    connect(HorizontalOffsetEdit, &QDoubleSpinBox::valueChanged, this, [this] { BufferChanged(); });
    connect(VerticalOffsetEdit, &QDoubleSpinBox::valueChanged, this, [this] { BufferChanged(); });
    for (QDoubleSpinBox* e : {MinXEdit, MinYEdit, MaxXEdit, MaxYEdit})
        connect(e, &QDoubleSpinBox::valueChanged, this, [this] {
            // Numbers put in by ShowLimits arrive with m_updating set and do not count as typed.
            // Once set, LimitsEdited is cleared in this class by DefaultLimit alone.
            if (!m_updating) LimitsEdited = true;
        });
    connect(OptimizeButton, &QPushButton::clicked, this, [this] {
        // Setting the edit is enough: its change signal runs DistanceChanged, which stores the
        // distance and brings the area and the limits shown into line.
        CenterDistanceEdit->setValue(GridFunctions->DefaultCenterDistance());
    });
    connect(DefaultLimitButton, &QPushButton::clicked, this, [this] { DefaultLimit(); });
    for (TSpeedButtonColor* b : {StartColorButton, EndColorButton, BoundaryColorButton})
        connect(b, &QAbstractButton::clicked, this, [this, b] {
            if (!b->ChooseColor()) return;
            GridFunctions->Colors.StartColor = StartColorButton->Color();
            GridFunctions->Colors.EndColor = EndColorButton->Color();
            GridFunctions->BoundaryColor = BoundaryColorButton->Color();
            DrawPreview();
        });
    connect(ShowBoundaryBox, &QCheckBox::toggled, this, [this](bool on) {
        GridFunctions->ShowBoundary = on;
        DrawPreview();
    });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { Apply(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("griddefinitions.htm"));
    });
    // The newest dialog takes over as the current one, even while an older one still exists.
    MakeCurrent();
    DrawPreview();
}

// A dialog destroyed after another has become current must leave that one in place, hence the
// comparison. No earlier dialog is restored.
TGridDefinitionsForm::~TGridDefinitionsForm() {
    if (g_current == this) g_current = nullptr;
}

// Copies settings from GridFunctions back into the controls, so that values changed there between
// two showings appear. The buffer count, offsets and limits are not among them and keep what their
// controls last held.
void TGridDefinitionsForm::LoadControls() {
    m_updating = true;
    ShowBoundaryBox->setChecked(GridFunctions->ShowBoundary);
    StartColorButton->SetColor(GridFunctions->Colors.StartColor);
    EndColorButton->SetColor(GridFunctions->Colors.EndColor);
    BoundaryColorButton->SetColor(GridFunctions->BoundaryColor);
    GridTypeBox->setCurrentIndex(GridFunctions->GridType);
    CenterDistanceEdit->setValue(GridFunctions->CenterDistance);
    QuadratAreaEdit->setValue(CellAreaOfDistance(GridFunctions->GridType, GridFunctions->CenterDistance));
    PlotGridBox->setChecked(GridFunctions->PlotGrid);
    m_updating = false;
}

void TGridDefinitionsForm::showEvent(QShowEvent* event) {
    // The button applies DefaultCenterDistance, which is offered once GridFunctions has counted
    // points.
    OptimizeButton->setEnabled(GridFunctions->TotalPoints > 0);
    LoadControls();
    Pages->setTabVisible(4, true);
    Pages->setTabVisible(0, !m_sizeHidden);
    // Opens on "Colors" when the size page is hidden, otherwise on "Size". Tab visibility is
    // settled first, because hiding the current tab makes the tab widget move to another one.
    Pages->setCurrentIndex(m_sizeHidden ? 1 : 0);
    DrawPreview();
    QDialog::showEvent(event);
}

void TGridDefinitionsForm::HideSizePage() {
    // The flag has to outlast this call: showEvent sets the visibility of page 0 afresh and would
    // otherwise bring the page back.
    m_sizeHidden = true;
    Pages->setTabVisible(0, false);
    Pages->setCurrentIndex(1);
}

void TGridDefinitionsForm::hideEvent(QHideEvent* event) {
    Pages->setTabVisible(4, false);
    QDialog::hideEvent(event);
}

// The area edit is changed with m_updating raised, so AreaChanged returns at once. Without the
// flag the two handlers would answer each other, and the area, rounded to six decimals, could
// alter the distance just typed.
void TGridDefinitionsForm::DistanceChanged() {
    if (m_updating) return;
    const double d = CenterDistanceEdit->value();
    GridFunctions->CenterDistance = d;
    m_updating = true;
    QuadratAreaEdit->setValue(CellAreaOfDistance(GridTypeBox->currentIndex(), d));
    m_updating = false;
    BufferChanged();  // the widened limits shown follow the cell size
}

void TGridDefinitionsForm::AreaChanged() {
    if (m_updating) return;
    const double d = DistanceOfCellArea(GridTypeBox->currentIndex(), QuadratAreaEdit->value());
    m_updating = true;
    CenterDistanceEdit->setValue(d);
    m_updating = false;
    // Read back from the edit and not taken from d, so GridFunctions holds the distance as
    // displayed, rounded to six decimals: 1.23456789 is stored as 1.234568.
    GridFunctions->CenterDistance = CenterDistanceEdit->value();
}

// A new cell type keeps the centre distance and lets the area follow. currentIndex is -1 when
// nothing is selected; max makes that 0, where the cast alone would give 255.
void TGridDefinitionsForm::TypeChanged() {
    GridFunctions->GridType = std::uint8_t(std::max(0, GridTypeBox->currentIndex()));
    m_updating = true;
    QuadratAreaEdit->setValue(CellAreaOfDistance(GridFunctions->GridType, CenterDistanceEdit->value()));
    m_updating = false;
}

// Shared by the buffer count, both offsets and, through DistanceChanged, the cell size. The inputs
// are stored before GetGridLimits is asked for the resulting rectangle.
void TGridDefinitionsForm::BufferChanged() {
    GridFunctions->CenterDistance = CenterDistanceEdit->value();
    GridFunctions->BufferCount = BufferCountEdit->value();
    GridFunctions->HorizontalOffset = HorizontalOffsetEdit->value();
    GridFunctions->VerticalOffset = VerticalOffsetEdit->value();
    // Typed limits stay on screen, and while GridFunctions has no limits there is nothing to show.
    // The rectangle below goes to the edits and is not written back to GridFunctions->Limits.
    if (LimitsEdited || !GridFunctions->LimitsSet) return;
    TDoubleRect g;
    GridFunctions->GetGridLimits(g);
    ShowLimits(g);
}

void TGridDefinitionsForm::ShowLimits(const TDoubleRect& r) {
    m_updating = true;
    MinXEdit->setValue(std::floor(r.XMin));
    MinYEdit->setValue(std::floor(r.YMin));
    MaxXEdit->setValue(std::ceil(r.XMax));
    MaxYEdit->setValue(std::ceil(r.YMax));
    m_updating = false;
}

// Drops typed limits, hands the list to GridFunctions again and shows the limits it then holds,
// without buffer cells. When there is no list, typed limits are kept.
void TGridDefinitionsForm::DefaultLimit() {
    if (!DataFileList) return;
    LimitsEdited = false;
    GridFunctions->SetDataFileList(DataFileList);
    ShowLimits(GridFunctions->Limits);
}

// GridFunctions takes r even if the user has typed limits; the edits then keep the typed numbers.
// Otherwise r is shown, and BufferChanged replaces it with the widened rectangle once limits are
// set.
void TGridDefinitionsForm::SetLimits(const TDoubleRect& r) {
    GridFunctions->SetLimits(r);
    if (!LimitsEdited) ShowLimits(r);
    BufferChanged();
}

void TGridDefinitionsForm::SetDataFileList(TDataFileList* list) {
    TDoubleRect old;
    // Has to be read before the new list goes in, or there would be nothing to compare the new
    // limits with.
    GridFunctions->CurrentLimits(old);
    const bool hadList = DataFileList != nullptr;
    DataFileList = list;
    GridFunctions->CenterDistance = CenterDistanceEdit->value();
    GridFunctions->HorizontalOffset = HorizontalOffsetEdit->value();
    GridFunctions->VerticalOffset = VerticalOffsetEdit->value();
    GridFunctions->SetDataFileList(list);
    TDoubleRect now = GridFunctions->Limits;
    if (LimitsEdited) now = {MinXEdit->value(), MinYEdit->value(), MaxXEdit->value(), MaxYEdit->value()};
    // With the warning box ticked, old limits of 0, 0, 100, 100 and new ones of 0, 0, 120, 100 set
    // the flag. Equal rectangles or an unticked box clear it, also when an earlier call had set
    // it.
    LimitsChanged = WarnLimitsBox->isChecked() && !(now == old);
    if (!LimitsEdited) ShowLimits(GridFunctions->Limits);
    SetLimits(now);
    // The default cell size is taken when there was no list before, so a later list keeps the size
    // the user chose. Passing null makes the next list count as the first again.
    if (!hadList) CenterDistanceEdit->setValue(GridFunctions->DefaultCenterDistance());
}

// Brings the confinement table into line with the canvas without rebuilding it, so rows of layers
// still present keep their choice. A null canvas empties the table.
void TGridDefinitionsForm::SetImage(TKVRGISImage* canvas) {
    Canvas = canvas;
    // Rows whose layer left the canvas go, with their confinement.
    for (int row = ConfinementModel->rowCount() - 1; row >= 0; --row) {
        // The layer behind this address may be gone, so this loop compares the address and passes
        // it on without dereferencing it. Going from the last row up keeps the numbers of the rows
        // still to visit valid after a removal.
        auto* layer = reinterpret_cast<TKVRShapeList*>(ConfinementModel->item(row, 1)->data(LayerRole).value<quintptr>());
        bool present = false;
        for (int i = 0; canvas && i < canvas->LayerCount(); ++i) present = present || canvas->GetShapeList(i) == layer;
        if (!present) {
            GridFunctions->RemoveConfinementsOf(layer);
            ConfinementModel->removeRow(row);
        }
    }
    for (int i = 0; canvas && i < canvas->LayerCount(); ++i) {
        TKVRShapeList* layer = canvas->GetShapeList(i);
        if (!layer || layer->ShapeType != stPolygon) continue;
        bool listed = false;
        for (int row = 0; row < ConfinementModel->rowCount(); ++row)
            listed = listed || ConfinementModel->item(row, 1)->data(LayerRole).value<quintptr>() == quintptr(layer);
        if (listed) continue;
        auto* kind = new QStandardItem(QStringLiteral("None"));
        auto* name = new QStandardItem(layer->Name);
        name->setData(QVariant::fromValue(quintptr(layer)), LayerRole);
        name->setEditable(false);
        ConfinementModel->appendRow({kind, name});
    }
}

// Keeps the table's text and the confinement in GridFunctions in step, for the drop-down as well
// as for outside callers. A row outside the table is ignored, and an index without a name is shown
// as "None".
void TGridDefinitionsForm::SetRowConfinement(int row, int confinement) {
    if (row < 0 || row >= ConfinementModel->rowCount()) return;
    auto* layer = reinterpret_cast<TKVRShapeList*>(ConfinementModel->item(row, 1)->data(LayerRole).value<quintptr>());
    ConfinementModel->item(row, 0)->setText(ConfinementNames().value(confinement, QStringLiteral("None")));
    GridFunctions->SetConfinement(layer, confinement);
}

void TGridDefinitionsForm::DrawPreview() {
    QImage image(std::max(RampPreview->width(), 160), std::max(RampPreview->height(), 20), QImage::Format_RGB32);
    // A copy, because SetSteps would otherwise change the step count of the grid's own colours.
    // There is one step for each pixel column: an image 160 wide asks for colours 0 to 159.
    TKVRShapeColors ramp = GridFunctions->Colors;
    ramp.SetSteps(image.width());
    QPainter p(&image);
    for (int x = 0; x < image.width(); ++x) {
        p.setPen(ModelColorToQColor(ramp.GetColor(x)));
        p.drawLine(x, 0, x, image.height() - 1);
    }
    if (ShowBoundaryBox->isChecked()) {
        p.setPen(ModelColorToQColor(GridFunctions->BoundaryColor));
        // With a one-pixel pen drawRect reaches one pixel beyond the width given, so 159 on an
        // image 160 wide puts the right edge on the last column.
        p.drawRect(0, 0, image.width() - 1, image.height() - 1);
    }
    // Painting has to be finished before the image is copied into the pixmap.
    p.end();
    RampPreview->setPixmap(QPixmap::fromImage(image));
}

// Gathers the settings in one go, so Apply does not depend on which change handlers have run.
// PlotGrid has no handler and reaches GridFunctions here alone.
void TGridDefinitionsForm::ReadControls() {
    GridFunctions->CenterDistance = CenterDistanceEdit->value();
    GridFunctions->GridType = std::uint8_t(std::max(0, GridTypeBox->currentIndex()));
    GridFunctions->BufferCount = BufferCountEdit->value();
    GridFunctions->HorizontalOffset = HorizontalOffsetEdit->value();
    GridFunctions->VerticalOffset = VerticalOffsetEdit->value();
    GridFunctions->BoundaryColor = BoundaryColorButton->Color();
    GridFunctions->Colors.StartColor = StartColorButton->Color();
    GridFunctions->Colors.EndColor = EndColorButton->Color();
    GridFunctions->PlotGrid = PlotGridBox->isChecked();
    GridFunctions->ShowBoundary = ShowBoundaryBox->isChecked();
    // The edits show the limits widened by the buffer cells: only limits the
    // user typed replace the data's own, which would otherwise be widened twice.
    if (LimitsEdited)
        GridFunctions->SetLimits({MinXEdit->value(), MinYEdit->value(), MaxXEdit->value(), MaxYEdit->value()});
}

// In DialogMode the settings themselves are the result, and no grid is built here. Otherwise the
// window stays open, and a press that succeeds adds one more layer.
void TGridDefinitionsForm::Apply() {
    ReadControls();
    if (DialogMode) {
        accept();
        return;
    }
    // Cleared before the attempt, so a failure or a missing canvas leaves null and not the layer
    // of an earlier press.
    LastGrid = nullptr;
    // Owned here until the canvas gets it: the early returns below, after an exception or without
    // a canvas, free the layer.
    auto grid = std::make_unique<TKVRShapeList>();
    try {
        GridFunctions->CreateGrid(grid.get());
        GridFunctions->ApplyConfinements(grid.get());
    } catch (const Exception& e) {
        ReportError(e.Message());
        return;
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
        return;
    }
    if (!Canvas) return;
    // From here the unique_ptr no longer frees the layer, so the release waits until nothing can
    // return before AddShapeList. LastGrid is a plain pointer to it.
    LastGrid = grid.release();
    Canvas->AddShapeList(LastGrid);
    Canvas->RedrawLayers();
}
