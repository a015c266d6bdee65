#pragma once
// The layer-selection frame of every analysis and tool dialog: the shape
// layers of the current map canvas with a tick box each (in a legend with the
// columns "File Name", "Items" and "File Type"), "Select All", "Combine
// Selected Data Into a Single Dataset" and the buttons Help, "Calc&ulate" and
// "&Close". It hands the dialog the host's repaint, progress and help
// callbacks and output log, collects the ticked layers for a run, merges them
// into one layer on request and opens the data-modifier dialogs. In its dialog
// Enter presses Calculate while it is enabled, from any control, and never
// Help, Close or another button (SetEnterButton).
//
// Dialogs extend a handler by connecting to the frame's signals, which fire
// after the frame's own handling.
#include <QFrame>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <map>
#include <memory>

#include "helplauncher/RynHelp.h"
#include "display/DataFileList.h"
#include "display/KVRLegendCore.h"
#include "model/Progress.h"

class QCheckBox;
class QDialog;
class QHeaderView;
class QLabel;
class QPushButton;
class QStandardItemModel;
class TKVRGISImage;
class TKVRLegend;
class TKVRShapeList;

class TFrameSelectedShapes : public QFrame {
    Q_OBJECT
public:
    explicit TFrameSelectedShapes(QWidget* parent = nullptr);
    ~TFrameSelectedShapes() override;

    // The host's callbacks and output log; each may stay unset.
    TProgressEvent OnProgress;
    std::function<void(QObject* Sender)> OnUpdateCanvas;
    TRYNOnHelp RYNOnHelp;
    QPointer<QTextEdit> Outputlog;

    // Controls.
    QHeaderView* HeaderControl;
    TKVRLegend* KVRLegendList;
    QCheckBox* CheckBoxSelectAll;
    QCheckBox* CheckBoxCombineData;
    QPushButton* BitBtnHelp;
    QPushButton* CalculateButton;
    QPushButton* BitBtnClose;
    QLabel* Image1;

    TKVRGISImage* Canvas() const { return m_canvas.data(); }

    // Shows the canvas's shape layers, none ticked.
    void AttachCanvas(TKVRGISImage* canvas);
    // Fills the list with the ticked listed shape layers in list order; shows
    // "No Files Selected" and returns false when there is none.
    bool CollectChecked(TDataFileList& list);
    // Adds copies of the shapes of each listed layer's active view to target.
    // All layers must hold one shape type (also the target's, when it has
    // one): otherwise nothing is copied, the reason is reported and the result
    // is false. Nothing happens for a nil target.
    bool MergeInto(TDataFileList& list, TKVRShapeList* target);
    // True when a check box placed directly on the page is ticked.
    static bool AnyCheckBoxChecked(const QWidget* sheet);
    // Appends a line to the output log when there is one.
    void LogLine(const QString& text);
    static void SetControlEnabled(QWidget* control, bool enabled);
    void CenterControl(QWidget* control);

    // Data modifiers: 0 stratify, 1 subset, 3 file variables of the selected
    // layer; other kinds open nothing. The dialog is owned by the frame for
    // the call and freed on return, also when it fails. The ticks of the
    // listed layers are kept across the call (new layers start unticked).
    void RunModifier(int kind);
    // RunModifier with the host dialog out of sight, shown again in front after.
    // A modal host stays open: hiding it this way does not end its exec loop.
    void RunModifierHidden(QWidget* host, int kind);
    enum TModifierCombo {
        mcOutputLog,        // "Stratify Data", "Subset Data", "Output Log"
        mcRedefineVariables // "Stratify Data", "Subset Data", "Redefine Variables", "Colors"
    };
    // The modifier kind of a combo item.
    static int ModifierKind(TModifierCombo combo, int itemIndex);
    // Builds a modifier dialog for this frame (parented to it); the frame shows
    // it modally. Registered by the units that build the dialogs.
    using TModifierOpener = std::function<std::unique_ptr<QDialog>(TFrameSelectedShapes& host)>;
    static void RegisterModifierOpener(int kind, TModifierOpener opener);

    // Handlers.
    void CheckBoxSelectAllClick();
    void KVRLegendListCheck(QObject* Sender, const QString& Title, TKVRGISObject* Data, bool Checked);
    void KVRLegendListDrawPanel(TKVRGISObject* APanel, const QRect& ARect, QPainter& Canvas);
    void HeaderControlSectionResize(int section);
    void HeaderControlSectionClick(int section);
    void BitBtnCloseClick();
    // True while "Select All" reacts to clicks.
    bool SelectAllGuard() const { return m_guard; }

    // The frame places its children itself: these tell a dialog's layout the
    // room it needs for its buttons side by side, its check boxes' captions and
    // a layer list of a few rows (minimum), and of more rows (preferred).
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void SelectAllClicked();
    void LegendChecked(const QString& Title, TKVRGISObject* Data, bool Checked);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The three buttons' common size; the height of the area below the list.
    QSize ButtonSize() const;
    int BelowListHeight() const;
    int ListHeightForRows(int rows) const;
    int SectionLeft(int section) const;
    int SectionRight(int section) const;
    bool AnyItemChecked() const;
    void SetSelectAllQuietly(bool checked);

    QPointer<TKVRGISImage> m_canvas;
    QStandardItemModel* m_headerModel;
    bool m_guard = false;
};
