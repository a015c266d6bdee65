#pragma once
// The program's data module: the hub through which windows open data files,
// overlays and workspaces as layers, save attribute tables, and report
// progress in the main window's status panel and progress bar. It owns the
// file dialogs' settings and the overlay reader/writer that many windows share.
// There is one instance for the whole run (DataModuleGlobal()).
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "data/DatabasePaths.h"
#include "data/GISReadWrite.h"
#include "model/Progress.h"

#include <QLabel>
#include <QProgressBar>
class QWidget;
class TKVRDataFields;
class TKVRDataGrid;
class TKVRDataSet;
class TKVRGISImage;
class TKVRShapeList;
class TNewDBFile;

// What the table paths hand the layer builder: the table's name (a full file
// path, a database table name or another display name) and its kind (1 dBase
// or database table, 2 delimited text, 3 Excel workbook).
struct TTableDescriptor {
    QString Name;
    int FileKind = 1;
};

// Builds a layer from a table (a file named by the descriptor, or the rows of
// an open data set); null when cancelled or unreadable. The builder frees what
// it made when it gives nothing.
using TLayerBuilder = std::function<TKVRShapeList*(const TTableDescriptor& Descriptor, TKVRDataSet* DataSet)>;

// The recently-used files, newest first. Modified is set whenever the list
// changes after it was loaded or saved.
struct TOpenedFilesStringList {
    QStringList Items;
    bool Modified = false;
};

// One file dialog's settings as the data module keeps them between uses. The
// filter is written "Description|pattern;pattern|Description|pattern"; the
// filter index counts from 1.
class TFileDialogSettings {
public:
    enum TKind { Open, Save };
    TKind Kind = Open;
    QString Title;
    QString DefaultExt;
    QString Filter;
    QString InitialDir;
    QString FileName;
    int FilterIndex = 1;
    bool MultiSelect = false;
    bool MustExist = false;
    QStringList Files; // the chosen files after Execute

    // Shows the dialog (modal, Qt's own dialog so that it behaves the same on
    // every desktop); true when the user confirmed. FileName, Files,
    // FilterIndex and InitialDir then hold the choice.
    bool Execute(QWidget* parent = nullptr);
    // The extension of filter FilterIndex's first pattern ("*.dbf" gives "dbf"),
    // empty for "*.*".
    QString FilterExtension() const;
    // The filter in Qt's form ("DBase (*.dbf);;Text (*.txt)").
    static QStringList QtFilters(const QString& Filter);
};

// Resets the cursor, the status panel and the progress bar on every exit of an
// open or save path, exceptions included; shows the hourglass cursor, the
// status text and the progress bar while it lives.
class TBusyScope {
public:
    TBusyScope(QLabel* StatusPanel, QProgressBar* ProgressBar, const QString& Message, bool ShowBar = true);
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    QPointer<QLabel> m_status;
    QPointer<QProgressBar> m_bar;
};

class TDataModuleGlobal : public QObject {
    Q_OBJECT
public:
    explicit TDataModuleGlobal(QObject* parent = nullptr);
    ~TDataModuleGlobal() override;

    // File dialogs.
    TFileDialogSettings OpenDataDialog, OpenDialogWorkspace, OpenShapesDialog, LinkFileOpenDialog,
        OpenPictureDialog, SavePictureDialog, SaveDialog, SaveOverlayDialog, SaveDialogEH, SaveDialogDB,
        SaveDialogWorkspace;

    // The shared overlay reader/writer.
    TKVRGISReadWrite GISReadWrite;

    // The main window's status panel (the status bar's last panel) and
    // progress bar; not owned. Set when the main window is first shown.
    void SetStatusTarget(QLabel* StatusPanel, QProgressBar* ProgressBar);
    QLabel* StatusBar() const { return m_status; }
    QProgressBar* ProgressBar() const { return m_progress; }
    // The recently-used-files list of the main window (not owned).
    TOpenedFilesStringList* RecentFiles = nullptr;

    // A dialog's placement and control values from and to the settings store.
    void RestoreFormSettings(QWidget* Form);
    void SaveFormSettings(QWidget* Form);

    // Progress: the bar shows while work starts or runs, the message goes to
    // the status panel, and pending events other than user input are processed.
    void ShowProgress(void* Sender, TProgressStage Stage, int PercentDone, bool RedrawNow, const QRect& R,
                      const QString& Msg);
    // ShowProgress as a progress callback.
    TProgressEvent ProgressCallback();

