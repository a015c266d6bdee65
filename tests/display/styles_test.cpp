// The colour swatch button and the style editors, driven offscreen.
#include <gtest/gtest.h>

#include <QImage>

#include "display/ui/SpeedButtonColor.h"
#include "model/DrawMarkUnit.h"

// Drives the colour button, the marker and graphic style editors, two style dialogs and a
// character picker as real widgets and checks the values they end up with. The frames get a
// pointer to a local TGraphicStyles through SetStyles, so a change made in a widget is read
// straight from that object afterwards. The dialogs instead leave the object they were given
// alone, and their result is fetched with GetStyles. In each case SetStyles comes before any edit.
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
    // For the 30 by 20 button the far corner is 30 - 4 = 26 and 20 - 4 = 16, and that pixel still
    // belongs to the swatch; one step further, at (27, 17), does not.
    EXPECT_EQ(shot.pixelColor(26, 16), QColor(0, 0, 255));
    EXPECT_NE(shot.pixelColor(27, 17), QColor(0, 0, 255));
    EXPECT_NE(shot.pixelColor(1, 1), QColor(0, 0, 255));
}

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>

#include "display/ui/BrushStylesFrame.h"
#include "display/ui/GraphicStylesOnly.h"
#include "display/ui/MarkFontUnit.h"
#include "display/ui/PointStylesFrame.h"
#include "display/ui/PointTypeOnly.h"

TEST(PointStyles, ButtonsStandInSerpentineRowsAndPressTheMarkerType) {
    // Six rows of three, alternately left to right and right to left.
    const int order[6][3] = {{0, 1, 2}, {5, 4, 3}, {6, 7, 8}, {11, 10, 9}, {12, 13, 14}, {17, 16, 15}};
    TFramePointStyles frame;
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 3; ++col) {
            // Odd rows run backwards, so row 1, column 0 holds button 5 and button 3 stands at
            // column 2.
            const int k = order[row][col];
            EXPECT_EQ(TFramePointStyles::ButtonCell(k), QPoint(col, row)) << k;
            // Cells are 27 pixels apart after a margin of 2: button 5 in column 0 must start left
            // of x = 29, and in row 1 no higher than y = 29.
            EXPECT_LT(frame.MarkerButtons[std::size_t(k)]->x(), 2 + (col + 1) * 27);
            EXPECT_GE(frame.MarkerButtons[std::size_t(k)]->y(), 2 + row * 27);
        }
    TGraphicStyles styles;
    for (int type = 0; type <= 20; ++type) {
        styles.MarkerType = std::uint8_t(type);
        frame.SetStyles(&styles);
        // Types 0 to 18 report their own number, while 19 and 20 leave no button pressed, reported
        // as -1.
        const int expected = type <= 17 ? type : type == 18 ? 18 : -1;
        EXPECT_EQ(frame.PressedButton(), expected) << "type " << type;
        EXPECT_EQ(styles.MarkerType, type) << "drawing the glyphs keeps the type";
    }
    // Choosing a button from type 20 sets that button's type; unticked fill clears the brush.
    frame.FillShapeCheckBox->setChecked(false);
    // The loop left the type at 20 with nothing pressed, so this click has no earlier button to
    // release.
    frame.MarkerButtons[7]->click();
    EXPECT_EQ(styles.MarkerType, 7);
    EXPECT_EQ(styles.Brush.StyleCode(), bsClear);
    EXPECT_EQ(frame.PressedButton(), 7);
}

TEST(PointStyles, SizesOutsideOneToSevenAreRefused) {
    TFramePointStyles frame;
    TGraphicStyles styles;
    styles.MarkerSize = 2;
    frame.SetStyles(&styles);
    // SetStyles may draw glyphs itself, so the count is taken after it and later compared as a
    // difference.
    const int draws = frame.GlyphDrawCount;
    frame.PointSizeSpinEdit->setValue(9);
    EXPECT_EQ(styles.MarkerSize, 2);
    // A refused value is also taken back in the spin box, so the editor keeps showing the size in
    // use.
    EXPECT_EQ(frame.PointSizeSpinEdit->value(), 2);
    EXPECT_EQ(frame.GlyphDrawCount, draws);
    frame.PointSizeSpinEdit->setValue(0);
    frame.PointSizeSpinEdit->setValue(-3);
    EXPECT_EQ(styles.MarkerSize, 2);
    frame.PointSizeSpinEdit->setValue(3);
    EXPECT_EQ(styles.MarkerSize, 3);
    // The count still starts from the first baseline, so the refused 9, 0 and -3 must have added
    // no drawing at all.
    EXPECT_EQ(frame.GlyphDrawCount, draws + 18) << "all 18 glyphs redrawn";
}

