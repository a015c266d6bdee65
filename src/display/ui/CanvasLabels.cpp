/*
 * Lets the user tick columns of one layer and writes their values, joined by commas, into the
 * label of each shape that has a record. Checking a layer in the embedded legend fills the field
 * list and sets m_layer, the target of Apply. Font, angle and placement are held by the dialog
 * until Apply copies them to the shapes, while the sample label previews the font and angle. The
 * layer frame's Apply and Help buttons are rewired here to the dialog's own actions.
 */
#include "display/ui/CanvasLabels.h"
#include "helplauncher/ui/HelpDialogs.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"

void TPanelPaint::paintEvent(QPaintEvent* event) {
    // The base class paints first and finishes with its own painter; two painters may not be
    // active on one widget.
    QFrame::paintEvent(event);
    QPainter painter(this);
    if (OnPaint) OnPaint(this, painter);
}

namespace {
// Indexed by placement code, in the same order as the grid cells in the constructor. Both tables
// must change together.
const char* const kPlacements[9] = {"Center",    "Left",  "Top Left", "Top Center", "Top Right",
                                    "Right",     "Right Bottom", "Bottom", "Left Bottom"};
QString AngleCaption(int angle) { return QObject::tr("Label Angle (%1°) :").arg(angle); }
} // namespace

TCanvasLabel::TCanvasLabel(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Labels"));
    FrameSelectedShapes = new TFrameSelectedShapes(this);
    // Labels go to one layer at a time, so the frame's choices for several layers are hidden.
    FrameSelectedShapes->CheckBoxSelectAll->hide();
    FrameSelectedShapes->CheckBoxCombineData->hide();
    FrameSelectedShapes->CalculateButton->setText(tr("&Apply"));
    CheckBoxPreventOverlap = new QCheckBox(tr("Prevent Overlap"), this);
    CheckBoxPreventOverlap->setChecked(true);
    CheckBoxPreventOverlap->hide();
    auto* font = new QPushButton(tr("Label &Font"), this);

    auto* location = new QGroupBox(tr("Label Location : "), this);
    auto* grid = new QGridLayout(location);
    // Placement codes laid out around the centre.
    const int cells[9][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}};
    // Each cell is a row and a column: code 0 sits in the centre at (1, 1), code 5, Right, at (1,
    // 2). The code itself is what Apply stores in the shapes.
    for (int code = 0; code < 9; ++code) {
        PlacementButtons[code] = new QRadioButton(location);
        PlacementButtons[code]->setToolTip(tr(kPlacements[code]));
        grid->addWidget(PlacementButtons[code], cells[code][0], cells[code][1]);
        connect(PlacementButtons[code], &QRadioButton::clicked, this, [this, code] { Placement = code; });
    }
    PlacementButtons[0]->setChecked(true);

    GroupBoxAngle = new QGroupBox(AngleCaption(0), this);
    PanelExample = new TPanelPaint(GroupBoxAngle);
    PanelExample->setMinimumSize(120, 80);
    PanelExample->setAutoFillBackground(true);
    PanelExample->setBackgroundRole(QPalette::Base);
    PanelExample->OnPaint = [this](TPanelPaint*, QPainter& painter) { PaintExample(painter); };
    JvRadioControl = new QSpinBox(GroupBoxAngle);
    JvRadioControl->setRange(0, 360);
    auto* angle = new QHBoxLayout(GroupBoxAngle);
    angle->addWidget(PanelExample, 1);
    angle->addWidget(JvRadioControl);

    ListViewFields = new QTreeWidget(this);
    ListViewFields->setHeaderLabels({tr("Field Source"), tr("Sample Data...")});
    ListViewFields->setRootIsDecorated(false);

    auto* options = new QVBoxLayout;
    options->addWidget(font);
    options->addWidget(location);
    options->addWidget(GroupBoxAngle);
    auto* top = new QHBoxLayout;
    top->addWidget(ListViewFields, 1);
    top->addLayout(options);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FrameSelectedShapes, 1);

    SampleLabel.SetText(QStringLiteral("Text"));
    connect(JvRadioControl, &QSpinBox::valueChanged, this, [this] { JvRadioControlChange(); });
    connect(font, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, SampleLabel.Font, this, tr("Label Font"));
        if (ok) SetLabelFont(chosen);
    });
    connect(FrameSelectedShapes, &TFrameSelectedShapes::LegendChecked, this,
            [this](const QString&, TKVRGISObject* data, bool checked) {
                FrameSelectedShapesKVRLegendListCheck(dynamic_cast<TKVRShapeList*>(data), checked);
            });
    // Drops what the frame had connected to its button, so that a click runs just the labelling
    // step. The Help button is treated the same way below.
    disconnect(FrameSelectedShapes->CalculateButton, nullptr, nullptr, nullptr);
    connect(FrameSelectedShapes->CalculateButton, &QPushButton::clicked, this,
            [this] { FrameSelectedShapes1CalculateButtonClick(); });
    disconnect(FrameSelectedShapes->BitBtnHelp, nullptr, nullptr, nullptr);
    connect(FrameSelectedShapes->BitBtnHelp, &QPushButton::clicked, this, [this] {
        const QString topic = QStringLiteral("datalabels.htm");
        if (FrameSelectedShapes->RYNOnHelp) FrameSelectedShapes->RYNOnHelp(this, topic);
        else {
            DialogHelpLauncher().ShowTopic(topic);
        }
    });
    connect(FrameSelectedShapes->BitBtnClose, &QPushButton::clicked, this,
            [this] { FrameSelectedShapes1BitBtnCloseClick(); });
}

