/*
 * Creates random point layers by running a Pascal-like script from the editor and adding the
 * finished layers to the map. Calculate compiles the text once and runs it Repeat Count times; the
 * script library sends points to AddDataPoint, which asks PointMeetsOccurrence about the polygon
 * quotas when these are in force and stores accepted points in m_layer. The engine's hook
 * processes window events during a run, so m_running locks what must not change meanwhile. The
 * quotas live in m_rows, and the two table models mirror them. m_filling tells the change handlers
 * that code, not the user, is writing to the widgets.
 */
#include "spatialstats/ui/SimulatedDataForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <cmath>
#include <set>

#include "settings/ProgramIniFile.h"
#include "settings/ProgramPaths.h"
#include "data/AtomicFileSet.h"
#include "data/TextFileParser.h"
#include "display/ui/GISImage.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "spatialstats/ScriptLibrary.h"
#include "spatialstats/script/ScriptEngine.h"

namespace {

const QString kTotalError = QStringLiteral("Total use percent can not be greater than 100%");

// An up-down editor for the percentage columns.
class TPercentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // No other override is needed: the base delegate carries the number between model and editor
    // through the spin box's value property.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* spin = new QSpinBox(parent);
        spin->setRange(0, 100);
        return spin;
    }
};

// A negative index, which indexOf returns for an unknown field name, gives an empty string, so a
// missing field compares equal to an empty value.
QString FieldText(TKVRShapeObject* shape, int field) {
    return field >= 0 ? shape->GetFieldValue(field).toString() : QString();
}

} // namespace

// ---- Function browser -------------------------------------------------------------

