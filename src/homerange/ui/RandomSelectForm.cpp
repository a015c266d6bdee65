/*
 * Draws random samples from the selected layers, shows them on the canvas and, if asked, compares
 * the area of each sample with that of its source. Calculate seeds the generator and passes each
 * layer to RunLayer, which sets up the sampler from the controls. The sampler calls back OnSample
 * for a sample and OnSizeDone when a sample size is finished. SampleAreas carries the areas from
 * the first to the second and must be emptied between sizes. Strata percents are held both in the
 * grid model and in the layer's column and records, so edits have to reach both.
 */
#include "homerange/ui/RandomSelectForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/LayerProjection.h"
#include "settings/ProgramIniFile.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/DataFileList.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/SpeedButtonColor.h"
#include "display/ChartFill.h"
#include "display/ChartModel.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "model/RandomGenerator.h"
#include "model/ShapeStrata.h"

namespace {

// The "Strata %" editor: a spin box of 0 to 100.
class TPercentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // No other override is needed, because QStyledItemDelegate moves the value through the
    // editor's user property, which for QSpinBox is its value. The range limits one row only;
    // TStrataModel::setData checks the sum.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* spin = new QSpinBox(parent);
        spin->setRange(0, 100);
        return spin;
    }
};

// Gives up to 15 significant digits without trailing zeros: 2.5 prints as "2.5", and 1e15 switches
// to exponent form.
QString Short(double v) { return QString::number(v, 'g', 15); }

// Where the dialog keeps its copies of the method settings.
const QString MethodsSection = QStringLiteral("RandomSelectForm\\Methods");

// The row of the method combo box travels as a plain int, both to AreaComputer.Method and to
// EditMethodSettings. The two enumerations must therefore share their numbers, and renumbering one
// of them stops the build here.
static_assert(int(amMinimumConvexPolygon) == int(hmMinimumConvexPolygon) && int(amFrequencyEllipse) == int(hmFrequencyEllipse) &&
              int(amHarmonicMean) == int(hmHarmonicMean) && int(amFixedKernel) == int(hmFixedKernel) && int(amAdaptiveKernel) == int(hmAdaptiveKernel));

// Gives a control the name its value is kept under in the settings store.
template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TStrataModel::TStrataModel(QObject* parent) : QStandardItemModel(0, 2, parent) {
    setHorizontalHeaderLabels({QStringLiteral("Field Values"), QStringLiteral("Strata %")});
}

// The field values are read-only, since OnPosted uses their text to find the matching records.
Qt::ItemFlags TStrataModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QStandardItemModel::flags(index);
    if (index.column() == 0) f &= ~Qt::ItemIsEditable;
    return f;
}

// Expects an item in column 1 of each row; StrataFieldChanged appends both items together for this
// reason.
int TStrataModel::Total() const {
    int total = 0;
    for (int r = 0; r < rowCount(); ++r) total += item(r, 1)->data(Qt::EditRole).toInt();
    return total;
}

// Accepts a percent only if the sum over the rows stays within 100. The new sum is the old one
// less the row's present value plus the new value: with rows of 40, 30 and 20, changing the 20 to
// 35 gives 90 - 20 + 35 = 105 and is refused, while 30 gives 100 and is stored. A refused edit
// leaves the cell as it was.
bool TStrataModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (index.column() != 1 || role != Qt::EditRole) return QStandardItemModel::setData(index, value, role);
    bool ok = false;
    const int percent = value.toInt(&ok);
    if (!ok || percent < 0 || percent > 100) return false;
    const int total = Total() - index.data(Qt::EditRole).toInt() + percent;
    if (total > 100) {
        ReportError(QStringLiteral("Total percent can not exceed 100.  Current value is %1.").arg(total));
        return false;
    }
    if (!QStandardItemModel::setData(index, percent, role)) return false;
    // Called after the value is stored, so that Total() inside the callback already includes it.
    if (OnPosted) OnPosted(item(index.row(), 0)->text(), percent);
    return true;
}

// ---------------------------------------------------------------------------

