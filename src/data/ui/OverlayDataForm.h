#pragma once
// The "Overlay Data" window: a floating window that stays on top, with a
// "&Close" button in a bottom panel; the rest is the place where the main
// window docks the data grid or a canvas it undocks. However the window is
// closed ("&Close", Escape, the close box), OnDockBack runs once so the owner
// can take the docked widget back; activating it raises OnActivate.
#include <QDialog>

#include <functional>

class QPushButton;
class QVBoxLayout;

class TFormOverlayData : public QDialog {
    Q_OBJECT
public:
    explicit TFormOverlayData(QWidget* parent = nullptr);

    // The dock site; Dock moves a widget into it (the window takes it over
    // until Undock gives it back).
    QWidget* DockSite() const { return m_site; }
    void Dock(QWidget* Widget);
    // Takes the docked widget out (its parent becomes NewParent); null when none.
    QWidget* Undock(QWidget* NewParent = nullptr);
    QWidget* DockedWidget() const { return m_docked; }

    QPushButton* ButtonClose;

    // Runs once when the window closes, before it hides for good.
    std::function<void(TFormOverlayData*)> OnDockBack;
    // Runs when the window becomes the active window.
    std::function<void(TFormOverlayData*)> OnActivate;
    // A close is refused while this answers false (the owner is busy).
    std::function<bool()> CanClose;

    // Every way of ending the dialog closes the window.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* m_site;
    QVBoxLayout* m_siteLayout;
    QWidget* m_docked = nullptr;
    bool m_dockedBack = false;
};
