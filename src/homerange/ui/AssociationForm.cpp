/*
 * Tests how map layers ticked in a dialog share the cells of an analysis grid, and shows the
 * outcome in a results window with a report, a table and charts. The dialog collects the layers
 * through an AnalysisRun, gives that run's list to its grid dialog, copies its controls into
 * Settings and calls Run on the results window. Run hands grid, list and settings to the free
 * function AnalyseOnGrid and spreads what comes back over the pages. The grid functions belong to
 * the grid dialog and are only borrowed by the results window, so Settings, GridFunctions and
 * Canvas must be set before Run.
 */
#include "homerange/ui/AssociationForm.h"
#include "controls/SaveFileDialog.h"
#include "data/AtomicFileSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/ui/DataModuleGlobal.h"
#include "display/DataFileList.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/TextEditUnit.h"
#include "model/ErrorReporter.h"
#include "model/Exception.h"
#include "model/GISShapeList.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/ui/GridDefinitionsForm.h"
#include "homerange/ui/HabitatWidgets.h"
#include "homerange/ui/SpaceTimeDialogSupport.h"

// ---------------------------------------------------------------------------
// Results window

TFormAssociationResults::TFormAssociationResults(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAssociationResults"));
    setWindowTitle(QStringLiteral("Association Analysis Results "));
    setWindowFlag(Qt::Window);
    ToolBar = new QToolBar(this);
    // Makes a flat push button and adds it to the tool bar. Each gets an object name and is
    // returned as a QPushButton, so it can be connected and disabled like any other button.
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, ToolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setFlat(true);
        ToolBar->addWidget(b);
        return b;
    };
    ToolButtonClose = button("ToolButtonClose", QStringLiteral("&Close"));
    ToolButtonCopyWindow = button("ToolButtonCopyWindow", QStringLiteral("&Copy Window"));
    ToolButtonSaveTable = button("ToolButtonSaveTable", QStringLiteral("&Save Table"));
    ToolButtonPrintWindow = button("ToolButtonPrintWindow", QStringLiteral("Print Window"));
    ToolButtonHelp = button("ToolButtonHelp", QStringLiteral("&Help"));

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TabSheetResults = new QWidget;
    RichEdit = new TFrameMemo(TabSheetResults);
    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    UseHabitatReportMenu(RichEdit);
    (new QVBoxLayout(TabSheetResults))->addWidget(RichEdit);
    PageControl->addTab(TabSheetResults, QStringLiteral("Test Results"));
    TabSheetTable = new QWidget;
    ListViewResults = new QTreeWidget(TabSheetTable);
    ListViewResults->setObjectName(QStringLiteral("ListViewResults"));
    ListViewResults->setRootIsDecorated(false);
    // The captions must keep the order of the tab-separated cells in the run's table, since
    // AnalyseOnGrid fills the columns by position alone.
    ListViewResults->setHeaderLabels(AssociationColumns());
    PanelLegend = new QLabel(QStringLiteral("  Association Type : \"+\" = positive, \"-\" = negative"), TabSheetTable);
    auto* tableLayout = new QVBoxLayout(TabSheetTable);
    tableLayout->addWidget(ListViewResults, 1);
    tableLayout->addWidget(PanelLegend);
    PageControl->addTab(TabSheetTable, QStringLiteral("Associations Table"));
    TabSheetCharts = new QWidget;
    PageControlCharts = new QTabWidget(TabSheetCharts);
    PageControlCharts->setObjectName(QStringLiteral("PageControlCharts"));
    (new QVBoxLayout(TabSheetCharts))->addWidget(PageControlCharts);
    PageControl->addTab(TabSheetCharts, QStringLiteral("Permutation Charts"));
    // The pages keep fixed positions, 0 for the report, 1 for the table and 2 for the charts, and
    // AnalyseOnGrid and done() address them by these numbers. A page inserted before them would
    // make those calls hide or show the wrong tab. Table and charts stay hidden until a run has
    // something for them.
    PageControl->setTabVisible(1, false);
    PageControl->setTabVisible(2, false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ToolBar);
    layout->addWidget(PageControl, 1);
    resize(640, 480);

    // close() reaches done() through the dialog's close event and reject(), so this button gets
    // the same clean-up as Esc and the title bar.
    connect(ToolButtonClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ToolButtonCopyWindow, &QPushButton::clicked, this, &TFormAssociationResults::ToolButtonCopyWindowClick);
    connect(ToolButtonSaveTable, &QPushButton::clicked, this, &TFormAssociationResults::ToolButtonSaveTableClick);
    connect(ToolButtonPrintWindow, &QPushButton::clicked, this, &TFormAssociationResults::ToolButtonPrintWindowClick);
    connect(ToolButtonHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QString());
    });
    // Connected only after the tabs exist, as adding the first tab already emits currentChanged.
    // The print button starts enabled, which suits the report page shown first.
    connect(PageControl, &QTabWidget::currentChanged, this, &TFormAssociationResults::PageControlChange);
    AskPdfFileName = [this] {
        return ChooseSaveFileName(this, ProgramPaths::TSaveDialogKind::Results, QStringLiteral("Print Window"),
                                  QStringLiteral("PDF (*.pdf)"));
    };
}

