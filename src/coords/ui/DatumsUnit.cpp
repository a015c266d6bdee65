/*
 * Builds the form that chooses the source and target projections with their datums, and the small
 * dialogs that edit the parameters. TFormProjections works on clones of the converter's two
 * projections, so edits reach the converter only through Apply. Parameter values travel from the
 * settings into m_Params, from there into the dialogs by Load, and back by Store after a dialog is
 * accepted. The free function ApplyParameters then writes them into a clone.
 */
#include "coords/ui/DatumsUnit.h"

#include "settings/ProgramIniFile.h"
#include "coords/ProjectionsUnit.h"
#include "model/ErrorReporter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Both projection boxes are filled from this list and matched by text: ShowSides looks up a
// projection's name ignoring case, and ProjectionChanged passes the chosen text to Make. An entry
// can therefore be renamed only together with the projection's own name.
const char* const kProjectionItems[] = {"Albers Equal Area", "Cassini",    "Equatorial Mercator", "Lambert Conformal Conic",
                                        "Lambert Equal Area", "LatLon",   "Stereographic",       "UTM"};

// Messages of the parameter dialogs go to the program's reporter (an
// information box in the program).
void Inform(const QString& text) { ReportError(text, TMessageKind::mkInformation); }

// A number box: leaving it empty puts "0" in it.
QLineEdit* NumberBox(QWidget* parent) {
    // The box is also the context object of the connection, so the handler goes away with it.
    // editingFinished fires on Return too, so an empty box is filled then as well.
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit] {
        if (edit->text().trimmed().isEmpty()) edit->setText(QStringLiteral("0"));
    });
    return edit;
}

// Checks a number box; on failure the message and the focus go to it.
bool CheckNumber(QLineEdit* edit, const QString& message) {
    // Empty text counts as zero and is written back, so a later Store reads "0" and not an empty
    // string. Without a message of its own, a refused text is quoted, as in "abc is not a number".
    if (edit->text().trimmed().isEmpty()) edit->setText(QStringLiteral("0"));
    if (NumberFromText(edit->text())) return true;
    Inform(message.isEmpty() ? edit->text() + QStringLiteral(" is not a number") : message);
    edit->setFocus();
    return false;
}

// True when focus leaves a box for another control of the same window (the
// moves a user makes), not when the window itself loses the focus.
bool LeftForAnotherControl(const QFocusEvent* event) {
    // Switching to another window arrives as ActiveWindowFocusReason and opening a menu as
    // PopupFocusReason; both fall to the default branch, so neither starts a check.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: return true;
    default: return false;
    }
}

QSpinBox* Spin(QWidget* parent, int min, int max, int value) {
    auto* spin = new QSpinBox(parent);
    // QSpinBox clamps whatever is set later to this range: a stored degree of 200 shows as 179 in
    // a box of -179 to 179.
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

}  // namespace

// An angle box: the space bar types the next sign, and leaving it completes it
// (a plain number gets the degree sign).
class TAngleEdit : public QLineEdit {
public:
    explicit TAngleEdit(QWidget* parent) : QLineEdit(QStringLiteral("0"), parent) {}

protected:
    // Only the text left of the cursor decides the sign, so a space typed in the middle completes
    // the part before it. The key is not passed on, so the base class adds no blank of its own.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space) {
            insert(AngleNextSign(text().left(cursorPosition())));
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    // Runs on every loss of focus, a switch to another window included, since completing the text
    // raises no message.
    void focusOutEvent(QFocusEvent* event) override {
        const QString t = text().trimmed();
        if (!t.isEmpty()) {
            const QString sign = AngleNextSign(t);
            // A single space as the answer means there is no sign to append, and the text is then
            // left exactly as typed.
            if (sign != QStringLiteral(" ")) setText(t + sign);
        }
        QLineEdit::focusOutEvent(event);
    }
};

// A number box that is checked when left for another control: empty becomes
// "0"; a text that is not a number gives the message (the box's text followed
// by " is not a number" unless one is set) and takes the focus back. Moving to
// the dialog's closing button is not checked here: that button checks the box.
class TNumberEdit : public QLineEdit {
public:
    TNumberEdit(QWidget* parent, QString message = QString())
        : QLineEdit(QStringLiteral("0"), parent), m_Message(std::move(message)) {}
    // The button whose click checks the box itself.
    QPushButton* ClosingButton = nullptr;

protected:
    // The base class goes first, so the box finishes its own focus work before a message can open.
    // A hidden window is skipped, so closing the dialog raises no message.
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (!LeftForAnotherControl(event) || !window()->isVisible()) return;
        // Qt already reports the new focus widget when this event arrives, which is how the
        // closing button is recognised. Only the empty case is settled here.
        if (ClosingButton && QApplication::focusWidget() == ClosingButton) {
            if (text().trimmed().isEmpty()) setText(QStringLiteral("0"));
            return;
        }
        CheckNumber(this, m_Message);
    }

private:
    QString m_Message;
};

// ---------------------------------------------------------------------------

TProjectionDialogBase::TProjectionDialogBase(QWidget* parent, const QString& topic) : QDialog(parent), m_Topic(topic) {}

// Without a handler the call does nothing.
void TProjectionDialogBase::Help() {
    if (RYNOnHelp) RYNOnHelp(this, m_Topic);
}

