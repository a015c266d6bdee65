/*
 * Supplies the colour and font dialogs the chart editors use and wires buttons to them. Each
 * chooser sits in a static variable returned by reference, so assigning to it swaps the dialog for
 * every caller. A wired click asks target for the chart, stops if there is none, runs the chooser
 * on a copy of the current value, and stores the result and calls Changed() only when the choice
 * is confirmed.
 */
#include "display/ui/ChartEditorSupport.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFontDialog>

#include "display/ui/ChartView.h"
#include "display/ui/SpeedButtonColor.h"

TChartColorChooser& ChartColorChooser() {
    static TChartColorChooser chooser = [](QWidget* parent, TChartColor& color) {
        const QColor c = QColorDialog::getColor(ChartQColor(color), parent);
        if (!c.isValid()) return false;
        // Red goes in the low byte: red 255, green 128, blue 0 gives 0x0080FF.
        color = TChartColor(c.red()) | (TChartColor(c.green()) << 8) | (TChartColor(c.blue()) << 16);
        return true;
    };
    return chooser;
}

TChartFontChooser& ChartFontChooser() {
    static TChartFontChooser chooser = [](QWidget* parent, QFont& font) {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, font, parent);
        if (ok) font = f;
        return ok;
    };
    return chooser;
}

void ConnectColorButton(TSpeedButtonColor* button, TChartTarget target, std::function<void(TChartColor)> assign,
                        std::function<TChartColor()> start) {
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, target = std::move(target), assign = std::move(assign), start = std::move(start)] {
                         TChart* chart = target();
                         if (!chart) return;
                         TChartColor c = start ? start() : button->Color();
                         // The chooser is looked up at each click, so a replacement also reaches
                         // buttons wired earlier.
                         if (!ChartColorChooser()(button->window(), c)) return;
                         button->SetColor(c);
                         assign(c);
                         chart->Changed();
                     });
}

void ConnectFontButton(QAbstractButton* button, TChartTarget target, std::function<QFont&()> font,
                       std::function<void(const QFont&)> shown) {
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, target = std::move(target), font = std::move(font), shown = std::move(shown)] {
                         TChart* chart = target();
                         if (!chart) return;
                         QFont f = font();
                         if (!ChartFontChooser()(button->window(), f)) return;
                         font() = f;
                         if (shown) shown(f);
                         chart->Changed();
                     });
}
