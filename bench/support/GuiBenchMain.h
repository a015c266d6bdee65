#pragma once
// Benchmarks that paint or load fonts need a Qt application; this runs the
// registered benchmarks under an offscreen one.
#include <QByteArray>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

inline int RunBenchmarksWithGuiApp(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
