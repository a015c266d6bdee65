/*
 * Edits the marker part of a style object that the caller lends to the frame. Clicks and typed
 * sizes write straight into that object and emit Changed, while UpdateButtons carries state the
 * other way, redrawing the glyphs and pressing the button that fits. The m_updating flag keeps the
 * two directions apart, so filling the spin box does not count as an edit. Without a style object
 * no edit is stored and Changed is not emitted.
 */
#include "display/ui/PointStylesFrame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>

#include "display/ui/MarkFontUnit.h"
#include "display/ui/PointTypeOnly.h"
#include "model/DrawMarkUnit.h"

namespace {
constexpr int ButtonSize = 27;
constexpr int MaxPointSize = 7;
} // namespace

// Every second row is mirrored, so the types snake down the panel: type 3 has row 1 and column 0,
// which becomes x = 2, right below type 2.
QPoint TFramePointStyles::ButtonCell(int k) {
    const int row = k / 3, col = k % 3;
    return QPoint(row % 2 == 0 ? col : 2 - col, row);
}

TFramePointStyles::TFramePointStyles(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FramePointStyles"));
    PanelButtons = new QFrame(this);
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    PanelButtons->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelButtons->setGeometry(4, 4, 3 * ButtonSize + 4, 6 * ButtonSize + 4 + 29);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int k = 0; k < MarkerButtonCount; ++k) {
        auto* button = new QToolButton(PanelButtons);
        button->setObjectName(QStringLiteral("MarkerButton%1").arg(k));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolTip(TGraphicStyles::MarkerTypeNameOf(k));
        const QPoint cell = ButtonCell(k);
        button->setGeometry(2 + cell.x() * ButtonSize, 2 + cell.y() * ButtonSize, ButtonSize, ButtonSize);
        button->setIconSize(QSize(ButtonSize - 4, ButtonSize - 4));
        m_group->addButton(button, k);
        MarkerButtons[std::size_t(k)] = button;
        connect(button, &QToolButton::clicked, this, [this, k] { MarkerButtonClick(k); });
    }
    SymbolButton = new QToolButton(PanelButtons);
    SymbolButton->setObjectName(QStringLiteral("SymbolButton"));
    SymbolButton->setText(QStringLiteral("Symbol"));
    SymbolButton->setCheckable(true);
    SymbolButton->setGeometry(2, 2 + 6 * ButtonSize + 2, 3 * ButtonSize, 25);
    connect(SymbolButton, &QToolButton::clicked, this, [this] { SymbolButtonClick(); });

    FillShapeCheckBox = new QCheckBox(QStringLiteral("Fill Shapes"), this);
    FillShapeCheckBox->setObjectName(QStringLiteral("FillShapeCheckBox"));
    FillShapeCheckBox->setGeometry(6, PanelButtons->geometry().bottom() + 6, 95, 20);
    connect(FillShapeCheckBox, &QCheckBox::clicked, this, [this] { FillShapeClick(); });

    PointSizeLabel = new QLabel(QStringLiteral("Size:"), this);
    PointSizeLabel->setGeometry(6, FillShapeCheckBox->geometry().bottom() + 6, 30, 22);
    PointSizeSpinEdit = new QSpinBox(this);
    PointSizeSpinEdit->setObjectName(QStringLiteral("PointSizeSpinEdit"));
    // Wider than the accepted 1 to 7, so that a typed 12 reaches PointSizeChanged and is put back
    // there.
    PointSizeSpinEdit->setRange(-99, 99);
    PointSizeSpinEdit->setValue(1);
    // Reports a typed number when editing ends, not after each digit.
    PointSizeSpinEdit->setKeyboardTracking(false);
    PointSizeSpinEdit->setGeometry(40, FillShapeCheckBox->geometry().bottom() + 6, 50, 22);
    PointSizeLabel->setBuddy(PointSizeSpinEdit);
    connect(PointSizeSpinEdit, &QSpinBox::valueChanged, this, [this](int v) { PointSizeChanged(v); });
    setMinimumSize(107, PointSizeSpinEdit->geometry().bottom() + 4);
}

// Keeps the bare pointer, so the owner must pass null before the object goes away. Null leaves the
// buttons looking as they were.
void TFramePointStyles::SetStyles(TGraphicStyles* styles) {
    m_styles = styles;
    UpdateButtons();
}

void TFramePointStyles::PressButton(int index) {
    // An exclusive group refuses to uncheck its pressed button, so exclusivity is lifted while
    // index 18 or -1 clears the markers. setChecked does not emit clicked, so no click handler
    // runs from here.
    m_group->setExclusive(false);
    for (int k = 0; k < MarkerButtonCount; ++k) MarkerButtons[std::size_t(k)]->setChecked(k == index);
    SymbolButton->setChecked(index == MarkerButtonCount);
    m_group->setExclusive(true);
}

