// Enter and Escape in the analysis dialogs, opened through the main window's
// commands with a point, a line and a polygon layer on the canvas, driven by
// real key events sent to the focused control while the dialog runs modally:
// Enter presses Calculate while it is enabled and nothing while it is
// disabled, from any control (also a focused Help, Close or side button), and
// never asks for help; Escape closes the dialog with Cancel. The windows that
// stay open beside the main window close by Escape.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "app/shell/MainFormUnit.h"
#include "app/shell/ShellForms.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/OverlayDataForm.h"
#include "data/ui/ShapeListTools.h"
#include "display/ui/FrameDataGrid.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "spatialstats/ui/SimulatedDataForm.h"
#include "model/GISShapeList.h"
#include "support/ShellWindow.h"
#include "model/support/geometry_fixtures.h"

using namespace geofix;

namespace {

struct Window : TShellEnv {
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDataModuleGlobal> dataModule;
    QStringList helps;
    Window() {
        form = std::make_unique<TMainForm>(*store);
        dataModule = std::make_unique<TDataModuleGlobal>();
        form->ExecDialog = [](QDialog&) { return int(QDialog::Rejected); };
        form->HelpRequested = [this](const QString& topic) { helps << topic; };
        form->show();
        EXPECT_TRUE(form->FormShow());
        auto* points = new TKVRShapeList();
        points->Name = QStringLiteral("deer");
        points->ShapeType = stPoint;
        AddColumn(*points, "weight", ftFloat)->AnalysisTag = 1;
        for (int i = 0; i < 12; ++i)
            SetCell(*points, AddPoint(*points, i % 4 * 10.0 + i * 0.7, i / 4 * 10.0 + i % 3), "weight",
                    QString::number(40 + i));
        auto* lines = new TKVRShapeList();
        lines->Name = QStringLiteral("roads");
        lines->ShapeType = stLine;
        AddLine(*lines, {{{0, 0}, {40, 30}}, {{0, 30}, {40, 0}}});
        auto* polygons = new TKVRShapeList();
        polygons->Name = QStringLiteral("habitat");
        polygons->ShapeType = stPolygon;
        AddPolygon(*polygons, {Box(-5, -5, 20, 35)});
        AddPolygon(*polygons, {Box(20, -5, 45, 35)});
        for (TKVRShapeList* layer : {points, lines, polygons}) {
            layer->RecalcExtent();
            form->CurrentCanvas()->AddShapeList(layer);
            form->AddLayerToWindow(layer);
        }
    }
};

// The dialog's Calculate: its frame's, else its own "Calc&ulate".
QPushButton* CalculateOf(QDialog& d) {
    if (auto* frame = d.findChild<TFrameSelectedShapes*>(); frame && frame->window() == &d) return frame->CalculateButton;
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->window() == &d && b->text() == QStringLiteral("Calc&ulate")) return b;
    return nullptr;
}

QWidget* Focused(QWidget& window) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return nullptr;
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == &window ? focus : nullptr;
}

struct Outcome {
    bool driven = false;
    bool startsDisabled = false;
    int clicksWhileDisabled = 0;
    int clicksByEnter = 0;
    int clicksFromButtons = 0;
    int buttonsTried = 0;
    bool closedByEnter = false;
    QStringList messages;
    int result = -2;
    QString trouble;
};

// Drives the dialog while its modal loop runs, then presses Escape.
void Drive(QDialog& d, Outcome& out, TRecordingScope& recording) {
    recording.Get().Clear();
    QPushButton* calc = CalculateOf(d);
    QWidget* focus = Focused(d);
    if (!calc || !focus) {
        out.trouble = !calc ? QStringLiteral("no Calculate") : QStringLiteral("no focused control");
        d.reject();
        return;
    }
    out.driven = true;
    // The run itself is not wanted here, only that Enter presses the button.
    QObject::disconnect(calc, &QPushButton::clicked, nullptr, nullptr);
    int clicks = 0;
    QObject::connect(calc, &QPushButton::clicked, &d, [&clicks] { ++clicks; });

    out.startsDisabled = !calc->isEnabled();
    if (out.startsDisabled) {
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        out.clicksWhileDisabled = clicks;
        if (!d.isVisible()) {
            out.closedByEnter = true;
            return;
        }
    }
    // Tick every listed layer; where Calculate asks for more than a ticked
    // layer (a region, a base layer), it is enabled as that set-up would.
    if (auto* frame = d.findChild<TFrameSelectedShapes*>(); frame && frame->window() == &d && !frame->CheckBoxSelectAll->isChecked())
        frame->CheckBoxSelectAll->click();
    if (!calc->isEnabled()) calc->setEnabled(true);
    clicks = 0;
    focus->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    out.clicksByEnter = clicks;
    // Enter on a focused push button of the dialog is Calculate's too.
    clicks = 0;
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        if (b == calc || b->window() != &d || !b->isVisible() || !b->isEnabled() || b->focusPolicy() == Qt::NoFocus) continue;
        b->setFocus();
        if (QApplication::focusWidget() != b) continue;
        ++out.buttonsTried;
        QTest::keyClick(b, Qt::Key_Return);
        if (!d.isVisible()) {
            out.closedByEnter = true;
            out.trouble = QStringLiteral("Enter on \"%1\" closed the dialog").arg(b->text());
            return;
        }
    }
    out.clicksFromButtons = clicks;
    out.messages = recording.Messages();
    focus->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Left open by Escape: closed here so that the table goes on.
    QTimer::singleShot(0, &d, [&d, &out] {
        if (d.isVisible()) {
            out.trouble = QStringLiteral("Escape left the dialog open");
            d.reject();
        }
    });
}