// The click goes through Help, so a handler assigned after the button was made still counts. The
// caller has to place the button in a layout.
QPushButton* TProjectionDialogBase::AddHelpButton(const QString& caption) {
    auto* button = new QPushButton(caption, this);
    connect(button, &QPushButton::clicked, this, [this] { Help(); });
    return button;
}

// ---------------------------------------------------------------------------
// TFormDatumsList

TFormDatumsList::TFormDatumsList(QWidget* parent, const QString& fileName)
    : TProjectionDialogBase(parent, QStringLiteral("datums.htm")) {
    setWindowTitle(QStringLiteral("Datums List"));
    ListViewDatums = new QTreeWidget(this);
    ListViewDatums->setRootIsDecorated(false);
    ListViewDatums->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewDatums->setColumnCount(6);
    QStringList captions;
    for (const char* c : kDatumListColumns) captions << QString::fromLatin1(c);
    ListViewDatums->setHeaderLabels(captions);
    // The rows must stay in the order they were loaded: SelectDatum and Selected use a table row
    // as an index into m_List.Rows(), so sorting the view would pick the wrong datum.
    ListViewDatums->header()->setSectionsClickable(false);
    const int widths[6] = {120, 120, 200, 40, 40, 40};
    for (int i = 0; i < 6; ++i) {
        ListViewDatums->setColumnWidth(i, widths[i]);
        if (i > 0) ListViewDatums->headerItem()->setTextAlignment(i, Qt::AlignCenter);
    }
    // Load reports its own trouble, so the result is not needed here: after a failure Rows() is
    // empty and the table has no entries.
    m_List.Load(fileName);
    for (const auto& row : m_List.Rows()) {
        auto* item = new QTreeWidgetItem(ListViewDatums, QStringList{row.Datum, row.Ellipsoid, row.Region,
                                                                     QString::number(row.dX), QString::number(row.dY),
                                                                     QString::number(row.dZ)});
        for (int i = 1; i < 6; ++i) item->setTextAlignment(i, Qt::AlignCenter);
        // The columns keep their widths; names and regions cut off there show whole on hover.
        for (int i = 0; i < 3; ++i) item->setToolTip(i, item->text(i));
    }
    // Here accept() still means the dialog's slot. The local button declared next hides that name,
    // so the same call written further down would not compile.
    connect(ListViewDatums, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    auto* accept = new QPushButton(QStringLiteral("&Accept"), this);
    accept->setDefault(true);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    buttons->addWidget(AddHelpButton(QStringLiteral("Help")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListViewDatums);
    layout->addLayout(buttons);
    resize(620, 400);
}

void TFormDatumsList::SelectDatum(const TKVRProjection& projection) {
    const int row = m_List.SelectDatum(projection);
    ListViewDatums->clearSelection();
    // clearSelection leaves the current item in place, so that is reset as well. A datum that is
    // not listed then leaves nothing marked, and Selected returns null.
    ListViewDatums->setCurrentItem(nullptr);
    if (row < 0) return;
    QTreeWidgetItem* item = ListViewDatums->topLevelItem(row);
    ListViewDatums->setCurrentItem(item);
    item->setSelected(true);
    ListViewDatums->scrollToItem(item);
}

// The pointer refers into m_List and holds only until that list is loaded again or cleared. The
// selection outlasts exec, so this may be called after the dialog has closed.
const TDatumEntry* TFormDatumsList::Selected() const {
    const QList<QTreeWidgetItem*> items = ListViewDatums->selectedItems();
    if (items.isEmpty()) return nullptr;
    const int row = ListViewDatums->indexOfTopLevelItem(items.first());
    if (row < 0 || row >= int(m_List.Rows().size())) return nullptr;
    return &m_List.Rows()[std::size_t(row)];
}

// ---------------------------------------------------------------------------
// Parameter dialogs

namespace {
// The row has no parent until the caller adds it to a layout; the leading stretch pushes the
// buttons to the right.
QHBoxLayout* ButtonRow(QDialog* dialog, std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (auto* b : buttons) row->addWidget(b);
    Q_UNUSED(dialog);
    return row;
}
}  // namespace

TLatLongParams::TLatLongParams(QWidget* parent) : TProjectionDialogBase(parent, QStringLiteral("latlong.htm")) {
    setWindowTitle(QStringLiteral("Latitude and Longitude"));
    auto* group = new QGroupBox(QStringLiteral("Lat/Long Storage Type:"), this);
    auto* groupLayout = new QVBoxLayout(group);
    const char* names[4] = {"Decimal Degrees", "Decimal Minutes", "Decimal Seconds", "NMEA"};
    for (int i = 0; i < 4; ++i) {
        Buttons[i] = new QRadioButton(QString::fromLatin1(names[i]), group);
        groupLayout->addWidget(Buttons[i]);
        // toggled fires for the button switched off as well as for the one switched on, so
        // ShowExample reads the state of all four.
        connect(Buttons[i], &QRadioButton::toggled, this, [this] { ShowExample(); });
    }
    ExampleLabel = new QLabel(this);
    ResultLabel = new QLabel(this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(ExampleLabel);
    layout->addWidget(ResultLabel);
    layout->addLayout(ButtonRow(this, {close, AddHelpButton(QStringLiteral("&Help"))}));
    // Done last, because the toggle runs ShowExample, which writes to both labels.
    Buttons[0]->setChecked(true);
}

void TLatLongParams::ShowExample() {
    // The example works out as 45 seconds = 0.75 minutes and 40.75 / 60 = 0.6792, hence 120.6792
    // in decimal degrees. Decimal minutes put 40.75 behind the point as 120.4075, decimal seconds
    // put 40 and 45 there as 120.4045. The NMEA text 12040.75 reads as 120 degrees and 40.75
    // minutes, and so comes to 120.6792 again.
    int index = 0;
    for (int i = 0; i < 4; ++i)
        if (Buttons[i]->isChecked()) index = i;
    // 120 degrees 40 minutes 45 seconds in each storage form.
    static const char* const kResults[4] = {"120.6792", "120.4075", "120.4045", "120.6792"};
    ExampleLabel->setText(index == 3 ? QStringLiteral("12040.75") : QStringLiteral("120 degrees 40 minutes 45 seconds"));
    ResultLabel->setText(QString::fromLatin1(kResults[index]));
}

// The stored number is the button's index; anything outside is pulled to the nearest end, so 7
// selects NMEA and -1 selects Decimal Degrees.
void TLatLongParams::Load(const TProjectionParameters& p) { Buttons[std::clamp(p.LatLongButton, 0, 3)]->setChecked(true); }

void TLatLongParams::Store(TProjectionParameters& p) const {
    for (int i = 0; i < 4; ++i)
        if (Buttons[i]->isChecked()) p.LatLongButton = i;
}

TUTMParams::TUTMParams(QWidget* parent) : TProjectionDialogBase(parent, QStringLiteral("utm.htm")) {
    setWindowTitle(QStringLiteral("UTM Parameters"));
    SpinEditZone = Spin(this, 1, 60, 1);
    SpinEditWidth = Spin(this, 3, 6, 6);
    EditFalseNorthing = NumberBox(this);
    EditFalseEasting = NumberBox(this);
    // The false easting of UTM is fixed.
    EditFalseEasting->setText(QStringLiteral("500000"));
    EditFalseEasting->setEnabled(false);
    connect(SpinEditWidth, &QSpinBox::valueChanged, this, [this](int width) {
        if (width != 3 && width != 6) return;  // the spin passes through 4 and 5
        const auto r = RescaleUTMZone(SpinEditZone->value(), m_PreviousWidth, width);
        // The new maximum goes in before the zone, or a zone above the old limit would be cut to
        // it.
        SpinEditZone->setMaximum(r.Maximum);
        SpinEditZone->setValue(r.Zone);
        // Going from 6 to 3 by steps rescales the zone once, from 6 straight to 3, because the
        // width remembered here skips the values between.
        m_PreviousWidth = width;
    });
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("UTM Zone :"), SpinEditZone);
    form->addRow(QStringLiteral("Zone Width (degrees)"), SpinEditWidth);
    form->addRow(QStringLiteral("False Northing :"), EditFalseNorthing);
    form->addRow(QStringLiteral("False Easting :"), EditFalseEasting);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    // accept is virtual, so connecting the base class member still runs TUTMParams::accept with
    // its check. The same holds for the other dialogs that override it.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(ButtonRow(this, {ok, AddHelpButton(QStringLiteral("&Help"))}));
}

void TUTMParams::Load(const TProjectionParameters& p) {
    m_PreviousWidth = p.UTMZoneWidth == 3 ? 3 : 6;
    // Blocked so that showing stored values does not run the rescale handler; the stored zone
    // already belongs to the stored width. The maximum is therefore set by hand, 360 / 3 = 120
    // zones or 360 / 6 = 60, and before the zone, so that zone 75 at width 3 is not cut to 60.
    SpinEditWidth->blockSignals(true);
    SpinEditWidth->setValue(m_PreviousWidth);
    SpinEditWidth->blockSignals(false);
    SpinEditZone->setMaximum(360 / m_PreviousWidth);
    SpinEditZone->setValue(p.UTMZone);
    EditFalseNorthing->setText(p.UTMFalseNorthing);
}

void TUTMParams::Store(TProjectionParameters& p) const {
    p.UTMZone = SpinEditZone->value();
    // Stores the last width the zone was scaled for, not the spin box value, which may stand at 4
    // or 5 and would not fit the zone.
    p.UTMZoneWidth = m_PreviousWidth;
    p.UTMFalseNorthing = EditFalseNorthing->text().trimmed();
    // The 500000 in the box is not stored; TUTMProjection::Setup sets that easting itself.
    p.UTMFalseEasting = QStringLiteral("0");
}

// The northing is the only free text that can be edited here, so it is the one value checked. The
// dialog stays open until it passes.
void TUTMParams::accept() {
    if (!CheckNumber(EditFalseNorthing, QStringLiteral("False Northing is not a number."))) return;
    QDialog::accept();
}

TConicParams::TConicParams(QWidget* parent, const QString& caption, const QString& topic)
    : TProjectionDialogBase(parent, topic) {
    setWindowTitle(caption);
    EditPhi1 = new TAngleEdit(this);
    EditPhi2 = new TAngleEdit(this);
    EditMeridian = new TAngleEdit(this);
    EditOrigin = new TAngleEdit(this);
    // The local pointers keep the TNumberEdit type, which is needed to set ClosingButton further
    // down.
    auto* falseX = new TNumberEdit(this);
    auto* falseY = new TNumberEdit(this);
    EditFalseX = falseX;
    EditFalseY = falseY;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Standard Parallel 1:"), EditPhi1);
    form->addRow(QStringLiteral("Standard Parallel 2:"), EditPhi2);
    form->addRow(QStringLiteral("Central Meridian:"), EditMeridian);
    form->addRow(QStringLiteral("Latitude Origin: "), EditOrigin);
    auto* origin = new QGroupBox(QStringLiteral("False Origin:"), this);
    auto* originForm = new QFormLayout(origin);
    originForm->addRow(QStringLiteral("Easting :"), EditFalseX);
    originForm->addRow(QStringLiteral("Northing :"), EditFalseY);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CloseButton->setDefault(true);
    // The boxes are made before the button, so they learn of it here. While ClosingButton is null,
    // a move to Close is checked like any other.
    falseX->ClosingButton = falseY->ClosingButton = CloseButton;
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(origin);
    layout->addLayout(ButtonRow(this, {CloseButton, AddHelpButton(QStringLiteral("Help"))}));
}

void TConicParams::Load(const TConicParameters& p) {
    EditPhi1->setText(p.Phi1);
    EditPhi2->setText(p.Phi2);
    EditMeridian->setText(p.CentralMeridian);
    EditOrigin->setText(p.Origin);
    EditFalseX->setText(p.FalseX);
    EditFalseY->setText(p.FalseY);
}

// Keeps the texts, not parsed values, so the angle signs in the boxes come back at the next Load.
void TConicParams::Store(TConicParameters& p) const {
    p.Phi1 = EditPhi1->text().trimmed();
    p.Phi2 = EditPhi2->text().trimmed();
    p.CentralMeridian = EditMeridian->text().trimmed();
    p.Origin = EditOrigin->text().trimmed();
    p.FalseX = EditFalseX->text().trimmed();
    p.FalseY = EditFalseY->text().trimmed();
}

// Checks the false origin, then the four angles, then the order of the parallels. The first
// problem stops it, with the focus on a box to correct and the dialog still open.
void TConicParams::accept() {
    if (!CheckNumber(EditFalseX, QString()) || !CheckNumber(EditFalseY, QString())) return;
    for (QLineEdit* edit : {EditPhi1, EditPhi2, EditMeridian, EditOrigin}) {
        if (!AngleFromText(edit->text())) {
            Inform(edit->text() + QStringLiteral(" is not an angle"));
            edit->setFocus();
            return;
        }
    }
    // The loop above has shown that every angle parses, so the results may be dereferenced. Equal
    // parallels are refused too: 30 and 30 gives the message, 30 and 45 passes.
    if (*AngleFromText(EditPhi1->text()) >= *AngleFromText(EditPhi2->text())) {
        Inform(QStringLiteral("Parallel 1 must be less than Parallel 2."));
        EditPhi1->setFocus();
        return;
    }
    // An origin of 180 or -180 is replaced by 0 in the box itself, so Store picks up the new text.
    if (std::fabs(*AngleFromText(EditOrigin->text())) == 180) EditOrigin->setText(QStringLiteral("0"));
    QDialog::accept();
}

void TConicParams::keyPressEvent(QKeyEvent* event) {
    // Escape is the Close button: the values are checked and kept.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Takes the same route as the mouse and ends in accept; the base class would reject the
        // dialog on Escape.
        CloseButton->click();
        return;
    }
    TProjectionDialogBase::keyPressEvent(event);
}

// The two conic dialogs differ only in caption and help topic. Their values stay apart because the
// form loads and stores each with its own TConicParameters, m_Params.Albers and m_Params.Lambert.
TAlbertParams::TAlbertParams(QWidget* parent)
    : TConicParams(parent, QStringLiteral("Albert Parameters"), QStringLiteral("albers.htm")) {}
TLambertParams::TLambertParams(QWidget* parent)
    : TConicParams(parent, QStringLiteral("Lambert Parameters"), QStringLiteral("lambert.htm")) {}

TMeridianParams::TMeridianParams(QWidget* parent, const QString& caption, const QString& topic)
    : TProjectionDialogBase(parent, topic) {
    setWindowTitle(caption);
    SpinDegrees = Spin(this, -179, 179, 0);
    SpinMinutes = Spin(this, 0, 59, 0);
    SpinSeconds = Spin(this, 0, 59, 0);
    auto* box = new QGroupBox(QStringLiteral("Central Meridian:"), this);
    auto* m = new QFormLayout(box);
    m->addRow(QStringLiteral("Degrees"), SpinDegrees);
    m->addRow(QStringLiteral("Minutes"), SpinMinutes);
    m->addRow(QStringLiteral("Seconds"), SpinSeconds);
    // The group box has no place in a layout yet: each derived constructor must add MeridianBox()
    // to its own.
    m_MeridianBox = box;
}

// Values out of range are clamped by the spin boxes, so 75 minutes become 59. Only the degrees can
// be negative.
void TMeridianParams::LoadMeridian(int degrees, int minutes, int seconds) {
    SpinDegrees->setValue(degrees);
    SpinMinutes->setValue(minutes);
    SpinSeconds->setValue(seconds);
}

void TMeridianParams::StoreMeridian(int& degrees, int& minutes, int& seconds) const {
    degrees = SpinDegrees->value();
    minutes = SpinMinutes->value();
    seconds = SpinSeconds->value();
}

TMercatorParams::TMercatorParams(QWidget* parent)
    : TMeridianParams(parent, QStringLiteral("Equatoral Mercator"), QStringLiteral("equatorialmercator.htm")) {
    EditFalseNorthing = NumberBox(this);
    EditFalseEasting = NumberBox(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("False Northing :"), EditFalseNorthing);
    form->addRow(QStringLiteral("False Easting :"), EditFalseEasting);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MeridianBox());
    layout->addLayout(form);
    layout->addLayout(ButtonRow(this, {close, AddHelpButton(QStringLiteral("&Help"))}));
}

