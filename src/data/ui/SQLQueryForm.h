#pragma once
// "Build Query": the visual SQL query builder. Tables dragged from the table list
// onto the canvas become panels listing their fields with check boxes; a field
// dragged onto a field of another panel joins them; checked fields become columns
// of the design grid (sort, function, group, condition). Build writes the SQL text,
// Test runs it (a single SELECT or WITH only, on the read-only connection) and
// Export hands the statement and the open connection to the main window. The design
// is saved to and opened from .vqf files; opening one runs nothing but the
// builder's own field listings, and a server named in it is confirmed first.
#include "helplauncher/RynHelp.h"
#include "data/DataSetUnit.h"
#include "data/DatabaseConnection.h"
#include "data/SqlCursor.h"
#include "data/VisualQueryDesign.h"

#include <QDialog>
#include <QFrame>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QSqlDatabase>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QMenu;
class TFormSQLQueryWhere;
class TQueryForm;
class TSecretStore;
class TConnectionPrompt;

// The drag formats of the builder: a table name from the table list, and a field
// of a panel ("<panel id>\n<field name>").
inline constexpr const char* kQueryTableMime = "application/x-ostrel-query-table";
inline constexpr const char* kQueryFieldMime = "application/x-ostrel-query-field";

// A panel's field list: checkable items, joined fields drawn bold (red where a
// join was dropped onto it, blue where one was dragged from it).
class TQueryCheckListBox : public QListWidget {
    Q_OBJECT
public:
    TQueryCheckListBox(TQueryForm* form, int panelId, QWidget* parent);
    int PanelId() const { return m_panelId; }
    int ItemHeight() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TQueryForm* m_form;
    int m_panelId;
    QPoint m_pressPos;
};

// One opened table on the canvas: a caption bar with a ">>" button over its field list.
class TFieldsPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 20;
    TFieldsPanel(TQueryForm* form, int id, const QString& caption, QWidget* parent);
    int Id() const { return m_id; }
    QLabel* Caption;
    QToolButton* MenuButton;
    TQueryCheckListBox* List;
    void SetActiveCaption(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TQueryForm* m_form;
    int m_id;
    bool m_moving = false;
    QPoint m_offset;
};

// The scrolling canvas that holds the panels, with the join lines drawn over them.
class TQueryCanvas : public QWidget {
    Q_OBJECT
public:
    TQueryCanvas(TQueryForm* form, QWidget* parent);
    QWidget* Overlay;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TQueryForm* m_form;
};

// Export: the statement, the connection's description (never a password), the
// table type, and the open connection itself with a data set on it.
using TSQLApplyEvent = std::function<void(QObject* Sender, TSqlDataSet* ADataSet, const QString& SQL,
                                          const QString& ConnectionParams, TQueryTableType TableType,
                                          QSqlDatabase Connection)>;

class TQueryForm : public QDialog {
    Q_OBJECT
public:
    TRYNOnHelp RYNOnHelp;
    static QString HelpTopic() { return QStringLiteral("visualsql.htm"); }
    TQueryForm(QWidget* parent = nullptr, TSecretStore* secrets = nullptr, TConnectionPrompt* prompt = nullptr);
    ~TQueryForm() override;

    // Export's handler; a new window takes DefaultOnApplySQL (the main window
    // installs its ApplySQLQuery there).
    TSQLApplyEvent OnApplySQL;
    static TSQLApplyEvent& DefaultOnApplySQL();

