/*
 * Lets the user choose the columns that hold a table's X, Y and date, and keeps the names in the
 * layer's file parameters and in the program settings. For open layers, SetLegend or
 * EditLayerVariables fills the file list, and a file switch or Apply writes changed choices into
 * the layer. For a new layer, BuildLayerFromTable shows the dialog unless stored names fit, and
 * ApplyStoredVariables then copies the settings into the layer and has it read. The clash rules
 * work on names alone, so the form checks them before it stores anything. While m_filling is set,
 * changes made to the lists by code do not count as the user's.
 */
#include "data/ui/FileVariablesUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "data/DataSetUnit.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/KVRLegend.h"
#include "model/ErrorReporter.h"
#include "model/FileParameters.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"

// The one static object is shared by all callers, so a hook assigned through the reference stays
// set. Hooks may be empty and are tested before each call.
TFileVariablesServices& FileVariablesServices() {
    static TFileVariablesServices services;
    return services;
}

// These three are shared by all instances of the form. Interactive off means a layer is being
// built or filled by code, so list changes do not set Changed. EditIndex is the file list row
// whose names the lists show, which lags behind the combo box while FileChanged runs.
bool TFileVariablesForm::Interactive = true;
bool TFileVariablesForm::Changed = false;
int TFileVariablesForm::EditIndex = -1;

namespace FileVariablesRules {

// For other kinds ApplyClick accepts empty X and Y, and Clash does not compare X with Y.
bool NeedsCoordinates(int fileKind) {
    switch (fileKind) {
    case sftDatabase:
    case sftText:
    case sftExcel:
    case sftArcView:
    case sftShapeFile:
    case sftMapInfo:
        return true;
    default:
        return false;
    }
}

// Sorts the columns by type into those fit for coordinates and those fit for dates. A text or
// float column goes into both lists, an integer only into xy, a date only into date. Without a
// data set the types are unknown, so every name is offered in both.
void ColumnLists(const QStringList& names, TKVRDataSet* dataSet, QStringList& xy, QStringList& date) {
    xy.clear();
    date.clear();
    if (!dataSet) {
        xy = names;
        date = names;
        return;
    }
    for (const QString& name : names) {
        // Stays -1 when no field's display label matches the name, and the column is then offered
        // in neither list.
        int type = -1;
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            if (dataSet->Field(i).DisplayLabel.compare(name, Qt::CaseInsensitive) == 0) {
                type = dataSet->Field(i).DataType;
                break;
            }
        if (type == ftString || type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat)
            xy << name;
        if (type == ftString || type == ftFloat || type == ftDate || type == ftDateTime) date << name;
    }
}

// Decides whether the dialog can be skipped. X and Y must both be set and listed; the date may be
// empty, but a date that is set and not listed fails the test.
bool StoredNamesFound(const QString& x, const QString& y, const QString& date, const QStringList& xList,
                      const QStringList& yList, const QStringList& dateList) {
    if (x.isEmpty() || y.isEmpty()) return false;
    if (!xList.contains(x, Qt::CaseInsensitive) || !yList.contains(y, Qt::CaseInsensitive)) return false;
    return date.isEmpty() || dateList.contains(date, Qt::CaseInsensitive);
}

// Empty names never clash, so unset lists pass. For a text file, X "East" and Y "EAST" give
// clSameXY, as case is ignored. The X and Y test comes first, so a date equal to both is reported
// as clSameXY for kinds that need coordinates.
TClash Clash(int fileKind, const QString& x, const QString& y, const QString& date) {
    auto same = [](const QString& a, const QString& b) {
        return !a.isEmpty() && !b.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
    };
    if (NeedsCoordinates(fileKind) && same(x, y)) return clSameXY;
    if (same(date, x) || same(date, y)) return clDateIsCoordinate;
    return clNone;
}

QString ClashQuestion(TClash clash) {
    switch (clash) {
    case clSameXY:
        return QStringLiteral("You can not assign the same variable to both the \"X\" and \"Y\" variables.  "
                              "Continuing will undo any changes you made.  Continue?");
    case clDateIsCoordinate:
        return QStringLiteral("You can not assign a Date variable that is the same as a Coordinate variable.  "
                              "Continuing will undo any changes you made.  Continue?");
    default:
        return {};
    }
}

} // namespace FileVariablesRules

