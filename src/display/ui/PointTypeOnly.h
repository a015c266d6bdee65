#pragma once
// "Points": the point style dialog the legend opens on a second click on a
// point layer's sample. It edits a private copy of the layer's styles, handed
// back only by "&Apply". One program-wide instance, freed before the
// application object.
#include <QDialog>

#include "helplauncher/RynHelp.h"

#include <memory>

#include "model/DrawMarkUnit.h"

class QLabel;
class QPushButton;
class TFramePointStyles;
class TSpeedButtonColor;

class TPointTypeOnlyForm : public QDialog {
    Q_OBJECT
public:
    // F1 asks this handler for the page "points.htm".
    TRYNOnHelp RYNOnHelp;
    static QString HelpTopic() { return QStringLiteral("points.htm"); }
    explicit TPointTypeOnlyForm(QWidget* parent = nullptr);
    ~TPointTypeOnlyForm() override;

    // The program-wide dialog, created on first use.
    static TPointTypeOnlyForm* Instance();

    TFramePointStyles* FramePnts;
    TSpeedButtonColor* SpeedButtonColorLines;
    TSpeedButtonColor* SpeedButtonColorShapeFill;
    QPushButton* ButtonApply;

    // Copies the styles into the dialog's own and shows them.
    void SetStyles(const TGraphicStyles* styles);
    // The dialog's styles as edited.
    TGraphicStyles& GetStyles() { return *m_styles; }
    // A colour chosen for the lines or the fill.
    void LineColorChosen(std::uint32_t color);
    void FillColorChosen(std::uint32_t color);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<TGraphicStyles> m_styles;
};
