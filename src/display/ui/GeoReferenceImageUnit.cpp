/*
 * Ties a picture to map coordinates through points the user clicks on it, and saves the resulting
 * parameters in a world file. A click becomes a row of the point table, which holds both the pixel
 * and its map position; the marks on the picture are derived from that table. Two images are kept:
 * the working copy without marks, and the displayed one, rebuilt from it whenever points are
 * deleted or transparency changes. Apply fits the layer to the points, while the numeric dialog
 * sets the parameters directly; both then store the picture in the layer and write the file. The
 * layer must be set before the dialog is shown, since showing it loads the picture.
 */
#include "display/ui/GeoReferenceImageUnit.h"
#include "helplauncher/ui/HelpDialogs.h"
#include "data/AtomicFileSet.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include "display/ui/DialogKeys.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/MapImageParams.h"
#include "display/ui/SpeedButtonColor.h"
#include "model/ErrorReporter.h"

namespace {
// Model colours keep red in the lowest byte, unlike QRgb. ModelColorOf is the inverse: red 255,
// green 128, blue 0 gives 0x0080FF.
QColor Qc(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
std::uint32_t ModelColorOf(QColor c) { return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16); }
// These values index the table's fields, so they must follow the order of the columns array in the
// dialog's constructor.
enum { ColMapX, ColMapY, ColPixelX, ColPixelY };
} // namespace

// ---------------------------------------------------------------------------
// The picture control

TShowGisImage::TShowGisImage(QWidget* parent) : QLabel(parent) {
    // Without tracking, Qt sends move events only while a button is held, and the hover position
    // would not be reported.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    // Top-left alignment, with the label sized to the image, makes a mouse position in the label
    // equal to a picture pixel.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TShowGisImage::mouseMoveEvent(QMouseEvent* event) {
    emit PixelHovered(event->position().toPoint(), event->globalPosition().toPoint());
}

void TShowGisImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit PixelClicked(event->position().toPoint());
}

void TShowGisImage::leaveEvent(QEvent* event) {
    emit Left();
    QLabel::leaveEvent(event);
}

// ---------------------------------------------------------------------------
// The dialog

TFormGeoReferenceImages::TFormGeoReferenceImages(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Geo-Reference Image"));
    Picture = new TShowGisImage;
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(Picture);
    scroll->setMinimumSize(400, 300);
    // The reference points' table: map coordinates shown and edited, the
    // clicked pixels kept in two hidden integer columns.
    m_points = std::make_unique<TKVRDataFields>();
    const std::pair<QString, std::uint8_t> columns[] = {{QStringLiteral("Map Scale X"), ftFloat},
                                                        {QStringLiteral("Map Scale Y"), ftFloat},
                                                        {QStringLiteral("Pixel X"), ftInteger},
                                                        {QStringLiteral("Pixel Y"), ftInteger}};
    for (const auto& [name, type] : columns) {
        TKVRDataField* field = m_points->NewField();
        field->SetName(name);
        field->SetFieldType(type);
        // Only the two map columns are floats, so the type also decides which columns the user
        // sees.
        if (type == ftFloat) field->Decimals = 6;
        else field->Shown = false;
    }
    KVRDataGrid = new TKVRDataGrid(this);
    KVRDataGrid->setObjectName(QStringLiteral("KVRDataGrid"));
    KVRDataGrid->DecimalDigits = 6;
    // Column titles from the table; the rows numbered as their marks are.
    KVRDataGrid->SetFixedColDisplay(fdFromFile);
    KVRDataGrid->SetFixedRowDisplay(fdNumber);
    KVRDataGrid->SetDataFields(m_points.get());
    CheckBoxTransparent = new QCheckBox(tr("Transparent Image"), this);
    CheckBoxTransparent->setChecked(true);
    SpeedButtonColorTansparent = new TSpeedButtonColor(this);
    SpeedButtonColorTansparent->setToolTip(tr("Transparent Color"));
    BitBtnDeletePoint = new QPushButton(tr("Delete Reference Point"), this);
    BitBtnDeletePoint->setEnabled(false);
    BitBtnNumericParams = new QPushButton(tr("&Numeric Parameters"), this);
    BitBtnApply = new QPushButton(tr("&Apply"), this);
    BitBtnApply->setEnabled(false);
    BitBtnCancel = new QPushButton(tr("&Cancel"), this);
    auto* help = new QPushButton(tr("&Help"), this);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(tr("1. Click on the image to add a reference point."), this));
    side->addWidget(new QLabel(tr("2. Then change reference units to map units below."), this));
    side->addWidget(KVRDataGrid);
    auto* transparency = new QHBoxLayout;
    transparency->addWidget(CheckBoxTransparent);
    transparency->addWidget(SpeedButtonColorTansparent);
    side->addLayout(transparency);
    side->addWidget(BitBtnDeletePoint);
    side->addWidget(BitBtnNumericParams);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnApply);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(help);
    side->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(side);

    connect(Picture, &TShowGisImage::PixelHovered, this, [this](QPoint p, QPoint global) {
        QToolTip::showText(global + QPoint(10, 10), QStringLiteral("X:%1, Y:%2").arg(p.x()).arg(p.y()), Picture,
                           QRect(), 5000);
    });
    connect(Picture, &TShowGisImage::Left, this, [] { QToolTip::hideText(); });
    connect(Picture, &TShowGisImage::PixelClicked, this, [this](QPoint p) { PictureClick(p); });
    connect(BitBtnDeletePoint, &QPushButton::clicked, this, [this] { BitBtnDeletePointClick(); });
    connect(SpeedButtonColorTansparent, &QAbstractButton::clicked, this, [this] { SpeedButtonColorTansparentClick(); });
    connect(CheckBoxTransparent, &QCheckBox::clicked, this, [this] { CheckBoxTransparentClick(); });
    // The dialog closes only when the fit and the file write both succeed; otherwise it stays open
    // with the points intact.
    connect(BitBtnApply, &QPushButton::clicked, this, [this] {
        if (BitBtnApplyClick()) accept();
    });
    connect(BitBtnNumericParams, &QPushButton::clicked, this, [this] { BitBtnNumericParamsClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        const QString topic = QStringLiteral("georeference.htm");
        if (RYNOnHelp) RYNOnHelp(this, topic);
        else {
            DialogHelpLauncher().ShowTopic(topic);
        }
    });
    ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
    // Enter applies (while two points exist); it never deletes a reference point.
    SetEnterButton(BitBtnApply);
}

