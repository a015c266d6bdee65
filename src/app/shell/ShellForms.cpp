/*
 * Builds the program's small windows and the rules for leaving them. At start-up RunAgreementPage
 * reads the "ShowLegal" flag, passes it to the agreement dialog and turns the dialog's result into
 * a decision to start or end. The quick tips keep their place in ProgramSettings() between
 * showings, while the close question writes its check box to the store. Floating hosts borrow
 * widgets and must give them back through OnDockBack before they are freed. Web and mail links
 * pass through OpenSafeLink, and windows name their help page in a property that HelpTopicOf reads
 * back.
 */
#include "app/shell/ShellForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ui/DesktopLinks.h"
#include "settings/ProgramIniFile.h"
#include "settings/ProgramPaths.h"
#include "model/ErrorReporter.h"
#include "model/ProgramValues.h"

namespace ShellTexts {
// The base name ends the key, so programs with different base names keep separate "ShowLegal"
// values.
QString LegalKey() { return QStringLiteral("\\software\\velmarc\\com\\") + ProgramPaths::ExecutableBaseName(); }
QString RegistryFailedText() { return QStringLiteral("Can not access Windows registry.  Default values loaded."); }
QString AgreementMissingText() {
    return QStringLiteral("The license agreement file is missing, in use, or corrupted.  Contact Tenvald for a "
                          "replacement.  Application will now terminate.");
}
QString DeclinedText() {
    return QStringLiteral("You have selected to not accept the license agreement.  The application will now close.");
}
// The caller fills %1; TFormCloseQuery puts its caption there.
QString CloseQuestion() { return QStringLiteral("Are you sure you wish to close %1"); }
QString QuickTipsMissingNote() {
    return QStringLiteral("<p><b>The quick tips file is missing.</b></p><p>Please ask for a replacement at "
                          "<a href=\"mailto:support@tenvald.example\">support@tenvald.example</a>.</p>");
}
} // namespace ShellTexts

bool ReadShowLegal(TRYNRegIniFile& store) {
    bool failed = false;
    // A failed read and an absent value are told apart: the first sets failed and is reported, the
    // second comes back empty and silently becomes true. Both lead to the agreement being shown,
    // not skipped.
    const auto v = store.ReadRootBool(ShellTexts::LegalKey(), QStringLiteral("ShowLegal"), &failed);
    if (failed) {
        ReportError(ShellTexts::RegistryFailedText(), TMessageKind::mkInformation);
        return true;
    }
    return v.value_or(true);
}

void WriteShowLegal(TRYNRegIniFile& store, bool value) {
    store.WriteRootBool(ShellTexts::LegalKey(), QStringLiteral("ShowLegal"), value);
}

// The exec callback runs the dialog, so the caller decides how it is shown, and its return value
// is read as a dialog code. An empty pageFile stands for the installed agreement page.
TAgreementResult RunAgreementPage(TRYNRegIniFile& store, const std::function<int(QDialog&)>& exec,
                                  const QString& pageFile) {
    const bool showLegal = ReadShowLegal(store);
    if (!showLegal) return TAgreementResult::Start;
    // The flag already read is handed over; without it the dialog would read the store again and a
    // failing store would be reported twice.
    TFormIntro intro(store, pageFile.isEmpty() ? AgreementFileName() : pageFile, nullptr, showLegal);
    // This must come before exec, or the user would be asked to accept an agreement with no text.
    if (!intro.PageLoaded()) {
        ReportError(ShellTexts::AgreementMissingText());
        return TAgreementResult::PageMissing;
    }
    // OK: the user declined; any other close starts the program.
    return exec(intro) == QDialog::Accepted ? TAgreementResult::Declined : TAgreementResult::Start;
}

QString AgreementFileName() {
    // "<base name>lic" and the page extension: the agreement page, not a help topic.
    return QDir(ProgramPaths::ProgramDataDir())
        .filePath(ProgramPaths::ExecutableBaseName() + QStringLiteral("lic") + QStringLiteral(".htm"));
}

QString QuickTipsFileName() { return QDir(ProgramPaths::ProgramDataDir()).filePath(QStringLiteral("help/qt/quicktips.htm")); }

