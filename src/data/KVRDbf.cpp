/*
 * Reads and writes dBase tables for a set of fields and records that it owns or is handed. Writing
 * goes CreateFile, AppendRecord for each row, then Close: rows gather in a buffer, move to a
 * temporary file, and reach the target when the file set commits. Reading goes Open, GoToRecord,
 * then ReadRecord or ReadField, over a memory map or, failing that, a copy of the file in memory.
 * A writer that is destroyed or given other fields before Close loses what it wrote.
 */
#include "data/KVRDbf.h"

#include "model/DataFields.h"
#include "model/ErrorReporter.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

TKVRDbf::TKVRDbf() : m_ownTable(std::make_unique<TKVRDataFields>()), m_table(m_ownTable.get()) {}

TKVRDbf::~TKVRDbf() { Abandon(); }

// Ends an open file first, because its columns hold cell indexes of the old table. The new table
// is not owned and must stay alive while it is set here. After a null table, CreateFile and Open
// throw until another one is set.
void TKVRDbf::SetDataFields(TKVRDataFields* table) {
    if (IsOpen()) {
        if (m_writing)
            Abandon();
        else
            Close();
    }
    m_ownTable.reset();
    m_table = table;
    m_dateColumns.clear();
    if (!table) return;
    for (int i = 0; i < table->FieldCount(); ++i) {
        TKVRDataField* f = table->Fields(i);
        if (f->FieldType() == ftDate) m_dateColumns << f->Name();
        if (f->FieldType() == ftDateTime) f->SetWidth(25);
    }
}

void TKVRDbf::RequireOpen() const {
    if (!IsOpen()) throw EDbfError(QStringLiteral("DBase file is not open."));
}

void TKVRDbf::SaveToFile(const QString& fileName) {
    if (!CreateFile(fileName)) throw EDbfError(QStringLiteral("File name not available."));
    try {
        TKVRRecords* records = m_table->Records();
        for (TKVRDataRecord* r : records->ActiveList()) AppendRecord(r);
        Close();
    } catch (...) {
        Abandon();
        throw;
    }
}

// Settles the columns and opens the temporaries. Without a caller's set, Close commits the own
// one; with a caller's set, Close only finishes the temporary and the commit is left to the
// caller. m_writing is set last, so a failed attempt does not count as an open file.
bool TKVRDbf::CreateFile(const QString& fileName, TAtomicFileSet* set) {
    m_dateColumns.clear();
    if (fileName.isEmpty()) {
        ReportError(QStringLiteral("File name not available."));
        return false;
    }
    if (m_writing) Abandon();
    if (m_reading) Close();
    if (!m_table) throw EDbfError(QStringLiteral("No DataField class is assigned."));
    m_warnings.clear();
    m_columns.clear();
    // One effective width per column, fitted to the values so nothing is cut.
    for (int i = 0; i < m_table->FieldCount(); ++i) {
        TKVRDataField* f = m_table->Fields(i);
        if (!f->Visible) continue;
        Dbf::TColumn c;
        if (!Dbf::ColumnFor(f->FieldType(), f->Width(), f->Decimals, c)) {
            m_warnings << QStringLiteral("Column \"%1\" is not carried: dBase files hold no memo or picture data.")
                              .arg(f->Name());
            continue;
        }
        c.Name = Dbf::DescriptorName(f->Name());
        c.Source = f->Index();
        // Widths must be final before the header is built, so they are taken from the rows now in
        // the active list; rows appended later are written at these widths.
        for (TKVRDataRecord* r : m_table->Records()->ActiveList()) {
            if (!Dbf::WidenToFitCell(c, r->CellBytes(c.Source)))
                throw EDbfError(QStringLiteral("The value \"%1\" of column \"%2\" is longer than a dBase column can hold.")
                                    .arg(r->GetRawValue(c.Source).left(40), f->Name()));
        }
        if (f->FieldType() == ftDate) m_dateColumns << f->Name();
        m_columns.push_back(c);
    }
    Dbf::MakeNamesUnique(m_columns);
    QByteArray header;
    QString error;
    // The record count goes in as 0 and is overwritten by Close, when the number of rows is known.
    if (!Dbf::AppendHeader(header, m_columns, 0, QDate::currentDate(), error)) throw EDbfError(error);

    m_target = QFileInfo(fileName).absoluteFilePath();
    TAtomicFileSet* useSet = set;
    if (!useSet) {
        m_ownSet = std::make_unique<TAtomicFileSet>();
        useSet = m_ownSet.get();
    }
    // Every failure takes its reason before the own file set (and the temporaries
    // it made) goes away.
    auto fail = [&](QString why) { // a copy: Why may live in the set freed here
        m_out.close();
        m_ownSet.reset();
        throw EDbfError(why);
    };
    const QString temp = useSet->TempFor(m_target);
    if (temp.isEmpty()) fail(useSet->Error());
    m_out.setFileName(temp);
    if (!m_out.open(QIODevice::ReadWrite | QIODevice::Truncate))
        fail(QStringLiteral("Can not create \"%1\": %2").arg(QDir::toNativeSeparators(m_target), m_out.errorString()));
    // The code-page file beside the table, replaced together with it.
    const QFileInfo target(m_target);
    // completeBaseName drops only the last suffix, so "roads.old.dbf" gets "roads.old.cpg". Open
    // builds the name the same way.
    const QString cpgName = target.path() + QLatin1Char('/') + target.completeBaseName() + QStringLiteral(".cpg");
    const QString cpgTemp = useSet->TempFor(cpgName);
    if (cpgTemp.isEmpty()) fail(useSet->Error());
    QFile cpg(cpgTemp);
    // The flush is checked here because the destructor of QFile cannot report a failed write.
    // sizeof counts the terminating zero, hence the 1 taken off.
    if (!cpg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        cpg.write(Dbf::CodePageText) != qint64(sizeof(Dbf::CodePageText) - 1) || !cpg.flush())
        fail(QStringLiteral("Can not write \"%1\": %2").arg(QDir::toNativeSeparators(cpgName), cpg.errorString()));
    m_buffer = header;
    m_written = 0;
    m_writing = true;
    m_header = Dbf::THeader();
    m_header.HeaderLength = int(header.size());
    m_header.RecordLength = Dbf::RecordLength(m_columns);
    return true;
}

