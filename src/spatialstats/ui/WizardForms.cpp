/*
 * Builds a generic page-by-page dialog and, on top of it, a wizard that turns typed extents and
 * patch classes into polygon layers. The base class keeps its pages in a stack, and SetPage is the
 * route by which Prior, Next and each showing change the page, so that the title and buttons are
 * refreshed with it. The derived constructor appends its three pages after the Start page made by
 * the base. SetCanvas fills the layer list and the extents, Settings gathers the entries into one
 * structure, and FinishedClick checks that structure before generating. Each finished layer passes
 * to a canvas, either the one set or a new one from OnNewCanvas.
 */
#include "spatialstats/ui/WizardForms.h"

#include <QCheckBox>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "controls/SpinEditDouble.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"

// ---------------------------------------------------------------- wizard base

TFormWizard::TFormWizard(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormWizard"));
    setWindowTitle(QStringLiteral("Wizard"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    Image = new QLabel(this);
    QPixmap mark(32, 32);
    // A new pixmap has undefined content, so it is cleared before the disc is drawn on it.
    mark.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label below.
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(70, 130, 90));
        p.setPen(Qt::NoPen);
        p.drawEllipse(2, 2, 28, 28);
    }
    Image->setPixmap(mark);
    TitlePanel = new QLabel(QStringLiteral("  Title Panel"), this);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    // A label does not paint its own background by default; without this the grey palette colour
    // would not show.
    TitlePanel->setAutoFillBackground(true);
    QPalette grey = TitlePanel->palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    TitlePanel->setPalette(grey);
    TitlePanel->setMinimumHeight(32);
    QFont bold = TitlePanel->font();
    bold.setBold(true);
    TitlePanel->setFont(bold);
    header->addWidget(Image);
    header->addWidget(TitlePanel, 1);
    layout->addLayout(header);
    Pages = new QStackedWidget(this);
    layout->addWidget(Pages, 1);
    auto* start = new QWidget;
    start->setObjectName(QStringLiteral("Start"));
    // The Start page takes index 0, so pages added by a derived wizard begin at index 1, and a
    // derived wizard can fill the empty page through Pages->widget(0).
    AddPage(start, QStringLiteral("Start"));

    auto* buttons = new QHBoxLayout;
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonPrior = new QPushButton(QStringLiteral("&Prior"), this);
    ButtonNext = new QPushButton(QStringLiteral("&Next"), this);
    ButtonFinished = new QPushButton(QStringLiteral("&Finished"), this);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(ButtonHelp);
    buttons->addStretch();
    buttons->addWidget(ButtonPrior);
    // "&Finished" sits where "&Next" is; only the one in front shows.
    auto* nextSlot = new QStackedWidget(this);
    // Adding the two buttons makes this stack their parent. UpdateButtons relies on that to find
    // the stack again, so the buttons must not be moved into another container.
    nextSlot->addWidget(ButtonNext);
    nextSlot->addWidget(ButtonFinished);
    nextSlot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(nextSlot);
    buttons->addWidget(ButtonCancel);
    // With autoDefault left on, Return typed in a field of a page could press one of these
    // buttons.
    for (QPushButton* b : {ButtonHelp, ButtonPrior, ButtonNext, ButtonFinished, ButtonCancel}) b->setAutoDefault(false);
    layout->addLayout(buttons);
    ButtonPrior->setEnabled(false);
    CancelQuestion = QStringLiteral("You have not completed the wizard.  Are you sure you wish to cancel?");

    connect(ButtonNext, &QPushButton::clicked, this, &TFormWizard::NextClick);
    connect(ButtonPrior, &QPushButton::clicked, this, &TFormWizard::PriorClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormWizard::CancelClick);
    // FinishedClick is virtual, so the click runs the override of a derived wizard; the base
    // version just accepts.
    connect(ButtonFinished, &QPushButton::clicked, this, [this] { FinishedClick(); });
    // Handler and topic are read at the time of the click, so both may be set after this
    // constructor has run, as the derived wizard does with HelpTopic. With either one missing the
    // button does nothing.
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp && !HelpTopic.isEmpty()) RYNOnHelp(this, HelpTopic);
    });
}

