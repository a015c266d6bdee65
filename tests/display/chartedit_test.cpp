// The chart axis, legend, title and series editors, driven offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "controls/RadioGroup.h"
#include "controls/SpinEditDouble.h"
#include "display/ChartFill.h"
#include "display/ui/ChartAxisUnit.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/ChartLegendUnit.h"
#include "display/ui/ChartSeriesUnit.h"
#include "display/ui/ChartTitle.h"
#include "display/ui/ChartView.h"
#include "display/ui/SpeedButtonColor.h"

namespace {

TDoubleArray Array(std::initializer_list<double> values) {
    TDoubleArray a;
    for (double v : values) a.Add(v);
    return a;
}

// Pins the default locale for one test. The member saved is built before the constructor body
// runs, so it holds the earlier default, and the destructor puts that back even when an ASSERT
// leaves the test early. Declare it ahead of the code that formats or reads numbers, since "0.1"
// is compared as text.
struct CLocale {
    QLocale saved;
    CLocale() { QLocale::setDefault(QLocale::c()); }
    ~CLocale() { QLocale::setDefault(saved); }
};

// Runs f on the modal dialog once it is shown.
template <typename F>
void OnModal(F f) {
    // The zero timer fires only once an event loop runs, so OnModal has to be called before the
    // call that blocks in the dialog; f then runs inside that dialog's own loop. f is copied, but
    // whatever it captures by reference must outlive the blocking call.
    QTimer::singleShot(0, [f] {
        QWidget* w = QApplication::activeModalWidget();
        // With no modal window f is skipped silently, so a caller needs some result of its own
        // that shows f ran.
        if (w) f(w);
    });
}

}  // namespace

TEST(ChartAxisEditor, OpeningWritesOnlyTheFormatDefaults) {
    CLocale c;
    TChart chart;
    TChartAxis& axis = chart.LeftAxis;
    // Both formats are emptied so that the defaults filled in on opening can be told apart from
    // values the axis already had.
    axis.AxisValuesFormat.clear();
    axis.DateTimeFormat.clear();
    axis.SetMinMax(0.1, 0.4);
    // The two ends are set differently, so a form that treats them alike, or writes one end's
    // state to the other, fails the checks below.
    axis.AutomaticMaximum = true;  // the maximum automatic, the minimum fixed
    axis.Automatic = false;
    axis.Increment = 0.05;
    axis.PositionPercent = 12.5;
    TFormChartAxis form;
    form.SetChart(&chart);
    form.SetAxis(&axis);
    EXPECT_EQ(axis.AxisValuesFormat, QStringLiteral("#,##0.##"));
    EXPECT_EQ(axis.DateTimeFormat, QStringLiteral("mmm-ddd-yy"));
    EXPECT_DOUBLE_EQ(axis.Minimum, 0.1);
    EXPECT_DOUBLE_EQ(axis.Maximum, 0.4);
    EXPECT_DOUBLE_EQ(axis.Increment, 0.05);
    EXPECT_DOUBLE_EQ(axis.PositionPercent, 12.5);
    EXPECT_FALSE(axis.AutomaticMinimum);
    EXPECT_TRUE(axis.AutomaticMaximum);
    EXPECT_EQ(form.SpinEditDoubleMinRange->Text(), QStringLiteral("0.1"));
    EXPECT_TRUE(form.CheckBoxAutoMin->isChecked());   // a fixed end
    EXPECT_FALSE(form.CheckBoxAutoMax->isChecked());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Chart Vertical Axis"));
    // Closing must not write the boxes back either, so the minimum is read once more afterwards.
    form.close();
    EXPECT_DOUBLE_EQ(axis.Minimum, 0.1);

    // Clicking "Max" fixes the maximum at the box's value.
    form.CheckBoxAutoMax->click();
    // The box started unchecked because the maximum was automatic. One click checks it, which
    // clears the flag, and the end stays at the 0.4 shown in the box.
    EXPECT_FALSE(axis.AutomaticMaximum);
    EXPECT_DOUBLE_EQ(axis.Maximum, 0.4);
}

