#pragma once
// The data-table frame: the attribute grid with a tool bar and a record
// navigator (copy, paste, edit, print preview, search, chart of the selection,
// summary statistics), the statistics choice dialog and the import error window.
#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

#include "display/ui/KVRDataGrid.h"

class QAction;
class QFontDialog;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class TFormRichReport;
class TFrameChart;

class TFrameKVRData : public QFrame {
    Q_OBJECT
public:
    explicit TFrameKVRData(QWidget* parent = nullptr);
    ~TFrameKVRData() override;

    TKVRDataGrid* DataGrid;
    QToolBar* ToolBar;
    QToolButton *ToolButtonCopy, *ToolButtonCut, *ToolButtonPaste, *ToolButtonUndo, *ToolButtonEdit,
        *ToolButtonSaveAs, *ToolButtonPrint, *ToolButtonSearch, *ToolButtonFilter, *ToolButtonSort, *ToolButtonChart,
        *ToolButtonSum, *ToolButtonPreferences, *ToolButtonUser1, *ToolButtonUser2, *ToolButtonUser3;
    QToolButton *SpeedButtonFirst, *SpeedButtonLast, *SpeedButtonAddRecord, *SpeedButtonInsertRecordBelow,
        *SpeedButtonRecordDelete, *SpeedButtonInsertColumn;
    QLineEdit *EditCurrentRecord, *EditRecordCount;
    // The panel of the record buttons and edits below the grid.
    QWidget* RecordNavigator;
    // A toolbar button stands for its action (the button's default action): the
    // button and, when the bar is too narrow to show the button, the bar's
    // overflow menu both trigger it. Visibility, enabling and the command go
    // through the action so that both places agree.
    static QAction* ToolAction(QToolButton* button);
    // Shows or hides a toolbar button (the host's commands decide which it offers).
    static void SetToolButtonVisible(QToolButton* button, bool visible);
    static void SetToolButtonEnabled(QToolButton* button, bool enabled);
    // Makes `command` (run in `context`) what the button does, in place of the
    // command it had.
    void SetToolCommand(QToolButton* button, QObject* context, std::function<void()> command);
    // The frame's font dialog and its command, offered on the grid's context menu.
    QFontDialog* FontDialog;
    QAction* ActionFont;

    TKVRDataFields* Table() { return DataGrid->GetDataFields(); }
    TKVRShapeList* Layer() const { return DataGrid->OwnsTable() ? nullptr : DataGrid->TableOwner(); }
    void UpdateNavigator(int n);
    // Writes the grid's table as a dBase file; false (reported) on failure.
    bool SaveAsDbf(const QString& fileName);
    // The column's numbers (text, integer, float, date and time columns), empty
    // and unconvertible values skipped.
    std::vector<double> CollectColumnValues(const QString& columnName);
    // The "Report" window of the chosen statistics (shown modally when ModalReports).
    TFormRichReport* ShowSummaryStatistics(const QString& columnName, const QString& choice,
                                           const std::vector<double>& values);
    bool ModalReports = true;

    // The record filter and sort dialogs live in a library above this one; it
    // registers their openers at start-up. A button without an opener stays
    // disabled.
    enum TTableTool { ttFilter, ttSort };
    using TTableToolOpener = std::function<void(TFrameKVRData& frame)>;
    static void RegisterTableTool(TTableTool tool, TTableToolOpener opener);

    // Commands.
    void FirstRecord();
    void LastRecord();
    void GoToTypedRecord(const QString& text);
    void AddRecordAbove();
    void AddRecordBelow();
    void DeleteRecords();
    // Finds Text in the current column after the cursor; asks to restart from the first record.
    bool Search(const QString& text, bool wholeWord);
    void PrintPreview();
    // A new chart of the selection (ChartGridSelection) in the program-wide
    // floating chart window, in place of the chart it showed.
    TFrameChart* ChartSelection();
    void SummaryStatistics();
    // The font dialog, opened on the grid's font, sets the grid's font.
    void FontClick();
    void SetGridFont(const QFont& font);

private:
    void search();
    bool m_navigatorGuard = false;
    std::map<QAction*, QMetaObject::Connection> m_toolCommands;
};

// Fills a chart frame with one bar series per number column of the grid's
// selection (small integer, integer, word, float, currency, BCD; not
// true/false), labelled by the selection's first text column; an empty cell
// gives no bar (a missing value in its row's place). Returns the number of
// series added.
int ChartGridSelection(TKVRDataGrid* grid, TFrameChart* frame);

class TFormSelectStats : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelectStats(QWidget* parent = nullptr);
    QListWidget* StatsCheckListBox;
    QPushButton *BitBtnApply, *BitBtnCancel;
    // The ticked statistics: quoted "name=code" items, comma-separated, in list order.
    QString GetChoice() const;

private:
    void updateApply();
};

class TFormCommonErrorLog : public QDialog {
    Q_OBJECT
public:
    explicit TFormCommonErrorLog(QWidget* parent = nullptr);
    QPlainTextEdit* MemoErrors;
    // Fills the log with a reader's errors and the recommendation.
    void SetErrors(const QStringList& errors);
};

// The data module's entry: after an import with errors, asks "There were import
// errors.  Do you want to see the error log?" and on Yes shows the log (non-modal).
TFormCommonErrorLog* ShowImportErrorLog(const QStringList& errors, QWidget* parent = nullptr);
