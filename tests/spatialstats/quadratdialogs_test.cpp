// The grid and quadrat analysis dialogs offscreen: controls filled, Calculate
// pressed, and the layers, report lines, tables and saved settings checked,
// with the numbers against R on a 5 x 4 grid of known counts.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "settings/ProgramIniFile.h"
#include "controls/ControlSettings.h"
#include "display/ui/GISImage.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/TextEditUnit.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/support/geometry_fixtures.h"
#include "spatialstats/ui/GridDefinitionsForm.h"
#include "spatialstats/ui/QuadratVarianceUnit.h"
#include "spatialstats/ui/QuadrateBasedResults.h"
#include "spatialstats/ui/QuadrateBasedUnit.h"
#include "spatialstats/ui/ScatteredQuadratsForm.h"
#include "spatialstats/ui/SpatialAutocorrelationForm.h"
#include "support/PopupProbe.h"

namespace {

// The counts of a 5 x 4 grid of 100-unit squares, row by row from the top; the
// points sit at the cell centres x = 100 c, y = 300 - 100 r.
const std::vector<int> kCounts = {0, 3, 1, 0, 2, 5, 0, 1, 0, 0, 2, 0, 4, 1, 0, 0, 1, 0, 6, 2};

struct Scene {
    std::unique_ptr<TErrorReporter> previous = SetErrorReporter(std::make_unique<TRecordingReporter>());
    TKVRGISImage canvas;
    TKVRShapeList* points = new TKVRShapeList();
    Scene(const std::vector<int>& counts = kCounts) {
        points->Name = QStringLiteral("Nests");
        points->ShapeType = stPoint;
        for (std::size_t i = 0; i < counts.size(); ++i)
            for (int k = 0; k < counts[i]; ++k) geofix::AddPoint(*points, 100.0 * (i % 5), 300.0 - 100.0 * (i / 5));
        canvas.AddShapeList(points);
        points->AnalysisChecked = true;
    }
    ~Scene() {
        // The canvas keeps no layer: the test frees them, the grids the dialogs added included.
        for (TKVRShapeList* l : std::vector<TKVRShapeList*>(canvas.ShapeLists)) {
            canvas.RemoveShapeList(l);
            delete l;
        }
        SetErrorReporter(std::move(previous));
    }
    TRecordingReporter& Rec() { return dynamic_cast<TRecordingReporter&>(ErrorReporter()); }
    QStringList LayerNames() const {
        QStringList names;
        for (TKVRShapeList* l : canvas.ShapeLists) names << l->Name;
        return names;
    }
};

// "Format Grid...": squares of 100 units, optionally over typed limits.
TExecDialog Squares(double d = 100, const TDoubleRect* limits = nullptr) {
    return [d, limits](QDialog& dialog) {
        auto& g = static_cast<TGridDefinitionsForm&>(dialog);
        g.GridTypeBox->setCurrentIndex(gtSquares);
        g.CenterDistanceEdit->setValue(d);
        if (limits) {
            g.MinXEdit->setValue(limits->XMin);
            g.MinYEdit->setValue(limits->YMin);
            g.MaxXEdit->setValue(limits->XMax);
            g.MaxYEdit->setValue(limits->YMax);
        }
        g.Apply();
        return int(QDialog::Accepted);
    };
}

int SavedInt(QWidget* control, int fallback = -1) {
    return ProgramIniFile().ReadInteger(ControlSection(control, {}), control->objectName(), fallback);
}

} // namespace

