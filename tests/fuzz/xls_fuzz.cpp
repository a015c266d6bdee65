#include "ReadFuzz.h"

#include "data/XLSFormat.h"
#include "data/XLSTable.h"
#include "model/DataFields.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    QString path = WriteFuzzFile(QStringLiteral("f.xls"),
                                 QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Into a table, as the workbook import does, and the header names alone.
    TKVRDataFields table;
    TWorkbookImport import(&table);
    if (!import.Read(path) && import.Error().isEmpty()) __builtin_trap(); // a failure always says why
    QStringList names;
    TXLSRead reader;
    reader.ReadHeaderNames(path, names);
    return 0;
}
