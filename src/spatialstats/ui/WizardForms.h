#pragma once
// A page-by-page wizard dialog (a title bar with the current page's caption,
// the buttons Prior, Next, Finished and Cancel) and its simulated-landscape
// wizard, which generates random landscapes from the extent, patch classes
// and count entered.
#include <QDialog>
#include <QPointer>

#include <functional>

#include "helplauncher/RynHelp.h"
#include "spatialstats/SimulatedLandscape.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class TKVRGISImage;
class TSpinEditDouble;

class TFormWizard : public QDialog {
    Q_OBJECT
public:
    explicit TFormWizard(QWidget* parent = nullptr);
    ~TFormWizard() override;

    QLabel* Image;
    QLabel* TitlePanel;
    QStackedWidget* Pages;
    QPushButton *ButtonPrior, *ButtonNext, *ButtonFinished, *ButtonCancel, *ButtonHelp;
    QString CancelQuestion;
    TRYNOnHelp RYNOnHelp;
    QString HelpTopic;

    // Appends a page with its caption.
    int AddPage(QWidget* page, const QString& caption);
    QString PageCaption(int index) const;
    void SetPage(int index);
    void NextClick();
    void PriorClick();
    void CancelClick();
    virtual void FinishedClick();
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    bool m_closingAsked = false;
};

class TFormSimulatedLandscape : public TFormWizard {
    Q_OBJECT
public:
    explicit TFormSimulatedLandscape(QWidget* parent = nullptr);
    ~TFormSimulatedLandscape() override;

    TSpinEditDouble *EditNorth, *EditSouth, *EditWest, *EditEast;
    QComboBox* ComboContained;
    QPushButton *ButtonAddClass, *ButtonDeleteClass;
    QTableWidget* GridClasses;
    QSpinBox* SpinLandscapes;
    QCheckBox* CheckNewCanvas;

    // The canvas the landscapes go to and whose polygon layers the
    // "Contained Within :" list offers; new canvas pages come from OnNewCanvas.
    void SetCanvas(TKVRGISImage* canvas);
    std::function<TKVRGISImage*()> OnNewCanvas;
    std::function<void(QObject*)> OnUpdateCanvas;

    void AddClass();
    void DeleteClass();
    TSimulatedLandscapeSettings Settings() const;
    // Checks the entries, then makes the landscapes with a cancellable
    // progress dialog; a failed check shows its message and keeps the wizard open.
    void FinishedClick() override;
    // Layers made by the last run (owned by their canvases).
    int LandscapesMade() const { return m_made; }

private:
    QPointer<TKVRGISImage> m_canvas;
    int m_made = 0;
};
