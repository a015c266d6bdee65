/*
 * Runs the dialog that splits the checked layers into strata, together with the small colour
 * dialog it opens for the strata colours. Handlers on the widgets keep the mode, the increment and
 * bin choice and the list of initial values consistent while the user edits. Calculate then
 * validates the boxes, takes one TStrataPlan from the widgets through Plan, and hands it to
 * ApplyPlan for each collected layer. The parsing, spinning and applying rules are free functions
 * in StratifyRules that take their input as arguments and touch no widget. The two dialogs share
 * the colour ramp, which Plan reads from the colour dialog whether or not that was ever opened.
 */
#include "data/ui/StratifyUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "display/DataFileList.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/SpeedButtonColor.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/FileParameters.h"
#include "model/GISShapeList.h"
#include "model/ShapeStrata.h"

// Static, so it outlives a single dialog. Calculate stores the increment it used here, and
// LayerClicked starts from it the next time the layer choice changes.
double TStratifyDataForm::LastIncrement = 1.0;

namespace StratifyRules {

// Turns the text into a positive increment, or fills message and returns false. Value may already
// be overwritten when the result is false, as with "-2", so callers must test the result before
// using it.
bool ParseIncrement(const QString& text, double& value, QString& message) {
    if (!TryTextToFloat(QStringView(text).trimmed(), value)) {
        message = QStringLiteral("Increment must be a valid number.");
        return false;
    }
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with zero and negative numbers.
    if (!(value > 0)) {
        message = QStringLiteral("Increment must be a valid positive number.");
        return false;
    }
    return true;
}

// Parses into 64 bits first and writes value only on success, so a caller's default survives a
// failure. "0" reads as an integer but gets the second message, while "2.5" should be entered as a
// whole number.
bool ParseBins(const QString& text, int& value, QString& message) {
    qint64 n = 0;
    // The upper limit of 1000000000 fits in a 32-bit int, which keeps the cast below from
    // overflowing. Large negative numbers pass this test but are caught by the next one.
    if (!TryTextToInteger(QStringView(text).trimmed(), n) || n > 1000000000) {
        message = QStringLiteral("Bin must be a valid integer.");
        return false;
    }
    if (n <= 0) {
        message = QStringLiteral("Bin must be a valid positive number.");
        return false;
    }
    value = int(n);
    return true;
}

double SpinUp(double v) { return v + 1; }
double SpinDown(double v) { return v - 1 < 1 ? v : v - 1; }
// One step for each 200 pixels of screen width, by integer division: 1920 gives 9. A width under
// 200 would give 0, so the result is held at 1 or more.
int MaxScaleFactor(int screenWidth) { return std::max(1, screenWidth / 200); }
QString ShortText(double v) { return FloatToText(v); }

// Picks the first colour of the ramp for one layer. The plan's own colour is used unless the file
// colour is asked for. Then the pen colour or the brush colour is taken, but a clear brush has no
// visible fill, so the plan's colour is used again in that case.
std::uint32_t StartColorFor(const TKVRShapeList* layer, const TStrataPlan& plan) {
    if (!plan.UseFileColor || !layer) return plan.StartColor;
    const TGraphicStyles& styles = layer->Styles();
    if (plan.FileColorFromBorder) return styles.Pen.Color;
    if (styles.Brush.StyleCode() == bsClear) return plan.StartColor;
    return styles.Brush.GetColor();
}

// Copies the plan into the layer's strata settings, drops the old strata and builds new ones.
// Returns true when the layer has strata to show for it, which Calculate uses to decide on a
// redraw. A null layer gives false.
bool ApplyPlan(TKVRShapeList* layer, const TStrataPlan& plan) {
    if (!layer) return false;
    TKVRStrataVars& s = layer->Strata();
    s.Mode = std::uint8_t(plan.Mode);
    // The date unit and the field name are written only for the mode that uses them, so running
    // another mode leaves the layer's earlier choice in place.
    if (plan.Mode == smDateTime) s.DateUnit = std::uint8_t(plan.Period);
    if (plan.Mode == smColumnValues) s.FieldName = plan.FieldName;
    s.StartValue = plan.InitialValue;
    // The increment wins if both flags are set. With neither set, the layer keeps the interval it
    // already has.
    if (plan.UseIncrement) s.SetInterval(plan.Increment);
    else if (plan.UseBins) s.SetStrataCount(plan.Bins);
    s.GrowSize = plan.UseScale;
    if (plan.UseScale) s.SizeStep = plan.ScaleFactor;
    s.CaseSensitive = plan.CaseSensitive;
    // The old child strata go before MakeStrata runs, so any children counted below come from this
    // run and not from an earlier one.
    if (layer->ChildCount() > 0) s.RemoveStrata();
    s.SetStartColor(StartColorFor(layer, plan));
    s.SetEndColor(plan.EndColor);
    // MakeStrata stands first so that it runs in every mode. If it reports false, children that
    // are nevertheless present still count as success, except in mode smNone, where having no
    // strata is the aim.
    const bool made = s.MakeStrata() || (plan.Mode != smNone && layer->ChildCount() > 0);
    // A layer that was hidden is switched on so that its new strata can be seen.
    if (made) layer->Visible = true;
    return made;
}

} // namespace StratifyRules

