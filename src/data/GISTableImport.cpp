// How the overlay reader/writer turns tables (delimited text, dBase, database
// tables, workbooks) into layers: column typing, point records and plain records.
#include <charconv>
#include "data/GISReadWrite.h"

#include "data/DataSetUnit.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {
// Accepts decimal digits or a $ followed by hexadecimal digits, with an optional sign. A decimal
// value also has to fit in 64 bits: 12345678901234567890 does not, so GuessFieldType goes on and
// takes it as a float. The hexadecimal form is limited by length, 17 characters being the $ and 16
// digits.
bool IsInteger(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+|\\$[0-9A-Fa-f]+)$"));
    if (!re.match(t).hasMatch()) return false;
    QString s = t.trimmed();
    if (s.contains(QLatin1Char('$'))) return s.size() <= 17;
    bool ok = false;
    s.toLongLong(&ok);
    return ok;
}

// Takes "1.", ".5" and "3e4" but not "1,5", as only the point counts as decimal sign. Whole
// numbers match too, so IsInteger has to be asked first.
bool IsFloat(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return re.match(t).hasMatch();
}

bool IsDate(const QString& t) {
    QString s = t.trimmed();
    for (const char* f : {"yyyy-MM-dd", "yyyy/MM/dd", "yyyy-M-d", "yyyy/M/d"})
        if (QDate::fromString(s, QLatin1String(f)).isValid()) return true;
    // The program's own date text (a table it exported) and the locale's short form.
    const QLocale locale;
    // The default locale decides here, so the same text may count as a date on one machine and not
    // on another.
    return locale.toDate(s, ShortDateFormat()).isValid() || locale.toDate(s, QLocale::ShortFormat).isValid();
}