using namespace FileVariablesRules;

TFileVariablesForm::TFileVariablesForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FileVariablesForm"));
    setWindowTitle(QStringLiteral("File Variables"));
    setMinimumSize(290, 280);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(160);
        return c;
    };
    LabelFile = new QLabel(QStringLiteral("File:"), this);
    ComboBoxFile = combo("ComboBoxFile");
    ComboBoxX = combo("ComboBoxX");
    ComboBoxY = combo("ComboBoxY");
    ComboBoxDate = combo("ComboBoxDate");
    grid->addWidget(LabelFile, 0, 0);
    grid->addWidget(ComboBoxFile, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("X Coordinate:"), this), 1, 0);
    grid->addWidget(ComboBoxX, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Y Coordinate:"), this), 2, 0);
    grid->addWidget(ComboBoxY, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Date / Time:"), this), 3, 0);
    grid->addWidget(ComboBoxDate, 3, 1);
    layout->addLayout(grid);
    CheckBoxForAllFiles = new QCheckBox(QStringLiteral("For All Files"), this);
    CheckBoxDataMatrix = new QCheckBox(QStringLiteral("Data Matrix"), this);
    CheckBoxDataMatrix->setEnabled(false);
    layout->addWidget(CheckBoxForAllFiles);
    layout->addWidget(CheckBoxDataMatrix);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    ButtonLink = new QPushButton(QStringLiteral("Link..."), this);
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonApply = new QPushButton(QStringLiteral("&Apply"), this);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    for (QPushButton* b : {ButtonLink, ButtonHelp, ButtonApply, ButtonCancel}) {
        // QDialog would otherwise let the Enter key press one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    LabelFile->hide();
    ComboBoxFile->hide();
    CheckBoxForAllFiles->setChecked(ProgramSettings().UseStoredVars);

    for (QComboBox* c : {ComboBoxX, ComboBoxY, ComboBoxDate})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { listChanged(); });
    connect(ComboBoxFile, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Filling or clearing the file list by code must not reach FileChanged, which may ask
        // questions and store names into layers.
        if (!m_filling) FileChanged(i);
    });
    // The setting changes as soon as the box is toggled, not on Apply, so Cancel leaves it as
    // toggled.
    connect(CheckBoxForAllFiles, &QCheckBox::toggled, this, [](bool on) { ProgramSettings().UseStoredVars = on; });
    connect(ButtonApply, &QPushButton::clicked, this, &TFileVariablesForm::ApplyClick);
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ButtonLink, &QPushButton::clicked, this, &TFileVariablesForm::LinkClick);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("opendatafile.htm"));
    });
    InstallHelpKey(this, QStringLiteral("opendatafile.htm"), &RYNOnHelp);
}

TFileVariablesForm::~TFileVariablesForm() = default;

void TFileVariablesForm::listChanged() {
    if (!m_filling && Interactive) Changed = true;
}

// MatchFixedString compares without regard to case. An empty name, or one the list does not hold,
// leaves nothing selected.
void TFileVariablesForm::selectIn(QComboBox* box, const QString& name) {
    const int i = name.isEmpty() ? -1 : box->findText(name, Qt::MatchFixedString);
    box->setCurrentIndex(i);
}