TFormWizard::~TFormWizard() = default;

// The caption is stored as a dynamic property of the page itself, so no separate list has to be
// kept in step with the stack. Returns the index of the new page.
int TFormWizard::AddPage(QWidget* page, const QString& caption) {
    page->setProperty("PageCaption", caption);
    return Pages->addWidget(page);
}

// An index outside the stack finds no widget and gives an empty caption.
QString TFormWizard::PageCaption(int index) const {
    QWidget* page = Pages->widget(index);
    return page ? page->property("PageCaption").toString() : QString();
}

// An index out of range is ignored and leaves the current page as it is, which makes Prior on the
// first page (index -1) harmless. Code that changes the page should come through here, since the
// title and buttons are not tied to the stack's own signal.
void TFormWizard::SetPage(int index) {
    if (index < 0 || index >= Pages->count()) return;
    Pages->setCurrentIndex(index);
    UpdateButtons();
}

// Derives title and buttons from the current index. With four pages, index 0 disables Prior, 1 and
// 2 enable Prior, Next and Cancel, and 3 brings Finished to the front and disables Cancel. It
// reads the page count, so it has to run again when pages are added.
void TFormWizard::UpdateButtons() {
    const int index = Pages->currentIndex();
    const bool last = index == Pages->count() - 1;
    TitlePanel->setText(QStringLiteral("  ") + PageCaption(index));
    // The cast holds because the constructor put ButtonNext directly into a QStackedWidget.
    auto* slot = static_cast<QStackedWidget*>(ButtonNext->parentWidget());
    slot->setCurrentWidget(last ? ButtonFinished : ButtonNext);
    ButtonPrior->setEnabled(index != 0);
    ButtonCancel->setEnabled(!last);
}

// The remainder keeps the index in range: with four pages, 3 + 1 wraps to 0. The button itself is
// hidden on the last page, so the wrap matters for direct calls.
void TFormWizard::NextClick() { SetPage((Pages->currentIndex() + 1) % Pages->count()); }

void TFormWizard::PriorClick() { SetPage(Pages->currentIndex() - 1); }

void TFormWizard::CancelClick() { reject(); }

// The Cancel button, Escape and closing the window all arrive here, so the question is asked in
// one place. Answering no returns before QDialog::reject, and the dialog stays open. Finishing
// goes through accept() and asks nothing.
void TFormWizard::reject() {
    if (!AskYesNo(CancelQuestion, false)) return;
    QDialog::reject();
}

void TFormWizard::FinishedClick() { accept(); }