using namespace StratifyRules;

// ---------------------------------------------------------------------------

QVariant TSwatchModel::data(const QModelIndex& index, int role) const {
    // Rows are checked against m_count rather than the ramp's own step count, so
    // UniqueColorsChanged must keep the two equal.
    if (!index.isValid() || index.row() >= m_count) return {};
    if (role == Qt::DisplayRole) return QString::number(index.row());
    // Qt::UserRole is the role TSwatchDelegate paints from. The colour is computed from the ramp
    // at each request, so nothing is cached here.
    if (role == Qt::BackgroundRole || role == Qt::UserRole) return ModelColorToQColor(m_ramp->GetColor(index.row()));
    return {};
}

// A full reset, even when the count is unchanged, is what makes the view ask for all colours again
// after only a ramp colour has changed. A negative count becomes 0.
void TSwatchModel::SetCount(int n) {
    beginResetModel();
    m_count = std::max(0, n);
    endResetModel();
}

namespace {
// Swatches filled with their colour, inset by one pixel.
class TSwatchDelegate : public QAbstractItemDelegate {
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->fillRect(option.rect.adjusted(1, 1, -1, -1), index.data(Qt::UserRole).value<QColor>());
    }
    // The same 40 by 16 as the grid size set on ListSwatches; the two have to be changed together.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {40, 16}; }
};
} // namespace

