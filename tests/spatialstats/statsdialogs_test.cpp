// The descriptive statistics and regression dialogs offscreen, against R.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>

#include "app/support/SettingsGuard.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/support/geometry_fixtures.h"
#include "spatialstats/ui/DescriptiveStatsForm.h"
#include "spatialstats/ui/RegressionForm.h"

namespace {

using Recorder = TRecordingScope;

// Builds a point layer from a column list and rows of cell text, puts it on the canvas and returns
// it. Row i becomes a point at (i, i), so no two shapes coincide. Nothing here deletes the layer
// again; a LayersOf in the calling test does that.
TKVRShapeList* Layer(TKVRGISImage& canvas, const QString& name, const std::vector<std::pair<const char*, std::uint8_t>>& columns,
                     const std::vector<QStringList>& rows) {
    auto* layer = new TKVRShapeList();
    layer->Name = name;
    layer->ShapeType = stPoint;
    for (const auto& c : columns) geofix::AddColumn(*layer, c.first, c.second);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TKVRShapeObject* shape = geofix::AddPoint(*layer, double(i), double(i));
        // A row may be shorter than the column list: value() yields an empty string past its end.
        // The row {"0"} therefore gives "0" in the first column and empty text in the others.
        for (std::size_t j = 0; j < columns.size(); ++j) geofix::SetCell(*layer, shape, columns[j].first, rows[i].value(qsizetype(j)));
    }
    canvas.AddShapeList(layer);
    return layer;
}

// Frees the layers of a canvas when the test ends (the canvas keeps none).
struct LayersOf {
    // Held by reference, so a LayersOf has to be declared after its canvas. Locals are destroyed
    // in reverse order, and the layers must go while the canvas still exists.
    TKVRGISImage& canvas;
    ~LayersOf() {
        // Loops over a copy of the list, because RemoveShapeList changes the canvas's own list
        // during the loop. Each layer is taken off the canvas before it is deleted, so the canvas
        // is not left with a dangling pointer.
        for (TKVRShapeList* l : std::vector<TKVRShapeList*>(canvas.ShapeLists)) {
            canvas.RemoveShapeList(l);
            delete l;
        }
    }
};

// The value after " : " of the report line that starts with caption.
double ValueOf(const QStringList& lines, const QString& caption, bool* found = nullptr) {
    // The first matching line wins, so a caller with several report sections must pass only the
    // one it means. Because the line must start with the caption, "Mean" does not pick up
    // "Harmonic Mean".
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (!t.startsWith(caption + QStringLiteral(" : "))) continue;
        if (found) *found = true;
        // The 3 skips " : ". Text that is no number, such as "n/a", comes back as 0, so 0 alone
        // does not prove that a number was printed.
        return t.mid(caption.size() + 3).toDouble();
    }
    if (found) *found = false;
    // NaN equals nothing, so a caller that compares the result without asking for found still
    // fails when the line is missing.
    return std::nan("");
}

} // namespace