int TFramePointStyles::PressedButton() const {
    for (int k = 0; k < MarkerButtonCount; ++k)
        if (MarkerButtons[std::size_t(k)]->isChecked()) return k;
    return SymbolButton->isChecked() ? MarkerButtonCount : -1;
}

void TFramePointStyles::UpdateButtons() {
    if (!m_styles) return;
    // Setting the spin box emits valueChanged at once; the flag makes PointSizeChanged ignore it.
    m_updating = true;
    if (PointSizeSpinEdit->value() != m_styles->MarkerSize) PointSizeSpinEdit->setValue(m_styles->MarkerSize);
    FillShapeCheckBox->setChecked(m_styles->Brush.StyleCode() == bsSolid);
    // Each glyph borrows MarkerType in turn, because DrawMarker works on the styles themselves;
    // the kept value must be back before the pressed button is chosen.
    const std::uint8_t kept = m_styles->MarkerType;
    const QSize glyphSize(ButtonSize - 4, ButtonSize - 4);
    for (int k = 0; k < MarkerButtonCount; ++k) {
        QImage glyph(glyphSize, QImage::Format_ARGB32_Premultiplied);
        glyph.fill(palette().color(QPalette::Button));
        {
            // The painter has to end before the image is turned into a pixmap, hence the inner
            // block.
            QPainter painter(&glyph);
            painter.setPen(m_styles->Pen.ToQPen());
            painter.setBrush(m_styles->Brush.ToQBrush());
            m_styles->MarkerType = std::uint8_t(k);
            m_styles->DrawMarker(nullptr, painter, QPoint(glyphSize.width() / 2, glyphSize.height() / 2));
        }
        MarkerButtons[std::size_t(k)]->setIcon(QIcon(QPixmap::fromImage(glyph)));
        ++GlyphDrawCount;
    }
    m_styles->MarkerType = kept;
    if (kept < MarkerButtonCount) PressButton(kept);
    else if (kept == MarkerButtonCount) PressButton(MarkerButtonCount);
    else PressButton(-1);
    m_updating = false;
}

// Also called for the Enter key of the points dialog. The fill is written together with the type:
// the check box knows two states, so the brush ends up either solid or clear.
void TFramePointStyles::MarkerButtonClick(int k) {
    PressButton(k);
    if (!m_styles) return;
    const int pressed = PressedButton();
    if (pressed >= 0 && pressed < MarkerButtonCount) m_styles->MarkerType = std::uint8_t(pressed);
    m_styles->Brush.SetStyleCode(FillShapeCheckBox->isChecked() ? bsSolid : bsClear);
    update();
    emit Changed();
}

void TFramePointStyles::FillShapeClick() {
    if (!m_styles) return;
    m_styles->Brush.SetStyleCode(FillShapeCheckBox->isChecked() ? bsSolid : bsClear);
    UpdateButtons();
    emit Changed();
}

void TFramePointStyles::PointSizeChanged(int value) {
    if (m_updating || !m_styles) return;
    // Sizes outside 1 to 7 are refused: the spin edit shows the kept size again.
    if (value < 1 || value > MaxPointSize) {
        // With size 3 kept, a typed 12 comes here and the box returns to 3; the flag stops that
        // setValue from storing the size again and emitting Changed.
        m_updating = true;
        PointSizeSpinEdit->setValue(m_styles->MarkerSize);
        m_updating = false;
        return;
    }
    m_styles->MarkerSize = value;
    UpdateButtons();
    emit Changed();
}

void TFramePointStyles::SymbolButtonClick() {
    if (!m_styles) {
        UpdateButtons();
        return;
    }
    TFormMarkFont picker(this);
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = picker.frameGeometry().size();
        // Keeps the picker on the screen: with the right edge at 1919, a picker 300 wide wanted at
        // 1800 moves to 1919 - 20 - 300 = 1599.
        if (at.x() + size.width() > area.right()) at.setX(area.right() - 20 - size.width());
        if (at.y() + size.height() > area.bottom()) at.setY(area.bottom() - 20 - size.height());
    }
    picker.move(at);
    picker.SetListFont(m_styles->SymbolFont);
    if (auto* form = qobject_cast<TPointTypeOnlyForm*>(window())) picker.RYNOnHelp = form->RYNOnHelp;
    if (picker.exec() == QDialog::Accepted && !picker.SelectedCharacter().isNull()) {
        m_styles->MarkerType = 20;
        m_styles->SymbolFont = picker.ListFont();
        m_styles->MarkerChar = picker.SelectedCharacter();
        emit Changed();
    }
    // The click has toggled the Symbol button, so the pressed state is taken from the styles
    // again, also after a cancel.
    UpdateButtons();
}
