/*
 * Lets the user tick fields and statistics and prints the chosen figures for each analysed layer.
 * Picking a layer in the legend fills the field list, and a tick there is stored at once in the
 * column's AnalysisTag, so choices survive a switch to another layer. Calculate reads those tags
 * and the ticked statistics, has AnalysisRun call back with the layers, and appends a block per
 * chosen column to the results window. Control states are restored when the dialog is shown and
 * saved when it finishes or is destroyed.
 */
#include "spatialstats/ui/DescriptiveStatsForm.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/ControlSettings.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/DataFields.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "spatialstats/DescriptiveStats.h"

namespace {
constexpr std::uint32_t kBlue = 0xFF0000;
}

// Results has this dialog as parent and is also held by a unique_ptr. The member is destroyed
// before the QDialog base, and a QObject leaves its parent when it dies, so Qt does not delete it
// a second time.
TDescriptiveStatsForm::TDescriptiveStatsForm(QWidget* parent)
    : QDialog(parent), Results(std::make_unique<TFormGenericResults>(this)) {
    setObjectName(QStringLiteral("DescriptiveStatsForm"));
    setWindowTitle(QStringLiteral("Descriptive Statistics"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    Results->setWindowTitle(windowTitle() + QStringLiteral(" Results"));
    auto* layout = new QVBoxLayout(this);
    Frame = new TFrameSelectedShapes(this);
    Frame->setObjectName(QStringLiteral("FrameSelectedShapes"));
    layout->addWidget(Frame, 1);
    auto* lists = new QHBoxLayout;
    auto* fields = new QVBoxLayout;
    fields->addWidget(new QLabel(QStringLiteral("Fields"), this));
    ListFields = new QListWidget(this);
    fields->addWidget(ListFields);
    auto* stats = new QVBoxLayout;
    stats->addWidget(new QLabel(QStringLiteral("Statistics"), this));
    ListStatistics = new QListWidget(this);
    // Rows keep the order of DescriptiveStatisticNames. Calculate passes the ticks on by row
    // number, so sorting or inserting rows would pair them with the wrong statistics.
    for (const QString& name : DescriptiveStatisticNames()) {
        auto* item = new QListWidgetItem(name, ListStatistics);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    stats->addWidget(ListStatistics);
    lists->addLayout(fields);
    lists->addLayout(stats);
    layout->addLayout(lists);
    // Only the report page is used.
    Results->FrameResults->PageControl->setTabVisible(1, false);
    Results->FrameResults->PageControl->setTabVisible(2, false);

    Frame->KVRLegendList->OnSelectItem = [this](TKVRLegend* legend, Qt::MouseButton, Qt::KeyboardModifiers, int, int,
                                                int index, TKVRGISObject*, TlegendItem) {
        SetFieldLayer(legend->GetShapeList(index));
    };
    connect(ListFields, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { FieldTicked(item); });
    connect(Frame->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(Frame->BitBtnHelp, &QPushButton::clicked, this, [this] {
        // Looked up at each click, so the callback may be assigned after construction; without one
        // the button does nothing.
        if (Frame->RYNOnHelp) Frame->RYNOnHelp(this, QStringLiteral("descriptivestats.htm"));
    });
}

TDescriptiveStatsForm::~TDescriptiveStatsForm() {
    // Covers a dialog destroyed without passing through done. The child widgets still exist here,
    // as the QWidget base deletes them later.
    if (!m_saved) SaveControls(this);
}

void TDescriptiveStatsForm::showEvent(QShowEvent* event) {
    RestoreControls(this);
    Results->FrameResults->SetOutputLog(Frame->Outputlog);
    QDialog::showEvent(event);
}

// QDialog's accept and reject both end here, so the controls are saved whichever way the dialog is
// closed.
void TDescriptiveStatsForm::done(int result) {
    SaveControls(this);
    m_saved = true;
    QDialog::done(result);
}

void TDescriptiveStatsForm::SetFieldLayer(TKVRShapeList* layer) {
    // Setting an item's check state emits itemChanged, which calls FieldTicked. The flag makes it
    // ignore these signals, so filling the list does not write tags back.
    m_filling = true;
    m_layer = layer;
    ListFields->clear();
    if (layer) {
        TKVRDataFields* table = layer->Table();
        for (int i = 0; i < table->FieldCount(); ++i) {
            TKVRDataField* column = table->Fields(i);
            auto* item = new QListWidgetItem(column->Name(), ListFields);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(column->AnalysisTag == 1 ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_filling = false;
}

void TDescriptiveStatsForm::FieldTicked(QListWidgetItem* item) {
    if (m_filling || !m_layer) return;
    // The layer may have been closed since it was chosen.
    TKVRGISImage* canvas = Frame->Canvas();
    if (!canvas || !canvas->ContainsShapeList(m_layer)) return;
    TKVRDataField* column = m_layer->Table()->FieldByName(item->text());
    // The item text is the column name given in SetFieldLayer, which makes the lookup by name
    // work; a column that is no longer found is skipped.
    if (column) column->AnalysisTag = item->checkState() == Qt::Checked ? 1 : 0;
}

bool TDescriptiveStatsForm::Calculate() {
    std::vector<bool> chosen;
    // Element i belongs to row i of the statistics list, ticked or not, so the vector is as long
    // as the list.
    for (int i = 0; i < ListStatistics->count(); ++i) chosen.push_back(ListStatistics->item(i)->checkState() == Qt::Checked);
    // A combined layer's columns are copies: they take the choice of the
    // ticked layers' columns of the same name.
    QStringList combinedChoice;
    if (TKVRGISImage* canvas = Frame->Canvas()) {
        for (TKVRShapeList* source : canvas->ShapeLists) {
            if (!source) continue;
            for (int i = 0; i < source->Table()->FieldCount(); ++i)
                if (source->Table()->Fields(i)->AnalysisTag == 1) combinedChoice << source->Table()->Fields(i)->Name();
        }
    }
    AnalysisRun run(*Frame, this);
    const bool ok = run.Execute([&](TKVRShapeList* layer, int) {
        const bool combined = layer == run.CombinedLayer();
        const QFontMetrics fm(Results->GetRichEdit()->font());
        TKVRDataFields* table = layer->Table();
        for (int i = 0; i < table->FieldCount(); ++i) {
            TKVRDataField* column = table->Fields(i);
            // A combined layer is filtered by name and another layer by its own tags. If "POP" was
            // tagged in a source layer, the combined layer's "POP" is printed whatever its own tag
            // says.
            if (combined ? !combinedChoice.contains(column->Name()) : column->AnalysisTag != 1) continue;
            const TDescriptiveStatistics stats = Describe(ColumnValues(layer, column));
            // The indent stays in force for later lines, so it is set back to 0 for the headings
            // of each block and to 10 for the figures.
            Results->SetFirstIndent(0);
            Results->AddBlankLine();
            Results->AddLine(layer->Name, kBlue, fsBold);
            Results->AddLine(column->Name(), kBlue, fsBold);
            Results->SetFirstIndent(10);
            Results->ResetTabs();
            // Measured in the report's own font, so the values still line up behind the label when
            // the font changes.
            Results->SetTab(0, fm.horizontalAdvance(QStringLiteral("Standard Deviation")) + 3);
            for (const QString& line : DescriptiveLines(stats, chosen, [](double v) { return FormatReportNumber(v); }))
                Results->AddLine(line);
        }
        Results->show();
    });
    return ok;
}
