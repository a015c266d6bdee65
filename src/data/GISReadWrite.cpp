/*
 * Runs one read or write of a map layer at a time, started by switching the object active, and
 * picks the format code by file type. A read empties the layer and its table, fills them from one
 * file or from a linked pair, adds computed area and perimeter columns, and then passes the layer
 * to the canvas. A write sends the layer to the writer chosen by the object's own file type. Both
 * directions report through ReportError, which may throw, so state that must survive an error is
 * set before calling it. The layer, and a data set if there is one, must be assigned before the
 * object is made active.
 */
#include "data/GISReadWrite.h"

#include "data/AtomicFileSet.h"
#include "data/DXFUnit.h"
#include "data/DataSetUnit.h"
#include "data/KVRKmlUnit.h"
#include "data/NumberText.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/TableLink.h"
#include "model/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

TKVRGISReadWrite::TKVRGISReadWrite() : m_dbf(std::make_unique<TKVRDbf>()) {}

TKVRGISReadWrite::~TKVRGISReadWrite() = default;

// The hook is a function-local static, created on first use and shared by all readers. Callers
// install it by assigning through the returned reference.
std::function<void(const QStringList&)>& TKVRGISReadWrite::ErrorReportWindow() {
    static std::function<void(const QStringList&)> hook;
    return hook;
}

TKVRGISReadWrite::TCanvasHooks& TKVRGISReadWrite::CanvasHooks() {
    static TCanvasHooks hooks;
    return hooks;
}

// Raising and showing errors exclude each other: turning one on turns the other off. Turning one
// off leaves the other alone, so both can be off, and problems are then only collected in the
// list.
void TKVRGISReadWrite::SetRaiseErrors(bool value) {
    m_raiseErrors = value;
    if (value) m_showErrorsToUser = false;
}

void TKVRGISReadWrite::SetShowErrorsToUser(bool value) {
    m_showErrorsToUser = value;
    if (value) m_raiseErrors = false;
}

// A layer without a type first takes over this object's type, even though the method is const.
// After that the layer's type wins for reading and this object's type wins for writing. With a
// layer of sftMapInfo and an own type of sftShapeFile, a read gets sftMapInfo and a write gets
// sftShapeFile.
TKVRShapeFileType TKVRGISReadWrite::FileType() const {
    if (!m_shapeList) return m_fileType;
    if (m_shapeList->FileType == sftNone) m_shapeList->FileType = m_fileType;
    if (IOType == ioWrite && m_fileType != m_shapeList->FileType) return m_fileType;
    return m_shapeList->FileType;
}

// The layer's data set takes precedence; this object's own one is handed to the layer only if the
// layer has none. The cast requires that whatever the layer holds really is a TKVRDataSet. Null
// means the built-in dBase reader is used.
TKVRDataSet* TKVRGISReadWrite::DataSet() const {
    if (m_shapeList) {
        if (!m_shapeList->DataSet && m_dataSet) m_shapeList->SetDataSet(m_dataSet);
        return static_cast<TKVRDataSet*>(m_shapeList->DataSet);
    }
    return m_dataSet;
}

void TKVRGISReadWrite::SetDataSet(TKVRDataSet* dataSet) {
    m_dataSet = dataSet;
    if (m_shapeList && !m_shapeList->DataSet && dataSet) m_shapeList->SetDataSet(dataSet);
}

void TKVRGISReadWrite::SetShapeList(TKVRShapeList* list) {
    m_shapeList = list;
    if (list && !list->DataSet && m_dataSet) list->SetDataSet(m_dataSet);
}

// A handler that sets handled ends the matter: the text is neither listed, shown nor raised.
// Otherwise it is listed first, so it is kept even when the exception leaves this method. Warnings
// are never raised.
void TKVRGISReadWrite::ReportError(const std::exception* anException, const QString& text, TMessageKind dialogType) {
    if (OnError) {
        bool handled = false;
        OnError(this, text, anException, handled);
        if (handled) return;
    }
    m_errors.append(text);
    if (m_showErrorsToUser)
        ::ReportError(text, dialogType);
    else if (m_raiseErrors && dialogType == TMessageKind::mkError)
        throw Exception(text);
}

