/*
 * Builds a narrow tool window with a style frame, three colour buttons and an apply button, and
 * keeps them in step with the one styles object the form owns. SetStyles() copies the caller's
 * values in and sets the buttons from that copy. After that, a colour picked on a button passes
 * through the matching method below, which writes it to the button and the copy and then refreshes
 * the frame. The frame is given a pointer to this same copy, so it has to let go of it before the
 * form does.
 */
#include "display/ui/GraphicStylesOnly.h"

#include <QPushButton>

#include "display/ui/BrushStylesFrame.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/StyleDialogSupport.h"

using namespace styledialogs;

// ---------------------------------------------------------------------------
// Colors

TGraphicStylesOnlyForm::TGraphicStylesOnlyForm(QWidget* parent)
    : QDialog(parent, Qt::Tool), m_styles(std::make_unique<TGraphicStyles>()) {
    setObjectName(QStringLiteral("GraphicStylesOnlyForm"));
    setWindowTitle(QStringLiteral("Colors"));
    InstallHelpKey(this, HelpTopic(), &RYNOnHelp);
    FrameGraphicStyles = new TFrameGraphicStyles(this);
    FrameGraphicStyles->setObjectName(QStringLiteral("FrameGraphicStyles"));
    FrameGraphicStyles->setGeometry(0, 0, 107, 230);
    const int y = 234;
    SpeedButtonColorLines = ColorButton(this, "SpeedButtonColorLines", QStringLiteral("Line"), clBlack, y);
    SpeedButtonColorShapeFill = ColorButton(this, "SpeedButtonColorShapeFill", QStringLiteral("Fill"), clAqua, y + 26);
    SpeedButtonColorBitmapBackground =
        ColorButton(this, "SpeedButtonColorBitmapBackground", QStringLiteral("Background"), clWhite, y + 52);
    ButtonApply = new QPushButton(QStringLiteral("&Apply"), this);
    ButtonApply->setGeometry(16, y + 80, 75, 25);
    // With y at 234 the apply button ends at 234 + 80 + 25 = 339, and the height becomes max(343,
    // 344) = 344, which leaves a small margin below it.
    setFixedSize(107, std::max(343, y + 110));
    connect(ButtonApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(SpeedButtonColorLines, &QToolButton::clicked, this, [this] {
        // A false result from ChooseColor() leaves the button and the styles as they were.
        if (SpeedButtonColorLines->ChooseColor()) LineColorChosen(SpeedButtonColorLines->Color());
    });
    connect(SpeedButtonColorShapeFill, &QToolButton::clicked, this, [this] {
        if (SpeedButtonColorShapeFill->ChooseColor()) FillColorChosen(SpeedButtonColorShapeFill->Color());
    });
    connect(SpeedButtonColorBitmapBackground, &QToolButton::clicked, this, [this] {
        if (SpeedButtonColorBitmapBackground->ChooseColor())
            BackgroundColorChosen(SpeedButtonColorBitmapBackground->Color());
    });
}

// The frame is a child widget and is destroyed by the base class, after m_styles has already been
// freed, so its pointer is cleared first.
TGraphicStylesOnlyForm::~TGraphicStylesOnlyForm() { FrameGraphicStyles->SetStyles(nullptr); }

TGraphicStylesOnlyForm* TGraphicStylesOnlyForm::Instance() { return ProgramWideForm<TGraphicStylesOnlyForm>(); }

void TGraphicStylesOnlyForm::SetStyles(const TGraphicStyles* styles) {
    // Null keeps the values already in the copy; the frame and the buttons are still set again
    // from it.
    if (styles) m_styles->Assign(styles);
    FrameGraphicStyles->SetStyles(m_styles.get());
    SpeedButtonColorLines->SetColor(m_styles->Pen.Color);
    SpeedButtonColorShapeFill->SetColor(m_styles->Brush.GetColor());
    SpeedButtonColorBitmapBackground->SetColor(m_styles->Brush.BackColor());
}

void TGraphicStylesOnlyForm::LineColorChosen(std::uint32_t color) {
    SpeedButtonColorLines->SetColor(color);
    m_styles->Pen.Color = color;
    FrameGraphicStyles->UpdateControls();
}

void TGraphicStylesOnlyForm::FillColorChosen(std::uint32_t color) {
    SpeedButtonColorShapeFill->SetColor(color);
    m_styles->Brush.SetColor(color);
    FrameGraphicStyles->UpdateControls();
}

void TGraphicStylesOnlyForm::BackgroundColorChosen(std::uint32_t color) {
    SpeedButtonColorBitmapBackground->SetColor(color);
    m_styles->Brush.SetBackColor(color);
    FrameGraphicStyles->UpdateControls();
}