TEST(QuadratVarianceForm, TransectCurvesChartsGridsAndSettings) {
    // One row of ten cells holding 0,0,5,5,0,0,5,5,0,0. The expected curves, from R:
    // x<-c(0,0,5,5,0,0,5,5,0,0); n<-10; sapply(1:9, function(d) sum((x[1:(n-d)]-x[(1+d):n])^2)/(2*(n-d)))
    // and sapply(1:5, function(b) {m<-n+1-2*b; sum(sapply(1:m, function(i)
    //   (sum(x[i:(i+b-1)])-sum(x[(i+b):(i+2*b-1)]))^2))/(2*b*m)})
    const std::vector<int> row = {0, 0, 5, 5, 0, 0, 5, 5, 0, 0};
    Scene s(std::vector<int>{});
    for (std::size_t c = 0; c < row.size(); ++c)
        for (int k = 0; k < row[c]; ++k) geofix::AddPoint(*s.points, 100.0 * c, 0);
    TQuadratVarianceForm form;
    form.Frame->AttachCanvas(&s.canvas); // lists the layers unticked
    s.points->AnalysisChecked = true;
    const TDoubleRect limits{0, 0, 900, 0};
    form.ExecDialog = Squares(100, &limits);
    form.FormatGridClick();
    form.CheckBoxTTLQV->setChecked(true);
    ASSERT_TRUE(form.Calculate());
    const TQuadratVarianceResult& r = form.LastResult;
    EXPECT_EQ(r.Columns, 9); // 10 columns from column 1: 10 + 1 > 10, so 10 - 1
    EXPECT_EQ(r.Transect, 10);
    ASSERT_EQ(r.Curves.size(), 2u);
    const std::vector<double> pqv = {5.555556, 12.5, 7.142857, 0, 5, 12.5, 8.333333, 0, 0};
    const std::vector<double> ttlqv = {5.555556, 14.285714, 1.666667, 0, 0};
    ASSERT_EQ(r.Curves[0].Values.size(), pqv.size());
    ASSERT_EQ(r.Curves[1].Values.size(), ttlqv.size());
    for (std::size_t k = 0; k < pqv.size(); ++k) EXPECT_NEAR(r.Curves[0].Values[k], pqv[k], 1e-6) << k;
    for (std::size_t k = 0; k < ttlqv.size(); ++k) EXPECT_NEAR(r.Curves[1].Values[k], ttlqv[k], 1e-6) << k;
    EXPECT_EQ(form.Results->FrameResults->ChartCount(), 2);
    EXPECT_EQ(form.Results->FrameResults->TableCount() + 0, 2);
    EXPECT_EQ(s.canvas.ShapeLists.size(), 2u); // the grid beside the points
    EXPECT_TRUE(s.Rec().Questions.isEmpty());

    // Half the columns: p = 5; permutations add their mean, percentile and p per scale.
    form.SpinEditPercent->setValue(50);
    form.CheckBoxShowGrids->setChecked(false);
    form.CheckBoxPermutations->setChecked(true);
    form.SpinEditPermutations->setValue(20);
    ASSERT_TRUE(form.Calculate());
    EXPECT_EQ(form.LastResult.Columns, 5);
    EXPECT_EQ(form.LastResult.Transect, 10);
    EXPECT_EQ(s.canvas.ShapeLists.size(), 2u); // no further grid
    const TQuadratVarianceCurve& c = form.LastResult.Curves[0];
    EXPECT_EQ(c.Passes, 19);
    ASSERT_EQ(c.PValue.size(), c.Scales.size());
    for (double p : c.PValue) EXPECT_TRUE(p > 0 && p <= 1);

    // Fields below 1 are refused; an empty field means 1.
    form.EditPairDistance->setText(QStringLiteral("0"));
    EXPECT_FALSE(form.Calculate());
    EXPECT_TRUE(s.Rec().Messages.last().contains(QStringLiteral("Initial Pair Distance:")));
    form.EditPairDistance->clear();

    form.accept();
    EXPECT_EQ(SavedInt(form.SpinEditPercent), 50);
    EXPECT_EQ(SavedInt(form.SpinEditPermutations), 20);
}

TEST(QuadratVarianceForm, FewColumnsAsk) {
    Scene s;
    TQuadratVarianceForm form;
    form.Frame->AttachCanvas(&s.canvas); // lists the layers unticked
    s.points->AnalysisChecked = true;
    const TDoubleRect limits{0, 0, 200, 300}; // three columns: p = 2
    form.ExecDialog = Squares(100, &limits);
    form.FormatGridClick();
    s.Rec().Answers.push_back(false);
    ASSERT_TRUE(form.Calculate()) << s.Rec().Messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(s.Rec().Questions.size(), 1);
    EXPECT_TRUE(s.Rec().Questions[0].startsWith(QStringLiteral("Column count is less than four.")));
    EXPECT_EQ(form.Results->FrameResults->ChartCount(), 0);
    // The layer answered No still ends with the results window shown.
    EXPECT_TRUE(form.Results->isVisible());
    form.Results->close();
}