void TCanvasLabel::AttachCanvas(TKVRGISImage* canvas) { FrameSelectedShapes->AttachCanvas(canvas); }

void TCanvasLabel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TCanvasLabel::FormShow() {
    GroupBoxAngle->setTitle(AngleCaption(0));
    TKVRGISImage* canvas = FrameSelectedShapes->Canvas();
    if (!canvas || canvas->ShapeLists.empty()) {
        ReportError(tr("No data files are open."), TMessageKind::mkInformation);
        // The hide is queued for the event loop, since the dialog is still in the middle of its
        // show event here.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void TCanvasLabel::FrameSelectedShapesKVRLegendListCheck(TKVRShapeList* layer, bool checked) {
    // The layer selected in the legend takes precedence over the one passed in.
    if (TKVRShapeList* selected = FrameSelectedShapes->KVRLegendList->SelectedShapeList()) layer = selected;
    // Stored before the null test, so that an entry that is no shape layer also clears the target
    // and Apply does nothing.
    m_layer = layer;
    ListViewFields->clear();
    if (!layer) return;
    layer->ShowLabels = checked;
    TKVRDataFields* table = layer->Table();
    const int rows = layer->Records()->RecordCount();
    for (int c = 0; c < table->FieldCount(); ++c) {
        // With two records A and B the indices run 0, 1, 1, 1 and the sample reads "A, B, B,
        // B...". An empty table shows just the dots.
        QStringList samples;
        // The first four records; a shorter table repeats its last value.
        for (int r = 0; r < 4 && rows > 0; ++r)
            samples << layer->Records()->GetRecord(std::min(r, rows - 1))->GetValue(c);
        auto* item = new QTreeWidgetItem(ListViewFields, {table->Fields(c)->Name(), samples.join(QStringLiteral(", ")) + QStringLiteral("...")});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Item positions equal column numbers, and Apply reads them that way, so this list must
        // not be sorted or filtered.
        item->setCheckState(0, Qt::Unchecked);
    }
}

void TCanvasLabel::JvRadioControlChange() {
    const int value = JvRadioControl->value();
    if (value < 0) return;
    SampleLabel.Rotation = value;
    PanelExample->update();
    GroupBoxAngle->setTitle(AngleCaption(value));
}

void TCanvasLabel::SetLabelFont(const QFont& font) {
    SampleLabel.Font = font;
    PanelExample->setFont(font);
    PanelExample->update();
}

void TCanvasLabel::PaintExample(QPainter& painter) {
    painter.fillRect(PanelExample->rect(), PanelExample->palette().base());
    SampleLabel.DrawLabel(1, PanelExample->rect().center(), painter);
}

// Overwrites the labels of the whole layer with the current settings. With no column ticked the
// text becomes empty, while font, angle and placement are still written.
void TCanvasLabel::FrameSelectedShapes1CalculateButtonClick() {
    TKVRShapeList* layer = m_layer;
    TKVRGISImage* canvas = FrameSelectedShapes->Canvas();
    if (!layer) return;
    QList<int> columns;
    for (int i = 0; i < ListViewFields->topLevelItemCount(); ++i)
        if (ListViewFields->topLevelItem(i)->checkState(0) == Qt::Checked) columns << i;
    for (int row = 0; row < layer->ShapeCount(); ++row) {
        TKVRShapeObject* shape = layer->ShapeAt(row);
        // Shapes without a record have no values to show and keep their labels.
        if (!shape || !shape->Record()) continue;
        TKVRLabels& labels = shape->GetLabels();
        labels.Font = SampleLabel.Font;
        QString text;
        for (int c : columns) {
            const QString value = shape->Record()->GetValue(c);
            // The comma is added only once there is text before it: the values "", "A", "B" give
            // "A, B", because the leading empty one leaves the text empty.
            text = text.isEmpty() ? value : text + QStringLiteral(", ") + value;
        }
        labels.SetText(text);
        labels.Rotation = JvRadioControl->value();
        labels.Placement = std::uint8_t(Placement);
    }
    // One extent recalculation and redraw for the whole layer.
    if (canvas && canvas->ContainsShapeList(layer)) canvas->RecalculateExtent();
}

// Hides the dialog instead of ending it through reject, so no rejected signal is sent. The field
// list is emptied, and checking a layer fills it again.
void TCanvasLabel::FrameSelectedShapes1BitBtnCloseClick() {
    ListViewFields->clear();
    setResult(QDialog::Rejected);
    hide();
}

void TCanvasLabel::keyPressEvent(QKeyEvent* event) {
    // Escape is taken before QDialog can call reject. Unlike Close, it leaves the field list and
    // its ticks in place.
    if (event->key() == Qt::Key_Escape) {
        setResult(QDialog::Rejected);
        hide();
    } else {
        QDialog::keyPressEvent(event);
    }
}