// Used for a table whose layer is not read yet, with the lists filtered by column type;
// FillFromLayer offers all columns instead.
void TFileVariablesForm::FillFieldLists(const QStringList& Names, TKVRDataSet* DataSet) {
    QStringList xy, date;
    ColumnLists(Names, DataSet, xy, date);
    m_filling = true;
    for (QComboBox* c : {ComboBoxX, ComboBoxY, ComboBoxDate}) c->clear();
    ComboBoxX->addItems(xy);
    ComboBoxY->addItems(xy);
    ComboBoxDate->addItems(date);
    // Adding items to an empty combo box selects the first one, which would look like a choice the
    // user made.
    for (QComboBox* c : {ComboBoxX, ComboBoxY, ComboBoxDate}) c->setCurrentIndex(-1);
    m_filling = false;
}

// Offers every column of the layer's table in all three lists and selects the names the layer
// already has; a stored name the table lacks shows as empty. A null layer leaves the lists as they
// were. On return m_filling is off even if the caller had set it.
void TFileVariablesForm::FillFromLayer(TKVRShapeList* Layer) {
    if (!Layer) return;
    const QStringList names = Layer->Table()->FieldNames();
    m_filling = true;
    for (QComboBox* c : {ComboBoxX, ComboBoxY, ComboBoxDate}) {
        c->clear();
        c->addItems(names);
    }
    const TVarStr& v = Layer->FileParameters().Variables();
    selectIn(ComboBoxX, v.XVariable);
    selectIn(ComboBoxY, v.YVariable);
    selectIn(ComboBoxDate, v.DateVariable);
    m_filling = false;
}

// Tests against what the lists hold now, so they must be filled first.
bool TFileVariablesForm::StoredVariablesFound() const {
    auto items = [](const QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
        return l;
    };
    const TProgramSettings& s = ProgramSettings();
    return StoredNamesFound(s.XVariables, s.YVariables, s.DateVariable, items(ComboBoxX), items(ComboBoxY),
                            items(ComboBoxDate));
}

// The item data is a bare address, valid only as long as the layer lives. Any index outside the
// list, such as an EditIndex of -1, gives null.
TKVRShapeList* TFileVariablesForm::fileLayer(int index) const {
    if (index < 0 || index >= ComboBoxFile->count()) return nullptr;
    return static_cast<TKVRShapeList*>(ComboBoxFile->itemData(index).value<void*>());
}

void TFileVariablesForm::showEvent(QShowEvent* event) {
    m_filling = true;
    CheckBoxForAllFiles->setChecked(ProgramSettings().UseStoredVars);
    m_filling = false;
    // Must come after the lists are filled, because the texts they show are part of what
    // restoreSnapshot puts back.
    takeSnapshot();
    QDialog::showEvent(event);
}

// Remembers the names of every layer the dialog could write to: all those in the file list, or
// m_layer alone when that list is empty, as it is for a layer being built.
void TFileVariablesForm::takeSnapshot() {
    m_snapshot.clear();
    std::vector<TKVRShapeList*> layers;
    for (int i = 0; i < ComboBoxFile->count(); ++i) layers.push_back(fileLayer(i));
    if (layers.empty() && m_layer) layers.push_back(m_layer);
    for (TKVRShapeList* l : layers) {
        if (!l) continue;
        const TVarStr& v = l->FileParameters().Variables();
        m_snapshot.push_back({l, v.XVariable, v.YVariable, v.DateVariable});
    }
    m_shownX = ComboBoxX->currentText();
    m_shownY = ComboBoxY->currentText();
    m_shownDate = ComboBoxDate->currentText();
}

// Undoes every layer in the snapshot, including those FileChanged has already stored into, not
// just the current one. The entries hold bare pointers, so the layers must outlive the open
// dialog.
void TFileVariablesForm::restoreSnapshot() {
    for (const Snapshot& s : m_snapshot) {
        TVarStr& v = s.layer->FileParameters().Variables();
        v.XVariable = s.x;
        v.YVariable = s.y;
        v.DateVariable = s.date;
    }
    m_filling = true;
    selectIn(ComboBoxX, m_shownX);
    selectIn(ComboBoxY, m_shownY);
    selectIn(ComboBoxDate, m_shownDate);
    m_filling = false;
    Changed = false;
}