bool IsTime(const QString& t) {
    QString s = t.trimmed();
    for (const char* f : {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm"})
        if (QTime::fromString(s, QLatin1String(f)).isValid()) return true;
    return QLocale().toTime(s, QLocale::ShortFormat).isValid();
}

// The narrowest type that holds both a column's current type and a new value's.
int Widen(int current, int guessed) {
    // ftUnknown marks a column that has had no value yet, so the first value sets the type by
    // itself.
    if (current == ftUnknown) return guessed;
    if (current == guessed) return current;
    auto isNumber = [](int t) { return t == ftInteger || t == ftFloat; };
    // A column with 12 and then 12.5 becomes float, and date with date-time becomes date-time. Any
    // other mixture, such as 12 followed by a date or a date followed by a time, ends as text,
    // which can hold them all.
    if (isNumber(current) && isNumber(guessed)) return ftFloat;
    auto isDate = [](int t) { return t == ftDate || t == ftDateTime; };
    if (isDate(current) && isDate(guessed)) return ftDateTime;
    return ftString;
}
} // namespace

// Tries the types from strict to loose, and the first match wins. The order matters because a
// whole number would also pass as a float. A date-time is accepted only with a serial other than
// 0, and what nothing recognises is text.
int TKVRGISReadWrite::GuessFieldType(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return ftString;
    if (IsInteger(t)) return ftInteger;
    if (IsFloat(t)) return ftFloat;
    if (IsDate(t)) return ftDate;
    if (IsTime(t)) return ftTime;
    double serial = 0;
    if (TryTextToDateTime(t, serial) && serial != 0) return ftDateTime;
    return ftString;
}

// Goes through all rows first and changes the fields only afterwards, so an error while reading a
// row leaves types and widths as they were. The columns must already exist in the table, and the
// callers run this before the records are stored.
bool TKVRGISReadWrite::ScanFieldTypes(TTextFileParser& parser, TKVRDataFields* table) {
    const QStringList names = parser.FieldNames();
    std::vector<int> types(std::size_t(names.size()), ftUnknown);
    std::vector<int> lengths(std::size_t(names.size()), 0);
    int row = 0;
    try {
        // Every row is seen, so no later value can be wider than its column.
        for (row = 0; row < parser.RowCount(); ++row) {
            parser.SelectRow(row);
            for (int i = 0; i < names.size(); ++i) {
                QString v = parser.GetField(i).trimmed();
                // Blank cells say nothing about the type; counting them would turn a number column
                // with gaps into text.
                if (v.isEmpty()) continue;
                std::size_t k = std::size_t(i);
                // Text is the end of the line: once a column is text no value can change that, so
                // the costly guessing is skipped while the length is still tracked.
                if (types[k] != ftString) types[k] = Widen(types[k], GuessFieldType(v));
                lengths[k] = std::max(lengths[k], int(v.size()));
            }
        }
        for (int i = 0; i < names.size(); ++i) {
            TKVRDataField* f = table->FieldByName(names[i]);
            if (!f) continue;
            std::size_t k = std::size_t(i);
            // A column with no value in any row becomes text.
            int type = types[k] == ftUnknown ? ftString : types[k];
            f->SetFieldType(std::uint8_t(type));
            switch (type) {
            case ftString:
                // With a default width of 20, a longest value of 12 gives 20, one of 30 gives 31
                // and one of 300 is capped at 254.
                f->SetWidth(lengths[k] < table->DefaultTextWidth ? table->DefaultTextWidth : std::min(254, lengths[k] + 1));
                break;
            case ftInteger: f->SetWidth(std::max(10, lengths[k])); break;
            case ftFloat: f->SetWidth(std::max(15, lengths[k])); break;
            default: f->SetWidth(8); break;
            }
            f->DisplayWidth = std::max(f->DisplayWidth, lengths[k]);
        }
        return true;
    } catch (const std::exception& e) {
        // The row counter is declared outside the try block so that the message can name the row
        // being read when the error came.
        ReportError(&e, ImportErrorText(QString::fromLocal8Bit(e.what()), ImportFileName, row), TMessageKind::mkWarning);
        return false;
    }
}

// Gives the table a text column for each header name it lacks. Types and widths are provisional
// here; ScanFieldTypes settles them from the values.
void TKVRGISReadWrite::CreateFieldsFromHeader(TTextFileParser& parser, TKVRDataFields* table) {
    QStringList names = parser.FieldNames();
    for (int i = 0; i < names.size(); ++i) {
        QString name = names[i].trimmed();
        if (name.isEmpty()) {
            for (int n = 1;; ++n) {
                QString candidate = QStringLiteral("NA%1").arg(n);
                // Searched without regard to case, and in the list that already holds the names
                // given so far. For the headers "A", blank, "NA1", blank, the second column
                // becomes NA2 and the fourth NA3.
                if (!names.contains(candidate, Qt::CaseInsensitive)) {
                    name = candidate;
                    break;
                }
            }
            names[i] = name;
            // The parser has to learn the new name too, since values are later matched to columns
            // by the parser's names.
            parser.SetFieldName(i, name);
        }
        // A repeated header name, or one the table has already, shares the existing column.
        if (table->FieldByName(name)) continue;
        auto* f = new TKVRDataField(table);
        f->SetName(name);
        f->SetFieldType(ftString);
        f->SetWidth(0);
    }
}

// Splits both variables at semicolons and pairs them by position, cutting the longer list: "X1;X2"
// with "Y1" leaves the one pair X1 and Y1. An unset variable still splits into one blank name, so
// the lists are not empty then; AddPointRecord falls back to a plain record when no column has
// that name.
void TKVRGISReadWrite::AxisPairs(QStringList& xs, QStringList& ys) const {
    xs.clear();
    ys.clear();
    for (const QString& s : XAxisVariable.split(QLatin1Char(';'))) xs << s.trimmed();
    for (const QString& s : YAxisVariable.split(QLatin1Char(';'))) ys << s.trimmed();
    int n = std::min(xs.size(), ys.size());
    xs = xs.mid(0, n);
    ys = ys.mid(0, n);
}

namespace {
// A plain decimal number ("-12.5", "3e4"), read without building new strings;
// anything else (blanks, hemisphere letters, decimal commas) is left to the
// general reading.
bool PlainDecimal(const QString& text, double& value) {
    const qsizetype n = text.size();
    char buffer[64];
    // Text that does not fit the buffer is not an error; ParseCoordinate simply goes on to its
    // general reading.
    if (n == 0 || n >= qsizetype(sizeof buffer)) return false;
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        // A plus sign and a capital E are refused here as well, and are handled by the slower
        // path.
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'e')) return false;
        buffer[i] = char(c);
    }
    double v = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, v);
    // The number has to use up the whole text. In "12-5" the conversion stops after 12, and the
    // text is refused instead of being read as 12.
    if (error != std::errc() || end != buffer + n || !std::isfinite(v)) return false;
    value = v;
    return true;
}
} // namespace

