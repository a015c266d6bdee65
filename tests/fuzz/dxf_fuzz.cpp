/*
 * Writes the input to a .dxf file and imports it through FuzzRead.
 */
#include "ReadFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    FuzzRead(WriteFuzzFile(QStringLiteral("f.dxf"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))),
             sftDXF);
    return 0;
}
