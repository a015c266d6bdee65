// The script engine on arbitrary text: compiling never crashes, and a program
// that compiles runs to its end, an error, or the step limit (with the
// function library registered and a small array limit).
#include <QString>

#include "spatialstats/ScriptLibrary.h"
#include "spatialstats/script/ScriptEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static script::TScriptEngine engine;
    static TScriptLibrary library;
    static bool registered = [] {
        library.MaxRefusals = 1000;
        library.Register(engine);
        engine.StepLimit = 200000;
        engine.ArrayLimit = 1 << 16;
        return true;
    }();
    (void)registered;
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (engine.Compile(source)) engine.Run();
    return 0;
}