TRandomSelectForm::TRandomSelectForm(QWidget* parent) : QDialog(parent), MethodGrid(this) {
    setObjectName(QStringLiteral("RandomSelectForm"));
    setWindowTitle(QStringLiteral("Random Select"));
    setMinimumSize(460, 520);
    auto* layout = new QVBoxLayout(this);
    SelectedShapes = new TFrameSelectedShapes(this);
    SelectedShapes->KVRLegendList->SetOptions({stPoint, stMultipoint, stLine, stPolygon});
    layout->addWidget(SelectedShapes, 1);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl);
    auto spin = [](QWidget* page, const char* name, int value, int lo, int hi) {
        auto* s = new QSpinBox(page);
        s->setObjectName(QString::fromLatin1(name));
        // The range goes in before the value. A new QSpinBox runs from 0 to 99 and would cut a
        // larger starting value down.
        s->setRange(lo, hi);
        s->setValue(value);
        return s;
    };

    // Select
    auto* select = new QWidget;
    auto* g = new QGridLayout(select);
    RadioCount = Named(new QRadioButton(QStringLiteral("Count"), select), "RadioCount");
    RadioPercent = Named(new QRadioButton(QStringLiteral("Percentage"), select), "RadioPercent");
    RadioCount->setChecked(true);
    DBNumberEditEhCount = spin(select, "DBNumberEditEhCount", 1, 1, 2100000000);
    DBNumberEditEhCount2 = spin(select, "DBNumberEditEhCount2", 1, 1, 2100000000);
    DBNumberEditEhPercent = spin(select, "DBNumberEditEhPercent", 50, 1, 100);
    DBNumberEditEhPercent2 = spin(select, "DBNumberEditEhPercent2", 50, 1, 100);
    DBNumberEditEhRangeIncrement = spin(select, "DBNumberEditEhRangeIncrement", 1, 1, 2100000000);
    CheckRange = Named(new QCheckBox(QStringLiteral("Sampe range "), select), "CheckRange");
    CheckWithoutReplacement =
        Named(new QCheckBox(QStringLiteral("Sample without replacement"), select), "CheckWithoutReplacement");
    CheckWithoutReplacement->setChecked(true);
    g->addWidget(RadioCount, 0, 0);
    g->addWidget(DBNumberEditEhCount, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("to :"), select), 0, 2);
    g->addWidget(DBNumberEditEhCount2, 0, 3);
    g->addWidget(RadioPercent, 1, 0);
    g->addWidget(DBNumberEditEhPercent, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("to :"), select), 1, 2);
    g->addWidget(DBNumberEditEhPercent2, 1, 3);
    g->addWidget(CheckRange, 2, 0);
    g->addWidget(new QLabel(QStringLiteral("Increment"), select), 2, 2);
    g->addWidget(DBNumberEditEhRangeIncrement, 2, 3);
    g->addWidget(CheckWithoutReplacement, 3, 0, 1, 4);
    PageControl->addTab(select, QStringLiteral("Select"));

    // Strata
    auto* strata = new QWidget;
    auto* sl = new QVBoxLayout(strata);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Active Field"), strata));
    ComboBoxStrataFields = new QComboBox(strata);
    ComboBoxStrataFields->setObjectName(QStringLiteral("ComboBoxStrataFields"));
    row->addWidget(ComboBoxStrataFields, 1);
    ButtonClearStrata = new QToolButton(strata);
    ButtonClearStrata->setText(QStringLiteral("0"));
    ButtonClearStrata->setToolTip(QStringLiteral("Clear All Strata"));
    row->addWidget(ButtonClearStrata);
    sl->addLayout(row);
    StrataModel = new TStrataModel(this);
    DBGridEhStrata = new QTableView(strata);
    DBGridEhStrata->setObjectName(QStringLiteral("DBGridEhStrata"));
    DBGridEhStrata->setModel(StrataModel);
    DBGridEhStrata->setItemDelegateForColumn(1, new TPercentDelegate(DBGridEhStrata));
    DBGridEhStrata->horizontalHeader()->setStretchLastSection(true);
    sl->addWidget(DBGridEhStrata, 1);
    LabelAssigned = new QLabel(QStringLiteral("Assigned %= 0"), strata);
    sl->addWidget(LabelAssigned);
    PageControl->addTab(strata, QStringLiteral("Strata"));

    // Colors
    auto* colors = new QWidget;
    auto* cl = new QHBoxLayout(colors);
    // Builds one half of the Colors page. The pointers come in by reference, so the lambda fills
    // the form's own members, and the object names are put together from part: "Fill" gives
    // CheckFill, RadioFillParent, RadioFillCustom and ButtonFillColor. The radio buttons get the
    // group box as parent, which makes the fill pair and the boundary pair exclusive separately.
    auto group = [&](const QString& title, QCheckBox*& box, QRadioButton*& parentColour, QRadioButton*& custom,
                     TSpeedButtonColor*& button, const QString& hint, const QString& part) {
        auto* gb = new QGroupBox(colors);
        auto* gl = new QVBoxLayout(gb);
        box = new QCheckBox(title, gb);
        box->setObjectName(QStringLiteral("Check") + part);
        box->setChecked(true);
        parentColour = new QRadioButton(QStringLiteral("Parent Color"), gb);
        parentColour->setObjectName(QStringLiteral("Radio") + part + QStringLiteral("Parent"));
        parentColour->setChecked(true);
        custom = new QRadioButton(QStringLiteral("Custom Color"), gb);
        custom->setObjectName(QStringLiteral("Radio") + part + QStringLiteral("Custom"));
        button = new TSpeedButtonColor(gb);
        button->setObjectName(QStringLiteral("Button") + part + QStringLiteral("Color"));
        button->setToolTip(hint);
        for (QWidget* w : std::initializer_list<QWidget*>{box, parentColour, custom, button}) gl->addWidget(w);
        cl->addWidget(gb);
        // Connected after setChecked above, as UpdateEnables touches controls of pages that are
        // not built yet at this point.
        connect(box, &QCheckBox::toggled, this, [this] { UpdateEnables(); });
        connect(button, &QToolButton::clicked, button, [button] { button->ChooseColor(); });
    };
    group(QStringLiteral("Fill:"), CheckFill, RadioFillParent, RadioFillCustom, ButtonFillColor, QStringLiteral("Fill Color"),
          QStringLiteral("Fill"));
    group(QStringLiteral("Boundary: "), CheckBoundary, RadioBoundaryParent, RadioBoundaryCustom, ButtonBoundaryColor,
          QStringLiteral("Boundary Color"), QStringLiteral("Boundary"));
    PageControl->addTab(colors, QStringLiteral("Colors"));

    // Modifiers
    auto* modifiers = new QWidget;
    auto* ml = new QHBoxLayout(modifiers);
    ml->addWidget(new QLabel(QStringLiteral("Data Modifiers"), modifiers));
    DBComboBoxEhModifiers = Named(new QComboBox(modifiers), "DBComboBoxEhModifiers");
    DBComboBoxEhModifiers->addItems({QStringLiteral("Stratify Data"), QStringLiteral("Subset Data"), QStringLiteral("Output Log")});
    ml->addWidget(DBComboBoxEhModifiers, 1);
    ButtonModifier = new QPushButton(QStringLiteral(">>"), modifiers);
    ml->addWidget(ButtonModifier);
    PageControl->addTab(modifiers, QStringLiteral("Modifiers"));

    // Permutations
    auto* perm = new QWidget;
    auto* pl = new QGridLayout(perm);
    pl->addWidget(new QLabel(QStringLiteral("Repeat Count "), perm), 0, 0);
    SpinEditRepeatCount = spin(perm, "SpinEditRepeatCount", 0, 0, 2100000000);
    SpinEditRepeatCount->setSingleStep(10);
    pl->addWidget(SpinEditRepeatCount, 0, 1);
    CheckProcess =
        Named(new QCheckBox(QStringLiteral("Process the following for each random data set :"), perm), "CheckProcess");
    pl->addWidget(CheckProcess, 1, 0, 1, 3);
    DBComboBoxEhCalMethods = new QComboBox(perm);
    DBComboBoxEhCalMethods->setObjectName(QStringLiteral("DBComboBoxEhCalMethods"));
    // The row of a caption is used as the method number, so the order of the captions must match
    // the method enumeration.
    DBComboBoxEhCalMethods->addItems(SampleAreaMethodCaptions());
    pl->addWidget(DBComboBoxEhCalMethods, 2, 0, 1, 2);
    ButtonEditMethod = new QPushButton(QStringLiteral("&Edit Method"), perm);
    pl->addWidget(ButtonEditMethod, 2, 2);
    CheckShowOnCanvas = Named(new QCheckBox(QStringLiteral("Show On Canvas"), perm), "CheckShowOnCanvas");
    CheckShowOnCanvas->setChecked(true);
    pl->addWidget(CheckShowOnCanvas, 3, 0, 1, 3);
    PageControl->addTab(perm, QStringLiteral("Permutations"));

    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{RadioCount, RadioPercent, CheckRange, CheckProcess})
        connect(b, &QAbstractButton::toggled, this, [this] { UpdateEnables(); });
    // Raising the start of the range pulls the end along: with 10 to 20, setting the start to 50
    // makes it 50 to 50. Lowering the start leaves the end alone. The percent pair below works the
    // same way.
    connect(DBNumberEditEhCount, &QSpinBox::valueChanged, this, [this](int v) {
        if (DBNumberEditEhCount2->value() < v) DBNumberEditEhCount2->setValue(v);
    });
    connect(DBNumberEditEhPercent, &QSpinBox::valueChanged, this, [this](int v) {
        if (DBNumberEditEhPercent2->value() < v) DBNumberEditEhPercent2->setValue(v);
    });
    connect(ComboBoxStrataFields, &QComboBox::currentIndexChanged, this, [this] { StrataFieldChanged(); });
    connect(ButtonClearStrata, &QToolButton::clicked, this, [this] { ClearAllStrata(); });
    // Carries a percent accepted by the grid over to the layer's data. The total goes to the
    // column, and the percent goes to the first record with that value while the others get 0, so
    // each stratum counts once. If "Oak" is set to 40 and stands in records 3, 7 and 9, record 3
    // holds 40 and the other two hold 0. Records are matched by the same StringOf text that
    // StrataFieldChanged used to build the rows.
    StrataModel->OnPosted = [this](const QString& value, int percent) {
        AssignedPercent = StrataModel->Total();
        LabelAssigned->setText(QStringLiteral("Assigned %= ") + QString::number(AssignedPercent));
        if (!StrataLayer) return;
        TKVRDataField* column = StrataLayer->Table()->FieldByName(ComboBoxStrataFields->currentText());
        if (!column) return;
        column->StrataTotal = AssignedPercent;
        bool first = true;
        for (TKVRDataRecord* r : StrataLayer->Records()->AllRecords()) {
            if (column->StringOf(r->GetRawValue(column->Index())) != value) continue;
            r->SetStratumPercent(first ? percent : 0);
            first = false;
        }
    };
    // The cast lets only shape layers through; selecting another kind of legend item leaves the
    // Strata page as it is. Selecting a layer, even the one already shown, empties the strata
    // grid.
    SelectedShapes->KVRLegendList->OnSelectItem = [this](TKVRLegend*, Qt::MouseButton, Qt::KeyboardModifiers, int, int,
                                                         int, TKVRGISObject* data, TlegendItem) {
        if (auto* layer = dynamic_cast<TKVRShapeList*>(data)) SetStrataLayer(layer);
    };
    connect(SelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(SelectedShapes->BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (SelectedShapes->RYNOnHelp) SelectedShapes->RYNOnHelp(this, QStringLiteral("randomselect.htm"));
    });
    // The handler passes the row number rather than the text, so the order of the entries in the
    // modifier box decides what each one starts.
    connect(ButtonModifier, &QPushButton::clicked, this, [this] {
        SelectedShapes->RunModifierHidden(this, TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcOutputLog,
                                                                                   DBComboBoxEhModifiers->currentIndex()));
    });
    connect(ButtonEditMethod, &QPushButton::clicked, this, [this] { EditMethod(); });
    InstallHelpKey(this, QStringLiteral("randomselect.htm"), &SelectedShapes->RYNOnHelp);
    // ExecDialog is looked up when a dialog opens, not here, so it can be set after construction
    // to run or answer the dialogs in place of exec().
    MethodGrid.Exec = [this](QDialog& d) { return ExecDialog ? ExecDialog(d) : d.exec(); };
    // The copies point into AreaComputer, so loading writes straight into the settings the area
    // calculation uses. The values this dialog kept for itself come first; the program's general
    // settings serve when there are none.
    const THomeRangeMethodCopies copies{&AreaComputer.MCP, &AreaComputer.Ellipse, &AreaComputer.Kernel};
    if (!copies.LoadKept(ProgramIniFile(), MethodsSection)) copies.Load(ProgramIniFile());
    UpdateEnables();
}

