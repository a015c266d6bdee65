#pragma once
// The "Overlay Data" window: a floating window that stays on top, with a
// "&Close" button in a bottom panel; the rest is the place where the main
// window docks the data grid or a canvas it undocks.
#include <QDialog>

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

private:
    QWidget* m_site;
    QVBoxLayout* m_siteLayout;
    QWidget* m_docked = nullptr;
};
