/*
 * Splits the input into .shp, .shx and .dbf parts, and writes the side files before FuzzRead
 * starts.
 */
#include "ReadFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    QList<QByteArray> parts = SplitFuzzInput(data, size, 3);
    WriteFuzzFile(QStringLiteral("f.shx"), parts[1]);
    WriteFuzzFile(QStringLiteral("f.dbf"), parts[2]);
    FuzzRead(WriteFuzzFile(QStringLiteral("f.shp"), parts[0]), sftShapeFile);
    return 0;
}