// Reads a coordinate with an optional hemisphere letter in front or behind, in either case:
// "12.5W" and "w 12,5" both give -12.5. On failure the result is false and value is left
// unchanged.
bool TKVRGISReadWrite::ParseCoordinate(const QString& text, double& value) {
    if (PlainDecimal(text, value)) return true;
    QString t = text.trimmed().toUpper();
    if (t.isEmpty()) return false;
    double sign = 1;
    // Besides answering whether the character is a hemisphere letter, this sets the sign as a side
    // effect, so it must be called only on the character that is about to be removed.
    auto hemisphere = [&](QChar c) {
        if (c == QLatin1Char('W') || c == QLatin1Char('S')) sign = -1;
        return c == QLatin1Char('N') || c == QLatin1Char('S') || c == QLatin1Char('E') || c == QLatin1Char('W');
    };
    if (hemisphere(t.front())) t = t.mid(1).trimmed();
    else if (!t.isEmpty() && hemisphere(t.back())) t = t.left(t.size() - 1).trimmed();
    // A comma is taken as the decimal sign only if there is no point. "12,5" becomes 12.5, while
    // "1,234.5" keeps its comma and then fails to convert.
    if (t.contains(QLatin1Char(',')) && !t.contains(QLatin1Char('.'))) t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = sign * v;
    return true;
}

// Has to run after the values are filled in, since the filter judges the record by them. False
// means that the record has been deleted, and the caller must not use it or its shape again.
bool TKVRGISReadWrite::ApplyFilterRule(TKVRDataFields* table, TKVRDataRecord* record) {
    TKVRRecords* records = table->Records();
    if (!records->Filtered()) return true;
    records->FilterRecord(record);
    if (!record->Hidden()) return true;
    delete record; // frees its shape too
    return false;
}

// Fills a record from the first source at hand: the parser's selected row, else another record,
// else the current row of the dBase file or data set. The last route does not move to a row; the
// caller positions it beforehand.
void TKVRGISReadWrite::FillRecord(TKVRDataRecord* record, TKVRDataFields* table, TTextFileParser* parser,
                                  TKVRDataRecord* source) {
    if (parser) {
        const QStringList& names = parser->FieldNames();
        for (int i = 0; i < names.size(); ++i) table->SetRecordValue(names[i], parser->GetField(i), record);
        return;
    }
    if (source) {
        if (source == record) return;
        // Values are matched by column name, as the source may belong to another table with other
        // columns. A source without a table has nothing to copy.
        TKVRDataFields* from = source->Records() ? source->Records()->Table() : nullptr;
        if (!from) return;
        for (int i = 0; i < from->FieldCount(); ++i) {
            TKVRDataField* f = from->Fields(i);
            QString raw = source->GetRawValue(f->Index());
            // Blank values are not copied, so whatever the target already holds in that column
            // remains.
            if (!raw.isEmpty()) table->SetRecordValue(f->Name(), raw, record);
        }
        return;
    }
    bool handled = false;
    if (OnReadShapeInfo) OnReadShapeInfo(this, record, table, handled);
    if (handled) return;
    if (m_useDbf) {
        m_dbf->ReadRecord(record);
    } else if (TKVRDataSet* ds = DataSet()) {
        // The data set's columns are matched to the table's by name once per
        // table and column count, not once per row.
        const int n = ds->FieldCount();
        // The remembered columns hold for one table, one data set and both column counts; a change
        // in any of the four builds the list anew.
        if (m_dataSetColumnsOf != table || m_dataSetColumnsFrom != ds || int(m_dataSetColumns.size()) != n ||
            m_dataSetColumnsFieldCount != table->FieldCount()) {
            m_dataSetColumns.assign(std::size_t(n), nullptr);
            // A data set column without a partner in the table leaves a null entry, which the loop
            // below passes over.
            for (int i = 0; i < n; ++i) m_dataSetColumns[std::size_t(i)] = table->FieldByName(ds->Field(i).DisplayLabel);
            m_dataSetColumnsOf = table;
            m_dataSetColumnsFrom = ds;
            m_dataSetColumnsFieldCount = table->FieldCount();
        }
        for (int i = 0; i < n; ++i) {
            TKVRDataField* column = m_dataSetColumns[std::size_t(i)];
            if (!column) continue;
            const QVariant v = ds->Value(i);
            // A database null is stored as empty text.
            table->Records()->StoreValue(record, column, v.isNull() ? QString() : v.toString());
        }
    }
}

