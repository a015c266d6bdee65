/*
 * Sets up, previews and prints a map page. A miniature page stands for the paper: its two
 * splitters hold the margins, and the ratio of paper pixels to miniature pixels converts positions
 * and sizes between the two. PageLayout sizes the miniature, and the margin captions, the legend
 * box and that ratio all follow from it. The legend is measured and drawn at the printer's
 * resolution, then scaled down for the preview. PrintTo passes margins, legend box, header and
 * footer on for printing, and the preview replays its last picture meanwhile.
 */
#include "display/ui/PrintGisCanvasUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "display/MapExtent.h"
#include "display/ui/CanvasCursors.h"
#include "display/ui/DialogHelp.h"
#include "display/ui/DialogKeys.h"
#include "display/ui/GISImage.h"
#include "display/ui/HeaderFooterUnit.h"
#include "display/ui/KVRLegend.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

// ------------------------------------------------------------------ legend window

TPrintPageLegendForm::TPrintPageLegendForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PrintPageLegendForm"));
    setWindowTitle(QStringLiteral("Legend Properties"));
    LegendFont = QFont(QStringLiteral("Arial"));
    LegendFont.setPixelSize(12);
    auto* main = new QVBoxLayout(this);
    KVRLegend = new TKVRLegend(this);
    main->addWidget(KVRLegend, 1);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Edit Caption: "), this));
    EditCaption = new QLineEdit(this);
    // Enter has to be caught before the line edit and the dialog see it, which eventFilter does.
    EditCaption->installEventFilter(this);
    row->addWidget(EditCaption, 1);
    main->addLayout(row);
    auto* fonts = new QHBoxLayout();
    auto* captionsFont = new QPushButton(QStringLiteral("Captions Font..."), this);
    auto* commentFont = new QPushButton(QStringLiteral("Comment Font..."), this);
    fonts->addWidget(captionsFont);
    fonts->addWidget(commentFont);
    main->addLayout(fonts);
    main->addWidget(new QLabel(QStringLiteral("Legend Comments: "), this));
    RichEditLegendComments = new QTextEdit(this);
    RichEditLegendComments->setAcceptRichText(false);
    main->addWidget(RichEditLegendComments);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    ButtonHelp = new QPushButton(QStringLiteral("&Help"), this);
    buttons->addWidget(ButtonClose);
    buttons->addWidget(ButtonHelp);
    main->addLayout(buttons);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ShowDialogHelp(this, RYNOnHelp, QStringLiteral("printsetup.htm")); });
    // Enter closes (in the caption box it renames); it never opens a font dialog.
    SetEnterButton(ButtonClose);
    // Both font buttons run this and change the one LegendFont, which is also used to measure and
    // print the legend. A cancelled font dialog leaves it unchanged.
    const auto chooseFont = [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, LegendFont, this);
        if (!ok) return;
        LegendFont = f;
        KVRLegend->setFont(f);
        KVRLegend->Refresh();
    };
    connect(captionsFont, &QPushButton::clicked, this, chooseFont);
    connect(commentFont, &QPushButton::clicked, this, chooseFont);
    KVRLegend->OnSelectItem = [this](TKVRLegend*, Qt::MouseButton, Qt::KeyboardModifiers, int, int, int,
                                     TKVRGISObject* item, TlegendItem) {
        // A null item leaves the text in the box as it is.
        if (item) EditCaption->setText(item->Name);
    };
    // Renames as well when the box loses the focus after an edit.
    connect(EditCaption, &QLineEdit::editingFinished, this, [this] { ApplyCaption(); });
}

QString TPrintPageLegendForm::Comments() const { return RichEditLegendComments->toPlainText(); }

// Writes the name straight into the selected layer, so closing the window has nothing left to
// apply or cancel. Without a selection the text is ignored.
void TPrintPageLegendForm::ApplyCaption() {
    if (TKVRGISObject* layer = KVRLegend->SelectedItem()) {
        layer->Name = EditCaption->text();
        KVRLegend->Refresh();
    }
}

bool TPrintPageLegendForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditCaption && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Passed on, the key would reach the dialog, whose Enter button is Close, and renaming a
        // layer would shut the window.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ApplyCaption();
            return true;  // the key is consumed
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------------ preview

