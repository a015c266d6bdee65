#pragma once
// Print page setup ("Printing Page Setup"): a miniature page with draggable
// margins, a live preview of the map and a movable, resizable legend box; it
// prints the canvas's full extent through TKVRPrinter. The legend window
// ("Legend Properties") renames legend captions and sets the legend and
// comment fonts and the comments printed under the legend rows.
#include <QDialog>
#include <QPicture>

#include <memory>

#include "display/PrintLayout.h"
#include "display/ui/PrinterFunctions.h"
#include "helplauncher/RynHelp.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QPrinter;
class QProgressBar;
class QSplitter;
class QStatusBar;
class QTextEdit;
class TKVRGISImage;
class TKVRLegend;
class TPrintPagePropertiesForm;

class TPrintPageLegendForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintPageLegendForm(QWidget* parent = nullptr);
    TKVRLegend* KVRLegend = nullptr;
    QLineEdit* EditCaption = nullptr;
    QTextEdit* RichEditLegendComments = nullptr;
    QFont LegendFont;  // the font dialog's font: the printed legend's font
    QPushButton* ButtonClose = nullptr;
    QPushButton* ButtonHelp = nullptr;
    TRYNOnHelp RYNOnHelp;
    QString Comments() const;
    // Renames the selected item's layer to the caption box's text.
    void ApplyCaption();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The legend box of the preview.
class TPrintLegendBox : public QWidget {
    Q_OBJECT
public:
    enum TDragEdge { deNone, deLeft, deRight, deTop, deBottom };
    enum TAnchor { anTopLeft, anBottomLeft, anTopRight, anBottomRight };
    explicit TPrintLegendBox(TPrintPagePropertiesForm* form, QWidget* parent);
    TAnchor Anchor = anTopLeft;
    bool Anchored = false;
    QPoint AnchorOffset;  // distance from the anchored corner of the map area
    // Set once the user drags an edge: the box then only grows to fit the
    // legend; until then it is kept at the legend's size.
    bool UserSized = false;
    TDragEdge EdgeAt(const QPoint& p) const;
    void Reanchor();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    TPrintPagePropertiesForm* m_form;
    TDragEdge m_mode = deNone;
    bool m_moving = false;
    QPoint m_start;
    QRect m_startGeometry;
};

class TPrintPagePropertiesForm : public QDialog {
    Q_OBJECT
public:
    // mainCaption stands for "%s" in the footer.
    explicit TPrintPagePropertiesForm(QWidget* parent = nullptr, const QString& mainCaption = QString());
    ~TPrintPagePropertiesForm() override;

    void AttachCanvas(TKVRGISImage* canvas);
    void PageLayout();
    void MarginCaptions();
    // Margins in whole percent (left, top, right, bottom) from the panels.
    TPrintMargins Margins() const;
    // Prints to printer (after the print dialog).
    bool PrintTo(QPrinter& printer);
    // The preview's zoom: in or out around the preview pixel p.
    void ZoomPreview(bool in, const QPoint& p);
    TDoubleRect PreviewExtent() const { return m_previewExtent; }
    // Sets a margin panel's size in pixels (left, top, right, bottom).
    void SetMarginPixels(int left, int top, int right, int bottom);

    QString Header, Footer;
    bool Border = true;
    QPrinter* Printer() const { return m_printer.get(); }
    TPrintPageLegendForm* LegendForm() const { return m_legendForm.get(); }

    QComboBox* ComboBoxCaptionUnits = nullptr;
    QWidget* PanelPage = nullptr;
    QWidget* PanelShaddow = nullptr;
    QWidget *PanelTopMargin = nullptr, *PanelBottomMargin = nullptr, *PanelLeftMargin = nullptr,
            *PanelRightMargin = nullptr;
    QLabel *LabelTop = nullptr, *LabelBottom = nullptr, *LabelLeft = nullptr, *LabelRight = nullptr;
    QSplitter *SplitterVertical = nullptr, *SplitterHorizontal = nullptr;
    QWidget* PanelGIS = nullptr;
    QWidget* PaintBox = nullptr;
    TPrintLegendBox* PaintBoxLegend = nullptr;
    QStatusBar* StatusBar = nullptr;
    // Shown in the status bar while a print runs.
    QProgressBar* ProgressBar = nullptr;
    QMenu* PopupMenuPreview = nullptr;
    QMenu* PopupMenuLegend = nullptr;
    QAction *ActionZoomIn = nullptr, *ActionZoomOut = nullptr, *ActionGrab = nullptr, *ActionShowLegend = nullptr,
            *ActionHideLegend = nullptr, *ActionShowBorder = nullptr;
    QWidget* PanelHeader = nullptr;

    // Opens the legend window and refits the legend box (the "Legend" button).
    void EditLegend();
    void PaintPreview(QPainter& p);
    void PaintLegend(QPainter& p, const QSize& size);
    // Device pixels of the printer's page per pixel of the miniature page.
    QSizeF PaperScale(const QPrinter& printer) const;
    // The legend box's size on the miniature page: the printed legend's
    // bounds at the page's scale.
    QSize LegendPreviewSize() const;
    // Sizes the legend box to the legend (refit, or while the user has not
    // sized it), else grows it where the legend needs more room.
    void FitLegendBox(bool refit);
    TKVRGISImage* Canvas() const { return m_canvas; }
    std::unique_ptr<TKVRPrinter> KVRPrinter = std::make_unique<TKVRPrinter>();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void SetModeAction(QAction* a);
    // The view the preview draws the preview extent with.
    TMapView PreviewView() const;
    double PageSideMm(bool horizontal) const;
    TKVRGISImage* m_canvas = nullptr;
    TDoubleRect m_previewExtent{0, 0, 1, 1};
    QPicture m_preview;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<TPrintPageLegendForm> m_legendForm;
    QString m_mainCaption;
    TMarginUnit m_unit = muPercent;
    bool m_printing = false;
};
