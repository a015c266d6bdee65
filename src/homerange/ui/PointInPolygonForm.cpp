/*
 * Collects the choices for a point-in-polygon run and hands them to TagPointsInPolygons for each
 * selected point layer. SetCanvas fills the polygon list, choosing a polygon layer rebuilds the
 * source list, and choosing a column there may copy its name into the title box. Calculate reads
 * the three controls into one TTagRequest and lets AnalysisRun walk the layers. Two rules hold it
 * together: the last three rows of the source list have fixed meanings, and a title typed by the
 * user is not replaced by a column name.
 */
#include "homerange/ui/PointInPolygonForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "data/ui/DataModuleGlobal.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/PointInPolygon.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

namespace {
// The first three texts close the source list in this order. SeparatorIndex counts back from the
// end and Calculate reads the rows by position, so both must change if a row is added or moved.
const QString kSeparator = QStringLiteral("---");
const QString kInOut = QStringLiteral("In / Out (as 1 / 0)");
const QString kShapeRecord = QStringLiteral("Shape Record");
const QString kDefaultTitle = QStringLiteral("InPolygon");
} // namespace

TPointInPolygonForm::TPointInPolygonForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PointInPolygonForm"));
    setWindowTitle(QStringLiteral("Point In Polygon"));
    setMinimumSize(420, 420);
    auto* layout = new QVBoxLayout(this);
    SelectedShapes = new TFrameSelectedShapes(this);
    SelectedShapes->KVRLegendList->SetOptions({stPoint});
    SelectedShapes->CheckBoxCombineData->hide();
    layout->addWidget(SelectedShapes, 1);
    auto* form = new QFormLayout;
    PolygonFilesComboBox = new QComboBox(this);
    PolygonFilesComboBox->setObjectName(QStringLiteral("PolygonFilesComboBox"));
    PolygonFieldComboBox = new QComboBox(this);
    PolygonFieldComboBox->setObjectName(QStringLiteral("PolygonFieldComboBox"));
    FieldNameEdit = new QLineEdit(kDefaultTitle, this);
    FieldNameEdit->setObjectName(QStringLiteral("FieldNameEdit"));
    form->addRow(QStringLiteral("Check The Polygons In This File:"), PolygonFilesComboBox);
    form->addRow(QStringLiteral("Results Field Source:"), PolygonFieldComboBox);
    form->addRow(QStringLiteral("Results Field Title:"), FieldNameEdit);
    layout->addLayout(form);

    connect(PolygonFilesComboBox, &QComboBox::currentIndexChanged, this, [this] { PolygonFileChanged(); });
    connect(PolygonFieldComboBox, &QComboBox::currentIndexChanged, this, [this] { SourceChanged(); });
    // textChanged fires for typing and for setText alike. m_settingTitle is raised around the
    // form's own writes, so only other changes mark the title as edited.
    connect(FieldNameEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_settingTitle) TitleEdited = true;
    });
    connect(FieldNameEdit, &QLineEdit::editingFinished, this, [this] {
        if (FieldNameEdit->text().trimmed().isEmpty()) {
            m_settingTitle = true;
            FieldNameEdit->setText(kDefaultTitle);
            m_settingTitle = false;
        }
    });
    connect(SelectedShapes->CalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(SelectedShapes->BitBtnHelp, &QPushButton::clicked, this, [this] {
        if (SelectedShapes->RYNOnHelp) SelectedShapes->RYNOnHelp(this, QStringLiteral("pointinpolygon.htm"));
    });
    InstallHelpKey(this, QStringLiteral("pointinpolygon.htm"), &SelectedShapes->RYNOnHelp);
}

void TPointInPolygonForm::SetCanvas(TKVRGISImage* canvas) {
    SelectedShapes->AttachCanvas(canvas);
    // Without the block, the first addItem would make row 0 current and run PolygonFileChanged.
    // The reset to -1 is silent too, which is why the source list is cleared by hand at the end.
    PolygonFilesComboBox->blockSignals(true);
    PolygonFilesComboBox->clear();
    if (canvas)
        for (TKVRShapeList* layer : canvas->ShapeLists)
            if (layer->ShapeType == stPolygon)
                PolygonFilesComboBox->addItem(layer->Name, QVariant::fromValue<void*>(layer));
    PolygonFilesComboBox->setCurrentIndex(-1);
    PolygonFilesComboBox->blockSignals(false);
    PolygonFieldComboBox->clear();
}

TPointInPolygonForm::~TPointInPolygonForm() {
    // A dialog never shown holds no values of the user's: keep the stored ones.
    if (m_restored) SaveDialogSettings(this);
}

