/*
 * Saves a data table as tab-separated text or as a shapefile, and reads the column names of a file
 * about to be imported. The two exports return false with a message in Error and leave telling the
 * user to the caller. GetFieldNames instead reports failures itself and returns tkFailed. The text
 * export builds the whole file in memory, so that EncodeFileText can choose one encoding for all
 * of it before it is written.
 */
#include "data/TableExport.h"

#include "data/AtomicFileSet.h"
#include "data/DataSetUnit.h"
#include "data/GISReadWrite.h"
#include "data/KVRDbf.h"
#include "data/TextFileParser.h"
#include "data/XLSFormat.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/TextCodec.h"

#include <QFileInfo>

// Converts to the ANSI code page and back; if the text returns unchanged, the ANSI bytes are used.
// One character that does not survive the trip switches the whole text to UTF-8, written without a
// byte order mark.
QByteArray EncodeFileText(const QString& Text) {
    const QByteArray ansi = TextCodec::ToAnsi(Text);
    if (TextCodec::FromAnsi(ansi) == Text) return ansi;
    return Text.toUtf8();
}

// A cell is quoted when it holds a tab, a line break or a quote, since these would otherwise be
// read as the file's structure. Example: 5" pipe becomes "5"" pipe".
QString QuoteTextCell(const QString& Text) {
    bool quote = false;
    for (const QChar c : Text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('"')) {
            quote = true;
            break;
        }
    if (!quote) return Text;
    QString out = Text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

bool ExportTableToText(const QString& FileName, TKVRDataFields* Table, QString& Error) {
    Error.clear();
    if (!Table) {
        Error = QStringLiteral("There is no table to save.");
        return false;
    }
    std::vector<TKVRDataField*> columns;
    for (int i = 0; i < Table->FieldCount(); ++i)
        if (Table->Fields(i)->Exported) columns.push_back(Table->Fields(i));
    QString text;
    // A tab follows each name, the last one included, so two columns A and B give "A", tab, "B",
    // tab and the line end. The record rows below use the same layout and must keep matching it.
    for (TKVRDataField* f : columns) text += QuoteTextCell(f->Name()) + QLatin1Char('\t');
    text += QStringLiteral("\r\n");
    TKVRRecords* list = Table->Records();
    const int records = Table->RecordCount();
    for (int r = 0; r < records; ++r) {
        TKVRDataRecord* rec = list->GetRecord(r);
        // Values are fetched by the field's own index in the table, not by its place in columns,
        // because the two differ once a field is left out of the export.
        for (TKVRDataField* f : columns) text += QuoteTextCell(f->StringOf(rec->GetRawValue(f->Index()))) + QLatin1Char('\t');
        text += QStringLiteral("\r\n");
    }
    return WriteFileAtomically(FileName, EncodeFileText(text), Error);
}

bool ExportTableToShapefile(const QString& FileName, TKVRDataFields* Table, TKVRGISReadWrite& Writer,
                            QString& Error) {
    Error.clear();
    if (!Table) {
        Error = QStringLiteral("There is no table to save.");
        return false;
    }
    // Declared at function level because the writer uses the layer through a plain pointer until
    // the previous one is put back below.
    std::unique_ptr<TKVRShapeList> temporary;
    TKVRShapeList* layer = Table->Owner();
    if (!layer) {
        // A table without a layer (the "Create New File" dialog's definition)
        // becomes an empty point shapefile with its columns.
        temporary = std::make_unique<TKVRShapeList>();
        temporary->ShapeType = stPoint;
        temporary->Table()->AssignFields(*Table);
        temporary->SetFileName(FileName);
        layer = temporary.get();
    }
    // The writer belongs to the caller, so its layer, file type and export name are noted here and
    // put back after the write, whether it succeeded or not.
    TKVRShapeList* previous = Writer.ShapeList();
    const TKVRShapeFileType previousType = Writer.FileType();
    const QString previousExport = Writer.ExportFileName;
    Writer.SetFileType(sftShapeFile);
    Writer.SetShapeList(layer);
    Writer.ExportFileName = FileName;
    const bool written = Writer.Write();
    if (!written) Error = Writer.Errors().join(QLatin1Char('\n'));
    Writer.SetShapeList(previous);
    Writer.SetFileType(previousType);
    Writer.ExportFileName = previousExport;
    return written;
}

// Returns a reference that can be written to: assigning through it changes the address in the
// error messages built afterwards.
QString& SupportAddress() {
    static QString address = QStringLiteral("support@ostrel.org");
    return address;
}

namespace {
// Adds its own full stop, which is why the callers strip trailing dots first: "Cannot read." would
// otherwise show two of them.
QString FileErrorText(const QString& error) {
    return error + QStringLiteral(".  Close other open instances of the file and try again.  Contact ") +
           SupportAddress() + QStringLiteral(" if the problem persists.");
}
} // namespace

// Returns the kind of source that was read, or tkFailed after the user has been told. An open
// DataSet takes precedence: FileName and Kind are then ignored, its display labels are appended
// and the result is tkDbase.
int GetFieldNames(const QString& FileName, int Kind, TKVRDataSet* DataSet, QStringList& Names) {
    if (DataSet) {
        for (int i = 0; i < DataSet->FieldCount(); ++i) Names << DataSet->Field(i).DisplayLabel;
        return tkDbase;
    }
    switch (Kind) {
    case tkDbase: {
        // The table is declared before the reader that is given its address, so it is destroyed
        // after it.
        TKVRDataFields table;
        TKVRDbf dbf;
        dbf.SetDataFields(&table);
        try {
            dbf.Open(FileName);
        } catch (const std::exception& e) {
            QString error = QString::fromUtf8(e.what());
            while (error.endsWith(QLatin1Char('.'))) error.chop(1);
            ReportError(FileErrorText(error), TMessageKind::mkInformation);
            return tkFailed;
        }
        Names << table.FieldNames();
        dbf.Close();
        return tkDbase;
    }
    case tkText: {
        // Text files empty the list before reading, so a failed read leaves it empty. The other
        // kinds append to what the caller passed in.
        Names.clear();
        TTextFileParser parser;
        // Only a name ending exactly in ".csv" is read as comma-separated.
        parser.Delimiter = FileName.endsWith(QLatin1String(".csv")) ? QLatin1Char(',') : QChar(0);
        if (!parser.LoadFromFile(FileName)) {
            QString error = parser.LastError();
            while (error.endsWith(QLatin1Char('.'))) error.chop(1);
            ReportError(FileErrorText(error), TMessageKind::mkInformation);
            return tkFailed;
        }
        Names << parser.FieldNames();
        return tkText;
    }
    case tkExcel: {
        TXLSRead reader;
        // Names are gathered in a separate list, so that Names is unchanged when the workbook
        // cannot be read or its first row gives no names.
        QStringList found;
        if (!reader.ReadHeaderNames(FileName, found)) {
            QString error = reader.Error();
            while (error.endsWith(QLatin1Char('.'))) error.chop(1);
            ReportError(FileErrorText(error), TMessageKind::mkInformation);
            return tkFailed;
        }
        if (found.isEmpty()) {
            ReportError(QStringLiteral("Field names were not found in the first row.  Process terminated."));
            return tkFailed;
        }
        Names << found;
        return tkExcel;
    }
    default: ReportError(QStringLiteral("File format not supported.")); return tkFailed;
    }
}
