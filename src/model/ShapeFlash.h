#pragma once
// What the model needs of a map canvas while drawing, installed by the
// display library: the progressive copy of a long paint to the screen, and
// a place to show a flash overlay above the canvas's picture. Flashing runs
// by timer on the canvas's own object and shows a picture made beforehand,
// so closing the layer or its canvas while a shape flashes is safe.
#include <QImage>
#include <QRect>

#include <functional>

class QObject;
class QPainter;
class TKVRGISImage;
class TKVRShapeList;

struct TMapCanvasHooks {
    // Copies rect of the drawing canvas onto the canvas's screen.
    std::function<void(TKVRGISImage* canvas, QPainter& drawing, const QRect& rect)> CopyToScreen;
    // Size of the canvas in pixels.
    std::function<QSize(TKVRGISImage* canvas)> CanvasSize;
    // The canvas as an object: flashes stop when it is destroyed.
    std::function<QObject*(TKVRGISImage* canvas)> FlashHost;
    // Shows the overlay above the canvas's picture; a null image hides it.
    std::function<void(TKVRGISImage* canvas, const QImage* overlay)> ShowFlash;
    // Puts a layer on the canvas (a child goes after its parent).
    std::function<void(TKVRGISImage* canvas, TKVRShapeList* layer)> AddLayer;
    // Whether the layer is one of the canvas's shape layers.
    std::function<bool(TKVRGISImage* canvas, TKVRShapeList* layer)> Contains;
    // The layer is being destroyed: the canvas drops it and every link to it.
    std::function<void(TKVRGISImage* canvas, TKVRShapeList* layer)> RemoveLayer;
};

TMapCanvasHooks& MapCanvasHooks();

// Shows and hides overlay n times, pauseMs apart, by a timer living on host;
// show receives the overlay, then null, and so on, ending hidden.
void StartFlash(QObject* host, std::function<void(const QImage*)> show, QImage overlay, int n, int pauseMs);
