/*
 * Builds three small windows of the viewer: the find dialog, a picture window and the about box.
 * The widgets are created with a parent or put in a layout, so Qt deletes them with their window.
 * The find dialog does no searching itself: it emits FindNext, and the receiver reads the text and
 * the case option from it.
 */
#include "helpviewer/ui/HelpDialogs.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

THelpFindDialog::THelpFindDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Find"));
    // Modeless, so the page stays usable while the dialog is open.
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    FText = new QLineEdit(this);
    // The buddy makes the label's Alt+N shortcut move the focus to the input field.
    label->setBuddy(FText);
    row->addWidget(label);
    row->addWidget(FText, 1);
    layout->addLayout(row);
    FCase = new QCheckBox(QStringLiteral("Match &case"), this);
    layout->addWidget(FCase);
    auto* buttons = new QDialogButtonBox(this);
    // The action role keeps the dialog open after a click, so the search can be repeated.
    QPushButton* next = buttons->addButton(QStringLiteral("&Find Next"), QDialogButtonBox::ActionRole);
    next->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(next, &QPushButton::clicked, this, &THelpFindDialog::FindNext);
    connect(FText, &QLineEdit::returnPressed, this, &THelpFindDialog::FindNext);
    // Cancel hides the dialog without destroying it, so the text and the case option are still
    // there when it is shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
}

QString THelpFindDialog::FindText() const { return FText->text(); }
bool THelpFindDialog::MatchCase() const { return FCase->isChecked(); }
void THelpFindDialog::SetFindText(const QString& text) { FText->setText(text); }

// A tool window that stays above others. The picture is copied into the label's pixmap, so the
// window does not need the caller's image later.
TImageForm::TImageForm(const QImage& image, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(this);
    label->setPixmap(QPixmap::fromImage(image));
    layout->addWidget(label);
    // With no margins around the label, a window of exactly the image's size shows the picture
    // unscaled and uncropped.
    setFixedSize(image.size());
}

QString TAboutBox::AboutHtml() {
    // Colours carry their "#" so the text view reads them.
    const QString html = QStringLiteral(
        "<body bgcolor=\"#ffffeb\" text=\"#000080\"><center><p><font face=\"Arial\" size=\"5\">"
        "<a href=\"http://www.tenvald.com\">Tenvald&#8482;</a>"
        "</font></p><p><font face=\"Arial\" size=\"5\">Help Viewer 1.0</font></p></center></body>");
    return html;
}

// The page is drawn by a text view made to look like a plain label: scroll bars are off and its
// text cannot be selected.
TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    resize(306, 184);
    auto* layout = new QVBoxLayout(this);
    FView = new QTextBrowser(this);
    FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Links react to the mouse, but the flag gives no text selection and no keyboard access to
    // links.
    FView->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Without this the view would try to load a clicked address as its own document. The handler
    // connected below passes it to the desktop's browser instead.
    FView->setOpenLinks(false);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(9);
    FView->setFont(font);
    FView->setStyleSheet(QStringLiteral("color: navy;"));
    FView->setHtml(AboutHtml());
    connect(FView, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { QDesktopServices::openUrl(url); });
    layout->addWidget(FView);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