TFunctionsForm::TFunctionsForm(QsciScintilla* editor, QWidget* parent) : QDialog(parent), m_editor(editor) {
    setObjectName(QStringLiteral("FunctionsForm"));
    setWindowTitle(QStringLiteral("Functions"));
    auto* layout = new QVBoxLayout(this);
    ListView = new QTableWidget(0, 2, this);
    ListView->setHorizontalHeaderLabels({QStringLiteral("Group"), QStringLiteral("Function")});
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->horizontalHeader()->setStretchLastSection(true);
    ListView->verticalHeader()->hide();
    layout->addWidget(ListView, 2);
    layout->addWidget(new QLabel(QStringLiteral("Function Description"), this));
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    layout->addWidget(Memo, 1);
    auto* buttons = new QHBoxLayout;
    InsertButton = new QPushButton(QStringLiteral("&Insert"), this);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    InsertButton->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(InsertButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    // m_comments runs parallel to the table rows. The bounds test covers row -1, when nothing is
    // current, and a row whose comment has not been appended yet.
    connect(ListView, &QTableWidget::currentCellChanged, this, [this](int row) {
        InsertButton->setEnabled(row >= 0);
        Memo->setPlainText(row >= 0 && row < m_comments.size() ? m_comments[row] : QString());
    });
    connect(InsertButton, &QPushButton::clicked, this, &TFunctionsForm::InsertClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::hide);
    resize(480, 420);
}

QString TFunctionsForm::FunctionsFile() {
    return QDir(ProgramPaths::ProgramDataDir()).filePath(QStringLiteral("functions.txt"));
}

// Refills the table and m_comments from a text file with a header line. Both are emptied first, so
// a file that cannot be loaded leaves an empty list. If an exception interrupts the reading, the
// rows read so far stay listed and the result is false.
bool TFunctionsForm::LoadFunctions(const QString& fileName) {
    ListView->setRowCount(0);
    m_comments.clear();
    InsertButton->setEnabled(false);
    TTextFileParser parser;
    parser.HasHeader = true;
    parser.Delimiter = QChar(0);
    if (!parser.LoadFromFile(fileName)) {
        ReportError(parser.LastError().isEmpty() ? QStringLiteral("Cannot open file \"%1\".").arg(fileName) : parser.LastError());
        return false;
    }
    try {
        const int rows = parser.RowCount();
        for (int r = 0; r < rows; ++r) {
            parser.SelectRow(r);
            const int row = ListView->rowCount();
            ListView->insertRow(row);
            ListView->setItem(row, 0, new QTableWidgetItem(parser.FieldByName(QStringLiteral("Group"))));
            ListView->setItem(row, 1, new QTableWidgetItem(parser.FieldByName(QStringLiteral("Function"))));
            m_comments << parser.FieldByName(QStringLiteral("Comments"));
        }
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
        return false;
    }
    // No row is left current, so Insert stays disabled until the user picks a function from the
    // new list.
    ListView->clearSelection();
    ListView->setCurrentCell(-1, -1);
    InsertButton->setEnabled(false);
    return true;
}

// The file is read again at each showing, so changes to it appear without restarting the program.
void TFunctionsForm::showEvent(QShowEvent* event) {
    LoadFunctions(FunctionsFile());
    QDialog::showEvent(event);
}

// This window can stay open during a run, when the editor is read-only, hence the test here. A
// function listed as Foo is inserted as Foo() at the cursor, with the arguments left to the user.
void TFunctionsForm::InsertClick() {
    const int row = ListView->currentRow();
    if (row < 0 || !m_editor || m_editor->isReadOnly()) return;
    m_editor->setFocus();
    m_editor->insert(ListView->item(row, 1)->text() + QStringLiteral("()"));
}

// ---- Window ---------------------------------------------------------------------------

int TSimulatedDataForm::TPolygonRow::Share() const {
    // With field limits on, the row's own Percent is ignored but kept. For example, Percent 40
    // with values of 10 and 15 gives a share of 25, and the 40 counts again once the limits are
    // switched off.
    if (!FieldLimits) return Percent;
    int sum = 0;
    for (const TValueRow& v : Values) sum += v.Percent;
    return sum;
}

// Widgets get their starting values before any signal is connected, so these values trigger no
// handler. The hooks into the library and the engine come after that, and UpdateRunState then sets
// the first enabled states.
TSimulatedDataForm::TSimulatedDataForm(QWidget* parent)
    : QDialog(parent), m_engine(std::make_unique<script::TScriptEngine>()), m_library(std::make_unique<TScriptLibrary>()) {
    setObjectName(QStringLiteral("SimulatedDataForm"));
    setWindowTitle(QStringLiteral("Simulated Point Pattern Data"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    // Formula Builder.
    auto* builder = new QWidget;
    builder->setObjectName(QStringLiteral("TabSheetFormula"));
    auto* b = new QVBoxLayout(builder);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Random Function :"), builder), 0, 0);
    ComboDistribution = new QComboBox(builder);
    ComboDistribution->addItems({QStringLiteral("User Defined"), QStringLiteral("Uniform"), QStringLiteral("Normal"),
                                 QStringLiteral("Triangle"), QStringLiteral("Exponential"), QStringLiteral("Epanechnikov"),
                                 QStringLiteral("Random Clusters"), QStringLiteral("Random Walk"),
                                 QStringLiteral("Autoregressive")});
    top->addWidget(ComboDistribution, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Sample Size :"), builder), 0, 2);
    SpinSampleSize = new QSpinBox(builder);
    SpinSampleSize->setRange(1, 10000000);
    SpinSampleSize->setValue(100);
    top->addWidget(SpinSampleSize, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("Repeat Count :"), builder), 0, 4);
    SpinRepeat = new QSpinBox(builder);
    SpinRepeat->setRange(1, 1000000);
    SpinRepeat->setValue(1);
    top->addWidget(SpinRepeat, 0, 5);
    b->addLayout(top);

    auto* toolbar = new QToolBar(builder);
    ActionOpen = toolbar->addAction(QStringLiteral("Open"));
    ActionSave = toolbar->addAction(QStringLiteral("Save"));
    ActionSaveAs = toolbar->addAction(QStringLiteral("Save As"));
    toolbar->addSeparator();
    ActionCut = toolbar->addAction(QStringLiteral("Cut"));
    ActionCopy = toolbar->addAction(QStringLiteral("Copy"));
    ActionPaste = toolbar->addAction(QStringLiteral("Paste"));
    ActionUndo = toolbar->addAction(QStringLiteral("Undo"));
    toolbar->addSeparator();
    ActionFunctionList = toolbar->addAction(QStringLiteral("Function List"));
    ActionShowProgress = toolbar->addAction(QStringLiteral("Show Progress"));
    ActionShowProgress->setCheckable(true);
    b->addWidget(toolbar);

    auto* splitter = new QSplitter(Qt::Vertical, builder);
    Editor = new QsciScintilla(splitter);
    Editor->setObjectName(QStringLiteral("SynEdit"));
    // The filter lets the dialog see Escape before the editor does.
    Editor->installEventFilter(this);
    auto* lexer = new QsciLexerPascal(Editor);
    Editor->setLexer(lexer);
    Editor->setMarginLineNumbers(0, true);
    // The margin is made as wide as this sample text, which leaves room for line numbers of five
    // digits.
    Editor->setMarginWidth(0, QStringLiteral("00000"));
    Editor->setUtf8(true);
    ProgressMemo = new QPlainTextEdit(splitter);
    ProgressMemo->setObjectName(QStringLiteral("ProgressMemo"));
    ProgressMemo->setReadOnly(true);
    ProgressMemo->hide();
    splitter->addWidget(Editor);
    splitter->addWidget(ProgressMemo);
    b->addWidget(splitter, 1);
    PageControl->addTab(builder, QStringLiteral("Formula Builder"));

    // Spatial Occurrence.
    auto* occurrence = new QWidget;
    occurrence->setObjectName(QStringLiteral("TabSheetOccurrence"));
    auto* o = new QVBoxLayout(occurrence);
    PolygonModel = new QStandardItemModel(0, 3, this);
    PolygonModel->setHorizontalHeaderLabels(
        {QStringLiteral("Active"), QStringLiteral("Polygon Shape List Name"), QStringLiteral("Percent Used")});
    PolygonGrid = new QTableView(occurrence);
    PolygonGrid->setModel(PolygonModel);
    PolygonGrid->setItemDelegateForColumn(2, new TPercentDelegate(PolygonGrid));
    PolygonGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PolygonGrid->horizontalHeader()->setStretchLastSection(true);
    o->addWidget(PolygonGrid, 2);
    auto* totals = new QHBoxLayout;
    totals->addWidget(new QLabel(QStringLiteral("Use Tolerance :"), occurrence));
    ToleranceEdit = new QDoubleSpinBox(occurrence);
    ToleranceEdit->setRange(0, 100);
    totals->addWidget(ToleranceEdit);
    totals->addStretch();
    TotalLabel = new QLabel(QStringLiteral("Total Use : 0 %"), occurrence);
    totals->addWidget(TotalLabel);
    o->addLayout(totals);
    CheckFieldConstraints = new QCheckBox(QStringLiteral("Constraint polygons by field values"), occurrence);
    o->addWidget(CheckFieldConstraints);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(new QLabel(QStringLiteral("Field :"), occurrence));
    ComboField = new QComboBox(occurrence);
    fieldRow->addWidget(ComboField, 1);
    o->addLayout(fieldRow);
    ValueModel = new QStandardItemModel(0, 2, this);
    ValueModel->setHorizontalHeaderLabels({QStringLiteral("FieldValue"), QStringLiteral("PercentUsed")});
    ValueGrid = new QTableView(occurrence);
    ValueGrid->setModel(ValueModel);
    ValueGrid->setItemDelegateForColumn(1, new TPercentDelegate(ValueGrid));
    o->addWidget(ValueGrid, 1);
    auto* valueButtons = new QHBoxLayout;
    AddValueButton = new QPushButton(QStringLiteral("Add"), occurrence);
    DeleteValueButton = new QPushButton(QStringLiteral("Delete"), occurrence);
    SaveValueButton = new QPushButton(QStringLiteral("Save"), occurrence);
    CancelValueButton = new QPushButton(QStringLiteral("Cancel"), occurrence);
    for (QPushButton* button : {AddValueButton, DeleteValueButton, SaveValueButton, CancelValueButton})
        valueButtons->addWidget(button);
    o->addLayout(valueButtons);
    PageControl->addTab(occurrence, QStringLiteral("Spatial Occurrence"));

    auto* buttons = new QHBoxLayout;
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CalculateButton = new QPushButton(QStringLiteral("Calc&ulate"), this);
    StopButton = new QPushButton(QStringLiteral("&Stop"), this);
    StopButton->setEnabled(false);
    buttons->addWidget(HelpButton);
    buttons->addStretch();
    buttons->addWidget(CalculateButton);
    buttons->addWidget(StopButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);

    // Must exist before the editor's textChanged signal is connected and before the first
    // UpdateRunState, because that method reads this window's list and button.
    FunctionsForm = new TFunctionsForm(Editor, this);

    // Editor pop-up menu.
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew at each request, so its entries reflect the present text and run
    // state. Copy, Select All and Save As stay available during a run because they do not alter
    // the script.
    connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        const bool text = Editor->length() > 0 && !m_running;
        menu.addAction(QStringLiteral("Cut"), Editor, &QsciScintilla::cut)->setEnabled(text);
        menu.addAction(QStringLiteral("Copy"), Editor, &QsciScintilla::copy)->setEnabled(Editor->length() > 0);
        menu.addAction(QStringLiteral("Paste"), Editor, &QsciScintilla::paste)->setEnabled(!m_running);
        menu.addAction(QStringLiteral("Delete"), Editor, &QsciScintilla::removeSelectedText)->setEnabled(text);
        menu.addAction(QStringLiteral("Select All"), [this] { Editor->selectAll(); })->setEnabled(Editor->length() > 0);
        menu.addAction(QStringLiteral("&Undo"), Editor, &QsciScintilla::undo)->setEnabled(!m_running);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Load From File"), ActionOpen, &QAction::trigger)->setEnabled(!m_running);
        menu.addAction(QStringLiteral("Save As..."), ActionSaveAs, &QAction::trigger)->setEnabled(Editor->length() > 0);
        menu.addSeparator();
        menu.addAction(QStringLiteral("&About..."), [this] {
            QMessageBox::about(this, QStringLiteral("About"),
                               QStringLiteral("Point-pattern script engine: a Pascal subset with the simulation "
                                              "function library."));
        });
        menu.exec(Editor->mapToGlobal(at));
    });

    connect(ComboDistribution, &QComboBox::currentIndexChanged, this, [this] { TemplateChanged(); });
    // A new sample size is written into the script by generating the template again, which
    // replaces any edits made to it. User Defined is left out, since its template is a bare "end."
    // and would wipe the user's own script.
    connect(SpinSampleSize, &QSpinBox::valueChanged, this, [this] {
        if (ComboDistribution->currentIndex() != sdUserDefined) TemplateChanged();
    });
    connect(Editor, &QsciScintilla::textChanged, this, [this] { UpdateRunState(); });
    connect(CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(StopButton, &QPushButton::clicked, this, &TSimulatedDataForm::StopClick);
    connect(CloseButton, &QPushButton::clicked, this, [this] {
        if (!m_running) hide();
    });
    connect(HelpButton, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("simulatedpointpatterns.htm"));
    });
    connect(ActionOpen, &QAction::triggered, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                       QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
        if (!f.isEmpty()) LoadFromFile(f);
    });
    connect(ActionSaveAs, &QAction::triggered, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Telemetry Results Output File"), QString(),
                                                       QStringLiteral("Text (*.txt)"));
        if (!f.isEmpty()) SaveToFile(f);
    });
    // A script that has no file name yet is sent through Save As. Later saves go to the file last
    // loaded or saved.
    connect(ActionSave, &QAction::triggered, this, [this] {
        if (m_fileName.isEmpty()) ActionSaveAs->trigger();
        else SaveToFile(m_fileName);
    });
    connect(ActionCut, &QAction::triggered, Editor, &QsciScintilla::cut);
    connect(ActionCopy, &QAction::triggered, Editor, &QsciScintilla::copy);
    connect(ActionPaste, &QAction::triggered, Editor, &QsciScintilla::paste);
    connect(ActionUndo, &QAction::triggered, Editor, &QsciScintilla::undo);
    connect(ActionFunctionList, &QAction::triggered, this, [this] {
        FunctionsForm->show();
        FunctionsForm->raise();
    });
    connect(ActionShowProgress, &QAction::toggled, ProgressMemo, &QWidget::setVisible);

    // Polygon table edits: "Active" and "Percent Used" (the total stays at or below 100).
    connect(PolygonModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (m_filling) return;
        const int row = item->row();
        if (row < 0 || row >= int(m_rows.size())) return;
        if (item->column() == 0) {
            m_rows[std::size_t(row)].Active = item->checkState() == Qt::Checked;
        } else if (item->column() == 2) {
            // When the new percentage is refused, the cell still shows what was typed, so the
            // table is rebuilt from m_rows. That deletes the item passed to this handler, and
            // nothing may use it afterwards.
            if (!SetRowPercent(row, item->data(Qt::EditRole).toInt())) RefreshPolygonModel();
        }
        UpdateTotal();
    });
    // The field, the check box and the value table below describe the current polygon row, so they
    // are loaded again when that row changes.
    connect(PolygonGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { RefreshValues(); });
    connect(CheckFieldConstraints, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling) return;
        const int row = CurrentRow();
        if (row >= 0) SetRowFieldLimits(row, on, ComboField->currentText());
    });
    // The value rows belong to the field they were made for, so choosing another field discards
    // them. The comparison with the stored name keeps them when the same field is reported again.
    connect(ComboField, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        if (m_filling) return;
        const int row = CurrentRow();
        if (row >= 0 && m_rows[std::size_t(row)].FieldName != name) {
            m_rows[std::size_t(row)].FieldName = name;
            m_rows[std::size_t(row)].Values.clear();
            RefreshValues();
            UpdateTotal();
        }
    });
    connect(ValueModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (m_filling) return;
        const int row = CurrentRow();
        if (row < 0) return;
        auto& values = m_rows[std::size_t(row)].Values;
        // Guards against a table row that has no counterpart in the stored values.
        if (item->row() >= int(values.size())) return;
        if (item->column() == 0) values[std::size_t(item->row())].Value = item->text();
        else if (!SetValuePercent(item->row(), item->data(Qt::EditRole).toInt())) RefreshValues();
        UpdateTotal();
    });
    connect(AddValueButton, &QPushButton::clicked, this, [this] {
        // The next distinct value of the field without a row.
        const int row = CurrentRow();
        if (row < 0 || !m_rows[std::size_t(row)].Layer) return;
        TPolygonRow& r = m_rows[std::size_t(row)];
        TKVRShapeList* layer = r.Layer;
        const int field = layer->FieldNames().indexOf(r.FieldName);
        // Shapes are searched in layer order. If the field holds A, B, A, C and only A has a row,
        // B is added at 0 percent; the next click adds C.
        std::set<QString> used;
        for (const TValueRow& v : r.Values) used.insert(v.Value);
        for (int i = 0; i < layer->ShapeCount(); ++i) {
            const QString v = FieldText(layer->ShapeAt(i), field);
            if (!used.count(v)) {
                AddValueRow(v, 0);
                return;
            }
        }
        // When each value already has a row, an empty one is added for the user to type into.
        AddValueRow(QString(), 0);
    });
    connect(DeleteValueButton, &QPushButton::clicked, this, [this] {
        const int row = CurrentRow();
        const int value = ValueGrid->currentIndex().row();
        if (row < 0 || value < 0 || value >= int(m_rows[std::size_t(row)].Values.size())) return;
        m_rows[std::size_t(row)].Values.erase(m_rows[std::size_t(row)].Values.begin() + value);
        RefreshValues();
        UpdateTotal();
    });
    // Save keeps a copy of the value rows in memory, and Cancel goes back to that copy. Before the
    // first Save the copy is empty, so Cancel then clears the list.
    connect(SaveValueButton, &QPushButton::clicked, this, [this] {
        const int row = CurrentRow();
        if (row >= 0) m_rows[std::size_t(row)].Saved = m_rows[std::size_t(row)].Values;
    });
    connect(CancelValueButton, &QPushButton::clicked, this, [this] {
        const int row = CurrentRow();
        if (row < 0) return;
        m_rows[std::size_t(row)].Values = m_rows[std::size_t(row)].Saved;
        RefreshValues();
        UpdateTotal();
    });

    // The script library delivers its points here. The returned bool says whether the point was
    // accepted.
    m_library->Receiver = [this](double x, double y) { return AddDataPoint(x, y); };
    // Keeps the window responsive while the script runs on the same thread. It is also what lets a
    // click on Stop arrive, and it means that handlers can run in the middle of Calculate.
    m_engine->OnHook = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    UpdateRunState();
    resize(720, 560);
}

