/*
 * Saves what a map canvas shows: its layers and the table of the selected layer go to installed
 * hooks, while a picture is written by the canvas itself once a file name is chosen. The file's
 * extension decides what comes next, and bitmaps and JPEGs first pass through a settings dialog.
 * Such a dialog is filled by SetPictureSize before it is shown; the show event then fixes the
 * ratio of width to height, and later width edits recompute the height from it. The results are
 * read from the dialog's controls after it was accepted.
 */
#include "display/ui/SaveFileUnit.h"
#include "helplauncher/ui/HelpDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "controls/SaveFileDialog.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "model/ErrorReporter.h"
#include "model/ProgramValues.h"
#include "settings/ProgramPaths.h"

namespace {

// Follows the current floating-point rounding mode, which by default takes ties to the even
// number: 202.5 gives 202 and 203.5 gives 204.
int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

// Apply and Cancel end the dialog through their roles; Help has neither role, so the dialog stays
// open. The help function is called unchecked on a click and must not be empty.
QDialogButtonBox* ApplyCancelHelp(QDialog* dialog, const std::function<void()>& help) {
    auto* box = new QDialogButtonBox(dialog);
    box->addButton(QObject::tr("&Apply"), QDialogButtonBox::AcceptRole);
    box->addButton(QObject::tr("&Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* helpButton = box->addButton(QDialogButtonBox::Help);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(helpButton, &QPushButton::clicked, dialog, help);
    return box;
}

// A callback set on the form takes precedence, and the help launcher is used only without one.
void ShowHelp(QObject* sender, const TRYNOnHelp& onHelp, const QString& topic) {
    if (onHelp) {
        onHelp(sender, topic);
    } else {
        DialogHelpLauncher().ShowTopic(topic);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Bitmap Size

TBitmapFormatForm::TBitmapFormatForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Bitmap Size"));
    SpinEditBitmapWidth = new QSpinBox(this);
    SpinEditBitmapWidth->setRange(10, 4000);
    LabelHeight = new QLabel(QStringLiteral("0"), this);
    LabelFileSize = new QLabel(tr("File Size Estimate: "), this);
    auto* form = new QFormLayout;
    form->addRow(tr("Bitmap Width:"), SpinEditBitmapWidth);
    form->addRow(tr("Bitmap Height:"), LabelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(LabelFileSize);
    // The lambda reads RYNOnHelp at the click, so a callback assigned after construction still
    // counts.
    layout->addWidget(ApplyCancelHelp(this, [this] { ShowHelp(this, RYNOnHelp, QStringLiteral("savebitmap.htm")); }));
    connect(SpinEditBitmapWidth, &QSpinBox::valueChanged, this, [this] { SpinEditBitmapWidthChange(); });
}

// Clearing m_shown first makes the change handler ignore the setValue below. Otherwise a form used
// a second time would overwrite the new height with one worked out from its old ratio.
void TBitmapFormatForm::SetPictureSize(int width, int height) {
    m_shown = false;
    LabelHeight->setText(QString::number(height));
    SpinEditBitmapWidth->setValue(width);
}

int TBitmapFormatForm::BitmapWidth() const { return SpinEditBitmapWidth->value(); }
// The label is the only store of the height, so its text must stay a plain number; other text
// would read as 0.
int TBitmapFormatForm::BitmapHeight() const { return LabelHeight->text().toInt(); }

void TBitmapFormatForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TBitmapFormatForm::FormShow() {
    const int height = BitmapHeight();
    m_ratio = height > 0 ? double(SpinEditBitmapWidth->value()) / height : 1.0;
    m_shown = true;
    UpdateEstimate();
}

// Counts four bytes a pixel and no file header: 800 by 600 gives 1920000. The 4LL makes the whole
// product 64-bit.
void TBitmapFormatForm::UpdateEstimate() {
    const qint64 bytes = 4LL * BitmapHeight() * BitmapWidth();
    LabelFileSize->setText(tr("File Size Estimate: ") + QString::number(bytes));
}

// Runs on each change of the width but acts only once the ratio is fixed. With 800 by 400 the
// ratio is 2, so a width of 407 gives 203.5 and shows 204. The repaints draw both labels at once
// instead of waiting for the event loop.
void TBitmapFormatForm::SpinEditBitmapWidthChange() {
    if (!m_shown || m_ratio <= 0) return;
    LabelHeight->setText(QString::number(RoundHalfEven(SpinEditBitmapWidth->value() / m_ratio)));
    UpdateEstimate();
    LabelHeight->repaint();
    LabelFileSize->repaint();
}

// ---------------------------------------------------------------------------
// JPEG Format

TJPEGFormatForm::TJPEGFormatForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("JPEG Format"));
    SpinEditCompression = new QSpinBox(this);
    SpinEditCompression->setRange(1, 100);
    SpinEditCompression->setValue(10);
    SpinEditImageWidth = new QSpinBox(this);
    SpinEditImageWidth->setRange(10, 10000);
    LabelHeight = new QLabel(QStringLiteral("0"), this);
    CheckBoxGrayScale = new QCheckBox(tr("&Gray Scale"), this);
    // Radio buttons exclude one another within their parent, so the two group boxes keep the
    // colour choice and the performance choice independent.
    auto* colors = new QGroupBox(tr("Colors: "), this);
    Colors24 = new QRadioButton(tr("24 bit"), colors);
    Colors8 = new QRadioButton(tr("8 bit"), colors);
    Colors24->setChecked(true);
    auto* colorsLayout = new QVBoxLayout(colors);
    colorsLayout->addWidget(Colors24);
    colorsLayout->addWidget(Colors8);
    auto* performance = new QGroupBox(tr("Internet Performance: "), this);
    BestQuality = new QRadioButton(tr("Best Quality"), performance);
    FastestSpeed = new QRadioButton(tr("Fastest Speed"), performance);
    BestQuality->setChecked(true);
    auto* performanceLayout = new QVBoxLayout(performance);
    performanceLayout->addWidget(BestQuality);
    performanceLayout->addWidget(FastestSpeed);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Compression (higher value = better quality but larger file size)"), this));
    layout->addWidget(SpinEditCompression);
    auto* form = new QFormLayout;
    form->addRow(tr("Image Width"), SpinEditImageWidth);
    form->addRow(tr("Image Height"), LabelHeight);
    layout->addLayout(form);
    layout->addWidget(CheckBoxGrayScale);
    auto* groups = new QHBoxLayout;
    groups->addWidget(colors);
    groups->addWidget(performance);
    layout->addLayout(groups);
    layout->addWidget(ApplyCancelHelp(this, [this] { ShowHelp(this, RYNOnHelp, QStringLiteral("savejpeg.htm")); }));
    connect(SpinEditImageWidth, &QSpinBox::valueChanged, this, [this] { SpinEditImageWidthChange(); });
}

// Needs the same order as in the bitmap form: m_shown is cleared before the spin box changes, so
// the height given here stands until the dialog is shown.
void TJPEGFormatForm::SetPictureSize(int width, int height) {
    m_shown = false;
    LabelHeight->setText(QString::number(height));
    SpinEditImageWidth->setValue(width);
}

bool TJPEGFormatForm::Colors8IsChecked() const { return Colors8->isChecked(); }
// Codes the choice for SaveToJPEGFile: 1 for fastest speed, 0 for best quality.
int TJPEGFormatForm::Performance() const { return FastestSpeed->isChecked() ? 1 : 0; }

void TJPEGFormatForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const int height = LabelHeight->text().toInt();
    m_ratio = height > 0 ? double(SpinEditImageWidth->value()) / height : 1.0;
    m_shown = true;
}

// The height here is for display: saving passes on just the width.
void TJPEGFormatForm::SpinEditImageWidthChange() {
    if (!m_shown || m_ratio <= 0) return;
    LabelHeight->setText(QString::number(RoundHalfEven(SpinEditImageWidth->value() / m_ratio)));
}

// ---------------------------------------------------------------------------
// Save File

std::function<void(QWidget*, TKVRGISImage*)>& TSaveFile::SaveOverlayHook() {
    // One hook serves all instances, and the returned reference is what an installer assigns to.
    // Being local, the static exists from the first call on, whatever the order of static
    // initialisation. It starts empty, so it is tested before use.
    static std::function<void(QWidget*, TKVRGISImage*)> hook;
    return hook;
}

std::function<void(QWidget*, TKVRShapeList*)>& TSaveFile::SaveTableHook() {
    static std::function<void(QWidget*, TKVRShapeList*)> hook;
    return hook;
}

QString TSaveFile::PictureFilter() {
    return tr("Bitmaps (*.bmp);;JPEG (*.jpg);;Enhanced Metafiles (*.emf);;All (*.bmp *.jpg *.emf)");
}

TSaveFile::TSaveFile(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Save File"));
    auto* group = new QGroupBox(tr("Save : "), this);
    BitBtnSaveAsGIS = new QPushButton(tr("Current &Canvas GIS"), group);
    BitBtnSaveAsGrahic = new QPushButton(tr("Current Canvas &Graphic"), group);
    BitBtnCurrentFile = new QPushButton(tr("Currently Selected &File"), group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(BitBtnSaveAsGIS);
    groupLayout->addWidget(BitBtnSaveAsGrahic);
    groupLayout->addWidget(BitBtnCurrentFile);
    BitBtnCancel = new QPushButton(tr("&Cancel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(BitBtnCancel, 0, Qt::AlignRight);
    connect(BitBtnSaveAsGIS, &QPushButton::clicked, this, [this] { BitBtnSaveAsGISClick(); });
    connect(BitBtnSaveAsGrahic, &QPushButton::clicked, this, [this] { BitBtnSaveAsGrahicClick(); });
    connect(BitBtnCurrentFile, &QPushButton::clicked, this, [this] { BitBtnCurrentFileClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both callbacks get working defaults here and may be replaced before a button is clicked. The
    // folder setting is read at each call, so a later change of it is followed.
    ChoosePictureFile = [](QWidget* owner, const QString& filter) {
        return ChooseSaveFileName(owner, ProgramPaths::TSaveDialogKind::Picture, tr("Save Picture"), filter,
                                  ProgramSettings().OpenFolder);
    };
    ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
}

QString TSaveFile::PictureFolder() {
    return ProgramPaths::StartFolder(ProgramSettings().OpenFolder, ProgramPaths::TSaveDialogKind::Picture);
}

// Enter reaching the dialog closes it as accepted without saving anything, in place of QDialog's
// click on the default button. An accepted result therefore does not prove that a file was
// written.
void TSaveFile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) reject();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) accept();
    else QDialog::keyPressEvent(event);
}

// Hides this window before the hook runs and hands on its parent as the owner, since a hidden
// window would be a poor one. The hook receives the canvas pointer unchecked, so it may be null.
void TSaveFile::BitBtnSaveAsGISClick() {
    hide();
    if (SaveOverlayHook()) SaveOverlayHook()(parentWidget(), m_canvas);
    else ReportError(tr("Saving overlay files is not available."));
    accept();
}

// Each way out ends in accept, also with no canvas, a cancelled file name or cancelled settings;
// in those cases nothing is written.
void TSaveFile::BitBtnSaveAsGrahicClick() {
    if (!m_canvas) {
        accept();
        return;
    }
    hide();
    const QString file = ChoosePictureFile(parentWidget(), PictureFilter());
    if (file.isEmpty()) {
        accept();
        return;
    }
    // Takes the part after the last dot in lower case: "map.v2.BMP" gives ".bmp". A name without a
    // suffix gives "." and ends in the message below, as does ".jpeg".
    const QString extension = QStringLiteral(".") + QFileInfo(file).suffix().toLower();
    const int width = m_canvas->ClientWidth(), height = m_canvas->ClientHeight();
    if (extension == QLatin1String(".bmp")) {
        TBitmapFormatForm form(parentWidget());
        form.SetPictureSize(width, height);
        if (ExecDialog(form) == QDialog::Accepted)
            m_canvas->SaveToBitmapFile(file, form.BitmapWidth(), form.BitmapHeight(), false);
    } else if (extension == QLatin1String(".jpg")) {
        TJPEGFormatForm form(parentWidget());
        form.SetPictureSize(width, height);
        if (ExecDialog(form) == QDialog::Accepted)
            m_canvas->SaveToJPEGFile(file, form.SpinEditImageWidth->value(), false, form.CheckBoxGrayScale->isChecked(),
                                     false, form.PixelFormat(), form.Performance(), form.SpinEditCompression->value());
    } else if (extension == QLatin1String(".emf")) {
        // A metafile takes no settings, so it is written straight away.
        m_canvas->SaveToMetafileFile(file);
    } else {
        // Nothing is saved. The dialog stays hidden and closes like every other
        // path: showing it again inside its own ending modal loop left a modal
        // window behind that swallowed the main window's mouse.
        ReportError(tr("Pictures are saved as .bmp, .jpg or .emf files."), TMessageKind::mkInformation);
    }
    accept();
}

// Unlike the other two buttons, this one leaves the dialog open when there is nothing to save, so
// a layer can be selected and the button tried again. The dialog is still visible while the hook
// runs and serves as its parent.
void TSaveFile::BitBtnCurrentFileClick() {
    TKVRLegend* legend = m_canvas ? m_canvas->Legend() : nullptr;
    TKVRShapeList* layer = legend ? legend->SelectedShapeList() : nullptr;
    if (!legend || !layer) {
        ReportError(tr("There is no active legend or file selected."));
        return;
    }
    if (SaveTableHook()) SaveTableHook()(this, layer);
    accept();
}