void TMercatorParams::Load(const TProjectionParameters& p) {
    LoadMeridian(p.MercatorDeg, p.MercatorMin, p.MercatorSec);
    EditFalseNorthing->setText(p.MercatorFalseNorthing);
    EditFalseEasting->setText(p.MercatorFalseEasting);
}

void TMercatorParams::Store(TProjectionParameters& p) const {
    StoreMeridian(p.MercatorDeg, p.MercatorMin, p.MercatorSec);
    p.MercatorFalseNorthing = EditFalseNorthing->text().trimmed();
    p.MercatorFalseEasting = EditFalseEasting->text().trimmed();
}

// The second box is checked only when the first one passes, so one message appears at a time.
void TMercatorParams::accept() {
    if (!CheckNumber(EditFalseNorthing, QStringLiteral("False Northing is not a number.")) ||
        !CheckNumber(EditFalseEasting, QStringLiteral("False Easting is not a number.")))
        return;
    QDialog::accept();
}

// The keypad's Enter carries KeypadModifier, which is masked out so that it counts as plain Enter.
// With Ctrl or Shift held, the key goes to the base class.
void TMercatorParams::keyPressEvent(QKeyEvent* event) {
    // Enter closes with OK at once; only "&Close" checks the numbers.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        QDialog::accept();
        return;
    }
    TMeridianParams::keyPressEvent(event);
}