TFormAssociationResults::~TFormAssociationResults() = default;

// Returns to the report whenever the window is shown, since the page last in view may belong to a
// tab that the new run has hidden.
void TFormAssociationResults::showEvent(QShowEvent* event) {
    PageControl->setCurrentWidget(TabSheetResults);
    QDialog::showEvent(event);
}

// Run itself clears only the table, so the report and the charts of a run are emptied here.
// Deleting a tab's page also takes it out of the tab widget, so the loop can delete index 0 until
// the count reaches 0.
void TFormAssociationResults::done(int result) {
    RichEdit->Clear();
    ListViewResults->clear();
    while (PageControlCharts->count() > 0) delete PageControlCharts->widget(0);
    PageControl->setTabVisible(2, false);
    QDialog::done(result);
}

int TFormAssociationResults::ChartCount() const { return PageControlCharts->count(); }

// Searches below the page, so the chart is found however deep it is nested. QTabWidget gives null
// for an index out of range, including the -1 of an empty tab widget; the result is then null too,
// and the callers test for it.
TFrameChart* TFormAssociationResults::Chart(int i) const {
    QWidget* page = PageControlCharts->widget(i);
    return page ? page->findChild<TFrameChart*>() : nullptr;
}

// The pages are filled before show(), so the window opens on finished results. If the analysis
// throws, the window is shown with what was written so far and the same exception goes on to the
// caller.
void TFormAssociationResults::Run(TDataFileList& list) {
    ListViewResults->clear();
    try {
        AnalyseOnGrid(list);
    } catch (...) {
        show();
        throw;
    }
    show();
}

// Draws one bar for each permutation difference of the pair. The bars are numbered from 1:
// differences 4, 2 and 7 become the points (1, 4), (2, 2) and (3, 7).
void TFormAssociationResults::AddPermutationChart(const TPairResult& pair) {
    const QString names = pair.NameI + QStringLiteral(" & ") + pair.NameJ;
    TFrameChart* chart = CreateChartFrame(QStringLiteral("Association ") + names, QStringLiteral("Permutation Count"),
                                          QStringLiteral("ChiSquared Values"), PageControlCharts);
    chart->AddSeries(names, ckBar);
    // The series just added is the last one, so it is fetched by count minus one.
    TChartSeries* bars = chart->GetSeries(chart->Chart()->SeriesCount() - 1);
    for (std::size_t k = 0; k < pair.Differences.size(); ++k) bars->AddXY(double(k + 1), pair.Differences[k]);
}

void TFormAssociationResults::AnalyseOnGrid(TDataFileList& list) {
    // Without grid functions there is nothing to analyse on, and the pages stay as they are.
    if (!GridFunctions) return;
    std::unique_ptr<TKVRShapeList> gridLayer;
    // The leading :: picks the free function; without it the name would mean this method.
    // gridLayer is passed by reference, stays null when no layer is made, and owns the layer until
    // the canvas takes it.
    const TAssociationRun run = ::AnalyseOnGrid(*GridFunctions, list, Settings, gridLayer, Shuffle);
    ReplayReport(*RichEdit, run.Report);
    // Row 0 is skipped because the captions already come from AssociationColumns. Each further row
    // is split at its tabs, so "A\tB\t3" fills the first three columns.
    for (int row = 1; row < run.Table.size(); ++row)
        new QTreeWidgetItem(ListViewResults, run.Table[row].split(QLatin1Char('\t')));
    // A single layer has no partner, so the pairwise table needs at least two layers as well as
    // the pairwise option.
    PageControl->setTabVisible(1, list.Count() > 1 && Settings.Pairwise);
    // A chart needs P() above 0, the plot option and a pair that holds differences. Pairs without
    // any are passed over rather than given an empty chart.
    if (Settings.P() > 0 && Settings.PlotGraphs)
        for (const TPairResult& pair : run.Pairs)
            if (!pair.Differences.empty()) AddPermutationChart(pair);
    PageControl->setTabVisible(2, Settings.P() > 0 || PageControlCharts->count() > 0);
    // Canvas is a QPointer and turns null when the canvas is destroyed. With a canvas, release()
    // hands the layer over and the redraw makes it visible; without one, the unique_ptr deletes
    // the layer on return.
    if (gridLayer && Canvas) {
        Canvas->AddShapeList(gridLayer.release());
        Canvas->RedrawLayers();
    }
}