TEST(DescriptiveStatsForm, FieldsTagsAndStatisticsAgainstR) {
    // library(e1071); v <- c(12.5, 3, 7.25, 0, 19, 1e7+1)
    // mean(v); median(v); var(v); sd(v); skewness(v, type=1); kurtosis(v, type=1)+3;
    // length(v[v!=0]) / sum(1/v[v!=0]); sum(v)
    TSettingsGuard settings;
    // The values are read back from the printed text. Six decimals round by at most 5e-7, which
    // stays inside the 1e-6 tolerance used below.
    ProgramSettings().FloatAccuracy = 6;
    Recorder rec;
    TKVRGISImage canvas;
    LayersOf owned{canvas};
    // Mass has a zero and one huge value. Its sorted values are 0, 3, 7.25, 12.5, 19 and 10000001,
    // so the median is (7.25 + 12.5) / 2 = 9.875. The harmonic mean leaves out the zero and uses
    // five values, while Count stays 6.
    TKVRShapeList* plots = Layer(canvas, QStringLiteral("Plots"), {{"Mass", ftFloat}, {"Note", ftString}, {"Seen", ftDate}},
                                 {{"12.5", "12", "2020-01-01"}, {"3", "abc"}, {"7.25", ""}, {"0"}, {"19"}, {"10000001"}});
    TDescriptiveStatsForm form;
    form.Frame->AttachCanvas(&canvas);
    form.SetFieldLayer(plots);
    ASSERT_EQ(form.ListFields->count(), 3);
    for (int i = 0; i < 3; ++i) form.ListFields->item(i)->setCheckState(Qt::Checked);
    // Ticking a field writes its tag to the column at once, before any calculation.
    EXPECT_EQ(plots->Table()->FieldByName(QStringLiteral("Mass"))->AnalysisTag, 1);
    // The choice stays on the columns.
    form.SetFieldLayer(nullptr);
    // Showing the layer again has to restore the ticks from the column tags, since the list was
    // switched away from this layer in between.
    form.SetFieldLayer(plots);
    EXPECT_EQ(form.ListFields->item(0)->checkState(), Qt::Checked);
    for (int i = 0; i < form.ListStatistics->count(); ++i) form.ListStatistics->item(i)->setCheckState(Qt::Checked);
    plots->AnalysisChecked = true;
    ASSERT_TRUE(form.Calculate());
    QStringList lines = form.Results->FrameResults->FrameMemo->Lines();
    const int note = int(lines.indexOf(QStringLiteral("Note")));
    // indexOf gives -1 when the Note section is missing and 0 when nothing precedes it; both stop
    // the test before the lines are split.
    ASSERT_GT(note, 0);
    // The sections repeat the same captions, so they are split at the "Note" title. The second
    // part runs to the end of the report and therefore also holds the section of the date column.
    const QStringList mass = lines.mid(0, note), text = lines.mid(note);
    const struct {
        const char* caption;
        double value;
    } expected[] = {{"Count", 6},
                    {"Sum", 10000042.75},
                    {"Minimum Value", 0},
                    {"Maximum Value", 10000001},
                    {"Mean", 1666673.79166667},
                    {"Median", 9.875},
                    {"Variance", 16666642166721.7},
                    {"Standard Deviation", 4082479.90401933},
                    {"Skewness", 1.78885438198871},
                    {"Kurtosis", 4.19999999998011},
                    {"Harmonic Mean", 8.27957067577647}};
    for (const auto& e : expected) {
        bool found = false;
        const double v = ValueOf(mass, QString::fromLatin1(e.caption), &found);
        ASSERT_TRUE(found) << e.caption;
        // The relative part matters for large values: the variance of about 1.67e13 may differ by
        // about 16667, while the median must match within 1e-6.
        EXPECT_NEAR(v, e.value, std::max(1e-6, 1e-9 * std::fabs(e.value))) << e.caption;
    }
    // The text column reads only "12"; the date column has no numbers.
    EXPECT_EQ(ValueOf(text, QStringLiteral("Count")), 1);
    // "abc", the empty text and the three missing cells are skipped, not counted as zero.
    EXPECT_EQ(ValueOf(text, QStringLiteral("Sum")), 12);
    // With a single value the sample variance would divide by n - 1 = 0, so at least one statistic
    // has to print n/a instead of a number.
    EXPECT_TRUE(text.contains(QStringLiteral("n/a"), Qt::CaseSensitive) ||
                std::any_of(text.begin(), text.end(), [](const QString& l) { return l.contains(QStringLiteral(": n/a")); }));
    EXPECT_TRUE(text.contains(QStringLiteral("No valid numeric data.")) ||
                std::any_of(text.begin(), text.end(), [](const QString& l) { return l.trimmed() == QStringLiteral("No valid numeric data."); }));
    // Columns without usable numbers are a matter for the report text and must not raise an error
    // message.
    EXPECT_TRUE(rec.Messages().isEmpty());
}