TRandomSelectForm::~TRandomSelectForm() { SaveOnce(); }

// Reached from both closeEvent and the destructor; m_saved lets only the first of the two write.
void TRandomSelectForm::SaveOnce() {
    // A dialog never shown holds no values of the user's: keep the stored ones.
    if (m_saved || !m_restored) return;
    m_saved = true;
    SaveDialogSettings(this);
    THomeRangeMethodCopies{&AreaComputer.MCP, &AreaComputer.Ellipse, &AreaComputer.Kernel}.Keep(ProgramIniFile(),
                                                                                               MethodsSection);
}

void TRandomSelectForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        RestoreDialogSettings(this);
        m_restored = true;
        // Brings the enabled states in line with the restored values, without depending on which
        // signals the restore raised.
        UpdateEnables();
    }
    QDialog::showEvent(event);
}

void TRandomSelectForm::closeEvent(QCloseEvent* event) {
    SaveOnce();
    QDialog::closeEvent(event);
}

// Works out the enabled states afresh from the check boxes and radio buttons, so it can be called
// at any time and in any order. With Percentage and the range checked, for example, both percent
// boxes and the increment are open and both count boxes are closed.
void TRandomSelectForm::UpdateEnables() {
    const bool range = CheckRange->isChecked();
    DBNumberEditEhCount->setEnabled(RadioCount->isChecked());
    DBNumberEditEhPercent->setEnabled(RadioPercent->isChecked());
    DBNumberEditEhCount2->setEnabled(RadioCount->isChecked() && range);
    DBNumberEditEhPercent2->setEnabled(RadioPercent->isChecked() && range);
    DBNumberEditEhRangeIncrement->setEnabled(range);
    RadioFillParent->setEnabled(CheckFill->isChecked());
    RadioFillCustom->setEnabled(CheckFill->isChecked());
    ButtonFillColor->setEnabled(CheckFill->isChecked());
    RadioBoundaryParent->setEnabled(CheckBoundary->isChecked());
    RadioBoundaryCustom->setEnabled(CheckBoundary->isChecked());
    ButtonBoundaryColor->setEnabled(CheckBoundary->isChecked());
    DBComboBoxEhCalMethods->setEnabled(CheckProcess->isChecked());
    ButtonEditMethod->setEnabled(CheckProcess->isChecked());
}

