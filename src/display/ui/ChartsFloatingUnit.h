#pragma once
// A modeless window that holds one chart frame; it has no content of its own.
#include <QWidget>

class QKeyEvent;
class TFrameChart;

class TFormFloatingCharts : public QWidget {
    Q_OBJECT
public:
    explicit TFormFloatingCharts(QWidget* owner = nullptr);
    // The frame placed in the window (made on first use).
    TFrameChart* Frame();
    // A new chart frame in place of the one the window showed.
    TFrameChart* NewFrame();

protected:
    // Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    TFrameChart* m_frame = nullptr;
};
