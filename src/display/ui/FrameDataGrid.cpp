/*
 * Builds the data pane: a command bar, the grid of a bound table and a record navigator, plus the
 * commands that search, print, chart and summarise the grid's data. Bar commands run through their
 * QAction, with one replaceable connection per action, so a host can put its own command in place
 * of a built-in one. Grid moves, table changes and clipboard changes end in UpdateNavigator, which
 * sets the counter and the state of the dependent buttons. Rows are counted from 0 in the grid and
 * from 1 in the navigator. The small dialogs for choosing statistics and listing import errors are
 * here too.
 */
#include "display/ui/FrameDataGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "data/KVRDbf.h"
#include "display/SummaryStatistics.h"
#include "display/ChartModel.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/ChartsFloatingUnit.h"
#include "display/ui/ResultsForm.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

namespace {
// The openers are shared by all frames. The static lives inside the function so that it exists at
// the first call, even when a tool registers itself during static initialisation. Sort uses slot
// 1, any other tool slot 0.
TFrameKVRData::TTableToolOpener& TableToolOpener(TFrameKVRData::TTableTool tool) {
    static TFrameKVRData::TTableToolOpener openers[2];
    return openers[tool == TFrameKVRData::ttSort ? 1 : 0];
}
} // namespace

// Replaces an earlier opener of the same tool. A frame enables its Filter and Sort buttons from
// what is registered while it is being constructed, so registering later does not enable the
// buttons of existing frames.
void TFrameKVRData::RegisterTableTool(TTableTool tool, TTableToolOpener opener) {
    TableToolOpener(tool) = std::move(opener);
}

