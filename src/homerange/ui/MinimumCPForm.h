#pragma once
// "Minimum Convex Polygon": one MCP layer per ticked point layer (or of all of
// them combined), after peeling the share of points the centroid type names,
// with the areas, perimeters and vertices reported as chosen.
#include <QDialog>

#include "app/RynHelp.h"
#include "homerange/MCP.h"
#include "homerange/ui/HomeRangeDialogSupport.h"

class QComboBox;
class QSpinBox;
class QTabWidget;
class TFormGenericResults;
class TFrameSelectedShapes;
class TKVRGISImage;
class TRYNRegIniFile;

class TMinimumCPForm : public QDialog {
    Q_OBJECT
public:
    explicit TMinimumCPForm(QWidget* parent = nullptr);
    ~TMinimumCPForm() override;

    TFrameSelectedShapes* FrameSelectedShapes;
    QTabWidget* PageControl;
    QComboBox* ComboBoxCentroidType;
    QSpinBox* DBNumberEditEhDataPercent;
    THomeRangeOutputPage Output;
    THomeRangeModifierPage Modifiers;
    TFormGenericResults* Results;
    TRYNOnHelp RYNOnHelp; // used when the frame has no help handler

    // The dialog's values as a run takes them, and back.
    TMCPSettings Settings() const;
    void SetSettings(const TMCPSettings& s);
    // The settings the dialog saved last (defaults where nothing is stored),
    // read from the store without a dialog.
    static TMCPSettings SavedSettings(TRYNRegIniFile& Store);

    // Edit mode: the dialog edits a copy of the settings for another dialog;
    // the layer list and Calculate are hidden, "OK" accepts, and nothing is
    // read from or written to the store.
    void SetEditMode(bool on);
    bool EditMode() const { return m_editMode; }

    void SetCanvas(TKVRGISImage* Canvas);
    // "Calc&ulate": the layers made, in the order made.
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