void TKVRGISReadWrite::AddPlainRecord(TKVRDataFields* table, TTextFileParser* parser, TKVRDataRecord* source) {
    auto* record = new TKVRDataRecord(table->Records());
    FillRecord(record, table, parser, source);
    ApplyFilterRule(table, record);
}

void TKVRGISReadWrite::AddPointRecord(int sourceRow, const QString& xName, TTextFileParser* parser,
                                      TKVRDataFields* table, const QString& yName, TKVRDataRecord* source) {
    Q_UNUSED(sourceRow);
    // Without both axis columns no point can be placed, but the row is still kept as a plain
    // record.
    TKVRDataField* xf = table->FieldByName(xName);
    TKVRDataField* yf = table->FieldByName(yName);
    if (!xf || !yf) {
        AddPlainRecord(table, parser, source);
        return;
    }
    auto* point = new TKVRPointShape(TShapeOwner(table));
    TKVRDataRecord* record = point->Record();
    // The values must be stored before the position is set, because the coordinates are read back
    // from the record's own columns.
    FillRecord(record, table, parser, source);
    TPointFields names;
    names.XField = xf->Name();
    names.YField = yf->Name();
    point->SetFieldNames(names);
    // Both stay unset until they have been parsed, and they are used only when the two readings
    // succeed.
    double x, y;
    // Hemisphere letters are honoured (W and S are negative); other forms go to
    // the point's own column reading.
    if (ParseCoordinate(record->GetRawValue(xf->Index()), x) && ParseCoordinate(record->GetRawValue(yf->Index()), y))
        point->SetPointXY(x, y);
    else
        point->XYFromFieldIndexes(xf->GetIndex(), yf->GetIndex());
    ApplyFilterRule(table, record);
}

// Turns each row that is not blank into a record. Only the first axis pair is used here, whereas
// ReadTableRecords makes a point for each pair.
bool TKVRGISReadWrite::ReadTextRecords(TTextFileParser& parser, TKVRDataFields* table) {
    QStringList xs, ys;
    AxisPairs(xs, ys);
    const int rows = parser.RowCount();
    int lastPercent = -1;
    int row = 0;
    try {
        for (row = 0; row < rows; ++row) {
            int percent = ProgressPercent(row, rows);
            if (percent != lastPercent) Progress(TProgressStage::psRunning, lastPercent = percent, QStringLiteral("Open Text File"));
            parser.SelectRow(row);
            // A row of nothing but delimiters, such as ",,", has only blank fields and adds no
            // record.
            if (parser.CurrentFields().join(QString()).trimmed().isEmpty()) continue;
            if (MakeShapes && !xs.isEmpty())
                AddPointRecord(row, xs[0], &parser, table, ys[0]);
            else
                AddPlainRecord(table, &parser);
        }
    } catch (const std::exception& e) {
        ReportError(&e, ImportErrorText(QString::fromLocal8Bit(e.what()), ImportFileName, row), TMessageKind::mkWarning);
        return false;
    }
    // Each shape made here is a single point, so the number of shapes is the number of points.
    if (m_shapeList) m_shapeList->TotalPoints = m_shapeList->ShapeCount();
    return true;
}

// Both parser options are set before loading. Success starts the progress display, so the caller
// has to end it on each later path; failure has already been reported.
bool TKVRGISReadWrite::OpenTextForImport(const QString& fileName, TTextFileParser& parser, bool hasHeader) {
    parser.HasHeader = hasHeader;
    parser.Delimiter = QChar();
    if (!parser.LoadFromFile(fileName)) {
        ReportError(parser.LastError(), TMessageKind::mkWarning);
        return false;
    }
    Progress(TProgressStage::psStarting, 0, QStringLiteral("Open File ") + QFileInfo(fileName).fileName());
    return true;
}

