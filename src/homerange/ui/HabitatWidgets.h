#pragma once
// Pieces the habitat-use results windows share: the habitat table whose rows
// merge when one is dropped on another, the interval chart (a point per
// habitat and a vertical interval through it), and the table's text for the
// clipboard and the "Save Table" file.
#include <QChartView>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <vector>

class QMenu;
class QPrinter;
class QTextEdit;
class TFrameMemo;

class THabitatListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit THabitatListView(QWidget* parent = nullptr);
    // Row source dropped on row target (never the same row).
    std::function<void(int source, int target)> OnRowDropped;
    // Runs the drop of row source on row target as a drag would.
    void DropRow(int source, int target);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The column captions joined by TAB, then one line per row (checked rows only
// when checkedOnly): the caption and the cells, TAB-separated.
QStringList HabitatTableLines(const QTreeWidget* view, bool checkedOnly);
// Writes the lines to a file through a temporary file; false with a message.
bool SaveHabitatTable(const QTreeWidget* view, bool checkedOnly, const QString& fileName, QString* message);

struct TChartInterval {
    double X = 0.0;
    double Mean = 0.0;
    double Lower = 0.0, Upper = 0.0;
    bool HasInterval = true;
};

class TIntervalChartView : public QChartView {
    Q_OBJECT
public:
    explicit TIntervalChartView(QWidget* parent = nullptr);
    // Replots: the means in red under pointKey, intervals in black with cross
    // ends under intervalKey, the bottom axis from -1 to xMax labelled by labels.
    void Plot(const std::vector<TChartInterval>& values, const QStringList& labels, double xMax, const QString& pointKey,
              const QString& intervalKey, const QString& xTitle, const QString& yTitle);
    void ZoomOut();
    std::function<void(bool zoomed)> OnZoomChanged;
    int IntervalCount() const { return m_intervals; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_intervals = 0;
};

// The job title of the habitat results windows' prints:
// "Ostrel™ Compositional Analysis Results -- " and today's long date.
QString HabitatPrintTitle();
// Where a results window's report prints: the print dialog when a printer is
// installed; without one, a PDF file named by askPdfName (empty cancels).
bool ChooseHabitatPrinter(QWidget* parent, QPrinter& printer, const std::function<QString()>& askPdfName);
// Prints the report (one-inch margins) or, without a report, the chart (as it
// shows on screen) scaled to the page, under the title. A PDF is written beside
// its target and renamed over it once complete; on failure "Printer Error." is
// reported and nothing is left behind.
bool PrintHabitatPage(QPrinter& printer, const QString& title, QTextEdit* report, QChartView* chart);
// The chart in a print preview (landscape), printed from there.
void PreviewHabitatChart(QWidget* parent, QChartView* chart, const QString& title);

// The report's pop-up of the habitat results windows: cut, copy, paste, delete,
// save as, copy to output log (enabled with a log), select all and font.
void FillHabitatReportMenu(TFrameMemo* memo, QMenu& menu);
// Makes the memo the bare report of these windows: that pop-up in place of its
// own, and no tool bar of its own (the window's bar copies and prints it).
void UseHabitatReportMenu(TFrameMemo* memo);
