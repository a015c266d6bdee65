/*
 * Shows the points of one chart series in an editable grid and writes them back on request.
 * SetSeries fills the grid with one row per point, holding a label and either X and Y or a pie
 * value; editing, pasting and deleting then touch the grid alone. Apply empties the series and
 * rebuilds it from the rows, together with the TSeriesInfo in its Tag, so closing without applying
 * leaves the series as it was. Null points appear as empty cells, and empty value cells are read
 * back as missing.
 */
#include "display/ui/ChartSeriesDataUnit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "display/ChartFill.h"
#include "display/ChartModel.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/KVRDataGrid.h"
#include "model/DataFields.h"

namespace {
// The names double as keys: SetSeries gives them to the columns, and Apply finds the columns by
// them again.
const QString LabelsColumn = QStringLiteral("Labels");
const QString PieColumn = QStringLiteral("Pie Values");
const QString XColumn = QStringLiteral("X Values");
const QString YColumn = QStringLiteral("Y Values");

// Gives an empty name when the dialog was cancelled, which the caller takes as no save.
QString AskTextFileName(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Tab delineated text file (*.txt)"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

// The decimals a column shows: two, or as many as its values need (up to
// fifteen significant digits), so that neither the grid, its copies nor its
// text file round a value.
int DecimalsShown(const std::vector<double>& values, const std::vector<bool>& nulls) {
    // This only grows, so the value that needs the most decimals decides for the whole column.
    int decimals = 2;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if ((i < nulls.size() && nulls[i]) || !std::isfinite(v) || v == 0) continue;
        // Counts the digits before the point, at least 1: 1234.5 has 4, which leaves at most 11
        // decimals out of 15 digits.
        const int intDigits = std::max(1, int(std::floor(std::log10(std::fabs(v)))) + 1);
        const int most = std::max(0, 15 - intDigits);
        // Rounding to 15 digits first drops binary noise: 0.1 + 0.2 becomes 0.3 and needs no extra
        // decimals, while 0.125 raises the count from 2 to 3.
        const double shortest = QString::number(v, 'g', 15).toDouble();
        int d = decimals;
        while (d < most && QString::number(shortest, 'f', d).toDouble() != shortest) ++d;
        decimals = std::max(decimals, d);
    }
    return decimals;
}

// The cell of field in the table's current record as a number; false for an
// empty cell (or one that holds no number).
bool CellNumber(const TKVRDataField* field, double& value) {
    if (!field) return false;
    const QVariant v = field->AsVariant();
    if (VarIsNull(v)) return false;
    bool ok = false;
    value = v.toDouble(&ok);
    // A cell holding the missing-value marker counts as empty, whereas 0 is a real value.
    return ok && !IsChartMissing(value);
}
}  // namespace

TFormSeriesData::TFormSeriesData(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("FormSeriesData"));
    setWindowTitle(QStringLiteral("Series Data"));
    setSizeGripEnabled(true);
    setMinimumSize(300, 200);
    auto* main = new QVBoxLayout(this);
    DataGrid = new TKVRDataGrid(this);
    DataGrid->setObjectName(QStringLiteral("DataGrid"));
    DataGrid->FloatPrecision = 15;
    DataGrid->DecimalDigits = 2;
    DataGrid->SetFixedColDisplay(fdFromFile);  // the column names head the columns
    main->addWidget(DataGrid, 1);
    auto* buttons = new QHBoxLayout();
    ButtonApply = new QPushButton(QStringLiteral("&Apply"), this);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    ButtonHelp = new QPushButton(QStringLiteral("&Help"), this);
    buttons->addWidget(ButtonApply);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);
    buttons->addWidget(ButtonHelp);
    main->addLayout(buttons);
    connect(ButtonApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ShowDialogHelp(this, RYNOnHelp, QStringLiteral("chartedit.htm")); });

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    connect(PopupMenu->addAction(QStringLiteral("&Delete")), &QAction::triggered, this,
            [this] { DataGrid->DeleteSelectedRows(); });
    connect(PopupMenu->addAction(QStringLiteral("&Copy")), &QAction::triggered, this,
            [this] { DataGrid->CopyToClipboard(); });
    connect(PopupMenu->addAction(QStringLiteral("&Paste")), &QAction::triggered, this,
            [this] { DataGrid->PasteFromClipboard(); });
    connect(PopupMenu->addAction(QStringLiteral("&Undo")), &QAction::triggered, this, [this] { DataGrid->Undo(); });
    connect(PopupMenu->addAction(QStringLiteral("Save &As..")), &QAction::triggered, this, [this] {
        const QString name = OnAskFileName ? OnAskFileName(this) : AskTextFileName(this);
        if (name.isEmpty()) return;
        // Only a name without a suffix gets one: "data" becomes "data.txt", but "data.csv" and
        // "v1.2" stay as they are.
        SaveAs(QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".txt") : name);
    });
    // With this policy a scroll area reports the click in viewport coordinates, hence the mapping
    // through viewport() below.
    DataGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DataGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(DataGrid->viewport()->mapToGlobal(at)); });
    resize(360, 420);
    // Needs the final size, so it follows resize: at 360 by 420 the dialog's centre is (179, 209),
    // and a parent window centred at (800, 500) puts the top left corner at (621, 291).
    if (parent) move(parent->window()->geometry().center() - rect().center());
}