void TKVRDbf::FlushBuffer() {
    if (m_buffer.isEmpty()) return;
    if (m_out.write(m_buffer) != m_buffer.size())
        throw EDbfError(QStringLiteral("Can not write \"%1\": %2").arg(QFileInfo(m_target).fileName(), m_out.errorString()));
    m_buffer.clear();
}

void TKVRDbf::AppendRecord(TKVRDataRecord* record) {
    if (!m_writing) throw EDbfError(QStringLiteral("DBase file is not open."));
    const qsizetype start = m_buffer.size();
    // A null record gives a row of empty cells that is not marked as deleted.
    m_buffer.append(record && record->IsDeleted() ? '*' : ' ');
    QString error;
    for (const Dbf::TColumn& c : m_columns) {
        if (!Dbf::AppendCell(m_buffer, c, record ? record->CellBytes(c.Source) : std::string_view(), error)) {
            // The half-built row is cut off again, so the buffer holds whole records and still
            // agrees with m_written.
            m_buffer.truncate(start);
            throw EDbfError(error);
        }
    }
    ++m_written;
    // 1 << 20 is 1048576 bytes: rows go out in blocks of just over 1 MiB, and the remainder waits
    // for Close.
    if (m_buffer.size() > (1 << 20)) FlushBuffer();
}

// Drops an unfinished write without touching the target. Only the own file set is discarded; a set
// passed to CreateFile remains the caller's to discard.
void TKVRDbf::Abandon() {
    if (m_writing) {
        m_out.close();
        m_buffer.clear();
        m_writing = false;
        if (m_ownSet) m_ownSet->Discard();
        m_ownSet.reset();
    }
    if (m_reading) Close();
}

void TKVRDbf::Close() {
    m_dateColumns.clear();
    if (m_reading) {
        m_codec = nullptr;
        if (m_map) m_file.unmap(const_cast<uchar*>(m_map));
        m_map = nullptr;
        m_bytes.clear();
        m_file.close();
        m_reading = false;
        m_positioned = false;
    }
    if (m_writing) {
        try {
            // The end-of-file mark follows the last record. It has to be flushed before the seek
            // below, or the buffered rows would land behind the count.
            m_buffer.append(char(0x1A));
            FlushBuffer();
            // The record count at offset 4.
            QByteArray count(4, '\0');
            // Lowest byte first: 70000 records, 0x11170, are stored as the hexadecimal bytes 70 11
            // 01 00.
            count[0] = char(m_written & 0xFF);
            count[1] = char((m_written >> 8) & 0xFF);
            count[2] = char((m_written >> 16) & 0xFF);
            count[3] = char((m_written >> 24) & 0xFF);
            if (!m_out.seek(4) || m_out.write(count) != 4 || !m_out.flush())
                throw EDbfError(QStringLiteral("Can not write \"%1\": %2").arg(QFileInfo(m_target).fileName(), m_out.errorString()));
            m_out.close();
            // Cleared before the commit, so that after a failed commit the Abandon in the handler
            // has no write left to undo.
            m_writing = false;
            if (m_ownSet) {
                bool ok = m_ownSet->Commit();
                QString why = m_ownSet->Error();
                m_ownSet.reset();
                if (!ok) throw EDbfError(why);
            }
        } catch (...) {
            Abandon();
            throw;
        }
    }
}

