#pragma once
// Canvases and a recording reporter for the display tests.
#include "display/ui/GISImage.h"
#include "model/ErrorReporter.h"

#include <memory>

// A canvas without border, so its client area is its size, on a white background.
inline std::unique_ptr<TKVRGISImage> MakeCanvas(int w = 200, int h = 100) {
    auto canvas = std::make_unique<TKVRGISImage>();
    canvas->SetBorderStyle(bsNone);
    canvas->resize(w, h);
    canvas->SetColor(0xFFFFFF);
    return canvas;
}

// Records reported messages while alive.
using ReporterScope = TRecordingScope;