// Builds the window title, the captions and the rows as tab-separated lines, each ended by CR LF,
// the last one included. A table of two rows thus gives four lines. SaveTable relies on the title
// being the first line.
QString TFormAssociationResults::TableText() const {
    QStringList lines;
    lines << windowTitle();
    QStringList captions;
    for (int c = 0; c < ListViewResults->columnCount(); ++c) captions << ListViewResults->headerItem()->text(c);
    lines << captions.join(QLatin1Char('\t'));
    for (int r = 0; r < ListViewResults->topLevelItemCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ListViewResults->columnCount(); ++c) cells << ListViewResults->topLevelItem(r)->text(c);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool TFormAssociationResults::SaveTable(const QString& fileName) {
    // The caption line is the clipboard's only: the file starts with the columns.
    QString text = TableText();
    // Cuts everything up to and including the first CR LF, then turns the rest into plain line
    // feeds. With "T\r\nA\tB\r\n" the break is found at 1, the text is kept from 3 on, and the
    // file receives "A\tB\n".
    text = text.mid(text.indexOf(QStringLiteral("\r\n")) + 2).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString error;
    // On failure the reason comes back in error and is reported here, so callers need only the
    // returned flag and may ignore it.
    if (WriteFileAtomically(fileName, text.toUtf8(), error)) return true;
    ReportError(error);
    return false;
}

// What is copied depends on the open page: the current chart, the whole report or the table as
// text. With no chart present the clipboard is left alone.
void TFormAssociationResults::ToolButtonCopyWindowClick() {
    QWidget* page = PageControl->currentWidget();
    if (page == TabSheetCharts) {
        if (TFrameChart* chart = Chart(PageControlCharts->currentIndex())) chart->CopyChart();
    } else if (page == TabSheetResults) {
        // copy() takes only the selected text, so the whole report is selected first; the
        // selection stays visible afterwards.
        RichEdit->RichEdit()->selectAll();
        RichEdit->RichEdit()->copy();
    } else {
        QApplication::clipboard()->setText(TableText());
    }
}

void TFormAssociationResults::ToolButtonSaveTableClick() {
    const QString name = OnAskFileName ? OnAskFileName()
                                       : ChooseSaveFileName(this, ProgramPaths::TSaveDialogKind::Results,
                                                            QStringLiteral("Save Neu Habitat Use Results Sheet"),
                                                            QStringLiteral("Text (*.txt)"));
    // An empty name means that the user cancelled.
    if (name.isEmpty()) return;
    // ".txt" is added only to a name without a dot: "out" becomes "out.txt", while "out.csv" and
    // "out.TXT" are kept as typed.
    SaveTable(name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) || name.contains(QLatin1Char('.'))
                  ? name
                  : name + QStringLiteral(".txt"));
}

// The table page has no branch here, because PageControlChange disables the button while that page
// is open.
void TFormAssociationResults::ToolButtonPrintWindowClick() {
    QWidget* page = PageControl->currentWidget();
    if (page == TabSheetCharts) {
        if (TFrameChart* chart = Chart(PageControlCharts->currentIndex())) chart->PrintChart();
    } else if (page == TabSheetResults) {
        // Through the print dialog, or to a PDF file when no printer is installed.
        QPrinter printer;
        if (!ChooseHabitatPrinter(this, printer, AskPdfFileName)) return;
        PrintHabitatPage(printer, HabitatPrintTitle(), RichEdit->RichEdit(), nullptr);
    }
}

