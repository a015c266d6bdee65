#pragma once
// What the MCP, confidence-ellipse and harmonic-mean dialogs have in common:
// the point-layer frame, the page control with the method's own page first
// and then "Output" and "Modifiers", the results window, the edit mode in
// which another dialog edits a copy of the settings, the keys, help, and the
// control values kept in the settings store.
#include <QDialog>
#include <QString>

#include "helplauncher/RynHelp.h"
#include "homerange/ui/HomeRangeDialogSupport.h"

class QPushButton;
class QTabWidget;
class TFormGenericResults;
class TFrameSelectedShapes;
class TKVRGISImage;
class TRYNRegIniFile;

// The frame and "Output" choices each of these dialogs' settings carries.
struct THomeRangeOutputChoices {
    bool Combine = false;
    bool Areas = false;
    bool Perimeters = false;
    bool Vertices = false;
    int Delimiter = -1;
    template <class S> static THomeRangeOutputChoices Of(const S& s) {
        return {s.Combine, s.Areas, s.Perimeters, s.Vertices, s.Delimiter};
    }
    template <class S> void To(S& s) const {
        s.Combine = Combine;
        s.Areas = Areas;
        s.Perimeters = Perimeters;
        s.Vertices = Vertices;
        s.Delimiter = Delimiter;
    }
    // What the dialog kept under FormName saved last (the frame's choice in
    // "<form>\FrameSelectedShapes"); defaults where nothing is stored.
    static THomeRangeOutputChoices Saved(TRYNRegIniFile& Store, const QString& FormName);
};

class THomeRangeForm : public QDialog {
public:
    ~THomeRangeForm() override;

    TFrameSelectedShapes* FrameSelectedShapes;
    QTabWidget* PageControl;
    THomeRangeOutputPage Output;
    THomeRangeModifierPage Modifiers;
    TFormGenericResults* Results = nullptr;
    TRYNOnHelp RYNOnHelp;  // used when the frame has no help handler

    void SetCanvas(TKVRGISImage* Canvas);
    // Edit mode: the dialog edits a copy of the settings for another dialog;
    // the layer list, the modifiers and Calculate are hidden, "OK" accepts,
    // and nothing is read from or written to the store.
    void SetEditMode(bool on);
    bool EditMode() const { return m_editMode; }
    void BitBtnHelpClick();

protected:
    THomeRangeForm(QWidget* parent, const QString& FormName, const QString& Title, const QString& HelpTopic);
    // After the method's own page was added to PageControl: the "Output" page
    // (ExtraOutput above its boxes) and "Modifiers", the layout (frame, pages,
    // Below when given, the edit mode's OK), the results window and the buttons.
    void FinishForm(QWidget* ExtraOutput = nullptr, QWidget* Below = nullptr);
    // "Calc&ulate" and Enter.
    virtual void RunCalculate() = 0;
    // Each time the dialog is shown outside edit mode, after its settings were restored.
    virtual void Shown() {}
    THomeRangeOutputChoices OutputChoices() const;
    void SetOutputChoices(const THomeRangeOutputChoices& Choices);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SaveOnce();
    QString m_helpTopic;
    bool m_editMode = false;
    bool m_saved = false;
    QPushButton* m_okButton = nullptr;
};