// The scheme decides alone. A relative link such as "legend.htm" has an empty scheme and is
// refused, as is a "file:" link.
bool IsSafeLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// True means that the link was passed on, not that the desktop managed to open it; such a failure
// goes to the handler given by ReportLinkFailure.
bool OpenSafeLink(const QUrl& url) {
    if (!IsSafeLink(url)) return false;
    OpenOnDesktop(url, ReportLinkFailure(url));
    return true;
}

namespace {
// Reads an HTML page; false when it is missing, unreadable or empty.
bool ReadPage(const QString& fileName, QString& html) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // At most 8 * 1024 * 1024 = 8388608 bytes are read, and the rest of a longer file is left out.
    // A file of nothing but white space counts as empty. On each false return html keeps its old
    // value.
    const QByteArray bytes = f.read(8 * 1024 * 1024);
    if (bytes.trimmed().isEmpty()) return false;
    html = QString::fromUtf8(bytes);
    return true;
}
} // namespace

// ---- TFormIntro -------------------------------------------------------------

TFormIntro::TFormIntro(TRYNRegIniFile& store, const QString& pageFile, QWidget* parent, std::optional<bool> showLegal)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_store(store) {
    // The window flags ask for a title without a close box, so the usual way out is the Continue
    // button or its key. Viewer and the other controls are children of the dialog and are freed
    // with it.
    setObjectName(QStringLiteral("FormIntro"));
    SetHelpTopic(this, QStringLiteral("license.htm"));
    setWindowTitle(QStringLiteral("License Agreement"));
    auto* layout = new QVBoxLayout(this);
    Viewer = new QTextBrowser(this);
    // Without this the browser would load a clicked target in place of the agreement. Clicks now
    // only emit anchorClicked, and OpenSafeLink decides.
    Viewer->setOpenLinks(false);
    connect(Viewer, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenSafeLink(url); });
    layout->addWidget(Viewer, 1);
    Group = new QGroupBox(this);
    auto* g = new QGridLayout(Group);
    CheckBoxDontShow = new QCheckBox(QStringLiteral("Do not display this window again"), Group);
    RadioDecline = new QRadioButton(QStringLiteral("I do not accept this license agreement."), Group);
    RadioAccept = new QRadioButton(QStringLiteral("I have read and accept this license agreement."), Group);
    ButtonContinue = new QPushButton(QStringLiteral("&Continue"), Group);
    // Neither radio button is checked at first, so Continue waits for a choice. The first toggle
    // of either button enables it, and it stays enabled because one of the pair is then checked.
    ButtonContinue->setEnabled(false);
    g->addWidget(CheckBoxDontShow, 0, 0);
    g->addWidget(RadioDecline, 1, 0);
    g->addWidget(RadioAccept, 2, 0);
    g->addWidget(ButtonContinue, 1, 1, 2, 1, Qt::AlignVCenter);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Group);
    bottom->addStretch();
    layout->addLayout(bottom);
    connect(RadioDecline, &QRadioButton::toggled, this, [this] { ButtonContinue->setEnabled(true); });
    connect(RadioAccept, &QRadioButton::toggled, this, [this] { ButtonContinue->setEnabled(true); });
    connect(ButtonContinue, &QPushButton::clicked, this, &TFormIntro::ContinueClick);
    // The minimum leaves about 150 pixels above the choices for the text: a group hint of 300 by
    // 90 gives 310 by 240.
    setMinimumSize(Group->sizeHint().width() + 10, Group->sizeHint().height() + 150);
    resize(640, 520);

    // The store is read only when the caller passed no value. The check box is the inverse of the
    // flag, so a true flag leaves it clear.
    m_showLegal = showLegal ? *showLegal : ReadShowLegal(m_store);
    CheckBoxDontShow->setChecked(!m_showLegal);
    QString html;
    // A failed load is only recorded here; the caller must ask PageLoaded() before it shows the
    // dialog.
    m_loaded = ReadPage(pageFile, html);
    if (m_loaded) Viewer->setHtml(html);
}

// The focus goes to the text, so the arrow and page keys scroll the agreement instead of changing
// the choice.
void TFormIntro::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Viewer->setFocus();
}