TFrameKVRData::TFrameKVRData(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameKVRData"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar);
    // Each command is an action on the bar: its button runs it, and when the
    // pane is too narrow for the button the bar's overflow menu lists it.
    auto tool = [this](const QString& caption, const QString& hint, bool enabled = true) {
        auto* action = new QAction(caption, ToolBar);
        action->setToolTip(hint.isEmpty() ? caption : hint);
        action->setEnabled(enabled);
        ToolBar->addAction(action);
        // The bar makes a QToolButton for the action and sets the action as the button's default
        // action. ToolAction() relies on that to get from a button back to its command.
        auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(action));
        Q_ASSERT(b);
        b->setAutoRaise(true);
        return b;
    };
    ToolButtonCopy = tool(QStringLiteral("Copy"), {}, false);
    ToolButtonCut = tool(QStringLiteral("Cut"), {}, false);
    ToolButtonPaste = tool(QStringLiteral("Paste"), {}, false);
    ToolButtonUndo = tool(QStringLiteral("Undo"), {}, false);
    ToolButtonEdit = tool(QStringLiteral("Edit"), {});
    ToolButtonSaveAs = tool(QStringLiteral("Save"), QStringLiteral("Save As"));
    ToolButtonPrint = tool(QStringLiteral("Print"), QStringLiteral("Print"));
    ToolButtonSearch = tool(QStringLiteral("Search"), {});
    ToolButtonFilter = tool(QStringLiteral("Filter"), {}, bool(TableToolOpener(ttFilter)));
    ToolButtonSort = tool(QStringLiteral("Sort"), {}, bool(TableToolOpener(ttSort)));
    ToolButtonChart = tool(QStringLiteral("Chart"), QStringLiteral("Chart"));
    ToolButtonSum = tool(QStringLiteral("Sum"), QStringLiteral("Statistics"));
    ToolButtonPreferences = tool(QStringLiteral("Grid"), QStringLiteral("Preferences"));
    ToolButtonUser1 = tool(QString(), {});
    ToolButtonUser2 = tool(QString(), {});
    ToolButtonUser3 = tool(QString(), {});
    // These start hidden through their actions; SetToolButtonVisible brings one back.
    for (QToolButton* hidden : {ToolButtonPreferences, ToolButtonUser1, ToolButtonUser2, ToolButtonUser3})
        SetToolButtonVisible(hidden, false);

    DataGrid = new TKVRDataGrid(this);
    DataGrid->setObjectName(QStringLiteral("DataGrid"));
    DataGrid->SetAutoSizeColumns(true);
    DataGrid->SetColorEven(clInfoBk);
    DataGrid->SetColorEvenRows(true);
    DataGrid->DecimalDigits = 2;
    DataGrid->DefaultStrFieldSize = 30;
    DataGrid->SetFlat(true);
    DataGrid->SetFixedColDisplay(fdFromFile);
    DataGrid->SetFixedRowDisplay(fdNone);
    DataGrid->FocusCell().SetBoundary(true);
    DataGrid->FocusCell().SetBoundaryColor(clRed);
    DataGrid->FocusCell().SetColor(clBackground);
    DataGrid->FocusCell().SetTextColor(clHighlightText);
    DataGrid->SetSelectedColor(clBackground);
    DataGrid->SetSelectedText(clHighlightText);
    // The cursor belongs on the viewport, the child widget that lies under the mouse in a scroll
    // area.
    DataGrid->viewport()->setCursor(GridCursor(crSheetRow));
    layout->addWidget(DataGrid, 1);

    RecordNavigator = new QWidget(this);
    RecordNavigator->setObjectName(QStringLiteral("RecordNavigator"));
    auto* navigator = new QHBoxLayout(RecordNavigator);
    navigator->setContentsMargins(2, 2, 2, 2);
    auto speed = [this, navigator](const QString& caption, const QString& hint) {
        auto* b = new QToolButton(RecordNavigator);
        b->setText(caption);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        navigator->addWidget(b);
        return b;
    };
    SpeedButtonFirst = speed(QStringLiteral("|<"), QStringLiteral("First Record"));
    SpeedButtonFirst->setEnabled(false);
    EditCurrentRecord = new QLineEdit(RecordNavigator);
    EditCurrentRecord->setMaximumWidth(80);
    // A validator without limits still lets negative numbers through; GoToTypedRecord ignores
    // those and zero.
    EditCurrentRecord->setValidator(new QIntValidator(EditCurrentRecord));
    navigator->addWidget(EditCurrentRecord);
    navigator->addWidget(new QLabel(QStringLiteral("of"), RecordNavigator));
    EditRecordCount = new QLineEdit(RecordNavigator);
    EditRecordCount->setReadOnly(true);
    EditRecordCount->setMaximumWidth(80);
    navigator->addWidget(EditRecordCount);
    SpeedButtonLast = speed(QStringLiteral(">|"), QStringLiteral("Last Record"));
    SpeedButtonAddRecord = speed(QStringLiteral("+^"), QStringLiteral("Add Record Above"));
    SpeedButtonInsertRecordBelow = speed(QStringLiteral("+v"), QStringLiteral("Add Record Below"));
    SpeedButtonRecordDelete = speed(QStringLiteral("-"), QStringLiteral("Delete Records"));
    SpeedButtonInsertColumn = speed(QStringLiteral("+|"), QStringLiteral("Insert Column"));
    // It has no command of its own: it stays disabled unless a host gives it one.
    SpeedButtonInsertColumn->setEnabled(false);
    navigator->addStretch();
    layout->addWidget(RecordNavigator);

    FontDialog = new QFontDialog(this);
    FontDialog->setObjectName(QStringLiteral("FontDialog"));
    ActionFont = new QAction(QStringLiteral("&Font..."), this);
    DataGrid->addAction(ActionFont);
    // With this policy a right click on the grid lists the grid's own actions, which is why
    // ActionFont is added to it and not to the bar.
    DataGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(ActionFont, &QAction::triggered, this, &TFrameKVRData::FontClick);

    // The opener is looked up at the click, not stored in the command, so the one registered last
    // is used. The navigator is refreshed afterwards because a tool may have changed the rows or
    // the current cell.
    for (auto [button, kind] : {std::pair{ToolButtonFilter, ttFilter}, std::pair{ToolButtonSort, ttSort}})
        SetToolCommand(button, this, [this, kind = kind] {
            if (const TTableToolOpener& open = TableToolOpener(kind)) {
                open(*this);
                UpdateNavigator(DataGrid->DataRow() + 1);
            }
        });
    // The refresh after each editing command also brings the Undo button up to date, which a
    // change of cell contents alone might not do.
    SetToolCommand(ToolButtonCopy, this, [this] { DataGrid->CopyToClipboard(); UpdateNavigator(DataGrid->DataRow() + 1); });
    SetToolCommand(ToolButtonCut, this, [this] { DataGrid->CutToClipboard(); UpdateNavigator(DataGrid->DataRow() + 1); });
    SetToolCommand(ToolButtonPaste, this, [this] { DataGrid->PasteFromClipboard(); UpdateNavigator(DataGrid->DataRow() + 1); });
    SetToolCommand(ToolButtonUndo, this, [this] { DataGrid->Undo(); UpdateNavigator(DataGrid->DataRow() + 1); });
    SetToolCommand(ToolButtonEdit, this, [this] { DataGrid->EditCell(); });
    SetToolCommand(ToolButtonPrint, this, [this] { PrintPreview(); });
    SetToolCommand(ToolButtonSearch, this, [this] { search(); });
    SetToolCommand(ToolButtonChart, this, [this] { ChartSelection(); });
    SetToolCommand(ToolButtonSum, this, [this] { SummaryStatistics(); });
    connect(SpeedButtonFirst, &QToolButton::clicked, this, &TFrameKVRData::FirstRecord);
    connect(SpeedButtonLast, &QToolButton::clicked, this, &TFrameKVRData::LastRecord);
    connect(SpeedButtonAddRecord, &QToolButton::clicked, this, &TFrameKVRData::AddRecordAbove);
    connect(SpeedButtonInsertRecordBelow, &QToolButton::clicked, this, &TFrameKVRData::AddRecordBelow);
    connect(SpeedButtonRecordDelete, &QToolButton::clicked, this, &TFrameKVRData::DeleteRecords);
    // textEdited comes only from the user's typing. The setText in UpdateNavigator does not emit
    // it, so showing a record number never counts as a request to go there.
    connect(EditCurrentRecord, &QLineEdit::textEdited, this, &TFrameKVRData::GoToTypedRecord);
    connect(DataGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { UpdateNavigator(current.isValid() ? current.row() + 1 : 0); });
    // Paste depends on the clipboard holding text, which can change in another program while the
    // grid stays as it is.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateNavigator(DataGrid->DataRow() + 1); });
    // The counter follows the rows the grid shows, however they come and go (a
    // layer filled after it was bound, rows added, deleted or filtered). A
    // removed row's record leaves the table once the removal is done.
    TKVRDataGridModel* model = DataGrid->GridModel();
    const auto follow = [this] { UpdateNavigator(DataGrid->DataRow() + 1); };
    connect(model, &QAbstractItemModel::modelReset, this, follow);
    connect(model, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, follow, Qt::QueuedConnection);
    // The grid's callback is a single slot: assigning another function to it later takes this
    // refresh away. Without a bound table the counter is given 0.
    DataGrid->OnSetDataFields = [this](TKVRDataGrid*) { UpdateNavigator(DataGrid->BoundTable() ? DataGrid->DataRow() + 1 : 0); };
    // Sets the first state of counter and buttons, as no signal has arrived yet.
    UpdateNavigator(0);
}

