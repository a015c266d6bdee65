#pragma once
// The fill and line editor: 24 fill styles (plain brushes and 8 x 8 hatch
// patterns) and 6 pen styles, each drawn in the styles' colours, and the line
// width (1 to 20; a width above 1 makes the line solid). It edits a style
// object it does not own.
#include <QBrush>
#include <QFrame>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QSpinBox;
class TGraphicStyles;

class TFrameGraphicStyles : public QFrame {
    Q_OBJECT
public:
    explicit TFrameGraphicStyles(QWidget* parent = nullptr);

    QGroupBox* FillGroup;
    QListWidget* ListBoxFill;
    QComboBox* ComboBoxLines;
    QLabel* LineWidthLabel;
    QSpinBox* SpinEditLineWidth;

    void SetStyles(TGraphicStyles* styles);
    TGraphicStyles* Styles() const { return m_styles; }
    // Selects the fill, line style and width of the styles.
    void UpdateControls();
    // The brush fill item i (code i) is drawn with.
    QBrush FillItemBrush(int i) const;
    // Draws fill item i into rect, framed when selected.
    void DrawFillItem(QPainter& painter, const QRect& rect, int i, bool selected) const;
    // Draws line item i into rect.
    void DrawLineItem(QPainter& painter, const QRect& rect, int i) const;

    void FillItemClick(int i);
    void LineItemChange(int i);
    void LineWidthChange(int width);

signals:
    void Changed();

private:
    TGraphicStyles* m_styles = nullptr;
    bool m_updating = false;
};