// Saves the check box inverted: ticked "do not display" stores false, and RunAgreementPage then
// skips the page at the next start.
void TFormIntro::StoreShowLegal() {
    m_showLegal = !CheckBoxDontShow->isChecked();
    WriteShowLegal(m_store, m_showLegal);
}

// The dialog codes are reversed from what one expects: declining calls accept() and accepting
// calls reject(), and RunAgreementPage relies on this. With neither choice made nothing happens,
// which matters because the Return key calls this method even while the button is disabled.
void TFormIntro::ContinueClick() {
    if (RadioDecline->isChecked()) {
        // Clearing the box before storing makes the agreement appear again at the next start, even
        // if the user had ticked it before declining.
        CheckBoxDontShow->setChecked(false);
        StoreShowLegal();
        ReportError(ShellTexts::DeclinedText(), TMessageKind::mkInformation);
        accept();
    } else if (RadioAccept->isChecked()) {
        StoreShowLegal();
        reject();
    }
}

// Both keys are handled before QDialog sees them. Its own Escape handling calls reject(), which
// here means that the user accepted and the program starts.
void TFormIntro::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ContinueClick();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape chooses acceptance; it never closes the page by itself.
        RadioAccept->setChecked(true);
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- TQuickTipForm ----------------------------------------------------------

TQuickTipForm::TQuickTipForm(const QString& pageFile, QWidget* parent)
    // Owned by the main window, it stays in front of it; it is not a stay-on-top
    // window, which would cover the program's modal messages and leave them
    // unanswerable behind it.
    : QDialog(parent, Qt::Dialog), m_pageFile(pageFile) {
    setObjectName(QStringLiteral("QuickTipForm"));
    SetHelpTopic(this, QStringLiteral("quicktips.htm"));
    setWindowTitle(QStringLiteral("Quick Tip"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("<b>Quick Tip!</b>"), this);
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    heading->setFont(f);
    layout->addWidget(heading);
    Pane = new QTextBrowser(this);
    // Clicked links go to LinkClicked; the browser must not replace the tips page by itself.
    Pane->setOpenLinks(false);
    // With both scroll bars hidden, the Prior and Next buttons move through the page by way of
    // ScrollTo.
    Pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Links can be clicked, but the text cannot be selected.
    Pane->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(Pane, &QTextBrowser::anchorClicked, this, &TQuickTipForm::LinkClicked);
    layout->addWidget(Pane, 1);
    CheckBoxDontShow = new QCheckBox(QStringLiteral("Don't Show QuickTip Again."), this);
    layout->addWidget(CheckBoxDontShow);
    auto* row = new QHBoxLayout;
    ButtonPrior = new QPushButton(QStringLiteral("&Prior Quck Tip"), this);
    ButtonNext = new QPushButton(QStringLiteral("&Next Quick Tip"), this);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    row->addWidget(ButtonPrior);
    row->addWidget(ButtonNext);
    row->addStretch();
    row->addWidget(ButtonClose);
    layout->addLayout(row);
    connect(ButtonPrior, &QPushButton::clicked, this, &TQuickTipForm::PriorTip);
    connect(ButtonNext, &QPushButton::clicked, this, &TQuickTipForm::NextTip);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
    resize(460, 300);
}

// Fills the pane and rebuilds m_anchors from the page source. A link written <a name="3"> adds 3,
// while a name such as "top" has no leading digit and is passed over. If the page cannot be read
// the list stays empty, and the note about the missing file is shown.
void TQuickTipForm::Load() {
    m_anchors.clear();
    QString html;
    if (QFileInfo::exists(m_pageFile) && ReadPage(m_pageFile, html)) {
        Pane->setHtml(html);
        // The tips are the page's numbered anchors, in document order.
        static const QRegularExpression anchor(QStringLiteral(R"re(<a\s+[^>]*name\s*=\s*"?(\d+)"?)re"),
                                               QRegularExpression::CaseInsensitiveOption);
        auto it = anchor.globalMatch(html);
        while (it.hasNext()) m_anchors << it.next().captured(1).toInt();
    } else {
        Pane->setHtml(ShellTexts::QuickTipsMissingNote());
    }
}

// Each showing loads the page afresh and steps on from the index in ProgramSettings(). Load must
// run before NextTip, which needs the anchors: with tips 1 to 3, a kept index of 2 shows tip 3,
// and a kept 3 goes round to tip 1.
void TQuickTipForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Load();
    m_index = ProgramSettings().QuickTipsIndex;
    CheckBoxDontShow->setChecked(!ProgramSettings().ShowQuickTips);
    Pane->setFocus();
    NextTip();
}

