/*
 * Shows results in a frame with tabs for text, tables and charts, in a dialog around that frame,
 * and in a simple report dialog. Tables arrive as tab-separated lines, are owned by the frame and
 * are shown one at a time in a shared grid. Entry i of the table vector belongs to row i of the
 * list box, so both are always changed together. The grid refers to its table by plain pointer and
 * has to be unbound before that table is freed. The dialog hides empty table and chart tabs when
 * it is shown.
 */
#include "display/ui/ResultsForm.h"
#include "controls/SaveFileDialog.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/TextFileParser.h"
#include "display/ui/ChartFrame.h"

// ---------------------------------------------------------------------------

TFrameResults::TFrameResults(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameResults"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl);
    TabSheetResults = new QWidget;
    auto* rl = new QVBoxLayout(TabSheetResults);
    rl->setContentsMargins(0, 0, 0, 0);
    FrameMemo = new TFrameMemo(TabSheetResults);
    rl->addWidget(FrameMemo);
    TabSheetTables = new QWidget;
    auto* tl = new QHBoxLayout(TabSheetTables);
    tl->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(TabSheetTables);
    ListBoxData = new QListWidget(splitter);
    ListBoxData->setObjectName(QStringLiteral("ListBoxData"));
    FrameData = new TFrameKVRData(splitter);
    splitter->addWidget(ListBoxData);
    splitter->addWidget(FrameData);
    // Index 1 is the grid: it takes the extra width when the frame grows, while the list keeps its
    // size.
    splitter->setStretchFactor(1, 1);
    tl->addWidget(splitter);
    TabSheetCharts = new QWidget;
    auto* cl = new QVBoxLayout(TabSheetCharts);
    cl->setContentsMargins(0, 0, 0, 0);
    PageControlCharts = new QTabWidget(TabSheetCharts);
    cl->addWidget(PageControlCharts);
    PageControl->addTab(TabSheetResults, QStringLiteral("Results"));
    PageControl->addTab(TabSheetTables, QStringLiteral("Tables"));
    PageControl->addTab(TabSheetCharts, QStringLiteral("Charts"));
    ButtonHelp = new QToolButton(PageControl);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
    ButtonHelp->setText(QStringLiteral("&Help"));
    ButtonHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    ButtonHelp->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ButtonHelp->setAutoRaise(true);
    ButtonHelp->hide();
    PageControl->setCornerWidget(ButtonHelp, Qt::TopRightCorner);
    // m_help is read at the time of the click, so a callback set or replaced later works without a
    // new connection.
    connect(ButtonHelp, &QToolButton::clicked, this, [this] {
        if (m_help) m_help();
    });
    connect(ListBoxData, &QListWidget::currentRowChanged, this, &TFrameResults::ListBoxDataClick);
}

// The table vector is destroyed right after this body, but the child widgets live on until the
// base class destructor, so a bound grid would be left with a dangling pointer.
TFrameResults::~TFrameResults() {
    // The grid lets go of the tables before they are freed.
    FrameData->DataGrid->SetDataFields(nullptr);
}

// The first line names the columns and every field is a string: "Name, Area" and "A, 5", split by
// tabs, give two fields and one record. The returned table stays owned by the frame and is valid
// until FreeTables or the destructor frees it.
TKVRDataFields* TFrameResults::AddTable(const QString& title, const QStringList& lines) {
    auto table = std::make_unique<TKVRDataFields>();
    TTextFileParser parser;
    parser.Delimiter = QLatin1Char('\t');
    parser.HasHeader = true;
    for (const QString& line : lines) parser.Add(line);
    const QStringList names = parser.FieldNames();
    for (const QString& name : names) {
        TKVRDataField* f = table->NewField();
        f->SetName(name);
        f->SetFieldType(ftString);
    }
    TKVRRecords* records = table->Records();
    records->SuspendLog = true;
    for (int row = 0; row < parser.RowCount(); ++row) {
        parser.SelectRow(row);
        table->AppendRecord();
        TKVRDataRecord* record = records->LastRecord();
        for (const QString& name : names) table->SetRecordValue(name, parser.FieldByName(name), record);
    }
    records->SuspendLog = false;
    // The plain pointer is taken before the move, which leaves the unique_ptr empty.
    TKVRDataFields* shown = table.get();
    m_tables.push_back(std::move(table));
    ListBoxData->addItem(title);
    // Selecting the new row would otherwise call ListBoxDataClick; the grid and the navigator are
    // set directly below instead.
    const bool blocked = ListBoxData->blockSignals(true);
    ListBoxData->setCurrentRow(ListBoxData->count() - 1);
    ListBoxData->blockSignals(blocked);
    FrameData->DataGrid->SetDataFields(shown);
    FrameData->UpdateNavigator(shown->RecordCount() > 0 ? 1 : 0);
    return shown;
}

// Frees the tables except the one the grid is showing, which must stay valid while bound. If the
// grid shows none of them, all are freed.
void TFrameResults::FreeTables() {
    TKVRDataFields* shown = FrameData->DataGrid->BoundTable();
    const bool blocked = ListBoxData->blockSignals(true);
    // Going backwards keeps the lower indexes valid while entries are erased. With three tables
    // and the second one shown, 2 is freed, 1 is kept and 0 is freed, so the shown table ends at
    // row 0 in both lists.
    for (int i = int(m_tables.size()) - 1; i >= 0; --i) {
        if (m_tables[size_t(i)].get() == shown) continue;
        m_tables.erase(m_tables.begin() + i);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete ListBoxData->takeItem(i);
    }
    ListBoxData->blockSignals(blocked);
}