TFormGeoReferenceImages::~TFormGeoReferenceImages() {
    // The table is a member and is destroyed before the base class deletes the child widgets, so
    // the grid must let go of it first.
    KVRDataGrid->SetDataFields(nullptr);
}

QString TFormGeoReferenceImages::Cell(int row, int column) const {
    TKVRDataRecord* record = m_points->Records()->GetRecord(row);
    // A row without a record reads as empty text, which callers treat as a missing value.
    return record ? m_points->GetRecordValue(m_points->Fields(column)->Name(), record).trimmed() : QString();
}

bool TFormGeoReferenceImages::PixelOfRow(int row, QPoint& pixel) const {
    bool okX = false, okY = false;
    const int x = Cell(row, ColPixelX).toInt(&okX), y = Cell(row, ColPixelY).toInt(&okY);
    // Empty text fails to convert, so a row typed by hand without a click ends here and leaves the
    // caller's pixel unchanged.
    if (!okX || !okY) return false;
    pixel = QPoint(x, y);
    return true;
}

int TFormGeoReferenceImages::PointCount() const {
    int count = 0;
    QPoint pixel;
    for (int row = 0; row < m_points->RecordCount(); ++row) count += PixelOfRow(row, pixel);
    return count;
}

void TFormGeoReferenceImages::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormGeoReferenceImages::FormShow() {
    BitBtnApply->setEnabled(false);
    if (!m_layer) return;
    QImage picture = m_layer->Bitmap();
    // A layer that holds no bitmap yet has its picture read from its file.
    if (picture.isNull()) picture = QImage(m_layer->GetFileName());
    // RGB32 has no alpha, so colours are picked and compared as opaque values. A null picture
    // stays null.
    m_working = picture.convertToFormat(QImage::Format_RGB32);
    // The automatic transparent colour is the lower-left pixel's.
    if (!m_working.isNull()) SpeedButtonColorTansparent->SetColor(ModelColorOf(m_working.pixelColor(0, m_working.height() - 1)));
    RedrawMarks();
}

void TFormGeoReferenceImages::PictureClick(QPoint pixel) {
    // Colour picking lasts for one click. A click outside the image keeps the old colour but still
    // ends the mode, and no point is added.
    if (m_pickColour) {
        if (m_working.valid(pixel)) SpeedButtonColorTansparent->SetColor(ModelColorOf(m_working.pixelColor(pixel)));
        m_pickColour = false;
        Picture->setCursor(Qt::CrossCursor);
        RedrawMarks();
        return;
    }
    // The map position starts out equal to the pixel, so a click at (120, 45) shows 120 and 45
    // until the user types the real coordinates.
    AddControlPoint(pixel, QPointF(pixel));
    MarkControlPoint(pixel, PointCount());
}