// A number without an anchor leaves the pane where it is, so stepping through a page with no tips
// is harmless.
void TQuickTipForm::ScrollTo(int n) {
    if (m_anchors.contains(n)) Pane->scrollToAnchor(QString::number(n));
}

// Steps by number, not by place in the list. The first number that is not on the page sends the
// index back to 1, so anchors 1, 2 and 4 are shown as 1, 2, 1.
void TQuickTipForm::NextTip() {
    ++m_index;
    if (!m_anchors.contains(m_index)) m_index = 1;
    ScrollTo(m_index);
}

// Going back from tip 1 gives 0, which is not an anchor, so the index jumps to the last one found:
// with tips 1 to 3 it becomes 3. The empty check is needed because last() must not be called on an
// empty list.
void TQuickTipForm::PriorTip() {
    --m_index;
    if (!m_anchors.contains(m_index)) m_index = m_anchors.isEmpty() ? 0 : m_anchors.last();
    ScrollTo(m_index);
}

// Mail links are tested first and still pass the scheme check in OpenSafeLink. For a help page
// only the file name goes to OnHelpTopic, so "topics/legend.htm#top" arrives as "legend.htm".
// Other links do nothing.
void TQuickTipForm::LinkClicked(const QUrl& url) {
    const QString text = url.toString();
    if (text.contains(QLatin1String("mailto"), Qt::CaseInsensitive)) {
        OpenSafeLink(url);
    } else if (text.contains(QLatin1String(".htm"), Qt::CaseInsensitive)) {
        if (OnHelpTopic) OnHelpTopic(url.fileName());
    }
}

void TQuickTipForm::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
}

void TQuickTipForm::hideEvent(QHideEvent* event) {
    // However the window goes (Close, its close box, Escape), the choice is kept.
    ProgramSettings().ShowQuickTips = !CheckBoxDontShow->isChecked();
    // This is the tip now on view; the next showEvent continues with the one after it.
    ProgramSettings().QuickTipsIndex = m_index;
    QDialog::hideEvent(event);
}

// ---- TFormCloseQuery ----------------------------------------------------------

TFormCloseQuery::TFormCloseQuery(TRYNRegIniFile& store, const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_store(store) {
    setObjectName(QStringLiteral("FormCloseQuery"));
    SetHelpTopic(this, QStringLiteral("closequery.htm"));
    setWindowTitle(QStringLiteral("Close Application"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // Without an application icon the style's question mark is used, so the label is not left
    // blank.
    icon->setPixmap(QApplication::windowIcon().isNull()
                        ? style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32)
                        : QApplication::windowIcon().pixmap(32, 32));
    top->addWidget(icon);
    Label = new QLabel(ShellTexts::CloseQuestion().arg(caption), this);
    top->addWidget(Label, 1);
    layout->addLayout(top);
    auto* row = new QHBoxLayout;
    ButtonYes = new QPushButton(QStringLiteral("&Yes"), this);
    ButtonNo = new QPushButton(QStringLiteral("&No"), this);
    row->addStretch();
    row->addWidget(ButtonYes);
    row->addWidget(ButtonNo);
    layout->addLayout(row);
    CheckBoxDontShow = new QCheckBox(QStringLiteral("Don't show this warning again."), this);
    layout->addWidget(CheckBoxDontShow);
    ButtonYes->setDefault(true);
    ButtonYes->setFocus();
    connect(ButtonYes, &QPushButton::clicked, this, [this] {
        // Set before accept(), so that the answer is in place when the dialog ends. No other code
        // sets it, which is why any other way out counts as No.
        m_yes = true;
        accept();
    });
    connect(ButtonNo, &QPushButton::clicked, this, &QDialog::reject);
}

// accept(), reject() and the closing of the visible window all come through done(), so writing
// here covers every button and the close box. The box is stored with No as well as with Yes.
void TFormCloseQuery::done(int r) {
    m_store.WriteBool(QStringLiteral("CloseQuery"), QStringLiteral("Skip Close Query"), CheckBoxDontShow->isChecked());
    QDialog::done(r);
}

// ---- Floating hosts -------------------------------------------------------------

TFloatingHost::TFloatingHost(const QString& caption, QWidget* owner, bool withCloseButton)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    // An accepted close frees the window, so a plain pointer to it must not be used afterwards.
    // Widgets that are still its children are freed with it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Lets the window itself take the focus when nothing it holds can, so that Escape still
    // reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Hosted widgets go into this inner layout, which takes the spare height and keeps them above
    // the Close row. ButtonClose stays null when no button is asked for.
    m_area = new QVBoxLayout;
    m_area->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_area, 1);
    if (withCloseButton) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(4, 4, 4, 4);
        ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
        row->addStretch();
        row->addWidget(ButtonClose);
        layout->addLayout(row);
        connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    }
}