// Returns anPassed when nothing clashes, anNo when the user wants to go on correcting the lists,
// and anYes after the old names were put back. Only anPassed allows the caller to store the lists.
// Without a layer the kind is sftNone, so only the date is checked.
TFileVariablesForm::TAnswer TFileVariablesForm::confirmChoices() {
    const int kind = m_layer ? int(m_layer->FileType) : sftNone;
    const TClash clash = Clash(kind, ComboBoxX->currentText(), ComboBoxY->currentText(), ComboBoxDate->currentText());
    if (clash == clNone) return anPassed;
    if (!AskYesNo(ClashQuestion(clash), false)) {
        ComboBoxX->setFocus();
        return anNo;
    }
    restoreSnapshot();
    return anYes;
}

// An empty list is stored as an empty name and so clears that variable in the layer.
void TFileVariablesForm::storeListsInto(TKVRShapeList* layer) {
    if (!layer) return;
    TVarStr& v = layer->FileParameters().Variables();
    v.XVariable = ComboBoxX->currentText();
    v.YVariable = ComboBoxY->currentText();
    v.DateVariable = ComboBoxDate->currentText();
}

// Checks for missing coordinates, then for clashes, then writes the settings and, when editing an
// open layer, the layer too. Each failed check returns before anything is stored and leaves the
// dialog open.
void TFileVariablesForm::ApplyClick() {
    const int kind = m_layer ? int(m_layer->FileType) : sftNone;
    bool prefixed = false;
    if (NeedsCoordinates(kind)) {
        if (ComboBoxX->currentText().isEmpty()) {
            // Only text files can go on without an X column, by taking the coordinates from
            // prefixed fields; then the Y check and the clash check are skipped as well.
            if (kind == sftText) {
                // OK: the coordinates carry E and N prefixes; Retry: back to the X list.
                prefixed = AskQuestion(QStringLiteral("You did not assign an X Coordinate value.  If the location "
                                                      "fields in the file are tagged by an E or N prefix, you may "
                                                      "select \"OK\".  If not, please \"Retry\" and select an X "
                                                      "Coordinate field."),
                                       TQuestionButtons::qbOKRetry, TQuestionAnswer::qaRetry) == TQuestionAnswer::qaOK;
                if (!prefixed) {
                    ComboBoxX->setFocus();
                    return;
                }
            } else {
                ReportError(QStringLiteral("You did not assign an X Coordinate value."), TMessageKind::mkInformation);
                ComboBoxX->setFocus();
                return;
            }
        }
        if (!prefixed && ComboBoxY->currentText().isEmpty()) {
            ReportError(QStringLiteral("You did not assign an Y Coordinate value."), TMessageKind::mkInformation);
            ComboBoxY->setFocus();
            return;
        }
    }
    // The choices are checked before anything is stored.
    // Yes puts back the names the dialog was shown with and leaves it open.
    if (!prefixed && confirmChoices() != anPassed) return;
    TProgramSettings& s = ProgramSettings();
    // With prefixed coordinates the empty names are stored on purpose: ApplyStoredVariables copies
    // them on, so no column from an earlier file is left in the new layer. The date is kept either
    // way.
    s.XVariables = prefixed ? QString() : ComboBoxX->currentText();
    s.YVariables = prefixed ? QString() : ComboBoxY->currentText();
    s.DateVariable = ComboBoxDate->currentText();
    // While a layer is being built Interactive is off, so only the settings are written here and
    // ApplyStoredVariables carries them into the layer. Otherwise the row being edited is
    // preferred, with m_layer for when the file list has no such row. This must come before
    // accept, because done empties the file list.
    if (!prefixed && Changed && Interactive) storeListsInto(fileLayer(EditIndex) ? fileLayer(EditIndex) : m_layer);
    accept();
}