TEST(ChartAxisEditor, DateTimeLabelsTicksAndLogBase) {
    TChart chart;
    // Two series are added because the date setting belongs to the values of every series, not to
    // the axis alone; with one series a form that updated just the first would pass.
    AddKindSeries(chart, QStringLiteral("a"), ckLine);
    AddKindSeries(chart, QStringLiteral("b"), ckLine);
    TFormChartAxis bottom;
    bottom.SetChart(&chart);
    bottom.SetAxis(&chart.BottomAxis);
    EXPECT_EQ(bottom.windowTitle(), QStringLiteral("Chart Horizontal Axis"));
    bottom.RadioButtonDateTime->click();
    for (const auto& s : chart.SeriesList()) {
        EXPECT_TRUE(s->XValues.DateTime);
        // The horizontal axis may mark only the X values. The Y values are marked later, through
        // the vertical axis form.
        EXPECT_FALSE(s->YValues.DateTime);
    }
    TFormChartAxis left;
    left.SetChart(&chart);
    left.SetAxis(&chart.LeftAxis);
    left.RadioButtonDateTime->click();
    EXPECT_TRUE(chart.Series(1)->YValues.DateTime);

    // Labels off: the angle, size and format controls are disabled, whatever the caption shows.
    left.AxisCaptionCheckBox->setChecked(true);
    left.CheckBoxShowLabels->click();
    EXPECT_FALSE(chart.LeftAxis.Labels);
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(left.SpinEditLabelAngle), static_cast<QWidget*>(left.SpinEditLabelSize),
                       static_cast<QWidget*>(left.EditNumericFormat), static_cast<QWidget*>(left.EditDateFormat)})
        EXPECT_FALSE(w->isEnabled());

    // The inner length is remembered to show that the minor tick box writes its own field and
    // leaves this one alone.
    const int inner = chart.LeftAxis.TickInnerLength;
    left.SpinEditMinorTickLengths->setValue(7);
    EXPECT_EQ(chart.LeftAxis.MinorTickLength, 7);
    EXPECT_EQ(chart.LeftAxis.TickInnerLength, inner);

    left.RadioButtonNaturalLog->click();
    left.CheckBoxLogScale->click();
    EXPECT_TRUE(chart.LeftAxis.Logarithmic);
    EXPECT_DOUBLE_EQ(chart.LeftAxis.LogarithmicBase, 2);
    left.RadioButtonLog10->click();
    // The log scale is already on here, so the first click turns it off and the second turns it on
    // again; base 10 has to survive that round trip.
    left.CheckBoxLogScale->click();
    left.CheckBoxLogScale->click();
    EXPECT_TRUE(chart.LeftAxis.Logarithmic);
    EXPECT_DOUBLE_EQ(chart.LeftAxis.LogarithmicBase, 10);

    // ChartColorChooser() returns a reference to the function that asks for a colour, so assigning
    // to it replaces the dialog. Returning true means a colour was chosen and is in c; the button
    // must then update both the grid and its own Color().
    ChartColorChooser() = [](QWidget*, TChartColor& c) {
        c = 0x00FF00;
        return true;
    };
    left.SpeedButtonColorGrid->click();
    EXPECT_EQ(chart.LeftAxis.Grid.Color, 0x00FF00u);
    EXPECT_EQ(left.SpeedButtonColorGrid->Color(), 0x00FF00u);
    // Returning false stands for a cancelled choice, after which the tick colour has to stay
    // black.
    ChartColorChooser() = [](QWidget*, TChartColor&) { return false; };
    left.SpeedButtonColorMajorTick->click();
    EXPECT_EQ(chart.LeftAxis.Ticks.Color, clChartBlack);
    // The box is emptied first because typed keys add to the text already there, and the caption
    // is compared as a whole.
    left.EditAxisTitle->setText(QString());
    QTest::keyClicks(left.EditAxisTitle, QStringLiteral("Distance"));
    EXPECT_EQ(chart.LeftAxis.Title.Caption, QStringLiteral("Distance"));
}