TStereographicParams::TStereographicParams(QWidget* parent)
    : TMeridianParams(parent, QStringLiteral("Stereographic"), QStringLiteral("polarstereographic.htm")) {
    // The parallel is a whole degree from 0 to 90. Spin boxes cannot hold a text that is not a
    // number, so this dialog needs no accept of its own.
    SpinParallel = Spin(this, 0, 90, 90);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Standard Parallel:"), SpinParallel);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MeridianBox());
    layout->addLayout(form);
    layout->addLayout(ButtonRow(this, {ok, AddHelpButton(QStringLiteral("&Help"))}));
}

void TStereographicParams::Load(const TProjectionParameters& p) {
    LoadMeridian(p.StereographicDeg, p.StereographicMin, p.StereographicSec);
    SpinParallel->setValue(p.StereographicParallel);
}

void TStereographicParams::Store(TProjectionParameters& p) const {
    StoreMeridian(p.StereographicDeg, p.StereographicMin, p.StereographicSec);
    p.StereographicParallel = SpinParallel->value();
}

TFormDatumShift::TFormDatumShift(QWidget* parent) : TProjectionDialogBase(parent, QStringLiteral("datumshift.htm")) {
    setWindowTitle(QStringLiteral("Fixed Datum Shift"));
    auto* north = new TNumberEdit(this, QStringLiteral("Value is not a number"));
    auto* east = new TNumberEdit(this, QStringLiteral("Value is not a number"));
    EditNorth = north;
    EditEast = east;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("North:"), EditNorth);
    form->addRow(QStringLiteral("East:"), EditEast);
    auto* accept = new QPushButton(QStringLiteral("&Accept"), this);
    accept->setDefault(true);
    north->ClosingButton = east->ClosingButton = accept;
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(ButtonRow(this, {accept, AddHelpButton(QStringLiteral("Help"))}));
}