// The layer listeners hold a pointer to this window and must be removed before it goes. m_layer is
// null unless a layer has not been handed to the map, in which case it is still owned here.
TSimulatedDataForm::~TSimulatedDataForm() {
    WatchLayers(false);
    delete m_layer;
}

// Ignored during a run, because the polygon rows and the extent must not change under the script.
// Without a canvas the centres and ranges are zero and the polygon table becomes empty.
void TSimulatedDataForm::SetImage(TKVRGISImage* canvas) {
    if (m_running) return;
    m_canvas = canvas;
    XCenter = XRange = YCenter = YRange = 0;
    if (canvas) {
        const TDoubleRect r = canvas->Extent();
        // The templates use the centre and full width of the map: an extent from 100 to 300 gives
        // a centre of 200 and a range of 200. A script already in the editor is not changed by
        // this.
        XCenter = (r.XMin + r.XMax) / 2;
        XRange = std::fabs(r.XMax - r.XMin);
        YCenter = (r.YMin + r.YMax) / 2;
        YRange = std::fabs(r.YMax - r.YMin);
    }
    SyncRows();
}

// Layers may have been opened or closed while the window was hidden, so the rows are matched to
// the canvas again.
void TSimulatedDataForm::showEvent(QShowEvent* event) {
    if (!m_running) {
        PageControl->setCurrentIndex(0);
        SyncRows();
    }
    QDialog::showEvent(event);
}