TEST(QuadrateBasedForm, ReportTableDragMergeAndRecalculate) {
    // Rscript /tmp/csr.R: x <- c(0,3,1,0,2, 5,0,1,0,0, 2,0,4,1,0, 0,1,0,6,2); n <- 20; lam <- mean(x)
    //   E <- n * dpois(0:6, lam); tail <- n * (1 - sum(dpois(0:6, lam)))
    //   quadrat.test(ppp at the cell centres, nx = 5, ny = 4)$statistic = 44.8571428571429 = ID * (n - 1)
    //   merged 0 | 1 | 2 | 3+: chi <- sum((O - E)^2 / E); pchisq(chi, 2, lower.tail = FALSE)
    const std::vector<double> expected = {4.93193927883213,  6.90471499036498,  4.83330049325549,
                                          2.25554023018589,  0.789439080565063, 0.221042942558218,
                                          0.0515766865969174, 0.0124462976413109};
    Scene s;
    TQuadrateBasedForm form;
    form.Frame->AttachCanvas(&s.canvas); // lists the layers unticked
    s.points->AnalysisChecked = true;
    form.ExecDialog = Squares();
    form.FormatGridClick();
    EXPECT_FALSE(form.TabSheetPermutations->isEnabled());
    form.CheckBoxGroupBelow->setChecked(false);
    ASSERT_TRUE(form.Calculate());
    TFormQuadratCSRResults& w = *form.Results;
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(w.DataSets().size(), 1u);
    const TCSRTestResult& r = w.DataSets()[0].Result;
    EXPECT_EQ(r.Quadrats, 20);
    EXPECT_EQ(r.Table.Observed, (std::vector<double>{9, 4, 3, 1, 1, 1, 1, 0}));
    ASSERT_EQ(r.Table.Expected.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(r.Table.Expected[k], expected[k], 1e-9) << k;
    const QStringList lines = w.Memo->Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Grid Based Complete Spatial Randomness:")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Index Of Dispersion\t2.361"))); // 44.857 / 19
    EXPECT_TRUE(lines.contains(QStringLiteral("Lambda Estimate\t1.400")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Quadrat Count\t20")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Expected values were less than 5.  Consider combining habitats.")));
    EXPECT_EQ(s.LayerNames().size(), 2); // the coloured grid beside the points
    EXPECT_EQ(w.ChartPages->count(), 1);   // observed against expected

    // Drag class 4, then each next one, onto class 3: classes 0 | 1 | 2 | 3+.
    w.PageControl->setCurrentWidget(w.TabSheetTable);
    ASSERT_EQ(w.Table->rowCount(), 8);
    EXPECT_EQ(w.Table->item(0, 0)->checkState(), Qt::Checked);
    for (int k = 0; k < 4; ++k) {
        w.Table->setCurrentCell(4, 0);
        const QRect target = w.Table->visualRect(w.Table->model()->index(3, 0));
        std::unique_ptr<QMimeData> data(w.Table->model()->mimeData({w.Table->model()->index(4, 0)}));
        QDropEvent drop(QPointF(target.center()), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        w.Table->dropEvent(&drop);
        ASSERT_EQ(w.Table->rowCount(), 7 - k) << target.y() << " " << w.Table->rowAt(target.center().y());
    }
    ASSERT_EQ(w.Table->rowCount(), 4);
    EXPECT_EQ(w.Table->item(3, 0)->text(), QStringLiteral("3 + 4 + 5 + 6 + 7+"));
    EXPECT_EQ(w.Table->item(3, 1)->text(), QStringLiteral("4.00"));
    EXPECT_TRUE(w.ActionRecalculate->isEnabled());
    w.ActionRecalculate->trigger();
    const TCSRTestResult& merged = w.DataSets()[0].Result;
    EXPECT_EQ(merged.df, 2);
    EXPECT_NEAR(merged.Value, 5.40763814020428, 1e-9);
    EXPECT_NEAR(merged.P, 0.0669493396581881, 1e-9);
    EXPECT_TRUE(w.Memo->Lines().contains(QStringLiteral("Test Value\t5.408")));

    // Unticked rows stay out of the copy and the saved table.
    w.Table->item(0, 0)->setCheckState(Qt::Unchecked);
    const QString text = w.TableText(QStringLiteral("\r\n"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("CSR Analysis Results \r\nData File: Nests\r\nCount\tObserved\tExpected\r\n1\t")));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("table.txt"));
    ASSERT_TRUE(w.SaveTable(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(saved.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(rows.size(), 4); // captions and three ticked classes
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("table.txt")});
    // The report prints (to PDF here) under its title.
    w.PageControl->setCurrentWidget(w.TabSheetResults);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("report.pdf")));
    w.PrintWindow(printer);
    EXPECT_TRUE(printer.docName().startsWith(QStringLiteral("Ostrel\u2122 Compositional Analysis Results -- ")));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("report.pdf"))).size(), 1000);
}