TFrameKVRData::~TFrameKVRData() {
    // The grid lets its table go as it is destroyed: the counter no longer follows.
    disconnect(DataGrid->GridModel(), nullptr, this, nullptr);
}

// Works for the bar's buttons, whose default action is their command. A null button or one without
// a default action gives null, and the setters below then do nothing.
QAction* TFrameKVRData::ToolAction(QToolButton* button) { return button ? button->defaultAction() : nullptr; }

// Visibility is set on the action because a toolbar lays out its buttons by their actions; hiding
// the button widget itself would not last.
void TFrameKVRData::SetToolButtonVisible(QToolButton* button, bool visible) {
    if (QAction* action = ToolAction(button)) action->setVisible(visible);
}

// Enabling the action changes both the button and its entry in the overflow menu.
void TFrameKVRData::SetToolButtonEnabled(QToolButton* button, bool enabled) {
    if (QAction* action = ToolAction(button)) action->setEnabled(enabled);
}

// Gives the button one command in place of the one it had. The earlier connection is cut first;
// otherwise a click would run both. The connection also ends when context is destroyed, so a host
// should pass an object that lives as long as whatever the command uses. The command must not be
// empty, since it is called without a test.
void TFrameKVRData::SetToolCommand(QToolButton* button, QObject* context, std::function<void()> command) {
    QAction* action = ToolAction(button);
    if (!action) return;
    auto found = m_toolCommands.find(action);
    if (found != m_toolCommands.end()) disconnect(found->second);
    m_toolCommands[action] = connect(action, &QAction::triggered, context, [command = std::move(command)] { command(); });
}

