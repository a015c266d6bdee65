/*
 * Draws fill and line items with the caller's own style object and writes each user choice
 * straight back into it. Small delegates hand the painting of a list row to the frame, and the row
 * number serves as the style code. User input passes through the three connected lambdas to the
 * click and change methods, which alter the style object and emit Changed. UpdateControls goes the
 * other way, from styles to controls, and raises m_updating so that its own selections are not
 * taken for user input.
 */
#include "display/ui/BrushStylesFrame.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>

#include "model/DrawMarkUnit.h"

namespace {

constexpr int FillItemHeight = 35;
constexpr int LineItemHeight = 14;

class TFillDelegate : public QStyledItemDelegate {
public:
    explicit TFillDelegate(TFrameGraphicStyles* frame) : QStyledItemDelegate(frame), m_frame(frame) {}
    // The base class is not called, so the item's number text is never drawn; the row goes to the
    // frame as the style code.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        m_frame->DrawFillItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(40, FillItemHeight);
    }

private:
    TFrameGraphicStyles* m_frame;
};

class TLineDelegate : public QStyledItemDelegate {
public:
    explicit TLineDelegate(TFrameGraphicStyles* frame) : QStyledItemDelegate(frame), m_frame(frame) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // DrawLineItem paints no background of its own, so the delegate must fill it first, or the
        // highlight would be missing.
        if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, option.palette.highlight());
        else painter->fillRect(option.rect, option.palette.base());
        m_frame->DrawLineItem(*painter, option.rect, index.row());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(40, LineItemHeight);
    }

private:
    TFrameGraphicStyles* m_frame;
};

// The line list shows its current line style in the closed box too.
class TLineComboBox : public QComboBox {
public:
    explicit TLineComboBox(TFrameGraphicStyles* frame) : QComboBox(frame), m_frame(frame) {}

protected:
    // The style draws just the box and its arrow here. The item label is not requested, because
    // the line sample takes its place in the edit field.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        if (currentIndex() >= 0) m_frame->DrawLineItem(painter, field, currentIndex());
    }

private:
    TFrameGraphicStyles* m_frame;
};

} // namespace

TFrameGraphicStyles::TFrameGraphicStyles(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameGraphicStyles"));
    FillGroup = new QGroupBox(QStringLiteral("Fill Style:"), this);
    ListBoxFill = new QListWidget(FillGroup);
    ListBoxFill->setObjectName(QStringLiteral("ListBoxFill"));
    ListBoxFill->setItemDelegate(new TFillDelegate(this));
    ListBoxFill->setUniformItemSizes(true);
    // The texts count from 1, but the rows, and with them the style codes, run from 0 to 23.
    for (int i = 1; i <= 24; ++i) ListBoxFill->addItem(QString::number(i));
    auto* groupLayout = new QVBoxLayout(FillGroup);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    groupLayout->addWidget(ListBoxFill);

    ComboBoxLines = new TLineComboBox(this);
    ComboBoxLines->setObjectName(QStringLiteral("ComboBoxLines"));
    ComboBoxLines->setItemDelegate(new TLineDelegate(this));
    for (int i = 1; i <= 6; ++i) ComboBoxLines->addItem(QString::number(i));

    LineWidthLabel = new QLabel(QStringLiteral("Width:"), this);
    SpinEditLineWidth = new QSpinBox(this);
    SpinEditLineWidth->setObjectName(QStringLiteral("SpinEditLineWidth"));
    SpinEditLineWidth->setRange(1, 20);
    SpinEditLineWidth->setValue(1);
    LineWidthLabel->setBuddy(SpinEditLineWidth);

    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(LineWidthLabel);
    widthRow->addWidget(SpinEditLineWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(FillGroup, 1);
    layout->addWidget(ComboBoxLines);
    layout->addLayout(widthRow);

    // Connected after the controls are filled: adding the first line style already changes the
    // combo box's index, which must not count as a choice. A row of -1 means no selection and is
    // ignored.
    connect(ListBoxFill, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_updating && row >= 0) FillItemClick(row);
    });
    connect(ComboBoxLines, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_updating && i >= 0) LineItemChange(i);
    });
    connect(SpinEditLineWidth, &QSpinBox::valueChanged, this, [this](int w) {
        if (!m_updating) LineWidthChange(w);
    });
}

