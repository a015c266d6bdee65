// The data-modifier codes each analysis dialog sends from its "Modifiers" page,
// driven through the main window's commands, and the dialogs that step aside
// while a modifier runs. The modifier openers are replaced by recording ones
// for the whole file.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <map>

#include "app/shell/MainFormUnit.h"
#include "app/shell/RecentFiles.h"
#include "app/support/SettingsGuard.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "support/ShellWindow.h"
#include "settings/ProgramIniFile.h"
#include "model/support/geometry_fixtures.h"

using namespace geofix;

namespace {

// The kind each opened modifier was asked for; -1: none opened.
int g_opened = -1;
QDialog* g_host = nullptr;
bool g_hostVisibleDuringRun = true;

void RecordOpeners() {
    for (int kind : {0, 1, 3})
        TFrameSelectedShapes::RegisterModifierOpener(kind, [kind](TFrameSelectedShapes&) -> std::unique_ptr<QDialog> {
            g_opened = kind;
            if (g_host) g_hostVisibleDuringRun = g_host->isVisible();
            return nullptr;
        });
}

struct Window : TShellEnv {
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDataModuleGlobal> dataModule;
    Window() {
        form = std::make_unique<TMainForm>(*store);
        dataModule = std::make_unique<TDataModuleGlobal>();
        form->ExecDialog = [](QDialog&) { return int(QDialog::Rejected); };
        form->show();
        EXPECT_TRUE(form->FormShow());
        auto* deer = new TKVRShapeList();
        deer->Name = QStringLiteral("deer");
        deer->ShapeType = stPoint;
        for (int i = 0; i < 12; ++i) AddPoint(*deer, i % 4, i / 4);
        deer->RecalcExtent();
        form->CurrentCanvas()->AddShapeList(deer);
        form->AddLayerToWindow(deer);
        RecordOpeners();
    }
};

QComboBox* ModifierList(QDialog& d) {
    for (QComboBox* c : d.findChildren<QComboBox*>())
        if (c->count() > 0 && c->itemText(0) == QStringLiteral("Stratify Data")) return c;
    return nullptr;
}

QPushButton* GoButton(QDialog& d) {
    const auto buttons = d.findChildren<QPushButton*>();
    for (QPushButton* b : buttons)
        if (b->text() == QStringLiteral(">>")) return b;
    return nullptr;
}

} // namespace

// Per dialog, the modifier each list entry opens: 0 stratify, 1 subset, 3 the
// file variables of the layer selected in the frame, -1 nothing.
TEST(ModifierCodes, EveryDialogSendsItsCodes) {
    Window w;
    const std::map<QString, std::vector<int>> expected = {
        {"Movements1Click", {0, 1, 3}},
        {"Regression1Click", {0, 1, 3}},
        {"DensityBinning1Click", {0, 1, 3, -1}},
        {"NearestNeighborDispersionClick", {0, 1, 3, -1}},
        {"RefinedNearestNeighborAnalysis1Click", {0, 1, 3, -1}},
        {"MinimumConvexPolygonClick", {0, 1, -1}},
        {"FrequencyEllipse1Click", {0, 1, -1}},
        {"HarmonicMean1Click", {0, 1, -1}},
        {"AdaptiveKernel1Click", {0, 1, -1}},
        {"VoroniDiagrams1Click", {0, 1, -1}},
        {"NeusMethod1Click", {0, 1, -1}},
        {"SpatialAggregation1Click", {0, 1, -1}},
        {"QuadrateFrequencies1Click", {0, 1, -1}},
        {"ScatteredQuadrats1Click", {0, 1, -1}},
        {"VarianceRatio1Click", {0, 1, -1}},
        {"Autocorrelation2Click", {0, 1, -1}},
        {"SpaceTime1Click", {0, 1, -1}},
        {"Autocorrelation1Click", {0, 1, -1}},
        {"RandomSample1Click", {0, 1, -1}},
        {"CreateBuffer1Click", {0, 1, -1}},
        {"CreateBuffer2Click", {0, 1, -1}},
    };
    std::map<QString, std::vector<int>> found;
    for (const TCommandRow& row : w.form->Commands()) {
        if (!row.Opener) continue;
        std::vector<int> codes;
        w.form->ExecDialog = [&](QDialog& d) {
            QComboBox* list = ModifierList(d);
            QPushButton* go = GoButton(d);
            if (!list || !go) return int(QDialog::Rejected);
            // The file-variables modifier works on the layer selected in the frame.
            if (auto* frame = d.findChild<TFrameSelectedShapes*>()) frame->KVRLegendList->SetItemIndex(0);
            for (int i = 0; i < list->count(); ++i) {
                list->setCurrentIndex(i);
                g_opened = -1;
                go->click();
                codes.push_back(g_opened);
            }
            d.hide();
            return int(QDialog::Rejected);
        };
        w.form->RunCommand(row.Name);
        if (!codes.empty()) found[row.Name] = codes;
    }
    for (const auto& [name, codes] : expected) {
        const auto it = found.find(name);
        ASSERT_NE(it, found.end()) << name.toStdString() << " offers no modifier list";
        EXPECT_EQ(it->second, codes) << name.toStdString();
    }
    EXPECT_EQ(found.size(), expected.size());
}

// ">>" on a modal dialog that steps aside: hidden while the modifier runs, then
// shown again, and still open (hiding must not end its modal loop).
TEST(ModifierCodes, DialogsStepAsideWhileTheModifierRuns) {
    Window w;
    for (const char* command : {"AdaptiveKernel1Click", "RandomSample1Click", "NeusMethod1Click"}) {
        bool stillOpen = false;
        bool visibleAfter = false;
        g_hostVisibleDuringRun = true;
        w.form->ExecDialog = [&](QDialog& d) {
            QTimer::singleShot(0, &d, [&] {
                QComboBox* list = ModifierList(d);
                QPushButton* go = GoButton(d);
                if (list && go) {
                    g_host = &d;
                    list->setCurrentIndex(0);
                    go->click();
                    g_host = nullptr;
                }
                // The modal loop has not been told to end: a later event still finds it open.
                QTimer::singleShot(0, &d, [&] {
                    stillOpen = true;
                    visibleAfter = d.isVisible();
                    d.reject();
                });
            });
            return d.exec();
        };
        g_opened = -1;
        w.form->RunCommand(QString::fromLatin1(command));
        EXPECT_EQ(g_opened, 0) << command;
        EXPECT_FALSE(g_hostVisibleDuringRun) << command;
        EXPECT_TRUE(stillOpen) << command;
        EXPECT_TRUE(visibleAfter) << command;
    }
}