void TKVRGISReadWrite::ShowErrorReport() {
    if (ErrorReportWindow())
        ErrorReportWindow()(m_errors);
    else
        for (const QString& e : m_errors) ::ReportError(e, TMessageKind::mkError);
}

void TKVRGISReadWrite::ShowFailureReport() {
    // Errors already shown one by one as they arose are not shown a second time.
    if (ShowErrorWindow && !m_showErrorsToUser) ShowErrorReport();
}

void TKVRGISReadWrite::Progress(TProgressStage stage, int percent, const QString& message, bool redraw) {
    if (OnProgress) OnProgress(this, stage, percent, redraw, QRect(), message);
}

bool TKVRGISReadWrite::Read() {
    IOType = ioRead;
    SetActive(true);
    return m_failed;
}

bool TKVRGISReadWrite::Write() {
    IOType = ioWrite;
    m_failed = false;
    SetActive(true);
    return !m_failed;
}

// Setting true performs the whole read or write before returning, in the direction given by
// IOType, which must therefore be set first. Setting it again while active runs the operation
// again.
void TKVRGISReadWrite::SetActive(bool value) {
    if (!value) {
        // Switching off only stores the flag: it never empties the layer.
        m_active = false;
        return;
    }
    m_useDbf = DataSet() == nullptr;
    m_errors.clear();
    if (!m_shapeList) {
        // The flag is set before the report because ReportError may throw and skip the rest.
        m_failed = true;
        ReportError(QStringLiteral("No shape list defined."));
        return;
    }
    if (IOType == ioRead && ImportFileName.isEmpty()) {
        m_failed = true;
        ReportError(QStringLiteral("No file defined."));
        return;
    }
    m_active = true;
    if (IOType == ioRead)
        m_failed = !DoRead();
    else
        m_failed = !DoWrite();
}

