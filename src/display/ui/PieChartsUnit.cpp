/*
 * Lets the user choose a layer, tick some of its numeric columns and set two radii, then passes
 * them to the pie-chart painter that the canvas owns. SetCanvas must come first; it lists the
 * layers as they are at that moment. Choosing a layer lists its columns, ticking one enables
 * Apply, and Apply configures the painter and redraws. The dialog stays open after Apply, and
 * closing it leaves the charts as they are; only the stop button switches them off.
 */
#include "display/ui/PieChartsUnit.h"
#include "helplauncher/ui/HelpDialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "display/ui/GISImage.h"
#include "model/PieCharts.h"

namespace {
// Integer and floating-point column types: small integer, integer, word, float, currency, BCD.
bool NumericColumn(int type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat || type == ftCurrency ||
           type == ftBCD;
}
} // namespace

TFormPieCharts::TFormPieCharts(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Pie Charts"));
    ComboBoxShapes = new QComboBox(this);
    CheckListBoxFields = new QListWidget(this);
    SpinEditMin = new QSpinBox(this);
    SpinEditMax = new QSpinBox(this);
    // The spin boxes clamp to this range, so a canvas radius outside 1 to 500 shows as the nearer
    // limit.
    SpinEditMin->setRange(1, 500);
    SpinEditMax->setRange(1, 500);
    ButtonApply = new QPushButton(tr("&Apply"), this);
    ButtonApply->setEnabled(false);
    BitBtnClose = new QPushButton(tr("&Close"), this);
    BitBtnStop = new QPushButton(tr("&Stop Current Pie Charts"), this);
    auto* help = new QPushButton(tr("&Help"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Select Shape:"), this));
    layout->addWidget(ComboBoxShapes);
    layout->addWidget(new QLabel(tr("Select One or More Fields to Display:"), this));
    layout->addWidget(CheckListBoxFields);
    auto* radius = new QHBoxLayout;
    radius->addWidget(new QLabel(tr("Radius:"), this));
    radius->addWidget(new QLabel(tr("Min:"), this));
    radius->addWidget(SpinEditMin);
    radius->addWidget(new QLabel(tr("Max:"), this));
    radius->addWidget(SpinEditMax);
    layout->addLayout(radius);
    layout->addWidget(BitBtnStop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonApply);
    buttons->addWidget(BitBtnClose);
    buttons->addWidget(help);
    layout->addLayout(buttons);

    connect(ComboBoxShapes, &QComboBox::currentIndexChanged, this, [this] { ComboBoxShapesChange(); });
    connect(CheckListBoxFields, &QListWidget::itemChanged, this, [this] { CheckListBoxFieldsClickCheck(); });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtnStop, &QPushButton::clicked, this, [this] { BitBtnClick(); });
    connect(help, &QPushButton::clicked, this, [this] {
        const QString topic = QStringLiteral("canvas_pie_charts.htm");
        if (RYNOnHelp) RYNOnHelp(this, topic);
        else {
            DialogHelpLauncher().ShowTopic(topic);
        }
    });
}

// Signals stay blocked during the refill, because adding the first entry to an empty combo box
// selects it and would run ComboBoxShapesChange. The index then goes to -1, so that choosing even
// the first layer counts as a change. Since no handler runs, the column list and Apply are reset
// here by hand. A null canvas leaves the dialog empty.
void TFormPieCharts::SetCanvas(TKVRGISImage* canvas) {
    m_canvas = canvas;
    ComboBoxShapes->blockSignals(true);
    ComboBoxShapes->clear();
    if (canvas)
        for (int i = 0; TKVRShapeList* layer = canvas->GetShapeList(i); ++i)
            ComboBoxShapes->addItem(layer->Name, QVariant::fromValue(static_cast<void*>(layer)));
    ComboBoxShapes->setCurrentIndex(-1);
    ComboBoxShapes->blockSignals(false);
    CheckListBoxFields->clear();
    ButtonApply->setEnabled(false);
    if (canvas) {
        SpinEditMin->setValue(canvas->PieCharts().MinRadius);
        SpinEditMax->setValue(canvas->PieCharts().MaxRadius);
    }
}

void TFormPieCharts::ComboBoxShapesChange() {
    // Setting up a check state emits itemChanged for an item already in the list, so signals are
    // blocked to keep CheckListBoxFieldsClickCheck from running once per column.
    CheckListBoxFields->blockSignals(true);
    CheckListBoxFields->clear();
    auto* layer = static_cast<TKVRShapeList*>(ComboBoxShapes->currentData().value<void*>());
    // The combo box holds raw pointers taken in SetCanvas, and a layer may have left the canvas
    // since. The canvas is therefore asked before the pointer is used. With nothing selected the
    // stored data is invalid and the pointer comes out null.
    if (layer && m_canvas && m_canvas->ContainsShapeList(layer)) {
        TKVRDataFields* table = layer->Table();
        for (int c = 0; c < table->FieldCount(); ++c) {
            const TKVRDataField* column = table->Fields(c);
            if (!NumericColumn(column->FieldType())) continue;
            auto* item = new QListWidgetItem(column->Name(), CheckListBoxFields);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // An item shows a check box only once it has a check state, so unchecked must be set
            // explicitly.
            item->setCheckState(Qt::Unchecked);
        }
    }
    CheckListBoxFields->blockSignals(false);
    ButtonApply->setEnabled(false);
}

void TFormPieCharts::CheckListBoxFieldsClickCheck() {
    bool any = false;
    // Scans the whole list instead of the changed item, since unticking one column must leave
    // Apply enabled while another is still ticked.
    for (int i = 0; i < CheckListBoxFields->count(); ++i) any = any || CheckListBoxFields->item(i)->checkState() == Qt::Checked;
    ButtonApply->setEnabled(any);
}

void TFormPieCharts::ButtonApplyClick() {
    if (!m_canvas) return;
    auto* layer = static_cast<TKVRShapeList*>(ComboBoxShapes->currentData().value<void*>());
    if (!layer || !m_canvas->ContainsShapeList(layer)) return;
    TKVRPieCharts& pies = m_canvas->PieCharts();
    pies.SetShapeList(layer);
    // Clears the columns of the previous run, so that with nothing ticked the list stays empty and
    // the charts are switched off below.
    pies.SetFieldList(QString());
    QString list;
    for (int i = 0; i < CheckListBoxFields->count(); ++i) {
        const QListWidgetItem* item = CheckListBoxFields->item(i);
        if (item->checkState() != Qt::Checked) continue;
        // Names are joined with commas in list order: ticking A and C passes "A" and then "A,C".
        list = list.isEmpty() ? item->text() : list + QLatin1Char(',') + item->text();
        pies.SetFieldList(list);
    }
    // The painter's own list decides, not the local text, so charts are switched on only if it
    // holds a column.
    pies.Active = !pies.FieldList.isEmpty();
    // A smallest radius above the current largest one is let through by
    // setting the largest first.
    const int newMin = SpinEditMin->value(), newMax = SpinEditMax->value();
    // Example: with a current range of 5 to 20 and 30 to 50 entered, 30 exceeds 20, so 50 is set
    // before 30. Going from 30 to 50 down to 5 to 20 takes the other branch, and the minimum drops
    // to 5 before the maximum drops to 20.
    if (newMin > pies.MaxRadius) {
        pies.SetMaxRadius(newMax);
        pies.SetMinRadius(newMin);
    } else {
        pies.SetMinRadius(newMin);
        pies.SetMaxRadius(newMax);
    }
    m_canvas->RedrawLayers();
}

// Clears only the switch; the painter's layer, columns and radii are left alone. The redraw is
// needed for the change to show on the map.
void TFormPieCharts::BitBtnClick() {
    if (!m_canvas) return;
    m_canvas->PieCharts().Active = false;
    m_canvas->RedrawLayers();
}
