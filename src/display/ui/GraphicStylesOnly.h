#pragma once
// "Colors": the fill, line and colour dialog the legend opens on a second
// click on a line or polygon layer's sample. It edits a private copy of the
// layer's styles, handed back only by "&Apply". One program-wide instance,
// freed before the application object.
#include <QDialog>

#include "helplauncher/RynHelp.h"

#include <memory>

#include "model/DrawMarkUnit.h"

class QPushButton;
class TFrameGraphicStyles;
class TSpeedButtonColor;

class TGraphicStylesOnlyForm : public QDialog {
    Q_OBJECT
public:
    // F1 asks this handler for the page "colors.htm".
    TRYNOnHelp RYNOnHelp;
    static QString HelpTopic() { return QStringLiteral("colors.htm"); }
    explicit TGraphicStylesOnlyForm(QWidget* parent = nullptr);
    ~TGraphicStylesOnlyForm() override;

    static TGraphicStylesOnlyForm* Instance();

    TFrameGraphicStyles* FrameGraphicStyles;
    TSpeedButtonColor* SpeedButtonColorLines;
    TSpeedButtonColor* SpeedButtonColorShapeFill;
    TSpeedButtonColor* SpeedButtonColorBitmapBackground;
    QPushButton* ButtonApply;

    void SetStyles(const TGraphicStyles* styles);
    TGraphicStyles& GetStyles() { return *m_styles; }
    void LineColorChosen(std::uint32_t color);
    void FillColorChosen(std::uint32_t color);
    void BackgroundColorChosen(std::uint32_t color);

private:
    std::unique_ptr<TGraphicStyles> m_styles;
};