void TKVRDbf::Open(const QString& fileName) {
    if (m_writing) Abandon();
    Close();
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::ReadOnly))
        throw EDbfError(QStringLiteral("Cannot open file \"%1\". %2").arg(QFileInfo(fileName).fileName(), m_file.errorString()));
    m_size = m_file.size();
    m_map = m_size > 0 ? m_file.map(0, m_size) : nullptr;
    // When mapping fails the whole file is read instead, and m_size becomes the number of bytes
    // really obtained, which RecordBytes relies on.
    if (!m_map && m_size > 0) {
        m_bytes = m_file.readAll();
        m_size = m_bytes.size();
    }
    // Close releases the map and the file only while m_reading is set, so it is set before
    // anything below can throw.
    m_reading = true;
    try {
        ReadHeader();
        m_codec = Dbf::CodecForLanguageDriver(m_header.LanguageDriver);
        const QFileInfo info(fileName);
        // A code-page file overrides the language driver of the header. The first spelling that
        // opens decides; an unknown page keeps the driver's codec and adds a warning. This comes
        // after ReadHeader, which clears the warnings.
        for (const char* suffix : {".cpg", ".CPG"}) {
            QFile cpg(info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(suffix));
            if (!cpg.open(QIODevice::ReadOnly)) continue;
            const QString page = QString::fromLatin1(cpg.read(64)).trimmed();
            if (QTextCodec* codec = Dbf::CodecForCodePage(page))
                m_codec = codec;
            else
                m_warnings << QStringLiteral("The code page \"%1\" named by \"%2\" is not known; the texts are read as %3.")
                                  .arg(page, QFileInfo(cpg.fileName()).fileName(),
                                       m_codec ? QString::fromLatin1(m_codec->name()) : QStringLiteral("Windows-1252"));
            break;
        }
        // A table without records gets through as well, since GoToRecord checks the range only
        // when the count is above 0.
        GoToRecord(1);
    } catch (...) {
        Close();
        throw;
    }
}

void TKVRDbf::ReadHeader() {
    if (!m_table) throw EDbfError(QStringLiteral("No DataField class is assigned."));
    RequireOpen();
    m_table->ClearFields();
    m_warnings.clear();
    const uchar* data = m_map ? m_map : reinterpret_cast<const uchar*>(m_bytes.constData());
    QString error;
    if (!Dbf::ParseHeader(data, std::size_t(m_size), m_size, m_header, error, m_warnings)) {
        Close();
        throw EDbfError(error);
    }
    m_fieldOfDescriptor.clear();
    m_dateColumns.clear();
    for (const Dbf::TDescriptor& d : m_header.Fields) {
        AddFieldFromDescriptor(d);
        TKVRDataField* last = m_table->LastField();
        // Maps each descriptor to the cell it fills; ReadRecord skips a column marked -1.
        m_fieldOfDescriptor.push_back(last ? last->Index() : -1);
        if (d.Type == 'D' && last) m_dateColumns << last->Name();
    }
}

void TKVRDbf::AddFieldFromDescriptor(const Dbf::TDescriptor& d) {
    QString name = d.Name.isEmpty() ? QStringLiteral("FIELD") : d.Name;
    // A repeated name, or a second nameless column, is renamed in the table only. ReadFieldByName
    // goes on searching the names held in the header, where the first match wins.
    if (m_table->FieldByName(name)) name = m_table->UniqueFieldName(name, 10);
    auto* f = new TKVRDataField(m_table);
    f->SetName(name);
    f->SetFieldType(std::uint8_t(d.FieldType()));
    switch (d.Type) {
    case 'C': f->SetWidth(d.Width); break;
    case 'D': f->SetWidth(d.Width); break;
    case 'F':
    case 'N':
        f->SetWidth(d.Width);
        f->Decimals = d.Decimals;
        break;
    case 'L': f->SetWidth(d.Width); break;
    case 'M': f->SetWidth(10); break;
    default: f->SetWidth(d.Width); break;
    }
    f->HeadingWidth = int(name.size());
}

