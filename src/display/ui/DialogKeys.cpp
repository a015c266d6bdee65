#include "display/ui/DialogKeys.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

// Watches the button for its show events and the button's dialog for the
// Enter keys that no control of the dialog used.
class TEnterButton : public QObject {
public:
    explicit TEnterButton(QPushButton* button) : QObject(button), m_button(button) {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_button && event->type() == QEvent::Show) Bind();
        if (watched == m_dialog && event->type() == QEvent::KeyPress) return EnterKey(*static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    // Called while the dialog is being shown, before it picks a default button
    // of its own.
    void Bind() {
        auto* dialog = qobject_cast<QDialog*>(m_button->window());
        if (!dialog) return;
        if (dialog != m_dialog) {
            if (m_dialog) m_dialog->removeEventFilter(this);
            m_dialog = dialog;
            dialog->installEventFilter(this);
        }
        for (QPushButton* other : dialog->findChildren<QPushButton*>()) {
            if (other == m_button || other->window() != dialog) continue;
            other->setAutoDefault(false);
            other->setDefault(false);
        }
        // Off and on again: only the change makes the dialog take it as its default.
        m_button->setDefault(false);
        m_button->setDefault(true);
    }

    // A key that reached the dialog itself, i.e. that the focused control left.
    bool EnterKey(const QKeyEvent& key) {
        const bool enter = (key.key() == Qt::Key_Return && key.modifiers() == Qt::NoModifier) ||
                           (key.key() == Qt::Key_Enter && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
        if (!enter || !m_button->isVisible()) return false;
        if (m_button->isEnabled()) m_button->click();
        return true;
    }

    // Compared with the watched objects also while they are being destroyed,
    // hence no typed guarded pointers. The button owns this object.
    QPushButton* const m_button;
    QPointer<QWidget> m_dialog;
};

} // namespace

void SetEnterButton(QPushButton* button) {
    const char* const bound = "ostrelEnterButton";
    if (!button || button->property(bound).toBool()) return;
    button->setProperty(bound, true);
    new TEnterButton(button);
}