void TRandomSelectForm::SetCanvas(TKVRGISImage* canvas) { SelectedShapes->AttachCanvas(canvas); }

// Makes a layer the target of the Strata page, with no field chosen; nullptr just empties the
// page. Setting AssignedPercent to 0 also switches stratified sampling off in RunLayer until
// percents are entered again.
void TRandomSelectForm::SetStrataLayer(TKVRShapeList* layer) {
    StrataLayer = layer;
    // Filling the box would otherwise select row 0 and run StrataFieldChanged, which zeroes the
    // percents in the layer's records before the user has chosen a field.
    ComboBoxStrataFields->blockSignals(true);
    ComboBoxStrataFields->clear();
    if (layer) ComboBoxStrataFields->addItems(layer->FieldNames());
    ComboBoxStrataFields->setCurrentIndex(-1);
    ComboBoxStrataFields->blockSignals(false);
    StrataModel->removeRows(0, StrataModel->rowCount());
    AssignedPercent = 0;
    LabelAssigned->setText(QStringLiteral("Assigned %= 0"));
}

// Starts the strata over for the chosen field: one row for each distinct value, all at 0 percent,
// with the records and the column's total reset to match.
void TRandomSelectForm::StrataFieldChanged() {
    StrataModel->removeRows(0, StrataModel->rowCount());
    AssignedPercent = 0;
    LabelAssigned->setText(QStringLiteral("Assigned %= 0"));
    if (!StrataLayer) return;
    TKVRDataField* column = StrataLayer->Table()->FieldByName(ComboBoxStrataFields->currentText());
    if (!column) return;
    column->StrataTotal = 0;
    QStringList values;
    for (TKVRDataRecord* r : StrataLayer->Records()->AllRecords()) {
        // A record holds a single percent, not one per field, so what an earlier field left there
        // has to go before the new one is used.
        r->SetStratumPercent(0);
        const QString t = column->StringOf(r->GetRawValue(column->Index()));
        // Values are told apart by case, but the sort below ignores it: "Oak" and "oak" get two
        // rows next to each other. An empty text counts as a value like the others.
        if (!values.contains(t)) values << t;
    }
    values.sort(Qt::CaseInsensitive);
    for (const QString& v : values) {
        auto* value = new QStandardItem(v);
        auto* percent = new QStandardItem;
        // Set on the item itself, which bypasses TStrataModel::setData and so does not call
        // OnPosted. The number is stored as an int, ready for Total and the spin box editor.
        percent->setData(0, Qt::EditRole);
        StrataModel->appendRow({value, percent});
    }
}

