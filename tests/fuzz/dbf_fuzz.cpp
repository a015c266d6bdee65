/*
 * Writes the input to one .dbf file and reads it twice, first as a point layer through FuzzRead,
 * then directly through TKVRDbf.
 */
#include "ReadFuzz.h"

#include "data/KVRDbf.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    QString path = WriteFuzzFile(QStringLiteral("f.dbf"),
                                 QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // As a table of points (its first two columns as axes) and record by record.
    FuzzRead(path, sftDbase, QStringLiteral("X"), QStringLiteral("Y"));
    TKVRDataFields table;
    TKVRDbf dbf;
    dbf.SetDataFields(&table);
    try {
        dbf.Open(path);
        // Records count from 1, and the cap of 10000 bounds the time a header announcing a huge
        // count can take.
        for (qint64 n = 1; n <= dbf.RecordCount() && n <= 10000; ++n) {
            dbf.GoToRecord(n);
            auto* r = new TKVRDataRecord(table.Records());
            dbf.ReadRecord(r);
            for (int i = 0; i < int(dbf.Header().Fields.size()); ++i) dbf.ReadField(i);
        }
        dbf.Close();
    } catch (const Exception&) {
    }
    return 0;
}