// Each showing starts at the first page; the fields on the pages keep what was entered.
void TFormWizard::showEvent(QShowEvent* event) {
    SetPage(0);
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------- simulated landscapes

namespace {

// The values are column numbers of GridClasses and must follow the order of its header labels and
// its column count of 5.
enum TClassColumn { ccChecked, ccName, ccPercent, ccMean, ccStdDev };

// Makes one coordinate field; the four extents share these limits and the four decimals. The name
// is set as object name so that the field can be looked up.
TSpinEditDouble* ExtentEdit(QWidget* parent, const char* name) {
    auto* edit = new TSpinEditDouble(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDecimals(4);
    edit->SetThousands(true);
    edit->SetMinValue(-1e15);
    edit->SetMaxValue(1e15);
    edit->SetValue(0);
    return edit;
}

// Reads a cell as a number, first with a decimal point and then with commas turned into points, so
// "12.5" and "12,5" both give 12.5. A missing cell, an empty one or text that is no number gives
// 0, so the caller cannot tell these from an entered zero.
double CellNumber(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    if (!item) return 0;
    bool ok = false;
    QString text = item->text().trimmed();
    double v = text.toDouble(&ok);
    if (!ok) v = text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? v : 0;
}

} // namespace

// The pages are added in the order in which they are walked through, since AddPage appends.
TFormSimulatedLandscape::TFormSimulatedLandscape(QWidget* parent) : TFormWizard(parent) {
    setObjectName(QStringLiteral("FormSimulatedLandscape"));
    setWindowTitle(QStringLiteral("Simulated Landscape Wizard"));
    HelpTopic = QStringLiteral("simulatedlandscapes.htm");
    InstallHelpKey(this, HelpTopic, &RYNOnHelp);
    resize(680, 420);

    auto* startText = new QLabel(
        QStringLiteral("This wizard makes random landscapes of patch classes: give the extent of the landscape, the "
                       "classes with their share of the landscape and their patch sizes, and the number of "
                       "landscapes to create."),
        Pages->widget(0));
    startText->setWordWrap(true);
    (new QVBoxLayout(Pages->widget(0)))->addWidget(startText);

    auto* range = new QWidget;
    range->setObjectName(QStringLiteral("LandscapeRange"));
    auto* r = new QFormLayout(range);
    EditNorth = ExtentEdit(range, "EditNorth");
    EditSouth = ExtentEdit(range, "EditSouth");
    EditWest = ExtentEdit(range, "EditWest");
    EditEast = ExtentEdit(range, "EditEast");
    r->addRow(QStringLiteral("Northern Extent :"), EditNorth);
    r->addRow(QStringLiteral("Southern Extent :"), EditSouth);
    r->addRow(QStringLiteral("Western Extent :"), EditWest);
    r->addRow(QStringLiteral("Eastern Extent :"), EditEast);
    ComboContained = new QComboBox(range);
    ComboContained->setObjectName(QStringLiteral("ComboContained"));
    r->addRow(QStringLiteral("Contained Within :"), ComboContained);
    AddPage(range, QStringLiteral("Landscape Range"));

    auto* classes = new QWidget;
    classes->setObjectName(QStringLiteral("PatchClasses"));
    auto* c = new QVBoxLayout(classes);
    auto* bar = new QHBoxLayout;
    ButtonAddClass = new QPushButton(QStringLiteral("&Add Class"), classes);
    ButtonDeleteClass = new QPushButton(QStringLiteral("&Delete Class"), classes);
    ButtonDeleteClass->setEnabled(false);
    // As in the base class, Return in a field must not press these buttons.
    for (QPushButton* b : {ButtonAddClass, ButtonDeleteClass}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch();
    c->addLayout(bar);
    GridClasses = new QTableWidget(0, 5, classes);
    GridClasses->setObjectName(QStringLiteral("GridClasses"));
    GridClasses->setHorizontalHeaderLabels({QStringLiteral("Checked"), QStringLiteral("Patch Class Name"),
                                            QStringLiteral("Percent of Landscape"), QStringLiteral("Mean Size"),
                                            QStringLiteral("Standard Deviation")});
    GridClasses->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Overrides the line above for the name column, which takes the width left over by the others;
    // the order of the two calls matters.
    GridClasses->horizontalHeader()->setSectionResizeMode(ccName, QHeaderView::Stretch);
    GridClasses->setSelectionBehavior(QAbstractItemView::SelectRows);
    c->addWidget(GridClasses, 1);
    AddPage(classes, QStringLiteral("Patch Classes"));

    auto* number = new QWidget;
    number->setObjectName(QStringLiteral("NumberOfLandscapes"));
    auto* nl = new QFormLayout(number);
    SpinLandscapes = new QSpinBox(number);
    SpinLandscapes->setObjectName(QStringLiteral("SpinLandscapes"));
    SpinLandscapes->setRange(1, 1000000000);
    SpinLandscapes->setSingleStep(10);
    SpinLandscapes->setValue(1);
    nl->addRow(QStringLiteral("Number of landscapes to create"), SpinLandscapes);
    CheckNewCanvas = new QCheckBox(QStringLiteral("Create each landscape on a new canvas."), number);
    CheckNewCanvas->setObjectName(QStringLiteral("CheckNewCanvas"));
    CheckNewCanvas->setChecked(true);
    nl->addRow(CheckNewCanvas);
    AddPage(number, QStringLiteral("Number of Landscapes"));

    connect(ButtonAddClass, &QPushButton::clicked, this, &TFormSimulatedLandscape::AddClass);
    connect(ButtonDeleteClass, &QPushButton::clicked, this, &TFormSimulatedLandscape::DeleteClass);
    // Delete follows the selection, so it is disabled as long as no row is selected.
    connect(GridClasses, &QTableWidget::itemSelectionChanged, this,
            [this] { ButtonDeleteClass->setEnabled(!GridClasses->selectedItems().isEmpty()); });
    // The base constructor does not set the title or buttons, and which page is last is known only
    // now that the pages are in.
    UpdateButtons();
}

TFormSimulatedLandscape::~TFormSimulatedLandscape() = default;

// Refills the list of containing layers and copies the canvas extent into the fields. A null
// canvas leaves just the blank entry, and a null canvas or an empty extent leaves the four fields
// untouched.
void TFormSimulatedLandscape::SetCanvas(TKVRGISImage* canvas) {
    m_canvas = canvas;
    ComboContained->clear();
    // The blank first entry carries 0 and means no containing layer. The other entries carry the
    // layer's address as a number, which Settings turns back into a pointer.
    ComboContained->addItem(QString(), QVariant::fromValue<quintptr>(0));
    if (!canvas) return;
    for (TKVRShapeList* layer : canvas->ShapeLists)
        if (layer && layer->ShapeType == stPolygon)
            ComboContained->addItem(layer->Name, QVariant::fromValue<quintptr>(quintptr(layer)));
    const TDoubleRect e = canvas->Extent();
    if (!IsEmptyExtent(e)) {
        EditNorth->SetValue(e.YMax);
        EditSouth->SetValue(e.YMin);
        EditWest->SetValue(e.XMin);
        EditEast->SetValue(e.XMax);
    }
}

void TFormSimulatedLandscape::AddClass() {
    const int row = GridClasses->rowCount();
    GridClasses->insertRow(row);
    auto* checked = new QTableWidgetItem;
    // The flags leave out ItemIsEditable: the cell can be ticked but takes no text.
    checked->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    checked->setCheckState(Qt::Checked);
    GridClasses->setItem(row, ccChecked, checked);
    GridClasses->setItem(row, ccName, new QTableWidgetItem(QStringLiteral("Class %1").arg(row + 1)));
    for (int column : {ccPercent, ccMean, ccStdDev}) GridClasses->setItem(row, column, new QTableWidgetItem(QStringLiteral("0")));
    // Making the new row current also selects it, which enables Delete through the selection
    // signal.
    GridClasses->setCurrentCell(row, ccName);
}

void TFormSimulatedLandscape::DeleteClass() {
    // The current row is -1 when the grid has none, for example when it is empty.
    const int row = GridClasses->currentRow();
    if (row < 0) return;
    GridClasses->removeRow(row);
    ButtonDeleteClass->setEnabled(!GridClasses->selectedItems().isEmpty());
}

// Collects the entries without judging them; FinishedClick passes the result to
// CheckLandscapeSettings. Unticked classes are included too, with Checked false.
TSimulatedLandscapeSettings TFormSimulatedLandscape::Settings() const {
    TSimulatedLandscapeSettings s;
    s.North = EditNorth->Value();
    s.South = EditSouth->Value();
    s.West = EditWest->Value();
    s.East = EditEast->Value();
    // A divisor of zero or less is replaced by 1.0.
    s.AreaDivisor = ProgramAreaDivisor > 0 ? ProgramAreaDivisor : 1.0;
    // The list may be older than the canvas's present layers. The stored address is therefore only
    // compared with the current layers, not followed, and a layer no longer among them counts as
    // none chosen.
    auto* contained = reinterpret_cast<TKVRShapeList*>(ComboContained->currentData().value<quintptr>());
    if (contained && m_canvas &&
        std::find(m_canvas->ShapeLists.begin(), m_canvas->ShapeLists.end(), contained) != m_canvas->ShapeLists.end())
        s.ContainedWithin = contained;
    for (int row = 0; row < GridClasses->rowCount(); ++row) {
        TLandscapeClass c;
        const QTableWidgetItem* checked = GridClasses->item(row, ccChecked);
        c.Checked = checked && checked->checkState() == Qt::Checked;
        const QTableWidgetItem* name = GridClasses->item(row, ccName);
        c.Name = name ? name->text().left(75) : QString();
        // The percentage is a whole number with the fraction cut off, not rounded: 33.9 becomes
        // 33.
        c.Percent = int(std::trunc(CellNumber(GridClasses, row, ccPercent)));
        c.MeanSize = CellNumber(GridClasses, row, ccMean);
        c.StdDev = CellNumber(GridClasses, row, ccStdDev);
        s.Classes.push_back(c);
    }
    return s;
}

// The settings are read once before the loop, so all landscapes of a run share the same values.
void TFormSimulatedLandscape::FinishedClick() {
    const TSimulatedLandscapeSettings settings = Settings();
    const QString problem = CheckLandscapeSettings(settings);
    if (!problem.isEmpty()) {
        ReportError(problem, TMessageKind::mkInformation);
        return;
    }
    const int count = SpinLandscapes->value();
    const bool newCanvas = CheckNewCanvas->isChecked();
    QProgressDialog progress(QStringLiteral("Simulated Landscapes..."), QStringLiteral("Cancel"), 0, 100, this);
    // A window-modal progress dialog handles pending events inside setValue, which is how a click
    // on its Cancel button is noticed while the loop is running.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    m_made = 0;
    bool cancelled = false;
    for (int k = 1; k <= count && !cancelled; ++k) {
        auto layer = std::make_unique<TKVRShapeList>();
        layer->ShapeType = stPolygon;
        layer->Name = QStringLiteral("Simulated Landscape %1").arg(k);
        layer->SetFileName(layer->Name);
        layer->FileType = sftOther;
        layer->SetAreaDivisor(settings.AreaDivisor);
        progress.setLabelText(layer->Name + QStringLiteral("..."));
        // The callback reports progress and answers whether to go on; false after Cancel asks the
        // generator to stop.
        const bool made = GenerateLandscape(settings, layer.get(), [&](int percent) {
            progress.setValue(percent);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return !progress.wasCanceled();
        });
        if (!made) {
            // A false result can mean Cancel or a failure; only the failure is reported. In both
            // cases the unfinished layer is freed by its unique_ptr.
            cancelled = progress.wasCanceled();
            if (!cancelled) ReportError(QStringLiteral("%1 could not be made.").arg(layer->Name));
            break;
        }
        layer->Styles().Brush.SetStyleCode(bsSolid);
        // A new canvas is used only if the box is ticked and a handler is set; otherwise the layer
        // goes to the canvas from SetCanvas, which the QPointer turns to null if it has been
        // destroyed.
        TKVRGISImage* target = newCanvas && OnNewCanvas ? OnNewCanvas() : m_canvas.data();
        if (!target) break;
        // Ownership leaves the unique_ptr only here, once a target is known; leaving the loop
        // earlier frees the layer.
        target->AddShapeList(layer.release());
        target->RecalculateExtent();
        ++m_made;
    }
    progress.reset();
    // The owner is told once after the loop, not per landscape, and also after a cancelled run
    // that had already added layers.
    if (m_made > 0 && OnUpdateCanvas) OnUpdateCanvas(this);
    // Cancelling leaves the wizard open, and layers made before it stay on their canvases.
    if (!cancelled) accept();
}
