// Projection files (.prj) beside shapefiles: well-known text of any depth and
// any parameters. What reads must convert a point without a crash, and must
// write back as text that reads again.
#include "FuzzInput.h"

#include "coords/ProjectionsUnit.h"
#include "model/ErrorReporter.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QString path = WriteFuzzFile(QStringLiteral("f.prj"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    TRecordingScope messages;
    std::unique_ptr<TKVRProjection> projection;
    if (!ReadProjectionFile(projection, path)) {
        if (projection) __builtin_trap();                      // nothing read leaves nothing
        if (messages.Messages().isEmpty()) __builtin_trap();   // and says why
        return 0;
    }
    if (!projection) __builtin_trap();
    // A point near the middle of most zones, forward and back.
    projection->Lambda = 0.2;
    projection->Phi = 0.7;
    if (projection->ConvertForward() && std::isfinite(projection->X) && std::isfinite(projection->Y))
        projection->ConvertInverse();
    if (const std::optional<QString> wkt = ProjectionToWkt(*projection)) {
        try {
            TKVRProjectionInfo().ReadText(*wkt);
        } catch (const EProjectionFileError&) {
            __builtin_trap();  // what is written must read again
        }
    }
    return 0;
}