// Zeroes the items directly rather than through the model's setData, which would call OnPosted and
// walk all records once per row. One pass over the records at the end does the same work. With no
// field chosen there is no column to reset, but the records are still cleared.
void TRandomSelectForm::ClearAllStrata() {
    for (int r = 0; r < StrataModel->rowCount(); ++r) StrataModel->item(r, 1)->setData(0, Qt::EditRole);
    AssignedPercent = 0;
    LabelAssigned->setText(QStringLiteral("Assigned %= 0"));
    if (!StrataLayer) return;
    if (TKVRDataField* column = StrataLayer->Table()->FieldByName(ComboBoxStrataFields->currentText())) column->StrataTotal = 0;
    for (TKVRDataRecord* r : StrataLayer->Records()->AllRecords()) r->SetStratumPercent(0);
}

void TRandomSelectForm::EditMethod() {
    const int method = DBComboBoxEhCalMethods->currentIndex();
    // Harmonic mean is set up through MethodGrid. The other methods edit AreaComputer's own
    // copies, so a change made here applies to the next run of this dialog.
    if (method == amHarmonicMean) {
        MethodGrid.Format(SelectedShapes);
        return;
    }
    EditMethodSettings(method, {&AreaComputer.MCP, &AreaComputer.Ellipse, &AreaComputer.Kernel}, this,
                       [this](QDialog& d) { return ExecDialog ? ExecDialog(d) : d.exec(); });
}