// Builds both pages around one Ramp: the gradient page shows it as a continuous strip, the bin
// page as separate swatches. The start and end colour buttons exist once per page and are kept
// equal by SetStartColor and SetEndColor.
TColorGradiantForm::TColorGradiantForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ColorGradiantForm"));
    setWindowTitle(QStringLiteral("Bin Color Gradient"));
    setWindowFlag(Qt::Tool);
    Ramp.StartColor = 0x00FFFF;
    Ramp.EndColor = 0xFF00FF;
    auto* layout = new QVBoxLayout(this);
    Pages = new QStackedWidget(this);
    // The gradient page.
    auto* gradient = new QWidget;
    auto* g = new QGridLayout(gradient);
    Strip = new QLabel(gradient);
    Strip->setObjectName(QStringLiteral("Strip"));
    Strip->setFixedSize(200, 24);
    g->addWidget(Strip, 0, 0, 1, 2);
    ButtonStart = new TSpeedButtonColor(gradient);
    ButtonEnd = new TSpeedButtonColor(gradient);
    g->addWidget(new QLabel(QStringLiteral("Start Color"), gradient), 1, 0);
    g->addWidget(ButtonStart, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("End Color"), gradient), 2, 0);
    g->addWidget(ButtonEnd, 2, 1);
    CheckBoxFileColor = new QCheckBox(QStringLiteral("Use File Color as Start Color"), gradient);
    g->addWidget(CheckBoxFileColor, 3, 0, 1, 2);
    auto* box = new QGroupBox(QStringLiteral("Use File Color"), gradient);
    auto* bl = new QHBoxLayout(box);
    RadioInterior = new QRadioButton(QStringLiteral("Interior"), box);
    RadioBoarder = new QRadioButton(QStringLiteral("Boarder"), box);
    RadioInterior->setChecked(true);
    bl->addWidget(RadioInterior);
    bl->addWidget(RadioBoarder);
    g->addWidget(box, 4, 0, 1, 2);
    // The toggled signal fires only on a change, so the box has to be disabled by hand to match
    // the check box, which starts unticked.
    box->setEnabled(false);
    Pages->addWidget(gradient);
    // The bin page.
    auto* bins = new QWidget;
    auto* b = new QGridLayout(bins);
    ButtonBinStart = new TSpeedButtonColor(bins);
    ButtonBinEnd = new TSpeedButtonColor(bins);
    b->addWidget(new QLabel(QStringLiteral("Start"), bins), 0, 0);
    b->addWidget(ButtonBinStart, 0, 1);
    b->addWidget(new QLabel(QStringLiteral("End"), bins), 0, 2);
    b->addWidget(ButtonBinEnd, 0, 3);
    Swatches = new TSwatchModel(&Ramp, this);
    ListSwatches = new QListView(bins);
    ListSwatches->setObjectName(QStringLiteral("ListSwatches"));
    ListSwatches->setModel(Swatches);
    ListSwatches->setItemDelegate(new TSwatchDelegate(ListSwatches));
    ListSwatches->setFlow(QListView::LeftToRight);
    ListSwatches->setWrapping(true);
    ListSwatches->setUniformItemSizes(true);
    ListSwatches->setGridSize(QSize(40, 16));
    // Four cells of 40 pixels, the frame on both sides and 20 spare pixels: with a frame width of
    // 1 that is 160 + 2 + 20 = 182.
    ListSwatches->setFixedWidth(4 * 40 + 2 * ListSwatches->frameWidth() + 20); // four columns
    b->addWidget(ListSwatches, 1, 0, 1, 4);
    SpinUniqueColors = new QSpinBox(bins);
    // The minimum of 2 is matched by the std::max(2, bins) in OpenColors.
    SpinUniqueColors->setRange(2, 100000);
    SpinUniqueColors->setValue(4);
    b->addWidget(new QLabel(QStringLiteral("Unique Colors"), bins), 2, 0, 1, 2);
    b->addWidget(SpinUniqueColors, 2, 2, 1, 2);
    Pages->addWidget(bins);
    layout->addWidget(Pages);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    layout->addWidget(ButtonClose, 0, Qt::AlignRight);
    for (TSpeedButtonColor* c : {ButtonStart, ButtonBinStart}) c->SetColor(Ramp.StartColor);
    for (TSpeedButtonColor* c : {ButtonEnd, ButtonBinEnd}) c->SetColor(Ramp.EndColor);

    connect(CheckBoxFileColor, &QCheckBox::toggled, box, &QWidget::setEnabled);
    connect(SpinUniqueColors, &QSpinBox::valueChanged, this, &TColorGradiantForm::UniqueColorsChanged);
    // Either page's button feeds the same setter, so a colour chosen on one page also appears on
    // the other. A dialog the user cancels changes nothing.
    for (TSpeedButtonColor* c : {ButtonStart, ButtonBinStart})
        connect(c, &QToolButton::clicked, this, [this, c] {
            if (c->ChooseColor()) SetStartColor(c->Color());
        });
    for (TSpeedButtonColor* c : {ButtonEnd, ButtonBinEnd})
        connect(c, &QToolButton::clicked, this, [this, c] {
            if (c->ChooseColor()) SetEndColor(c->Color());
        });
    connect(ButtonClose, &QPushButton::clicked, this, [this] { accept(); });
    // The spin box got its value before the signal was connected, so this call is needed to give
    // the ramp its steps and the model its first rows.
    UniqueColorsChanged(SpinUniqueColors->value());
}

// The ramp must hold the new colour before the last two calls: DrawStrip copies it, and
// UniqueColorsChanged makes the swatch view read it again.
void TColorGradiantForm::SetStartColor(std::uint32_t c) {
    ButtonStart->SetColor(c);
    ButtonBinStart->SetColor(c);
    Ramp.StartColor = c;
    DrawStrip();
    UniqueColorsChanged(SpinUniqueColors->value());
}

void TColorGradiantForm::SetEndColor(std::uint32_t c) {
    ButtonEnd->SetColor(c);
    ButtonBinEnd->SetColor(c);
    Ramp.EndColor = c;
    DrawStrip();
    UniqueColorsChanged(SpinUniqueColors->value());
}

// The ramp gets its steps first, because resetting the model may make the view ask for colours at
// once.
void TColorGradiantForm::UniqueColorsChanged(int n) {
    Ramp.SetSteps(n);
    Swatches->SetCount(n);
}