// Takes the record number counted from 1, with 0 for no record. Callers may pass DataRow() + 1
// unchecked, since the number is held within 0 and the record count: of 5 records, 9 shows as 5.
void TFrameKVRData::UpdateNavigator(int n) {
    m_navigatorGuard = true;
    const int count = DataGrid->BoundTable() ? DataGrid->BoundTable()->RecordCount() : 0;
    // The empty row of a table without records is no record: "0 of 0".
    n = std::clamp(n, 0, count);
    EditCurrentRecord->setText(QString::number(n));
    EditRecordCount->setText(QString::number(count));
    // On record 1 of 3 only Last is enabled, on record 3 only First, and at "0 of 0" neither.
    SpeedButtonFirst->setEnabled(n > 1);
    SpeedButtonLast->setEnabled(n < count);
    // Copy and Cut act on the current cell, so they need one; Paste is judged by the clipboard
    // alone.
    const bool cell = DataGrid->currentIndex().isValid();
    SetToolButtonEnabled(ToolButtonCopy, cell);
    SetToolButtonEnabled(ToolButtonCut, cell);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    SetToolButtonEnabled(ToolButtonPaste, data && data->hasText());
    SetToolButtonEnabled(ToolButtonUndo, DataGrid->CanUndo());
    m_navigatorGuard = false;
}

void TFrameKVRData::FirstRecord() {
    DataGrid->GotoRow(0);
    UpdateNavigator(1);
}

// The row to go to comes from the model, which may show one empty row for a table without records.
// The counter comes from the table, so it reads 0 there and not 1.
void TFrameKVRData::LastRecord() {
    const int count = DataGrid->GridModel()->rowCount();
    DataGrid->GotoRow(count - 1);
    UpdateNavigator(DataGrid->BoundTable() ? DataGrid->BoundTable()->RecordCount() : 0);
}

// Runs at each keystroke: typing 250 goes to records 2, 25 and then 250. Text that is no number,
// such as the box emptied for retyping, leaves the grid where it is. A number beyond the end goes
// to the last record, and the box is rewritten to match: 12 among 8 records becomes 8.
void TFrameKVRData::GoToTypedRecord(const QString& text) {
    if (m_navigatorGuard) return;
    bool ok = false;
    int n = text.toInt(&ok);
    if (!ok) return;
    const int count = DataGrid->BoundTable() ? DataGrid->BoundTable()->RecordCount() : 0;
    n = std::min(n, count);
    if (n <= 0) return;
    // With no current column DataCol() may be negative; column 0 then keeps the index valid.
    const QModelIndex index = DataGrid->GridModel()->index(n - 1, std::max(0, DataGrid->DataCol()));
    DataGrid->setCurrentIndex(index);
    DataGrid->scrollTo(index, QAbstractItemView::PositionAtTop);
    UpdateNavigator(n);
}

// InsertRowAt counts the grid's fixed rows as well, hence the offset. With data row 4 current the
// new row goes in at 4 + FixedRows, and without a current row at the top.
void TFrameKVRData::AddRecordAbove() {
    DataGrid->InsertRowAt(std::max(0, DataGrid->DataRow()) + TKVRDataGrid::FixedRows);
    UpdateNavigator(DataGrid->DataRow() + 1);
}

void TFrameKVRData::AddRecordBelow() {
    // One row further than AddRecordAbove: with data row 4 current, 5 + FixedRows.
    DataGrid->InsertRowAt(std::max(0, DataGrid->DataRow()) + 1 + TKVRDataGrid::FixedRows);
    UpdateNavigator(DataGrid->DataRow() + 1);
}

void TFrameKVRData::DeleteRecords() {
    // It deletes (the records leave the table), so the question says so.
    const QString question = Layer() ? QStringLiteral("Delete all selected records and their shapes?")
                                     : QStringLiteral("Delete all selected records?");
    if (!AskYesNo(question, false)) return;
    DataGrid->DeleteSelectedRows();
    UpdateNavigator(DataGrid->DataRow() + 1);
}

