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
