/*
 * Builds a dialog that converts the projection of chosen layers, stretches them, or does both. The
 * projections dialog it owns holds the converter, and the two read-only boxes only mirror that
 * dialog's summaries, so they are refreshed after each time it is shown. The selection frame
 * supplies the Calculate and Close buttons and drives the run, calling back with a layer at a
 * time. Help requests from both children are passed on to this dialog's own handler.
 */
#include "coords/ui/ProjectionConvertForm.h"

#include "coords/ProjectionsUnit.h"
#include "coords/ui/DatumsUnit.h"
#include "coords/ui/ProjectionConvert.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/GISImage.h"
#include "display/ui/SelectedShapesFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QDoubleSpinBox* DistanceBox(QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    // The spin box rounds to this many decimals, so 1.23456 is kept as 1.2346.
    box->setDecimals(4);
    // A QDoubleSpinBox runs from 0 to 99.99 unless told otherwise, which would rule out negative
    // and large distances.
    box->setRange(-1e12, 1e12);
    box->setValue(0);
    box->setEnabled(false);
    return box;
}
}  // namespace

TFormProjectionConvert::TFormProjectionConvert(TKVRGISImage* canvas, QWidget* parent, TRYNRegIniFile* store)
    : QDialog(parent), m_Canvas(canvas) {
    setWindowTitle(QStringLiteral("Convert Projections"));
    // Must exist before ShowProjections runs at the end of the constructor. As a child of this
    // dialog it is deleted with it.
    Projections = new TFormProjections(this, store);
    // The handler is looked up when help is asked for, not now, so it can be set after
    // construction; while it is unset the request is dropped.
    Projections->RYNOnHelp = [this](QObject* sender, const QString& topic) {
        if (RYNOnHelp) RYNOnHelp(sender, topic);
    };

    PageControl = new QTabWidget(this);
    auto* projectionPage = new QWidget(PageControl);
    EditFromProjection = new QLineEdit(projectionPage);
    EditToProjection = new QLineEdit(projectionPage);
    EditFromProjection->setReadOnly(true);
    EditToProjection->setReadOnly(true);
    auto* edit = new QPushButton(QStringLiteral("Edit &Projections"), projectionPage);
    CheckBoxDoProjection = new QCheckBox(QStringLiteral("Apply Projection Changes"), projectionPage);
    CheckBoxDoProjection->setChecked(true);
    auto* form = new QFormLayout(projectionPage);
    form->addRow(QStringLiteral("From Projection/Datum: "), EditFromProjection);
    form->addRow(QStringLiteral("To Projection/Datum: "), EditToProjection);
    // The button at its own size under the boxes, not stretched across the page.
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(edit);
    editRow->addStretch();
    form->addRow(QString(), editRow);
    form->addRow(QString(), CheckBoxDoProjection);
    PageControl->addTab(projectionPage, QStringLiteral("Projection"));

    auto* stretchPage = new QWidget(PageControl);
    CheckBoxHorizontal = new QCheckBox(QStringLiteral("Horizontal :"), stretchPage);
    ComboBoxHorizontal = new QComboBox(stretchPage);
    // The item's index is passed on as the stretch mode, so East is sent as 1. Reordering the
    // items would change which mode each text selects; the vertical list works the same way.
    ComboBoxHorizontal->addItems({QStringLiteral("Bidirectional"), QStringLiteral("East"), QStringLiteral("West")});
    DBNumberEditEhHorizontal = DistanceBox(stretchPage);
    CheckBoxVertical = new QCheckBox(QStringLiteral("Vertical :"), stretchPage);
    ComboBoxVertical = new QComboBox(stretchPage);
    ComboBoxVertical->addItems({QStringLiteral("Bidirectional"), QStringLiteral("North"), QStringLiteral("South")});
    DBNumberEditEhVertical = DistanceBox(stretchPage);
    // The check boxes start unchecked and toggled fires only on a change, so the starting state
    // has to be set by hand to match. DistanceBox does the same for the distances.
    ComboBoxHorizontal->setEnabled(false);
    ComboBoxVertical->setEnabled(false);
    connect(CheckBoxHorizontal, &QCheckBox::toggled, this, [this](bool on) {
        TFrameSelectedShapes::SetControlEnabled(ComboBoxHorizontal, on);
        TFrameSelectedShapes::SetControlEnabled(DBNumberEditEhHorizontal, on);
    });
    connect(CheckBoxVertical, &QCheckBox::toggled, this, [this](bool on) {
        TFrameSelectedShapes::SetControlEnabled(ComboBoxVertical, on);
        TFrameSelectedShapes::SetControlEnabled(DBNumberEditEhVertical, on);
    });
    auto* grid = new QGridLayout(stretchPage);
    grid->addWidget(CheckBoxHorizontal, 0, 0);
    grid->addWidget(ComboBoxHorizontal, 0, 1);
    grid->addWidget(DBNumberEditEhHorizontal, 0, 2);
    grid->addWidget(CheckBoxVertical, 1, 0);
    grid->addWidget(ComboBoxVertical, 1, 1);
    grid->addWidget(DBNumberEditEhVertical, 1, 2);
    // The empty third row takes the spare height and keeps the two rows of controls at the top.
    grid->setRowStretch(2, 1);
    PageControl->addTab(stretchPage, QStringLiteral("Stretch"));

    FrameSelectedShapes = new TFrameSelectedShapes(this);
    FrameSelectedShapes->CheckBoxCombineData->hide();
    FrameSelectedShapes->AttachCanvas(canvas);
    // The frame's own topic is ignored and this dialog's page is asked for instead.
    FrameSelectedShapes->RYNOnHelp = [this](QObject* sender, const QString&) {
        if (RYNOnHelp) RYNOnHelp(sender, QStringLiteral("projections.htm"));
    };
    connect(FrameSelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(FrameSelectedShapes->BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(edit, &QPushButton::clicked, this, [this] {
        // Blocks until the dialog closes. Its result is not looked at; the summaries are simply
        // read again.
        Projections->exec();
        ShowProjections();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    // The stretch factor of 1 gives the extra height to the frame rather than to the tabs.
    layout->addWidget(FrameSelectedShapes, 1);
    resize(560, 520);
    ShowProjections();
}

TFormProjectionConvert::~TFormProjectionConvert() = default;

void TFormProjectionConvert::ShowProjections() {
    EditFromProjection->setText(Projections->SideSummary(TProjectionSide::Source));
    EditToProjection->setText(Projections->SideSummary(TProjectionSide::Target));
}

void TFormProjectionConvert::Calculate() {
    AnalysisRun run(*FrameSelectedShapes, this);
    // The three check boxes are read once, so these choices hold for the whole run, while modes
    // and distances are read at each layer.
    const bool project = CheckBoxDoProjection->isChecked();
    const bool horizontal = CheckBoxHorizontal->isChecked();
    const bool vertical = CheckBoxVertical->isChecked();
    run.Execute([&](TKVRShapeList* layer, int) {
        if (!layer) return;
        // Conversion comes before the stretch, so the distances apply to the coordinates the layer
        // holds after this step.
        if (project) ConvertLayerProjection(*layer, Projections->Converter());
        StretchLayer(*layer, horizontal, ComboBoxHorizontal->currentIndex(), DBNumberEditEhHorizontal->value(), vertical,
                     ComboBoxVertical->currentIndex(), DBNumberEditEhVertical->value());
    });
    // Done once after the run rather than per layer, because both steps can move the layers'
    // coordinates.
    if (m_Canvas) m_Canvas->RecalculateExtent();
}
