/*
 * Shows the program's settings in a six-page dialog and writes them back when Apply is pressed.
 * BuildPages creates the widgets once, without stored values; showEvent calls FormShow to copy
 * ProgramSettings() into them whenever the program shows the dialog, and Apply copies them back
 * before closing it. Cancel closes without running Apply. The page list drives the page stack by
 * row number, so both must keep the same order. The area unit decides which report names can be
 * chosen, and a combo box left without a selection keeps its stored text, unless Apply can fall
 * back on a first report name.
 */
#include "app/ui/PreferencesForm.h"

#include "settings/ProgramPaths.h"
#include "helplauncher/ui/HelpDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns the same pointer with its concrete type, so a widget can be created, named and assigned
// in one expression.
template <class T>
T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The box has no parent yet; the page layout it is added to hands it to the page, which then
// deletes it.
QCheckBox* Check(const QString& caption, const char* name) { return Named(new QCheckBox(caption), name); }

// The range also limits what setValue accepts: with 100 to 5000, a stored 50 is shown as 100, and
// Apply then stores 100. Like Check, it returns a widget without a parent that a layout must take
// over.
QSpinBox* Spin(int low, int high, const char* name) {
    auto* s = Named(new QSpinBox, name);
    s->setRange(low, high);
    return s;
}

// Selects the entry equal to `text` (case-insensitive); none when absent.
void SelectText(QComboBox* combo, const QString& text) {
    // -1 is what setCurrentIndex takes as "no selection", so it stands both for an empty list and
    // for a text that is not listed. The loop ends at the first match, so a later duplicate is
    // never chosen.
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) found = i;
    combo->setCurrentIndex(found);
}

// Puts the edit field and a "..." button into one widget, since a form row takes a single field.
// The layout makes both children of the row, and the row belongs to whichever layout it is added
// to.
QWidget* FolderRow(QLineEdit* edit, const std::function<void()>& choose, const char* buttonName) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    auto* button = Named(new QToolButton, buttonName);
    button->setText(QStringLiteral("..."));
    // The row is the context object, so the connection, with its copy of choose, ends when the row
    // is destroyed.
    QObject::connect(button, &QToolButton::clicked, row, choose);
    layout->addWidget(button);
    return row;
}

QString FontHint(const QFont& font) { return QStringLiteral("Font: ") + font.family(); }

} // namespace

// ---- colour button ----------------------------------------------------------------

TPreferencesColorButton::TPreferencesColorButton(QWidget* parent) : QWidget(parent), m_button(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button->setMinimumSize(40, 20);
    layout->addWidget(m_button);
    // A click changes only this widget's own colour; the settings receive it when the dialog
    // applies.
    connect(m_button, &QToolButton::clicked, this, &TPreferencesColorButton::Choose);
}