TEST(ChartLegendEditor, StyleShadowAndBackground) {
    TChart chart;
    chart.Color = 0x123456;
    TFormLegendProperties form;
    form.SetChart(&chart);
    const TChartLegend before = chart.Legend;
    EXPECT_EQ(chart.Legend.ShadowSize, before.ShadowSize);
    form.LegendPositionComboBox->setCurrentIndex(2);
    form.LegendDisplayTypeComboBox->setCurrentIndex(3);
    // Both lists are changed before either result is read, so a handler that resets the other
    // setting would show up. Index 3 gives lsLastValues and index 2 gives laTop.
    EXPECT_EQ(chart.Legend.LegendStyle, lsLastValues);
    EXPECT_EQ(chart.Legend.Alignment, laTop);
    form.LegendShadowCheckBox->setChecked(false);
    EXPECT_EQ(chart.Legend.ShadowSize, 0);
    form.LegendShadowCheckBox->setChecked(true);
    EXPECT_EQ(chart.Legend.ShadowSize, 2);
    // The box is clicked twice so that both of its states are covered: the legend colour equals
    // the chart's own colour after each click.
    form.CheckBoxLegendBackground->click();
    EXPECT_EQ(chart.Legend.Color, 0x123456u);
    form.CheckBoxLegendBackground->click();
    EXPECT_EQ(chart.Legend.Color, 0x123456u);
    form.ShowLegendCheckBox->click();
    EXPECT_FALSE(chart.Legend.Visible);
    EXPECT_FALSE(form.LegendPositionComboBox->isEnabled());
    EXPECT_FALSE(form.BitBtnLegendFont->isEnabled());
}

TEST(ChartTitleEditor, LocationAndLines) {
    TChart chart;
    chart.Title.Text = {QStringLiteral("Home ranges")};
    chart.Title.Visible = true;
    {
        // Each form lives in its own block, so the next one can learn the state only from the
        // chart.
        TFormChartTitle form;
        form.SetChart(&chart);
        EXPECT_TRUE(form.ChartTitleCheckBox->isChecked());
        form.RadioBottom->click();
        EXPECT_FALSE(chart.Title.Visible);
        EXPECT_TRUE(chart.Foot.Visible);
        // Moving the title to the bottom swaps which of Title and Foot is visible and copies the
        // text; later edits go to both, one list entry per line.
        EXPECT_EQ(chart.Foot.Text, chart.Title.Text);
        form.RichEditTitle->setPlainText(QStringLiteral("Line one\nLine two"));
        EXPECT_EQ(chart.Title.Text, (QStringList{QStringLiteral("Line one"), QStringLiteral("Line two")}));
        EXPECT_EQ(chart.Foot.Text, chart.Title.Text);
    }
    {
        TFormChartTitle form;
        form.SetChart(&chart);
        // Title is hidden at this point and only Foot is visible, so the check box has to count
        // either of them as a shown title.
        EXPECT_TRUE(form.ChartTitleCheckBox->isChecked());
        EXPECT_TRUE(form.RadioBottom->isChecked());
        EXPECT_TRUE(chart.Foot.Visible);
        form.ChartTitleCheckBox->click();
        EXPECT_FALSE(chart.Foot.Visible);
        EXPECT_FALSE(chart.Title.Visible);
    }
    TFormChartTitle again;
    again.SetChart(&chart);
    EXPECT_FALSE(again.ChartTitleCheckBox->isChecked());
}

