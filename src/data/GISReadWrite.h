#pragma once
// The overlay reader/writer: reads every supported overlay and table file into a
// layer and writes a layer to a file. It dispatches by file type, collects
// problems in its error list (reporting them through the injected reporter or
// raising them, by its two policies), reports progress, and hands a read layer
// to the map canvas. Every file is written to a temporary beside its target and
// renamed over it only when complete, so a failed save never costs the old copy.
#include "data/KVRDbf.h"
#include "data/TextFileParser.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/Progress.h"

#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class TKVRShapeList;
class TKVRShapeObject;
class TKVRGISImage;
class TKVRDataSet;
class TKVRPointShape;

enum TIOType { ioRead, ioWrite };

class TKVRGISReadWrite {
public:
    TKVRGISReadWrite();
    virtual ~TKVRGISReadWrite();
    TKVRGISReadWrite(const TKVRGISReadWrite&) = delete;
    TKVRGISReadWrite& operator=(const TKVRGISReadWrite&) = delete;

    // Published properties.
    QString AreaVariable;
    bool DrawOnOpen = false;
    QString ExportFileName;
    int FloatAccuracy = 15;
    int FloatPrecision = 7;
    bool IgnoreProjectionFile = false;
    TKVRGISImage* ImageCanvas = nullptr;
    QString ImportFileName;
    TIOType IOType = ioRead;
    bool KeepDatasetActive = false;
    bool MakeShapes = true;
    QString PerimeterVariable;
    bool ShowErrorWindow = false;
    QString XAxisVariable;
    QString YAxisVariable;

    bool Active() const { return m_active; }
    void SetActive(bool value);
    bool RaiseErrors() const { return m_raiseErrors; }
    void SetRaiseErrors(bool value);
    bool ShowErrorsToUser() const { return m_showErrorsToUser; }
    void SetShowErrorsToUser(bool value);
    TKVRShapeFileType FileType() const;
    void SetFileType(TKVRShapeFileType type) { m_fileType = type; }
    TKVRDataSet* DataSet() const;
    void SetDataSet(TKVRDataSet* dataSet);
    TKVRShapeList* ShapeList() const { return m_shapeList; }
    void SetShapeList(TKVRShapeList* list);
    const QStringList& Errors() const { return m_errors; }
    TKVRDbf& Dbf() { return *m_dbf; }

    // Events.
    std::function<void(TKVRGISReadWrite* Sender, const QString& ErrorStr, const std::exception* AnException,
                       bool& Handled)>
        OnError;
    TProgressEvent OnProgress;
    std::function<void(TKVRGISReadWrite* Sender, const QString& FileName, TKVRDataFields*& DataFields)> OnReadExcel;
    std::function<void(TKVRGISReadWrite* Sender)> OnReadDXF;
    std::function<void(TKVRGISReadWrite* Sender, int ShapeIndex)> OnReadShape;
    std::function<void(TKVRGISReadWrite* Sender, TKVRDataRecord* KVRDataRecord, TKVRDataFields* DataFields,
                       bool& Handled)>
        OnReadShapeInfo;
    std::function<void(TKVRGISReadWrite* Sender, int& Offset, int ShapeIndex, bool& Handled)> OnWriteShape;
    std::function<void(TKVRGISReadWrite* Sender, TKVRDataRecord* KVRDataRecord, TKVRDataFields* DataFields,
                       bool& Handled)>
        OnWriteShapeInfo;
    std::function<void(TKVRGISReadWrite* Sender, TKVRDataSet*& ADataSet, const QString& DBFileName,
                       const QString& ExportFileName, bool& Handled)>
        OnCreateDBTable;
    std::function<void(TKVRGISReadWrite* Sender, TKVRDataSet* ADataSet, const QString& DatabaseFileName,
                       bool& Handled)>
        OnOpenDatabase;
    std::function<void(TKVRGISReadWrite* Sender)> OnUpdateCanvas;
    // Asked before a shapefile save replaces an existing ".dbf"; false cancels the
    // save. Unassigned: the files are replaced.
    std::function<bool(TKVRGISReadWrite* Sender, const QString& Question)> OnConfirmReplace;

    // Reads ImportFileName into the shape list; true when the read failed.
    bool Read();
    // Writes the shape list to ExportFileName; true when the writer succeeded.
    bool Write();