bool TKVRGISReadWrite::ImportText(const QString& fileName, TKVRDataFields* table) {
    TTextFileParser parser;
    if (!OpenTextForImport(fileName, parser, false)) return false;
    // Drops leading lines such as titles that split into fewer than two fields, up to the first
    // line that looks like data. A file with no such line is emptied and adds no rows, and the
    // import still returns true.
    while (parser.Count() > 0) {
        QStringList fields;
        parser.SplitLine(parser.Strings(0), fields);
        if (fields.size() >= 2) break;
        parser.Delete(0);
    }
    bool ok = true;
    if (parser.RowCount() > 0) {
        const QStringList names = parser.FieldNames();
        for (const QString& name : names) {
            if (table->FieldByName(name)) continue;
            auto* f = new TKVRDataField(table);
            f->SetName(name);
            f->SetFieldType(ftString);
        }
        // Any axis names set beforehand are replaced by a guess from the first row: a value
        // containing E or W marks the x column, one containing N or S the y column. The letters
        // must be capitals, and with several matches the last column wins.
        XAxisVariable.clear();
        YAxisVariable.clear();
        parser.SelectRow(0);
        for (int i = 0; i < names.size(); ++i) {
            QString v = parser.GetField(i);
            if (v.contains(QLatin1Char('E')) || v.contains(QLatin1Char('W')))
                XAxisVariable = names[i];
            else if (v.contains(QLatin1Char('N')) || v.contains(QLatin1Char('S')))
                YAxisVariable = names[i];
        }
        // The types are settled before any value is stored, and a failed scan keeps the records
        // from being read.
        ok = ScanFieldTypes(parser, table) && ReadTextRecords(parser, table);
        if (ok) m_fileType = sftText;
    }
    Progress(TProgressStage::psEnding, 100, QStringLiteral("Open File"), true);
    return ok;
}

// Differs from ImportText in taking the column names from the first line and in leaving
// XAxisVariable and YAxisVariable as the caller set them.
bool TKVRGISReadWrite::ImportTextWithAxes(const QString& fileName, TKVRDataFields* table) {
    TTextFileParser parser;
    if (!OpenTextForImport(fileName, parser, true)) return false;
    // The header's delimiter serves every line (a blank in a value must not split it).
    if (parser.Count() > 0) parser.Delimiter = TTextFileParser::DetectDelimiter(parser.Strings(0));
    bool ok = true;
    try {
        CreateFieldsFromHeader(parser, table);
    } catch (const std::exception& e) {
        ReportError(&e, ImportErrorText(QString::fromLocal8Bit(e.what()), fileName, 0), TMessageKind::mkWarning);
        ok = false;
    }
    ok = ok && ScanFieldTypes(parser, table) && ReadTextRecords(parser, table);
    if (ok) m_fileType = sftText;
    Progress(TProgressStage::psEnding, 100, QStringLiteral("Open File"), true);
    return ok;
}

// Opens the data set if needed, moves it to its first row and adds a table column for each of its
// columns that the table does not know by name.
void TKVRGISReadWrite::FieldsFromDataSet(TKVRDataFields* table) {
    TKVRDataSet* ds = DataSet();
    if (!ds) return;
    if (!ds->Active()) ds->Open();
    ds->First();
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TKVRDataSetField field = ds->Field(i);
        if (table->FieldByName(field.DisplayLabel)) continue;
        // Columns of type 12 to 14, below 1 or above 18 get no field. FillRecord then finds no
        // partner for them and passes over their values.
        if (!((field.DataType >= 1 && field.DataType <= 11) || (field.DataType >= 15 && field.DataType <= 18))) continue;
        auto* f = new TKVRDataField(table);
        f->SetName(field.DisplayLabel);
        f->SetFieldType(std::uint8_t(field.DataType));
    }
}