TEST(ChartSeriesEditor, OpeningPagesKindChangeOrderAndDelete) {
    TFrameChart frame;
    frame.AddSeries(QStringLiteral("Steps"), ckLine);
    frame.FillSeries(Array({1, 2, 3}), {}, frame.GetSeries(0));
    frame.AddSeries(QStringLiteral("Sizes"), ckBar);
    frame.FillSeries(Array({4, 5}), {}, frame.GetSeries(1));
    frame.AddSeries(QStringLiteral("Habitat"), ckPie);
    frame.FillPie(Array({4, 5}), {}, frame.GetSeries(2));

    // The entries follow the order in which the series were added: line, bar, pie.
    const char* opens[] = {"Properties", "Bar", "Pie"};
    for (int i = 0; i < 3; ++i) {
        TFormSeriesProperties form(&frame);
        form.OwnerFrame = &frame;
        form.SetSeries(frame.GetSeries(i));
        EXPECT_EQ(form.CurrentPageName(), QString::fromLatin1(opens[i]));
        EXPECT_TRUE(form.PageShown(QStringLiteral("Type")));
    }
    {
        TFormSeriesProperties form(&frame);
        form.OwnerFrame = &frame;
        TChartSeries* line = frame.GetSeries(0);
        form.SetSeries(line);
        const bool before = line->Pointer.Visible;
        EXPECT_EQ(form.ShowLinePointsCheckBox->isChecked(), before);
        form.SpinEditHistogramBins->setValue(5);  // "Bins" changes nothing
        // A change of kind puts a new series in place of the old one and adds it at the end: Steps
        // moves from index 0 to 2 while the count stays 3. The code below therefore uses xy and no
        // longer line.
        form.ChangeKind(ckPoint);
        ASSERT_EQ(frame.Chart()->SeriesCount(), 3);
        TChartSeries* xy = frame.GetSeries(2);
        EXPECT_EQ(form.EditedSeries, xy);
        EXPECT_EQ(xy->SeriesType(), stPointSeries);
        EXPECT_EQ(xy->Title, QStringLiteral("Steps"));
        EXPECT_TRUE(form.BitBtnDependentValues->isEnabled());
        EXPECT_TRUE(form.PageShown(QStringLiteral("Points")));
        EXPECT_FALSE(form.PageShown(QStringLiteral("Lines")));
        form.SpinEditPointWidth->setValue(9);
        EXPECT_EQ(xy->Pointer.HorizSize, 9);

        // Order beyond the last position goes to the last; a lower one moves the series there.
        form.SpinEditSeriesZOrder->setValue(7);
        // With three series the last position is 2, so 7 is cut to 2 and the box shows the
        // corrected number.
        EXPECT_EQ(form.SpinEditSeriesZOrder->value(), 2);
        form.SpinEditSeriesZOrder->setValue(0);
        EXPECT_EQ(frame.GetSeries(0), xy);
    }
    // Through the frame: a kind change, then "Delete", removes the replacement and its entry.
    TChartSeries* bar = nullptr;
    // The series is looked up by title because the changes above have altered the order.
    for (int i = 0; i < frame.Chart()->SeriesCount(); ++i)
        if (frame.GetSeries(i)->Title == QStringLiteral("Sizes")) bar = frame.GetSeries(i);
    ASSERT_NE(bar, nullptr);
    // This is queued before EditSeries, which does not return until the dialog closes. The kind
    // change replaces the series, so "Delete" has to act on the replacement and not on the one
    // passed in.
    OnModal([](QWidget* w) {
        auto* form = qobject_cast<TFormSeriesProperties*>(w);
        ASSERT_NE(form, nullptr);
        form->TypeButtons[5]->click();  // Pie
        form->BitBtn2->click();
    });
    frame.EditSeries(bar);
    EXPECT_EQ(frame.Chart()->SeriesCount(), 2);
    for (const auto& s : frame.Chart()->SeriesList()) EXPECT_NE(s->Title, QStringLiteral("Sizes"));
    EXPECT_EQ(frame.SeriesMenu()->actions().size(), 2);
}