void TFormAssociationResults::PageControlChange() {
    ToolButtonPrintWindow->setEnabled(PageControl->currentWidget() != TabSheetTable);
}

// ---------------------------------------------------------------------------
// Dialog

TAssociationForm::TAssociationForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AssociationForm"));
    setWindowTitle(QStringLiteral("Grid Based Spatial Association"));
    // Created before the other controls because it brings the Calculate, Close and Help buttons
    // connected further down, and its canvas and handlers are passed on to the child windows.
    SelectedShapes = CreatePointShapesFrame(this);
    PageControl1 = CreatePageControl(this);

    auto* test = new QWidget;
    auto* comparison = new QGroupBox(QStringLiteral("Comparison : "), test);
    PairwiseCheckBox = NamedCheckBox(comparison, "PairwiseCheckBox", QStringLiteral("Pair Wise"), true);
    MultivariateCheckBox = NamedCheckBox(comparison, "MultivariateCheckBox", QStringLiteral("Multivariate"), true);
    auto* cmpLayout = new QVBoxLayout(comparison);
    cmpLayout->addWidget(PairwiseCheckBox);
    cmpLayout->addWidget(MultivariateCheckBox);
    auto* type = new QGroupBox(QStringLiteral("Test Type : "), test);
    RadioButtonAssociation = new QRadioButton(QStringLiteral("Association"), type);
    RadioButtonAssociation->setObjectName(QStringLiteral("RadioButtonAssociation"));
    // Radio buttons with the same parent exclude each other, so ReadSettings needs to look only at
    // the Covariation button.
    RadioButtonAssociation->setChecked(true);
    RadioButtonCovariation = new QRadioButton(QStringLiteral("Covariation"), type);
    RadioButtonCovariation->setObjectName(QStringLiteral("RadioButtonCovariation"));
    auto* typeLayout = new QVBoxLayout(type);
    typeLayout->addWidget(RadioButtonAssociation);
    typeLayout->addWidget(RadioButtonCovariation);
    auto* testLayout = new QHBoxLayout(test);
    testLayout->addWidget(comparison);
    testLayout->addWidget(type);
    PageControl1->addTab(test, QStringLiteral("Test Type"));

    auto* output = new QWidget;
    PlotCheckBox = NamedCheckBox(output, "PlotCheckBox", QStringLiteral("Plot Graphs"), true);
    PrintCheckBox = NamedCheckBox(output, "PrintCheckBox", QStringLiteral("Print Statistics"), true);
    PrintCheckBox->hide();
    CheckBoxShowGrid = NamedCheckBox(output, "CheckBoxShowGrid", QStringLiteral("Show Grids"), true);
    NoMultilpleZerosCheckBox = NamedCheckBox(output, "NoMultilpleZerosCheckBox", QStringLiteral("No Multilple Zeros"), true);
    auto* outputLayout = new QVBoxLayout(output);
    outputLayout->addWidget(PlotCheckBox);
    outputLayout->addWidget(PrintCheckBox);
    outputLayout->addWidget(CheckBoxShowGrid);
    outputLayout->addWidget(NoMultilpleZerosCheckBox);
    outputLayout->addStretch();
    PageControl1->addTab(output, QStringLiteral("Output"));

    auto* perm = new QWidget;
    PermutationsCheckBox = NamedCheckBox(perm, "PermutationsCheckBox", QStringLiteral("Permutations:"), false);
    DBNumberEditEhPermutations = new QSpinBox(perm);
    DBNumberEditEhPermutations->setObjectName(QStringLiteral("DBNumberEditEhPermutations"));
    // The upper limit stays just below 2147483647, the largest value the spin box's int can hold.
    DBNumberEditEhPermutations->setRange(1, 2100000000);
    DBNumberEditEhPermutations->setValue(100);
    auto* permLayout = new QFormLayout(perm);
    permLayout->addRow(PermutationsCheckBox, DBNumberEditEhPermutations);
    PageControl1->addTab(perm, QStringLiteral("Permutations"));

    auto* modifiers = new QWidget;
    DBComboBoxEhModifiers = ModifierCombo(modifiers, QStringLiteral("DBComboBoxEhModifiers"));
    DataModifiersGoButton = new QPushButton(QStringLiteral(">>"), modifiers);
    DataModifiersGoButton->setObjectName(QStringLiteral("DataModifiersGoButton"));
    auto* modLayout = new QHBoxLayout(modifiers);
    modLayout->addWidget(DBComboBoxEhModifiers);
    modLayout->addWidget(DataModifiersGoButton);
    modLayout->addStretch();
    PageControl1->addTab(modifiers, QStringLiteral("Modifiers"));

    FormatGridButton = new QPushButton(QStringLiteral("Format Grid..."), this);
    FormatGridButton->setObjectName(QStringLiteral("FormatGridButton"));
    FormatGridButton->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SelectedShapes, 1);
    layout->addWidget(PageControl1, 0, Qt::AlignHCenter);
    layout->addWidget(FormatGridButton, 0, Qt::AlignLeft);
    resize(480, 520);

    // Made after CheckBoxShowGrid, whose state is copied into the grid dialog. Both the box there
    // and the PlotGrid flag are set, so they agree even if that dialog is never opened.
    m_grid = std::make_unique<TGridDefinitionsForm>(this);
    m_grid->MakeCurrent();
    m_grid->PlotGridBox->setChecked(CheckBoxShowGrid->isChecked());
    m_grid->GridFunctions->PlotGrid = CheckBoxShowGrid->isChecked();
    // Like the grid dialog, this window has a Qt parent and a unique_ptr. That does not delete it
    // twice: the members go before the QObject base, and a deleted child leaves its parent's list.
    m_results = std::make_unique<TFormAssociationResults>(this);

    connect(PermutationsCheckBox, &QCheckBox::toggled, this, &TAssociationForm::PermutationsCheckBoxClick);
    connect(CheckBoxShowGrid, &QCheckBox::toggled, this, &TAssociationForm::CheckBoxShowGridClick);
    connect(SelectedShapes, &TFrameSelectedShapes::LegendChecked, this, [this] { SelectedShapesKVRLegendListCheck(); });
    connect(SelectedShapes, &TFrameSelectedShapes::SelectAllClicked, this,
            &TAssociationForm::SelectedShapesKVRLegendListCheck);
    connect(DataModifiersGoButton, &QPushButton::clicked, this, &TAssociationForm::DataModifiersGoButtonClick);
    connect(FormatGridButton, &QPushButton::clicked, this, &TAssociationForm::FormatGridButtonClick);
    connect(SelectedShapes->BitBtnHelp, &QPushButton::clicked, this, &TAssociationForm::BitBtnHelpClick);
    connect(SelectedShapes->CalculateButton, &QPushButton::clicked, this, &TAssociationForm::CalculateButtonClick);
    connect(SelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // toggled fires only on a change, so the first state is applied by hand: permutations start
    // unticked, with the count and the plot option disabled.
    PermutationsCheckBoxClick();
}