TEST(QuadrateBasedForm, VarianceRatioAndSilentReport) {
    // R: t <- (var(x)/mean(x) - 1) / sqrt(2/19); 2 * pt(-abs(t), 19)
    Scene s;
    TQuadrateBasedForm form;
    form.Frame->AttachCanvas(&s.canvas); // lists the layers unticked
    s.points->AnalysisChecked = true;
    form.ExecDialog = Squares();
    form.FormatGridClick();
    form.RadioDistribution[cdPoissonVarianceRatio]->setChecked(true);
    form.CheckBoxShowGrids->setChecked(false);
    ASSERT_TRUE(form.Calculate());
    const TCSRTestResult& r = form.Results->DataSets()[0].Result;
    EXPECT_NEAR(r.Value, 4.19458246066686, 1e-9);
    EXPECT_NEAR(r.P, 0.000491351947233701, 1e-12);
    EXPECT_TRUE(form.Results->Memo->Lines().contains(QStringLiteral("A clustered pattern is indicated.")));
    EXPECT_EQ(s.LayerNames().size(), 1);
    // "Print Statistics" unticked writes nothing more.
    const int before = form.Results->Memo->Lines().size();
    form.CheckBoxPrintStatistics->setChecked(false);
    ASSERT_TRUE(form.Calculate());
    EXPECT_EQ(form.Results->Memo->Lines().size(), before);
    EXPECT_EQ(form.Results->DataSets().size(), 2u);
}

// One right click on the CSR report opens one menu: cut, copy, paste, delete,
// save as, select all, font, and "Copy to Output &Log" while there is a log.
TEST(FormQuadratCSRResults, ARightClickOnTheReportOpensItsOneMenu) {
    TFormQuadratCSRResults w;
    w.Memo->AddLine(QStringLiteral("Test Value\t5.408"));
    w.resize(600, 400);
    w.show();
    QApplication::processEvents();
    QWidget* report = w.Memo->RichEdit()->viewport();
    const QStringList items = {"Cu&t", "&Copy", "&Paste", "&Delete", "Save &As...", "Select &All", "&Font"};
    EXPECT_EQ(RightClickMenus(report, {20, 20}), QList<QStringList>{items});
    QTextEdit log;
    log.setPlainText(QStringLiteral("earlier"));
    w.OutputLog = &log;
    EXPECT_EQ(RightClickMenus(report, {20, 20}), QList<QStringList>{items + QStringList{"Copy to Output &Log"}});
    for (QAction* a : w.Memo->PopupMenu()->actions())
        if (a->text() == QStringLiteral("Copy to Output &Log")) a->trigger();
    EXPECT_EQ(log.toPlainText(), QStringLiteral("earlier\n\nTest Value\t5.408"));
}

