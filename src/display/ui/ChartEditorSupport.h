#pragma once
// What the chart editors share: the colour and font dialogs (replaceable by
// tests) and the wiring of their colour swatches and font buttons.
#include <QFont>

#include <functional>

#include "display/ChartModel.h"

class QAbstractButton;
class QWidget;
class TSpeedButtonColor;

// Chooses a colour starting from current; false when cancelled. Tests replace it.
using TChartColorChooser = std::function<bool(QWidget* parent, TChartColor& color)>;
TChartColorChooser& ChartColorChooser();
// Chooses a font starting from current; false when cancelled. Tests replace it.
using TChartFontChooser = std::function<bool(QWidget* parent, QFont& font)>;
TChartFontChooser& ChartFontChooser();

// The chart an editor's click acts on; null while the editor has nothing to
// edit, when the click does nothing.
using TChartTarget = std::function<TChart*()>;

// A click on the swatch opens the colour dialog on the swatch's colour (or on
// start's, when given); a confirmed colour goes to the swatch and to assign,
// and the chart is told of the change.
void ConnectColorButton(TSpeedButtonColor* button, TChartTarget target, std::function<void(TChartColor)> assign,
                        std::function<TChartColor()> start = nullptr);

// A click on the button opens the font dialog on font(); a confirmed font is
// stored there, handed to shown (the editor's own text showing it), and the
// chart is told of the change.
void ConnectFontButton(QAbstractButton* button, TChartTarget target, std::function<QFont&()> font,
                       std::function<void(const QFont&)> shown = nullptr);