// Calculate is still on the call stack when this event arrives during a run, so closing is refused
// until it has returned.
void TSimulatedDataForm::closeEvent(QCloseEvent* event) {
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// QDialog calls this for Escape, which does not pass through closeEvent first, so the run state
// has to be tested here too.
void TSimulatedDataForm::reject() {
    if (!m_running) QDialog::reject();
}

// Escape in the script editor closes the window as anywhere else in it, unless
// the editor has a completion list or call tip open for it to close.
bool TSimulatedDataForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !Editor->isListActive() &&
            !Editor->isCallTipActive()) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The polygon table follows the canvas: new polygon layers get a row, rows of
// layers no longer on the canvas go.
void TSimulatedDataForm::SyncRows() {
    std::vector<TKVRShapeList*> polygons;
    if (m_canvas)
        for (TKVRShapeList* l : m_canvas->ShapeLists)
            if (l && l->ShapeType == stPolygon) polygons.push_back(l);
    // Old rows are matched by address alone, without reading the layer, because it may no longer
    // exist. Rows whose Layer was set to null during a run go as well, since the list of polygons
    // holds no null.
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [&](const TPolygonRow& r) {
                                    return std::find(polygons.begin(), polygons.end(), r.Layer) == polygons.end();
                                }),
                 m_rows.end());
    // Rows already present are left as they are, which preserves their percentages and value rows
    // when other layers come and go.
    for (TKVRShapeList* l : polygons) {
        const bool known = std::any_of(m_rows.begin(), m_rows.end(), [l](const TPolygonRow& r) { return r.Layer == l; });
        if (known) continue;
        TPolygonRow r;
        r.Name = l->Name.left(250);
        r.ID = m_nextID++;
        r.Layer = l;
        m_rows.push_back(r);
    }
    RefreshPolygonModel();
    UpdateTotal();
}