bool TKVRGISReadWrite::ReadTableRecords(const QString& fileName, TKVRDataFields* table) {
    qint64 count = 0;
    // Null in dBase mode, which keeps the Next() call at the end of the loop from moving a data
    // set that is not being read.
    TKVRDataSet* ds = m_useDbf ? nullptr : DataSet();
    try {
        if (m_useDbf) {
            m_dbf->SetDataFields(table);
            m_dbf->Open(fileName);
            for (const QString& w : m_dbf->Warnings()) ReportError(w, TMessageKind::mkWarning);
            count = m_dbf->RecordCount();
        } else if (ds) {
            if (!ds->Active() && !ds->Open()) throw Exception(ds->LastError());
            FieldsFromDataSet(table);
            // Reading has to begin at the first row, as the loop below only steps forward.
            ds->First();
            count = ds->RecordCount();
        }
    } catch (const std::exception& e) {
        QString text = QString::fromLocal8Bit(e.what());
        if (auto* ours = dynamic_cast<const Exception*>(&e)) text = ours->Message();
        ReportError(&e, text, TMessageKind::mkError);
        return false;
    }
    const QString message = QStringLiteral("Open File ") + QFileInfo(fileName).fileName();
    Progress(TProgressStage::psStarting, 0, message);
    QStringList xs, ys;
    AxisPairs(xs, ys);
    qint64 done = 0;
    int lastPercent = -1;
    try {
        for (qint64 n = 1; n <= count; ++n) {
            // The dBase file is addressed by row number counted from 1, while the data set is
            // walked row by row. Reaching its end stops the loop even if RecordCount promised
            // more.
            if (m_useDbf)
                m_dbf->GoToRecord(n);
            else if (!ds || ds->Eof())
                break;
            int percent = ProgressPercent(done, count);
            if (percent != lastPercent) Progress(TProgressStage::psRunning, lastPercent = percent, message);
            // A row yields one record per axis pair, so two pairs turn 10 rows into 20 records.
            if (MakeShapes)
                for (int k = 0; k < xs.size(); ++k) AddPointRecord(int(n - 1), xs[k], nullptr, table, ys[k]);
            else
                AddPlainRecord(table, nullptr);
            ++done;
            if (ds) ds->Next();
        }
    } catch (const std::exception& e) {
        ReportError(&e, ImportErrorText(QString::fromLocal8Bit(e.what()), fileName, int(done)), TMessageKind::mkWarning);
        Progress(TProgressStage::psEnding, 100, message);
        return false;
    }
    Progress(TProgressStage::psEnding, 100, message);
    if (m_shapeList) m_shapeList->TotalPoints = m_shapeList->ShapeCount();
    return true;
}

// Converts records already in the table: for each sheet row a point is added per axis pair, then
// the row itself is removed. The rows and the new points share one table during the conversion.
bool TKVRGISReadWrite::ExcelRecordsToPoints(TKVRDataFields* table) {
    // Later columns whose names repeat an earlier one are dropped.
    for (int i = table->FieldCount() - 1; i > 0; --i) {
        // Going from the last column to the second lets a column be deleted without shifting those
        // still to be looked at, and the first of several equal names is the one that stays.
        const QString name = table->Fields(i)->Name();
        for (int j = 0; j < i; ++j)
            if (table->Fields(j)->Name().compare(name, Qt::CaseInsensitive) == 0) {
                table->DeleteField(i);
                break;
            }
    }
    m_fileType = sftExcel;
    // Without MakeShapes the sheet's rows stay as they are.
    if (!MakeShapes) return true;
    QStringList xs, ys;
    AxisPairs(xs, ys);
    TKVRRecords* records = table->Records();
    // The count is fixed before the loop because the points join the same record list. Record 0 is
    // the next sheet row each time, since the previous one was deleted; this relies on new records
    // being added behind the old. Three rows with two pairs end as six points after three rounds.
    const int count = records->AllCount();
    int done = 0;
    try {
        for (done = 0; done < count; ++done) {
            TKVRDataRecord* source = records->AllRecord(0);
            if (!source) break;
            for (int k = 0; k < xs.size(); ++k) AddPointRecord(done, xs[k], nullptr, table, ys[k], source);
            // The row may go only after the last axis pair has copied its values.
            delete source;
        }
    } catch (const std::exception& e) {
        ReportError(&e, ImportErrorText(QString::fromLocal8Bit(e.what()), ImportFileName, done), TMessageKind::mkWarning);
        return false;
    }
    if (m_shapeList) m_shapeList->TotalPoints = m_shapeList->ShapeCount();
    return true;
}

// Matches values to columns by position and not by name. Surplus values are ignored, and a short
// row leaves the remaining columns untouched.
void TKVRGISReadWrite::FillFromParserByPosition(TTextFileParser& parser, TKVRDataFields* table, TKVRDataRecord* record) {
    const QStringList& fields = parser.CurrentFields();
    for (int i = 0; i < fields.size() && i < table->FieldCount(); ++i)
        table->SetRecordValue(table->Fields(i)->Name(), fields[i], record);
}
