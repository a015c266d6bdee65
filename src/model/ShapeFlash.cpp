#include "model/ShapeFlash.h"

#include <QObject>
#include <QTimer>

#include <memory>

TMapCanvasHooks& MapCanvasHooks() {
    static TMapCanvasHooks hooks;
    return hooks;
}

void StartFlash(QObject* host, std::function<void(const QImage*)> show, QImage overlay, int n, int pauseMs) {
    if (!host || !show || n <= 0) return;
    // The timer is a child of host: destroying the canvas ends the flash.
    auto* timer = new QTimer(host);
    timer->setInterval(std::max(0, pauseMs));
    auto image = std::make_shared<QImage>(std::move(overlay));
    auto step = std::make_shared<int>(0);
    const int steps = 2 * n;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, image, step, steps, show]() {
        ++*step;
        // Shown at even steps, hidden at odd ones; the last step hides.
        const bool last = *step >= steps - 1;
        show(*step % 2 == 0 && !last ? image.get() : nullptr);
        if (last) {
            timer->stop();
            timer->deleteLater();
        }
    });
    show(image.get());
    timer->start();
}