// The combo box already shows the new file when this runs, while EditIndex, m_layer and the three
// lists still belong to the old one. The clash check and the store therefore come before those are
// moved on.
void TFileVariablesForm::FileChanged(int index) {
    TKVRShapeList* previous = fileLayer(EditIndex);
    const TAnswer answer = Interactive ? confirmChoices() : anPassed;
    if (answer == anNo) {
        // The user stays with the old file; the guard keeps setting its row again from calling
        // this method once more.
        m_filling = true;
        ComboBoxFile->setCurrentIndex(EditIndex);
        m_filling = false;
        return;
    }
    // After anYes the names were just restored, so the old file is left without storing.
    if (answer == anPassed && Changed) storeListsInto(previous);
    EditIndex = index;
    m_layer = fileLayer(index);
    Changed = false;
    FillFromLayer(m_layer);
}

// Accept, reject and closing the window all pass through here. Clearing the list drops the layer
// addresses, so none is kept until the next showing, and the guard stops the clearing from running
// FileChanged.
void TFileVariablesForm::done(int result) {
    m_filling = true;
    ComboBoxFile->clear();
    m_filling = false;
    QDialog::done(result);
}

// Lists only the legend items that are shape layers, so a row here need not match the legend's
// index: with shape layers at items 0 and 2, the second is row 1. The first layer becomes the one
// being edited.
void TFileVariablesForm::SetLegend(TKVRLegend* Legend) {
    m_filling = true;
    ComboBoxFile->clear();
    LabelFile->hide();
    ComboBoxFile->hide();
    if (Legend)
        for (int i = 0; i < Legend->ItemCount(); ++i)
            if (auto* layer = dynamic_cast<TKVRShapeList*>(Legend->GetItem(i)))
                ComboBoxFile->addItem(layer->Name, QVariant::fromValue(static_cast<void*>(layer)));
    ComboBoxFile->setCurrentIndex(ComboBoxFile->count() > 0 ? 0 : -1);
    m_filling = false;
    EditIndex = ComboBoxFile->currentIndex();
    m_layer = fileLayer(EditIndex);
    Changed = false;
    FillFromLayer(m_layer);
    LabelFile->show();
    ComboBoxFile->show();
}

// Lists all the canvas's layers and runs the dialog on the given one, or on the first when the
// given one is not among them. The names are stored by FileChanged and ApplyClick while exec runs.
bool TFileVariablesForm::EditLayerVariables(TKVRShapeList* Layer) {
    m_filling = true;
    ComboBoxFile->clear();
    if (m_canvas) {
        for (TKVRShapeList* layer : m_canvas->ShapeLists)
            ComboBoxFile->addItem(layer->Name, QVariant::fromValue(static_cast<void*>(layer)));
        LabelFile->show();
        ComboBoxFile->show();
        ComboBoxFile->setCurrentIndex(ComboBoxFile->findData(QVariant::fromValue(static_cast<void*>(Layer))));
        if (ComboBoxFile->currentIndex() < 0 && ComboBoxFile->count() > 0) ComboBoxFile->setCurrentIndex(0);
    }
    m_filling = false;
    if (ComboBoxFile->count() == 0) {
        ReportError(QStringLiteral("No data files are open."), TMessageKind::mkInformation);
        return false;
    }
    {
        const bool was = Interactive;
        Interactive = false;
        EditIndex = ComboBoxFile->currentIndex();
        m_layer = fileLayer(EditIndex);
        Changed = false;
        FillFromLayer(m_layer);
        Interactive = was;
    }
    exec();
    LabelFile->hide();
    ComboBoxFile->hide();
    return false;
}