// North is the Y shift and East the X shift; Load and Store must keep the same pairing.
void TFormDatumShift::Load(const TProjectionParameters& p) {
    EditNorth->setText(p.DatumShiftY);
    EditEast->setText(p.DatumShiftX);
}

void TFormDatumShift::Store(TProjectionParameters& p) const {
    p.DatumShiftY = EditNorth->text().trimmed();
    p.DatumShiftX = EditEast->text().trimmed();
}

void TFormDatumShift::accept() {
    for (QLineEdit* edit : {EditNorth, EditEast})
        if (!CheckNumber(edit, QStringLiteral("Value is not a number"))) return;
    QDialog::accept();
}

// ---------------------------------------------------------------------------
// TFormProjections

TFormProjections::TFormProjections(QWidget* parent, TRYNRegIniFile* store)
    : TProjectionDialogBase(parent, QStringLiteral("aboutprojections_f.htm")), m_Store(store) {
    setWindowTitle(QStringLiteral("Projections and Datums"));
    // The dialogs are children of the form and live as long as it does, so their controls keep
    // their state from one opening to the next.
    DatumsList = new TFormDatumsList(this);
    LatLongParams = new TLatLongParams(this);
    UTMParams = new TUTMParams(this);
    AlbertParams = new TAlbertParams(this);
    LambertParams = new TLambertParams(this);
    MercatorParams = new TMercatorParams(this);
    StereographicParams = new TStereographicParams(this);
    DatumShift = new TFormDatumShift(this);
    for (TProjectionDialogBase* d : std::initializer_list<TProjectionDialogBase*>{
             DatumsList, LatLongParams, UTMParams, AlbertParams, LambertParams, MercatorParams, StereographicParams, DatumShift})
        d->RYNOnHelp = [this](QObject* sender, const QString& topic) {
            // The form's handler is read when help is asked for, so one assigned later also serves
            // the dialogs.
            if (RYNOnHelp) RYNOnHelp(sender, topic);
        };

    // Must come before the dialogs read their values, and before TakeCopies at the end of the
    // constructor, which writes these parameters into the copies.
    m_Params.Load(m_Store);
    LatLongParams->Load(m_Params);
    UTMParams->Load(m_Params);
    AlbertParams->Load(m_Params.Albers);
    LambertParams->Load(m_Params.Lambert);
    MercatorParams->Load(m_Params);
    StereographicParams->Load(m_Params);
    DatumShift->Load(m_Params);

    // With a converter of its own, read from the settings, the form works before SetConverter is
    // called.
    m_Own = std::make_unique<TKVRTransformProjections>();
    m_Converter = m_Own.get();
    LoadProjectionSettings(*m_Converter, m_Store);

    auto* projection = new QGroupBox(QStringLiteral("Projection: "), this);
    auto* grid = new QGridLayout(projection);
    FromProjectionComboBox = new QComboBox(projection);
    ToProjectionComboBox = new QComboBox(projection);
    for (const char* item : kProjectionItems) {
        FromProjectionComboBox->addItem(QString::fromLatin1(item));
        ToProjectionComboBox->addItem(QString::fromLatin1(item));
    }
    FromParamsButton = new QPushButton(QStringLiteral("Parameters..."), projection);
    ToParamsButton = new QPushButton(QStringLiteral("Parameters..."), projection);
    ComboBoxHemisphere = new QComboBox(projection);
    // Index 1 means Westing here and Southing in the next box. The handlers, ShowSides and Apply
    // test for these positions, so the order of the items matters.
    ComboBoxHemisphere->addItems({QStringLiteral("Easting"), QStringLiteral("Westing")});
    ComboBoxPolarHemisphere = new QComboBox(projection);
    ComboBoxPolarHemisphere->addItems({QStringLiteral("Northing"), QStringLiteral("Southing")});
    grid->addWidget(new QLabel(QStringLiteral("From:"), projection), 0, 0);
    grid->addWidget(FromProjectionComboBox, 0, 1);
    grid->addWidget(FromParamsButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("To:"), projection), 1, 0);
    grid->addWidget(ToProjectionComboBox, 1, 1);
    grid->addWidget(ToParamsButton, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Hemisphere:"), projection), 2, 0);
    grid->addWidget(ComboBoxHemisphere, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Pole:"), projection), 3, 0);
    grid->addWidget(ComboBoxPolarHemisphere, 3, 1);

    auto* datum = new QGroupBox(QStringLiteral("Datutm: "), this);
    auto* datumGrid = new QGridLayout(datum);
    RichEditFromDatum = new QPlainTextEdit(QStringLiteral("None"), datum);
    RichEditToDatum = new QPlainTextEdit(QStringLiteral("None"), datum);
    for (auto* box : {RichEditFromDatum, RichEditToDatum}) {
        box->setReadOnly(true);
        box->setMaximumHeight(64);
    }
    BitBtnFromDatum = new QPushButton(QStringLiteral("Datum List..."), datum);
    BitBtnToDatum = new QPushButton(QStringLiteral("Datum List..."), datum);
    // Off until ShowSides has copies that a datum can be given to.
    BitBtnFromDatum->setEnabled(false);
    BitBtnToDatum->setEnabled(false);
    datumGrid->addWidget(new QLabel(QStringLiteral("From: "), datum), 0, 0);
    datumGrid->addWidget(RichEditFromDatum, 0, 1);
    datumGrid->addWidget(BitBtnFromDatum, 0, 2);
    datumGrid->addWidget(new QLabel(QStringLiteral("To: "), datum), 1, 0);
    datumGrid->addWidget(RichEditToDatum, 1, 1);
    datumGrid->addWidget(BitBtnToDatum, 1, 2);

    DatumShiftButton = new QPushButton(QStringLiteral("&Datum Shift"), this);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    ApplyButton = new QPushButton(QStringLiteral("&Apply"), this);
    ApplyButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DatumShiftButton);
    buttons->addStretch();
    buttons->addWidget(AddHelpButton(QStringLiteral("Help")));
    buttons->addWidget(CancelButton);
    buttons->addWidget(ApplyButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(projection);
    layout->addWidget(datum);
    layout->addLayout(buttons);

    connect(FromParamsButton, &QPushButton::clicked, this, [this] { ApplyParameters(TProjectionSide::Source, true); });
    connect(ToParamsButton, &QPushButton::clicked, this, [this] { ApplyParameters(TProjectionSide::Target, true); });
    connect(FromProjectionComboBox, &QComboBox::currentIndexChanged, this,
            [this] { ProjectionChanged(TProjectionSide::Source); });
    connect(ToProjectionComboBox, &QComboBox::currentIndexChanged, this,
            [this] { ProjectionChanged(TProjectionSide::Target); });
    connect(BitBtnFromDatum, &QPushButton::clicked, this, [this] { PickDatum(TProjectionSide::Source); });
    connect(BitBtnToDatum, &QPushButton::clicked, this, [this] { PickDatum(TProjectionSide::Target); });
    connect(ComboBoxHemisphere, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Skips changes made by ShowSides and changes that arrive before the copies exist. A
        // user's choice goes to both copies, as one box serves both sides.
        if (m_Updating || !m_Source) return;
        const auto h = i == 1 ? THemisphere::hsWesting : THemisphere::hsEasting;
        m_Source->SetHemisphere(h);
        m_Target->SetHemisphere(h);
    });
    connect(ComboBoxPolarHemisphere, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_Updating || !m_Source) return;
        const auto p = i == 1 ? TPole::poSouthing : TPole::poNorthing;
        m_Source->SetPole(p);
        m_Target->SetPole(p);
    });
    connect(DatumShiftButton, &QPushButton::clicked, this, [this] {
        if (DatumShift->exec() == QDialog::Accepted) {
            // Saved as soon as the shift dialog is accepted; cancelling the form afterwards does
            // not take it back.
            DatumShift->Store(m_Params);
            m_Params.Save(m_Store);
        }
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ApplyButton, &QPushButton::clicked, this, [this] { Apply(); });
    // Last, as it fills the boxes and enables the datum buttons made above.
    TakeCopies();
}

