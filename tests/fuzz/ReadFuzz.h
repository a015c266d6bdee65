#pragma once
// Reads a file through the overlay reader/writer into a fresh layer, as the
// program does; any problem must end in the error list, never a crash.
#include "FuzzInput.h"
#include "data/GISReadWrite.h"
#include "model/GISShapeList.h"

inline void FuzzRead(const QString& path, TKVRShapeFileType type, const QString& x = {}, const QString& y = {}) {
    TKVRShapeList layer;
    TKVRGISReadWrite rw;
    rw.SetFileType(type);
    rw.ImportFileName = path;
    rw.XAxisVariable = x;
    rw.YAxisVariable = y;
    rw.SetShapeList(&layer);
    bool failed = rw.Read();
    if (failed && layer.ShapeCount() != 0) __builtin_trap(); // a failed read leaves no layer
    if (failed && rw.Errors().isEmpty()) __builtin_trap();   // and always says why
}

#include <QGuiApplication>

// Layers carry fonts and colours, so a (screen-less) GUI application must exist.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}
