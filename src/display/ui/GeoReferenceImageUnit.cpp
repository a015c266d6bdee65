#include "display/ui/GeoReferenceImageUnit.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "display/ui/GISImage.h"
#include "display/ui/MapImageParams.h"
#include "display/ui/SpeedButtonColor.h"
#include "model/ErrorReporter.h"

namespace {
QColor Qc(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
std::uint32_t ModelColorOf(QColor c) { return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16); }
enum { ColMapX, ColMapY, ColPixelX, ColPixelY };
} // namespace

// ---------------------------------------------------------------------------
// The picture control

TShowGisImage::TShowGisImage(QWidget* parent) : QLabel(parent) {
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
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
    KVRDataGrid = new QTableWidget(0, 4, this);
    KVRDataGrid->setHorizontalHeaderLabels({tr("Map Scale X"), tr("Map Scale Y"), tr("Pixel X"), tr("Pixel Y")});
    KVRDataGrid->setColumnHidden(ColPixelX, true);
    KVRDataGrid->setColumnHidden(ColPixelY, true);
    KVRDataGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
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
    connect(BitBtnApply, &QPushButton::clicked, this, [this] {
        if (BitBtnApplyClick()) accept();
    });
    connect(BitBtnNumericParams, &QPushButton::clicked, this, [this] { BitBtnNumericParamsClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        const QString topic = QStringLiteral("georeference.htm");
        if (RYNOnHelp) RYNOnHelp(this, topic);
        else {
            static TRynHelp launcher;
            launcher.ShowTopic(topic);
        }
    });
    ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
}

int TFormGeoReferenceImages::PointCount() const { return KVRDataGrid->rowCount(); }

void TFormGeoReferenceImages::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormGeoReferenceImages::FormShow() {
    BitBtnApply->setEnabled(false);
    if (!m_layer) return;
    QImage picture = m_layer->Bitmap();
    if (picture.isNull()) picture = QImage(m_layer->GetFileName());
    m_working = picture.convertToFormat(QImage::Format_RGB32);
    // The automatic transparent colour is the lower-left pixel's.
    if (!m_working.isNull()) SpeedButtonColorTansparent->SetColor(ModelColorOf(m_working.pixelColor(0, m_working.height() - 1)));
    RedrawMarks();
}

void TFormGeoReferenceImages::PictureClick(QPoint pixel) {
    if (m_pickColour) {
        if (m_working.valid(pixel)) SpeedButtonColorTansparent->SetColor(ModelColorOf(m_working.pixelColor(pixel)));
        m_pickColour = false;
        Picture->setCursor(Qt::CrossCursor);
        RedrawMarks();
        return;
    }
    AddControlPoint(pixel, QPointF(pixel));
    MarkControlPoint(pixel, PointCount());
}

void TFormGeoReferenceImages::AddControlPoint(QPoint pixel, QPointF mapPoint) {
    const int row = KVRDataGrid->rowCount();
    KVRDataGrid->insertRow(row);
    const QLocale locale;
    KVRDataGrid->setItem(row, ColMapX, new QTableWidgetItem(locale.toString(mapPoint.x(), 'f', 6)));
    KVRDataGrid->setItem(row, ColMapY, new QTableWidgetItem(locale.toString(mapPoint.y(), 'f', 6)));
    KVRDataGrid->setItem(row, ColPixelX, new QTableWidgetItem(QString::number(pixel.x())));
    KVRDataGrid->setItem(row, ColPixelY, new QTableWidgetItem(QString::number(pixel.y())));
    KVRDataGrid->setCurrentCell(row, ColMapX);
}

void TFormGeoReferenceImages::MarkControlPoint(QPoint pixel, int number) {
    if (m_displayed.isNull()) return;
    QPainter painter(&m_displayed);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::red);
    painter.setBrush(Qt::red);
    painter.drawEllipse(QPointF(pixel), 4, 4);
    painter.setPen(Qt::black);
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
        // Transparent pixels show on a checkered ground in the dialog.
        QImage shown(m_displayed.size(), QImage::Format_RGB32);
        QPainter p(&shown);
        p.fillRect(shown.rect(), QBrush(Qt::lightGray, Qt::Dense4Pattern));
        p.drawImage(0, 0, m_displayed);
        p.end();
        m_displayed = shown;
    }
    Picture->setPixmap(QPixmap::fromImage(m_displayed));
    Picture->resize(m_displayed.size());
    for (int row = 0; row < PointCount(); ++row) {
        const QPoint pixel(KVRDataGrid->item(row, ColPixelX)->text().toInt(), KVRDataGrid->item(row, ColPixelY)->text().toInt());
        MarkControlPoint(pixel, row + 1);
    }
    BitBtnDeletePoint->setEnabled(PointCount() > 0);
    BitBtnApply->setEnabled(PointCount() > 1);
}