void TFormGeoReferenceImages::AddControlPoint(QPoint pixel, QPointF mapPoint) {
    // An open edit is posted first, because the test below reads the table and not the cell
    // editor.
    if (KVRDataGrid->IsEditing()) KVRDataGrid->PostEdit();
    // The current row takes the point unless it already holds one.
    int row = KVRDataGrid->DataRow();
    // A filled Map X marks the row as taken. A blank current row is reused; with no valid current
    // row, a new one is appended.
    if (row < 0 || row >= m_points->RecordCount() || !Cell(row, ColMapX).isEmpty()) {
        m_points->AppendRecord();
        row = m_points->RecordCount() - 1;
    }
    TKVRDataRecord* record = m_points->Records()->GetRecord(row);
    // Cells hold numbers in the C form.
    const auto number = [](double v) { return QString::number(v, 'g', 17); };
    // Seventeen significant digits are enough for a finite double to be read back unchanged.
    m_points->SetRecordValue(m_points->Fields(ColMapX)->Name(), number(mapPoint.x()), record);
    m_points->SetRecordValue(m_points->Fields(ColMapY)->Name(), number(mapPoint.y()), record);
    m_points->SetRecordValue(m_points->Fields(ColPixelX)->Name(), QString::number(pixel.x()), record);
    m_points->SetRecordValue(m_points->Fields(ColPixelY)->Name(), QString::number(pixel.y()), record);
    KVRDataGrid->GotoRow(row);
    KVRDataGrid->viewport()->update();
}

// Paints into the displayed image itself, so marks accumulate and a single one cannot be removed;
// RedrawMarks starts again from the working copy.
void TFormGeoReferenceImages::MarkControlPoint(QPoint pixel, int number) {
    if (m_displayed.isNull()) return;
    QPainter painter(&m_displayed);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::red);
    painter.setBrush(Qt::red);
    painter.drawEllipse(QPointF(pixel), 4, 4);
    painter.setPen(Qt::black);
    // drawText takes the baseline, so the ascent is added to put the top of the number 4 pixels
    // below the point. With an ascent of 12, pixel (100, 50) gives a baseline start of (104, 66).
    painter.drawText(pixel + QPoint(4, 4 + painter.fontMetrics().ascent()), QStringLiteral(" %1 ").arg(number));
    painter.end();
    Picture->setPixmap(QPixmap::fromImage(m_displayed));
    Picture->resize(m_displayed.size());
    BitBtnDeletePoint->setEnabled(true);
    BitBtnApply->setEnabled(PointCount() > 1);
}

void TFormGeoReferenceImages::RedrawMarks() {
    m_displayed = ApplyTransparency(m_working);
    if (m_displayed.isNull()) return;
    if (m_displayed.hasAlphaChannel()) {
        // The transparent pixels show the ground the picture lies on.
        QImage shown(m_displayed.size(), QImage::Format_RGB32);
        // The ground is painted first and the picture over it, leaving an opaque image for the
        // marks to be drawn on.
        shown.fill(Picture->palette().color(Picture->backgroundRole()));
        QPainter p(&shown);
        p.drawImage(0, 0, m_displayed);
        p.end();
        m_displayed = shown;
    }
    Picture->setPixmap(QPixmap::fromImage(m_displayed));
    Picture->resize(m_displayed.size());
    // Numbers count points, not rows: if the second of three rows has no pixel, the first and
    // third are marked 1 and 2.
    int number = 0;
    QPoint pixel;
    for (int row = 0; row < m_points->RecordCount(); ++row)
        if (PixelOfRow(row, pixel)) MarkControlPoint(pixel, ++number);
    // Needed although MarkControlPoint sets both buttons: with no points left it is not called,
    // and they would stay enabled.
    BitBtnDeletePoint->setEnabled(PointCount() > 0);
    BitBtnApply->setEnabled(PointCount() > 1);
}

void TFormGeoReferenceImages::BitBtnDeletePointClick() {
    // The selected records, else the rows of the selected cells.
    KVRDataGrid->DeleteSelectedRows();
    // The remaining points are renumbered from 1 in row order.
    RedrawMarks();
}

void TFormGeoReferenceImages::SpeedButtonColorTansparentClick() {
    // The next click on the picture now picks the colour instead of adding a point; PictureClick
    // clears the flag.
    m_pickColour = true;
    Picture->setCursor(Qt::ArrowCursor);
}

void TFormGeoReferenceImages::CheckBoxTransparentClick() { RedrawMarks(); }