TFormProjections::~TFormProjections() = default;

// Null goes back to the form's own converter. A converter passed in is not owned by the form and
// must live as long as the form uses it. Edits not yet applied are dropped, because both copies
// are taken anew.
void TFormProjections::SetConverter(TKVRTransformProjections* converter) {
    m_Converter = converter ? converter : m_Own.get();
    TakeCopies();
}

void TFormProjections::TakeCopies() {
    m_Source = m_Converter->Source().Clone();
    m_Target = m_Converter->Target().Clone();
    ShowSides();
}

void TFormProjections::ShowSides() {
    // Setting the boxes would otherwise run their handlers as if the user had chosen. The flag has
    // to be lowered at the end, or the boxes stop having an effect.
    m_Updating = true;
    // Both boxes follow the source. They are set before the loop because ApplyParameters reads the
    // pole from its box.
    ComboBoxHemisphere->setCurrentIndex(m_Source->Hemisphere() == THemisphere::hsWesting ? 1 : 0);
    ComboBoxPolarHemisphere->setCurrentIndex(m_Source->Pole() == TPole::poSouthing ? 1 : 0);
    for (auto side : {TProjectionSide::Source, TProjectionSide::Target}) {
        QComboBox* list = side == TProjectionSide::Source ? FromProjectionComboBox : ToProjectionComboBox;
        const QString name = Side(side)->ProjectionName();
        int index = -1;
        for (int i = 0; i < list->count(); ++i)
            if (list->itemText(i).compare(name, Qt::CaseInsensitive) == 0) index = i;
        // An index of -1 leaves the box empty when the name is not in the list.
        list->setCurrentIndex(index);
        ApplyParameters(side, false);
        ShowDatum(side);
    }
    BitBtnFromDatum->setEnabled(true);
    BitBtnToDatum->setEnabled(true);
    m_Updating = false;
}

