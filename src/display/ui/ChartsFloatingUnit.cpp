/*
 * Keeps one chart frame in a self-deleting top-level window. The frame is made when first asked
 * for and can be swapped for a fresh one.
 */
#include "display/ui/ChartsFloatingUnit.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "display/ui/ChartFrame.h"

TFormFloatingCharts::TFormFloatingCharts(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("FormFloatingCharts"));
    setWindowTitle(QStringLiteral("Chart"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(250, 200);
    resize(520, 380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TFrameChart* TFormFloatingCharts::Frame() {
    if (!m_frame) m_frame = CreateChartFrame(QString(), QString(), QString(), this);
    return m_frame;
}

TFrameChart* TFormFloatingCharts::NewFrame() {
    // Clearing the pointer is what makes Frame() build again, since it creates a frame only while
    // m_frame is null.
    delete m_frame;
    m_frame = nullptr;
    return Frame();
}

void TFormFloatingCharts::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