QImage TFormGeoReferenceImages::ApplyTransparency(const QImage& bitmap) const {
    if (!CheckBoxTransparent->isChecked() || bitmap.isNull()) return bitmap;
    // Alpha is masked off on both sides and the match is exact: with a white key, 0xFFFFFFFF
    // becomes 0, fully transparent, while 0xFFFEFFFF stays.
    const QRgb key = Qc(SpeedButtonColorTansparent->Color()).rgb() & 0xFFFFFF;
    QImage out = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    return out;
}

bool TFormGeoReferenceImages::BitBtnApplyClick() {
    if (!m_layer) return false;
    // A cell edit that cannot be posted stops Apply, so the fit does not run on values older than
    // those on screen.
    if (KVRDataGrid->IsEditing() && !KVRDataGrid->PostEdit()) return false;
    QVector<QPoint> pixels;
    QVector<TDoublePoint> map;
    for (int row = 0; row < m_points->RecordCount(); ++row) {
        QPoint pixel;
        if (!PixelOfRow(row, pixel)) continue;
        const QString tx = Cell(row, ColMapX), ty = Cell(row, ColMapY);
        double x = 0, y = 0;
        const bool okX = TryTextToFloat(tx, x), okY = TryTextToFloat(ty, y);
        // The message quotes the X text if X is bad, and the Y text only when X was valid.
        if (!okX || !okY) {
            ReportError(tr("'%1' is not a valid floating point value").arg(okX ? ty : tx));
            return false;
        }
        pixels << pixel;
        map << TDoublePoint{x, y};
    }
    // Apply is normally disabled below two points; this check also covers direct calls.
    if (pixels.size() < 2) return false;
    try {
        // The fit comes first: reference points it cannot use keep the dialog open.
        TWorldParameters fitted = m_layer->Parameters();
        ::FitControlPoints(pixels, map, fitted);
        // Reached only after the trial fit on a local copy of the parameters succeeded, so points
        // that cannot be fitted leave the layer's picture as it was.
        m_layer->AssignBitmap(ApplyTransparency(m_working));
        m_layer->FitControlPoints(pixels, map);
    } catch (const Exception& e) {
        ReportError(e.Message());
        return false;
    }
    return WriteWorldFile();
}

// Needs no reference points: the other dialog works on the layer's parameters, and the extent is
// then recomputed from them before the file is written.
void TFormGeoReferenceImages::BitBtnNumericParamsClick() {
    if (!m_layer) return;
    TFormMapImageParams params(this);
    params.SetLayer(m_layer);
    params.RYNOnHelp = RYNOnHelp;
    if (ExecDialog(params) != QDialog::Accepted) return;
    m_layer->AssignBitmap(ApplyTransparency(m_working));
    m_layer->ExtentFromParameters();
    WriteWorldFile();
    if (AskYesNo(tr("Close geo-reference image window?"), true)) accept();
}

QString TFormGeoReferenceImages::WorldFileName(const QString& pictureFile) {
    const QFileInfo info(pictureFile);
    const QString x = QStringLiteral(".") + info.suffix();
    // The extension here includes its dot, so index 3 is the third letter: "plan.v2.tiff" gives
    // "plan.v2.tfw". Extensions under three letters just gain a "w", as ".j2" becomes ".j2w".
    const QString ext = x.size() >= 4 ? x.left(2) + x.at(3) + QLatin1Char('w') : x + QLatin1Char('w');
    return info.path() + QLatin1Char('/') + info.completeBaseName() + ext;
}

bool TFormGeoReferenceImages::WriteWorldFile() {
    if (!m_layer) return false;
    // World files are read by other programs too: numbers in the C form.
    const auto number = [](double v) { return QString::number(v, 'g', 15); };
    // World file values are known only by their line, so the order A, D, B, E, C, F must not
    // change.
    const QString text = number(m_layer->A) + '\n' + number(m_layer->D) + '\n' + number(m_layer->B) + '\n' +
                         number(m_layer->E) + '\n' + number(m_layer->C) + '\n' + number(m_layer->F) + '\n';
    const QString file = WorldFileName(m_layer->GetFileName());
    QString error;
    if (WriteFileAtomically(file, text.toLatin1(), error)) return true;
    ReportError(error);
    return false;
}

void InstallGeoReferenceHandler(TKVRGISImage& canvas) {
    // The handler is stored in the canvas it refers to. Any result other than Accepted cancels,
    // including closing the window, and the last argument is left untouched.
    canvas.OnGeoReferenceImage = [&canvas](void*, TKVRImageLayer* layer, bool& cancel, bool&) {
        TFormGeoReferenceImages dialog(&canvas);
        dialog.SetLayer(layer);
        if (dialog.exec() != QDialog::Accepted) cancel = true;
    };
}