// Rebuilds the whole table from m_rows, so items obtained from the model earlier are invalid
// afterwards.
void TSimulatedDataForm::RefreshPolygonModel() {
    m_filling = true;
    PolygonModel->setRowCount(0);
    for (const TPolygonRow& r : m_rows) {
        auto* active = new QStandardItem;
        active->setCheckable(true);
        active->setCheckState(r.Active ? Qt::Checked : Qt::Unchecked);
        active->setEditable(false);
        auto* name = new QStandardItem(r.Name);
        name->setEditable(false);
        auto* percent = new QStandardItem;
        percent->setData(r.Share(), Qt::EditRole);
        // With field limits on, the number shown is the sum of the value rows and can be changed
        // only through them.
        percent->setEditable(!r.FieldLimits);
        PolygonModel->appendRow({active, name, percent});
    }
    // The flag is a plain bool, not a counter, and RefreshValues clears it when it ends. It is
    // therefore called after the filling here is complete.
    m_filling = false;
    RefreshValues();
}

// When no table row is current, the first one stands in, so the lower half of the page still has a
// row to work on. The result is -1 only when there are no rows.
int TSimulatedDataForm::CurrentRow() const {
    const int row = PolygonGrid->currentIndex().row();
    if (row >= 0 && row < int(m_rows.size())) return row;
    return m_rows.empty() ? -1 : 0;
}

// The flag is essential here: clearing and refilling ComboField reports other field names, and its
// handler would take them for the user's choice and erase the row's values.
void TSimulatedDataForm::RefreshValues() {
    m_filling = true;
    ValueModel->setRowCount(0);
    ComboField->clear();
    const int row = CurrentRow();
    if (row >= 0) {
        const TPolygonRow& r = m_rows[std::size_t(row)];
        if (r.Layer) ComboField->addItems(r.Layer->FieldNames());
        ComboField->setCurrentIndex(ComboField->findText(r.FieldName));
        CheckFieldConstraints->setChecked(r.FieldLimits);
        for (const TValueRow& v : r.Values) {
            auto* percent = new QStandardItem;
            percent->setData(v.Percent, Qt::EditRole);
            ValueModel->appendRow({new QStandardItem(v.Value), percent});
        }
    } else {
        CheckFieldConstraints->setChecked(false);
    }
    m_filling = false;
}

// Active is not considered, so a row that is switched off still keeps its part of the 100 percent.
int TSimulatedDataForm::TotalPercent() const {
    int total = 0;
    for (const TPolygonRow& r : m_rows) total += r.Share();
    return total;
}

void TSimulatedDataForm::UpdateTotal() { TotalLabel->setText(QStringLiteral("Total Use : %1 %").arg(TotalPercent())); }

// Returns false for a row that does not exist or a percentage that does not fit. Numbers outside 0
// to 100 are brought into that range first, without a message.
bool TSimulatedDataForm::SetRowPercent(int row, int percent) {
    if (row < 0 || row >= int(m_rows.size())) return false;
    TPolygonRow& r = m_rows[std::size_t(row)];
    percent = std::clamp(percent, 0, 100);
    // The row's present share is taken out before the new one is added. With rows of 30 and 50,
    // raising the first to 50 gives 80 - 30 + 50 = 100 and passes, while 60 gives 110 and is
    // refused.
    if (TotalPercent() - r.Share() + percent > 100) {
        ReportError(kTotalError);
        return false;
    }
    r.Percent = percent;
    // The table cell is written under the flag, so that itemChanged does not call this method
    // again.
    if (!m_filling) {
        m_filling = true;
        if (QStandardItem* item = PolygonModel->item(row, 2)) item->setData(percent, Qt::EditRole);
        m_filling = false;
    }
    UpdateTotal();
    return true;
}

// Works on the current polygon row. The percentage of a value is a part of the whole sample, not
// of the row's share.
bool TSimulatedDataForm::SetValuePercent(int valueRow, int percent) {
    const int row = CurrentRow();
    if (row < 0) return false;
    TPolygonRow& r = m_rows[std::size_t(row)];
    if (valueRow < 0 || valueRow >= int(r.Values.size())) return false;
    percent = std::clamp(percent, 0, 100);
    if (TotalPercent() - r.Values[std::size_t(valueRow)].Percent + percent > 100) {
        ReportError(kTotalError);
        return false;
    }
    r.Values[std::size_t(valueRow)].Percent = percent;
    // One change shows in two places: the value's own cell and the row's share in the polygon
    // table. Both are updated under the flag, and a cell that does not exist yet is passed over.
    m_filling = true;
    if (QStandardItem* item = PolygonModel->item(row, 2)) item->setData(r.Share(), Qt::EditRole);
    if (QStandardItem* item = ValueModel->item(valueRow, 1)) item->setData(percent, Qt::EditRole);
    m_filling = false;
    UpdateTotal();
    return true;
}

TKVRShapeList* TSimulatedDataForm::RowLayer(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].Layer : nullptr;
}

int TSimulatedDataForm::RowUseCount(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].UseCount : 0;
}

// The total needs no update, because a row's share does not depend on whether it is active.
void TSimulatedDataForm::SetRowActive(int row, bool active) {
    if (row < 0 || row >= int(m_rows.size())) return;
    m_rows[std::size_t(row)].Active = active;
    RefreshPolygonModel();
}

void TSimulatedDataForm::SetRowFieldLimits(int row, bool on, const QString& fieldName) {
    if (row < 0 || row >= int(m_rows.size())) return;
    TPolygonRow& r = m_rows[std::size_t(row)];
    r.FieldLimits = on;
    // Values listed for one field have no meaning for another, so they are dropped when the name
    // differs.
    if (r.FieldName != fieldName) r.Values.clear();
    r.FieldName = fieldName;
    // The values take the row's share: a total above 100 is refused.
    if (TotalPercent() > 100) {
        r.FieldLimits = false;
        ReportError(kTotalError);
    }
    RefreshPolygonModel();
    UpdateTotal();
}

// The new row starts at 0 percent and then asks for its percentage through SetValuePercent, so the
// limit of 100 is checked in one place.
void TSimulatedDataForm::AddValueRow(const QString& value, int percent) {
    const int row = CurrentRow();
    if (row < 0) return;
    TPolygonRow& r = m_rows[std::size_t(row)];
    r.Values.push_back({value, 0, 0});
    if (!SetValuePercent(int(r.Values.size()) - 1, percent)) {
        // Kept at 0 percent.
    }
    // The value table has no line for the new row until this call, so it has to follow the
    // push_back above.
    RefreshValues();
    m_filling = true;
    if (QStandardItem* item = PolygonModel->item(row, 2)) item->setData(r.Share(), Qt::EditRole);
    m_filling = false;
    UpdateTotal();
}

