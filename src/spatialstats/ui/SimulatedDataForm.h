#pragma once
// "Simulated Point Pattern Data": the user writes, loads or generates from a
// template a small script that makes a point pattern; each run of the script
// adds a point layer to the bound canvas. Points may be held to quotas of the
// canvas's polygon layers ("Spatial Occurrence"): each active layer takes a
// share of the sample and the points outside all of them the rest; a layer can
// hand its share on to the values of one of its fields.
//
// While a script runs the window lets pending events (user input included)
// run every 4,096 statements, so that Stop answers; everything that could
// change what the run relies on (Calculate, the editor, the template choice,
// Close, rebinding) is disabled meanwhile, and the constraint layers are
// watched so that one closed mid-run ends the run with an error.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "helplauncher/RynHelp.h"
#include "display/ui/GISImage.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTableWidget;
class QsciScintilla;
class TKVRShapeList;
class TScriptLibrary;
namespace script {
class TScriptEngine;
}

// The function browser: the rows of "functions.txt" (Group, Function,
// Comments); "&Insert" puts the chosen function with "()" at the editor's caret.
class TFunctionsForm : public QDialog {
    Q_OBJECT
public:
    TFunctionsForm(QsciScintilla* editor, QWidget* parent);
    QTableWidget* ListView;
    QPlainTextEdit* Memo;
    QPushButton *InsertButton, *CloseButton;
    // Loads the file; false (list empty, message reported) when it cannot be read.
    bool LoadFunctions(const QString& fileName);
    // The program data folder's "functions.txt".
    static QString FunctionsFile();
    void InsertClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QsciScintilla* m_editor;
    QStringList m_comments;
};

class TSimulatedDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TSimulatedDataForm(QWidget* parent = nullptr);
    ~TSimulatedDataForm() override;

    // Distributions of the template combo, in its order.
    enum TDistribution { sdUserDefined, sdUniform, sdNormal, sdTriangle, sdExponential, sdEpanechnikov, sdClusters,
                         sdWalk, sdAutoregressive };

    // "Formula Builder"
    QTabWidget* PageControl;
    QComboBox* ComboDistribution;
    QSpinBox *SpinSampleSize, *SpinRepeat;
    QsciScintilla* Editor;
    QPlainTextEdit* ProgressMemo;
    QAction *ActionOpen, *ActionSave, *ActionSaveAs, *ActionCut, *ActionCopy, *ActionPaste, *ActionUndo,
        *ActionFunctionList, *ActionShowProgress;
    QPushButton *HelpButton, *CloseButton, *CalculateButton, *StopButton;
    TFunctionsForm* FunctionsForm;
    // "Spatial Occurrence"
    QTableView* PolygonGrid;
    QStandardItemModel* PolygonModel;  // "Active", "Polygon Shape List Name", "Percent Used"
    QDoubleSpinBox* ToleranceEdit;
    QLabel* TotalLabel;
    QCheckBox* CheckFieldConstraints;
    QComboBox* ComboField;
    QTableView* ValueGrid;
    QStandardItemModel* ValueModel;     // "FieldValue", "PercentUsed"
    QPushButton *AddValueButton, *DeleteValueButton, *SaveValueButton, *CancelValueButton;

    std::function<void()> OnRepaint;
    TRYNOnHelp RYNOnHelp;

    // Binds the window to a canvas (refused while a script runs).
    void SetImage(TKVRGISImage* canvas);
    TKVRGISImage* Image() const { return m_canvas.data(); }
    double XCenter = 0, XRange = 0, YCenter = 0, YRange = 0;

    // The template script of a distribution for the bound extent and sample size.
    QString TemplateText(int distribution) const;
    // The receiver of AddRandomDataPoint and of the point procedures.
    bool AddDataPoint(double x, double y);
    // The constraint test: true when the point may be added; polygonIndex the
    // polygon holding it (-1 outside every active layer).
    bool PointMeetsOccurrence(double x, double y, int& polygonIndex);

    bool Calculate();
    void StopClick();
    bool Running() const { return m_running; }
    // The sum of the rows' percentages (value rows standing for rows that hand on their share).
    int TotalPercent() const;
    // Sets a row's "Percent Used"; false (and the message) when the total would pass 100.
    bool SetRowPercent(int row, int percent);
    // Sets a value row of the current polygon row; same rule.
    bool SetValuePercent(int valueRow, int percent);
    // Rows of the polygon table, in table order.
    int RowCount() const { return int(m_rows.size()); }
    TKVRShapeList* RowLayer(int row) const;
    int RowUseCount(int row) const;
    void SetRowActive(int row, bool active);
    void SetRowFieldLimits(int row, bool on, const QString& fieldName);
    // Adds a value row for the current polygon row.
    void AddValueRow(const QString& value, int percent);
    TKVRShapeList* LastLayer() const { return m_lastLayer; }
    int OutsideCount() const { return m_outsideCount; }

    void LoadFromFile(const QString& fileName);
    bool SaveToFile(const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TValueRow {
        QString Value;
        int Percent = 0;
        int UseCount = 0;
    };
    struct TPolygonRow {
        bool Active = false;
        QString Name;
        int Percent = 0;
        int ID = 0;
        bool FieldLimits = false;
        int UseCount = 0;
        QString FieldName;
        TKVRShapeList* Layer = nullptr;  // nulled when the layer goes
        std::vector<TValueRow> Values;
        std::vector<TValueRow> Saved;    // the value rows before the current edit
        int Share() const;
    };
    void SyncRows();
    void RefreshPolygonModel();
    void RefreshValues();
    void UpdateTotal();
    void UpdateRunState();
    void AppendProgress(const QString& text);
    void MoveCaret(int line, int column);
    void TemplateChanged();
    int CurrentRow() const;
    bool ConstraintsInForce() const;
    QString LayerName() const;
    void WatchLayers(bool on);

    QPointer<TKVRGISImage> m_canvas;
    std::vector<TPolygonRow> m_rows;
    int m_nextID = 2;
    int m_runCounter = 0;
    bool m_running = false;
    bool m_constraints = false;
    bool m_layerGone = false;
    int m_accepted = 0;
    int m_outsideCount = 0;
    int m_sampleSize = 0;
    TKVRShapeList* m_layer = nullptr;  // the result layer of the current run
    TKVRShapeList* m_lastLayer = nullptr;
    std::vector<std::pair<TKVRShapeList*, int>> m_listeners;
    QString m_fileName;
    bool m_filling = false;
    std::unique_ptr<script::TScriptEngine> m_engine;
    std::unique_ptr<TScriptLibrary> m_library;
};