// When the layer's table has no columns yet, the lists keep what the caller put in them, which is
// how FillFieldLists's filtered lists reach the user. False means the dialog was cancelled.
bool TFileVariablesForm::AssignVariables(TKVRShapeList* Layer) {
    m_layer = Layer;
    if (Layer && Layer->Table()->FieldCount() > 0) FillFromLayer(Layer);
    return exec() != QDialog::Rejected;
}

// Takes the names from the settings, not from the lists, so it works the same whether the user
// pressed Apply or the dialog was skipped. The names go in before the hook runs, as the hook is
// handed nothing but the layer; they stay there if the read fails.
bool TFileVariablesForm::ApplyStoredVariables(TKVRShapeList* Layer) {
    if (!Layer) return false;
    const TProgramSettings& s = ProgramSettings();
    TVarStr& v = Layer->FileParameters().Variables();
    v.XVariable = s.XVariables;
    v.YVariable = s.YVariables;
    v.DateVariable = s.DateVariable;
    const auto& read = FileVariablesServices().ReadLayerFromTable;
    if (!read) {
        ReportError(QStringLiteral("Tables cannot be read as layers here."));
        return false;
    }
    if (!read(Layer)) return false;
    Layer->Visible = s.PlotDataFileOnOpen;
    return true;
}

// Returns a new layer that the caller owns, or null when the columns cannot be listed, the user
// cancels or the read fails; the unfinished layer is then freed.
TKVRShapeList* TFileVariablesForm::BuildLayerFromTable(const TTableLayerDescriptor& Descriptor, TKVRDataSet* DataSet,
                                                      QWidget* Parent) {
    // The flag is back on whichever way the build ends.
    struct NotInteractive {
        NotInteractive() { Interactive = false; }
        ~NotInteractive() { Interactive = true; }
    } guard;
    // Declared after the guard, so the dialog is destroyed while Interactive is still off.
    TFileVariablesForm dialog(Parent);
    auto layer = std::make_unique<TKVRShapeList>();
    layer->FileName = Descriptor.Name;
    layer->Name = Descriptor.Name;
    layer->FileType = TKVRShapeFileType(Descriptor.FileKind);
    if (DataSet) layer->SetDataSet(DataSet);
    const auto& list = FileVariablesServices().GetFieldNames;
    if (!list) {
        ReportError(QStringLiteral("The columns of %1 cannot be listed here.").arg(Descriptor.Name));
        return nullptr;
    }
    QStringList names;
    const int kind = list(Descriptor.Name, Descriptor.FileKind, DataSet, names);
    if (kind == 0) return nullptr;
    // The hook's answer replaces the kind from the descriptor before the dialog opens, since the
    // coordinate checks go by the layer's kind.
    layer->FileType = TKVRShapeFileType(kind);
    dialog.m_layer = layer.get();
    dialog.FillFieldLists(names, DataSet);
    // The dialog is skipped only when stored names are to be used and this table has them;
    // otherwise the user must choose, and Apply updates the settings read below.
    if (!(ProgramSettings().UseStoredVars && dialog.StoredVariablesFound()))
        if (!dialog.AssignVariables(layer.get())) return nullptr;
    if (!dialog.ApplyStoredVariables(layer.get())) return nullptr;
    return layer.release();
}

void TFileVariablesForm::LinkClick() {
    if (!m_layer || !FileVariablesServices().EditLinks) return;
    QStringList columns;
    if (!FileVariablesServices().EditLinks(this, m_layer, columns)) return;
    // Duplicates are removed with regard to case, so "Name" and "NAME" both stay, while the sort
    // ignores case.
    columns.removeDuplicates();
    columns.sort(Qt::CaseInsensitive);
    m_filling = true;
    for (QComboBox* c : {ComboBoxX, ComboBoxY, ComboBoxDate}) {
        // The choice is kept by its text because the rows move; a column that is no longer offered
        // ends up unselected.
        const QString chosen = c->currentText();
        c->clear();
        c->addItems(columns);
        selectIn(c, chosen);
    }
    m_filling = false;
}