// ---- Templates -------------------------------------------------------------------------

QString TSimulatedDataForm::TemplateText(int distribution) const {
    using script::ScriptNumber;
    const QString n = QString::number(SpinSampleSize->value());
    // Builds a script with one call, in which the sample size is the last argument. The numbers go
    // through ScriptNumber so that they are written in the form the script language reads.
    auto call = [&](const QString& comment, const QString& name, const std::vector<long double>& values) {
        QStringList args;
        for (long double v : values) args << ScriptNumber(v);
        args << n;
        return QStringList{comment, QString(), QStringLiteral("begin"),
                           QStringLiteral("  %1(%2);").arg(name, args.join(QStringLiteral(", "))), QStringLiteral("end.")}
            .join(QLatin1Char('\n'));
    };
    const long double xc = XCenter, xr = XRange, yc = YCenter, yr = YRange;
    switch (distribution) {
    case sdUniform:
        return call(QStringLiteral("// Parameters = X Center, X Range, Y Center, Y Range, Sample Size"),
                    QStringLiteral("RandomUniformPoints"), {xc, xr, yc, yr});
    // A fifth of the range as standard deviation puts the edges of the map 2.5 deviations from the
    // mean: a range of 100 gives 20, with the edges 50 away.
    case sdNormal:
        return call(QStringLiteral("// Parameters = X Mean, X Standard Deviation, Y Mean, Y Standard Deviation, Sample Size"),
                    QStringLiteral("RandomNormalPoints"), {xc, xr / 5, yc, yr / 5});
    case sdTriangle:
        return call(QStringLiteral("// Parameters = X Mean, X Range, Y Mean, Y Range, Sample Size"),
                    QStringLiteral("RandomTrianglePoints"), {xc, xr, yc, yr});
    case sdExponential:
        return call(QStringLiteral("// Parameters = X Mean, X Range, Y Mean, Y Range, Sample Size"),
                    QStringLiteral("RandomExponentialPoints"), {xc, xr / 5, yc, yr / 5});
    // The shape factor is the square of half the range, so a range of 100 gives 50 * 50 = 2500.
    case sdEpanechnikov:
        return call(QStringLiteral("// Parameters = X Mean, X Shape Factor, Y Mean, Y Shape Factor,Sample Size"),
                    QStringLiteral("RandomEpanechnikovPoints"), {xc, (xr / 2) * (xr / 2), yc, (yr / 2) * (yr / 2)});
    // The cluster deviation is taken from the X range alone: a range of 100 gives 5. The mean
    // cluster size starts at 10 points.
    case sdClusters:
        return call(QStringLiteral("// Parameters = X Center, X Range, Y Center, Y Range, Cluster Standard Deviation, "
                                   "Cluster Mean Size, Sample Size"),
                    QStringLiteral("RandomClusterPoints"), {xc, xr, yc, yr, xr / 20, 10});
    case sdWalk:
        return call(QStringLiteral("// Parameters = X Center, X Range, Y Center, Y Range, Error Standard Deviation, Sample Size"),
                    QStringLiteral("RandomWalkPoints"), {xc, xr, yc, yr, xr / 5});
    // Written out separately because the array comes after the sample size and has to be declared
    // and filled before the call. A higher order needs a longer array and one more assignment for
    // each constant.
    case sdAutoregressive:
        return QStringList{
            QStringLiteral("// Parameters = X Center, X Range, Y Center, Y Range, Error Standard Deviation, Sample Size, "
                           "Array of Constants"),
            QStringLiteral("// Array of Constants : [0.98] is a first order process"),
            QStringLiteral("//                      [0.71, 0.25] is a second order process"),
            QStringLiteral("//                      [0.65, 0.15, 0.05] is a third order process, etc..."),
            QString(),
            QStringLiteral("var"),
            QStringLiteral("  AnArray : TArrayOfDouble;"),
            QStringLiteral("begin"),
            QStringLiteral("  SetArrayLength(AnArray, 1);"),
            QStringLiteral("  AnArray[0] := 0.98;"),
            QStringLiteral("  RandomAutoregressivePoints(%1, %2, %3, %4, %5, %6, AnArray);")
                .arg(ScriptNumber(xc), ScriptNumber(xr), ScriptNumber(yc), ScriptNumber(yr), ScriptNumber(xr / 10), n),
            QStringLiteral("end.")}
            .join(QLatin1Char('\n'));
    default: return QStringLiteral("end.");
    }
}

// Replaces the whole text of the editor, including changes the user has made. During a run the
// text is left alone.
void TSimulatedDataForm::TemplateChanged() {
    if (m_running) return;
    Editor->setText(TemplateText(ComboDistribution->currentIndex()));
}

void TSimulatedDataForm::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ReportError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
        return;
    }
    const QByteArray bytes = file.read(16 * 1024 * 1024);
    m_filling = true;
    // A change of the index runs TemplateChanged, which writes a bare template into the editor.
    // The text of the file therefore has to be set after this step.
    ComboDistribution->setCurrentIndex(sdUserDefined);
    m_filling = false;
    Editor->setText(QString::fromUtf8(bytes));
    Editor->setCursorPosition(0, 0);
    m_fileName = fileName;
}

// The file name is remembered only after the write has succeeded, so a failed Save As does not
// redirect later saves.
bool TSimulatedDataForm::SaveToFile(const QString& fileName) {
    QString error;
    if (!WriteFileAtomically(fileName, Editor->text().toUtf8(), error)) {
        ReportError(error);
        return false;
    }
    m_fileName = fileName;
    return true;
}

// ---- Running -------------------------------------------------------------------------------