TEST(ChartSeriesEditor, PieRadiiAndMarks) {
    TFrameChart frame;
    frame.resize(500, 400);
    frame.AddSeries(QStringLiteral("Habitat"), ckPie);
    TChartSeries* pie = frame.GetSeries(0);
    frame.FillPie(Array({3, 1}), {}, pie);
    // Rendering first lays the pie out at a known size, so XRadius is set before the form copies
    // it to CustomXRadius.
    frame.View()->RenderImage(QSize(500, 400));
    TFormSeriesProperties form(&frame);
    form.OwnerFrame = &frame;
    form.SetSeries(pie);
    EXPECT_EQ(pie->CustomXRadius, pie->XRadius);
    EXPECT_TRUE(form.CheckBoxMarksVisible->isChecked());
    form.CheckBoxMarksVisible->click();
    EXPECT_FALSE(pie->Marks.Visible);
    EXPECT_FALSE(form.ComboBoxMarkStyle->isEnabled());
    EXPECT_FALSE(form.CheckBoxFrame->isEnabled());
    // A disabled list can still be changed from code, and the index is the numeric value of the
    // mark style.
    form.ComboBoxMarkStyle->setCurrentIndex(int(smsLabelPercent));
    EXPECT_EQ(pie->Marks.Style, smsLabelPercent);
    form.RadioGroupColorType->SetItemIndex(1);
    EXPECT_TRUE(pie->ColorEachPoint);
}

// Each editor the chart frame opens shows the chart editors' help page through
// the frame's help handler, and Enter (pressed on a check box, a list or a
// tab) closes it: it never opens the font dialog nor deletes the series.
TEST(ChartEditors, HelpShowsTheEditorsPageAndEnterCloses) {
    TFrameChart frame;
    frame.AddSeries(QStringLiteral("Weights"), 0);
    frame.FillSeries(Array({1, 2, 3}), {}, frame.GetSeries(0));
    QStringList topics;
    frame.RYNOnHelp = [&](QObject*, const QString& topic) { topics << topic; };
    // Pairs a name for the failure trace with the call that opens the editor; that call blocks
    // until the editor closes.
    struct Case {
        const char* editor;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"axis", [&] { frame.EditAxis(&frame.Chart()->BottomAxis); }},
        {"legend", [&] { frame.EditLegend(); }},
        {"title", [&] { frame.EditTitle(); }},
        {"series", [&] { frame.EditSeries(frame.GetSeries(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        topics.clear();
        QStringList others;  // modal windows other than the editor
        // Starts false, so the check after open() also fails if the callback never ran.
        bool closedByEnter = false;
        OnModal([&](QWidget* editor) {
            for (QPushButton* b : editor->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("&Help")) QTest::mouseClick(b, Qt::LeftButton);
            // The first control that is no push button takes the key.
            QWidget* target = nullptr;
            // Text boxes and spin boxes are passed over along with push buttons, leaving the check
            // boxes, lists and tabs named above.
            for (QWidget* w : editor->findChildren<QWidget*>())
                if (!target && w->isVisible() && w->focusPolicy() != Qt::NoFocus && !qobject_cast<QPushButton*>(w) &&
                    !qobject_cast<QTextEdit*>(w) && !qobject_cast<QLineEdit*>(w) && !w->inherits("QAbstractSpinBox"))
                    target = w;
            ASSERT_NE(target, nullptr);
            target->setFocus(Qt::TabFocusReason);
            // Anything Enter opens is noted and closed, then the editor is.
            QTimer::singleShot(50, editor, [&, editor] {
                while (QWidget* m = QApplication::activeModalWidget()) {
                    if (m == editor) break;
                    others << QString::fromLatin1(m->metaObject()->className());
                    m->close();
                }
                // Closes an editor that Enter left open, so that open() returns and the test fails
                // instead of hanging.
                if (QApplication::activeModalWidget() == editor) editor->close();
            });
            QTest::keyClick(target, Qt::Key_Return);
            // If Enter opened another dialog, the timer has closed the editor by now and this
            // reads true; the check that others is empty catches that case.
            closedByEnter = !editor->isVisible();
        });
        c.open();
        EXPECT_EQ(topics, QStringList{QStringLiteral("chartedit.htm")});
        EXPECT_TRUE(closedByEnter);
        EXPECT_TRUE(others.isEmpty()) << others.join(QLatin1Char(' ')).toStdString();
    }
    // The series is still there: Enter is not "Delete".
    EXPECT_EQ(frame.Chart()->SeriesCount(), 1);
}
