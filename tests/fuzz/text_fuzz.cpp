#include "ReadFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    QString path = WriteFuzzFile(QStringLiteral("f.txt"),
                                 QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    FuzzRead(path, sftText);                                        // axes found by hemisphere letters
    FuzzRead(path, sftText, QStringLiteral("X"), QStringLiteral("Y")); // a header with given axes
    return 0;
}
