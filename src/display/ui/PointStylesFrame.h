#pragma once
// The point marker editor: 18 marker buttons in six rows of three (the order
// running alternately left to right and right to left), the "Symbol" button
// that picks a character of a symbol font, "Fill Shapes" and the marker size.
// It edits a style object it does not own.
#include <QFrame>

#include <array>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QSpinBox;
class QToolButton;
class TGraphicStyles;

class TFramePointStyles : public QFrame {
    Q_OBJECT
public:
    explicit TFramePointStyles(QWidget* parent = nullptr);

    static constexpr int MarkerButtonCount = 18;
    // The panel position (0..17, top row first) of marker type k's button.
    static QPoint ButtonCell(int k);

    QFrame* PanelButtons;
    std::array<QToolButton*, MarkerButtonCount> MarkerButtons{};
    QToolButton* SymbolButton;
    QCheckBox* FillShapeCheckBox;
    QLabel* PointSizeLabel;
    QSpinBox* PointSizeSpinEdit;

    // Remembers the styles and refreshes the buttons from them (null: none).
    void SetStyles(TGraphicStyles* styles);
    TGraphicStyles* Styles() const { return m_styles; }
    // Redraws the 18 glyphs with the styles' colours and presses the button
    // of the styles' marker type.
    void UpdateButtons();
    // The index of the pressed marker button; 18 for "Symbol", -1 for none.
    int PressedButton() const;
    // What a marker button click does.
    void MarkerButtonClick(int k);
    // Applies a size typed into the spin edit: 1 to 7 become the marker size,
    // other values are refused.
    void PointSizeChanged(int value);
    // "Symbol": the character picker at the frame's place.
    void SymbolButtonClick();
    // Glyph redraws since creation.
    int GlyphDrawCount = 0;

signals:
    void Changed();

private:
    void FillShapeClick();
    void PressButton(int index);

    TGraphicStyles* m_styles = nullptr;
    QButtonGroup* m_group;
    bool m_updating = false;
};