bool TKVRGISReadWrite::DoRead() {
    m_failed = false;
    m_errors.clear();
    TKVRShapeList* layer = m_shapeList;
    TKVRDataFields* table = layer->Table();
    TKVRRecords* records = table->Records();
    layer->SetFileName(ImportFileName);
    layer->Clear();
    table->ClearFields();
    layer->FromFile = true;
    const bool suspended = records->SuspendLog;
    // Logging is off while the table is filled. The previous value is put back rather than false,
    // so a caller that had already suspended the log keeps it suspended.
    records->SuspendLog = true;
    bool ok = false;
    try {
        TKVRLink* link = table->Link();
        // With an active link the two linked files are read instead of ImportFileName, the parent
        // before the child. The link itself runs further down, once both tables are filled.
        if (link && link->Active) {
            ReadFile(link->ParentFileName, &link->ParentTable(), link->ParentFileType);
            ok = ReadFile(link->ChildFileName, &link->ChildTable(), link->ChildFileType);
        } else {
            ok = ReadFile(ImportFileName, table, FileType());
        }
        if (ok) {
            if (layer->ShapeType == stPolygon && !AreaVariable.isEmpty()) {
                // The column is added only if it is missing; values already in a column of that
                // name are overwritten. RawArea can be negative, so its absolute value is used:
                // -50 with a divisor of 10 is stored as 5.
                if (!table->FieldByName(AreaVariable)) {
                    auto* f = new TKVRDataField(table);
                    f->SetName(AreaVariable);
                    f->SetFieldType(ftFloat);
                }
                for (int i = 0; i < layer->ShapeCount(); ++i)
                    if (auto* p = dynamic_cast<TKVRPolygonShape*>(layer->Shapes(i)))
                        table->SetRecordValue(AreaVariable,
                                              NumberText::Shortest(double(p->RawArea() < 0 ? -p->RawArea() : p->RawArea()) /
                                                                   layer->AreaDivisor()),
                                              p->Record());
            }
            if ((layer->ShapeType == stPolygon || layer->ShapeType == stLine) && !PerimeterVariable.isEmpty()) {
                if (!table->FieldByName(PerimeterVariable)) {
                    auto* f = new TKVRDataField(table);
                    f->SetName(PerimeterVariable);
                    f->SetFieldType(ftFloat);
                }
                for (int i = 0; i < layer->ShapeCount(); ++i) {
                    TKVRShapeObject* s = layer->Shapes(i);
                    // A line gives its length and a polygon its perimeter. Anything else is
                    // skipped, so its record keeps the value it had.
                    double v = 0;
                    if (auto* l = dynamic_cast<TKVRLineShape*>(s))
                        v = l->LineLength();
                    else if (auto* p = dynamic_cast<TKVRPolygonShape*>(s))
                        v = p->PolygonPerimeter();
                    else
                        continue;
                    table->SetRecordValue(PerimeterVariable, NumberText::Shortest(v), s->Record());
                }
            }
        }
    } catch (const std::exception& e) {
        // A failed read leaves no half-read layer behind.
        records->SuspendLog = suspended;
        layer->Clear();
        // This has to be set here because the rethrow below bypasses the assignment in SetActive.
        m_failed = true;
        QString text = QString::fromLocal8Bit(e.what());
        // The program's own exceptions carry their message as a QString, which is taken directly
        // to avoid the conversion through the local 8-bit encoding.
        if (auto* ours = dynamic_cast<const Exception*>(&e)) text = ours->Message();
        if (m_raiseErrors) {
            // If ReportError raised this exception, it has already listed the text. The comparison
            // with the last entry prevents a duplicate while still recording errors thrown
            // elsewhere.
            if (m_errors.isEmpty() || m_errors.last() != text) m_errors.append(text);
            throw;
        }
        ReportError(&e, text, TMessageKind::mkError);
        ShowFailureReport();
        return false;
    }
    if (ok) {
        TKVRLink* link = table->Link();
        try {
            if (link && link->Active) link->Execute();
        } catch (const std::exception& e) {
            ReportError(&e, QString::fromLocal8Bit(e.what()), TMessageKind::mkError);
        }
        // The extent is computed before the canvas receives the layer, so the first drawing works
        // with the bounds of the new shapes.
        layer->RecalcExtent();
        if (ImageCanvas && MakeShapes) {
            TCanvasHooks& hooks = CanvasHooks();
            // The layer is added unless the canvas says it already has it; without a Contains hook
            // it is treated as not yet there.
            if (hooks.AddShapeList && !(hooks.Contains && hooks.Contains(ImageCanvas, layer)))
                hooks.AddShapeList(ImageCanvas, layer);
            if (layer->AutoDraw || DrawOnOpen) {
                if (OnUpdateCanvas) OnUpdateCanvas(this);
                if (hooks.Repaint) hooks.Repaint(ImageCanvas);
            }
        }
    } else {
        // A failed read leaves no half-read layer behind.
        layer->Clear();
        m_failed = true;
        ShowFailureReport();
    }
    records->SuspendLog = suspended;
    return ok;
}

