#pragma once
// Enhanced metafiles (.emf): a paint device that records QPainter drawing as
// EMF records through libEMF, and the copy of the canvas's shape layers into
// one (the clipboard copy of the map). The chart frame records its pictures
// through the same device.
#include <QByteArray>
#include <QPaintDevice>
#include <QSize>
#include <QString>

#include <memory>

class TKVRGISImage;
class TKVRMetafileEngine;

class TKVRMetafile : public QPaintDevice {
public:
    // A metafile of size pixels at dpi pixels per inch; its frame in
    // hundredths of a millimetre is truncate(pixels / dpi x 2540).
    explicit TKVRMetafile(QSize size, int dpi = 96);
    ~TKVRMetafile() override;
    TKVRMetafile(const TKVRMetafile&) = delete;
    TKVRMetafile& operator=(const TKVRMetafile&) = delete;

    QSize Size() const { return m_size; }
    int Dpi() const { return m_dpi; }
    // The frame rectangle's width and height in hundredths of a millimetre.
    QSize FrameSize() const;
    // The metafile's bytes; the recording ends with the first call (painting
    // afterwards is refused). Empty when libEMF could not record.
    QByteArray Data();
    // Writes Data() to fileName through a temporary file renamed over it;
    // false with error set when that failed.
    bool SaveToFile(const QString& fileName, QString* error = nullptr);

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    int m_dpi;
    std::unique_ptr<TKVRMetafileEngine> m_engine;
};

// Draws every shape of the canvas's visible, non-empty point, multipoint,
// line and polygon layers (last layer first) and its pie charts into
// metafile with the canvas's view; image layers and labels are not part of it.
void DrawCanvasToMetafile(TKVRMetafile& metafile, TKVRGISImage& canvas);