struct Row {
    const char* command;
    bool alwaysEnabled; // Calculate has no disabled state
};

} // namespace

// Every analysis dialog with a Calculate, and every other dialog whose Calculate
// the keys are documented for (labels' "&Apply", the overlay tools, the overlay
// summary, the projection conversion).
TEST(DialogKeys, EnterRunsCalculateOnlyWhileEnabledAndEscapeCancels) {
    Window w;
    const Row rows[] = {
        {"ActionStratifyExecute", false},
        {"InsertLabels1Click", false},
        {"SummaryStatistics1Click", false},
        {"Movements1Click", false},
        {"DataAreaCurves1Click", false},
        {"CreateBuffer1Click", false},
        {"MinimumConvexPolygonClick", false},
        {"FrequencyEllipse1Click", false},
        {"HarmonicMean1Click", false},
        {"AdaptiveKernel1Click", false},
        {"VoroniDiagrams1Click", false},
        {"NeusMethod1Click", false},
        {"CompositionalAnalysis1Click", true},
        {"DensityBinning1Click", false},
        {"SpatialAggregation1Click", false},
        {"QuadrateFrequencies1Click", false},
        {"ScatteredQuadrats1Click", false},
        {"VarianceRatio1Click", false},
        {"Autocorrelation2Click", false},
        {"SpaceTime1Click", false},
        {"NearestNeighborDispersionClick", false},
        {"RefinedNearestNeighborAnalysis1Click", false},
        {"Regression1Click", false},
        {"Autocorrelation1Click", false},
        {"RandomSample1Click", false},
        {"CreateBuffer2Click", false},
        {"PointsInPolygons1Click", false},
        {"PolygonOverlapClick", false},
        {"MergeShapes1Click", false},
        {"OverlaySummary1Click", false},
        {"CoordinateTransforms1Click", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        Outcome out;
        int depth = 0;
        w.form->ExecDialog = [&](QDialog& d) {
            if (depth > 0) return int(QDialog::Rejected); // nothing the test opens further
            ++depth;
            QTimer::singleShot(0, &d, [&] { Drive(d, out, w.recording); });
            out.result = d.exec();
            --depth;
            return out.result;
        };
        w.helps.clear();
        w.form->RunCommand(QString::fromLatin1(row.command));
        ASSERT_TRUE(out.driven) << out.trouble.toStdString();
        EXPECT_TRUE(out.trouble.isEmpty()) << out.trouble.toStdString();
        EXPECT_EQ(out.startsDisabled, !row.alwaysEnabled);
        EXPECT_EQ(out.clicksWhileDisabled, 0);
        EXPECT_FALSE(out.closedByEnter);
        EXPECT_EQ(out.clicksByEnter, 2);
        EXPECT_GT(out.buttonsTried, 0);
        EXPECT_EQ(out.clicksFromButtons, out.buttonsTried);
        EXPECT_TRUE(w.helps.isEmpty()) << w.helps.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(out.result, int(QDialog::Rejected));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// Enter runs the real calculation, also a second time while the results window
// of the first run is shown beside the dialog; help never opens.
TEST(DialogKeys, EnterRunsTheCalculationItself) {
    Window w;
    struct Case {
        const char* command;
        std::function<int(QDialog&)> effect; // grows with each run
    };
    const Case cases[] = {
        {"MinimumConvexPolygonClick", [&w](QDialog&) { return w.form->CurrentCanvas()->LayerCount(); }},
        {"SummaryStatistics1Click",
         [](QDialog& d) {
             auto* results = d.findChild<TFormGenericResults*>();
             return results ? int(results->GetRichEdit()->toPlainText().count(QStringLiteral("weight"))) : -1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<int> effects;
        bool resultsShown = false;
        int result = -2;
        w.form->ExecDialog = [&](QDialog& d) {
            QTimer::singleShot(0, &d, [&] {
                auto* frame = d.findChild<TFrameSelectedShapes*>();
                QWidget* focus = Focused(d);
                if (!frame || !focus) return d.reject();
                effects.push_back(c.effect(d));
                frame->CheckBoxSelectAll->click();
                for (int run = 0; run < 2; ++run) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    effects.push_back(c.effect(d));
                    if (run == 0)
                        for (auto* results : d.findChildren<TFormGenericResults*>()) resultsShown |= results->isVisible();
                    focus->activateWindow();
                    (void)QTest::qWaitForWindowActive(&d);
                }
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            });
            result = d.exec();
            return result;
        };
        w.helps.clear();
        w.recording.Get().Clear();
        w.form->RunCommand(QString::fromLatin1(c.command));
        ASSERT_EQ(effects.size(), 3u);
        EXPECT_LT(effects[0], effects[1]);
        EXPECT_LT(effects[1], effects[2]);
        EXPECT_TRUE(resultsShown || std::string(c.command) == "MinimumConvexPolygonClick");
        EXPECT_TRUE(w.helps.isEmpty());
        EXPECT_TRUE(w.recording.Messages().isEmpty()) << w.recording.Messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(result, int(QDialog::Rejected));
    }
}

// The windows that stay open beside the main window close by Escape, pressed in
// the control that has the focus when they are shown and in the one a user
// works in (the script editor, the chart, the grid).
TEST(DialogKeys, EscapeClosesTheWindowsBesideTheMainWindow) {
    Window w;
    TKVRShapeList* deer = nullptr;
    for (TKVRShapeList* layer : w.form->CurrentCanvas()->ShapeLists)
        if (layer->Name == QStringLiteral("deer")) deer = layer;
    ASSERT_NE(deer, nullptr);
    w.form->BindLayerToGrid(deer);
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
        std::function<QWidget*(QWidget& window)> workArea;
    };
    const Case cases[] = {
        {"Simulated Data",
         [&w] {
             w.form->RunCommand(QStringLiteral("SimulatedData1Click"));
             return static_cast<QWidget*>(w.form->SimulatedDataWindow());
         },
         [&w](QWidget&) { return static_cast<QWidget*>(w.form->SimulatedDataWindow()->Editor); }},
        {"Clean Shapes",
         [&w] {
             w.form->RunCommand(QStringLiteral("CleanShapes1Click"));
             return static_cast<QWidget*>(w.form->CleanShapesWindow());
         },
         nullptr},
        {"Locate",
         [&w] {
             w.form->Locate1Click();
             return static_cast<QWidget*>(w.form->FindDialog());
         },
         nullptr},
        {"Quick Chart",
         [&w] {
             w.form->QuickChart();
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (top->objectName() == QStringLiteral("FormFloatingCharts") && top->isVisible()) return top;
             return static_cast<QWidget*>(nullptr);
         },
         nullptr},
        {"undocked grid", [&w] { return static_cast<QWidget*>(w.form->UndockGridPopupClick()); },
         [&w](QWidget&) { return static_cast<QWidget*>(w.form->DataGrid); }},
        {"undocked legend", [&w] { return static_cast<QWidget*>(w.form->UndockLegendClick()); },
         [&w](QWidget&) { return static_cast<QWidget*>(w.form->CurrentLegend()); }},
        {"undocked output log", [&w] { return static_cast<QWidget*>(w.form->UndockOutputLogClick()); },
         [&w](QWidget&) { return static_cast<QWidget*>(w.form->OutputLog); }},
    };
    for (const Case& c : cases) {
        for (bool inWorkArea : {false, true}) {
            if (inWorkArea && !c.workArea) continue;
            SCOPED_TRACE(std::string(c.name) + (inWorkArea ? " (work area)" : ""));
            QPointer<QWidget> window = c.open();
            ASSERT_TRUE(window);
            ASSERT_TRUE(window->isVisible());
            QWidget* focus = Focused(*window);
            ASSERT_NE(focus, nullptr);
            if (inWorkArea) {
                focus = c.workArea(*window);
                ASSERT_TRUE(focus && focus->window() == window);
                focus->setFocus();
                ASSERT_EQ(QApplication::focusWidget(), focus);
            }
            QTest::keyClick(focus, Qt::Key_Escape);
            QCoreApplication::processEvents();
            EXPECT_TRUE(!window || !window->isVisible()) << "focus in " << focus->metaObject()->className();
            if (window) window->close();
        }
    }
    // Escape gave the legends and the log back to their pages.
    EXPECT_EQ(w.form->LegendStack->parentWidget(), w.form->LegendPage);
    EXPECT_EQ(w.form->OutputLog->window(), w.form.get());
    // In the grid an edit in progress takes the first Escape; the next closes the window.
    TFormOverlayData* grid = w.form->UndockGridPopupClick();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(Focused(*grid), nullptr);
    w.form->DataGrid->setFocus();
    w.form->DataGrid->setCurrentIndex(w.form->DataGrid->GridModel()->index(0, 0));
    const QString before = Cell(*deer, "weight", 0);
    w.form->DataGrid->EditCell();
    ASSERT_TRUE(w.form->DataGrid->IsEditing());
    w.form->DataGrid->Editor()->setText(QStringLiteral("99"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w.form->DataGrid->IsEditing());
    EXPECT_EQ(Cell(*deer, "weight", 0), before);
    EXPECT_TRUE(grid->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(grid->isVisible());
    EXPECT_TRUE(w.helps.isEmpty());
}