// Every showing starts from the converter again, so edits left from a cancelled visit are gone.
void TFormProjections::showEvent(QShowEvent* event) {
    TakeCopies();
    TProjectionDialogBase::showEvent(event);
}

void TFormProjections::ShowDatum(TProjectionSide side) {
    QPlainTextEdit* box = side == TProjectionSide::Source ? RichEditFromDatum : RichEditToDatum;
    const TKVRProjection& p = *Side(side);
    // The datum name must stay on the first line, because SideSummary cuts it out of the box
    // there.
    box->setPlainText(p.DatumName() + QLatin1Char('\n') + p.Ellipsoid() + QLatin1Char('\n') + p.DatumRegion());
}

// Built from what the boxes show: "UTM" with a datum box that starts with "WGS 84" gives "UTM/WGS
// 84".
QString TFormProjections::SideSummary(TProjectionSide side) const {
    const QComboBox* list = side == TProjectionSide::Source ? FromProjectionComboBox : ToProjectionComboBox;
    const QPlainTextEdit* box = side == TProjectionSide::Source ? RichEditFromDatum : RichEditToDatum;
    return list->currentText() + QStringLiteral("/") + box->toPlainText().section(QLatin1Char('\n'), 0, 0);
}

// With show, the matching dialog opens first and its values are saved; without it, the values
// already held go straight into the side's projection. False when the side has no projection, no
// dialog fits its name or the dialog is not accepted; otherwise the free function's result.
bool TFormProjections::ApplyParameters(TProjectionSide side, bool show) {
    TKVRProjection* p = Side(side).get();
    if (!p) return false;
    const QString name = p->ProjectionName().trimmed().toLower();
    // A copy, so m_Params changes only after the dialog was accepted.
    TProjectionParameters values = m_Params;
    if (show) {
        TProjectionDialogBase* dialog = nullptr;
        // Albers and Lambert are matched by part of the name, so "Lambert Conformal Conic" and
        // "Lambert Equal Area" open the same dialog. The others need the whole name, already
        // trimmed and in lower case.
        if (name == QLatin1String("latlon") || name == QLatin1String("lat/long")) dialog = LatLongParams;
        else if (name == QLatin1String("utm")) dialog = UTMParams;
        else if (name.contains(QLatin1String("albers"))) dialog = AlbertParams;
        else if (name.contains(QLatin1String("lambert"))) dialog = LambertParams;
        else if (name == QLatin1String("equatorial mercator")) dialog = MercatorParams;
        else if (name == QLatin1String("stereographic") || name == QLatin1String("cassini")) {
            // Cassini shares this dialog, so the title is set anew at each opening.
            StereographicParams->setWindowTitle(p->ProjectionName());
            dialog = StereographicParams;
        }
        if (!dialog) return false;
        if (dialog->exec() != QDialog::Accepted) return false;
        // All six parameter dialogs write their controls, not just the one shown. Each must
        // therefore have been loaded in the constructor, or its initial values would replace the
        // stored ones.
        LatLongParams->Store(values);
        UTMParams->Store(values);
        AlbertParams->Store(values.Albers);
        LambertParams->Store(values.Lambert);
        MercatorParams->Store(values);
        StereographicParams->Store(values);
        m_Params = values;
        m_Params.Save(m_Store);
    }
    const TPole pole = ComboBoxPolarHemisphere->currentIndex() == 1 ? TPole::poSouthing : TPole::poNorthing;
    // The leading :: is needed because the member of the same name hides the free function.
    return ::ApplyParameters(*p, values, pole, side);
}

