/*
 * Lets the user pick a map layer from the canvas and writes it to a shapefile, DXF, text, KML or
 * SVG file. Showing the dialog refills the combo box with the layers, each item carrying its
 * layer's address; a choice updates the shape information, and Save resolves the address again
 * before asking for a file name. The writing goes through the GISReadWrite object of the global
 * data module, which is shared, so its shape list is swapped in for the write and put back after
 * it. SetMapCanvas has to be called before the dialog is shown, or the list stays empty.
 */
#include "data/ui/SaveOverlay.h"

#include "settings/ProgramPaths.h"

#include "controls/RadioGroup.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/FieldDefsUnit.h"
#include "display/ui/GISImage.h"
#include "model/DataFields.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

TSaveOverlayForm::TSaveOverlayForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SaveOverlayForm"));
    setWindowTitle(QStringLiteral("Save Overlays"));
    SaveCoverageAsComboBox = new QComboBox(this);
    SaveCoverageAsComboBox->setObjectName(QStringLiteral("SaveCoverageAsComboBox"));
    RadioGroup1 = new TRadioGroup(QStringLiteral("Output:"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->SetItems({QStringLiteral("All"), QStringLiteral("Visible")});
    RadioGroup1->SetItemIndex(0);
    OKButton = new QPushButton(QStringLiteral("&Save"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    ShapeInfoButton = new QPushButton(QStringLiteral("Shape Info..."), this);
    ShapeInfoButton->setObjectName(QStringLiteral("ShapeInfoButton"));
    DisplayBevel = new QFrame(this);
    DisplayBevel->setObjectName(QStringLiteral("DisplayBevel"));
    DisplayBevel->setFrameShape(QFrame::StyledPanel);
    auto* info = new QGridLayout(DisplayBevel);
    info->addWidget(new QLabel(QStringLiteral("Shape Count ="), DisplayBevel), 0, 0);
    ShapeCountTotalLabel = new QLabel(DisplayBevel);
    ShapeCountTotalLabel->setObjectName(QStringLiteral("ShapeCountTotalLabel"));
    info->addWidget(ShapeCountTotalLabel, 0, 1);
    info->addWidget(new QLabel(QStringLiteral("Shape Type ="), DisplayBevel), 1, 0);
    ShapeTypeLabel = new QLabel(DisplayBevel);
    ShapeTypeLabel->setObjectName(QStringLiteral("ShapeTypeLabel"));
    info->addWidget(ShapeTypeLabel, 1, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OKButton);
    buttons->addWidget(CloseButton);
    buttons->addWidget(ShapeInfoButton);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Save Coverage As:"), this));
    left->addWidget(SaveCoverageAsComboBox);
    left->addWidget(RadioGroup1);
    left->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DisplayBevel);
    // The fixed size constraint keeps the window at its layout's size hint, so it grows and
    // shrinks as ShapeInfoButtonClick shows or hides DisplayBevel.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // m_chosen is set before the handler runs because SaveCoverageAsComboBoxChange reads the index
    // from it, not from the combo box.
    connect(SaveCoverageAsComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_chosen = i;
        SaveCoverageAsComboBoxChange();
    });
    connect(OKButton, &QPushButton::clicked, this, &TSaveOverlayForm::OKButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ShapeInfoButton, &QPushButton::clicked, this, &TSaveOverlayForm::ShapeInfoButtonClick);
    // OKButtonClick runs the table structure dialog through this callable, so it must hold a
    // function that returns a QDialog result code; anything but Accepted stops the save.
    ExecStructureDialog = [](TNewDBFile& dialog) { return dialog.exec(); };
}

// The canvas is only pointed to, not owned. A new one is used by the next LayerOf lookup at once,
// but the combo box keeps its old items until FillLayers runs again.
void TSaveOverlayForm::SetMapCanvas(TKVRGISImage* Canvas) { m_canvas = Canvas; }

// Turns a layer name into a proposed file name: the first blank goes, then characters not allowed
// in file names, then one known extension. "Main roads.dxf" becomes "Mainroads.dxf", then
// "Mainroads", and returns as "Mainroads.shp"; a name with nothing left gives "Overlay.shp".
QString TSaveOverlayForm::DefaultFileName(const QString& DisplayName) {
    QString name = DisplayName;
    const int blank = name.indexOf(QLatin1Char(' '));
    if (blank >= 0) name.remove(blank, 1);
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString clean;
    for (const QChar c : name)
        if (!forbidden.contains(c) && c.unicode() >= 32) clean += c;
    // A layer opened from a file is named after it ("points.shp"): the file's
    // extension gives way to ".shp" rather than doubling it.
    static const QStringList layerExtensions = {
        QStringLiteral(".shp"), QStringLiteral(".dxf"), QStringLiteral(".mif"), QStringLiteral(".txt"), QStringLiteral(".csv"),
        QStringLiteral(".dbf"), QStringLiteral(".xls"), QStringLiteral(".svg"), QStringLiteral(".kml")};
    for (const QString& ext : layerExtensions)
        if (clean.endsWith(ext, Qt::CaseInsensitive)) {
            clean.chop(ext.size());
            break;
        }
    if (clean.isEmpty()) clean = QStringLiteral("Overlay");
    return clean + QStringLiteral(".shp");
}

void TSaveOverlayForm::FillLayers() {
    // Adding the first item to an empty combo box selects it, which would fire the change handler
    // during the fill, so signals stay off until the selection is cleared again.
    SaveCoverageAsComboBox->blockSignals(true);
    SaveCoverageAsComboBox->clear();
    if (m_canvas)
        for (TKVRShapeList* layer : m_canvas->ShapeLists)
            if (layer->ShapeType != stNull)
                SaveCoverageAsComboBox->addItem(layer->Name, QVariant::fromValue(static_cast<void*>(layer)));
    SaveCoverageAsComboBox->setCurrentIndex(-1);
    SaveCoverageAsComboBox->blockSignals(false);
    // With signals blocked the lambda did not see the index go to -1, so m_chosen is reset by
    // hand; a stale index would point into the old list.
    m_chosen = -1;
    ShapeCountTotalLabel->clear();
    ShapeTypeLabel->clear();
}

void TSaveOverlayForm::showEvent(QShowEvent* event) {
    DisplayBevel->hide(); // the shape information starts hidden
    FillLayers();
    if (TDataModuleGlobal* dm = DataModuleGlobal()) {
        dm->GISReadWrite.FloatPrecision = ProgramSettings().FloatPrecision;
        dm->GISReadWrite.FloatAccuracy = ProgramSettings().FloatAccuracy;
    }
    QDialog::showEvent(event);
}

void TSaveOverlayForm::closeEvent(QCloseEvent* event) {
    // Signals are on here, so emptying a list with a selected layer also sets m_chosen back to -1
    // through the lambda.
    SaveCoverageAsComboBox->clear();
    QDialog::closeEvent(event);
}

namespace {
// Compares addresses only and never dereferences wanted, so a pointer to a layer that has left the
// canvas gives nullptr instead of being followed.
TKVRShapeList* LayerOf(TKVRGISImage* canvas, void* wanted) {
    if (!canvas) return nullptr;
    for (TKVRShapeList* l : canvas->ShapeLists)
        if (static_cast<void*>(l) == wanted) return l;
    return nullptr;
}
} // namespace

void TSaveOverlayForm::SaveCoverageAsComboBoxChange() {
    TKVRShapeList* layer = m_chosen >= 0 ? LayerOf(m_canvas, SaveCoverageAsComboBox->itemData(m_chosen).value<void*>()) : nullptr;
    if (!layer) return;
    ShapeCountTotalLabel->setText(QString::number(layer->ShapeCount()));
    ShapeTypeLabel->setText(layer->ShapeTypeName());
}

void TSaveOverlayForm::ShapeInfoButtonClick() { DisplayBevel->setVisible(!DisplayBevel->isVisible()); }

// Each early return before the write leaves the layer's filter and the writer's shape list as they
// were. The dialog stays open after a save, so several layers can be saved in turn.
void TSaveOverlayForm::OKButtonClick() {
    if (SaveCoverageAsComboBox->count() == 0) return;
    TDataModuleGlobal* dm = DataModuleGlobal();
    if (!dm) return;
    const int index = m_chosen >= 0 ? m_chosen : SaveCoverageAsComboBox->currentIndex();
    if (index < 0) return;
    // Found again: the layer may have been closed while the dialog was open.
    TKVRShapeList* layer = LayerOf(m_canvas, SaveCoverageAsComboBox->itemData(index).value<void*>());
    if (!layer) return;
    TKVRGISReadWrite& writer = dm->GISReadWrite;
    TFileDialogSettings& dialog = dm->SaveOverlayDialog;
    dialog.InitialDir = ProgramPaths::StartFolder(ProgramSettings().OverlayFolder, ProgramPaths::TSaveDialogKind::Layer);
    dialog.FileName = (dialog.InitialDir.isEmpty() ? QString() : dialog.InitialDir + QLatin1Char('/')) +
                      DefaultFileName(SaveCoverageAsComboBox->itemText(index));
    if (!dialog.Execute(this)) return;
    ProgramPaths::RememberFolder(ProgramPaths::TSaveDialogKind::Layer, dialog.FileName);
    QString fileName = dialog.FileName;
    QString ext = QFileInfo(fileName).suffix().toLower();
    const QStringList known = {QStringLiteral("shp"), QStringLiteral("dxf"), QStringLiteral("txt"), QStringLiteral("kml"),
                               QStringLiteral("svg")};
    // The extension is added, not swapped, because a dot may belong to the name: "roads.v2" with
    // the dxf filter becomes "roads.v2.dxf". If the filter's extension is not in the list either,
    // shp is used.
    if (!known.contains(ext)) {
        // Any other extension takes the chosen filter's.
        ext = dialog.FilterExtension();
        if (!known.contains(ext)) ext = QStringLiteral("shp");
        fileName += QLatin1Char('.') + ext;
    }
    TKVRShapeFileType type = sftShapeFile;
    if (ext == QLatin1String("dxf")) type = sftDXF;
    else if (ext == QLatin1String("txt")) type = sftText;
    else if (ext == QLatin1String("kml")) type = sftKeyholeXML;
    else if (ext == QLatin1String("svg")) type = sftSVG;
    if (type == sftShapeFile) {
        // The table's structure is confirmed first; cancelling saves nothing.
        TNewDBFile structure(this);
        structure.SaveMode = true;
        structure.LoadFields(layer->Table());
        structure.SelectFileTypeByExtension(QStringLiteral("dbf"));
        // A shapefile keeps its attributes in a dBASE table, so the type is set to dbf and locked.
        structure.ComboBoxFileType->setEnabled(false);
        structure.ButtonSave->setText(QStringLiteral("&Accept"));
        if (ExecStructureDialog(structure) != QDialog::Accepted) return;
        // The structure dialog runs its own event loop, during which the layer could be closed, so
        // it is looked up again before its records are touched.
        layer = LayerOf(m_canvas, static_cast<void*>(layer));
        if (!layer) return;
    }
    // "All" writes every record, "Visible" those the layer's filter shows; the
    // filter is put back afterwards.
    TKVRRecords* records = layer->Records();
    const bool filtered = records->Filtered();
    const bool all = RadioGroup1->ItemIndex() == 0;
    // Only "All" on a filtered layer changes the filter; the same condition goes into Restore as
    // changed, so in the other cases the filter is not touched at the end either.
    if (all && filtered) records->SetFiltered(false);
    TKVRShapeList* previous = writer.ShapeList();
    writer.SetShapeList(layer);
    // The file type and both file names stay set on the shared writer afterwards; Restore returns
    // only its shape list.
    writer.SetFileType(type);
    writer.ImportFileName = layer->FileName;
    writer.ExportFileName = fileName;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor does the clean-up, so cursor, shape list and filter also come back if Write
    // throws. It must be created after setOverrideCursor, since each restoreOverrideCursor pops
    // one cursor from Qt's stack.
    struct Restore {
        TKVRGISReadWrite& w;
        TKVRShapeList* previous;
        TKVRRecords* records;
        bool filtered, changed;
        ~Restore() {
            QApplication::restoreOverrideCursor();
            w.SetShapeList(previous);
            if (changed) records->SetFiltered(filtered);
        }
    } restore{writer, previous, records, filtered, all && filtered};
    writer.Write();
}
