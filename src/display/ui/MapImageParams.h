#pragma once
// The "Map Image Parameters" dialog: the six world-file parameters of an
// image layer typed in by hand.
#include <QDialog>

#include "helplauncher/RynHelp.h"

class QLineEdit;
class QPushButton;
class TKVRImageLayer;

class TFormMapImageParams : public QDialog {
    Q_OBJECT
public:
    explicit TFormMapImageParams(QWidget* parent = nullptr);

    void SetLayer(TKVRImageLayer* layer) { m_layer = layer; }
    TKVRImageLayer* Layer() const { return m_layer; }

    QLineEdit* EditUpperLeftX; // C
    QLineEdit* EditUpperLeftY; // F
    QLineEdit* EditPixelWidth; // A
    QLineEdit* EditPixelHeight; // E
    QLineEdit* EditRotationX;  // D
    QLineEdit* EditRotationY;  // B
    QPushButton* BitBtnApply;
    QPushButton* BitBtnClose;
    TRYNOnHelp RYNOnHelp;

    void FormShow();
    void BitBtnApplyClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TKVRImageLayer* m_layer = nullptr;
};