// Each report keeps its own paragraph formats when the next one is written:
// the statistic lines are indented by 10 with one tab stop, the blank line
// and the titles are not indented, also for the first report's last line
// after a second run.
TEST(DescriptiveStatsForm, ReportsKeepTheirIndentsOverRuns) {
    TSettingsGuard settings;
    ProgramSettings().FloatAccuracy = 4;
    Recorder rec;
    TKVRGISImage canvas;
    LayersOf owned{canvas};
    TKVRShapeList* plots = Layer(canvas, QStringLiteral("Plots"), {{"Mass", ftFloat}}, {{"12.5"}, {"3"}, {"7.25"}});
    TDescriptiveStatsForm form;
    form.Frame->AttachCanvas(&canvas);
    form.SetFieldLayer(plots);
    form.ListFields->item(0)->setCheckState(Qt::Checked);
    plots->AnalysisChecked = true;
    // Only "Count", so that it is each report's last line; then also "Mean".
    for (const int last : {0, 4}) {
        // Ticks add up over the two passes: the first report has Count alone, the second Count and
        // Mean, which is entry 4 of the list.
        form.ListStatistics->item(last)->setCheckState(Qt::Checked);
        ASSERT_TRUE(form.Calculate());
    }
    const QTextDocument* document = form.Results->FrameResults->FrameMemo->RichEdit()->document();
    QStringList lines;
    // Walks the paragraphs of the document itself, because the plain lines carry no indent or tab
    // information.
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        lines << b.text();
        SCOPED_TRACE(b.text().toStdString());
        const QTextBlockFormat f = b.blockFormat();
        // Only statistic lines contain " : ", which tells them from titles and blank lines.
        const bool statistic = b.text().contains(QStringLiteral(" : "));
        EXPECT_EQ(f.textIndent(), statistic ? 10 : 0);
        if (statistic) EXPECT_EQ(f.tabPositions().size(), 1);
    }
    // The second run appends to the first, and each report opens with a blank line. The mean is
    // 22.75 / 3 = 7.5833.
    EXPECT_EQ(lines, (QStringList{"", "Plots", "Mass", "Count : 3.0000", "", "Plots", "Mass", "Count : 3.0000",
                                  "Mean : 7.5833"}));
    EXPECT_TRUE(rec.Messages().isEmpty());
}