// Draws the strip one pixel column at a time, with one ramp step per column, 200 for the fixed
// width.
void TColorGradiantForm::DrawStrip() {
    const int w = Strip->width();
    // Works on a copy, since setting the steps to the strip width on Ramp itself would spoil the
    // swatches, which need one step per bin.
    TKVRShapeColors ramp = Ramp;
    ramp.SetSteps(w);
    QImage image(w, Strip->height(), QImage::Format_RGB32);
    QPainter p(&image);
    for (int x = 0; x < w; ++x) {
        p.setPen(ModelColorToQColor(ramp.GetColor(x)));
        p.drawLine(x, 0, x, image.height() - 1);
    }
    // The painter must let go of the image before the image is converted to a pixmap.
    p.end();
    Strip->setPixmap(QPixmap::fromImage(image));
}

// The indexes follow the order in which the constructor adds the pages: gradient first, bins
// second.
void TColorGradiantForm::ShowPage(TPage page) { Pages->setCurrentIndex(page == pgBins ? 1 : 0); }

// Opens the dialog modally with its bottom right corner at the mouse. The size is adjusted after
// the page is chosen and before the move, because the position is computed from it: a 300 by 200
// dialog with the mouse at 900, 700 goes to 600, 500.
int TColorGradiantForm::ExecAtMouse(TPage page) {
    ShowPage(page);
    adjustSize();
    const QPoint mouse = QCursor::pos();
    move(mouse - QPoint(width(), height()));
    return exec();
}