// Looks in the current column only, from the row after the current one to the end, and after a yes
// to the question once more from the first row. The second pass covers all shown rows, so a match
// in the current row itself is found last. Returns false when there is no current column, no text,
// no match, or the user declines.
bool TFrameKVRData::Search(const QString& text, bool wholeWord) {
    TKVRDataField* field = DataGrid->CurrentField();
    TKVRRecords* records = DataGrid->ShownRecords();
    if (!field || text.isEmpty()) return false;
    const int last = records->RecordCount() - 1;
    // On the last row the start lies beyond the end, so nothing is searched and the question about
    // starting over comes at once. LocateRange is given the end of the range before its start.
    auto findFrom = [&](int first) -> TKVRDataRecord* {
        if (first > last) return nullptr;
        return records->LocateRange(field->Name(), text, !wholeWord, last, first);
    };
    TKVRDataRecord* found = findFrom(DataGrid->DataRow() + 1);
    if (!found) {
        if (!AskYesNo(text + QStringLiteral(" not found.  Search from first record?"), true)) return false;
        found = findFrom(0);
        if (!found) return false;
    }
    // The search yields a record, while the grid moves by row, so the record's row is looked up in
    // the model.
    const int row = DataGrid->GridModel()->RowOf(found);
    DataGrid->GotoRow(row);
    UpdateNavigator(row + 1);
    return true;
}

void TFrameKVRData::search() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Find"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    auto* whole = new QCheckBox(QStringLiteral("Match &whole word only"), &dialog);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("&Find Next"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), &dialog);
    label->setBuddy(edit); // "&n" is the box's shortcut, not a character shown
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(whole);
    layout->addWidget(buttons);
    // Accepting does not close the dialog, so Find Next can be pressed repeatedly. Each search
    // starts after the row the last one moved to. Only Cancel or closing the window ends it.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] { Search(edit->text(), whole->isChecked()); });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.exec();
}

void TFrameKVRData::PrintPreview() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTextDocument document;
    // The page text is built once, under the wait cursor, before the preview opens. Later changes
    // to the grid do not show in it.
    document.setHtml(DataGrid->BuildHtml(QStringLiteral("Data")));
    QApplication::restoreOverrideCursor();
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, this);
    // The preview asks for its pages again when the page setup changes, and each time the same
    // document is printed. The document must outlive the preview, which holds because exec()
    // returns before either goes out of scope.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&document](QPrinter* p) { document.print(p); });
    preview.exec();
}

namespace {
// The program-wide floating chart window of the frames' Chart button.
QPointer<TFormFloatingCharts>& FloatingCharts() {
    // The window deletes itself on closing and may also go with the frame that owns it. The
    // guarded pointer turns null in both cases, and the next chart makes a new window.
    static QPointer<TFormFloatingCharts> window;
    return window;
}

} // namespace

// Charts the selected rectangle into frame and returns how many series were added. That is 0
// without a grid, a frame or a selection, and also when no number column is selected.
int ChartGridSelection(TKVRDataGrid* grid, TFrameChart* frame) {
    if (!grid || !frame) return 0;
    const TGridRect rect = grid->SelectionRect();
    if (rect.IsEmpty()) return 0;
    TKVRDataGridModel* model = grid->GridModel();
    const int top = std::max(0, rect.Top);
    // Labels: the cells of the first text column of the selection.
    QStringList rowLabels;
    // The loop ends once a column has supplied labels, so later text columns are ignored. Without
    // a text column the list stays empty.
    for (int c = rect.Left; c <= rect.Right && rowLabels.isEmpty(); ++c) {
        TKVRDataField* f = model->FieldAt(c);
        if (f && f->FieldType() == ftString)
            for (int r = top; r <= rect.Bottom; ++r) rowLabels << TKVRDataGridModel::CellText(model->RecordAt(r), f);
    }
    // One bar series per number column. An empty cell gives no bar: a missing
    // value, which keeps every later bar at its own row's label.
    int series = 0;
    for (int c = rect.Left; c <= rect.Right; ++c) {
        TKVRDataField* f = model->FieldAt(c);
        if (!f || !IsNumberFieldType(f->FieldType())) continue;
        QList<double> values;
        // Runs over the same rows as the labels, so value i and label i belong to the same row. A
        // row without a record counts as an empty cell: cells 4, empty and 7 give 4, a missing
        // value and 7.
        for (int r = top; r <= rect.Bottom; ++r) {
            TKVRDataRecord* record = model->RecordAt(r);
            const std::string_view raw = record ? record->CellBytes(f->Index()) : std::string_view();
            const QString text = QString::fromUtf8(raw.data(), qsizetype(raw.size())).trimmed();
            values << (text.isEmpty() ? ChartMissingValue : f->FloatOf(text));
        }
        if (!frame->AddSeries(f->Name(), 2)) continue;
        // AddSeries is only tested for success here; the new series is then taken as the last one
        // in the chart.
        TChartSeries* added = frame->GetSeries(frame->Chart()->SeriesCount() - 1);
        // The bars rise from the foot of the value axis, which spans the values alone.
        added->UseYOrigin = false;
        frame->FillSeriesFromList(values, rowLabels, added);
        ++series;
    }
    return series;
}