// Turns a stored colour into one Qt can draw. With the top bit set, the low byte is an index
// looked up in the current palette: 0x8000000F gives 15, the Button colour, and an index not
// listed gives Window. Otherwise the bytes are red, green and blue from the lowest up: 0x00FF8000
// gives red 0, green 128, blue 255.
QColor TPreferencesColorButton::ToQColor(TColorRef color) {
    const std::uint32_t c = std::uint32_t(color);
    if (c & 0x80000000u) {
        const QPalette p = QApplication::palette();
        switch (c & 0xFFu) {
        case 5: return p.color(QPalette::Base);
        case 8: return p.color(QPalette::Text);
        case 13: return p.color(QPalette::Highlight);
        case 14: return p.color(QPalette::HighlightedText);
        case 15: return p.color(QPalette::Button);
        case 24: return p.color(QPalette::ToolTipBase);
        default: return p.color(QPalette::Window);
        }
    }
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The inverse of ToQColor for plain colours: red 0, green 128, blue 255 become 0x00FF8000. The top
// bit is never set, so the result is never read back as a palette index; alpha is dropped.
TColorRef TPreferencesColorButton::FromQColor(const QColor& color) {
    return TColorRef(std::uint32_t(color.red()) | (std::uint32_t(color.green()) << 8) |
                     (std::uint32_t(color.blue()) << 16));
}

void TPreferencesColorButton::SetColor(TColorRef color) {
    // The value is kept as given, not as the RGB colour drawn for it, so showing a palette colour
    // does not turn it into a fixed one.
    m_color = color;
    m_button->setStyleSheet(QStringLiteral("background-color: %1;").arg(ToQColor(color).name()));
}

// Starts the picker at the colour now shown. Cancelling returns an invalid colour, which leaves
// m_color untouched; accepting stores a plain RGB value even if the old one was a palette index.
void TPreferencesColorButton::Choose() {
    const QColor chosen = QColorDialog::getColor(ToQColor(m_color), this);
    if (chosen.isValid()) SetColor(FromQColor(chosen));
}

// ---- the dialog -------------------------------------------------------------------

TUserPreferencesForm::TUserPreferencesForm(QWidget* parent)
    : QDialog(parent), m_pageList(Named(new QListWidget, "OutlookBar")), m_pages(Named(new QStackedWidget, "PageControl")) {
    setObjectName(QStringLiteral("UserPreferencesForm"));
    setWindowTitle(QStringLiteral("Program Default Properties"));
    // Set before the dialog is first shown, because changing window flags hides a widget that is
    // already visible.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setMinimumSize(600, 460);
    m_help.RunOnce = true;
    InstallHelpLauncherDialogs(m_help, this);
    // Needs m_pageList and m_pages, which the initializer list creates without a parent; the
    // layouts made in BuildPages put them under the dialog.
    BuildPages();
}

TUserPreferencesForm::~TUserPreferencesForm() = default;

// Creates the pages, their connections and the buttons, and must run only once per dialog: it
// makes new widgets and installs the dialog's layout. Stored values come later, in FormShow, so
// the handlers connected here must cope with values set by code as well as by the user.
void TUserPreferencesForm::BuildPages() {
    // Files
    auto* files = Named(new QWidget, "Files");
    // Giving the page to the layout's constructor installs the layout there, so the widgets added
    // below become children of the page.
    auto* filesLayout = new QFormLayout(files);
    EditDataFolder = Named(new QLineEdit, "EditDataFolder");
    EditOverlayFolder = Named(new QLineEdit, "EditOverlayFolder");
    EditWorkspaceFolder = Named(new QLineEdit, "EditWorkspaceFolder");
    ComboOpenExtension = Named(new QComboBox, "ComboOpenExtension");
    // FormShow looks up the stored extension among these texts and Apply stores the whole text, so
    // changing the wording here stops settings saved with the old wording from matching.
    ComboOpenExtension->addItems({QStringLiteral("DBase (*.dbf)"), QStringLiteral("Excel (*.xls)"), QStringLiteral("Text (*.txt)")});
    ComboOverlayExtension = Named(new QComboBox, "ComboOverlayExtension");
    ComboOverlayExtension->addItems(
        {QStringLiteral("Shape File (*.shp)"), QStringLiteral("DXF File (*.dxf)"), QStringLiteral("MapInfo (*.mif)")});
    CheckPlotDataFile = Check(QStringLiteral("Plot Data File On Open"), "CheckPlotDataFile");
    CheckPlotCoverage = Check(QStringLiteral("Plot Coverage On Open"), "CheckPlotCoverage");
    CheckConfirmOverwrite = Check(QStringLiteral("Confirm File Overwrite"), "CheckConfirmOverwrite");
    // The lambda reads EditDataFolder when the button is clicked, and passes the field itself so
    // that ChooseFolder can tell which folder is being picked.
    filesLayout->addRow(QStringLiteral("Data Folder:"), FolderRow(EditDataFolder, [this] { ChooseFolder(EditDataFolder); }, "ButtonDataFolder"));
    filesLayout->addRow(QStringLiteral("Default Data File Extension:"), ComboOpenExtension);
    filesLayout->addRow(QStringLiteral("Overlay Folder:"), FolderRow(EditOverlayFolder, [this] { ChooseFolder(EditOverlayFolder); }, "ButtonOverlayFolder"));
    filesLayout->addRow(QStringLiteral("Default Overlay File Extension:"), ComboOverlayExtension);
    filesLayout->addRow(CheckPlotDataFile);
    filesLayout->addRow(CheckPlotCoverage);
    filesLayout->addRow(QStringLiteral("Workspace Folder:"),
                        FolderRow(EditWorkspaceFolder, [this] { ChooseFolder(EditWorkspaceFolder); }, "ButtonWorkspaceFolder"));
    filesLayout->addRow(CheckConfirmOverwrite);

    // Spreadsheets
    auto* sheets = Named(new QWidget, "Spreadsheets");
    auto* sheetsLayout = new QFormLayout(sheets);
    ButtonEvenRowColor = Named(new TPreferencesColorButton, "ButtonEvenRowColor");
    ButtonCellBorderColor = Named(new TPreferencesColorButton, "ButtonCellBorderColor");
    ButtonSelectionColor = Named(new TPreferencesColorButton, "ButtonSelectionColor");
    ButtonSelectedTextColor = Named(new TPreferencesColorButton, "ButtonSelectedTextColor");
    LabelEvenRowColor = Named(new QLabel(QStringLiteral("Even Row Color")), "LabelEvenRowColor");
    LabelCellBorderColor = Named(new QLabel(QStringLiteral("Cell Border Color")), "LabelCellBorderColor");
    CheckColorEvenRows = Check(QStringLiteral("Color Even Rows"), "CheckColorEvenRows");
    CheckFlatGrid = Check(QStringLiteral("Flat Grid"), "CheckFlatGrid");
    CheckFocusCellBorder = Check(QStringLiteral("Focus Cell Border"), "CheckFocusCellBorder");
    CheckShowNavigator = Check(QStringLiteral("Show Record Navigator"), "CheckShowNavigator");
    CheckOutputSuccessful = Check(QStringLiteral("Output Only Successful Results"), "CheckOutputSuccessful");
    CheckReplotCanvas = Check(QStringLiteral("Replot Canvas On Record Update "), "CheckReplotCanvas");
    CheckShowGridToolbar = Check(QStringLiteral("Show Grid Toolbar"), "CheckShowGridToolbar");
    sheetsLayout->addRow(LabelEvenRowColor, ButtonEvenRowColor);
    sheetsLayout->addRow(LabelCellBorderColor, ButtonCellBorderColor);
    sheetsLayout->addRow(QStringLiteral("Selection Highlight Color"), ButtonSelectionColor);
    sheetsLayout->addRow(QStringLiteral("Selected Text Color"), ButtonSelectedTextColor);
    for (QCheckBox* c : {CheckColorEvenRows, CheckFlatGrid, CheckFocusCellBorder, CheckShowNavigator,
                         CheckOutputSuccessful, CheckReplotCanvas, CheckShowGridToolbar})
        sheetsLayout->addRow(c);
    // toggled fires only when the state changes, so this handler covers later clicks but not the
    // first display; FormShow sets the enabled state itself.
    connect(CheckColorEvenRows, &QCheckBox::toggled, this, [this](bool on) {
        ButtonEvenRowColor->setEnabled(on);
        LabelEvenRowColor->setEnabled(on);
    });
    connect(CheckFocusCellBorder, &QCheckBox::toggled, this, [this](bool on) {
        ButtonCellBorderColor->setEnabled(on);
        LabelCellBorderColor->setEnabled(on);
    });

    // Output
    auto* output = Named(new QWidget, "Output");
    auto* outputLayout = new QFormLayout(output);
    ComboAreaUnits = Named(new QComboBox, "ComboAreaUnits");
    ComboAreaUnits->addItems(AreaUnitCaptions());
    // Left empty here: its entries depend on the selected area unit and are filled by FormShow and
    // AreaUnitsChange.
    ComboReportAs = Named(new QComboBox, "ComboReportAs");
    SpinPrecision = Spin(0, 18, "SpinPrecision");
    SpinDigits = Spin(0, 15, "SpinDigits");
    LabelExample = Named(new QLabel, "LabelExample");
    ButtonOutputFont = Named(new QPushButton(QStringLiteral("Output Font...")), "ButtonOutputFont");
    // Push buttons in a dialog are auto-default and would take the Enter key while focused;
    // switching that off leaves Enter to Apply.
    ButtonOutputFont->setAutoDefault(false);
    ButtonOutputFont->setToolTip(FontHint(ButtonOutputFont->font()));
    outputLayout->addRow(QStringLiteral("Area Units:"), ComboAreaUnits);
    outputLayout->addRow(QStringLiteral("Report As:"), ComboReportAs);
    outputLayout->addRow(QStringLiteral("Precision:"), SpinPrecision);
    outputLayout->addRow(QStringLiteral("Digits:"), SpinDigits);
    outputLayout->addRow(QStringLiteral("Example:"), LabelExample);
    outputLayout->addRow(ButtonOutputFont);
    // Connected only after both combo boxes exist and the units are filled in. Adding items to an
    // empty combo box moves its index from -1 to 0, which would otherwise run AreaUnitsChange
    // before ComboReportAs was created.
    connect(ComboAreaUnits, &QComboBox::currentIndexChanged, this, [this] { AreaUnitsChange(); });
    // UpdateExample reads both spin boxes and writes the label, so all three must exist before
    // either spin box is connected.
    connect(SpinPrecision, &QSpinBox::valueChanged, this, [this] { UpdateExample(); });
    connect(SpinDigits, &QSpinBox::valueChanged, this, [this] { UpdateExample(); });
    connect(ButtonOutputFont, &QPushButton::clicked, this, [this] { ChooseFont(); });

    // New Shapes: fixed choices, shown for information.
    auto* shapes = Named(new QWidget, "NewShapes");
    auto* shapesLayout = new QVBoxLayout(shapes);
    CheckClosePolygon = Check(QStringLiteral("Close Polygon On Line Cross"), "CheckClosePolygon");
    CheckUndoHistory = Check(QStringLiteral("Enable Undo History"), "CheckUndoHistory");
    CheckCursorGuides = Check(QStringLiteral("Show Cursor Guide Lines"), "CheckCursorGuides");
    for (QCheckBox* c : {CheckClosePolygon, CheckUndoHistory, CheckCursorGuides}) {
        // Ticked here because FormShow loads nothing into this page.
        c->setChecked(true);
        shapesLayout->addWidget(c);
    }
    CheckClosePolygon->setEnabled(false);
    CheckCursorGuides->setEnabled(false);
    shapesLayout->addStretch();

    // Menu/Toolbar
    auto* menus = Named(new QWidget, "MenuToolbar");
    auto* menusLayout = new QVBoxLayout(menus);
    CheckShowToolbar = Check(QStringLiteral("Show Toolbar"), "CheckShowToolbar");
    CheckToolbarHints = Check(QStringLiteral("Show Toolbar Hints"), "CheckToolbarHints");
    CheckFlatToolbar = Check(QStringLiteral("Flat Toolbar Buttons"), "CheckFlatToolbar");
    CheckMenuImages = Check(QStringLiteral("Show Menu Images"), "CheckMenuImages");
    for (QCheckBox* c : {CheckShowToolbar, CheckToolbarHints, CheckFlatToolbar, CheckMenuImages}) menusLayout->addWidget(c);
    menusLayout->addStretch();

    // Canvas
    auto* canvas = Named(new QWidget, "Canvas");
    auto* canvasLayout = new QFormLayout(canvas);
    CheckBlinkShapes = Check(QStringLiteral("Blink Shapes On Click"), "CheckBlinkShapes");
    CheckBlinkPersist = Check(QStringLiteral("Persistent Color After Blink"), "CheckBlinkPersist");
    // A blink count of 0 cannot be entered; switching blinking off is the job of CheckBlinkShapes.
    SpinBlinkCount = Spin(1, 20, "SpinBlinkCount");
    SpinBlinkRate = Spin(100, 5000, "SpinBlinkRate");
    CheckFillShapes = Check(QStringLiteral("Fill Shapes On Create/Open"), "CheckFillShapes");
    CheckFlatControls = Check(QStringLiteral("Flat Controls"), "CheckFlatControls");
    canvasLayout->addRow(CheckBlinkShapes);
    canvasLayout->addRow(CheckBlinkPersist);
    canvasLayout->addRow(QStringLiteral("Blink Count"), SpinBlinkCount);
    canvasLayout->addRow(QStringLiteral("Blink Rate (msec)"), SpinBlinkRate);
    canvasLayout->addRow(CheckFillShapes);
    canvasLayout->addRow(CheckFlatControls);
    // Writes the setting at the moment of the click, ahead of Apply. This is why FormShow blocks
    // the box's signals while loading it.
    connect(CheckFlatControls, &QCheckBox::toggled, this, [](bool on) { ProgramSettings().FlatControls = on; });

    // The order must match the entries added to m_pageList below, since the row number is used
    // directly as the page index. A page inserted in only one of the two places shifts those after
    // it.
    for (QWidget* page : {files, sheets, output, shapes, menus, canvas}) m_pages->addWidget(page);

    // The page list: one group, six items.
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Properties")));
    m_pageList->addItems({QStringLiteral("Default Folders"), QStringLiteral("SpreadSheets"), QStringLiteral("Display Output"),
                          QStringLiteral("New Shapes"), QStringLiteral("Menu and Toolbar"), QStringLiteral("Map Canvas")});
    m_pageList->setMaximumWidth(170);
    left->addWidget(m_pageList);
    // Connected before the first row is selected, so the stack follows the list from the start.
    // Code that switches pages only has to change the row.
    connect(m_pageList, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);
    m_pageList->setCurrentRow(0);

    ButtonApply = Named(new QPushButton(QStringLiteral("&Apply")), "ButtonApply");
    ButtonCancel = Named(new QPushButton(QStringLiteral("&Cancel")), "ButtonCancel");
    ButtonHelp = Named(new QPushButton(QStringLiteral("&Help")), "ButtonHelp");
    // Enter anywhere in the dialog applies, as OK does.
    ButtonApply->setDefault(true);
    ButtonCancel->setAutoDefault(false);
    ButtonHelp->setAutoDefault(false);
    // Apply closes the dialog itself through accept(), so no separate connection to accept is
    // needed.
    connect(ButtonApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ShowHelp(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonApply);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonHelp);

    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addWidget(m_pages, 1);
    // Installing this layout on the dialog and adding the nested ones makes the dialog the parent
    // of the list, the page stack and the buttons, which it then deletes.
    auto* main = new QVBoxLayout(this);
    main->addLayout(body, 1);
    main->addLayout(buttons);
}

// An index outside the list is ignored and the current page stays. A valid one changes the row,
// and the row's signal switches the page.
void TUserPreferencesForm::SelectItem(int index) {
    if (index >= 0 && index < m_pageList->count()) m_pageList->setCurrentRow(index);
}

int TUserPreferencesForm::SelectedItem() const { return m_pageList->currentRow(); }

// Reloads the settings when the program shows the dialog, which discards edits left from an
// earlier cancelled showing. Spontaneous events come from the window system, for example on
// restoring a minimized window, and must not overwrite edits in progress.
void TUserPreferencesForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

// Copies the stored settings into the widgets. It can run many times on the same dialog, so it
// must replace old contents rather than add to them. Apply is its counterpart: a setting added to
// one normally needs a line in the other.
void TUserPreferencesForm::FormShow() {
    const TProgramSettings& s = ProgramSettings();
    EditDataFolder->setText(s.OpenFolder);
    EditOverlayFolder->setText(s.OverlayFolder);
    EditWorkspaceFolder->setText(s.WorkspaceFolder);
    // A stored extension that is not listed leaves the box without a selection, and Apply then
    // keeps the stored text.
    SelectText(ComboOpenExtension, s.OpenExtension);
    SelectText(ComboOverlayExtension, s.OverlayExtension);
    CheckPlotDataFile->setChecked(s.PlotDataFileOnOpen);
    CheckPlotCoverage->setChecked(s.PlotCoverageOnOpen);
    CheckConfirmOverwrite->setChecked(s.ConfirmWorkspaceOverwrite);
    ButtonEvenRowColor->SetColor(s.EvenRowColor);
    ButtonSelectionColor->SetColor(s.SelectionHighlightColor);
    ButtonSelectedTextColor->SetColor(s.SelectedTextColor);
    CheckColorEvenRows->setChecked(s.ColorEvenRows);
    CheckFlatGrid->setChecked(s.FlatGrid);
    CheckFocusCellBorder->setChecked(s.FocusCellBorder);
    CheckShowNavigator->setChecked(s.ShowRecordNavigator);
    CheckOutputSuccessful->setChecked(s.OutputOnlySuccessfulResults);
    CheckReplotCanvas->setChecked(s.ReplotCanvasOnRecordUpdate);
    CheckShowGridToolbar->setChecked(s.ShowGridToolbar);
    // Set directly because setChecked emits nothing when the state is unchanged: a new box is
    // unticked, so loading false would leave its colour button enabled.
    for (auto [check, button, label] : {std::tuple{CheckColorEvenRows, ButtonEvenRowColor, LabelEvenRowColor},
                                        std::tuple{CheckFocusCellBorder, ButtonCellBorderColor, LabelCellBorderColor}}) {
        button->setEnabled(check->isChecked());
        label->setEnabled(check->isChecked());
    }
    CheckShowToolbar->setChecked(s.ShowToolBar);
    CheckToolbarHints->setChecked(s.ShowToolBarHints);
    CheckFlatToolbar->setChecked(s.ToolbarButtonBoarders);
    CheckMenuImages->setChecked(s.MenuImages);
    CheckBlinkShapes->setChecked(s.CanvasBlinkShape);
    CheckBlinkPersist->setChecked(s.CanvasBlinkPersist);
    SpinBlinkCount->setValue(s.CanvasBlinkCount);
    SpinBlinkRate->setValue(s.CanvasBlinkRate);
    CheckFillShapes->setChecked(s.FillShape);
    {
        // The toggled handler writes to ProgramSettings(), and loading a value must not write
        // settings. The inner scope ends the blocking right after the load.
        const QSignalBlocker block(CheckFlatControls);
        CheckFlatControls->setChecked(s.FlatControls);
    }

    // The area unit and its report name, as stored; the dialog works on copies of them.
    {
        // Blocked so that AreaUnitsChange does not carry over the report name's old position; the
        // names are filled in below and selected by the stored text instead.
        const QSignalBlocker block(ComboAreaUnits);
        // A stored unit outside the list becomes -1: with four entries, 0 to 3 are accepted and 4
        // is not. Apply then leaves the stored unit and divisor alone.
        ComboAreaUnits->setCurrentIndex(s.AreaUnits >= 0 && s.AreaUnits < ComboAreaUnits->count() ? s.AreaUnits : -1);
    }
    // addItems appends, so without clearing, each showing would repeat the names. This runs even
    // if the unit is unchanged, as the stored name may differ.
    ComboReportAs->clear();
    ComboReportAs->addItems(AreaUnitNames(ComboAreaUnits->currentIndex()));
    m_shownUnits = ComboAreaUnits->currentIndex();
    // With no stored name the first one is offered, if there is one. A stored name that does not
    // belong to the unit selects nothing, and Apply settles that case.
    if (s.AreaAs.isEmpty()) ComboReportAs->setCurrentIndex(ComboReportAs->count() > 0 ? 0 : -1);
    else SelectText(ComboReportAs, s.AreaAs);
    SpinPrecision->setValue(s.FloatPrecision);
    SpinDigits->setValue(s.FloatAccuracy);
    // Called explicitly because a spin box already holding the stored value emits no valueChanged,
    // which would leave the example label as it was.
    UpdateExample();
    // With no current row the list reports -1, so the first page is shown instead.
    m_pages->setCurrentIndex(std::max(0, m_pageList->currentRow()));
}

void TUserPreferencesForm::AreaUnitsChange() {
    // The report name keeps its position among the new unit's names.
    const int position = ComboReportAs->currentIndex();
    // Clearing resets the index to -1, so the position had to be read first.
    ComboReportAs->clear();
    ComboReportAs->addItems(AreaUnitNames(ComboAreaUnits->currentIndex()));
    m_shownUnits = ComboAreaUnits->currentIndex();
    // Position 2 is kept if the new unit has three or more names; with only two it becomes -1, and
    // Apply then takes the first name. A position of -1 passes the test and stays -1.
    ComboReportAs->setCurrentIndex(position < ComboReportAs->count() ? position : -1);
}

// Runs on a change of either spin box and at the end of FormShow, so the label reflects values not
// yet applied.
void TUserPreferencesForm::UpdateExample() {
    LabelExample->setText(FormatFloat(ExampleValue, SpinPrecision->value(), SpinDigits->value()));
}

// Writes through a reference to the shared settings, so each assignment takes effect at once and
// there is no undo. It reads widgets from all pages, not just the visible one, and therefore
// relies on FormShow having filled them.
void TUserPreferencesForm::Apply() {
    TProgramSettings& s = ProgramSettings();
    s.OpenFolder = EditDataFolder->text();
    s.OverlayFolder = EditOverlayFolder->text();
    s.WorkspaceFolder = EditWorkspaceFolder->text();
    // Without a selection currentText() is empty, and storing it would wipe an extension that
    // FormShow could not find in the list.
    if (ComboOpenExtension->currentIndex() >= 0) s.OpenExtension = ComboOpenExtension->currentText();
    if (ComboOverlayExtension->currentIndex() >= 0) s.OverlayExtension = ComboOverlayExtension->currentText();
    s.PlotDataFileOnOpen = CheckPlotDataFile->isChecked();
    s.PlotCoverageOnOpen = CheckPlotCoverage->isChecked();
    s.ConfirmWorkspaceOverwrite = CheckConfirmOverwrite->isChecked();
    s.EvenRowColor = ButtonEvenRowColor->Color();
    s.SelectionHighlightColor = ButtonSelectionColor->Color();
    s.SelectedTextColor = ButtonSelectedTextColor->Color();
    s.ColorEvenRows = CheckColorEvenRows->isChecked();
    s.FlatGrid = CheckFlatGrid->isChecked();
    s.FocusCellBorder = CheckFocusCellBorder->isChecked();
    s.ShowRecordNavigator = CheckShowNavigator->isChecked();
    s.OutputOnlySuccessfulResults = CheckOutputSuccessful->isChecked();
    s.ReplotCanvasOnRecordUpdate = CheckReplotCanvas->isChecked();
    s.ShowGridToolbar = CheckShowGridToolbar->isChecked();
    s.ShowToolBar = CheckShowToolbar->isChecked();
    s.ShowToolBarHints = CheckToolbarHints->isChecked();
    s.ToolbarButtonBoarders = CheckFlatToolbar->isChecked();
    s.MenuImages = CheckMenuImages->isChecked();
    s.CanvasBlinkShape = CheckBlinkShapes->isChecked();
    s.CanvasBlinkPersist = CheckBlinkPersist->isChecked();
    s.CanvasBlinkCount = SpinBlinkCount->value();
    s.CanvasBlinkRate = SpinBlinkRate->value();
    s.FillShape = CheckFillShapes->isChecked();
    s.FlatControls = CheckFlatControls->isChecked();
    // The area unit, its divisor and its report name change together.
    const int units = ComboAreaUnits->currentIndex();
    // With no unit selected both values are left alone, so the unit and the divisor never get out
    // of step.
    if (units >= 0) {
        s.AreaUnits = units;
        ProgramAreaDivisor = AreaDivisorForUnits(units, ProgramAreaDivisor);
    }
    // A change of unit can leave no report name selected, so the first name of the new unit is
    // taken. If the list is empty, the stored name stays.
    if (ComboReportAs->currentIndex() < 0 && ComboReportAs->count() > 0) ComboReportAs->setCurrentIndex(0);
    if (ComboReportAs->currentIndex() >= 0) s.AreaAs = ComboReportAs->currentText();
    s.FloatPrecision = SpinPrecision->value();
    s.FloatAccuracy = SpinDigits->value();
    // Comes last, so code waiting for the dialog to be accepted finds the settings already
    // updated.
    accept();
}

void TUserPreferencesForm::ChooseFolder(QLineEdit* edit) {
    const QString programDir = QCoreApplication::applicationDirPath();
    // The test for empty text is needed because QDir treats an empty path as the current
    // directory, which normally exists. An empty or missing folder starts the picker in the
    // program's own directory.
    const QString start = QDir(edit->text()).exists() && !edit->text().isEmpty() ? edit->text() : programDir;
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Folder"), start);
    // Cancelling the picker gives an empty string; the field then keeps its text.
    if (chosen.isEmpty()) return;
    edit->setText(chosen);
    // Choosing a data folder also fills a workspace folder that is still empty, but never replaces
    // one already entered. Both are only field texts until Apply stores them.
    if (edit == EditDataFolder && EditWorkspaceFolder->text().isEmpty()) EditWorkspaceFolder->setText(chosen);
}

// The button's own font holds the choice: it is where the next picker starts, and the tooltip
// names its family. Cancelling leaves ok false and changes nothing.
void TUserPreferencesForm::ChooseFont() {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, ButtonOutputFont->font(), this);
    if (!ok) return;
    ButtonOutputFont->setFont(font);
    ButtonOutputFont->setToolTip(FontHint(font));
}

void TUserPreferencesForm::ShowHelp() {
    const QString topic = QStringLiteral("preferences.htm");
    // A handler set in RYNOnHelp takes over completely and receives the dialog along with the
    // topic; the dialog's own launcher is used only when none is set.
    if (RYNOnHelp) RYNOnHelp(this, topic);
    else m_help.ShowTopic(topic);
}