void TFloatingHost::Host(QWidget* widget) {
    widget->setParent(this);
    m_area->addWidget(widget, 1);
    // Changing the parent hides a widget, so it has to be shown again.
    widget->show();
    m_hosted << widget;
}

// m_hosted only grows, so the list is filtered on reading. A destroyed widget leaves a null
// QPointer, and one taken back has another parent; both are left out.
QList<QWidget*> TFloatingHost::Hosted() const {
    QList<QWidget*> out;
    for (const auto& w : m_hosted)
        if (w && w->parent() == this) out << w.data();
    return out;
}

// A refused close changes nothing, and the window can be closed again later. An accepted one hides
// the window and calls OnDockBack while the hosted widgets are still alive, since the window is
// freed afterwards.
void TFloatingHost::closeEvent(QCloseEvent* event) {
    if (CanClose && !CanClose()) {
        event->ignore();
        return;
    }
    if (!m_docked) {
        // Set before the handler runs, so a second close from inside OnDockBack does not give the
        // widgets back twice.
        m_docked = true;
        hide();
        if (OnDockBack) OnDockBack(this);
    }
    QWidget::closeEvent(event);
}

bool TFloatingHost::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && OnActivate) OnActivate(this);
    return QWidget::event(event);
}

void TFloatingHost::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window (what it holds goes back to the main window),
    // wherever in it the key was pressed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Goes through closeEvent, so CanClose can still refuse.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFloatingHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keys go to what the window holds from the start.
    for (QWidget* w : Hosted())
        if (w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    setFocus(Qt::ActiveWindowFocusReason);
}

// setWindowFlags replaces the flags given by the base class, so the tool and stay-on-top flags are
// repeated in the new set.
TFormFloatingLegend::TFormFloatingLegend(QWidget* owner) : TFloatingHost(QStringLiteral("Legend"), owner) {
    // A title with the system menu and its close box only: closing is the way
    // back to the main window.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("FormFloatingLegend"));
    SetHelpTopic(this, QStringLiteral("legend.htm"));
    resize(220, 420);
}

// Passing true gives this host the Close button, which takes the same closeEvent path as the
// window's close box.
TFormOutputLog::TFormOutputLog(QWidget* owner) : TFloatingHost(QStringLiteral("Output Log"), owner, true) {
    setObjectName(QStringLiteral("FormOutputLog"));
    SetHelpTopic(this, QStringLiteral("mainwindow.htm"));
    setMinimumSize(300, 200);
    resize(480, 320);
}

// ---- TSpawnCanvasForm -----------------------------------------------------------

