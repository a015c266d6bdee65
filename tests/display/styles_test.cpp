// The colour swatch button and the style editors, driven offscreen.
#include <gtest/gtest.h>

#include <QImage>

#include "display/ui/SpeedButtonColor.h"
#include "model/DrawMarkUnit.h"

TEST(SpeedButtonColor, PaintsTheSwatchInsideTheButtonAndKeepsTheColorProperty) {
    TSpeedButtonColor button;
    button.resize(30, 20);
    button.SetColor(0x0000FF); // red in 0x00BBGGRR
    EXPECT_EQ(button.property("Color").toInt(), 0x0000FF);
    button.setProperty("Color", 0xFF0000); // blue, as the settings store writes it
    EXPECT_EQ(button.Color(), 0xFF0000u);
    const QImage shot = button.grab().toImage();
    // Inside (2, 2) .. (width - 4, height - 4) is the colour; the edge is not.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(26, 16), QColor(0, 0, 255));
    EXPECT_NE(shot.pixelColor(27, 17), QColor(0, 0, 255));
    EXPECT_NE(shot.pixelColor(1, 1), QColor(0, 0, 255));
}