TEST(FormScatteredQuadrats, CirclesReferenceCentresPermutationsAndOverrun) {
    Scene s;
    auto* refs = new TKVRShapeList();
    refs->Name = QStringLiteral("Refs");
    refs->ShapeType = stPoint;
    for (int i = 0; i < 3; ++i) geofix::AddPoint(*refs, 100.0 * i, 100.0);
    s.canvas.AddShapeList(refs);
    TFormScatteredQuadrats form;
    form.Frame->AttachCanvas(&s.canvas); // lists the layers unticked
    s.points->AnalysisChecked = true;
    form.show();
    EXPECT_EQ(form.ComboReferenceCenters->count(), 3); // None, Nests, Refs
    EXPECT_FALSE(form.GridForm->Pages->isTabVisible(0));
    form.EditRadius->setValue(60);
    form.SpinEditNumber->setValue(40);
    ASSERT_TRUE(form.Calculate());
    TFormQuadratCSRResults& w = *form.Results;
    ASSERT_EQ(w.DataSets().size(), 1u);
    EXPECT_EQ(w.DataSets()[0].Result.Quadrats, 40);
    EXPECT_TRUE(s.LayerNames().contains(QStringLiteral("Nests Scattered Quadrats")));

    // Reference centres on the first pass, then three passes of as many random circles.
    form.ComboReferenceCenters->setCurrentIndex(form.ComboReferenceCenters->findText(QStringLiteral("Refs")));
    form.CheckBoxPermutate->setChecked(true);
    form.SpinEditPermutate->setValue(4);
    form.CheckBoxShowGrids->setChecked(false);
    form.CheckBoxGroupBelow->setChecked(false);
    ASSERT_TRUE(form.Calculate());
    EXPECT_EQ(w.DataSets()[1].Result.Quadrats, 3);
    const QStringList lines = w.Memo->Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Total Permutations\t4")));
    EXPECT_NE(w.PermutationChart, nullptr);

    // An Exclusive cover over everything keeps no circle: 10 n trials.
    auto* cover = new TKVRShapeList();
    cover->Name = QStringLiteral("Cover");
    cover->ShapeType = stPolygon;
    geofix::AddPolygon(*cover, {geofix::Box(-1000, -1000, 2000, 2000)});
    s.canvas.AddShapeList(cover);
    form.GridForm->SetImage(&s.canvas);
    for (int row = 0; row < form.GridForm->ConfinementModel->rowCount(); ++row)
        if (form.GridForm->ConfinementModel->item(row, 1)->text() == QStringLiteral("Cover"))
            form.GridForm->SetRowConfinement(row, ckExclusive);
    form.CheckBoxPermutate->setChecked(false);
    form.ComboReferenceCenters->setCurrentIndex(0);
    form.SpinEditNumber->setValue(5);
    EXPECT_FALSE(form.Calculate());
    EXPECT_EQ(s.Rec().Messages.last(),
              QStringLiteral("Confine grid overrun error.  Could not create requested grid confinment after 50 trials."));
    EXPECT_TRUE(w.isVisible());
    form.close();
}

TEST(SpatialAutocorrelationForm, MoransIAgainstSpdep) {
    // library(spdep); xy <- cbind(rep(0:4*100, 4), rep(c(300,200,100,0), each=5))
    // moran.test(x, nb2listw(dnearneigh(xy, 0, 100.5), style="B"), randomisation=TRUE, alternative="two.sided")
    // queen with 1/sqrt(2) diagonals: nb2listw(dnearneigh(xy, 0, 142), glist=..., style="B")
    const struct {
        int adjacency;
        bool weight;
        double I, z, p, variance;
    } cases[] = {
        {adRook, false, -0.201767002260119, -0.941150515887389, 0.346627731212946, 0.0251098115475004},
        {adQueen, true, -0.0907670424235341, -0.350036927450434, 0.726310984489236, 0.0118694427965222},
    };
    Scene s;
    TSpatialAutocorrelationForm form;
    form.Frame->AttachCanvas(&s.canvas); // lists the layers unticked
    s.points->AnalysisChecked = true;
    form.ExecDialog = Squares();
    form.FormatGridClick();
    EXPECT_TRUE(form.RadioQuadrat->isChecked());
    form.CheckBoxCompensateEdges->setChecked(false);
    for (const auto& c : cases) {
        form.SetAdjacency(c.adjacency);
        form.CheckBoxWeightDiagonals->setChecked(c.weight);
        ASSERT_TRUE(form.Calculate());
        const TMoranResult& r = form.LastResult;
        ASSERT_TRUE(r.Contiguous);
        EXPECT_EQ(r.n, 20);
        EXPECT_NEAR(r.I, c.I, 1e-9);
        EXPECT_NEAR(r.Expected, -1.0 / 19.0, 1e-12);
        EXPECT_NEAR(r.Variance, c.variance, 1e-9);
        EXPECT_NEAR(r.z, c.z, 1e-8);
        EXPECT_NEAR(r.p, c.p, 1e-8);
    }
    EXPECT_FALSE(form.CheckBoxWeightDiagonals->isEnabled() && form.Adjacency != adQueen);
    const QStringList lines = form.Results->FrameResults->FrameMemo->Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Morans I Value\t-0.202")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Failed to reject the Null Hypothesis (Ho).")));
    EXPECT_EQ(s.LayerNames().size(), 3); // a grid per run
    // Hexagons set the hexagon adjacency and the grid dialog's type.
    form.GridTypeClick(true);
    EXPECT_EQ(form.Adjacency, adHexagon);
    EXPECT_EQ(form.GridForm->GridTypeBox->currentIndex(), gtHexagons);
    EXPECT_FALSE(form.SpeedButtonQueen->isEnabled());
    EXPECT_EQ(form.GridForm->GridTypeBox->count(), 2);
}