bool TRandomSelectForm::Calculate() {
    // Seeded once per run, not per layer, so the layers draw on one continuing sequence. A
    // SeedSource that returns a fixed number gives each run the same starting point.
    RandomGenerator::Seed(SeedSource ? SeedSource() : std::uint64_t(QDateTime::currentMSecsSinceEpoch()));
    // Holds plain pointers to the samples of the previous run, which may be gone by now.
    m_shown.clear();
    Sampler.LastAnswer = saNone;
    // StrataQuestion, when set, answers in place of the message box. In the box, a result other
    // than Abort and "All" counts as Ignore.
    Sampler.OnStrataQuestion = [this](const QString& text) {
        if (StrataQuestion) return StrataQuestion(text);
        QMessageBox box(QMessageBox::Question, windowTitle(), text,
                        QMessageBox::Abort | QMessageBox::Ignore | QMessageBox::YesToAll, this);
        box.button(QMessageBox::YesToAll)->setText(QStringLiteral("All"));
        const int answer = box.exec();
        return answer == QMessageBox::Abort ? int(saAbort) : answer == QMessageBox::YesToAll ? int(saAll) : int(saIgnore);
    };
    AreaComputer.Method = DBComboBoxEhCalMethods->currentIndex();
    AreaComputer.SampleMessages.clear();
    // Declared outside the callback so that the grid built for the first layer lives through the
    // whole run; AreaComputer only borrows it.
    std::unique_ptr<TKVRShapeList> grid;
    AnalysisRun run(*SelectedShapes, this);
    const bool ok = run.Execute([&](TKVRShapeList* layer, int index) {
        // Done with the first layer only, and only if areas are wanted and the method works on a
        // grid. With no point layer in the run, the grid stays null.
        if (index == 0 && CheckProcess->isChecked() && MethodUsesGrid(AreaComputer.Method)) {
            // One grid over the point layers of the run serves every sample.
            TDataFileList points;
            for (TKVRShapeList* l : run.List().Layers())
                if (l && l->ShapeType == stPoint) points.AddLayer(l);
            if (points.Count() > 0) {
                grid = MethodGrid.Build(points, SelectedShapes);
                // The kernel settings are fitted to the same point layers as the grid, so the
                // samples share both.
                MethodGrid.FitKernel(AreaComputer.Kernel, points);
            }
            MethodGrid.Release();
            points.ClearLayers();
            AreaComputer.Grid = grid.get();
        }
        // The flag tells OnSample that the source is the temporary combined layer, which cannot
        // act as parent of a sample shown on the canvas.
        RunLayer(layer, run.CombinedLayer() != nullptr);
        if (CheckShowOnCanvas->isChecked() && SelectedShapes->OnUpdateCanvas) SelectedShapes->OnUpdateCanvas(this);
    });
    // The grid is destroyed when this method returns, so the borrowed pointer is dropped first.
    AreaComputer.Grid = nullptr;
    MethodGrid.Release();
    // What failed samples reported is shown once, after the run.
    for (const auto& m : std::exchange(AreaComputer.SampleMessages, {})) ReportError(m.Text, m.Kind);
    return ok;
}

void TRandomSelectForm::RunLayer(TKVRShapeList* layer, bool combined) {
    const int n = layer->ShapeCount();
    const bool range = CheckRange->isChecked();
    // Percents are turned into counts from this layer's own number of shapes, so the same settings
    // give different sample sizes on layers of different length. Typed counts in the other branch
    // are passed on as they are.
    if (RadioPercent->isChecked()) {
        Sampler.SampleSize = PercentSampleSize(DBNumberEditEhPercent->value(), n);
        // Without a range the end equals the start, which leaves a single sample size.
        Sampler.SetRangeEnd(range ? PercentSampleSize(DBNumberEditEhPercent2->value(), n) : Sampler.SampleSize);
        // On a small layer the increment could come out as 0, and a step of 0 would not move
        // through the range; hence at least 1.
        Sampler.RangeStep = std::max(1, PercentSampleSize(DBNumberEditEhRangeIncrement->value(), n));
    } else {
        Sampler.SampleSize = DBNumberEditEhCount->value();
        Sampler.SetRangeEnd(range ? DBNumberEditEhCount2->value() : Sampler.SampleSize);
        Sampler.RangeStep = DBNumberEditEhRangeIncrement->value();
    }
    // Kept in a member so that OnSample and OnSizeDone work with the count this run began with,
    // even if the box changes meanwhile. At 0 no progress is reported.
    m_repeatCount = SpinEditRepeatCount->value();
    Sampler.RepeatCount = m_repeatCount;
    Sampler.WithoutReplacement = CheckWithoutReplacement->isChecked();
    // Strata take effect on their layer once percents are assigned.
    Sampler.Stratified = StrataLayer == layer && AssignedPercent > 0;
    Sampler.StrataColumn = Sampler.Stratified ? ComboBoxStrataFields->currentText() : QString();
    Sampler.OnSample = [this, combined](TRandomSampleShapes*, TKVRShapeList* source, TKVRShapeList* sample) {
        OnSample(source, sample, combined);
    };
    // Captured by reference below, so the OnSizeDone callback is valid only while Run is working.
    // The next call of RunLayer installs a new one.
    int size = 0;
    Sampler.OnSizeDone = [this, &size](TRandomSampleShapes* s, TKVRShapeList* source, int) {
        size = s->SampleSize;
        OnSizeDone(source, size);
    };
    MethodText = AreaComputer.MethodText();
    const QString message = QStringLiteral("Random select ") + layer->Name + QStringLiteral("...");
    if (m_repeatCount > 0 && SelectedShapes->OnProgress)
        SelectedShapes->OnProgress(this, TProgressStage::psStarting, 0, false, {}, message);
    // Cleared before and after the run, so that areas left by a run that ended early are not
    // counted for the next layer.
    SampleAreas.clear();
    Sampler.Run(layer);
    SampleAreas.clear();
    if (m_repeatCount > 0 && SelectedShapes->OnProgress)
        SelectedShapes->OnProgress(this, TProgressStage::psEnding, 100, false, {}, message);
}

