#pragma once
// The "File Variables" dialog: which columns of a table hold the X and Y
// coordinates and the date. It serves the table paths while a table is opened
// (BuildLayerFromTable asks, or takes the remembered names, and reads the table
// into a new point layer) and Redefine Variables for open layers.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

#include "helplauncher/RynHelp.h"
#include "display/ui/GISImage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TKVRDataSet;
class TKVRLegend;
class TKVRShapeList;

// What BuildLayerFromTable is handed: the table's name and kind (1 dBase or
// database table, 2 delimited text, 3 workbook).
struct TTableLayerDescriptor {
    QString Name;
    int FileKind = 1;
};

// The data module's services the dialog reads tables through; the data module
// sets them (tests set their own).
struct TFileVariablesServices {
    // Lists the table's columns; answers the table kind, 0 after reporting a failure.
    std::function<int(const QString& FileName, int Kind, TKVRDataSet* DataSet, QStringList& Names)> GetFieldNames;
    // Reads the layer's table into it with the layer's variables and puts it on
    // the canvas; false when the read failed (reported).
    std::function<bool(TKVRShapeList* Layer)> ReadLayerFromTable;
    // Opens the database links dialog for the layer with an empty file-name
    // box; answers the union of its two column lists when the layer's table
    // then has an active link.
    std::function<bool(QWidget* Parent, TKVRShapeList* Layer, QStringList& Columns)> EditLinks;
};
TFileVariablesServices& FileVariablesServices();

namespace FileVariablesRules {
// Formats whose tables need X and Y columns.
bool NeedsCoordinates(int fileKind);
// The column lists of a table: without a data set every name in all three;
// with one, X and Y take string and numeric columns and the date list string,
// float, date and date-time columns (the data set's types, in name order).
void ColumnLists(const QStringList& names, TKVRDataSet* dataSet, QStringList& xy, QStringList& date);
// True when the stored X and Y are set and offered and the stored date is empty or offered.
bool StoredNamesFound(const QString& x, const QString& y, const QString& date, const QStringList& xList,
                      const QStringList& yList, const QStringList& dateList);
enum TClash { clNone, clSameXY, clDateIsCoordinate };
// The first clash among the choices (an empty choice takes part in none).
TClash Clash(int fileKind, const QString& x, const QString& y, const QString& date);
QString ClashQuestion(TClash clash);
} // namespace FileVariablesRules

class TFileVariablesForm : public QDialog {
    Q_OBJECT
public:
    explicit TFileVariablesForm(QWidget* parent = nullptr);
    ~TFileVariablesForm() override;

    // Program-wide state shared by every dialog: interactive (false while
    // program code drives the dialog), a list changed by the user, and the
    // index in "File:" of the layer being edited.
    static bool Interactive;
    static bool Changed;
    static int EditIndex;

    // Builds a point layer from a table, asking for the variables unless the
    // stored ones fit ("For All Files"); null when cancelled or unreadable.
    static TKVRShapeList* BuildLayerFromTable(const TTableLayerDescriptor& Descriptor, TKVRDataSet* DataSet,
                                              QWidget* Parent = nullptr);

    bool AssignVariables(TKVRShapeList* Layer);
    bool ApplyStoredVariables(TKVRShapeList* Layer);
    void SetLegend(TKVRLegend* Legend);
    // Offers the layers of the dialog's canvas with Layer selected and shows
    // the dialog modally; "No data files are open." when there are none.
    bool EditLayerVariables(TKVRShapeList* Layer);
    void SetCanvas(TKVRGISImage* Canvas) { m_canvas = Canvas; }
    bool StoredVariablesFound() const;
    void FillFieldLists(const QStringList& Names, TKVRDataSet* DataSet);
    // Fills the lists with the layer's columns and selects its own names.
    void FillFromLayer(TKVRShapeList* Layer);
    TRYNOnHelp RYNOnHelp;

    QLabel* LabelFile;
    QComboBox *ComboBoxFile, *ComboBoxX, *ComboBoxY, *ComboBoxDate;
    QCheckBox *CheckBoxForAllFiles, *CheckBoxDataMatrix;
    QPushButton *ButtonLink, *ButtonHelp, *ButtonApply, *ButtonCancel;

    TKVRShapeList* CurrentLayer() const { return m_layer; }

    // Handlers.
    void ApplyClick();
    void FileChanged(int index);
    void LinkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // Asks the clash questions; true when the choices may be kept. Yes puts
    // back the names the dialog was shown with.
    enum TAnswer { anPassed, anNo, anYes };
    TAnswer confirmChoices();
    void storeListsInto(TKVRShapeList* layer);
    void takeSnapshot();
    void restoreSnapshot();
    void listChanged();
    void selectIn(QComboBox* box, const QString& name);
    TKVRShapeList* fileLayer(int index) const;

    TKVRShapeList* m_layer = nullptr;
    QPointer<TKVRGISImage> m_canvas;
    bool m_filling = false;
    struct Snapshot {
        TKVRShapeList* layer;
        QString x, y, date;
    };
    std::vector<Snapshot> m_snapshot;
    QString m_shownX, m_shownY, m_shownDate;
    QStringList m_shownXList, m_shownYList, m_shownDateList;
};