void TPointInPolygonForm::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimized window
    // returns. Restoring on those would overwrite what the user has entered since.
    if (!event->spontaneous()) {
        TitleEdited = false;
        // A restored title counts as edited when it differs from the one shown,
        // so that choosing a column later does not replace it.
        const QString title = FieldNameEdit->text();
        m_settingTitle = true;
        RestoreDialogSettings(this);
        m_restored = true;
        m_settingTitle = false;
        TitleEdited = FieldNameEdit->text() != title;
        // Refilling after the restore picks up the layers now on the canvas and leaves no polygon
        // layer chosen, so the user picks one each time the dialog opens.
        SetCanvas(SelectedShapes->Canvas());
    }
    QDialog::showEvent(event);
}

// The stored pointer is only compared with the canvas's layers, not followed, until a match is
// found. A layer removed since the list was filled therefore gives nullptr.
TKVRShapeList* TPointInPolygonForm::ChosenPolygons() const {
    if (PolygonFilesComboBox->currentIndex() < 0) return nullptr;
    auto* layer = static_cast<TKVRShapeList*>(PolygonFilesComboBox->currentData().value<void*>());
    // The layer must still be on the canvas.
    TKVRGISImage* canvas = SelectedShapes->Canvas();
    if (!canvas) return nullptr;
    for (TKVRShapeList* l : canvas->ShapeLists)
        if (l == layer) return layer;
    return nullptr;
}

void TPointInPolygonForm::PolygonFileChanged() {
    PolygonFieldComboBox->clear();
    TKVRShapeList* layer = ChosenPolygons();
    if (!layer) return;
    PolygonFieldComboBox->addItems(layer->FieldNames());
    PolygonFieldComboBox->addItems({kSeparator, kInOut, kShapeRecord});
    // Preselects the last row, "Shape Record". With 4 columns the list has 7 rows and row 6
    // becomes current.
    PolygonFieldComboBox->setCurrentIndex(PolygonFieldComboBox->count() - 1);
}

// Gives -1 while the list is empty, which SourceChanged takes as nothing to do.
int TPointInPolygonForm::SeparatorIndex() const {
    // The source list is the polygon layer's columns, then "---", "In / Out
    // (as 1 / 0)" and "Shape Record" (a column may be named "---" as well).
    return PolygonFieldComboBox->count() >= 3 ? PolygonFieldComboBox->count() - 3 : -1;
}

void TPointInPolygonForm::SourceChanged() {
    const int i = PolygonFieldComboBox->currentIndex();
    const int separator = SeparatorIndex();
    // Only rows above the separator are columns whose name can serve as a title; an edited title
    // stays.
    if (i < 0 || separator < 0 || i >= separator || TitleEdited) return;
    m_settingTitle = true;
    FieldNameEdit->setText(PolygonFieldComboBox->currentText());
    m_settingTitle = false;
}

bool TPointInPolygonForm::Calculate() {
    TKVRShapeList* polygons = ChosenPolygons();
    if (!polygons) {
        ReportError(QStringLiteral("No polygon file was selected."), TMessageKind::mkInformation);
        return false;
    }
    const int i = PolygonFieldComboBox->currentIndex();
    if (i < 0) {
        ReportError(QStringLiteral("No polygon file field selected as reference."), TMessageKind::mkInformation);
        return false;
    }
    const int separator = SeparatorIndex();
    TTagRequest request;
    request.Title = FieldNameEdit->text().trimmed().isEmpty() ? kDefaultTitle : FieldNameEdit->text().trimmed();
    // The row number decides, not the text, so a column that is itself named "---" still counts as
    // a column. With 4 columns, rows 0 to 3 are columns, row 4 is the separator and gives tsEmpty,
    // and rows 5 and 6 are the in/out flag and the shape record.
    if (i < separator) {
        request.Source = tsColumn;
        request.Column = PolygonFieldComboBox->currentText();
    } else if (i == separator) {
        request.Source = tsEmpty;
    } else {
        request.Source = PolygonFieldComboBox->currentText() == kInOut ? tsInOut : tsShapeRecord;
    }
    AnalysisRun run(*SelectedShapes, this);
    const bool ok = run.Execute([&](TKVRShapeList* layer, int) {
        if (layer->ShapeType != stPoint) return;
        TagPointsInPolygons(layer, polygons, request, SelectedShapes->OnProgress);
    });
    if (run.LayersRun() == 0 && run.List().Count() > 0)
        ReportError(QStringLiteral("No files are selected."), TMessageKind::mkInformation);
    // An Execute that succeeds without having run a layer still counts as nothing done.
    return ok && run.LayersRun() > 0;
}
