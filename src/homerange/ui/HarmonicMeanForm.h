#pragma once
// "Harmonic Mean": contour layers of the harmonic-mean distance at each level
// of "Confidence Interval" for every ticked point layer, over a grid of
// squares from the dialog's own grid dialog, with the harmonic-mean centre on
// request, and the polygons reported as chosen.
#include <QDialog>

#include "app/RynHelp.h"
#include "homerange/HarmonicMeanFunctions.h"
#include "homerange/ui/HomeRangeDialogSupport.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TDataFileList;
class TFormGenericResults;
class TFrameSelectedShapes;
class TGridDefinitionsForm;
class TKVRGISImage;
class TRYNRegIniFile;

class THarmonicMeanForm : public QDialog {
    Q_OBJECT
public:
    explicit THarmonicMeanForm(QWidget* parent = nullptr);
    ~THarmonicMeanForm() override;

    TFrameSelectedShapes* FrameSelectedShapes;
    QTabWidget* PageControl;
    QLineEdit* ConfidanceIntervalEdit;
    QCheckBox* CheckBoxCenters;
    THomeRangeOutputPage Output;
    THomeRangeModifierPage Modifiers;
    QPushButton* ButtonFormatGrid;
    TGridDefinitionsForm* GridForm;
    TFormGenericResults* Results;
    // Shows the grid dialog modally (tests answer it themselves).
    std::function<int(QDialog& dialog)> ExecDialog;

    THarmonicMeanSettings Settings() const;
    void SetSettings(const THarmonicMeanSettings& s);
    static THarmonicMeanSettings SavedSettings(TRYNRegIniFile& Store);

    void SetCanvas(TKVRGISImage* Canvas);
    std::vector<TKVRShapeList*> BitBtnCalculateClick();
    void ButtonFormatGridClick();
    // Checks "Confidence Interval" as leaving it does; false after the message.
    bool ConfidanceIntervalEditExit();
    void BitBtnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateFormatGrid();
    // Hands the layers to the grid dialog and asks about changed limits.
    void PrepareGridDialog(TDataFileList& List);
    int Exec(QDialog& dialog);
    bool m_saved = false;
    void SaveOnce();
};