// Takes one finished sample: puts it on the canvas if wanted, then measures its area if wanted.
// The first step comes first because it settles which layer is measured, the sample itself or the
// copy made for a combined source.
void TRandomSelectForm::OnSample(TKVRShapeList* source, TKVRShapeList* sample, bool combined) {
    if (CheckShowOnCanvas->isChecked() && SelectedShapes->Canvas()) {
        sample->ShapeType = source->ShapeType;
        sample->SetStyles(&source->Styles());
        TakeProjectionFrom(*sample, *source);
        sample->FileType = sftOther;
        const QString name = source->Name + QStringLiteral(" Random Sample");
        sample->FileName = name;
        sample->Name = name;
        TGraphicStyles& st = sample->Styles();
        if (RadioBoundaryCustom->isChecked()) {
            st.Pen.SetStyleCode(psSolid);
            st.Pen.Color = ButtonBoundaryColor->Color();
        }
        if (RadioFillCustom->isChecked()) {
            st.Brush.SetStyleCode(bsSolid);
            st.Brush.SetColor(ButtonFillColor->Color());
        }
        // Comes after the custom colours so that an unchecked box wins: with Custom Color chosen
        // but Boundary unchecked, the pen set to solid above ends up as psClear.
        if (!CheckBoundary->isChecked()) st.Pen.SetStyleCode(psClear);
        if (!CheckFill->isChecked()) st.Brush.SetStyleCode(bsClear);
        // True only if colours and visibility both follow the source. In all other cases each
        // shape goes through RestoreShape, after the layer's styles have been set.
        const bool keepLook = RadioFillParent->isChecked() && RadioBoundaryParent->isChecked() && CheckFill->isChecked() &&
                              CheckBoundary->isChecked();
        if (!keepLook)
            for (int i = 0; i < sample->ShapeCount(); ++i) sample->RestoreShape(sample->ShapeAt(i));
        if (!combined) {
            // A child of its source, kept by it.
            sample->SetParent(source);
            SelectedShapes->Canvas()->AddShapeList(sample);
        } else {
            // The combined layer is freed after the run: its samples stand on their own.
            auto owned = std::make_unique<TKVRShapeList>();
            owned->AssignLayer(sample);
            owned->SetParent(nullptr);
            owned->Name = name;
            // The unique_ptr is released only after AddShapeList has returned, so the copy is
            // still freed if that call throws.
            SelectedShapes->Canvas()->AddShapeList(owned.get());
            m_shown.push_back(owned.release());
            // Marks that the copy, now last in m_shown, takes the sample's place in the area step
            // below.
            sample = nullptr;
        }
        if (sample) m_shown.push_back(sample);
    }
    // A null sample means the combined case just above, where the copy was pushed last. If nothing
    // is shown on the canvas, sample is still set and is measured directly.
    if (CheckProcess->isChecked()) SampleAreas.push_back(AreaComputer.SampleArea(sample ? sample : m_shown.back()));
    // The share of areas measured for the present size: the 50th of 200 repeats reports 25. The
    // count starts again with each size, since OnSizeDone empties SampleAreas.
    if (m_repeatCount > 0 && SelectedShapes->OnProgress)
        SelectedShapes->OnProgress(this, TProgressStage::psRunning,
                                   int(std::nearbyint(100.0 * double(SampleAreas.size()) / m_repeatCount)), true, {},
                                   QString());
}