TEST(FormRegression, FieldsLinearPolynomialAndMissingRoles) {
    // X <- 1:8; Y <- c(2.1,3.9,6.2,7.8,10.1,12.2,13.8,16.1); summary(lm(Y ~ X));
    // signif(coef(lm(Y ~ poly(X, 2, raw = TRUE))), 5)
    Recorder rec;
    TKVRGISImage canvas;
    LayersOf owned{canvas};
    const QStringList ys = {"2.1", "3.9", "6.2", "7.8", "10.1", "12.2", "13.8", "16.1"};
    std::vector<QStringList> rows;
    // Y is column 0 and X column 1, so the list rows picked below are the reverse of the usual X,
    // Y order.
    for (int i = 0; i < 8; ++i) rows.push_back({ys[i], QString::number(i + 1)});
    TKVRShapeList* growth = Layer(canvas, QStringLiteral("Growth"), {{"Y", ftFloat}, {"X", ftFloat}}, rows);
    TFormRegression form;
    form.Frame->AttachCanvas(&canvas);
    // The layer selected in the legend is the one whose fields VariablesClick offers.
    form.Frame->KVRLegendList->SetItemIndex(form.Frame->KVRLegendList->IndexOfItem(growth));
    // Takes the place of the user in the fields dialog and picks the two roles. It must be set
    // before VariablesClick.
    form.ExecFields = [](TFormRegressionFields& d) {
        d.ListIndependent->setCurrentRow(1);
        d.ListDependent->setCurrentRow(0);
    };
    form.VariablesClick();
    // The roles are kept on the columns as tags: 1 for independent, 2 for dependent.
    EXPECT_EQ(growth->Table()->FieldByName(QStringLiteral("X"))->AnalysisTag, 1);
    EXPECT_EQ(growth->Table()->FieldByName(QStringLiteral("Y"))->AnalysisTag, 2);
    // The fields dialog shows the roles it was given.
    TFormRegressionFields again;
    // A second, separate dialog can know the roles only from the column tags, so this checks the
    // way back from tag to list row.
    again.SetLayer(growth);
    EXPECT_EQ(again.ListIndependent->currentRow(), 1);
    EXPECT_EQ(again.ListDependent->currentRow(), 0);

    growth->AnalysisChecked = true;
    ASSERT_TRUE(form.Calculate());
    const QStringList lines = form.Results->FrameResults->FrameMemo->Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Linear Regression of Growth")));
    // By hand: Sxy = 83.9 and Sxx = 42 give the slope 1.9976, and 9.025 - 1.9976 * 4.5 gives the
    // intercept 0.0357. The report rounds both to three decimals.
    EXPECT_TRUE(lines.contains(QStringLiteral("\tRegression Equation:    Y = 1.998 * X  + 0.036")) ||
                std::any_of(lines.begin(), lines.end(), [](const QString& l) {
                    return l.trimmed() == QStringLiteral("Regression Equation:    Y = 1.998 * X  + 0.036");
                }));
    // Finds the first line with the given start, without outer blanks. A missing line gives an
    // empty string, which fails the comparisons below.
    auto line = [&lines](const QString& start) {
        for (const QString& l : lines)
            if (l.trimmed().startsWith(start)) return l.trimmed();
        return QString();
    };
    // The tab belongs to the search text, so that other captions beginning with N do not match.
    EXPECT_EQ(line(QStringLiteral("N\t")), QStringLiteral("N\t8"));
    EXPECT_EQ(line(QStringLiteral("Slope SE")), QStringLiteral("Slope SE\t0.028"));
    EXPECT_EQ(line(QStringLiteral("R Sqr")), QStringLiteral("R Sqr\t0.999"));
    // The expected number goes through the report's own formatter, so this checks the value
    // without fixing the digits. With one predictor F is the square of t: 71.8557 squared is
    // 5163.23.
    EXPECT_TRUE(line(QStringLiteral("T-Test of Slope")).contains(FormatReportNumber(71.855651961598568)));
    EXPECT_TRUE(line(QStringLiteral("F-Test of Correlation")).contains(FormatReportNumber(5163.23471882638)));
    // Eight points less two fitted coefficients leave 6 degrees of freedom.
    EXPECT_TRUE(line(QStringLiteral("F-Test of Correlation")).contains(QStringLiteral("df2 = 6")));
    ASSERT_EQ(form.Results->FrameResults->ChartCount(), 1);

    form.RadioPolynomial->setChecked(true);
    form.SpinEditDegree->setValue(2);
    ASSERT_TRUE(form.Calculate());
    EXPECT_TRUE(form.Results->FrameResults->FrameMemo->Lines().contains(
        QStringLiteral("Polynomial Equation: Y = 0.071429 + 1.9762 X^1 + 0.002381 X^2")));
    // Eight distinct x allow degree 7 at most.
    form.SpinEditDegree->setValue(8);
    // Degree 8 would need nine coefficients from eight points. The run must return false and also
    // report a message.
    EXPECT_FALSE(form.Calculate());
    EXPECT_FALSE(rec.Messages().isEmpty());

    // A ticked layer without roles stops the run before anything is written.
    TKVRShapeList* bare = Layer(canvas, QStringLiteral("Bare"), {{"A", ftFloat}}, {{"1"}, {"2"}, {"3"}});
    form.Frame->AttachCanvas(&canvas);
    // Growth still has its roles and could be calculated alone; ticking both shows that one
    // incomplete layer stops the whole run.
    growth->AnalysisChecked = bare->AnalysisChecked = true;
    // Back to a degree that worked above, so that the missing role is the only reason left to
    // refuse.
    form.SpinEditDegree->setValue(2);
    const int before = form.Results->FrameResults->FrameMemo->Lines().size();
    EXPECT_FALSE(form.Calculate());
    // The recorder still holds the message about the degree, hence last().
    EXPECT_EQ(rec.Messages().last(), QStringLiteral("Bare does not have an independent variable defined."));
    // An unchanged line count shows that no partial report was written for Growth either.
    EXPECT_EQ(form.Results->FrameResults->FrameMemo->Lines().size(), before);
}