void TFormGeoReferenceImages::BitBtnDeletePointClick() {
    QList<int> rows;
    for (const QModelIndex& index : KVRDataGrid->selectionModel()->selectedRows()) rows << index.row();
    if (rows.isEmpty() && KVRDataGrid->currentRow() >= 0) rows << KVRDataGrid->currentRow();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows) KVRDataGrid->removeRow(row);
    RedrawMarks();
}

void TFormGeoReferenceImages::SpeedButtonColorTansparentClick() {
    m_pickColour = true;
    Picture->setCursor(Qt::ArrowCursor);
}

void TFormGeoReferenceImages::CheckBoxTransparentClick() { RedrawMarks(); }

QImage TFormGeoReferenceImages::ApplyTransparency(const QImage& bitmap) const {
    if (!CheckBoxTransparent->isChecked() || bitmap.isNull()) return bitmap;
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
    QVector<QPoint> pixels;
    QVector<TDoublePoint> map;
    const QLocale locale;
    for (int row = 0; row < PointCount(); ++row) {
        pixels << QPoint(KVRDataGrid->item(row, ColPixelX)->text().toInt(), KVRDataGrid->item(row, ColPixelY)->text().toInt());
        bool okX = false, okY = false;
        const QString tx = KVRDataGrid->item(row, ColMapX)->text().trimmed(), ty = KVRDataGrid->item(row, ColMapY)->text().trimmed();
        double x = locale.toDouble(tx, &okX), y = locale.toDouble(ty, &okY);
        if (!okX) x = QLocale::c().toDouble(tx, &okX);
        if (!okY) y = QLocale::c().toDouble(ty, &okY);
        if (!okX || !okY) {
            ReportError(tr("'%1' is not a valid floating point value").arg(okX ? ty : tx));
            return false;
        }
        map << TDoublePoint{x, y};
    }
    try {
        // The fit comes first: reference points it cannot use keep the dialog open.
        TWorldParameters fitted = m_layer->Parameters();
        ::FitControlPoints(pixels, map, fitted);
        m_layer->AssignBitmap(ApplyTransparency(m_working));
        m_layer->FitControlPoints(pixels, map);
    } catch (const Exception& e) {
        ReportError(e.Message());
        return false;
    }
    return WriteWorldFile();
}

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
    const QString ext = x.size() >= 4 ? x.left(2) + x.at(3) + QLatin1Char('w') : x + QLatin1Char('w');
    return info.path() + QLatin1Char('/') + info.completeBaseName() + ext;
}

bool TFormGeoReferenceImages::WriteWorldFile() {
    if (!m_layer) return false;
    // World files are read by other programs too: numbers in the C form.
    const auto number = [](double v) { return QString::number(v, 'g', 15); };
    const QString text = number(m_layer->A) + '\n' + number(m_layer->D) + '\n' + number(m_layer->B) + '\n' +
                         number(m_layer->E) + '\n' + number(m_layer->C) + '\n' + number(m_layer->F) + '\n';
    const QString file = WorldFileName(m_layer->GetFileName());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toLatin1()) < 0 || !out.commit()) {
        ReportError(tr("Could not write %1: %2").arg(file, out.errorString()));
        return false;
    }
    return true;
}

void InstallGeoReferenceHandler(TKVRGISImage& canvas) {
    canvas.OnGeoReferenceImage = [&canvas](void*, TKVRImageLayer* layer, bool& cancel, bool&) {
        TFormGeoReferenceImages dialog(&canvas);
        dialog.SetLayer(layer);
        if (dialog.exec() != QDialog::Accepted) cancel = true;
    };
}
