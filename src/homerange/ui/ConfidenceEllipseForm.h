#pragma once
// "Confidence Ellipse": one ellipse layer per level of "Confidence Interval"
// for every ticked point layer, scaled by the chosen probability function.
#include <QDialog>

#include "app/RynHelp.h"
#include "homerange/EllipseFunctions.h"
#include "homerange/ui/HomeRangeDialogSupport.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TFormGenericResults;
class TFrameSelectedShapes;
class TKVRGISImage;
class TRYNRegIniFile;

class TConfidenceEllipseForm : public QDialog {
    Q_OBJECT
public:
    explicit TConfidenceEllipseForm(QWidget* parent = nullptr);
    ~TConfidenceEllipseForm() override;

    TFrameSelectedShapes* FrameSelectedShapes;
    QTabWidget* PageControl;
    QLineEdit* ConfidanceIntervalEdit;
    QComboBox* ComboBoxProbability;
    QCheckBox* CheckBoxWeighted;
    THomeRangeOutputPage Output;
    THomeRangeModifierPage Modifiers;
    TFormGenericResults* Results;

    TEllipseSettings Settings() const;
    void SetSettings(const TEllipseSettings& s);
    static TEllipseSettings SavedSettings(TRYNRegIniFile& Store);

    // Edit mode: edits a copy of the settings for another dialog (no layer
    // list, no Calculate, "OK" accepts, nothing read from or written to the store).
    void SetEditMode(bool on);
    bool EditMode() const { return m_editMode; }

    void SetCanvas(TKVRGISImage* Canvas);
    std::vector<TKVRShapeList*> BitBtnCalculateClick();
    void BitBtnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_editMode = false;
    bool m_saved = false;
    QPushButton* m_okButton = nullptr;
    void SaveOnce();
};