TEST(GraphicStyles, WidthAboveOneMakesTheLineSolidAndFillItemsUseTheStyleColours) {
    TFrameGraphicStyles frame;
    TGraphicStyles styles;
    styles.Pen.SetStyleCode(psDash);
    styles.Pen.Color = 0x0000FF; // red
    styles.Brush.SetColor(0x00FF00);
    frame.SetStyles(&styles);
    EXPECT_EQ(frame.ComboBoxLines->currentIndex(), psDash);
    frame.SpinEditLineWidth->setValue(2);
    EXPECT_EQ(styles.Pen.StyleCode(), psSolid);
    EXPECT_EQ(styles.Pen.Width, 2);
    frame.SpinEditLineWidth->setValue(1);
    // Going back to width 1 does not bring the dash back; the style stays solid until another is
    // picked.
    EXPECT_EQ(styles.Pen.StyleCode(), psSolid);
    EXPECT_EQ(frame.ComboBoxLines->currentIndex(), 0);
    frame.ComboBoxLines->setCurrentIndex(3);
    EXPECT_EQ(styles.Pen.StyleCode(), 3);

    // Item "2" (code 1, clear) takes the pen colour; item "1" the fill colour.
    EXPECT_EQ(frame.FillItemBrush(1).color(), QColor(255, 0, 0));
    EXPECT_EQ(frame.FillItemBrush(1).style(), Qt::NoBrush);
    EXPECT_EQ(frame.FillItemBrush(0).color(), QColor(0, 255, 0));
    // A QImage made this way has undefined pixels, so the white found inside later must have been
    // painted by DrawFillItem.
    QImage item(60, 35, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&item);
        frame.DrawFillItem(p, item.rect(), 1, false);
    }
    EXPECT_EQ(item.pixelColor(0, 17), QColor(255, 0, 0));
    EXPECT_EQ(item.pixelColor(30, 17), QColor(255, 255, 255)) << "a clear fill leaves the inside";
    // A hatch item draws the pattern bitmap of its code.
    EXPECT_FALSE(frame.FillItemBrush(12).textureImage().isNull());
    // List rows equal fill codes, so row 12 selects code 12.
    frame.ListBoxFill->setCurrentRow(12);
    EXPECT_EQ(styles.Brush.StyleCode(), 12);
}

TEST(StyleDialogs, ApplyHandsBackTheCopyAndTheOriginalStaysUntouched) {
    TGraphicStyles layer;
    layer.Pen.Color = 0x112233;
    layer.Brush.SetBackColor(0x445566);
    TGraphicStylesOnlyForm* colors = TGraphicStylesOnlyForm::Instance();
    colors->SetStyles(&layer);
    EXPECT_EQ(colors->SpeedButtonColorLines->Color(), 0x112233u);
    EXPECT_EQ(colors->SpeedButtonColorBitmapBackground->Color(), 0x445566u);
    colors->LineColorChosen(0x00FF00);
    colors->FillColorChosen(0x0000FF);
    EXPECT_EQ(layer.Pen.Color, 0x112233u);
    EXPECT_EQ(colors->GetStyles().Pen.Color, 0x00FF00u);
    EXPECT_EQ(colors->GetStyles().Brush.GetColor(), 0x0000FFu);

    TPointTypeOnlyForm* points = TPointTypeOnlyForm::Instance();
    points->SetStyles(&layer);
    points->FillColorChosen(0x00FFFF);
    EXPECT_EQ(points->GetStyles().Brush.GetColor(), 0x00FFFFu);
    // The layer's fill colour was never set here, so the test can only require that it differs
    // from the chosen one.
    EXPECT_NE(layer.Brush.GetColor(), 0x00FFFFu);
    EXPECT_EQ(points->windowTitle(), QStringLiteral("Points"));
    EXPECT_EQ(colors->windowTitle(), QStringLiteral("Colors"));
}

TEST(MarkFont, ListsCodes33To255DecodedAsWindows1252) {
    TFormMarkFont picker;
    picker.FillCharacters();
    // 255 - 33 + 1 = 223 rows, with code c at row c - 33. The assert stops the test on a short
    // list, because item() returns null for a missing row.
    ASSERT_EQ(picker.ListBoxFontChar->count(), 223);
    EXPECT_EQ(picker.ListBoxFontChar->item(0)->text(), QStringLiteral("!"));
    // Code 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this row
    // tells the two decodings apart; 0xE9 is the same in both.
    EXPECT_EQ(picker.ListBoxFontChar->item(0x80 - 33)->text(), QString(QChar(0x20AC)));
    EXPECT_EQ(picker.ListBoxFontChar->item(0xE9 - 33)->text(), QString(QChar(0xE9)));
    // No row was selected by the test, so the first character is the result after filling.
    EXPECT_EQ(picker.SelectedCharacter(), QLatin1Char('!'));
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Mark Symbol Font Character"));
}