    // Controls.
    QAction* ToolButtonSaveVisualSQL;
    QAction* ToolButtonOpenVisualSQL;
    QAction* ToolButtonDelete;
    QAction* ToolButtonCreateSQL;
    QAction* ToolButtonRunQuery;
    QAction* ToolButton2;
    QAction* ToolButtonHelp;
    QPushButton* BitBtn1;
    QTreeWidget* TreeViewTables;
    QScrollArea* CanvasScroll;
    TQueryCanvas* Canvas;
    QTabWidget* Pages;
    QTableWidget* StringGridFields;
    QComboBox* ComboBoxSort;
    QComboBox* ComboBoxFunctions;
    QComboBox* ComboBoxGroup;
    QToolButton* ButtonWhere;
    QPlainTextEdit* MemoSQL;
    QPushButton* ButtonOpenSQL;
    QPushButton* ButtonSaveSQL;
    QPushButton* ButtonClearSQL;
    QTableView* DBGridEhTest;
    TSqlResultModel* ResultModel;
    QPushButton* ButtonExport;
    QPushButton* ButtonSaveTable;
    QMenu* JoinPopupMenu;
    TFormSQLQueryWhere* WhereForm;

    TVisualQueryDesign& Design() { return m_design; }
    TDatabaseConnection& Connection() { return m_connection; }
    const TConnectionParams& Params() const { return m_params; }
    TQueryTableType TableType() const { return m_tableType; }
    TFieldsPanel* Panel(int id) const;
    int CurrentPanel() const { return m_currentPanel; }
    void SetCurrentPanel(int id) { m_currentPanel = id; }

    // Connects (read-only) to the database of params with the password; lists its
    // tables. False (reported) on failure.
    bool ConnectDatabase(const TConnectionParams& params, const QString& password);
    // "Open Database": the connection dialog, then ConnectDatabase.
    void SpeedButtonGetDBClick();
    // Every drop of the builder goes through here: a table onto the canvas opens
    // it at pos (canvas coordinates); a field onto a field list (target set) joins.
    bool HandleDrop(const QMimeData* data, QWidget* target, QPoint pos);
    // Opens a table of the connection as a panel at pos; its id or -1.
    int OpenTableAt(const QString& table, QPoint pos);
    void CloseTable(int id);
    void UndoAllJoins(int id);
    void SortFields(int id);
    void SelectAllFields(int id);
    void SetFieldChecked(int id, const QString& field, bool checked);
    bool JoinFields(int sourcePanel, const QString& sourceField, int targetPanel, const QString& targetField);
    void MovePanel(int id, QPoint pos);
    void BringToFront(int id);

    // Grid editing: the value of a cell of a field column (rows 4 to 6 take their
    // drop-down's items, "Average" written "AVG" and so on).
    void SetGridValue(int column, int row, const QString& value);
    // Opens the WHERE builder for a column (1-based grid column).
    void EditWhere(int column);

    void ToolButtonCreateSQLClick();
    bool ToolButtonRunQueryClick();
    void ExportClick();
    void ToolButtonDeleteClick();
    // .vqf files; false (reported) on failure.
    bool SaveVisualQuery(const QString& fileName);
    bool OpenVisualQuery(const QString& fileName);
    void SetSqlText(const QString& text);
    QString SqlText() const;

    void RefreshGrid();
    void RefreshPanel(int id);
    void RefreshAll();
    QPoint CanvasOrigin() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildUi();
    void UpdateButtons();
    // Lets go of everything that uses the connection, then closes it.
    void ReleaseConnection();
    void ListTables();
    void CellClicked(int row, int column);
    void HideEditors();
    void CreatePanel(const TQueryTable& table);

    TVisualQueryDesign m_design;
    TDatabaseConnection m_connection;
    TConnectionParams m_params;
    bool m_connected = false;
    TQueryTableType m_tableType = qttOther;
    std::map<int, QPointer<TFieldsPanel>> m_panels;
    int m_currentPanel = -1;
    int m_editColumn = -1;
    int m_editRow = -1;
    bool m_settingSql = false;
    TSecretStore* m_secrets;
    TConnectionPrompt* m_prompt;
    std::unique_ptr<TConnectionPrompt> m_ownPrompt;
    std::unique_ptr<TSqlDataSet> m_exportSet;
};

// Shows the builder modally; Export calls onApplySQL.
void ShowQueryBuilder(QWidget* parent, const TSQLApplyEvent& onApplySQL, TSecretStore* secrets = nullptr);
