/*
 * Draws one pie per layer shape, sized by the total of chosen record columns, and a key pie that
 * names those columns. SetFieldList lays out the slice table, CalcSlices fills it from the layer
 * and finds the smallest and largest total, and Draw turns each row into a radius and a list of
 * values for DrawPieSlices. Row i of the table belongs to shape i of the layer, and column 0 holds
 * the row's total. SetFieldList has to run before the other two, because it creates the columns
 * they write and read.
 */
#include "model/PieCharts.h"

#include "model/DataFields.h"
#include "model/GISShapeList.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {
constexpr double Pi = std::numbers::pi;

// The angle of a radial end point, in sixteenths of a degree counter-clockwise
// from three o'clock (screen y down).
int AngleOf(QPoint centre, QPoint end) {
    const double a = std::atan2(double(centre.y() - end.y()), double(end.x() - centre.x())) * 180.0 / Pi;
    return static_cast<int>(std::lround(a * 16.0));
}

// The wedge from radial `from` counter-clockwise to radial `to`.
void Wedge(QPainter& canvas, const QRect& box, QPoint centre, QPoint from, QPoint to) {
    const int start = AngleOf(centre, from);
    // Both angles lie within half a turn of zero, so their difference can be negative and is
    // lifted by whole turns. From nine o'clock (2880) to six o'clock (-1440) it is -4320, which
    // becomes 1440, a quarter. Equal radials give a full turn, not an empty wedge.
    int span = AngleOf(centre, to) - start;
    while (span <= 0) span += 360 * 16;
    canvas.drawPie(box, start, span);
}

// Tries the text as it stands, then with commas turned into points, so "3,5" reads as 3.5. Text
// that is no number, and infinities and NaN, count as 0 and so cannot spoil a total.
double CellNumber(const QString& text) {
    bool ok = false;
    double v = text.trimmed().toDouble(&ok);
    if (!ok) v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}
} // namespace

int DrawPieSlices(QPainter& canvas, QPoint c, int r, const std::vector<double>& values, double total) {
    // The negated test also refuses a NaN total, which `total <= 0` would let through to the
    // division below.
    if (!(total > 0) || r <= 0) return 0;
    const QRect box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QPoint previous(c.x(), c.y() - r);
    double sum = 0;
    int drawn = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double value = values[k];
        sum += value;
        // The angle comes from the running sum, so the rounding of one radial does not carry into
        // the next. With values 1 and 3 of total 4, the first slice ends at 0 (three o'clock) and
        // the second at -270 degrees, twelve o'clock again.
        const double a = Pi / 2 - sum * 2 * Pi / total;
        const QPoint end(c.x() + static_cast<int>(std::lround(r * std::cos(a))),
                         c.y() - static_cast<int>(std::lround(r * std::sin(a))));
        canvas.setBrush(QBrush(ModelColorToQColor(TKVRPieCharts::SliceColor(static_cast<int>(k))), Qt::SolidPattern));
        // A slice too thin to move the end point by a pixel is skipped; Wedge would turn its equal
        // radials into a full disc.
        if (end != previous) {
            // Slices advance clockwise while Wedge sweeps counter-clockwise, so the new radial is
            // passed first.
            Wedge(canvas, box, c, end, previous);
            ++drawn;
        } else if (value >= total * (1 - 1e-12)) {
            // The whole total in one slice: its radials coincide, a full disc.
            canvas.drawEllipse(box);
            ++drawn;
        }
        previous = end;
    }
    return drawn;
}

TKVRPieCharts::TKVRPieCharts() : m_sliceTable(std::make_unique<TKVRDataFields>()) {}
TKVRPieCharts::~TKVRPieCharts() = default;

// Both setters keep MinRadius <= MaxRadius by falling back to the other limit. With the defaults
// 10 and 30, SetMaxRadius(5) stores 10 and SetMinRadius(50) stores 30. To raise both above the old
// maximum, set the maximum first.
void TKVRPieCharts::SetMaxRadius(int n) { MaxRadius = (n <= 0 || n < MinRadius) ? MinRadius : n; }
void TKVRPieCharts::SetMinRadius(int n) { MinRadius = (n <= 0 || n > MaxRadius) ? MaxRadius : n; }

// The layer is borrowed, not owned, and must outlive its use here.
void TKVRPieCharts::SetShapeList(TKVRShapeList* layer) {
    Layer = layer;
    Active = false;
}

QStringList TKVRPieCharts::SplitNames(const QString& text) { return text.split(QLatin1Char(','), Qt::KeepEmptyParts); }

std::uint32_t TKVRPieCharts::SliceColor(int n) {
    static const std::uint32_t colours[] = {0x00FFFF, 0x0000FF, 0xFF0000, 0x008000, 0xFF00FF,
                                            0xFFFF00, 0x008080, 0x000080, 0x800000};
    // From the tenth slice on, the first colour repeats.
    return n >= 0 && n < 9 ? colours[n] : 0x00FFFF;
}

void TKVRPieCharts::SetFieldList(const QString& text) {
    FieldList = text;
    const QStringList names = SplitNames(text);
    m_sliceTable->Records()->Clear();
    m_sliceTable->ClearFields();
    auto addFloat = [this](const QString& name) {
        TKVRDataField* f = m_sliceTable->NewField();
        f->SetName(name);
        f->SetFieldType(ftFloat);
    };
    addFloat(QStringLiteral("SliceTotals"));
    // Columns are named by position, so a name listed twice still gets two separate columns; name
    // i sits in column i + 1.
    for (int i = 0; i < names.size(); ++i) addFloat(QStringLiteral("SliceValue%1").arg(i));
}

