/*
 * Reads the input as a visual query file, turns it into a design, builds its SQL and writes the
 * design back, trapping if the written lines do not parse again. A refusal by the file reader or
 * the design ends the run early.
 */
#include "ReadFuzz.h"

#include "data/VisualQueryDesign.h"
#include "data/VisualQueryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QString path = WriteFuzzFile(QStringLiteral("f.vqf"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // The text reader is tried on its own; its refusal does not stop the run.
    try {
        ReadVisualQueryText(path);
    } catch (const EVisualQueryFileError&) {
    }
    TVisualQueryFile file;
    try {
        file = ReadVisualQueryFile(path);
    } catch (const EVisualQueryFileError& e) {
        if (e.Message().isEmpty()) __builtin_trap(); // a failure says why
        return 0;
    }
    // Every table "has" three fields; a design read writes back as a file that reads again.
    TVisualQueryDesign design;
    try {
        design.FromFile(file, [](const QString&) -> std::optional<std::pair<QStringList, QList<int>>> {
            return std::pair<QStringList, QList<int>>{{QStringLiteral("f"), QStringLiteral("PlotID"), QStringLiteral("Sex")}, {1, 3, 1}};
        });
    } catch (const EVisualQueryFileError&) {
        return 0;
    }
    QStringList sql;
    // A refused identifier leaves sql empty, and the design is still written back.
    try {
        sql = design.BuildSql(TSqlQuoter());
    } catch (const ESqlIdentifierError&) {
    }
    try {
        ParseVisualQueryFile(VisualQueryFileLines(design.ToFile(file.ConnectionString, sql)));
    } catch (const EVisualQueryFileError&) {
        __builtin_trap();
    }
    return 0;
}