TSpawnCanvasForm::TSpawnCanvasForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SpawnCanvasForm"));
    SetHelpTopic(this, QStringLiteral("spawncanvas.htm"));
    setWindowTitle(QStringLiteral("Spawn Shape Lists"));
    setMinimumSize(320, 320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select the shape lists to spawn to a new canvas"), this));
    CheckListBox = new QListWidget(this);
    layout->addWidget(CheckListBox, 1);
    auto* choice = new QHBoxLayout;
    RadioMove = new QRadioButton(QStringLiteral("Move Shapes"), this);
    RadioCopy = new QRadioButton(QStringLiteral("Copy Shapes"), this);
    // One of the two is checked from the start, so CopyShapes() has a definite answer: false means
    // move.
    RadioMove->setChecked(true);
    choice->addWidget(RadioMove);
    choice->addWidget(RadioCopy);
    layout->addLayout(choice);
    auto* row = new QHBoxLayout;
    ButtonApply = new QPushButton(QStringLiteral("&Apply"), this);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    row->addStretch();
    row->addWidget(ButtonApply);
    row->addWidget(ButtonCancel);
    layout->addLayout(row);
    ButtonApply->setEnabled(false);
    // A tick in the list arrives as itemChanged, so Apply follows the check marks, not the
    // selected row.
    connect(CheckListBox, &QListWidget::itemChanged, this, &TSpawnCanvasForm::UpdateApply);
    connect(ButtonApply, &QPushButton::clicked, this, &TSpawnCanvasForm::ApplyClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Giving the list as parent appends the item, so its row is the order of the AddLayerName calls.
// The caller relies on that order to match the rows from CheckedIndices to its own layers.
void TSpawnCanvasForm::AddLayerName(const QString& name) {
    auto* item = new QListWidgetItem(name, CheckListBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // An explicit state is needed even for an unticked item; without one the list draws no check
    // box.
    item->setCheckState(Qt::Unchecked);
}

// Gives zero-based rows in ascending order: with three layers and the first and last ticked, the
// result is 0 and 2.
QList<int> TSpawnCanvasForm::CheckedIndices() const {
    QList<int> out;
    for (int i = 0; i < CheckListBox->count(); ++i)
        if (CheckListBox->item(i)->checkState() == Qt::Checked) out << i;
    return out;
}

bool TSpawnCanvasForm::CopyShapes() const { return RadioCopy->isChecked(); }

void TSpawnCanvasForm::UpdateApply() { ButtonApply->setEnabled(!CheckedIndices().isEmpty()); }

// This method is public and can run while the button is disabled, so it checks the list again.
// With nothing ticked it reports that and leaves the dialog open.
void TSpawnCanvasForm::ApplyClick() {
    if (CheckedIndices().isEmpty()) {
        ReportError(QStringLiteral("No shape files selected."), TMessageKind::mkInformation);
        return;
    }
    accept();
}

// ---- TEdgeBuffer ------------------------------------------------------------------

TEdgeBuffer::TEdgeBuffer(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("EdgeBuffer"));
    SetHelpTopic(this, QStringLiteral("edgebuffer.htm"));
    setWindowTitle(QStringLiteral("EdgeBuffer"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Edge Buffer"), this);
    auto* g = new QHBoxLayout(group);
    SpinEdit = new QSpinBox(group);
    // The range is set before the value; the spin box then holds its content within 0 to 50,
    // starting at 5.
    SpinEdit->setRange(0, 50);
    SpinEdit->setValue(5);
    g->addWidget(SpinEdit);
    g->addWidget(new QLabel(QStringLiteral("%"), group));
    layout->addWidget(group);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    layout->addWidget(ButtonClose, 0, Qt::AlignRight);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Return and Enter accept without pressing a button, as Close does. Escape is the key that gives
// Rejected, and SpinEdit keeps its value in either case.
void TEdgeBuffer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- TAboutOstrelForm -------------------------------------------------------------

QString TAboutOstrelForm::VersionText() {
    const QString v = QApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral(OSTREL_VERSION_TEXT) : v;
}

TAboutOstrelForm::TAboutOstrelForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutOstrelForm"));
    SetHelpTopic(this, QStringLiteral("about.htm"));
    setWindowTitle(QStringLiteral("About QUEN"));
    // The white window colour applies to this dialog through its own palette copy; the
    // application's palette is not changed.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    top->addWidget(icon);
    auto* names = new QVBoxLayout;
    auto* product = new QLabel(QStringLiteral("Ostrel\u2122"), this);
    QFont f = product->font();
    f.setPointSize(f.pointSize() + 8);
    f.setBold(true);
    product->setFont(f);
    names->addWidget(product);
    LabelVersion = new QLabel(QStringLiteral("Version ") + VersionText(), this);
    names->addWidget(LabelVersion);
    LabelCheckUpdates = new QLabel(QStringLiteral("Check for updates"), this);
    LabelCheckUpdates->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    LabelCheckUpdates->setMouseTracking(true);
    // A plain QLabel has no clicked signal, so the dialog watches its events and makes it behave
    // like a link in eventFilter.
    LabelCheckUpdates->installEventFilter(this);
    names->addWidget(LabelCheckUpdates);
    top->addLayout(names, 1);
    layout->addLayout(top);
    Pane = new QTextBrowser(this);
    Pane->setOpenLinks(false);
    Pane->setHtml(QStringLiteral(
        "<p>Ostrel is a desktop GIS for wildlife and spatial ecology: home ranges, movements, habitat use "
        "and spatial statistics of animal locations.</p>"
        "<p>Web: <a href=\"https://ostrel.example.org/\">https://ostrel.example.org/</a><br>"
        "Support: <a href=\"mailto:support@tenvald.example\">support@tenvald.example</a></p>"));
    connect(Pane, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenSafeLink(url); });
    layout->addWidget(Pane, 1);
    auto* row = new QHBoxLayout;
    ButtonViewLicense = new QPushButton(QStringLiteral("&View License"), this);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    ButtonClose->setDefault(true);
    row->addWidget(ButtonViewLicense);
    row->addStretch();
    row->addWidget(ButtonClose);
    layout->addLayout(row);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonViewLicense, &QPushButton::clicked, this, &TAboutOstrelForm::ViewLicense);
    // Starts with the link disabled and its tool tip explaining why, until the owner supplies a
    // handler.
    SetCheckUpdates(nullptr);
    resize(440, 360);
}

// Change the handler through this method: assigning OnCheckUpdates directly would leave the
// label's enabled state and tool tip as they were.
void TAboutOstrelForm::SetCheckUpdates(std::function<void()> handler) {
    OnCheckUpdates = std::move(handler);
    LabelCheckUpdates->setEnabled(bool(OnCheckUpdates));
    LabelCheckUpdates->setToolTip(OnCheckUpdates ? QString() : QStringLiteral("The update check is not available."));
}

// Entering the label turns it red and leaving restores blue; releasing a mouse button runs the
// handler if one is set. The event still goes to the base class, so the label's normal handling is
// kept.
bool TAboutOstrelForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LabelCheckUpdates) {
        if (event->type() == QEvent::Enter)
            LabelCheckUpdates->setStyleSheet(QStringLiteral("color: red; text-decoration: underline;"));
        else if (event->type() == QEvent::Leave)
            LabelCheckUpdates->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
        else if (event->type() == QEvent::MouseButtonRelease && OnCheckUpdates)
            OnCheckUpdates();
    }
    return QDialog::eventFilter(watched, event);
}