void TKVRPieCharts::CalcSlices() {
    if (!Layer) return;
    const int rows = Layer->ShapeCount();
    // Rows are rebuilt only when the number of shapes changes; otherwise their cells are
    // overwritten in place.
    if (m_sliceTable->RecordCount() != rows) {
        m_sliceTable->Records()->Clear();
        for (int i = 0; i < rows; ++i) m_sliceTable->AppendRecord();
    }
    // Starting values that the first row replaces. With no rows MaxTotal stays negative, and Draw
    // then skips the pies.
    MinTotal = 1.7e308;
    MaxTotal = -1.7e308;
    const QStringList names = SplitNames(FieldList);
    TKVRDataFields* table = Layer->Table();
    for (int i = 0; i < rows; ++i) {
        double sum = 0;
        TKVRShapeObject* shape = Layer->ShapeAt(i);
        // A hidden shape keeps its old slice cells but gets a total of 0, which makes Draw pass
        // over it. That 0 still counts towards MinTotal.
        if (shape && shape->GetVisible()) {
            for (int j = 0; j < names.size(); ++j) {
                // A missing column or a cell without a number counts as 0.
                const double v = table->FieldByName(names[j]) ? CellNumber(table->GetRecordValue(names[j], shape->Record())) : 0.0;
                // Seventeen significant digits bring a double back unchanged from its text.
                m_sliceTable->SetCellText(i, j + 1, QString::number(v, 'g', 17));
                sum += v;
            }
        }
        m_sliceTable->SetCellText(i, 0, QString::number(sum, 'g', 17));
        if (sum < MinTotal) MinTotal = sum;
        if (sum > MaxTotal) MaxTotal = sum;
    }
}

void TKVRPieCharts::Draw(const TMapView& view, QPainter& canvas) {
    if (!Layer) return;
    CalcSlices();
    if (ViewHasScale(view) && MaxTotal > 0) {
        canvas.save();
        const int columns = m_sliceTable->FieldCount();
        for (int i = 0; i < m_sliceTable->RecordCount(); ++i) {
            TKVRShapeObject* shape = Layer->ShapeAt(i);
            TDoublePoint centre;
            if (!shape || !shape->GetCenter(centre)) continue;
            const double total = CellNumber(m_sliceTable->GetCellText(i, 0));
            if (!(total > 0)) continue; // no pie for an empty row
            const QPoint c = ViewToPixel(view, centre.X, centre.Y);
            // With totals from 20 to 100 and radii 10 to 30, the largest row gets 80 * 20 / 100 +
            // 10 = 26 and the smallest 10. The divisor is MaxTotal, so MaxRadius itself is reached
            // only when MinTotal is 0.
            const int r = static_cast<int>(std::nearbyint((total - MinTotal) * (MaxRadius - MinRadius) / MaxTotal)) + MinRadius;
            std::vector<double> values;
            for (int k = 1; k < columns; ++k) values.push_back(CellNumber(m_sliceTable->GetCellText(i, k)));
            DrawPieSlices(canvas, c, r, values, total);
        }
        canvas.restore();
    }
    // The key does not depend on the scale or the totals, so it appears even when no pie was
    // drawn.
    DrawPieKey(view, canvas);
}

void TKVRPieCharts::DrawPieKey(const TMapView& view, QPainter& canvas) {
    const int n = m_sliceTable->FieldCount() - 1;
    if (n < 1) return;
    canvas.save();
    const QPoint c(MaxRadius + 40, view.Height - MaxRadius - 20);
    const int r = MaxRadius;
    const QRect box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // A single slice is a full turn whose radials would meet, so it is drawn as a disc.
    if (n == 1) {
        canvas.setBrush(QBrush(ModelColorToQColor(SliceColor(0)), Qt::SolidPattern));
        canvas.drawEllipse(box);
    } else {
        QPoint previous(c.x(), c.y() - r);
        for (int k = 1; k <= n; ++k) {
            const double b = Pi / 2 - k * 2 * Pi / n;
            const QPoint end(c.x() + static_cast<int>(std::trunc(r * std::cos(b))),
                             c.y() - static_cast<int>(std::trunc(std::sin(b) * r)));
            canvas.setBrush(QBrush(ModelColorToQColor(SliceColor(k - 1)), Qt::SolidPattern));
            Wedge(canvas, box, c, end, previous);
            previous = end;
        }
    }
    canvas.setBrush(Qt::NoBrush);
    const QStringList names = SplitNames(FieldList);
    const QFontMetrics metrics(canvas.font(), canvas.device());
    const int h = r / 2;
    double previousAngle = Pi / 2;
    for (int k = 1; k <= n; ++k) {
        const double b = Pi / 2 - k * 2 * Pi / n;
        // The middle angle of the slice, where its label is anchored at half the radius. With four
        // slices the first runs from 90 to 0 degrees and its label sits at 45.
        const double m = previousAngle + (b - previousAngle) / 2;
        QPoint at(c.x() + static_cast<int>(std::trunc(h * std::cos(m))), c.y() - static_cast<int>(std::trunc(std::sin(m) * h)));
        // FieldList is public and can be changed without SetFieldList, so there may be fewer names
        // than columns; the surplus slices get an empty label.
        const QString label = k - 1 < names.size() ? names[k - 1].toLower() : QString();
        // Angles fall from Pi / 2 to -3 Pi / 2, so this is the left half, where the label must end
        // at its anchor. The next test finds the upper half and lifts the label by its height.
        if (m <= -Pi / 2) at.rx() -= metrics.horizontalAdvance(label);
        if (m > 0 || m < -Pi) at.ry() -= metrics.height();
        canvas.drawText(QRect(at, QSize(metrics.horizontalAdvance(label) + 1, metrics.height())), Qt::AlignLeft | Qt::AlignTop, label);
        previousAngle = b;
    }
    canvas.restore();
}