TAssociationForm::~TAssociationForm() {
    // The grid dialog's list pointer must not outlive the runs that set it.
    m_grid->DataFileList = nullptr;
    m_grid->GridFunctions->DataFileList = nullptr;
}

void TAssociationForm::SetCanvas(TKVRGISImage* canvas) {
    SelectedShapes->AttachCanvas(canvas);
    m_grid->SetImage(canvas);
}

// The canvas, the log and the help handler are set on the layer frame from outside, so they are
// copied to the child windows at each show. What is set later does not reach them here;
// CalculateButtonClick passes on only the canvas again.
void TAssociationForm::showEvent(QShowEvent* event) {
    PermutationsCheckBoxClick();
    FormatGridButton->setEnabled(false);
    m_results->RYNOnHelp = SelectedShapes->RYNOnHelp;
    m_results->Canvas = SelectedShapes->Canvas();
    m_results->OutputLog = SelectedShapes->Outputlog;
    m_results->RichEdit->OutputLog = SelectedShapes->Outputlog;
    m_grid->RYNOnHelp = SelectedShapes->RYNOnHelp;
    PageControl1->setCurrentIndex(0);
    QDialog::showEvent(event);
}

void TAssociationForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    SelectedShapes->CenterControl(PageControl1);
}

// Takes a snapshot of the controls. The count is copied even when permutations are unticked; the
// separate Permutations flag tells whether they are wanted.
TAssociationSettings TAssociationForm::ReadSettings() const {
    TAssociationSettings s;
    s.Covariation = RadioButtonCovariation->isChecked();
    s.Pairwise = PairwiseCheckBox->isChecked();
    s.Multivariate = MultivariateCheckBox->isChecked();
    s.Permutations = PermutationsCheckBox->isChecked();
    s.PermutationCount = DBNumberEditEhPermutations->value();
    s.PlotGraphs = PlotCheckBox->isChecked();
    return s;
}