    // Opening.
    TKVRShapeList* OpenDataFile(const QString& FileName, TKVRGISImage* Canvas, QProgressBar* Bar, QLabel* Status,
                                const TLayerBuilder& Builder);
    TKVRShapeList* OpenShapeFile(const QString& FileName, QLabel* Status, TKVRGISImage* Canvas, QProgressBar* Bar);
    TKVRShapeList* OpenDbaseTable(const QString& FileName, const TLayerBuilder& Builder);
    TKVRShapeList* OpenTextTable(const QString& FileName, const TLayerBuilder& Builder);
    TKVRShapeList* OpenExcelTable(const QString& FileName, const TLayerBuilder& Builder);
    // The common table path. With a query: the query is closed, reopened on
    // TableName (or its own text when TableName is empty) and handed to the
    // builder when it has rows.
    TKVRShapeList* LoadTableAsLayer(const QString& TableName, int FileKind, const TLayerBuilder& Builder,
                                    const TTableDescriptor& Descriptor, TKVRDataSet* Query);
    void BrowseWorkspace(TKVRGISImage* Canvas, QProgressBar* Bar, QLabel* Status, const TLayerBuilder& Builder);
    // Opens the workspace's layers on the canvas; returns how many were opened.
    int OpenWorkspace(const QString& FileName, TKVRGISImage* Canvas, QProgressBar* Bar, QLabel* Status,
                      const TLayerBuilder& Builder);
    void AddRecentFile(const QString& FileName);

    // The database paths, installed by the database code: an Access table and a
    // visual query file as a layer, and reopening a query on a table.
    std::function<TKVRShapeList*(const QString& FileName, const TLayerBuilder& Builder)> OpenAccessTablePath;
    std::function<TKVRShapeList*(const QString& FileName, const TLayerBuilder& Builder)> OpenVisualQueryPath;
    std::function<bool(const QString& TableName, TKVRDataSet* Query)> OpenTableQueryPath;

    // Saving tables. The save dialog's extension picks the writer (.dbf, .xls,
    // .shp, .txt, .htm); a name without one takes the chosen filter's. Without
    // an editor, OnConfirmTableStructure (when set) confirms the columns first.
    // True when a writer wrote the file.
    bool SaveDataTable(TNewDBFile* Editor, TKVRDataFields* Table);
    // Confirms the table's columns before a save: OnConfirmTableStructure when
    // set, else the "Create New File" dialog in save mode (false: cancelled).
    bool ConfirmTableStructure(TKVRDataFields* Table, const QString& Extension);
    std::function<bool(TKVRDataFields* Table, const QString& Extension)> OnConfirmTableStructure;
    // Saves Table under FileName by its extension, reporting any failure.
    bool SaveTableByExtension(TKVRDataFields* Table, const QString& FileName, bool* RetryWithOtherName = nullptr);
    // Sets a save dialog's default extension from its filter.
    static void SaveDialogShow(TFileDialogSettings& Dialog);
    bool ExportTableToHtml(const QString& FileName, TKVRDataGrid* Grid);

    // The column names of a table file (see data/TableExport.h).
    int GetFieldNames(const QString& FileName, int Kind, TKVRDataSet* DataSet, QStringList& Names);
    // The reader/writer's OnReadExcel: the first sheet into the table.
    void GISReadWriteReadExcel(TKVRGISReadWrite* Sender, const QString& FileName, TKVRDataFields*& Table);

    // The database paths on one shared connection and query; the constructor
    // points the three path hooks above at them. The connection dialog, the table
    // choice and the questions before connecting are the data module's dialogs;
    // remembered passwords go to the system keyring.
    TKVRShapeList* OpenAccessTable(const QString& FileName, const TLayerBuilder& Builder);
    TKVRShapeList* OpenVisualQuery(const QString& FileName, const TLayerBuilder& Builder);
    bool OpenTableQuery(const QString& TableName, TKVRDataSet* Query);
    // The installed ODBC driver for Access files, or empty.
    static QString JetProviderName();
    // Reads the layer's table file again with its coordinate variables; false when
    // the reader reports failure.
    bool ReadLayerFromTable(TKVRShapeList* Layer);
    TDatabasePaths& DatabasePaths() { return *m_database; }

private:
    QPointer<QLabel> m_status;
    QPointer<QProgressBar> m_progress;
    std::unique_ptr<TSecretStore> m_keyring;
    std::unique_ptr<TConnectionPrompt> m_prompt;
    std::unique_ptr<TDatabasePaths> m_database;
};

// The one instance (created by the main program before the main window; null
// before that).
TDataModuleGlobal* DataModuleGlobal();
// A dialog's settings through the program's data module, or straight from the
// settings store when there is none (a dialog shown on its own).
void RestoreDialogSettings(QWidget* Form);
void SaveDialogSettings(QWidget* Form);