void TFrameResults::ListBoxDataClick(int row) {
    // Qt reports row -1 when the list has no current row; the grid then keeps its table.
    if (row < 0 || row >= int(m_tables.size())) return;
    FrameData->DataGrid->SetDataFields(m_tables[size_t(row)].get());
    FrameData->UpdateNavigator(1);
}

// An empty function hides the button again.
void TFrameResults::SetHelpCallback(std::function<void()> help) {
    m_help = std::move(help);
    ButtonHelp->setVisible(bool(m_help));
}

int TFrameResults::ChartCount() const { return PageControlCharts->count(); }

void TFrameResults::FreeCharts() {
    while (PageControlCharts->count() > 0) {
        // removeTab does not delete the page, and afterwards index 0 is the next one, so the
        // pointer is fetched first.
        QWidget* page = PageControlCharts->widget(0);
        PageControlCharts->removeTab(0);
        delete page;
    }
}

TFrameChart* TFrameResults::AddChart(const QString& title, const QString& xCaption, const QString& yCaption) {
    // A new page of the Charts tab holds the frame, its close button hidden.
    TFrameChart* frame = CreateChartFrame(title, xCaption, yCaption, PageControlCharts);
    // The frame or its actions may be null, so each is checked; a null frame is passed on to the
    // caller.
    if (frame && frame->HelpAction()) frame->HelpAction()->setVisible(false);
    if (frame && frame->CloseAction()) frame->CloseAction()->setVisible(false);
    return frame;
}

void TFrameResults::CopyToOutputLogClick() { FrameMemo->CopyToOutputLog(); }

// ---------------------------------------------------------------------------

TFormGenericResults::TFormGenericResults(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Results"));
    setObjectName(QStringLiteral("FormGenericResults"));
    resize(606, 403);
    setMinimumSize(200, 200);
    auto* layout = new QVBoxLayout(this);
    FrameResults = new TFrameResults(this);
    layout->addWidget(FrameResults);
    auto* buttons = new QHBoxLayout;
    ButtonClearAll = new QPushButton(QStringLiteral("Clear &All"), this);
    ButtonClearAll->hide();
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(ButtonClearAll);
    buttons->addStretch();
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);
    connect(ButtonClose, &QPushButton::clicked, this, [this] {
        // A modal dialog ends with the Accepted result; a modeless one is closed like any other
        // window.
        if (isModal()) accept();
        else close();
    });
    TFrameKVRData* data = FrameResults->FrameData;
    data->SetToolCommand(data->ToolButtonSaveAs, this, [this] {
        QString filter;
        QString file = ChooseSaveFileName(this, ProgramPaths::TSaveDialogKind::Results, QStringLiteral("Save As"),
                                          QStringLiteral("Text (*.txt);;Dbase (*.dbf)"), QString(), &filter);
        if (file.isEmpty()) return;
        const bool dbf = filter.startsWith(QStringLiteral("Dbase"));
        // The chosen filter only supplies a missing suffix: "wells" with the Dbase filter becomes
        // "wells.dbf". A typed suffix wins, so "wells.txt" is saved as text under either filter.
        if (QFileInfo(file).suffix().isEmpty()) file += dbf ? QStringLiteral(".dbf") : QStringLiteral(".txt");
        SaveTable(file);
    });
}

// Runs while the child widgets still exist. The table left in the grid by FreeTables is unbound
// and freed later by the frame's own destructor.
TFormGenericResults::~TFormGenericResults() {
    FrameResults->FrameMemo->Clear();
    FrameResults->FreeTables();
}

// The file name alone decides the format: .dbf in upper or lower case goes to the dBase writer,
// anything else becomes a text file.
bool TFormGenericResults::SaveTable(const QString& fileName) {
    if (fileName.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive)) return FrameResults->FrameData->SaveAsDbf(fileName);
    return FrameResults->FrameData->DataGrid->SaveToTextFile(fileName);
}

int TFormGenericResults::TextWidth(const QString& text) const { return fontMetrics().horizontalAdvance(text); }

// Looks the pages up by widget, so the tab order can change freely. It runs on each show; after
// adding the first table or chart to a visible dialog it must be called again for the tab to
// appear.
void TFormGenericResults::UpdateTabs() {
    QTabWidget* pages = FrameResults->PageControl;
    pages->setTabVisible(pages->indexOf(FrameResults->TabSheetCharts), FrameResults->ChartCount() > 0);
    pages->setTabVisible(pages->indexOf(FrameResults->TabSheetTables), FrameResults->TableCount() > 0);
}

void TFormGenericResults::showEvent(QShowEvent* event) {
    // Done before the base class handles the event, so the tabs are settled when the dialog
    // appears.
    UpdateTabs();
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------

TFormRichReport::TFormRichReport(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Report"));
    setObjectName(QStringLiteral("FormRichReport"));
    // Closing deletes the dialog, also through reject, so it must be created with new and its
    // pointer not used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(600, 342);
    auto* layout = new QVBoxLayout(this);
    FrameMemo = new TFrameMemo(this);
    layout->addWidget(FrameMemo);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}
