// The chart model's fill functions against numpy/scipy, kind changes, series
// from layer columns, and the axis label patterns.
#include <gtest/gtest.h>

#include <QLocale>

#include "display/ChartFill.h"
#include "display/ChartFormat.h"
#include "display/ChartModel.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

namespace {

TDoubleArray Array(std::initializer_list<double> values) {
    TDoubleArray a;
    for (double v : values) a.Add(v);
    return a;
}

// Bar heights are whole counts held as doubles, so the cast to int loses nothing.
std::vector<int> BarCounts(const TChartSeries* s) {
    std::vector<int> out;
    for (int i = 0; i < s->Count(); ++i) out.push_back(int(s->YValues[i]));
    return out;
}

using RecordingReporterScope = TRecordingScope;

}  // namespace

// Counts from numpy 1.24 (/usr/bin/python3):
//   rng = np.random.default_rng(7); v = np.round(rng.gamma(2.0, 30.0, n), 2) for n = 20, 50, 51 in turn;
//   k = n // 5 + 1 if n <= 50 else 11; np.histogram(v, bins=k)[0]
// numpy's last bin is closed, so the maximum lands in it, as in FillHistogram.
TEST(ChartFill, HistogramMatchesNumpyWithAutomaticBins) {
    struct Case {
        std::vector<double> values;
        std::vector<int> counts;
    };
    const std::vector<Case> cases = {
        {{50.05, 40.12, 34.38, 52.37, 33.26, 71.47, 54.19, 48.88, 13.92, 7.21, 15.22, 56.32, 48.14, 11.07, 55.9,
          24.76, 24.79, 92.67, 45.8, 52.51},
         {4, 5, 9, 1, 1}},
        {{53.01, 10.83, 54.77, 174.38, 16.45, 75.83, 81.39, 80.55, 28.13, 34.12, 16.67, 42.78, 108.76,
          25.11, 5.72,  46.33, 81.74, 37.04, 135.26, 39.14, 45.47, 18.07, 34.71, 79.8,  80.61, 102.82,
          76.17, 64.66, 5.34,  22.62, 197.06, 29.52, 71.63, 42.44, 72.96, 47.0,  19.27, 23.59, 57.84,
          30.43, 5.68,  65.41, 90.48, 85.41, 86.65, 10.97, 129.2, 40.12, 20.94, 31.78},
         {11, 11, 7, 5, 10, 2, 0, 2, 0, 1, 1}},
        {{25.14, 15.04, 44.27, 50.52, 38.38, 50.31, 39.26, 24.81, 28.25, 64.24, 12.18, 29.3,  84.21,
          52.82, 69.76, 44.67, 16.14, 32.82, 48.7,  32.79, 39.2,  50.87, 81.26, 31.2,  96.53, 44.75,
          86.78, 94.85, 134.62, 91.35, 92.04, 132.34, 8.97, 20.09, 90.08, 4.72,  51.74, 51.51, 11.31,
          21.02, 72.25, 67.46, 28.6,  22.92, 25.39, 64.35, 13.13, 46.61, 12.24, 84.66, 53.21},
         {8, 7, 8, 10, 2, 5, 4, 5, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        TChart chart;
        TDoubleArray v;
        for (double x : c.values) v.Add(x);
        TChartSeries* s = AddKindSeries(chart, QStringLiteral("Steps"), ckHistogram);
        // A bin count of 0 asks for the automatic number, which is 20 / 5 + 1 = 5 for the first
        // case.
        FillHistogram(v, s, 0);
        EXPECT_EQ(BarCounts(s), c.counts) << c.values.size() << " values";
        // The series shows only the bars, while the raw values are kept in its tag.
        EXPECT_EQ(s->Tag->XValues.Count(), int(c.values.size()));
    }
    EXPECT_EQ(AutomaticBinCount(20), 5);
    // 50 / 5 + 1 is 11, the same as the fixed number used above 50, so the bin count does not jump
    // at the border.
    EXPECT_EQ(AutomaticBinCount(50), 11);
    EXPECT_EQ(AutomaticBinCount(51), 11);
}

// Missing values are left out; equal values follow numpy (range v - 0.5 .. v + 0.5):
//   np.histogram([4., 4., 4.], bins=4)[0] -> [0 0 3 0]; bins=1 -> [3]; np.histogram([4.], bins=1)[0] -> [1]
TEST(ChartFill, HistogramSkipsMissingValuesAndHandlesEqualOnes) {
    TChart chart;
    TChartSeries* s = AddKindSeries(chart, QStringLiteral("h"), ckHistogram);
    // The values left run from 1 to 5, so two bins are 2 wide: 1 and 2 fall into the first, and 3,
    // 4 and 5 into the second, whose upper end is closed.
    FillHistogram(Array({1, ChartMissingValue, 2, 3, 4, 5}), s, 2);
    EXPECT_EQ(BarCounts(s), (std::vector<int>{2, 3}));
    // The range 3.5 to 4.5 in four bins gives a width of 0.25. The value 4 lies exactly on the
    // edge between the second and third bin and belongs to the upper one.
    FillHistogram(Array({4, 4, 4}), s, 4);
    EXPECT_EQ(BarCounts(s), (std::vector<int>{0, 0, 3, 0}));
    // Three values give 3 / 5 + 1 = 1 automatic bin in whole numbers, which holds all of them.
    FillHistogram(Array({4, 4, 4}), s, 0);
    EXPECT_EQ(BarCounts(s), (std::vector<int>{3}));
    FillHistogram(Array({4}), s, 0);
    EXPECT_EQ(BarCounts(s), (std::vector<int>{1}));
    // The same series is filled again and again, so a count of 0 also shows that the bars of the
    // previous fill are removed when no value is left.
    FillHistogram(Array({ChartMissingValue}), s, 0);
    EXPECT_EQ(s->Count(), 0);
    FillHistogram(TDoubleArray(), s, 0);
    EXPECT_EQ(s->Count(), 0);
}

// Mean, sd and standard error from numpy/scipy:
//   v = [12.5, 3.25, 7.0, 9.75, 4.5, 11.0, 6.25]: np.mean 7.75, np.std(ddof=1) 3.4338996296727524,
//   scipy.stats.sem 1.2978920638958424
//   w = [101.0, 98.5, 120.25, 87.0, 110.5]: 103.45, 12.580242445994434, 5.626055456534356
TEST(ChartFill, ErrorBarsSitOnRowsOneAndTwoWithNumpyStatistics) {
    TChart chart;
    TChartSeries* a = AddKindSeries(chart, QStringLiteral("Fox"), ckError);
    // The missing value must not count towards n: the expected mean of 7.75 and its standard error
    // come from the seven real values.
    FillErrorBar(Array({12.5, 3.25, 7.0, ChartMissingValue, 9.75, 4.5, 11.0, 6.25}), a);
    TChartSeries* b = AddKindSeries(chart, QStringLiteral("Badger"), ckError);
    FillErrorBar(Array({101.0, 98.5, 120.25, 87.0, 110.5}), b);
    // Each fill puts a range series and a mean series behind the one it was given, so two calls
    // make 2 x 3 = 6. The loop below finds them at i + 1 and i + 2.
    ASSERT_EQ(chart.SeriesCount(), 6);

    struct Row {
        TChartSeries* gantt;
        double row, mean, se, min, max;
    };
    // The row is the y position, 1 for the first error bar and 2 for the second.
    const Row rows[] = {{a, 1, 7.75, 1.2978920638958424, 3.25, 12.5},
                        {b, 2, 103.45, 5.626055456534356, 87.0, 120.25}};
    for (const Row& r : rows) {
        const int i = chart.IndexOf(r.gantt);
        ASSERT_EQ(r.gantt->Count(), 1);
        EXPECT_DOUBLE_EQ(r.gantt->YValues[0], r.row);
        // The bar reaches two standard errors to each side of the mean. For Fox that is 7.75 -
        // 2.596 = 5.154 up to 10.346.
        EXPECT_NEAR(r.gantt->XValues[0], r.mean - 2 * r.se, 1e-12);
        EXPECT_NEAR(r.gantt->EndValues[0], r.mean + 2 * r.se, 1e-12);
        EXPECT_GE(r.gantt->Pointer.VertSize, 20);
        const TChartSeries* range = chart.Series(i + 1);
        EXPECT_EQ(range->Title, QStringLiteral("Range"));
        EXPECT_DOUBLE_EQ(range->XValues[0], r.min);
        EXPECT_DOUBLE_EQ(range->XValues[1], r.max);
        EXPECT_DOUBLE_EQ(range->YValues[1], r.row);
        const TChartSeries* mean = chart.Series(i + 2);
        EXPECT_EQ(mean->Title, QStringLiteral("Mean"));
        EXPECT_EQ(mean->Labels[0], QStringLiteral("Mean"));
        EXPECT_NEAR(mean->XValues[0], r.mean, 1e-12);
    }
    // The range labels are rounded to whole numbers, with a half going up: 3.25 becomes 3 and 12.5
    // becomes 13.
    EXPECT_EQ(chart.Series(1)->Labels[0], QStringLiteral("3"));
    EXPECT_EQ(chart.Series(1)->Labels[1], QStringLiteral("13"));
    // The value axis is fixed from 0 to 3 in steps of 1, which leaves one free row below and one
    // above the two bars.
    EXPECT_FALSE(chart.LeftAxis.Automatic);
    EXPECT_DOUBLE_EQ(chart.LeftAxis.Minimum, 0);
    EXPECT_DOUBLE_EQ(chart.LeftAxis.Maximum, 3);
    EXPECT_DOUBLE_EQ(chart.LeftAxis.Increment, 1);
}

// With no usable value the fill has to stop before it adds its companion series, so the chart
// keeps its single one. One value has no spread to estimate, so the error counts as zero and both
// ends fall on the value.
TEST(ChartFill, ErrorBarOfOneValueIsZeroWideAndOfNoneAddsNothing) {
    TChart chart;
    TChartSeries* s = AddKindSeries(chart, QStringLiteral("one"), ckError);
    FillErrorBar(Array({ChartMissingValue}), s);
    EXPECT_EQ(chart.SeriesCount(), 1);
    EXPECT_EQ(s->Count(), 0);
    FillErrorBar(Array({5.0}), s);
    ASSERT_EQ(s->Count(), 1);
    EXPECT_DOUBLE_EQ(s->XValues[0], 5.0);
    EXPECT_DOUBLE_EQ(s->EndValues[0], 5.0);
}

TEST(ChartFill, LineGapsXYNullsPieLabelsAndRefusedKinds) {
    TChart chart;
    TChartSeries* line = AddKindSeries(chart, QStringLiteral("l"), ckLine);
    // The missing value stays as a null point, so later points keep their x positions and labels.
    // Two labels for three values leave the third one empty.
    FillSeries(Array({1, ChartMissingValue, 3}), QStringList{QStringLiteral("a"), QStringLiteral("b")}, line);
    ASSERT_EQ(line->Count(), 3);
    EXPECT_FALSE(line->IsNull(0));
    EXPECT_TRUE(line->IsNull(1));
    EXPECT_EQ(line->Labels[1], QStringLiteral("b"));
    EXPECT_EQ(line->Labels[2], QString());

    TChartSeries* xy = AddKindSeries(chart, QStringLiteral("xy"), ckPoint);
    // The arrays pair up to the shorter length, 3, so the x of 4 has no partner. Of (1, 5), (2,
    // missing) and (missing, 7) only the first is complete and becomes a point, while the tag
    // keeps all three x values.
    FillSeriesXYArrays(Array({1, 2, ChartMissingValue, 4}), Array({5, ChartMissingValue, 7}), xy, {});
    EXPECT_EQ(xy->Count(), 1);
    EXPECT_EQ(xy->Tag->XValues.Count(), 3);

    TChartSeries* pie = AddKindSeries(chart, QStringLiteral("p"), ckPie);
    // Without labels a pie slice is labelled with its value to two decimals.
    FillPie(Array({1.5, 2}), {}, pie);
    EXPECT_TRUE(pie->Marks.Visible);
    EXPECT_EQ(pie->Labels[0], QStringLiteral("1.50"));
    EXPECT_EQ(pie->Labels[1], QStringLiteral("2.00"));

    // Both refused kinds return null, and the unchanged count shows that no half-made series stays
    // in the chart.
    const int before = chart.SeriesCount();
    EXPECT_EQ(AddKindSeries(chart, QStringLiteral("x"), 8), nullptr);
    EXPECT_EQ(AddKindSeries(chart, QStringLiteral("x"), -1), nullptr);
    EXPECT_EQ(chart.SeriesCount(), before);
}

TEST(ChartFill, KindChangesKeepTitleAndValues) {
    TChart chart;
    TChartSeries* s = AddKindSeries(chart, QStringLiteral("Home range"), ckLine);
    FillSeries(Array({3, 1, 2}), QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, s);
    // One series passes through all four kinds in turn, so whatever a step loses from the tag is
    // missing in the next one.
    const int kinds[] = {ckBar, ckPie, ckHistogram, ckLine};
    for (int kind : kinds) {
        // ChangeSeriesKind takes the new kind from the tag. Its result replaces s each time,
        // because the old pointer no longer stands for the series in the chart.
        s->Tag->Kind = std::uint8_t(kind);
        s = ChangeSeriesKind(chart, s, *s->Tag);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(chart.SeriesCount(), 1);
        EXPECT_EQ(chart.Series(0), s);
        EXPECT_EQ(s->Title, QStringLiteral("Home range"));
        EXPECT_EQ(s->SeriesType(), SeriesTypeOfKind(kind));
        EXPECT_EQ(s->Tag->Labels.size(), 3);
        // A bar of a histogram is a count and not a value, so here only the number of bars is
        // checked: three values give one.
        if (kind == ckHistogram) EXPECT_EQ(s->Count(), AutomaticBinCount(3));
        else EXPECT_DOUBLE_EQ(s->YValues[0], 3.0);
    }
    // To XY: the x values kept are empty, so the pairs are too.
    s->Tag->Kind = ckPoint;
    s = ChangeSeriesKind(chart, s, *s->Tag);
    EXPECT_EQ(s->SeriesType(), stPointSeries);
}

TEST(ChartFill, SeriesFromLayerColumnsAndNotNumericFields) {
    TKVRShapeList layer;
    layer.Name = QStringLiteral("foxes");
    layer.ShapeType = stPoint;
    TKVRDataFields* t = layer.Table();
    const auto column = [t](const char* n, std::uint8_t type) {
        TKVRDataField* f = t->NewField();
        f->SetName(QString::fromLatin1(n));
        f->SetFieldType(type);
        return f;
    };
    column("Name", ftString);
    column("Area", ftFloat);
    column("Step", ftFloat);
    column("Note", ftString);
    // The empty Area in row B and the text in Note are there on purpose: the first tests a missing
    // number, the second a column that cannot be charted.
    const char* rows[][4] = {{"A", "12.5", "1", "x"}, {"B", "", "2", "y"}, {"C", "7", "3", "z"}};
    for (auto& r : rows) {
        t->Records()->AppendRecord();
        // A new record goes to the end, so its index is the count after appending, less one.
        const int row = t->Records()->RecordCount() - 1;
        for (int c = 0; c < 4; ++c) t->Records()->SetValueAt(c, row, QString::fromLatin1(r[c]));
    }
    ASSERT_EQ(t->RecordCount(), 3);

    TChart chart;
    EXPECT_TRUE(AddSeriesFromLayer(chart, &layer, QStringLiteral("Name"), ckLine, {QStringLiteral("Area")}));
    ASSERT_EQ(chart.SeriesCount(), 1);
    const TChartSeries* s = chart.Series(0);
    EXPECT_EQ(s->Title, QStringLiteral("Area"));
    // The empty cell of row B becomes a null point and is not dropped, so C keeps index 2 and its
    // label.
    EXPECT_TRUE(s->IsNull(1));
    EXPECT_EQ(s->Labels[2], QStringLiteral("C"));

    // An XY entry names the x column first: Step goes to the bottom axis and Area to the left one.
    EXPECT_TRUE(AddSeriesFromLayer(chart, &layer, QString(), ckPoint, {QStringLiteral("Step : Area")}));
    EXPECT_EQ(chart.SeriesCount(), 2);
    EXPECT_EQ(chart.Series(1)->Count(), 2);  // the empty Area adds no point
    EXPECT_EQ(chart.LeftAxis.Title.Caption, QStringLiteral("Area"));
    EXPECT_EQ(chart.BottomAxis.Title.Caption, QStringLiteral("Step"));

    RecordingReporterScope reporter;
    // Step is numeric and could be charted, but the bad Note field makes the whole call fail, so
    // the chart still has two series.
    EXPECT_FALSE(AddSeriesFromLayer(chart, &layer, QString(), ckBar, {QStringLiteral("Note"), QStringLiteral("Step")}));
    EXPECT_EQ(reporter.Messages(), QStringList{QStringLiteral("Field Note in file foxes is not numeric.")});
    EXPECT_EQ(chart.SeriesCount(), 2);
}

TEST(ChartFormat, NumberPatterns) {
    const QLocale c = QLocale::c();
    struct Case {
        const char* pattern;
        double value;
        const char* text;
    };
    // A # shows a digit only where there is one, while a 0 forces it: 3 stays 3 under "#,##0.##"
    // but 2.5 becomes 2.50 under "0.00". Sections after a semicolon serve negative numbers and
    // then zero. Rounding comes before grouping, so 999.9996 to three decimals carries over into
    // 1,000. An empty pattern gives the plain number.
    const Case cases[] = {
        {"#,##0.##", 1234567.891, "1,234,567.89"}, {"#,##0.##", 0.1, "0.1"},      {"#,##0.##", 3, "3"},
        {"#,##0.##", -1234.5, "-1,234.5"},         {"#,##0.##", 0.001, "0"},      {"0.00", 2.5, "2.50"},
        {"#.###", 0.25, ".25"},                    {"000", 7, "007"},             {"0.0E+00", 12345, "1.2E+04"},
        {"0.00E-0", 0.00123, "1.23E-3"},           {"#,##0;(#,##0)", -42, "(42)"}, {"0.0;-0.0;\"zero\"", 0, "zero"},
        {"\"n=\"0", 5, "n=5"},                     {"#,##0.###", 999.9996, "1,000"}, {"", 2.5, "2.5"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FormatFloatPattern(QString::fromLatin1(k.pattern), k.value, c), QString::fromLatin1(k.text))
            << k.pattern << " " << k.value;
    EXPECT_EQ(FormatFloatPattern(QStringLiteral("#,##0.##"), 1234.5, QLocale(QLocale::German)), QStringLiteral("1.234,5"));
    EXPECT_EQ(DefaultAxisValuesFormat(c), QStringLiteral("#,##0.##"));
}

TEST(ChartFormat, NumberPatternsInDotAndCommaLocales) {
    const QLocale c = QLocale::c(), de(QLocale::German, QLocale::Germany), fr(QLocale::French, QLocale::France);
    // The cases hold pointers to the locales above, which therefore have to outlive the table.
    struct Case {
        QString pattern;
        const QLocale* locale;
        double value;
        QString text;
    };
    // The French separator is read from the locale because Qt's locale data has not always used
    // the same space character for it.
    const QString nb = fr.groupSeparator();
    // Where a pattern has both signs, the last one is the decimal sign, whatever the locale:
    // "#.##0,##" and "#,##0.##" mean the same. A single dot, as in "#.###", is a decimal sign even
    // in German, where the dot groups thousands. The locale decides only which signs are written
    // out.
    const Case cases[] = {
        // The default axis format as each locale builds it.
        {DefaultAxisValuesFormat(c), &c, 1234567.891, "1,234,567.89"},
        {DefaultAxisValuesFormat(de), &de, 1234567.891, "1.234.567,89"},
        {DefaultAxisValuesFormat(de), &de, 0.5, "0,5"},
        {DefaultAxisValuesFormat(de), &de, -1234.5, "-1.234,5"},
        {DefaultAxisValuesFormat(fr), &fr, 1234.5, "1" + nb + "234,5"},
        // The usual notation under a comma locale, and comma notation under the dot locale.
        {"#,##0.##", &de, 1234.5, "1.234,5"},
        {"#.##0,##", &c, 1234.5, "1,234.5"},
        {"#.##0,00;(#.##0,00)", &de, -1234.5, "(1.234,50)"},
        {"#.###", &de, 0.25, ",25"},
        {"0.0E+00", &de, 12345, "1,2E+04"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FormatFloatPattern(k.pattern, k.value, *k.locale), k.text)
            << k.pattern.toStdString() << " " << k.locale->name().toStdString() << " " << k.value;
    EXPECT_EQ(DefaultAxisValuesFormat(de), QStringLiteral("#.##0,##"));
}

TEST(ChartFormat, DatePatterns) {
    const QLocale c = QLocale::c();
    // 46023.75 is 2026-01-01 18:00 (day serials from 1899-12-30).
    const double serial = ChartDateTimeToSerial(QDateTime(QDate(2026, 1, 1), QTime(18, 0), Qt::UTC));
    EXPECT_DOUBLE_EQ(serial, 46023.75);
    struct Case {
        const char* pattern;
        const char* text;
    };
    // The letters mm mean the month, except after an hour, where they mean minutes: "yyyy-mm-dd
    // hh:mm" uses both. The letters nn mean minutes, am/pm turns 18 into 6, and text in quotes is
    // copied as it stands.
    const Case cases[] = {
        {"mmm-ddd-yy", "Jan-Thu-26"}, {"dd/mm/yyyy", "01/01/2026"}, {"d mmmm yyyy", "1 January 2026"},
        {"hh:nn", "18:00"},           {"h:mm am/pm", "6:00 PM"},     {"yyyy-mm-dd hh:mm", "2026-01-01 18:00"},
        {"dddd", "Thursday"},         {"'day' d", "day 1"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FormatDateTimePattern(QString::fromLatin1(k.pattern), serial, c), QString::fromLatin1(k.text))
            << k.pattern;
    EXPECT_EQ(ChartSerialToDateTime(serial).date(), QDate(2026, 1, 1));
}
