#pragma once
// Stands in for the colour-choosing button: the store keeps any widget that
// inherits "TSpeedButtonColor" by its integer property "Color".
#include <QToolButton>

class TSpeedButtonColor : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE SetColor)
public:
    using QToolButton::QToolButton;
    int Color() const { return m_color; }
    void SetColor(int color) { m_color = color; }

private:
    int m_color = 0;
};