// The first frame to chart becomes the owner of the shared window, and other frames then draw in
// that same window. Its former chart is deleted, so a frame returned earlier must not be used
// after the next call. The window is shown even if the selection gave no series.
TFrameChart* TFrameKVRData::ChartSelection() {
    if (!FloatingCharts()) FloatingCharts() = new TFormFloatingCharts(this);
    // Each chart is a new chart frame in the window, not more series on the last one.
    TFrameChart* frame = FloatingCharts()->NewFrame();
    if (!frame) return nullptr;
    ChartGridSelection(DataGrid, frame);
    FloatingCharts()->show();
    FloatingCharts()->raise();
    return frame;
}

// Gathers the numbers of a column over the table's active records, whatever is selected in the
// grid. Empty cells and text that does not read as a number are left out, so the result can be
// shorter than the table and its positions do not match rows. An unknown column or an unsuited
// field type gives an empty list.
std::vector<double> TFrameKVRData::CollectColumnValues(const QString& columnName) {
    std::vector<double> values;
    TKVRDataFields* table = DataGrid->BoundTable();
    TKVRDataField* f = table ? table->FieldByName(columnName) : nullptr;
    if (!f) return values;
    const int t = f->FieldType();
    // Text columns are let in because they may hold numbers: "12.5" is counted, "n/a" is dropped
    // by the conversion below.
    const bool numeric = t == ftString || t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat ||
                         t == ftCurrency || t == ftBCD || t == ftDate || t == ftTime || t == ftDateTime;
    if (!numeric) return values;
    for (TKVRDataRecord* r : table->Records()->ActiveList()) {
        const std::string_view raw = r->CellBytes(f->Index());
        const QString text = QString::fromUtf8(raw.data(), qsizetype(raw.size())).trimmed();
        double x = 0;
        if (!text.isEmpty() && TryTextToFloat(text, x)) values.push_back(x);
    }
    return values;
}

TFormRichReport* TFrameKVRData::ShowSummaryStatistics(const QString& columnName, const QString& choice,
                                                      const std::vector<double>& values) {
    auto* report = new TFormRichReport(this);
    report->SetFirstIndent(0);
    report->AddBlankLine();
    // The colour has blue in its high byte and red in its low one, so 0xFF0000 is blue here and
    // not red.
    constexpr std::uint32_t blue = 0xFF0000;
    if (TKVRShapeList* layer = Layer()) report->AddLine(layer->Name, blue, fsBold);
    report->AddLine(columnName, blue, fsBold);
    report->SetFirstIndent(10);
    // The tab stop stands 3 pixels beyond the width of this text, measured in the report's own
    // font, so it follows the font size.
    report->SetTab(0, report->fontMetrics().horizontalAdvance(QStringLiteral("Standard Deviation")) + 3);
    for (const QString& line : SummaryStatisticLines(choice, values)) report->AddLine(line, 0);
    // A modal report returns to the caller only after the user has closed it; otherwise the call
    // returns with the report still open.
    if (ModalReports) report->exec();
    else report->show();
    return report;
}

void TFrameKVRData::SummaryStatistics() {
    TKVRDataField* field = DataGrid->CurrentField();
    if (!field) return;
    // The name is taken before the dialog opens, so the statistics are for the column that was
    // current when the command was given.
    const QString name = field->Name();
    TFormSelectStats dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    ShowSummaryStatistics(name, dialog.GetChoice(), CollectColumnValues(name));
}

