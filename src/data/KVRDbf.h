#pragma once
// Reads and writes dBase III/IV tables (".dbf") for an attribute table. Memo
// files are neither read nor written: memo columns are reported as not carried.
// Files are written through a temporary beside the target, which replaces the
// target only when the whole table was written.
#include "data/AtomicFileSet.h"
#include "data/DbfFormat.h"
#include "model/Exception.h"

#include <QFile>
#include <QStringList>
#include <memory>

class TKVRDataFields;
class TKVRDataField;
class TKVRDataRecord;
class QTextCodec;

OSTREL_DECLARE_ERROR(EDbfError, Exception)

class TKVRDbf {
public:
    TKVRDbf();
    ~TKVRDbf();
    TKVRDbf(const TKVRDbf&) = delete;
    TKVRDbf& operator=(const TKVRDbf&) = delete;

    TKVRDataFields* DataFields() const { return m_table; }
    // Closes the file and attaches Table (not owned).
    void SetDataFields(TKVRDataFields* table);

    // Writes the attached table's active view as FileName. Raises EDbfError on
    // failure; the old file is then unchanged.
    void SaveToFile(const QString& fileName);
    // Starts a new file: the columns are fitted to the attached table's records,
    // the header and descriptors written to a temporary. With Set, the caller
    // commits the temporary together with its other files; without, Close does.
    // An empty name gives false (and the message "File name not available.").
    bool CreateFile(const QString& fileName, TAtomicFileSet* set = nullptr);
    // Opens FileName for reading and makes the table's columns from it; raises
    // EDbfError when the file cannot be opened or is not a dBase III/IV table.
    // Texts are decoded in the code page a ".cpg" file beside it names, else in
    // the one of the header's language-driver byte, else in Windows-1252.
    void Open(const QString& fileName);
    // Ends reading or writing. A file being written gets its record count and
    // end mark; when it owns its temporary, the temporary replaces the target
    // (raising EDbfError when that fails).
    void Close();
    // Drops a file being written without touching the target.
    void Abandon();
    bool IsOpen() const { return m_reading || m_writing; }

    void ReadHeader();
    void AddFieldFromDescriptor(const Dbf::TDescriptor& descriptor);

    qint64 RecordCount() const { return m_header.RecordCount; }
    int RecordSize() const { return m_header.RecordLength; }
    qint64 RecNo() const { return m_recNo; }
    void GoToRecord(qint64 n);
    // Reads the current record into Record's cells.
    void ReadRecord(TKVRDataRecord* record);
    // One column of the current record as a value (Null when empty).
    QVariant ReadFieldByName(const QString& name);
    QVariant ReadField(int column);
    // Appends Record at the end of the file being written; raises EDbfError when a
    // value does not fit or is not of its column's type.
    void AppendRecord(TKVRDataRecord* record);

    static bool DbfDateToDateTime(const QString& text, double& value);
    static char FieldTypeChar(const TKVRDataField* column);

    // Problems that did not stop the work (memo columns, short files).
    const QStringList& Warnings() const { return m_warnings; }
    // The descriptors of the open file (reading) and the columns written.
    const Dbf::THeader& Header() const { return m_header; }
    const std::vector<Dbf::TColumn>& WrittenColumns() const { return m_columns; }
    const QStringList& DateColumns() const { return m_dateColumns; }

private:
    void RequireOpen() const;
    const char* RecordBytes(qint64 n, QByteArray& scratch) const;
    void FlushBuffer();

    std::unique_ptr<TKVRDataFields> m_ownTable;
    TKVRDataFields* m_table = nullptr;
    // Reading.
    bool m_reading = false;
    QFile m_file;
    const uchar* m_map = nullptr;
    qint64 m_size = 0;
    QByteArray m_bytes; // used when the file cannot be mapped
    Dbf::THeader m_header;
    std::vector<int> m_fieldOfDescriptor; // table column index per descriptor (-1 none)
    qint64 m_recNo = 1;
    bool m_positioned = false;
    QStringList m_dateColumns;
    QTextCodec* m_codec = nullptr; // of the texts being read; null: Windows-1252
    // Writing.
    bool m_writing = false;
    QString m_target;
    std::unique_ptr<TAtomicFileSet> m_ownSet;
    QFile m_out;
    QByteArray m_buffer;
    std::vector<Dbf::TColumn> m_columns;
    qint64 m_written = 0;
    QStringList m_warnings;
};