// Reads one file into the given table, which may be one side of a link, while shapes always go to
// the one layer. The layer's file type is changed to the type used here.
bool TKVRGISReadWrite::ReadFile(const QString& fileName, TKVRDataFields* table, TKVRShapeFileType fileTypeToUse) {
    TKVRShapeList* layer = m_shapeList;
    const bool tableFormat = fileTypeToUse == sftDatabase || fileTypeToUse == sftText || fileTypeToUse == sftExcel ||
                             fileTypeToUse == sftDbase;
    if (tableFormat) {
        m_useDbf = DataSet() == nullptr;
        if ((fileTypeToUse == sftDatabase || fileTypeToUse == sftDbase) && m_useDbf) m_dbf->Close();
        // Database and spreadsheet rows need both axis columns to become points. Text is exempt
        // because it can also be read without them, and no axes are needed when shapes are not
        // wanted.
        if (MakeShapes && fileTypeToUse != sftText && (XAxisVariable.isEmpty() || YAxisVariable.isEmpty())) {
            ReportError(QStringLiteral("No axis variables defined."));
            return false;
        }
    }
    layer->FileType = fileTypeToUse;
    switch (fileTypeToUse) {
    case sftDatabase:
    case sftDbase: {
        m_fileType = fileTypeToUse;
        // Table rows become points unless the caller has already given the layer another kind,
        // which is kept.
        if (layer->ShapeType == stNull) layer->ShapeType = stPoint;
        bool ok = ReadTableRecords(fileName, table);
        if (m_useDbf) m_dbf->Close();
        // An external data set is closed after reading unless the caller asked to keep it active.
        if (!m_useDbf && DataSet() && !KeepDatasetActive) DataSet()->Close();
        return ok;
    }
    case sftText: {
        m_fileType = sftText;
        if (layer->ShapeType == stNull) layer->ShapeType = stPoint;
        return XAxisVariable.isEmpty() ? ImportText(fileName, table) : ImportTextWithAxes(fileName, table);
    }
    case sftExcel: {
        m_fileType = sftExcel;
        if (layer->ShapeType == stNull) layer->ShapeType = stPoint;
        if (!OnReadExcel) {
            ReportError(QStringLiteral("There is no method (OnReadExcel) assigned to read Excel files."));
            return false;
        }
        // The handler receives the pointer by reference and could redirect it. A local copy takes
        // that change, so the conversion to points below still works on the table passed in.
        TKVRDataFields* target = table;
        OnReadExcel(this, fileName, target);
        return ExcelRecordsToPoints(table);
    }
    case sftArcView:
    case sftShapeFile: {
        int result = ReadShapefile(fileName, table);
        if (!m_useDbf && DataSet() && !KeepDatasetActive) DataSet()->Close();
        // ReadShapefile returns a number, with 0 for success, unlike the other readers, which
        // return bool.
        return result == 0;
    }
    case sftDXF: {
        // An assigned handler replaces the built-in reader entirely, and its call counts as a
        // successful read.
        if (OnReadDXF) {
            OnReadDXF(this);
            return true;
        }
        TKvrDXFClass dxf;
        QString error;
        bool ok = dxf.ReadDXF(fileName, layer, error);
        for (const QString& w : dxf.Warnings()) ReportError(w, TMessageKind::mkWarning);
        if (!ok) ReportError(error);
        return ok;
    }
    case sftMapInfo: return ReadMIF(fileName, table);
    default:
        ReportError(QStringLiteral("The file \"%1\" is not of a type that can be read as an overlay.")
                        .arg(QFileInfo(fileName).fileName()));
        return false;
    }
}