// The charts are made from permutation differences, so the plot option is usable only together
// with permutations.
void TAssociationForm::PermutationsCheckBoxClick() {
    const bool on = PermutationsCheckBox->isChecked();
    PlotCheckBox->setEnabled(on);
    DBNumberEditEhPermutations->setEnabled(on);
}

// Also runs when FormatGridButtonClick or CalculateButtonClick copies the flag back into the box.
// It then writes the same value again, so the two directions do not chase each other.
void TAssociationForm::CheckBoxShowGridClick() {
    m_grid->PlotGridBox->setChecked(CheckBoxShowGrid->isChecked());
    m_grid->GridFunctions->PlotGrid = CheckBoxShowGrid->isChecked();
}

// Follows the Calculate button, so the layer frame alone decides when enough layers are ticked.
void TAssociationForm::SelectedShapesKVRLegendListCheck() {
    FormatGridButton->setEnabled(SelectedShapes->CalculateButton->isEnabled());
}

// Only the first two entries start a modifier. Any other index, including the -1 of an empty box,
// just repaints the legend list.
void TAssociationForm::DataModifiersGoButtonClick() {
    const int i = DBComboBoxEhModifiers->currentIndex();
    if (i == 0 || i == 1) SelectedShapes->RunModifier(i);
    else SelectedShapes->KVRLegendList->update();
}

void TAssociationForm::BitBtnHelpClick() {
    if (SelectedShapes->RYNOnHelp) SelectedShapes->RYNOnHelp(this, QStringLiteral("association.htm"));
}

void TAssociationForm::FormatGridButtonClick() {
    AnalysisRun run(*SelectedShapes, this);
    m_grid->SetImage(SelectedShapes->Canvas());
    // The grid dialog reads the extent of the ticked layers while the run holds them.
    run.Execute([&](TKVRShapeList*, int index) {
        // Acting on index 0 alone opens the grid dialog once, however many layers are ticked;
        // later indexes return at once.
        if (index != 0) return;
        m_grid->SetDataFileList(&run.List());
        if (ExecGridDialog) ExecGridDialog(*m_grid);
        else m_grid->exec();
    });
    // The list belongs to the run, which ends with this method, so both copies of its pointer are
    // cleared.
    m_grid->DataFileList = nullptr;
    m_grid->GridFunctions->DataFileList = nullptr;
    // Brings back a choice the user made in the grid dialog.
    CheckBoxShowGrid->setChecked(m_grid->GridFunctions->PlotGrid);
}

void TAssociationForm::CalculateButtonClick() {
    AnalysisRun run(*SelectedShapes, this);
    m_grid->SetImage(SelectedShapes->Canvas());
    // All layers are analysed together, once the run has collected them.
    run.Execute([&](TKVRShapeList*, int index) {
        if (index != 0) return;
        m_grid->SetDataFileList(&run.List());
        // The grid dialog opens only if the limits have changed and the user answers yes; after
        // no, the present grid is used. Its result is not looked at, so the analysis goes on after
        // a cancel as well.
        if (m_grid->LimitsChanged && AskYesNo && AskYesNo(this, QString::fromLatin1(SGridLimitChanged))) {
            if (ExecGridDialog) ExecGridDialog(*m_grid);
            else m_grid->exec();
            CheckBoxShowGrid->setChecked(m_grid->GridFunctions->PlotGrid);
        }
        // Read after the grid dialog has closed, so settings, grid and canvas all describe the
        // state the run starts from.
        m_results->Settings = ReadSettings();
        // A borrowed pointer. m_grid is declared before m_results and therefore destroyed after
        // it, so the grid functions outlast the results window.
        m_results->GridFunctions = m_grid->GridFunctions.get();
        m_results->Canvas = SelectedShapes->Canvas();
        m_results->Run(run.List());
    });
    m_grid->DataFileList = nullptr;
    m_grid->GridFunctions->DataFileList = nullptr;
    // The map needs refreshing only when grids are plotted.
    if (SelectedShapes->OnUpdateCanvas && m_grid->GridFunctions->PlotGrid) SelectedShapes->OnUpdateCanvas(this);
}
