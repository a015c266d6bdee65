#pragma once
// The georeferencing dialog: reference points clicked on a picture that has
// no world file, their map coordinates typed into a grid, the six world-file
// parameters fitted from them and written beside the picture.
#include <QDialog>
#include <QImage>
#include <QLabel>

#include <memory>

#include "helplauncher/RynHelp.h"

class QCheckBox;
class QPushButton;
class QScrollArea;
class TKVRDataFields;
class TKVRDataGrid;
class TKVRGISImage;
class TKVRImageLayer;
class TSpeedButtonColor;

// The picture inside the dialog, reporting its pixel under the mouse.
class TShowGisImage : public QLabel {
    Q_OBJECT
public:
    explicit TShowGisImage(QWidget* parent = nullptr);
signals:
    void PixelHovered(QPoint pixel, QPoint global);
    void PixelClicked(QPoint pixel);
    void Left();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

class TFormGeoReferenceImages : public QDialog {
    Q_OBJECT
public:
    explicit TFormGeoReferenceImages(QWidget* parent = nullptr);
    ~TFormGeoReferenceImages() override;

    void SetLayer(TKVRImageLayer* layer) { m_layer = layer; }
    TKVRImageLayer* Layer() const { return m_layer; }

    TShowGisImage* Picture;
    // The reference points: "Map Scale X", "Map Scale Y", hidden "Pixel X", "Pixel Y".
    TKVRDataGrid* KVRDataGrid;
    QCheckBox* CheckBoxTransparent;
    TSpeedButtonColor* SpeedButtonColorTansparent;
    QPushButton* BitBtnDeletePoint;
    QPushButton* BitBtnNumericParams;
    QPushButton* BitBtnApply;
    QPushButton* BitBtnCancel;
    TRYNOnHelp RYNOnHelp;
    // Shows the image parameters dialog modally (tests answer it themselves).
    std::function<int(QDialog& dialog)> ExecDialog;

    const QImage& WorkingBitmap() const { return m_working; }
    const QImage& DisplayedBitmap() const { return m_displayed; }
    // Rows with a clicked pixel (a row typed into the grid without one is no point).
    int PointCount() const;
    // The pixel of a grid row; false when the row has none.
    bool PixelOfRow(int row, QPoint& pixel) const;

    void FormShow();
    void PictureClick(QPoint pixel);
    void AddControlPoint(QPoint pixel, QPointF mapPoint);
    void MarkControlPoint(QPoint pixel, int number);
    void BitBtnDeletePointClick();
    void SpeedButtonColorTansparentClick();
    void CheckBoxTransparentClick();
    QImage ApplyTransparency(const QImage& bitmap) const;
    bool BitBtnApplyClick();
    void BitBtnNumericParamsClick();
    bool WriteWorldFile();
    // The world file name of a picture: its extension's first letter, third
    // letter and "w" (.tfw for .tif, .jgw for .jpg).
    static QString WorldFileName(const QString& pictureFile);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RedrawMarks();
    QString Cell(int row, int column) const;
    std::unique_ptr<TKVRDataFields> m_points;
    TKVRImageLayer* m_layer = nullptr;
    QImage m_working;
    QImage m_displayed;
    bool m_pickColour = false;
};

// Makes the georeferencing dialog the canvas's handler for pictures without a
// world file; cancelling the dialog fails the load.
void InstallGeoReferenceHandler(TKVRGISImage& canvas);