// The buttons of the gradient page are the source here, so a colour set directly on ButtonStart or
// ButtonEnd reaches the ramp, the strip and the swatches when the dialog is shown.
void TColorGradiantForm::showEvent(QShowEvent* event) {
    Ramp.StartColor = ButtonStart->Color();
    Ramp.EndColor = ButtonEnd->Color();
    DrawStrip();
    UniqueColorsChanged(SpinUniqueColors->value());
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------

TStratifyDataForm::TStratifyDataForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StratifyDataForm"));
    setWindowTitle(QStringLiteral("Stratify Data"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    Frame = new TFrameSelectedShapes(this);
    Frame->CheckBoxCombineData->hide();
    layout->addWidget(Frame, 1);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl);

    // "Strata Method".
    auto* method = new QWidget;
    auto* m = new QGridLayout(method);
    RadioNone = new QRadioButton(QStringLiteral("&None"), method);
    RadioRecord = new QRadioButton(QStringLiteral("&Record"), method);
    RadioDate = new QRadioButton(QStringLiteral("Dat&e / Time:"), method);
    RadioVariable = new QRadioButton(QStringLiteral("&Variable:"), method);
    ComboPeriod = new QComboBox(method);
    // The index of the chosen entry travels through Plan into the layer's DateUnit, so the order
    // of these texts must match the values of that unit.
    ComboPeriod->addItems({QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("Month"), QStringLiteral("Year"),
                           QStringLiteral("Decade"), QStringLiteral("Hour"), QStringLiteral("Minute"),
                           QStringLiteral("Second")});
    ComboVariable = new QComboBox(method);
    ComboInitial = new QComboBox(method);
    ComboInitial->setObjectName(QStringLiteral("ComboInitial"));
    m->addWidget(RadioNone, 0, 0);
    m->addWidget(RadioRecord, 1, 0);
    m->addWidget(RadioDate, 2, 0);
    m->addWidget(ComboPeriod, 2, 1);
    m->addWidget(RadioVariable, 3, 0);
    m->addWidget(ComboVariable, 3, 1);
    auto* initialLabel = new QLabel(QStringLiteral("Initial Val&ue:"), method);
    initialLabel->setBuddy(ComboInitial); // Alt+U goes to the list; the "&" is not shown
    m->addWidget(initialLabel, 4, 0);
    m->addWidget(ComboInitial, 4, 1);
    RadioNone->setChecked(true);
    PageControl->addTab(method, QStringLiteral("Strata Method"));

    // "Bins and Increments".
    auto* binsPage = new QWidget;
    auto* b = new QGridLayout(binsPage);
    // Builds one row of the page. The last four parameters are references to pointers, so the call
    // fills in the form's own members.
    auto spinRow = [&](int row, const QString& caption, const QString& value, QCheckBox*& check, QLineEdit*& edit,
                       QToolButton*& up, QToolButton*& down) {
        check = new QCheckBox(caption, binsPage);
        edit = new QLineEdit(value, binsPage);
        edit->setMaximumWidth(80);
        up = new QToolButton(binsPage);
        up->setArrowType(Qt::UpArrow);
        down = new QToolButton(binsPage);
        down->setArrowType(Qt::DownArrow);
        b->addWidget(check, row, 0);
        b->addWidget(edit, row, 1);
        b->addWidget(up, row, 2);
        b->addWidget(down, row, 3);
    };
    spinRow(0, QStringLiteral("Use I&ncrement Count Of:"), QStringLiteral("1"), CheckIncrement, EditIncrement,
            IncrementUp, IncrementDown);
    spinRow(1, QStringLiteral("Use &Bin Count Of:"), QStringLiteral("4"), CheckBins, EditBins, BinsUp, BinsDown);
    spinRow(2, QStringLiteral("Point Scale Factor Of:"), QStringLiteral("1"), CheckScale, EditScale, ScaleUp, ScaleDown);
    ButtonIncrementColors = new QPushButton(QStringLiteral(">>"), binsPage);
    ButtonIncrementColors->setToolTip(QStringLiteral("Change Increment Colors"));
    ButtonBinColors = new QPushButton(QStringLiteral(">>"), binsPage);
    ButtonBinColors->setToolTip(QStringLiteral("Change Bin Colors"));
    b->addWidget(ButtonIncrementColors, 0, 4);
    b->addWidget(ButtonBinColors, 1, 4);
    CheckIncrement->setChecked(true);
    PageControl->addTab(binsPage, QStringLiteral("Bins and Increments"));

    // "Modifiers".
    auto* modifiers = new QWidget;
    auto* md = new QVBoxLayout(modifiers);
    CheckCaseSensitive = new QCheckBox(QStringLiteral("Case Sensitive C&haracters"), modifiers);
    md->addWidget(CheckCaseSensitive);
    md->addStretch();
    PageControl->addTab(modifiers, QStringLiteral("Modifiers"));

    // Created once and kept as a child, so the chosen colours last from one opening to the next
    // and Plan can read them at any time.
    Gradient = new TColorGradiantForm(this);

    // The clicked signal comes only from the user, not from setChecked, so setMode can tick a
    // button without calling ModeClicked again. The increment and bin boxes below rely on the same
    // thing when they untick each other.
    connect(RadioNone, &QRadioButton::clicked, this, [this] { ModeClicked(0); });
    connect(RadioRecord, &QRadioButton::clicked, this, [this] { ModeClicked(1); });
    connect(RadioDate, &QRadioButton::clicked, this, [this] { ModeClicked(2); });
    connect(RadioVariable, &QRadioButton::clicked, this, [this] { ModeClicked(3); });
    connect(ComboVariable, &QComboBox::activated, this, [this] { VariableChosen(); });
    connect(CheckIncrement, &QCheckBox::clicked, this, &TStratifyDataForm::IncrementChecked);
    connect(CheckBins, &QCheckBox::clicked, this, &TStratifyDataForm::BinsChecked);
    connect(CheckScale, &QCheckBox::toggled, this, [this] { enableBoxes(); });
    connect(EditIncrement, &QLineEdit::editingFinished, this, [this] { IncrementLeft(); });
    connect(EditBins, &QLineEdit::editingFinished, this, [this] { BinsLeft(); });
    connect(EditScale, &QLineEdit::editingFinished, this, [this] { ScaleLeft(); });
    connect(IncrementUp, &QToolButton::clicked, this, [this] { spin(EditIncrement, true, false); });
    connect(IncrementDown, &QToolButton::clicked, this, [this] { spin(EditIncrement, false, false); });
    connect(BinsUp, &QToolButton::clicked, this, [this] { spin(EditBins, true, true); });
    connect(BinsDown, &QToolButton::clicked, this, [this] { spin(EditBins, false, true); });
    // Text that is no integer reads as 0, so the first step up gives 1. The upper limit depends on
    // the screen: 9 at 1920 pixels, or 4 from the assumed 800 when there is no primary screen.
    connect(ScaleUp, &QToolButton::clicked, this, [this] {
        const int screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry().width() : 800;
        const int v = EditScale->text().toInt();
        if (v + 1 <= MaxScaleFactor(screen)) EditScale->setText(QString::number(v + 1));
    });
    connect(ScaleDown, &QToolButton::clicked, this, [this] {
        const int v = EditScale->text().toInt();
        if (v - 1 >= 1) EditScale->setText(QString::number(v - 1));
    });
    connect(ButtonIncrementColors, &QPushButton::clicked, this, [this] { OpenColors(TColorGradiantForm::pgGradient); });
    connect(ButtonBinColors, &QPushButton::clicked, this, [this] { OpenColors(TColorGradiantForm::pgBins); });
    connect(Frame->CalculateButton, &QPushButton::clicked, this, &TStratifyDataForm::Calculate);
    connect(Frame->BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (Frame->RYNOnHelp) Frame->RYNOnHelp(this, QStringLiteral("stratifydata.htm"));
    });
    // Only a click on a layer's check box changes the set of marked layers, so other parts of the
    // legend are ignored.
    Frame->KVRLegendList->OnSelectItem = [this](TKVRLegend*, Qt::MouseButton, Qt::KeyboardModifiers, int, int, int,
                                                TKVRGISObject*, TlegendItem item) {
        if (item == liCheckBox) LayerClicked();
    };
    setMode(0);
    enableBoxes();
}