namespace {

// The map area of the miniature page. It keeps no state but the form pointer: painting and zooming
// go to the form, and the checked menu action decides what a click does.
class TPreviewBox : public QWidget {
public:
    TPreviewBox(TPrintPagePropertiesForm* form, QWidget* parent) : QWidget(parent), m_form(form) {
        setCursor(Qt::CrossCursor);
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_form->PaintPreview(p);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A right click opens the menu and returns, so it does not zoom too.
        if (e->button() == Qt::RightButton) {
            m_form->PopupMenuPreview->popup(e->globalPosition().toPoint());
            return;
        }
        if (m_form->ActionZoomIn->isChecked()) m_form->ZoomPreview(true, e->position().toPoint());
        else if (m_form->ActionZoomOut->isChecked()) m_form->ZoomPreview(false, e->position().toPoint());
    }

private:
    TPrintPagePropertiesForm* m_form;
};

// Distance in pixels, on either side of an edge, within which the mouse grabs that edge.
constexpr int EdgeBand = 6;

}  // namespace

TPrintLegendBox::TPrintLegendBox(TPrintPagePropertiesForm* form, QWidget* parent) : QWidget(parent), m_form(form) {
    // Without tracking, moves arrive just while a button is down, and the cursor could not
    // announce the edges beforehand.
    setMouseTracking(true);
    resize(67, 60);
    QFont f(QStringLiteral("Arial"));
    setFont(f);
}

// The sides are tested before top and bottom, so a corner counts as a side: in a 67 by 60 box the
// point (3, 3) gives deLeft and (64, 58) gives deRight.
TPrintLegendBox::TDragEdge TPrintLegendBox::EdgeAt(const QPoint& p) const {
    const auto near = [](int v, int edge) { return std::abs(v - edge) <= EdgeBand; };
    if (near(p.x(), 0)) return deLeft;
    if (near(p.x(), width())) return deRight;
    if (near(p.y(), 0)) return deTop;
    if (near(p.y(), height())) return deBottom;
    return deNone;
}

void TPrintLegendBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_form->PaintLegend(p, size());
}

void TPrintLegendBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        m_form->PopupMenuLegend->popup(e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    m_mode = EdgeAt(e->position().toPoint());
    m_moving = m_mode == deNone;
    if (m_moving) setCursor(Qt::SizeAllCursor);
    // While dragged the box is free: Reanchor does nothing until the release sets a new anchor.
    Anchored = false;
    // Taken in the parent's coordinates, because the box moves under the mouse and its own
    // coordinates shift with it.
    m_start = mapToParent(e->position().toPoint());
    m_startGeometry = geometry();
}

void TPrintLegendBox::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) {
        const TDragEdge edge = EdgeAt(e->position().toPoint());
        if (edge == deLeft || edge == deRight) setCursor(Qt::SizeHorCursor);
        else if (edge == deTop || edge == deBottom) setCursor(Qt::SizeVerCursor);
        else if (!m_moving) setCursor(Qt::ArrowCursor);
        return;
    }
    const QPoint now = mapToParent(e->position().toPoint());
    const QPoint d = now - m_start;
    // Each move starts from the geometry at the press, not from the previous move, so skipped
    // steps do no harm. Pressed at (50, 40) and now at (60, 45), a box at (10, 10) goes to (20,
    // 15).
    QRect g = m_startGeometry;
    switch (m_mode) {
    case deNone: g.translate(d); break;
    // setLeft, like setTop below, keeps the opposite edge in place, so dragging 5 pixels to the
    // left widens the box by 5.
    case deLeft: g.setLeft(g.left() + d.x()); break;
    // The left edge stays where it is, so the mouse's x within the box is the new width, but at
    // least 8.
    case deRight: g.setWidth(std::max(8, e->position().toPoint().x())); break;
    case deTop: g.setTop(g.top() + d.y()); break;
    case deBottom: g.setHeight(std::max(8, e->position().toPoint().y())); break;
    }
    // A left or top drag that would leave less than 8 pixels is skipped, and the box keeps its
    // last accepted geometry.
    if (g.width() >= 8 && g.height() >= 8) {
        // Remembered so that FitLegendBox enlarges this box where the legend needs it but does not
        // shrink it.
        if (m_mode != deNone && g.size() != size()) UserSized = true;
        setGeometry(g);
    }
}

void TPrintLegendBox::mouseReleaseEvent(QMouseEvent*) {
    setCursor(Qt::ArrowCursor);
    m_moving = false;
    m_mode = deNone;
    // Anchored to the nearest corner of the map area.
    const QWidget* area = parentWidget();
    // The corner is chosen by the box's top left point. In a 400 by 300 area a 100 by 60 box at
    // (290, 20) gets anTopRight, with the offset (400 - 390, 20) = (10, 20).
    const bool left = x() < area->width() / 2, top = y() < area->height() / 2;
    Anchor = left ? (top ? anTopLeft : anBottomLeft) : (top ? anTopRight : anBottomRight);
    AnchorOffset = QPoint(left ? x() : area->width() - (x() + width()), top ? y() : area->height() - (y() + height()));
    Anchored = true;
}