// Shows the agreement for reading only, with no choice and no change to "ShowLegal". The file is
// read at each call, and if that fails the message takes the place of the text. The dialog lives
// on the stack, so exec() must finish before it and its children are destroyed.
void TAboutOstrelForm::ViewLicense() {
    QDialog page(this);
    page.setWindowTitle(QStringLiteral("License Agreement"));
    auto* layout = new QVBoxLayout(&page);
    auto* viewer = new QTextBrowser(&page);
    viewer->setOpenLinks(false);
    connect(viewer, &QTextBrowser::anchorClicked, &page, [](const QUrl& url) { OpenSafeLink(url); });
    QString html;
    if (ReadPage(AgreementFileName(), html)) viewer->setHtml(html);
    else viewer->setPlainText(ShellTexts::AgreementMissingText());
    layout->addWidget(viewer);
    auto* close = new QPushButton(QStringLiteral("&Close"), &page);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, &page, &QDialog::accept);
    page.resize(600, 480);
    page.exec();
}

namespace {
// Both functions below must use this same name, since a misspelt property simply reads as empty.
constexpr char HelpTopicProperty[] = "ostrelHelpTopic";
} // namespace

void SetHelpTopic(QWidget* window, const QString& topic) {
    if (window) window->setProperty(HelpTopicProperty, topic);
}

// Climbs from any child to its top-level window, so a widget moved into a floating host answers
// with the host's topic. A null widget or a window without the property gives an empty string.
QString HelpTopicOf(const QWidget* widget) {
    const QWidget* window = widget ? widget->window() : nullptr;
    return window ? window->property(HelpTopicProperty).toString() : QString();
}