void TKVRDbf::GoToRecord(qint64 n) {
    // Cleared first, so a refused number leaves no valid position, although m_recNo keeps its old
    // value.
    m_positioned = false;
    if ((n < 1 || n > m_header.RecordCount) && m_header.RecordCount > 0)
        throw EDbfError(QStringLiteral("Record out of range."));
    if (!m_reading) return;
    m_recNo = n;
    m_positioned = true;
}

const char* TKVRDbf::RecordBytes(qint64 n, QByteArray& scratch) const {
    const char* data = m_map ? reinterpret_cast<const char*>(m_map) : m_bytes.constData();
    // Records count from 1. With a header of 97 bytes and records of 20, record 3 starts at 97 + 2
    // * 20 = 137; if the file ends at 150, 13 bytes are copied and 7 stay blank. The result may
    // then point into scratch, which must outlive its use.
    qint64 pos = qint64(m_header.HeaderLength) + (n - 1) * m_header.RecordLength;
    qint64 available = m_size - pos;
    if (available >= m_header.RecordLength) return data + pos;
    // A file cut off inside a record: the missing bytes read as blanks.
    scratch = QByteArray(m_header.RecordLength, ' ');
    if (available > 0) std::memcpy(scratch.data(), data + pos, std::size_t(available));
    return scratch.constData();
}

void TKVRDbf::ReadRecord(TKVRDataRecord* record) {
    RequireOpen();
    if (!m_reading || !record || m_recNo > m_header.RecordCount || m_recNo < 1) return;
    QByteArray scratch;
    const char* bytes = RecordBytes(m_recNo, scratch);
    record->SetDeleted(bytes[0] == '*');
    for (std::size_t i = 0; i < m_header.Fields.size(); ++i) {
        int cell = m_fieldOfDescriptor[i];
        if (cell < 0) continue;
        const Dbf::TDescriptor& d = m_header.Fields[i];
        // The 1 steps over the deletion mark that precedes the cells of each record.
        record->SetRawValue(cell, Dbf::CellText(d, bytes + 1 + d.Offset, m_codec));
    }
}

QVariant TKVRDbf::ReadFieldByName(const QString& name) {
    for (std::size_t i = 0; i < m_header.Fields.size(); ++i)
        if (m_header.Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0) return ReadField(int(i));
    return {};
}

// The column counts the file's descriptors from 0, not the table's fields. An empty cell gives an
// invalid QVariant, which keeps a blank number apart from 0.
QVariant TKVRDbf::ReadField(int column) {
    RequireOpen();
    if (!m_reading || column < 0 || column >= int(m_header.Fields.size())) return {};
    GoToRecord(m_recNo);
    QByteArray scratch;
    const char* bytes = RecordBytes(m_recNo, scratch);
    const Dbf::TDescriptor& d = m_header.Fields[std::size_t(column)];
    QString text = Dbf::CellText(d, bytes + 1 + d.Offset, m_codec);
    if (text.isEmpty()) return {};
    switch (d.FieldType()) {
    case ftInteger: return text.toLongLong();
    case ftFloat: return text.toDouble();
    case ftBoolean: return text == QLatin1String("T") ? 1 : 0;
    case ftDate: return QDateTime(Dbf::SerialToDate(text.toLongLong()), QTime(0, 0), Qt::UTC);
    default: return text;
    }
}

// Takes year, month and day from fixed places: "20240229" is 29 February 2024. A zero part, as in
// "00000000", succeeds with 0 for no date. Blank text, "2024" alone or "20230229" return false and
// leave the value untouched.
bool TKVRDbf::DbfDateToDateTime(const QString& text, double& value) {
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool oy, om, od;
    int y = t.mid(0, 4).toInt(&oy), m = t.mid(4, 2).toInt(&om), d = t.mid(6, 2).toInt(&od);
    if (!oy || !om || !od) return false;
    if (y == 0 || m == 0 || d == 0) {
        value = 0;
        return true;
    }
    QDate date(y, m, d);
    if (!date.isValid()) return false;
    value = double(Dbf::DateToSerial(date));
    return true;
}

// Gives 'M' for a null column and for types that ColumnFor refuses, the ones CreateFile leaves out
// with a warning.
char TKVRDbf::FieldTypeChar(const TKVRDataField* column) {
    Dbf::TColumn c;
    if (!column || !Dbf::ColumnFor(column->FieldType(), column->Width(), column->Decimals, c)) return 'M';
    return c.Type;
}
