// The nearest-neighbour and simulated-data commands of the main window: the
// two analysis windows open through the command table bound to the current
// canvas, and "Simulated Data" keeps one window beside the main window.
#include <QDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/ShellUserFiles.h"
#include "settings/ProgramIniFile.h"
#include "app/shell/MainFormUnit.h"
#include "app/shell/RecentFiles.h"
#include "app/support/SettingsGuard.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/GISImage.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "spatialstats/ui/NearestNeighborForms.h"
#include "spatialstats/ui/SimulatedDataForm.h"

namespace {

// The recording reporter is installed by the first member's initialiser, before the main window is
// built, so reports made during start-up reach it too. The window is built on the base's store,
// and the base is destroyed after the members.
struct NNShell : TShellUserFiles {
    std::unique_ptr<TErrorReporter> previous = SetErrorReporter(std::make_unique<TRecordingReporter>());
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDataModuleGlobal> dataModule;
    NNShell() {
        form = std::make_unique<TMainForm>(*store);
        dataModule = std::make_unique<TDataModuleGlobal>();
        form->show();
        form->FormShow();
    }
    // The window goes first, while the recorder is still installed, so what it reports on closing
    // does not reach the restored reporter.
    ~NNShell() {
        form.reset();
        SetErrorReporter(std::move(previous));
    }
};

TEST(NearestNeighborCommands, AnalysisWindowsOpenOnTheCurrentCanvas) {
    NNShell w;
    auto* points = new TKVRShapeList();
    points->Name = QStringLiteral("nests");
    points->ShapeType = stPoint;
    // Gives (0,0), (1,1), (2,4), (3,9) and (4,16); the extent is computed once the last is in.
    for (int i = 0; i < 5; ++i) static_cast<TKVRPointShape*>(points->NewShape())->SetPointXY(i, i * i);
    points->RecalcExtent();
    w.form->GISImage1->AddShapeList(points);
    QStringList opened;
    // Both windows pass the cast to their common base, so the class name is recorded to tell them
    // apart. A window on another canvas or without a help callback leaves no entry, and the list
    // comparison at the end fails.
    w.form->ExecDialog = [&](QDialog& d) {
        auto* nn = dynamic_cast<TNearestNeighborFormBase*>(&d);
        if (nn && nn->FrameSelectedShapes->Canvas() == w.form->GISImage1 && nn->FrameSelectedShapes->RYNOnHelp)
            opened << QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    };
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("NearestNeighborDispersionClick")));
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("RefinedNearestNeighborAnalysis1Click")));
    EXPECT_EQ(opened, (QStringList{"TFormNearestNeigbhorDispersion", "TFormNearestNeigbhorRefined"}));
}

TEST(NearestNeighborCommands, SimulatedDataKeepsOneWindow) {
    NNShell w;
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("SimulatedData1Click")));
    // Goes null if the window is destroyed, so the later comparison with data() fails if a new
    // window has replaced it.
    QPointer<TSimulatedDataForm> window = w.form->SimulatedDataWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->Image(), w.form->GISImage1);
    window->close();
    // Closing may only hide the window: the second run must show the same object again.
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("SimulatedData1Click")));
    EXPECT_EQ(w.form->SimulatedDataWindow(), window.data());
    EXPECT_TRUE(window->isVisible());
    window->close();
}

} // namespace
