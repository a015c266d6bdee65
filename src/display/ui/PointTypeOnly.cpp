/*
 * Lets the user edit point styles in a copy that the dialog owns. The marker frame holds a pointer
 * to that same copy, so its edits and the choices of the two colour buttons meet in one object.
 * SetStyles fills the copy and brings frame and colour buttons in line with it; Apply and Enter
 * both end in accept.
 */
#include "display/ui/PointTypeOnly.h"

#include <QKeyEvent>
#include <QPushButton>

#include "display/ui/DialogHelp.h"
#include "display/ui/PointStylesFrame.h"
#include "display/ui/StyleDialogSupport.h"

using namespace styledialogs;

// ---------------------------------------------------------------------------
// Points

TPointTypeOnlyForm::TPointTypeOnlyForm(QWidget* parent)
    : QDialog(parent, Qt::Tool), m_styles(std::make_unique<TGraphicStyles>()) {
    setObjectName(QStringLiteral("PointTypeOnlyForm"));
    setWindowTitle(QStringLiteral("Points"));
    InstallHelpKey(this, HelpTopic(), &RYNOnHelp);
    FramePnts = new TFramePointStyles(this);
    FramePnts->setObjectName(QStringLiteral("FramePnts"));
    FramePnts->setGeometry(0, 0, 107, FramePnts->minimumHeight());
    int y = FramePnts->geometry().bottom() + 4;
    SpeedButtonColorLines = ColorButton(this, "SpeedButtonColorLines", QStringLiteral("Line"), clBlack, y);
    SpeedButtonColorShapeFill = ColorButton(this, "SpeedButtonColorShapeFill", QStringLiteral("Fill"), clAqua, y + 26);
    ButtonApply = new QPushButton(QStringLiteral("&Apply"), this);
    ButtonApply->setGeometry(16, y + 56, 75, 25);
    setFixedSize(107, std::max(343, y + 86));
    connect(ButtonApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(SpeedButtonColorLines, &QToolButton::clicked, this, [this] {
        if (SpeedButtonColorLines->ChooseColor()) LineColorChosen(SpeedButtonColorLines->Color());
    });
    connect(SpeedButtonColorShapeFill, &QToolButton::clicked, this, [this] {
        if (SpeedButtonColorShapeFill->ChooseColor()) FillColorChosen(SpeedButtonColorShapeFill->Color());
    });
}

// The frame is a child widget and is deleted after m_styles, so its pointer is cleared while both
// still exist.
TPointTypeOnlyForm::~TPointTypeOnlyForm() { FramePnts->SetStyles(nullptr); }

TPointTypeOnlyForm* TPointTypeOnlyForm::Instance() { return ProgramWideForm<TPointTypeOnlyForm>(); }

void TPointTypeOnlyForm::SetStyles(const TGraphicStyles* styles) {
    // Null keeps the styles already held and just shows them again.
    if (styles) m_styles->Assign(styles);
    FramePnts->SetStyles(m_styles.get());
    SpeedButtonColorLines->SetColor(m_styles->Pen.Color);
    SpeedButtonColorShapeFill->SetColor(m_styles->Brush.GetColor());
}

void TPointTypeOnlyForm::LineColorChosen(std::uint32_t color) {
    SpeedButtonColorLines->SetColor(color);
    m_styles->Pen.Color = color;
    // The glyphs are drawn with the pen, so they need a redraw to show the new colour.
    FramePnts->UpdateButtons();
}

void TPointTypeOnlyForm::FillColorChosen(std::uint32_t color) {
    SpeedButtonColorShapeFill->SetColor(color);
    m_styles->Brush.SetColor(color);
    FramePnts->UpdateButtons();
}

void TPointTypeOnlyForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter takes the pressed marker button's type, as its click does.
        const int pressed = FramePnts->PressedButton();
        // With Symbol or nothing pressed the type stays as it is. The return below keeps the key
        // from QDialog, whose default button handling would otherwise act on it as well.
        if (pressed >= 0 && pressed < TFramePointStyles::MarkerButtonCount) FramePnts->MarkerButtonClick(pressed);
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