// Reports one finished sample size: a table of the areas, a chart and a text block. These are
// added to the same results window for each size and layer, so the results of later runs follow
// the earlier ones. Without area processing there is nothing to report.
void TRandomSelectForm::OnSizeDone(TKVRShapeList* source, int size) {
    if (!CheckProcess->isChecked()) return;
    const double x = AreaComputer.Area(source);
    const TSampleAreaStats s = SampleAreaStatistics(SampleAreas, x);
    if (!m_results) {
        // The window has both a Qt parent and a unique_ptr. The pointer is destroyed before the
        // base class deletes its children, and a deleted child leaves its parent's list, so it is
        // not deleted twice.
        m_results = std::make_unique<TFormGenericResults>(this);
        // Keeps it a window of its own even though it has a parent.
        m_results->setWindowFlag(Qt::Window);
    }
    TFormGenericResults& r = *m_results;
    QStringList table{QStringLiteral("Area")};
    for (double a : SampleAreas) table << FormatReportNumber(a);
    r.AddTable(source->Name, table);
    const QString unit = ProgramSettings().AreaAs;
    if (TFrameChart* chart = r.AddChart(QStringLiteral("Permutation Area ") + source->Name + QStringLiteral("'") +
                                            QStringLiteral("Sample Size: ") + QString::number(size),
                                        QStringLiteral("Permuation"), QStringLiteral("Area (") + unit + QStringLiteral(")"))) {
        // xs and ys plot the areas against the sample number, counted from 1. lx and ly hold just
        // two points at the source's area, which draw a level line for comparison from 1 to the
        // repeat count; with a count of 0 both points fall on 1.
        TDoubleArray xs, ys, lx, ly;
        for (size_t i = 0; i < SampleAreas.size(); ++i) {
            xs.Add(double(i + 1));
            ys.Add(SampleAreas[i]);
        }
        lx.Add(1.0);
        lx.Add(double(std::max(m_repeatCount, 1)));
        ly.Add(x);
        ly.Add(x);
        // The series are fetched by index, so they must be added in this order to a chart that has
        // none yet.
        if (chart->AddSeries(QStringLiteral("Samples"), ckLine)) chart->FillSeriesXYArrays(xs, ys, chart->GetSeries(0));
        if (chart->AddSeries(source->Name, ckLine)) chart->FillSeriesXYArrays(lx, ly, chart->GetSeries(1));
        // The left axis spans the sample areas with a margin of 5 % of the largest.
        if (!SampleAreas.empty()) {
            const auto [smallest, largest] = std::minmax_element(SampleAreas.begin(), SampleAreas.end());
            // Areas from 10 to 20 give a margin of 1 and an axis from 9 to 21. If all areas are 0,
            // low and high are equal and the axis keeps its own range.
            const double low = *smallest - 0.05 * *largest, high = *largest * 1.05;
            if (high > low) {
                chart->Chart()->LeftAxis.SetMinMax(low, high);
                chart->Chart()->Changed();
            }
        }
        chart->Toggle3D();
    }
    r.AddHeading(source->Name);
    r.AddBlankLine();
    r.AddLine(QStringLiteral("\t") + MethodText, 0, 1);
    r.AddLine(QStringLiteral("\tOriginal Value\t") + Short(x), 0, 1);
    r.AddLine(QStringLiteral("\tPermuations :"), 0, 1);
    r.AddLine(QStringLiteral("\tCount\t\t") + QString::number(m_repeatCount));
    r.AddLine(QStringLiteral("\tSample Size\t") + QString::number(size));
    r.AddLine(QStringLiteral("\tLess Than\t") + QString::number(s.Less));
    r.AddLine(QStringLiteral("\tGreater Than\t") + QString::number(s.Greater));
    // The line for failed samples appears only if there were some.
    if (s.Failed > 0) r.AddLine(QStringLiteral("\tFailed\t\t") + QString::number(s.Failed));
    const QString nan = QStringLiteral("NaN");
    r.AddLine(QStringLiteral("\tMinimum\t\t") + (s.Count ? Short(s.Minimum) : nan));
    r.AddLine(QStringLiteral("\tMaximum\t\t") + (s.Count ? Short(s.Maximum) : nan));
    r.AddLine(QStringLiteral("\tMean\t\t") + (s.Count ? Short(s.Mean) : nan));
    r.AddLine(QStringLiteral("\tMedian\t\t") + (s.Count ? Short(s.Median) : nan));
    // These three have flags of their own, since a set of areas can have a mean and yet lack a
    // spread: a sample standard deviation divides by n - 1, which is 0 for a single area.
    r.AddLine(QStringLiteral("\tVariance\t\t") + (s.HasVariance ? Short(s.Variance) : nan));
    r.AddLine(QStringLiteral("\tStd Dev\t\t") + (s.HasStdDev ? Short(s.StdDev) : nan));
    r.AddLine(QStringLiteral("\tSample SD\t") + (s.HasSampleSD ? Short(s.SampleSD) : nan));
    r.AddLine(QStringLiteral("\tQuartile Range:"));
    r.AddLine(QStringLiteral("\t  Lower:\t\t") + Short(s.LowerQuartile));
    r.AddLine(QStringLiteral("\t  Upper:\t\t") + Short(s.UpperQuartile));
    r.AddBlankLine();
    r.UpdateTabs();
    r.show();
    // The next sample size must start with an empty list, or its statistics and progress would
    // include the areas of this one.
    SampleAreas.clear();
}
