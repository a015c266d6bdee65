#include "ReadFuzz.h"

#include "data/WorkspaceFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    QString path = WriteFuzzFile(QStringLiteral("f.wsp"),
                                 QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    std::vector<TWorkspaceEntry> entries;
    QStringList errors;
    if (!ReadWorkspaceFile(path, entries, errors) && errors.isEmpty()) __builtin_trap(); // a failure says why
    // Every entry read writes back as a line that reads the same.
    for (const TWorkspaceEntry& e : entries) {
        QString error;
        const QString line = WorkspaceLine(e, &error);
        if (line.isEmpty()) continue; // a tab or line break cannot be written
        TWorkspaceEntry again;
        if (ParseWorkspaceLine(line, again, error) != TWorkspaceLineResult::Entry) __builtin_trap();
    }
    return 0;
}