void TFrameKVRData::FontClick() {
    // The dialog is kept between uses, so it is set to the grid's present font each time it opens.
    FontDialog->setCurrentFont(DataGrid->font());
    if (FontDialog->exec() != QDialog::Accepted) return;
    SetGridFont(FontDialog->selectedFont());
}

void TFrameKVRData::SetGridFont(const QFont& font) {
    DataGrid->setFont(font);
    DataGrid->viewport()->update();
}

// Writes the frame's table as a DBF file and returns true only if saving ended without an
// exception. Both kinds of exception are reported to the user here and go no further, so the
// caller only has to look at the result.
bool TFrameKVRData::SaveAsDbf(const QString& fileName) {
    try {
        TKVRDbf dbf;
        dbf.SetDataFields(Table());
        dbf.SaveToFile(fileName);
        return true;
    } catch (const Exception& e) {
        ReportError(e.Message());
    } catch (const std::exception& e) {
        ReportError(QString::fromUtf8(e.what()));
    }
    return false;
}

// ---------------------------------------------------------------------------

TFormSelectStats::TFormSelectStats(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Summary Statistics"));
    auto* layout = new QVBoxLayout(this);
    StatsCheckListBox = new QListWidget(this);
    StatsCheckListBox->setObjectName(QStringLiteral("StatsCheckListBox"));
    // The items keep the order of the names, since GetChoice uses an item's row as the code of its
    // statistic. Sorting or filtering this list would select the wrong ones.
    for (const QString& name : SummaryStatisticNames()) {
        auto* item = new QListWidgetItem(name, StatsCheckListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(StatsCheckListBox);
    auto* buttons = new QHBoxLayout;
    BitBtnApply = new QPushButton(QStringLiteral("&Apply"), this);
    BitBtnCancel = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addStretch();
    buttons->addWidget(BitBtnApply);
    buttons->addWidget(BitBtnCancel);
    layout->addLayout(buttons);
    connect(BitBtnApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(StatsCheckListBox, &QListWidget::itemChanged, this, &TFormSelectStats::updateApply);
    // The items were filled in before itemChanged was connected, so the first state of Apply has
    // to be set by hand: disabled, as nothing is ticked.
    updateApply();
}

// Apply is enabled while at least one statistic is ticked, so an accepted dialog does not come
// with an empty choice through that button.
void TFormSelectStats::updateApply() {
    bool any = false;
    for (int i = 0; i < StatsCheckListBox->count(); ++i) any |= StatsCheckListBox->item(i)->checkState() == Qt::Checked;
    BitBtnApply->setEnabled(any);
}

// Turns the ticked rows into codes in list order: with the first and fourth ticked the codes are 0
// and 3.
QString TFormSelectStats::GetChoice() const {
    std::vector<int> codes;
    for (int i = 0; i < StatsCheckListBox->count(); ++i)
        if (StatsCheckListBox->item(i)->checkState() == Qt::Checked) codes.push_back(i);
    return SummaryChoiceText(codes);
}

TFormCommonErrorLog::TFormCommonErrorLog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Error Log"));
    // Adds the one flag and keeps the dialog's others; setWindowFlags would replace them all.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(381, 238);
    setMinimumSize(200, 150);
    auto* layout = new QVBoxLayout(this);
    MemoErrors = new QPlainTextEdit(this);
    layout->addWidget(MemoErrors);
    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Cle&ar"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(clear, &QPushButton::clicked, MemoErrors, &QPlainTextEdit::clear);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

// Replaces what the log showed before, and puts the recommendation after the last error.
void TFormCommonErrorLog::SetErrors(const QStringList& errors) {
    MemoErrors->setPlainText(errors.join(QLatin1Char('\n')) + QStringLiteral("\n\nRecommendation:  Do not save to same file name or information will be lost."));
}

// Returns null when there are no errors or the user does not want to see them; the question is not
// asked for an empty list.
TFormCommonErrorLog* ShowImportErrorLog(const QStringList& errors, QWidget* parent) {
    if (errors.isEmpty() ||
        !AskYesNo(QStringLiteral("There were import errors.  Do you want to see the error log?"), true))
        return nullptr;
    auto* log = new TFormCommonErrorLog(parent);
    // The log is modeless and deletes itself on closing, so a caller must not use the returned
    // pointer after that.
    log->setAttribute(Qt::WA_DeleteOnClose);
    log->SetErrors(errors);
    log->show();
    return log;
}
