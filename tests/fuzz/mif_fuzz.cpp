/*
 * Splits the input into .mif and .mid parts and imports them as one layer.
 */
#include "ReadFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    QList<QByteArray> parts = SplitFuzzInput(data, size, 2);
    WriteFuzzFile(QStringLiteral("f.mid"), parts[1]);
    FuzzRead(WriteFuzzFile(QStringLiteral("f.mif"), parts[0]), sftMapInfo);
    return 0;
}
