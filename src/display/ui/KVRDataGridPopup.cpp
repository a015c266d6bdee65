/*
 * Hosts the grid's drop-down editors in a borderless popup window and supplies one of them, a pick
 * list. The list keeps keyboard focus while open, so its key handler mirrors typing and arrow
 * moves into the grid's open line editor. Enter or a mouse release then posts the result through
 * the grid and hides the popup.
 */
#include "display/ui/KVRDataGridPopup.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "display/ui/KVRDataGrid.h"

TKVRDataGridLookupList::TKVRDataGridLookupList(TKVRDataGrid* grid, QWidget* parent) : QListWidget(parent), m_grid(grid) {
    setObjectName(QStringLiteral("GridLookupList"));
    setFrameShape(grid->Flat() ? QFrame::Box : QFrame::StyledPanel);
}

// Without a current item and with nothing typed, the chosen text is empty and the editor is
// emptied before posting.
void TKVRDataGridLookupList::Choose() {
    QLineEdit* editor = m_grid->Editor();
    QString chosen = currentItem() ? currentItem()->text() : QString();
    if (editor && TypedText && !KeyboardNavigation) {
        // Typed text that differs from the selected item is kept.
        const QString typed = editor->text();
        if (typed != chosen) {
            // The match ignores case and only moves the selection: typing "abc" over an item "ABC"
            // selects that item but still posts "abc".
            const auto found = findItems(typed, Qt::MatchFixedString);
            if (!found.isEmpty()) setCurrentItem(found.first());
            chosen = typed;
        }
    }
    ChosenText = chosen;
    // The editor must hold the final text before PostEdit runs.
    if (editor) editor->setText(chosen);
    m_grid->PostEdit();
    m_grid->setFocus();
    m_grid->HidePopup();
}

void TKVRDataGridLookupList::keyPressEvent(QKeyEvent* event) {
    QLineEdit* editor = m_grid->Editor();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Cleared so that Choose looks at typed text; after an arrow move the editor already holds
        // the item's text, so the item wins.
        KeyboardNavigation = false;
        Choose();
        m_grid->viewport()->update();
        return;
    case Qt::Key_Escape:
        m_grid->HidePopup();
        m_grid->viewport()->update();
        m_grid->setFocus();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        KeyboardNavigation = true;
        if (editor) editor->setCursorPosition(editor->cursorPosition() + (event->key() == Qt::Key_Left ? -1 : 1));
        return;
    case Qt::Key_Backspace:
        if (editor) editor->setText(editor->text().left(std::max(0, editor->cursorPosition() - 1)));
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        KeyboardNavigation = true;
        QListWidget::keyPressEvent(event);
        if (editor && currentItem()) editor->setText(currentItem()->text());
        return;
    default: break;
    }
    const QString text = event->text();
    // Control characters below 32 fall through to the list's own handling.
    if (!text.isEmpty() && text[0].unicode() >= 32) {
        TypedText = true;
        KeyboardNavigation = false;
        m_grid->TypeKey(text[0]);
        if (editor) editor->update();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TKVRDataGridLookupList::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    if (!KeyboardNavigation) Choose();
}

TKVRDataGridPopupForm::TKVRDataGridPopupForm(TKVRDataGrid* grid)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_grid(grid) {
    setWindowTitle(QStringLiteral("KVRDataGrid Popup Form"));
    setObjectName(QStringLiteral("KVRDataGridPopupForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(176, 153);
}

TKVRDataGridPopupForm::~TKVRDataGridPopupForm() = default;

void TKVRDataGridPopupForm::SetContent(QWidget* content) {
    if (m_content) delete m_content.data();
    m_content = content;
    if (!content) return;
    // Read before the layout takes the widget over and may resize it; the form then adopts this
    // size.
    const QSize size = content->size();
    content->setParent(this);
    layout()->addWidget(content);
    content->show();
    resize(size);
}

void TKVRDataGridPopupForm::ShowAt(const QPoint& position) {
    move(position);
    show();
    raise();
    activateWindow();
    if (m_content) m_content->setFocus();
}

void TKVRDataGridPopupForm::ClosePopup() { hide(); }

void TKVRDataGridPopupForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // An open cell editor means the edit is still going on, so focus is not pulled to the grid.
    if (m_grid && !m_grid->IsEditing()) m_grid->setFocus();
}
