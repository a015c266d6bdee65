// The ostrel program: starts the application shell. Until the main window's
// menus exist, it shows one map canvas with the overlay files named on the
// command line, and under it the attribute grid of the active layer.
#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QMainWindow>
#include <QSplitter>
#include <QTimer>

#include <memory>
#include <vector>

#include "app/ui/MessageBoxReporter.h"
#include "data/GISReadWrite.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/KVRLegend.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"

namespace {

// Reads each overlay file onto the canvas; a file that fails to read leaves no layer.
void OpenOverlays(const QStringList& files, TKVRGISImage* canvas, std::vector<std::unique_ptr<TKVRShapeList>>& layers) {
    TKVRGISReadWrite reader;
    reader.ImageCanvas = canvas;
    for (const QString& file : files) {
        const TKVRShapeFileType type = FileTypeOfName(file);
        if (type != sftShapeFile && type != sftDXF && type != sftMapInfo) {
            ReportError(QStringLiteral("%1 is not an overlay file (.shp, .dxf or .mif).").arg(file));
            continue;
        }
        auto layer = std::make_unique<TKVRShapeList>();
        layer->Name = QFileInfo(file).completeBaseName();
        reader.SetFileType(type);
        reader.ImportFileName = file;
        reader.SetShapeList(layer.get());
        if (!reader.Read()) layers.push_back(std::move(layer));
    }
    reader.SetShapeList(nullptr);
    if (layers.empty()) return;
    canvas->ZoomLevel = 0;
    canvas->RecalculateExtent();
}

} // namespace

int main(int argc, char* argv[]) {
    RandomGenerator::SeedFromClock();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    InstallMessageBoxReporter();
    std::vector<std::unique_ptr<TKVRShapeList>> layers;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ostrel (the main window's menus are not built yet)"));
    // The canvas above, the attribute grid of its active layer below.
    auto* split = new QSplitter(Qt::Vertical, &window);
    auto* canvas = new TKVRGISImage(split);
    auto* grid = new TKVRDataGrid(split);
    grid->SetFixedColDisplay(fdFromFile);
    grid->SetColorEven(clInfoBk);
    grid->SetColorEvenRows(true);
    grid->FocusCell().SetBoundary(true);
    canvas->SetDataGrid(grid);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    window.setCentralWidget(split);
    // The legend beside the canvas.
    auto* legendDock = new QDockWidget(QStringLiteral("Legend"), &window);
    legendDock->setObjectName(QStringLiteral("LegendDock"));
    auto* legend = new TKVRLegend(legendDock);
    legend->SetCheckMark(cmBlack);
    legendDock->setWidget(legend);
    window.addDockWidget(Qt::LeftDockWidgetArea, legendDock);
    canvas->SetLegend(legend);
    window.resize(800, 600);
    window.resizeDocks({legendDock}, {200}, Qt::Horizontal);
    window.show();
    const QStringList files = QApplication::arguments().mid(1);
    QTimer::singleShot(0, canvas, [&files, canvas, &layers] { OpenOverlays(files, canvas, layers); });
    return app.exec();
}