void TSimulatedDataForm::UpdateRunState() {
    // Called at the start and end of a run and whenever the text changes, since an empty script
    // cannot be calculated.
    CalculateButton->setEnabled(!m_running && Editor->length() > 0);
    StopButton->setEnabled(m_running);
    Editor->setReadOnly(m_running);
    ComboDistribution->setEnabled(!m_running);
    SpinSampleSize->setEnabled(!m_running);
    SpinRepeat->setEnabled(!m_running);
    CloseButton->setEnabled(!m_running);
    PolygonGrid->setEnabled(!m_running);
    ValueGrid->setEnabled(!m_running);
    // Save, Save As and Copy are not in this list because they only read the script.
    for (QAction* a : {ActionOpen, ActionCut, ActionPaste, ActionUndo}) a->setEnabled(!m_running);
    FunctionsForm->InsertButton->setEnabled(!m_running && FunctionsForm->ListView->currentRow() >= 0);
}

void TSimulatedDataForm::AppendProgress(const QString& text) { ProgressMemo->appendPlainText(text); }

void TSimulatedDataForm::MoveCaret(int line, int column) {
    if (line > 0) Editor->setCursorPosition(line - 1, std::max(0, column - 1));
    ProgressMemo->show();
    ActionShowProgress->setChecked(true);
    Editor->setFocus();
}

// Needs at least one active row and a total above zero. Otherwise points are taken wherever they
// fall, and the layer gets no Polygon field.
bool TSimulatedDataForm::ConstraintsInForce() const {
    const bool active = std::any_of(m_rows.begin(), m_rows.end(), [](const TPolygonRow& r) { return r.Active; });
    return active && TotalPercent() > 0;
}

// "Random" is put in front only where the name lacks it: "Normal" becomes "Random Normal 4", while
// "Random Walk" becomes "Random Walk 4". The number keeps rising over the life of the window,
// counting failed runs too.
QString TSimulatedDataForm::LayerName() const {
    const QString text = ComboDistribution->currentText();
    if (text.contains(QStringLiteral("random"), Qt::CaseInsensitive)) return QStringLiteral("%1 %2").arg(text).arg(m_runCounter);
    return QStringLiteral("Random %1 %2").arg(text).arg(m_runCounter);
}

// The constraint layers are watched while a run lasts: a layer closed meanwhile
// ends the run instead of leaving a dangling reference.
void TSimulatedDataForm::WatchLayers(bool on) {
    // Existing listeners are removed before new ones are added, so a layer is not watched twice. A
    // null entry stands for a layer that has gone and must not be called.
    for (auto& [layer, key] : m_listeners)
        if (layer) layer->RemoveShapeListener(key);
    m_listeners.clear();
    if (!on) return;
    for (TPolygonRow& r : m_rows) {
        if (!r.Layer) continue;
        TKVRShapeList::TShapeListener listener;
        // Runs while the layer is closing. It only clears pointers and sets a flag; the rows
        // themselves stay in place, since PointMeetsOccurrence may be used again before Calculate
        // tidies up.
        listener.LayerGone = [this](TKVRShapeList* gone) {
            for (TPolygonRow& row : m_rows)
                if (row.Layer == gone) {
                    row.Layer = nullptr;
                    m_layerGone = true;
                }
            // Clearing the entry keeps the later removal of listeners from calling a layer that no
            // longer exists.
            for (auto& entry : m_listeners)
                if (entry.first == gone) entry.first = nullptr;
        };
        m_listeners.push_back({r.Layer, r.Layer->AddShapeListener(listener)});
    }
}

// Decides whether a point may be kept, and counts it if so. The first active row with a polygon
// under the point settles the matter, so the order of the rows counts where layers overlap.
// polygonIndex is -1 when no such polygon was found.
bool TSimulatedDataForm::PointMeetsOccurrence(double x, double y, int& polygonIndex) {
    polygonIndex = -1;
    // An exception is used because returning false would merely refuse this one point and let the
    // script go on.
    if (m_layerGone) throw script::TScriptRuntimeError(QStringLiteral("A constraint layer was closed during the run"));
    const double size = std::max(1, SpinSampleSize->value());
    const double tolerance = ToleranceEdit->value();
    for (TPolygonRow& r : m_rows) {
        if (!r.Active || !r.Layer) continue;
        const int found = r.Layer->FindPolygonAt(-1, -1, x, y);
        if (found < 0) continue;
        polygonIndex = found;
        if (!r.FieldLimits) {
            // With a sample of 200, 25 percent and no tolerance, 50 points are taken: at the next
            // one 50 * 100 / 200 = 25 is no longer below the limit. A tolerance of 1 raises that
            // to 52 points.
            if (r.UseCount * 100.0 / size >= r.Percent + tolerance) return false;
            ++r.UseCount;
            return true;
        }
        // The row's share is handed on to the value of the polygon's field.
        const int field = r.Layer->FieldNames().indexOf(r.FieldName);
        // The value is compared as text and must match exactly. If the field is not in the layer,
        // the text is empty and matches a value row that is empty.
        const QString value = FieldText(r.Layer->ShapeAt(found), field);
        for (TValueRow& v : r.Values) {
            if (v.Value != value) continue;
            // The quota of a value is measured against the whole sample: 10 percent of 200 points
            // allows 20, whatever the other values of the row receive.
            if (v.UseCount * 100.0 / size >= v.Percent + tolerance) return false;
            ++v.UseCount;
            ++r.UseCount;
            return true;
        }
        return false;  // a value without a row takes no points
    }
    // Points outside the active polygons share what the rows leave over. With a total of 60, a
    // sample of 200 and no tolerance, the limit is 40 percent, or 80 points; a tolerance of 5
    // makes it 45 percent, or 90 points.
    int sum = TotalPercent();
    if (m_outsideCount * 100.0 / size < 100 - (sum - tolerance)) {
        ++m_outsideCount;
        return true;
    }
    return false;
}