TStratifyDataForm::~TStratifyDataForm() = default;

// Makes the edit and arrow buttons of each row follow that row's check box. The check boxes
// themselves are enabled in setMode, according to the mode.
void TStratifyDataForm::enableBoxes() {
    const bool inc = CheckIncrement->isChecked(), bins = CheckBins->isChecked(), scale = CheckScale->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(EditIncrement), static_cast<QWidget*>(IncrementUp),
                       static_cast<QWidget*>(IncrementDown)})
        w->setEnabled(inc);
    for (QWidget* w : {static_cast<QWidget*>(EditBins), static_cast<QWidget*>(BinsUp), static_cast<QWidget*>(BinsDown)})
        w->setEnabled(bins);
    for (QWidget* w : {static_cast<QWidget*>(EditScale), static_cast<QWidget*>(ScaleUp), static_cast<QWidget*>(ScaleDown)})
        w->setEnabled(scale);
}

// Records the mode and ticks the matching button, for changes made by code as well as by the user.
// In mode 0 the increment and bin boxes are disabled but keep their ticks, so the choice returns
// with the next mode.
void TStratifyDataForm::setMode(int mode) {
    m_mode = mode;
    const bool checks = mode != 0;
    CheckIncrement->setEnabled(checks);
    CheckBins->setEnabled(checks);
    switch (mode) {
    case 0: RadioNone->setChecked(true); break;
    case 1: RadioRecord->setChecked(true); break;
    case 2: RadioDate->setChecked(true); break;
    default: RadioVariable->setChecked(true); break;
    }
}

// Switches the mode and empties the initial values, which belong to the earlier mode. For records
// it offers the numbers from 1 to the largest shape count among the visible layers: counts of 12
// and 30 give 1 to 30. If there are no shapes, the mode falls back to none.
void TStratifyDataForm::ModeClicked(int mode) {
    enableBoxes();
    ComboInitial->clear();
    if (mode == 1) {
        int most = 0;
        for (int i = 0; i < Frame->KVRLegendList->ItemCount(); ++i)
            if (auto* layer = dynamic_cast<TKVRShapeList*>(Frame->KVRLegendList->GetItem(i)))
                if (layer->Visible) most = std::max(most, layer->ShapeCount());
        if (most == 0) return setMode(0);
        QStringList numbers;
        numbers.reserve(most);
        for (int k = 1; k <= most; ++k) numbers << QString::number(k);
        ComboInitial->addItems(numbers);
    }
    setMode(mode);
}

// Offers the values of the chosen column, gathered from all checked layers, as initial values.
void TStratifyDataForm::VariableChosen() {
    const QString column = ComboVariable->currentText();
    QStringList values;
    for (int i = 0; i < Frame->KVRLegendList->ItemCount(); ++i) {
        auto* layer = dynamic_cast<TKVRShapeList*>(Frame->KVRLegendList->GetItem(i));
        if (!layer || !layer->AnalysisChecked) continue;
        QStringList list;
        layer->Records()->GetFieldValues(layer->Table()->FieldByName(column), list, true);
        values << list;
    }
    // Each layer delivers its own list, so values shared by several layers have to be merged here.
    // The sort is by text, which puts "10" before "9".
    values.removeDuplicates();
    values.sort();
    ComboInitial->clear();
    ComboInitial->addItems(values);
    enableBoxes();
    CheckIncrement->setEnabled(true);
    CheckBins->setEnabled(true);
}