// The writer is chosen by this object's file type, not the layer's, so a layer can be saved in
// another format than it was read from. Each writer returns true on success.
bool TKVRGISReadWrite::DoWrite() {
    if (ExportFileName.isEmpty()) {
        ReportError(QStringLiteral("No export file name given."));
        return false;
    }
    m_errors.clear();
    try {
        switch (m_fileType) {
        case sftDatabase:
        case sftDbase: return WriteDbaseTable();
        case sftText: {
            QStringList lines = TextExportLines();
            // Joining puts breaks only between lines, so one more is appended to end the last
            // line. This export is written in the ANSI code page, whereas the SVG export below
            // uses UTF-8.
            return WriteTextFile(ExportFileName, TextCodec::ToAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        }
        case sftArcView:
        case sftShapeFile: return WriteShapefile();
        case sftDXF: {
            TKvrDXFClass dxf;
            QString error;
            bool ok = dxf.WriteDXF(ExportFileName, m_shapeList, error);
            if (!ok) ReportError(error);
            return ok;
        }
        case sftKeyholeXML: {
            TKvrKeyholeKmlClass kml;
            QString error;
            bool ok = kml.WriteKML(ExportFileName, m_shapeList, error);
            if (!ok) ReportError(error);
            return ok;
        }
        case sftSVG: {
            QStringList lines;
            WriteSVG(lines);
            return WriteTextFile(ExportFileName, lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        }
        default:
            ReportError(QStringLiteral("Layers can not be written in this file type."));
            return false;
        }
    } catch (const Exception& e) {
        if (m_raiseErrors) throw;
        ReportError(&e, e.Message(), TMessageKind::mkError);
        return false;
    }
}

bool TKVRGISReadWrite::WriteTextFile(const QString& fileName, const QByteArray& bytes) {
    QString error;
    if (WriteFileAtomically(fileName, bytes, error)) return true;
    ReportError(error + QStringLiteral(".  The file may be in use by another program."));
    return false;
}

bool TKVRGISReadWrite::WriteDbaseTable() {
    TKVRDataFields* table = m_shapeList->Table();
    bool handled = false;
    if (OnCreateDBTable) OnCreateDBTable(this, m_createdDataSet, ImportFileName, ExportFileName, handled);
    // Unless the handler wrote it, the table is written from the layer's own
    // table, also for a layer fed from a database.
    if (handled) return true;
    m_dbf->SetDataFields(table);
    try {
        if (!m_dbf->CreateFile(ExportFileName)) return false;
        for (const QString& w : m_dbf->Warnings()) ReportError(w, TMessageKind::mkWarning);
        const auto& view = table->Records()->ActiveList();
        const int n = int(view.size());
        Progress(TProgressStage::psStarting, 0, QStringLiteral("Save File"));
        for (int i = 0; i < n; ++i) {
            bool skip = false;
            // A handler that sets skip leaves the record out of the file, but progress still
            // advances by its place in the list.
            if (OnWriteShapeInfo) OnWriteShapeInfo(this, view[std::size_t(i)], table, skip);
            if (!skip) m_dbf->AppendRecord(view[std::size_t(i)]);
            Progress(TProgressStage::psRunning, ProgressPercent(i, n), QStringLiteral("Save File"));
        }
        m_dbf->Close();
        Progress(TProgressStage::psEnding, 100, QStringLiteral("Save File"));
        return true;
    } catch (const std::exception& e) {
        // The unfinished table is dropped before the error is reported, since ReportError may
        // throw and would leave it open.
        m_dbf->Abandon();
        Progress(TProgressStage::psEnding, 100, QStringLiteral("Save File"));
        ReportError(&e, QString::fromLocal8Bit(e.what()), TMessageKind::mkError);
        return false;
    }
}

// A point takes one line of x, y and z separated by tabs. Other shapes write each part as its
// number counted from 0, one indented line per vertex and END, then a closing END. A shape with
// parts of 3 and 4 vertices takes 2 + 7 + 2 + 1 = 12 lines.
QStringList TKVRGISReadWrite::TextExportLines() {
    QStringList lines;
    TKVRShapeList* layer = m_shapeList;
    for (int i = 0; i < layer->ShapeCount(); ++i) {
        TKVRShapeObject* s = layer->Shapes(i);
        if (auto* p = dynamic_cast<TKVRPointShape*>(s)) {
            double x, y, z;
            p->GetXYZ(x, y, z);
            lines << NumberText::Shortest(x) + QLatin1Char('\t') + NumberText::Shortest(y) + QLatin1Char('\t') +
                         NumberText::Shortest(z);
        } else if (auto* m = dynamic_cast<TKVRManyPointsShape*>(s)) {
            for (int j = 0; j < m->Parts().Count(); ++j) {
                lines << QString::number(j);
                const TKVRShapePointArray* part = m->Part(j);
                for (int k = 0; k < part->Count(); ++k) {
                    TShapeVertex v = part->GetVertex(k);
                    // Full round-trip precision, at least FloatAccuracy decimals.
                    lines << QLatin1Char('\t') + NumberText::ShortestFixed(v.X, 0) + QLatin1Char('\t') +
                                 NumberText::ShortestFixed(v.Y, 0);
                }
                lines << QStringLiteral("END");
            }
            // This second END directly after a part's own END marks the end of the shape; without
            // it the next shape's part 0 would follow as if it belonged to this one.
            lines << QStringLiteral("END");
        }
    }
    return lines;
}

// Only the file's name is shown, without its folder. The row number is printed exactly as passed,
// so the caller decides where counting starts.
QString TKVRGISReadWrite::ImportErrorText(const QString& message, const QString& fileName, int row) const {
    return message + QStringLiteral("\r\rError in file: \"") + QFileInfo(fileName).fileName() +
           QStringLiteral("\"\rRow number: ") + QString::number(row);
}
