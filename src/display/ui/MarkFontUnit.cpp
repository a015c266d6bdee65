/*
 * Shows a font's characters in a grid and lets the user pick one. Each show rebuilds the list, and
 * the font button changes only the list's font, so the codes on offer stay the same. After the
 * dialog is accepted the caller reads SelectedCharacter and ListFont, and must do so before
 * showing it again, since the refill moves the selection back to the first item.
 */
#include "display/ui/MarkFontUnit.h"

#include <QFontDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "display/ui/DialogHelp.h"
#include "model/TextCodec.h"

TFormMarkFont::TFormMarkFont(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("FormMarkFont"));
    setWindowTitle(QStringLiteral("Mark Symbol Font Character"));
    // The handler's address is passed, so one assigned after construction can still be found.
    InstallHelpKey(this, HelpTopic(), &RYNOnHelp);
    resize(320, 257);
    ListBoxFontChar = new QListWidget(this);
    ListBoxFontChar->setObjectName(QStringLiteral("ListBoxFontChar"));
    // Four columns of items 17 pixels high, filled top to bottom.
    ListBoxFontChar->setFlow(QListView::TopToBottom);
    ListBoxFontChar->setWrapping(true);
    ListBoxFontChar->setResizeMode(QListView::Adjust);
    ListBoxFontChar->setUniformItemSizes(true);
    // Four cells of 72 pixels take 288, which fits the initial width of 320.
    ListBoxFontChar->setGridSize(QSize(72, 17));
    FontButton = new QPushButton(QStringLiteral("&Font"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    AcceptButton = new QPushButton(QStringLiteral("Accept"), this);
    AcceptButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FontButton);
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    buttons->addWidget(AcceptButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBoxFontChar);
    layout->addLayout(buttons);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(AcceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ListBoxFontChar, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(FontButton, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, ListFont(), this);
        if (ok) SetListFont(chosen);
    });
}

// Decoding matters above 127: code 128 becomes the euro sign, U+20AC, not U+0080. A code beyond
// 255 would lose its upper bits in the cast. An empty decoding gives a null character.
QChar TFormMarkFont::CharacterOfCode(int code) {
    const char byte = char(code);
    const QString text = TextCodec::FromAnsi(&byte, 1);
    return text.isEmpty() ? QChar() : text.at(0);
}

void TFormMarkFont::FillCharacters() {
    ListBoxFontChar->clear();
    for (int code = 33; code <= 255; ++code) {
        auto* item = new QListWidgetItem(QString(CharacterOfCode(code)), ListBoxFontChar);
        // The code is kept beside the text because the two can differ, as with 128 and U+20AC.
        item->setData(Qt::UserRole, code);
        item->setSizeHint(QSize(72, 17));
    }
    ListBoxFontChar->setCurrentRow(0);
}

void TFormMarkFont::showEvent(QShowEvent* event) {
    FillCharacters();
    QDialog::showEvent(event);
}

void TFormMarkFont::SetListFont(const QFont& font) { ListBoxFontChar->setFont(font); }

QFont TFormMarkFont::ListFont() const { return ListBoxFontChar->font(); }

QChar TFormMarkFont::SelectedCharacter() const {
    const QListWidgetItem* item = ListBoxFontChar->currentItem();
    // The text is tested too, because at(0) needs at least one character.
    return item && !item->text().isEmpty() ? item->text().at(0) : QChar();
}