TEST(SpatialAutocorrelationForm, EachLayerHasAGridOverItsOwnExtent) {
    // Two layers far apart, run separately: each grid covers its own layer, so
    // each test has that layer's cells only (rook, no edge compensation).
    // Nests: the 5 x 4 cells of the test above. Dens: 4 x 3 cells from (1000, 700):
    // x <- c(2,0,1,4, 0,3,0,1, 1,0,5,0); xy <- cbind(rep(1000 + 0:3*100, 3), rep(c(700,600,500), each=4))
    // moran.test(x, nb2listw(dnearneigh(xy, 0, 100.5), style="B"), randomisation=TRUE, alternative="two.sided")
    const std::vector<int> dens = {2, 0, 1, 4, 0, 3, 0, 1, 1, 0, 5, 0};
    Scene s;
    auto* second = new TKVRShapeList();
    second->Name = QStringLiteral("Dens");
    second->ShapeType = stPoint;
    for (std::size_t i = 0; i < dens.size(); ++i)
        for (int k = 0; k < dens[i]; ++k) geofix::AddPoint(*second, 1000.0 + 100.0 * (i % 4), 700.0 - 100.0 * (i / 4));
    s.canvas.AddShapeList(second);
    TSpatialAutocorrelationForm form;
    form.Frame->AttachCanvas(&s.canvas); // lists the layers unticked
    s.points->AnalysisChecked = true;
    second->AnalysisChecked = true;
    form.ExecDialog = Squares();
    form.FormatGridClick();
    form.CheckBoxCompensateEdges->setChecked(false);
    form.SetAdjacency(adRook);
    ASSERT_TRUE(form.Calculate());
    const struct {
        TKVRShapeList* layer;
        int n;
        double I, expected, variance, z, p;
    } cases[] = {
        {s.points, 20, -0.201767002260119, -1.0 / 19.0, 0.0251098115475004, -0.941150515887389, 0.346627731212946},
        {second, 12, -0.5246463142218912, -0.0909090909090909, 0.0419271028842544, -2.1182600120469917,
         0.0341530532302950},
    };
    ASSERT_EQ(form.LayerResults.size(), 2u);
    for (const auto& c : cases) {
        const auto found = std::find_if(form.LayerResults.begin(), form.LayerResults.end(),
                                        [&](const auto& r) { return r.first == c.layer; });
        ASSERT_NE(found, form.LayerResults.end()) << c.layer->Name.toStdString();
        const TMoranResult& r = found->second;
        ASSERT_TRUE(r.Contiguous) << c.layer->Name.toStdString();
        EXPECT_EQ(r.n, c.n) << c.layer->Name.toStdString();
        EXPECT_NEAR(r.I, c.I, 1e-9) << c.layer->Name.toStdString();
        EXPECT_NEAR(r.Expected, c.expected, 1e-12) << c.layer->Name.toStdString();
        EXPECT_NEAR(r.Variance, c.variance, 1e-9) << c.layer->Name.toStdString();
        EXPECT_NEAR(r.z, c.z, 1e-8) << c.layer->Name.toStdString();
        EXPECT_NEAR(r.p, c.p, 1e-8) << c.layer->Name.toStdString();
    }
    const QStringList lines = form.Results->FrameResults->FrameMemo->Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Total Quadrats\t20")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Total Quadrats\t12")));
    // The grids on the canvas: 20 cells around the nests, 12 around the dens.
    std::vector<int> cells;
    for (TKVRShapeList* l : s.canvas.ShapeLists)
        if (l != s.points && l != second) cells.push_back(l->ShapeCount());
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<int>{12, 20}));
    // The grid dialog keeps the limits of both layers for the next run.
    EXPECT_EQ(form.GridForm->GridFunctions->Limits, (TDoubleRect{0, 0, 1300, 700}));

    // A layer without points has no test; the other layers still run.
    auto* empty = new TKVRShapeList();
    empty->Name = QStringLiteral("Empty");
    empty->ShapeType = stPoint;
    s.canvas.AddShapeList(empty);
    form.Frame->AttachCanvas(&s.canvas);
    for (TKVRShapeList* l : {s.points, second, empty}) l->AnalysisChecked = true;
    form.CheckBoxShowGrids->setChecked(false);
    ASSERT_TRUE(form.Calculate()) << s.Rec().Messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(form.LayerResults.size(), 3u);
    for (const auto& [layer, r] : form.LayerResults) {
        EXPECT_EQ(r.Contiguous, layer != empty) << layer->Name.toStdString();
        if (layer == empty) EXPECT_EQ(r.Message, QStringLiteral("No contiguous quadrats."));
    }
}