void TPrintLegendBox::mouseDoubleClickEvent(QMouseEvent*) { m_form->EditLegend(); }

// Reverses the offset arithmetic of mouseReleaseEvent for the present sizes: a box 100 wide, 10
// from the right edge, goes to x = 500 - 100 - 10 = 390 once the area is 500 wide.
void TPrintLegendBox::Reanchor() {
    if (!Anchored) return;
    const QWidget* area = parentWidget();
    const bool left = Anchor == anTopLeft || Anchor == anBottomLeft;
    const bool top = Anchor == anTopLeft || Anchor == anTopRight;
    move(left ? AnchorOffset.x() : area->width() - width() - AnchorOffset.x(),
         top ? AnchorOffset.y() : area->height() - height() - AnchorOffset.y());
}

// ------------------------------------------------------------------ form

TPrintPagePropertiesForm::TPrintPagePropertiesForm(QWidget* parent, const QString& mainCaption)
    : QDialog(parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      m_legendForm(std::make_unique<TPrintPageLegendForm>(this)), m_mainCaption(mainCaption) {
    setObjectName(QStringLiteral("PrintPagePropertiesForm"));
    setWindowTitle(QStringLiteral("Printing Page Setup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QHBoxLayout();
    outer->addLayout(body, 1);
    PanelHeader = new QWidget(this);
    PanelHeader->setFixedWidth(140);
    auto* left = new QVBoxLayout(PanelHeader);
    left->addWidget(new QLabel(QStringLiteral("Units:"), PanelHeader));
    ComboBoxCaptionUnits = new QComboBox(PanelHeader);
    ComboBoxCaptionUnits->addItems({QStringLiteral("Percent (%)"), QStringLiteral("Centimters (cm)"), QStringLiteral("Inches (in.)")});
    left->addWidget(ComboBoxCaptionUnits);
    QPushButton* print = new QPushButton(QStringLiteral("&Print"), PanelHeader);
    QPushButton* close = new QPushButton(QStringLiteral("&Close"), PanelHeader);
    QPushButton* footer = new QPushButton(QStringLiteral("&Footer"), PanelHeader);
    QPushButton* header = new QPushButton(QStringLiteral("&Header"), PanelHeader);
    QPushButton* setup = new QPushButton(QStringLiteral("&Setup"), PanelHeader);
    QPushButton* legend = new QPushButton(QStringLiteral("&Legend"), PanelHeader);
    for (QPushButton* b : {print, close, footer, header, setup, legend}) left->addWidget(b);
    left->addStretch(1);
    body->addWidget(PanelHeader);
    auto* pageArea = new QWidget(this);
    body->addWidget(pageArea, 1);
    StatusBar = new QStatusBar(this);
    ProgressBar = new QProgressBar(StatusBar);
    ProgressBar->setRange(0, 100);
    ProgressBar->setMaximumWidth(200);
    // No taller than a line of the status bar's text, so that the bar does not
    // make the status bar (and with it the miniature page) change its size.
    ProgressBar->setMaximumHeight(StatusBar->fontMetrics().height());
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    StatusBar->addPermanentWidget(ProgressBar);
    outer->addWidget(StatusBar);

    PanelShaddow = new QWidget(pageArea);
    PanelShaddow->setAutoFillBackground(true);
    PanelShaddow->setPalette(QPalette(Qt::darkGray));
    PanelPage = new QWidget(pageArea);
    PanelPage->setAutoFillBackground(true);
    PanelPage->setPalette(QPalette(Qt::white));
    auto* pl = new QVBoxLayout(PanelPage);
    pl->setContentsMargins(0, 0, 0, 0);
    SplitterVertical = new QSplitter(Qt::Vertical, PanelPage);
    pl->addWidget(SplitterVertical);
    // Builds one grey margin pane and returns it; its caption label comes back through the
    // reference.
    const auto margin = [](QWidget* parent, QLabel*& label) {
        auto* w = new QWidget(parent);
        w->setAutoFillBackground(true);
        w->setPalette(QPalette(QColor(235, 235, 235)));
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(1, 1, 1, 1);
        label = new QLabel(w);
        label->setAlignment(Qt::AlignCenter);
        l->addWidget(label);
        return w;
    };
    PanelTopMargin = margin(SplitterVertical, LabelTop);
    SplitterHorizontal = new QSplitter(Qt::Horizontal, SplitterVertical);
    PanelBottomMargin = margin(SplitterVertical, LabelBottom);
    PanelLeftMargin = margin(SplitterHorizontal, LabelLeft);
    PanelGIS = new QWidget(SplitterHorizontal);
    PanelRightMargin = margin(SplitterHorizontal, LabelRight);
    // Adding a widget that is already in the splitter moves it to the end, so these calls fix the
    // order top, middle, bottom and left, map, right. The code that reads sizes() by index depends
    // on it.
    SplitterVertical->addWidget(PanelTopMargin);
    SplitterVertical->addWidget(SplitterHorizontal);
    SplitterVertical->addWidget(PanelBottomMargin);
    SplitterHorizontal->addWidget(PanelLeftMargin);
    SplitterHorizontal->addWidget(PanelGIS);
    SplitterHorizontal->addWidget(PanelRightMargin);
    PaintBox = new TPreviewBox(this, PanelGIS);
    // Created after PaintBox in the same parent, so it lies above the map.
    PaintBoxLegend = new TPrintLegendBox(this, PanelGIS);
    connect(SplitterVertical, &QSplitter::splitterMoved, this, [this] { MarginCaptions(); });
    connect(SplitterHorizontal, &QSplitter::splitterMoved, this, [this] { MarginCaptions(); });

    PopupMenuPreview = new QMenu(this);
    ActionZoomIn = PopupMenuPreview->addAction(QStringLiteral("&Zoom In"));
    ActionZoomOut = PopupMenuPreview->addAction(QStringLiteral("Zoom &Out"));
    ActionGrab = PopupMenuPreview->addAction(QStringLiteral("&Grab and Move"));
    ActionShowLegend = PopupMenuPreview->addAction(QStringLiteral("Show Legend"));
    PopupMenuPreview->addAction(QStringLiteral("E&xit Menu"));
    for (QAction* a : {ActionZoomIn, ActionZoomOut, ActionGrab, ActionShowLegend}) a->setCheckable(true);
    ActionShowLegend->setChecked(true);
    // setChecked does not emit triggered, so SetModeAction can change the checks without being
    // called again.
    for (QAction* a : {ActionZoomIn, ActionZoomOut, ActionGrab})
        connect(a, &QAction::triggered, this, [this, a] { SetModeAction(a); });
    connect(ActionShowLegend, &QAction::triggered, this, [this] {
        PaintBoxLegend->show();
        ActionShowLegend->setChecked(false);
    });
    PopupMenuLegend = new QMenu(this);
    ActionHideLegend = PopupMenuLegend->addAction(QStringLiteral("&Hide Legend"));
    ActionShowBorder = PopupMenuLegend->addAction(QStringLiteral("&Show Boarder"));
    ActionShowBorder->setCheckable(true);
    ActionShowBorder->setChecked(true);
    QAction* props = PopupMenuLegend->addAction(QStringLiteral("&Properties"));
    connect(ActionHideLegend, &QAction::triggered, this, [this] {
        PaintBoxLegend->hide();
        ActionShowLegend->setChecked(false);
    });
    connect(ActionShowBorder, &QAction::triggered, this, [this](bool on) {
        Border = on;
        PaintBoxLegend->update();
    });
    connect(props, &QAction::triggered, this, [this] { EditLegend(); });

    // Changes the unit of the captions, not the margins: the panes keep their sizes and so their
    // percentages.
    connect(ComboBoxCaptionUnits, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_unit = i == 1 ? muCentimetre : i == 2 ? muInch : muPercent;
        MarginCaptions();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(setup, &QPushButton::clicked, this, [this] {
        try {
            QPageSetupDialog dialog(m_printer.get(), this);
            // The dialog edits m_printer, whose paper size and orientation shape the miniature, so
            // the page is laid out again.
            if (dialog.exec() == QDialog::Accepted) PageLayout();
        } catch (const std::exception& e) {
            ReportError(QString::fromLocal8Bit(e.what()));
        }
    });
    const auto headerFooter = [this](bool onHeader) {
        THeaderFooterForm form(m_mainCaption, this);
        form.OpenOn(onHeader);
        form.exec();
        Header = form.Header();
        Footer = form.Footer();
    };
    connect(header, &QPushButton::clicked, this, [headerFooter] { headerFooter(true); });
    connect(footer, &QPushButton::clicked, this, [headerFooter] { headerFooter(false); });
    connect(legend, &QPushButton::clicked, this, [this] { EditLegend(); });
    connect(print, &QPushButton::clicked, this, [this] {
        QPrintDialog dialog(m_printer.get(), this);
        if (dialog.exec() == QDialog::Accepted) PrintTo(*m_printer);
    });
    resize(900, 640);
    // The margins go in first, because PageLayout reads the outer pane sizes and carries them over
    // to the new page size.
    SetMarginPixels(30, 30, 30, 30);
    PageLayout();
}

// Members are destroyed before the QDialog base, so the legend form is deleted by its unique_ptr
// and has left the child list by the time Qt deletes the remaining children.
TPrintPagePropertiesForm::~TPrintPagePropertiesForm() = default;

void TPrintPagePropertiesForm::AttachCanvas(TKVRGISImage* canvas) {
    m_canvas = canvas;
    // The preview opens on the extent of the layers, and the legend is attached before
    // FitLegendBox measures it. With null the preview draws nothing, while the extent and the
    // legend keep what they had.
    if (canvas) {
        m_previewExtent = canvas->LayersExtent();
        m_legendForm->KVRLegend->AttachCanvas(canvas);
    }
    FitLegendBox(false);
    update();
}

void TPrintPagePropertiesForm::SetModeAction(QAction* a) {
    const bool wasOn = !a->isChecked();  // triggering already toggled it
    for (QAction* b : {ActionZoomIn, ActionZoomOut, ActionGrab}) b->setChecked(false);
    // Choosing the active tool again switches it off, which leaves no tool and the cross cursor.
    if (wasOn) {
        PaintBox->setCursor(Qt::CrossCursor);
        return;
    }
    a->setChecked(true);
    // The canvas's own cursors of these tools.
    PaintBox->setCursor(CanvasCursor(a == ActionGrab     ? QStringLiteral("OpenHand")
                                     : a == ActionZoomIn ? QStringLiteral("ZOOMIN")
                                                         : QStringLiteral("ZOOMOUT")));
}

void TPrintPagePropertiesForm::SetMarginPixels(int left, int top, int right, int bottom) {
    // The extra 10 leaves the middle pane some room even when the page panel has no real size yet:
    // with four margins of 30 the page counts as at least 70 by 70.
    const int h = std::max(PanelPage->height(), top + bottom + 10);
    const int w = std::max(PanelPage->width(), left + right + 10);
    SplitterVertical->setSizes({top, h - top - bottom, bottom});
    SplitterHorizontal->setSizes({left, w - left - right, right});
    MarginCaptions();
}

void TPrintPagePropertiesForm::PageLayout() {
    // Stays in force when there is neither a printer nor PDF output: the miniature then keeps its
    // present proportions.
    double aspect = double(PanelPage->width()) / std::max(1, PanelPage->height());
    if (!QPrinterInfo::availablePrinters().isEmpty() || m_printer->outputFormat() == QPrinter::PdfFormat) {
        const QRectF page = m_printer->pageLayout().fullRectPixels(m_printer->resolution());
        if (page.height() > 0) aspect = page.width() / page.height();
    }
    const int statusH = StatusBar->height();
    int w, h;
    // Landscape or square starts from 90 % of the width beside the button panel; the height is
    // capped and the width then follows from it. A dialog 900 wide with the 140 wide panel and
    // aspect 1.5 gives w = 684 and h = 456.
    if (aspect >= 1) {
        w = int(std::nearbyint((width() - PanelHeader->width()) * 0.9));
        h = int(std::nearbyint(w / aspect));
        h = std::min(h, int((height() - statusH) * 0.95));
        w = int(std::nearbyint(h * aspect));
    } else {
        // Portrait starts from the height: 600 usable pixels give h = 540, and with aspect 0.7
        // that makes w = 378.
        h = int(std::nearbyint((PanelHeader->height() - statusH) * 0.9));
        // If the button panel is no taller than the status bar, as may happen before a layout has
        // run, the dialog's own height is used.
        if (h <= 0) h = int((height() - statusH) * 0.9);
        w = int(std::nearbyint(h * aspect));
    }
    const QWidget* area = PanelPage->parentWidget();
    // Read before the page is resized, because the splitters spread a change of size over their
    // panes.
    const QList<int> v = SplitterVertical->sizes(), hz = SplitterHorizontal->sizes();
    const int left = (area->width() - w) / 2, top = (area->height() - h) / 2;
    PanelPage->setGeometry(left, top, w, h);
    PanelShaddow->setGeometry(left + 7, top + 7, w, h);
    if (v.size() == 3 && hz.size() == 3) {
        // The margins keep their pixels and the middle takes the rest, at least 10: a page 540
        // high with margins of 30 leaves 480.
        SplitterVertical->setSizes({v[0], std::max(10, h - v[0] - v[2]), v[2]});
        SplitterHorizontal->setSizes({hz[0], std::max(10, w - hz[0] - hz[2]), hz[2]});
    }
    // PanelGIS has no layout, so its children are placed by hand, after the splitters have set its
    // new size. The legend box then follows its anchor, and its size is fitted last because it
    // depends on the new page scale.
    PaintBox->setGeometry(0, 0, PanelGIS->width(), PanelGIS->height());
    PaintBoxLegend->setFont(QFont(QStringLiteral("Arial")));
    PaintBoxLegend->Reanchor();
    MarginCaptions();
    FitLegendBox(false);
}

// The full paper side in the current orientation, unprintable edges included.
double TPrintPagePropertiesForm::PageSideMm(bool horizontal) const {
    const QSizeF mm = m_printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
    return horizontal ? mm.width() : mm.height();
}

// Reads the percentages that MarginCaptions stored in the Tag properties, so that method must have
// run after the last change of a margin. A property not yet set reads as 0.
TPrintMargins TPrintPagePropertiesForm::Margins() const {
    return {PanelLeftMargin->property("Tag").toInt(), PanelTopMargin->property("Tag").toInt(),
            PanelRightMargin->property("Tag").toInt(), PanelBottomMargin->property("Tag").toInt()};
}

void TPrintPagePropertiesForm::MarginCaptions() {
    const QList<int> v = SplitterVertical->sizes(), h = SplitterHorizontal->sizes();
    const int pw = std::max(1, PanelPage->width()), ph = std::max(1, PanelPage->height());
    const auto set = [this](QWidget* panel, QLabel* label, int px, int page, bool horizontal) {
        // The percentage is kept on the panel, where Margins picks it up for printing; the label
        // shows the same value in the chosen unit.
        const int percent = MarginPercent(px, page);
        panel->setProperty("Tag", percent);
        label->setText(MarginCaption(percent, m_unit, PageSideMm(horizontal)));
    };
    if (h.size() == 3) {
        set(PanelLeftMargin, LabelLeft, h[0], pw, true);
        set(PanelRightMargin, LabelRight, h[2], pw, true);
    }
    if (v.size() == 3) {
        set(PanelTopMargin, LabelTop, v[0], ph, false);
        set(PanelBottomMargin, LabelBottom, v[2], ph, false);
    }
}

void TPrintPagePropertiesForm::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The resize brings this handler up again, then with at least 550 by 400, so the repetition
    // ends there.
    if (width() < 550 || height() < 400) resize(std::max(550, width()), std::max(400, height()));
    PageLayout();
}

void TPrintPagePropertiesForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The sizes worked out before the dialog was shown may not be final, so the page is laid out
    // once more.
    PageLayout();
    PaintBoxLegend->update();
}

TMapView TPrintPagePropertiesForm::PreviewView() const {
    // The preview extent in the preview's size with the canvas's margin. The
    // canvas's own zoom plays no part: a zoomed canvas would keep its view for
    // a box outside what it shows, and the preview would show a corner of it.
    TViewRequest request;
    request.Width = PaintBox->width();
    request.Height = PaintBox->height();
    // EdgeBuffer is a percentage: 5 becomes the fraction 0.05.
    request.Fraction = m_canvas ? m_canvas->EdgeBuffer() / 100.0 : DefaultEdgeFraction;
    request.Box = m_previewExtent;
    request.Extent = m_previewExtent;
    request.ZoomLevel = 0;
    TMapView view;
    view.Width = request.Width;
    view.Height = request.Height;
    ComputeView(request, view);
    return view;
}

void TPrintPagePropertiesForm::PaintPreview(QPainter& p) {
    if (!m_canvas) return;
    // While a print runs the canvas is drawing the page: the preview shows
    // what it showed before.
    if (m_printing) {
        p.drawPicture(0, 0, m_preview);
        return;
    }
    const TMapView view = PreviewView();
    // The layers are recorded first, so that the same picture can be replayed while a print runs.
    // The recording painter must end before the playback, hence the block.
    m_preview = QPicture();
    {
        QPainter rec(&m_preview);
        m_canvas->DrawLayers(rec, view);
    }
    p.drawPicture(0, 0, m_preview);
}

namespace {
// An image that measures and draws text as the printer does: it has the
// printer's resolution, so a font gets the pixel size it has on paper.
QImage PrinterSheet(const QSize& size, int resolution) {
    // An empty size would give a null image, which a painter cannot draw on, so at least one pixel
    // is kept.
    QImage sheet(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // Qt stores the resolution in dots per metre: 600 dots per inch / 0.0254 gives 23622.
    const int dotsPerMetre = int(std::lround(resolution / 0.0254));
    sheet.setDotsPerMeterX(dotsPerMetre);
    sheet.setDotsPerMeterY(dotsPerMetre);
    // The pixels of a new QImage are undefined until they are filled.
    sheet.fill(Qt::white);
    return sheet;
}
}  // namespace

// Paper pixels per miniature pixel, each direction on its own: a page 4940 pixels wide shown 380
// wide gives 13. PageLayout gives the shadow the same size as the page panel, so either could be
// measured.
QSizeF TPrintPagePropertiesForm::PaperScale(const QPrinter& printer) const {
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    return QSizeF(double(page.width()) / std::max(1, PanelShaddow->width()),
                  double(page.height()) / std::max(1, PanelShaddow->height()));
}

QSize TPrintPagePropertiesForm::LegendPreviewSize() const {
    const QSizeF scale = PaperScale(*m_printer);
    // The sheet lends its resolution for measuring text, so a single pixel is enough.
    QImage sheet = PrinterSheet(QSize(1, 1), m_printer->resolution());
    QPainter p(&sheet);
    p.setFont(TKVRPrinter::DeviceFont(m_legendForm->LegendFont));
    const QRect paper = KVRPrinter->LegendBounds(p, TKVRPrinter::LegendLayers(m_legendForm->KVRLegend), QRect(0, 0, 1, 1),
                                                 m_legendForm->Comments());
    // Rounded up so that the box is not too small: 1305 paper pixels at a scale of 13 are about
    // 100.4 and become 101.
    return QSize(int(std::ceil(paper.width() / scale.width())), int(std::ceil(paper.height() / scale.height())));
}

void TPrintPagePropertiesForm::FitLegendBox(bool refit) {
    if (!m_canvas) return;
    // A refit gives up the size the user dragged, so the box can shrink again.
    if (refit) PaintBoxLegend->UserSized = false;
    const QSize need = LegendPreviewSize();
    const QSize now = PaintBoxLegend->size();
    // A box sized by the user grows where the legend needs more but does not shrink: 200 by 100
    // with a need of 150 by 120 becomes 200 by 120. Otherwise the box takes the needed size.
    const QSize to = PaintBoxLegend->UserSized ? now.expandedTo(need) : need;
    if (to != now) {
        PaintBoxLegend->resize(to);
        // With an anchor at the right or bottom the position depends on the box size, so it is
        // renewed after the resize.
        PaintBoxLegend->Reanchor();
    }
    PaintBoxLegend->update();
}

void TPrintPagePropertiesForm::PaintLegend(QPainter& p, const QSize& size) {
    if (!m_canvas) return;
    // The legend as it prints, in the printer's device pixels, shrunk to the
    // miniature page: the preview box holds what the paper box will.
    const QSizeF scale = PaperScale(*m_printer);
    QImage sheet = PrinterSheet(size, m_printer->resolution());
    {
        QPainter sp(&sheet);
        sp.setRenderHint(QPainter::TextAntialiasing);
        // From here on sp takes paper pixels: at a scale of 13 a box 100 wide offers the legend
        // 1300, which the painter shrinks back to 100.
        sp.scale(1.0 / scale.width(), 1.0 / scale.height());
        const QRect paper(0, 0, int(size.width() * scale.width()), int(size.height() * scale.height()));
        KVRPrinter->DrawLegend(sp, m_legendForm->Comments(), Border, TKVRPrinter::LegendLayers(m_legendForm->KVRLegend),
                               m_legendForm->LegendFont, paper);
    }
    p.drawImage(0, 0, sheet);
}

void TPrintPagePropertiesForm::EditLegend() {
    m_legendForm->exec();
    // The box becomes the legend's bounds from its current left and top.
    FitLegendBox(true);
}

void TPrintPagePropertiesForm::ZoomPreview(bool in, const QPoint& px) {
    if (!m_canvas) return;
    const TMapView view = PreviewView();
    // The negated comparison refuses NaN along with zero and negative values, so no unusable
    // extent is stored.
    if (!(view.UnitsPerPixelX > 0) || !(view.UnitsPerPixelY > 0)) return;
    const double x = px.x() * view.UnitsPerPixelX + view.XMin;
    // Pixel rows count downwards while map y grows upwards, so the click is measured from YMax.
    const double y = view.YMax - px.y() * view.UnitsPerPixelY;
    const double w = m_previewExtent.XMax - m_previewExtent.XMin, h = m_previewExtent.YMax - m_previewExtent.YMin;
    // The part of the old side laid out on each side of the clicked point. With x from 0 to 100
    // and a click at 60, zooming in gives 35 to 85 and zooming out gives -40 to 160.
    const double f = in ? 0.25 : 1.0;
    m_previewExtent = TDoubleRect{x - w * f, y - h * f, x + w * f, y + h * f};
    PaintBox->update();
}

namespace {
// While alive: the busy cursor, "Printing ..." in the form's status bar, and
// the progress of the canvas's long drawing in its progress bar (the
// canvas's own progress handler is put back afterwards).
class TPrintProgress {
public:
    TPrintProgress(QStatusBar* status, QProgressBar* bar, TKVRGISImage* canvas, bool& printing)
        : m_status(status), m_bar(bar), m_canvas(canvas), m_printing(printing) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Set before the handler lets events through, so that a repaint during the print replays
        // the kept picture and does not draw with the busy canvas.
        m_printing = true;
        m_status->showMessage(QStringLiteral("Printing ..."));
        if (!m_canvas) return;
        m_saved = m_canvas->OnProgress;
        // The handler captures this object and must not outlive it; the destructor puts the saved
        // one back.
        m_canvas->OnProgress = [this](void*, TProgressStage stage, int percent, bool, const QRect&, const QString& text) {
            // Repaints get through, but clicks and keys wait, so a second print cannot be started
            // by hand from inside the first.
            const auto pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
            switch (stage) {
            case TProgressStage::psStarting:
                m_status->showMessage(QStringLiteral("Printing ... ") + text);
                m_bar->setValue(0);
                m_bar->show();
                pump();
                break;
            case TProgressStage::psRunning:
                // A repeated percentage is skipped, since every pump runs the event loop and would
                // slow the drawing for no visible change.
                if (percent != m_bar->value()) {
                    m_bar->setValue(std::clamp(percent, 0, 100));
                    pump();
                }
                break;
            case TProgressStage::psEnding:
                m_status->showMessage(QStringLiteral("Printing ..."));
                m_bar->hide();
                pump();
                break;
            }
        };
    }
    // Takes effect however PrintTo returns, also after a caught exception, so the cursor, the bar,
    // the flag and the handler do not stay in the printing state.
    ~TPrintProgress() {
        if (m_canvas) m_canvas->OnProgress = m_saved;
        m_bar->hide();
        m_status->clearMessage();
        m_printing = false;
        QApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor and the handler a second time, while the installed handler
    // would still point to the first object.
    TPrintProgress(const TPrintProgress&) = delete;
    TPrintProgress& operator=(const TPrintProgress&) = delete;

private:
    QStatusBar* m_status;
    QProgressBar* m_bar;
    TKVRGISImage* m_canvas;
    bool& m_printing;
    TProgressEvent m_saved;
};
}  // namespace

bool TPrintPagePropertiesForm::PrintTo(QPrinter& printer) {
    const TPrintProgress shown(StatusBar, ProgressBar, m_canvas, m_printing);
    try {
        const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
        // Worked out for the printer passed in, which need not be m_printer.
        const double sx = double(page.width()) / std::max(1, PanelShaddow->width());
        const double sy = double(page.height()) / std::max(1, PanelShaddow->height());
        const QRect box = PaintBoxLegend->geometry();
        // The legend box is placed relative to the map area, so the area's offset in the page is
        // added before scaling: left 20 with offset 40 at a scale of 13 starts at 780, and a width
        // of 100 ends at 2080.
        const QPoint gis = PanelGIS->mapTo(PanelPage, QPoint(0, 0));
        const QRect paper(QPoint(int(std::nearbyint((box.left() + gis.x()) * sx)), int(std::nearbyint((box.top() + gis.y()) * sy))),
                          QPoint(int(std::nearbyint((box.left() + box.width() + gis.x()) * sx)),
                                 int(std::nearbyint((box.top() + box.height() + gis.y()) * sy))));
        // The layers' full extent is handed over here, while m_previewExtent serves the preview.
        // Without a canvas a unit square takes its place.
        const TDoubleRect extent = m_canvas ? m_canvas->LayersExtent() : TDoubleRect{0, 0, 1, 1};
        // A child of a window that is not on screen is not visible, yet not hidden either, so the
        // legend is printed unless the box itself was hidden.
        if (PaintBoxLegend->isVisible() || !PaintBoxLegend->isHidden())
            return KVRPrinter->PrintMapWithLegend(printer, Header, Footer, Border, m_legendForm->LegendFont, paper,
                                                  m_legendForm->KVRLegend, m_canvas, extent, Margins(),
                                                  m_legendForm->Comments());
        return KVRPrinter->PrintMap(printer, Header, Footer, m_canvas, extent, Margins());
    } catch (const std::exception& e) {
        // An exception thrown while printing ends here as a message and a false result, so it does
        // not escape into Qt's event handling.
        ReportError(QString::fromLocal8Bit(e.what()));
        return false;
    }
}