// Reuses the grid's first column for the labels and appends the value columns. Nothing here
// removes columns added by an earlier call, so it is written for one call on a new dialog.
void TFormSeriesData::SetSeries(TChartSeries* series) {
    m_series = series;
    if (!series) return;
    const bool pie = series->SeriesType() == stPieSeries;
    TKVRDataFields* table = DataGrid->GetDataFields();
    DataGrid->BeginUpdate();
    TKVRDataField* labels = table->Fields(0);
    labels->SetName(LabelsColumn);
    labels->SetFieldType(ftString);
    labels->SetWidth(254);
    table->SetFieldsChanged(true);
    DataGrid->EndUpdate();
    if (pie) {
        DataGrid->AppendColumn(0, PieColumn, ftFloat);
    } else {
        DataGrid->AppendColumn(15, XColumn, ftFloat);
        DataGrid->AppendColumn(15, YColumn, ftFloat);
    }
    // The columns must exist before they are looked up. A pie has no X column, so x stays null
    // there and is tested before each use.
    TKVRDataField* x = pie ? nullptr : table->FieldByName(XColumn);
    TKVRDataField* y = table->FieldByName(pie ? PieColumn : YColumn);
    if (x) x->Decimals = DecimalsShown(series->XValues.Value, {});
    y->Decimals = DecimalsShown(series->YValues.Value, series->Nulls);
    DataGrid->BeginUpdate();
    for (int i = 0; i < series->Count(); ++i) {
        // Rows that the grid already has are filled first; one is appended only when they run out.
        if (i >= table->RecordCount()) table->AppendRecord();
        // The fields write to the table's current record, so the move has to come first.
        table->GoToRecord(i);
        labels->SetAsString(series->Labels[std::size_t(i)]);
        if (x) x->SetAsFloat(series->XValues[i]);
        // A null point shows as an empty value cell, so that applying keeps the gap.
        if (!series->IsNull(i)) y->SetAsFloat(series->YValues[i]);
    }
    DataGrid->EndUpdate();
}

void TFormSeriesData::Apply() {
    TChartSeries* s = m_series;
    if (!s) return;
    // Text still in the cell editor has to be posted before the rows are read, or the last edit
    // would be missed.
    if (DataGrid->IsEditing()) DataGrid->PostEdit();
    TKVRDataFields* table = DataGrid->GetDataFields();
    if (!s->Tag) s->Tag = std::make_unique<TSeriesInfo>();
    TSeriesInfo& info = *s->Tag;
    // Only ckPoint takes X from the grid; the other kinds add their Y values in row order.
    const bool xy = info.Kind == ckPoint;
    const bool pie = s->SeriesType() == stPieSeries;
    TKVRDataField* labels = table->FieldByName(LabelsColumn);
    TKVRDataField* x = table->FieldByName(XColumn);
    TKVRDataField* y = table->FieldByName(pie ? PieColumn : YColumn);

    // From here on the grid holds the only copy of the data, so no early return may be placed
    // between this and the end of the loop.
    s->Clear();
    info.XValues.SetCount(0);
    info.YValues.SetCount(0);
    info.Labels.clear();
    // A blank row that the grid appended after the last one is no point.
    int n = table->RecordCount();
    while (n > 0 && table->Records()->GetRecord(n - 1)->IsBlank()) --n;
    table->GoToRecord(0);
    for (int i = 0; i < n; ++i) {
        table->GoToRecord(i);
        const QString label = labels ? labels->AsString() : QString();
        info.Labels << label;
        double yv = 0;
        const bool hasY = CellNumber(y, yv);
        if (xy) {
            double xv = 0;
            const bool hasX = CellNumber(x, xv);
            // An empty cell keeps the missing-value marker in the kept values
            // (a real 0 would turn the gap into a point on another kind).
            info.XValues.Add(hasX ? xv : ChartMissingValue);
            info.YValues.Add(hasY ? yv : ChartMissingValue);
            // The info keeps an entry for each row, but the series gets a point only when both
            // numbers exist: an empty X with a Y of 5 stores the marker and 5, and adds no point.
            if (hasX && hasY) s->AddXY(xv, yv, label, clTeeColor);
        } else if (!hasY) {
            // The null point holds its place: cells 3, empty and 7 give three entries, with 7
            // still the third.
            info.YValues.Add(ChartMissingValue);
            s->AddNull(label);
        } else {
            info.YValues.Add(yv);
            s->Add(yv, label, clTeeColor);
        }
    }
    // The chart is told once the series is complete again; a series without a chart is rebuilt all
    // the same.
    if (TChart* chart = s->ParentChart()) chart->Changed();
    accept();
}

// Takes the rows from the grid and not from the series, so changes that were not applied yet are
// written too.
bool TFormSeriesData::SaveAs(const QString& fileName) { return DataGrid->SaveToTextFile(fileName); }