    // Every problem: OnError, the error list, then the reporter or an exception.
    void ReportError(const std::exception* anException, const QString& text, TMessageKind dialogType);
    void ReportError(const QString& text, TMessageKind dialogType = TMessageKind::mkError) {
        ReportError(nullptr, text, dialogType);
    }
    // Shows the error list in the "KVR Error Report" window (installed by the
    // user interface; without one the list goes to the reporter).
    void ShowErrorReport();
    // After a failed read: the error list, when ShowErrorWindow asks for it and
    // the errors were not already shown as they arose.
    void ShowFailureReport();
    // Installed by the user interface: shows or appends to the error window.
    static std::function<void(const QStringList& errors)>& ErrorReportWindow();
    // Installed by the map canvas: adds a read layer to a canvas (unless there),
    // and repaints it.
    struct TCanvasHooks {
        std::function<bool(TKVRGISImage* canvas, TKVRShapeList* layer)> Contains;
        std::function<void(TKVRGISImage* canvas, TKVRShapeList* layer)> AddShapeList;
        std::function<void(TKVRGISImage* canvas)> Repaint;
    };
    static TCanvasHooks& CanvasHooks();

    // The readers and writers (each reports its own problems).
    int ReadShapefile(const QString& fileName, TKVRDataFields* table);
    bool WriteShapefile();
    bool ReadMIF(const QString& fileName, TKVRDataFields* table);
    bool ImportText(const QString& fileName, TKVRDataFields* table);
    bool ImportTextWithAxes(const QString& fileName, TKVRDataFields* table);
    // Loads a text file for import and starts the progress; reports and returns false when it cannot be read.
    bool OpenTextForImport(const QString& fileName, TTextFileParser& parser, bool hasHeader);
    bool ReadTableRecords(const QString& fileName, TKVRDataFields* table);
    bool ExcelRecordsToPoints(TKVRDataFields* table);
    virtual void CreateFieldsFromHeader(TTextFileParser& parser, TKVRDataFields* table);
    virtual int GuessFieldType(const QString& text);
    bool ScanFieldTypes(TTextFileParser& parser, TKVRDataFields* table);
    void FieldsFromDataSet(TKVRDataFields* table);
    virtual void SetAreaVariable(const QString& name) { AreaVariable = name; }
    virtual void SetPerimeterVariable(const QString& name) { PerimeterVariable = name; }
    // The text export lines and the SVG document lines of the shape list.
    QStringList TextExportLines();
    void WriteSVG(QStringList& lines);

protected:
    bool DoRead();
    bool DoWrite();
    bool ReadFile(const QString& fileName, TKVRDataFields* table, TKVRShapeFileType fileTypeToUse);
    bool OpenShapeDatabase(const QString& fileName, TKVRDataFields* table);
    bool WriteDbaseTable();
    bool WriteTextFile(const QString& fileName, const QByteArray& bytes);
    void AddPointRecord(int sourceRow, const QString& xName, TTextFileParser* parser, TKVRDataFields* table,
                        const QString& yName, TKVRDataRecord* source = nullptr);
    void AddPlainRecord(TKVRDataFields* table, TTextFileParser* parser, TKVRDataRecord* source = nullptr);
    void FillRecord(TKVRDataRecord* record, TKVRDataFields* table, TTextFileParser* parser, TKVRDataRecord* source);
    // False (and the record freed) when the table is filtered and the record fails.
    bool ApplyFilterRule(TKVRDataFields* table, TKVRDataRecord* record);
    bool ReadTextRecords(TTextFileParser& parser, TKVRDataFields* table);
    void FillFromParserByPosition(TTextFileParser& parser, TKVRDataFields* table, TKVRDataRecord* record);
    // Reads a coordinate text: a number with "," or ".", optionally with a
    // hemisphere letter before or after it (W and S make it negative).
    static bool ParseCoordinate(const QString& text, double& value);
    QString ImportErrorText(const QString& message, const QString& fileName, int row) const;
    void Progress(TProgressStage stage, int percent, const QString& message, bool redraw = false);
    void AxisPairs(QStringList& xs, QStringList& ys) const;

private:
    bool m_active = false;
    bool m_raiseErrors = false;
    bool m_showErrorsToUser = false;
    TKVRShapeFileType m_fileType = sftShapeFile;
    TKVRDataSet* m_dataSet = nullptr;
    TKVRShapeList* m_shapeList = nullptr;
    QStringList m_errors;
    std::unique_ptr<TKVRDbf> m_dbf;
    // Table columns of the data set's columns, matched by FillRecord.
    std::vector<TKVRDataField*> m_dataSetColumns;
    const TKVRDataFields* m_dataSetColumnsOf = nullptr;
    const TKVRDataSet* m_dataSetColumnsFrom = nullptr;
    int m_dataSetColumnsFieldCount = -1;
    bool m_useDbf = true;   // the built-in dBase reader is used (no data set)
    bool m_failed = false;  // the last read failed
    bool m_dbfOpen = false; // a shapefile's table is open
    TKVRDataSet* m_createdDataSet = nullptr;
};