// Brings the choices in line with the checked layers: the column names, the suggested increment,
// and whether the variable and date modes can be used.
void TStratifyDataForm::LayerClicked() {
    const QString remembered = ComboVariable->currentText();
    ComboVariable->clear();
    EditIncrement->setText(ShortText(LastIncrement));
    m_dateAvailable = true;
    for (int i = 0; i < Frame->KVRLegendList->ItemCount(); ++i) {
        auto* layer = dynamic_cast<TKVRShapeList*>(Frame->KVRLegendList->GetItem(i));
        if (!layer || !layer->AnalysisChecked) continue;
        // One checked layer without a date variable is enough to rule out the date mode for all.
        if (layer->FileParameters().Variables().DateVariable.isEmpty()) m_dateAvailable = false;
        const QStringList names = layer->FieldNames();
        if (!names.isEmpty()) {
            // The list is replaced, not extended, so it ends up with the names of the last checked
            // layer that has some.
            ComboVariable->clear();
            ComboVariable->addItems(names);
        }
        double inc = 0;
        QString ignored;
        // The text box carries the running minimum from layer to layer. Starting from 5, layers
        // with intervals 2 and 3 leave 2.
        if (ParseIncrement(EditIncrement->text(), inc, ignored) && inc > layer->Strata().Interval)
            EditIncrement->setText(ShortText(layer->Strata().Interval));
    }
    RadioVariable->setEnabled(true);
    if (ComboVariable->count() == 0) {
        // The mode moves to none before the button is disabled, so that a disabled button is never
        // left as the chosen one.
        if (RadioVariable->isChecked()) ModeClicked(0);
        RadioVariable->setEnabled(false);
    }
    // Filling the list lost the user's column, so it is selected again by name if the new list
    // still has it.
    const int again = ComboVariable->findText(remembered);
    if (again >= 0) ComboVariable->setCurrentIndex(again);
    RadioDate->setEnabled(m_dateAvailable);
    ComboPeriod->setEnabled(m_dateAvailable);
    if (!m_dateAvailable && RadioDate->isChecked()) ModeClicked(0);
}

// Increment and bins exclude each other, but both may be off. Unticking the other box by code
// sends no clicked signal, so the two handlers do not call each other.
void TStratifyDataForm::IncrementChecked(bool on) {
    if (on) CheckBins->setChecked(false);
    enableBoxes();
}

void TStratifyDataForm::BinsChecked(bool on) {
    if (on) CheckIncrement->setChecked(false);
    enableBoxes();
}

// Serves both as the handler for leaving the box and as the check in Calculate, which stops on
// false. On bad text it reports the reason and puts the focus back in the box.
bool TStratifyDataForm::IncrementLeft() {
    double v = 0;
    QString message;
    if (ParseIncrement(EditIncrement->text(), v, message)) return true;
    ReportError(message, TMessageKind::mkInformation);
    EditIncrement->setFocus();
    return false;
}

bool TStratifyDataForm::BinsLeft() {
    int v = 0;
    QString message;
    if (ParseBins(EditBins->text(), v, message)) return true;
    ReportError(message, TMessageKind::mkInformation);
    EditBins->setFocus();
    return false;
}

// Corrects silently instead of reporting: text that is not an integer, such as "2.5" or an empty
// box, becomes 1.
void TStratifyDataForm::ScaleLeft() {
    bool ok = false;
    const int v = EditScale->text().trimmed().toInt(&ok);
    EditScale->setText(QString::number(ok ? v : 1));
}

// Moves the value one step. Unreadable text counts as 1, so a step up from it gives 2.
void TStratifyDataForm::spin(QLineEdit* edit, bool up, bool integer) {
    double v = 0;
    if (!TryTextToFloat(QStringView(edit->text()).trimmed(), v)) v = 1;
    // Rounds against the direction of the step, so a fraction moves to the nearest whole number on
    // that side: 3.5 goes up to 4 (3 + 1) or down to 3 (4 - 1).
    if (integer) v = up ? std::floor(v) : std::ceil(v);
    edit->setText(ShortText(up ? SpinUp(v) : SpinDown(v)));
}