// The frame keeps only the pointer, so the object must live until another one or null is set. With
// null the controls keep their selection and edits are dropped.
void TFrameGraphicStyles::SetStyles(TGraphicStyles* styles) {
    m_styles = styles;
    UpdateControls();
}

void TFrameGraphicStyles::UpdateControls() {
    if (!m_styles) return;
    m_updating = true;
    ListBoxFill->viewport()->update();
    // Codes past the end of a list select its last entry: fill code 40 gives min(40, 23) = 23. The
    // style object keeps its own code, since m_updating stops the handlers.
    ListBoxFill->setCurrentRow(std::min(int(m_styles->Brush.StyleCode()), 23));
    ComboBoxLines->setCurrentIndex(std::min(int(m_styles->Pen.StyleCode()), 5));
    ComboBoxLines->update();
    SpinEditLineWidth->setValue(m_styles->Pen.Width);
    m_updating = false;
}

QBrush TFrameGraphicStyles::FillItemBrush(int i) const {
    if (!m_styles) return QBrush();
    if (i > 7) {
        // Codes above 7 are built by the style's own brush. A copy takes the code, so drawing 24
        // samples never alters the edited object.
        TGraphicStyles copy;
        copy.Assign(m_styles);
        copy.Brush.SetStyleCode(std::uint8_t(i));
        return copy.Brush.ToQBrush();
    }
    // A clear brush is given the pen colour. The table below is indexed by code, so its order must
    // stay that of codes 0 to 7; a negative code falls back to entry 0.
    const QColor color = ModelColorToQColor(i == bsClear ? m_styles->Pen.Color : m_styles->Brush.GetColor());
    static const Qt::BrushStyle styles[8] = {Qt::SolidPattern, Qt::NoBrush,     Qt::HorPattern,   Qt::VerPattern,
                                             Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(color, styles[std::max(0, i)]);
}

void TFrameGraphicStyles::DrawFillItem(QPainter& painter, const QRect& rect, int i, bool selected) const {
    painter.save();
    painter.fillRect(rect, Qt::white);
    if (m_styles) {
        painter.setPen(QPen(ModelColorToQColor(m_styles->Pen.Color), 1));
        painter.setBrush(FillItemBrush(i));
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, hence the
        // cut at the right and bottom.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        if (selected) {
            QPen frame(palette().color(QPalette::Highlight), 2);
            painter.setPen(frame);
            painter.setBrush(Qt::NoBrush);
            // Exclusive-or keeps the selection frame visible on top of dense hatches. The restore
            // below puts the mode back for the next item, which shares this painter.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.drawRect(rect.adjusted(3, 3, -2, -2));
        }
    }
    painter.restore();
}

void TFrameGraphicStyles::DrawLineItem(QPainter& painter, const QRect& rect, int i) const {
    painter.save();
    TGraphicStylesPen pen;
    pen.SetStyleCode(std::uint8_t(i));
    // The width comes from the spin box, not from the styles, so the samples follow the control
    // even while no styles are set.
    pen.Width = SpinEditLineWidth->value();
    pen.Color = m_styles ? m_styles->Pen.Color : 0xFF0000u; // blue while no styles are set
    painter.setPen(pen.ToQPen());
    const int y = rect.top() + rect.height() / 2;
    painter.drawLine(rect.left() + 2, y, rect.right() - 2, y);
    painter.restore();
}

void TFrameGraphicStyles::FillItemClick(int i) {
    if (!m_styles) return;
    m_styles->Brush.SetStyleCode(std::uint8_t(i));
    ListBoxFill->viewport()->update();
    emit Changed();
}

void TFrameGraphicStyles::LineItemChange(int i) {
    if (!m_styles) return;
    m_styles->Pen.SetStyleCode(std::uint8_t(i));
    emit Changed();
}

void TFrameGraphicStyles::LineWidthChange(int width) {
    if (!m_styles) return;
    m_styles->Pen.Width = width;
    if (width > 1) {
        // Widths above 1 force the solid style, so choosing 3 on a dashed pen also moves the combo
        // box to row 0. The flag keeps that move from running LineItemChange, and Changed is
        // emitted once.
        m_styles->Pen.SetStyleCode(psSolid);
        m_updating = true;
        ComboBoxLines->setCurrentIndex(0);
        m_updating = false;
    }
    ComboBoxLines->update();
    emit Changed();
}