TEST(SpatialAutocorrelationForm, EqualCountsHaveNoContiguousQuadrats) {
    Scene s(std::vector<int>(20, 1));
    TSpatialAutocorrelationForm form;
    form.Frame->AttachCanvas(&s.canvas); // lists the layers unticked
    s.points->AnalysisChecked = true;
    form.ExecDialog = Squares();
    form.FormatGridClick();
    form.CheckBoxShowGrids->setChecked(false);
    ASSERT_TRUE(form.Calculate());
    EXPECT_FALSE(form.LastResult.Contiguous);
    EXPECT_EQ(s.Rec().Messages.last(), QStringLiteral("No contiguous quadrats."));
    EXPECT_EQ(s.LayerNames().size(), 1);
}

// The results window's Help button, clicked, asks for the help of the dialog
// that owns the window.
TEST(QuadratDialogs, ResultsWindowHelpIsTheDialogsHelp) {
    Scene s;
    QString topic;
    auto check = [&s, &topic](QDialog& form, TFrameSelectedShapes& frame, TFormGenericResults& results,
                              const QString& expected) {
        frame.AttachCanvas(&s.canvas);
        frame.RYNOnHelp = [&topic](QObject*, const QString& t) { topic = t; };
        form.show();
        results.show();
        QCoreApplication::processEvents();
        QToolButton* help = results.FrameResults->ButtonHelp;
        ASSERT_TRUE(help->isVisible()) << expected.toStdString();
        topic.clear();
        QTest::mouseClick(help, Qt::LeftButton, {}, help->rect().center());
        EXPECT_EQ(topic, expected);
        form.reject();
    };
    TQuadratVarianceForm variance;
    check(variance, *variance.Frame, *variance.Results, QStringLiteral("quadratvariance.htm"));
    TSpatialAutocorrelationForm moran;
    check(moran, *moran.Frame, *moran.Results, QStringLiteral("moransi.htm"));
}

TEST(GridDialogs, TheGridDialogsHelpAsksThroughTheDialogsCallback) {
    // "Format Grid..." (or "&Quadrat Properties...") of every grid dialog owner,
    // with a click on the grid dialog's Help button while it is shown.
    Scene s;
    TQuadratVarianceForm variance;
    TQuadrateBasedForm contiguous;
    TFormScatteredQuadrats scattered;
    TSpatialAutocorrelationForm moran;
    struct Case {
        const char* name;
        TFrameSelectedShapes* frame;
        TExecDialog* exec;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"quadrat variance", variance.Frame, &variance.ExecDialog, [&] { variance.FormatGridClick(); }},
        {"contiguous quadrats", contiguous.Frame, &contiguous.ExecDialog, [&] { contiguous.FormatGridClick(); }},
        {"scattered quadrats", scattered.Frame, &scattered.ExecDialog, [&] { scattered.QuadratPropertiesClick(); }},
        {"Moran's I", moran.Frame, &moran.ExecDialog, [&] { moran.FormatGridClick(); }},
    };
    for (const Case& c : cases) {
        c.frame->AttachCanvas(&s.canvas); // lists the layers unticked
        s.points->AnalysisChecked = true;
        QStringList topics;
        c.frame->RYNOnHelp = [&topics](QObject*, const QString& topic) { topics << topic; };
        *c.exec = [](QDialog& dialog) {
            auto& g = static_cast<TGridDefinitionsForm&>(dialog);
            QTest::mouseClick(g.HelpButton, Qt::LeftButton);
            return int(QDialog::Rejected);
        };
        c.open();
        EXPECT_EQ(topics, QStringList{QStringLiteral("griddefinitions.htm")}) << c.name;
    }
}