// For the bin page the count is carried into the colour dialog and back, so that the number of
// swatches and the number of bins agree. The gradient page needs no such exchange, because Plan
// reads the colours directly.
void TStratifyDataForm::OpenColors(TColorGradiantForm::TPage page) {
    if (page == TColorGradiantForm::pgBins) {
        int bins = 0;
        QString ignored;
        if (ParseBins(EditBins->text(), bins, ignored)) Gradient->SpinUniqueColors->setValue(std::max(2, bins));
    }
    // The result is ignored: changes act on the shared ramp at once, so there is nothing to take
    // back however the dialog is closed.
    Gradient->ExecAtMouse(page);
    if (page == TColorGradiantForm::pgBins) {
        CheckBins->setChecked(true);
        // Ticking the box by code does not send clicked, so the handler is called directly to
        // untick the increment and enable the row.
        BinsChecked(true);
        EditBins->setText(QString::number(Gradient->SpinUniqueColors->value()));
    }
}

// Takes a snapshot of the widgets without reporting anything. Text that cannot be parsed just
// leaves its flag off, which is why Calculate validates first.
StratifyRules::TStrataPlan TStratifyDataForm::Plan() const {
    TStrataPlan plan;
    plan.Mode = m_mode;
    plan.Period = ComboPeriod->currentIndex();
    plan.FieldName = ComboVariable->currentText();
    plan.InitialValue = ComboInitial->currentText();
    QString ignored;
    plan.UseIncrement = CheckIncrement->isChecked() && ParseIncrement(EditIncrement->text(), plan.Increment, ignored);
    // Bins count only while the increment box is unticked, so the plan never has both flags set.
    plan.UseBins = !CheckIncrement->isChecked() && CheckBins->isChecked() && ParseBins(EditBins->text(), plan.Bins, ignored);
    plan.UseScale = CheckScale->isChecked();
    bool ok = false;
    plan.ScaleFactor = EditScale->text().trimmed().toInt(&ok);
    if (!ok) plan.ScaleFactor = 0;
    plan.CaseSensitive = CheckCaseSensitive->isChecked();
    plan.StartColor = Gradient->Ramp.StartColor;
    plan.EndColor = Gradient->Ramp.EndColor;
    plan.UseFileColor = Gradient->CheckBoxFileColor->isChecked();
    plan.FileColorFromBorder = Gradient->RadioBoarder->isChecked();
    return plan;
}

// With mode none the boxes are not validated, since no strata are to be built from them.
void TStratifyDataForm::Calculate() {
    // Every box is checked before any layer is touched.
    if (m_mode != 0 && CheckIncrement->isChecked() && !IncrementLeft()) return;
    if (m_mode != 0 && !CheckIncrement->isChecked() && CheckBins->isChecked() && !BinsLeft()) return;
    TDataFileList list;
    if (!Frame->CollectChecked(list)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Taken once before the loop, so that all layers get the same settings.
    const TStrataPlan plan = Plan();
    for (TKVRShapeList* layer : list.Layers()) {
        // A refusal leaves the loop with break rather than return, so the legend refresh and the
        // cursor reset at the end still run.
        if (plan.Mode == smNone &&
            !AskYesNo(QStringLiteral("This will delete all the strata for all marked files.  Do you wish to continue?"),
                      false))
            break;
        // Passes the progress of the layer's strata on to the frame's handler. The callback holds
        // a pointer to this form, so it is cleared after each layer, also when an exception was
        // caught.
        if (Frame->OnProgress)
            layer->Strata().OnProgress = [this](void* sender, int stage, int, int percent) {
                if (Frame->OnProgress) Frame->OnProgress(sender, TProgressStage(stage), percent, false, {}, QString());
            };
        // An exception from one layer is reported and the loop goes on to the next. LastIncrement
        // is set only after ApplyPlan has returned, so a failed run does not change it.
        try {
            const bool made = ApplyPlan(layer, plan);
            if (plan.UseIncrement) LastIncrement = plan.Increment;
            if (made && Frame->Canvas()) Frame->Canvas()->RedrawLayers();
        } catch (const std::exception& e) {
            ReportError(QString::fromUtf8(e.what()));
        }
        layer->Strata().OnProgress = nullptr;
    }
    Frame->KVRLegendList->Refresh();
    QApplication::restoreOverrideCursor();
}
