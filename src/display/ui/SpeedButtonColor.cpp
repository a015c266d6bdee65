/*
 * Keeps one colour and paints it as a swatch over the normal button; the dialog, the property and
 * code all go through SetColor, which repaints and signals only when the value changes.
 */
#include "display/ui/SpeedButtonColor.h"

#include <QColorDialog>
#include <QPainter>

#include "model/DrawMarkUnit.h"

TSpeedButtonColor::TSpeedButtonColor(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(8, 8);
}

void TSpeedButtonColor::SetColor(std::uint32_t color) {
    if (color == m_color) return;
    m_color = color;
    update();
    emit ColorChanged(color);
}

bool TSpeedButtonColor::ChooseColor() {
    const QColor chosen = QColorDialog::getColor(ModelColorToQColor(m_color), this);
    if (!chosen.isValid()) return false;
    SetColor(QColorToModelColor(chosen));
    return true;
}

void TSpeedButtonColor::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    QPainter painter(this);
    // The swatch covers (2, 2) up to, but not including, (width - 3, height - 3).
    const QRect swatch(QPoint(2, 2), QPoint(width() - 4, height() - 4));
    // At the minimum width of 8 the swatch covers columns 2 to 4; below 6 it is invalid and not
    // drawn.
    if (swatch.isValid()) painter.fillRect(swatch, ModelColorToQColor(m_color));
}