// Returns false when the polygon quotas refuse the point, which then leaves no trace in the layer.
// Without constraints the sample size is not enforced here, so a script may add more points than
// that.
bool TSimulatedDataForm::AddDataPoint(double x, double y) {
    if (!m_layer) return true;  // no run: accepted, nothing kept
    int polygon = -1;
    if (m_constraints) {
        // The quotas are reckoned on "Sample Size :" points.
        if (m_accepted >= m_sampleSize)
            throw script::TScriptRuntimeError(
                QStringLiteral("The constraints are reckoned on a sample of %1 points; no more points can be added").arg(m_sampleSize));
        if (!PointMeetsOccurrence(x, y, polygon)) return false;
    }
    auto* shape = new TKVRPointShape(m_layer);
    shape->SetXY(x, y);
    // The indices follow the order in which Calculate creates the fields. Item numbers start at 0
    // because the counter is raised afterwards.
    shape->SetFieldValue(0, m_accepted);
    shape->SetFieldValue(1, x);
    shape->SetFieldValue(2, y);
    // This field exists only in layers made under constraints. It holds -1 for a point accepted
    // outside the active polygons.
    if (m_constraints) shape->SetFieldValue(3, polygon);
    ++m_accepted;
    return true;
}

// Arrives through the engine's hook while Calculate is waiting in Run. It only asks the engine to
// stop; Calculate does the cleaning up when Run returns.
void TSimulatedDataForm::StopClick() {
    if (!m_running) return;
    m_engine->Stop();
}

// Returns true only if the script compiled and each repeat was carried through. Layers added by
// earlier repeats stay on the map when a later one fails.
bool TSimulatedDataForm::Calculate() {
    if (m_running) return false;
    // The edits check the limit, but Cancel or switching field limits off can bring back older
    // percentages that no longer fit. If Cancel restores 50 after another row was raised to 80,
    // the total is 130.
    if (TotalPercent() > 100) {
        ReportError(kTotalError);
        return false;
    }
    // The map can be closed while the script runs and events are processed. QPointer then turns
    // null, where a plain pointer would be left dangling.
    QPointer<TKVRGISImage> canvas = m_canvas;
    // Set before the engine is touched, so a second click on Calculate that arrives through the
    // hook returns at once.
    m_running = true;
    UpdateRunState();
    ProgressMemo->clear();
    AppendProgress(QStringLiteral("Compiling..."));
    // The library's functions are registered before compiling, so that the script can refer to
    // them.
    m_library->Register(*m_engine);
    // The statements a run may execute: the "Step Limit" setting (10^10 unless set).
    const double limit = ProgramIniFile().ReadFloat(QStringLiteral("Simulated Data"), QStringLiteral("Step Limit"), 1e10);
    // A setting that is not finite falls back to 1e10, and others are brought into 1 to 9e18. That
    // upper bound still fits a signed 64-bit integer, whose largest value is about 9.22e18, so the
    // conversion is well defined.
    m_engine->StepLimit = std::int64_t(std::clamp(std::isfinite(limit) ? limit : 1e10, 1.0, 9e18));
    bool ok = false;
    if (!m_engine->Compile(Editor->text())) {
        for (const QString& m : m_engine->Messages()) AppendProgress(m);
        AppendProgress(QStringLiteral("Compiling failed"));
        MoveCaret(m_engine->ErrorPosition().Line, m_engine->ErrorPosition().Column);
    } else {
        AppendProgress(QStringLiteral("Compiled succesfully"));
        ok = true;
        m_layerGone = false;
        // Watching starts before the first run and covers all repeats, as a layer can be closed
        // whenever the hook processes events.
        WatchLayers(true);
        for (int run = 0; run < SpinRepeat->value(); ++run) {
            // The quotas apply to one layer at a time, so the counters start from zero in each
            // repeat.
            for (TPolygonRow& r : m_rows) {
                r.UseCount = 0;
                for (TValueRow& v : r.Values) v.UseCount = 0;
            }
            m_accepted = 0;
            m_outsideCount = 0;
            m_sampleSize = SpinSampleSize->value();
            // Fixed once for the repeat, because the fields of the new layer and the writing of
            // field 3 in AddDataPoint must agree.
            m_constraints = ConstraintsInForce();
            ++m_runCounter;
            // From here until it is handed over or deleted, the layer belongs to this window. A
            // non-null m_layer is also what makes AddDataPoint store points.
            m_layer = new TKVRShapeList();
            m_layer->ShapeType = stPoint;
            m_layer->Name = LayerName();
            m_layer->FileName = m_layer->Name;
            // AddDataPoint writes by position, so the order of these names must match its indices
            // 0 to 3.
            QStringList fields{QStringLiteral("Item"), QStringLiteral("X"), QStringLiteral("Y")};
            if (m_constraints) fields << QStringLiteral("Polygon");
            for (const QString& name : fields) {
                TKVRDataField* f = m_layer->Table()->NewField();
                f->SetName(name);
                f->SetFieldType(ftFloat);
                f->SetWidth(15);
            }
            const bool ran = m_engine->Run();
            if (ran && !canvas) AppendProgress(QStringLiteral("The map was closed during the run."));
            if (ran && canvas) {
                // The extent is worked out from the finished points before the layer reaches the
                // map.
                m_layer->RecalcExtent();
                canvas->AddShapeList(m_layer);
                m_lastLayer = m_layer;
                // The map holds the layer now. Clearing the pointer keeps the destructor from
                // deleting it and makes AddDataPoint ignore points until the next repeat.
                m_layer = nullptr;
                if (OnRepaint) OnRepaint();
                AppendProgress(QStringLiteral("Succesfully executed"));
                continue;
            }
            // Reached when the script failed or was stopped, or when the map has gone. The
            // incomplete layer is discarded, and the remaining repeats are skipped.
            delete m_layer;
            m_layer = nullptr;
            ok = false;
            // A stop by the user is tested before the error branch, so it is reported as such and
            // the caret is not moved to an error position.
            if (m_engine->Stopped()) {
                AppendProgress(QStringLiteral("Process stopped."));
                ProgressMemo->show();
                break;
            }
            if (!ran) {
                AppendProgress(m_engine->ErrorText());
                MoveCaret(m_engine->ErrorPosition().Line, m_engine->ErrorPosition().Column);
            }
            break;
        }
        // The listeners are taken off before SyncRows may drop the rows they were made for.
        WatchLayers(false);
        // Rows of layers closed during the run go.
        if (m_layerGone) SyncRows();
    }
    // The lock is lifted after the rows have been tidied, and UpdateRunState then makes the
    // controls usable again.
    m_running = false;
    UpdateRunState();
    return ok;
}