void TFormProjections::ProjectionChanged(TProjectionSide side) {
    if (m_Updating) return;
    QComboBox* list = side == TProjectionSide::Source ? FromProjectionComboBox : ToProjectionComboBox;
    // A reference to the owning pointer, so the assignment below replaces the side's projection
    // itself.
    auto& p = Side(side);
    const QString text = list->currentText();
    if (text.isEmpty()) return;
    if (p->ProjectionName() != text) {
        auto fresh = TKVRTransformProjections::Make(text);
        // The datum stays with the side whatever its projection.
        fresh->SetDatumName(p->DatumName());
        // SetEllipsoid brings axes of its own, so the major axis and flattening follow it; in the
        // other order the side's values would be overwritten.
        fresh->SetEllipsoid(p->Ellipsoid());
        fresh->SetMajorAxis(p->MajorAxis());
        fresh->SetFlattening(p->Flattening());
        fresh->SetDatumRegion(p->DatumRegion());
        fresh->DatumShiftX = p->DatumShiftX;
        fresh->DatumShiftY = p->DatumShiftY;
        fresh->DatumShiftZ = p->DatumShiftZ;
        fresh->SetHemisphere(p->Hemisphere());
        fresh->SetPole(p->Pole());
        // The old projection is destroyed here, so everything to be kept must be read from it
        // before.
        p = std::move(fresh);
    }
    ApplyParameters(side, false);
    (side == TProjectionSide::Source ? BitBtnFromDatum : BitBtnToDatum)->setEnabled(true);
}

void TFormProjections::PickDatum(TProjectionSide side) {
    DatumsList->SelectDatum(*Side(side));
    if (DatumsList->exec() == QDialog::Accepted) AcceptDatum(side);
}

// Works on the list's present selection without opening it. With no row selected it returns false
// and leaves the projection and its box as they were.
bool TFormProjections::AcceptDatum(TProjectionSide side) {
    const TDatumEntry* row = DatumsList->Selected();
    if (!row) return false;
    TDatumList::ApplyDatum(*row, *Side(side));
    ShowDatum(side);
    return true;
}

void TFormProjections::Apply() {
    // Read again here, so both projections agree with the boxes even if the two copies came with
    // different hemispheres or poles.
    const auto h = ComboBoxHemisphere->currentIndex() == 1 ? THemisphere::hsWesting : THemisphere::hsEasting;
    const auto pole = ComboBoxPolarHemisphere->currentIndex() == 1 ? TPole::poSouthing : TPole::poNorthing;
    for (auto* p : {m_Source.get(), m_Target.get()}) {
        p->SetHemisphere(h);
        p->SetPole(pole);
    }
    for (auto side : {TProjectionSide::Source, TProjectionSide::Target}) {
        if (Side(side)->DatumName().trimmed().isEmpty()) {
            const QString question = side == TProjectionSide::Source
                                         ? QStringLiteral("You have not assigned a from datum.  Do you wish to do so?")
                                         : QStringLiteral("You have not assigned a to datum.  Do you wish to do so?");
            // Yes opens the list and ends this run whether or not a datum was taken, so Apply has
            // to be pressed again. No goes on to the next side and then applies without that
            // datum.
            if (AskYesNo(question, false)) {
                PickDatum(side);
                return;
            }
        }
    }
    // The converter receives clones, so the form keeps its own two projections.
    m_Converter->SetFromProjection(m_Source->Clone());
    m_Converter->SetToProjection(m_Target->Clone());
    // Must follow the two calls above, since it saves what the converter holds.
    SaveProjectionSettings(*m_Converter, m_Store);
    accept();
}

void TFormProjections::done(int result) {
    // Anything but Apply leaves the converter as it was; the copies are taken
    // again when the form is next shown.
    TProjectionDialogBase::done(result);
}
