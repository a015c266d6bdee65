#pragma once
// The "Save File" dialog with its three ways of saving (the canvas's layers
// as overlay files, the canvas as a picture, the table of the layer selected
// in the legend) and the two picture settings dialogs, "Bitmap Size" and
// "JPEG Format".
#include <QDialog>

#include <functional>

#include "helplauncher/RynHelp.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TKVRGISImage;
class TKVRShapeList;

class TBitmapFormatForm : public QDialog {
    Q_OBJECT
public:
    explicit TBitmapFormatForm(QWidget* parent = nullptr);

    QSpinBox* SpinEditBitmapWidth;
    QLabel* LabelHeight;   // the height, a number
    QLabel* LabelFileSize; // "File Size Estimate: " and the bytes
    TRYNOnHelp RYNOnHelp;

    // The width spin and the height display before the dialog is shown.
    void SetPictureSize(int width, int height);
    int BitmapWidth() const;
    int BitmapHeight() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void SpinEditBitmapWidthChange();
    void UpdateEstimate();
    double m_ratio = 1.0;
    bool m_shown = false;
};

class TJPEGFormatForm : public QDialog {
    Q_OBJECT
public:
    explicit TJPEGFormatForm(QWidget* parent = nullptr);

    QSpinBox* SpinEditCompression; // 1 to 100, the JPEG quality
    QSpinBox* SpinEditImageWidth;
    QLabel* LabelHeight;
    QCheckBox* CheckBoxGrayScale;
    QRadioButton* Colors24;
    QRadioButton* Colors8;
    QRadioButton* BestQuality;
    QRadioButton* FastestSpeed;
    TRYNOnHelp RYNOnHelp;

    void SetPictureSize(int width, int height);
    int PixelFormat() const { return Colors8IsChecked() ? 1 : 0; }
    int Performance() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool Colors8IsChecked() const;
    void SpinEditImageWidthChange();
    double m_ratio = 1.0;
    bool m_shown = false;
};

class TSaveFile : public QDialog {
    Q_OBJECT
public:
    explicit TSaveFile(QWidget* parent = nullptr);

    void SetCanvas(TKVRGISImage* canvas) { m_canvas = canvas; }
    TKVRGISImage* Canvas() const { return m_canvas; }

    QPushButton* BitBtnSaveAsGIS;
    QPushButton* BitBtnSaveAsGrahic;
    QPushButton* BitBtnCurrentFile;
    QPushButton* BitBtnCancel;

    void BitBtnSaveAsGISClick();
    void BitBtnSaveAsGrahicClick();
    void BitBtnCurrentFileClick();

    // Installed by the data module: the save-overlay dialog for a canvas and
    // the table saving of a layer.
    static std::function<void(QWidget* parent, TKVRGISImage* canvas)>& SaveOverlayHook();
    static std::function<void(QWidget* parent, TKVRShapeList* layer)>& SaveTableHook();
    // Asks for the picture's file name (empty: cancelled).
    std::function<QString(QWidget* parent, const QString& filter)> ChoosePictureFile;
    // Where the picture file dialog starts: the data folder setting.
    static QString PictureFolder();
    // Shows a settings dialog modally (tests answer it themselves).
    std::function<int(QDialog& dialog)> ExecDialog;

    static QString PictureFilter();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TKVRGISImage* m_canvas = nullptr;
    TRynHelp m_help;
};
