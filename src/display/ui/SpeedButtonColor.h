#pragma once
// A flat tool button that shows a colour: it paints as a tool button and then
// fills its inner rectangle, inset 2 pixels at the top left and 3 at the bottom
// right, with Color. Dialogs set Color from a style or setting, open a colour
// dialog on click and read Color back; the control settings keep its Color.
#include <QToolButton>

#include <cstdint>

class TSpeedButtonColor : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(int Color READ ColorValue WRITE SetColorValue)
public:
    explicit TSpeedButtonColor(QWidget* parent = nullptr);

    // The colour as a model colour 0x00BBGGRR (system colours keep their top bit).
    std::uint32_t Color() const { return m_color; }
    void SetColor(std::uint32_t color);

    // Opens the colour dialog on the current colour; on OK takes the chosen
    // colour and returns true.
    bool ChooseColor();

signals:
    void ColorChanged(std::uint32_t color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int ColorValue() const { return int(m_color); }
    void SetColorValue(int value) { SetColor(std::uint32_t(value)); }

    std::uint32_t m_color = 0;
};
