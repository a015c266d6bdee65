#include "display/ImageLayerMath.h"

#include "data/AtomicFileSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <system_error>
#include <thread>
#include <vector>

#include "model/DataFields.h"   // TryTextToFloat, FloatToText

// ---------------------------------------------------------------------------
// World files

namespace {

// The picture's extension with its dot (".tif"), or empty when it has none.
QString DottedSuffix(const QString& pictureFileName) {
    const QString suffix = QFileInfo(pictureFileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// The picture's path without its extension.
QString WithoutSuffix(const QString& pictureFileName) {
    const QString x = DottedSuffix(pictureFileName);
    return pictureFileName.left(pictureFileName.size() - x.size());
}

} // namespace

QStringList WorldFileExtensions(const QString& pictureFileName) {
    const QString x = DottedSuffix(pictureFileName);
    // x[0] is the dot; the patterns below take its first characters, so a
    // candidate is only formed when the extension is long enough for it.
    QStringList result;
    const auto w = QStringLiteral("w");
    if (x.size() >= 2) result << x + w;
    if (x.size() >= 4) result << x.left(2) + x[3] + w;
    if (x.size() >= 2) result << x.left(2) + QStringLiteral("wf") << x.left(2) + QStringLiteral("fw");
    if (x.size() >= 3) result << x.left(3) + w << QString(x[0]) + x[2] + w;
    result << QStringLiteral(".wld") << QStringLiteral(".wf") << QStringLiteral(".worldfile");
    return result;
}

QString FindWorldFile(const QString& pictureFileName) {
    const QString stem = WithoutSuffix(pictureFileName);
    const QFileInfo stemInfo(stem);
    const QString stemName = stemInfo.fileName();
    if (stemName.isEmpty()) return {};
    // Files beside the picture whose names start like it, for the case-blind match
    // (world files made on other systems often differ from the picture in case).
    const QStringList siblings = stemInfo.dir().entryList(QDir::Files | QDir::Hidden);
    for (const QString& ext : WorldFileExtensions(pictureFileName)) {
        const QString candidate = stem + ext;
        if (QFileInfo(candidate).isFile()) return candidate;
        const QString wanted = stemName + ext;
        for (const QString& name : siblings)
            if (name.compare(wanted, Qt::CaseInsensitive) == 0) return stemInfo.dir().filePath(name);
    }
    return {};
}

TWorldParameters ReadWorldFileParameters(const QString& worldFileName) {
    QFile file(worldFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EWorldFileError(QStringLiteral("Cannot open the world file %1: %2").arg(worldFileName, file.errorString()));
    // A number line is short; anything longer is not a world file.
    constexpr qint64 kMaxLine = 512;
    double values[6];
    for (int line = 1; line <= 6; ++line) {
        if (file.atEnd())
            throw EWorldFileError(QStringLiteral("The world file %1 has only %2 line(s); six numbers are needed.")
                                      .arg(worldFileName)
                                      .arg(line - 1));
        QByteArray bytes = file.readLine(kMaxLine);
        const bool complete = bytes.endsWith('\n') || file.atEnd();
        if (line == 1 && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        const QString text = QString::fromLatin1(bytes).trimmed();
        if (!complete || !TryTextToFloat(text, values[line - 1])) {
            const QString shown = complete ? text : text.left(40) + QStringLiteral("...");
            throw EWorldFileError(QStringLiteral("Line %1 of the world file %2 is not a number: \"%3\".")
                                      .arg(line)
                                      .arg(worldFileName, shown));
        }
    }
    TWorldParameters p;
    p.A = values[0];
    p.D = values[1];
    p.B = values[2];
    p.E = values[3];
    p.C = values[4];
    p.F = values[5];
    return p;
}

bool WriteWorldFile(const QString& worldFileName, const TWorldParameters& p, QString* errorText) {
    QByteArray text;
    for (double v : {p.A, p.D, p.B, p.E, p.C, p.F}) text += FloatToText(v).toLatin1() + '\n';
    QString error;
    if (WriteFileAtomically(worldFileName, text, error)) return true;
    if (errorText) *errorText = QStringLiteral("Cannot write the world file: %1").arg(error);
    return false;
}

QString WorldFileNameForPicture(const QString& pictureFileName) {
    const QString x = DottedSuffix(pictureFileName);
    QString ext;
    if (x.size() >= 4)
        ext = x.left(2) + x[3] + QLatin1Char('w');
    else if (x.size() >= 2)
        ext = x + QLatin1Char('w');
    else
        ext = QStringLiteral(".wld");
    return WithoutSuffix(pictureFileName) + ext;
}

// ---------------------------------------------------------------------------
// Placing the picture

bool ExtentFromParameters(const TWorldParameters& p, int w, int h, TDoubleRect& r) {
    if (p.A == 0 || p.E == 0 || w <= 0 || h <= 0) return false;
    if (!std::isfinite(p.A) || !std::isfinite(p.E) || !std::isfinite(p.C) || !std::isfinite(p.F)) return false;
    // C and F name the centre of the upper-left pixel; the box runs from its outer edge.
    const double x0 = p.C - p.A / 2;
    const double x1 = x0 + w * p.A;
    const double yTop = p.F - p.E / 2;
    const double yEnd = yTop + h * p.E;
    r.XMin = std::min(x0, x1);
    r.XMax = std::max(x0, x1);
    r.YMin = std::min(yTop, yEnd);
    r.YMax = std::max(yTop, yEnd);
    return true;
}

void FitControlPoints(const QVector<QPoint>& pixelPoints, const QVector<TDoublePoint>& mapPoints, TWorldParameters& p) {
    if (pixelPoints.size() != mapPoints.size())
        throw EControlPointError(QStringLiteral("PixelArray and MapCoorArray are not of the same length."));
    const qsizetype n = pixelPoints.size();
    if (n < 2) throw EControlPointError(QStringLiteral("At least two reference points are needed to place the image."));
    // The pixel size is the mean over consecutive pairs of map distance per pixel
    // distance, taken separately in x and y.
    long double sx = 0, sy = 0;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QPoint& a = pixelPoints[i];
        const QPoint& b = pixelPoints[i + 1];
        // Two points in one pixel column (row) give no x (y) pixel size.
        const bool sameColumn = a.x() == b.x();
        if (sameColumn || a.y() == b.y())
            throw EControlPointError(QStringLiteral("Reference points %1 and %2 are in the same pixel %3 (%4); "
                                                    "consecutive points must differ in both x and y.")
                                         .arg(i + 1)
                                         .arg(i + 2)
                                         .arg(sameColumn ? QStringLiteral("column") : QStringLiteral("row"))
                                         .arg(sameColumn ? QStringLiteral("x = %1").arg(a.x())
                                                         : QStringLiteral("y = %1").arg(a.y())));
        sx += std::fabs((long double)mapPoints[i].X - mapPoints[i + 1].X) / std::abs((long double)a.x() - b.x());
        sy += std::fabs((long double)mapPoints[i].Y - mapPoints[i + 1].Y) / std::abs((long double)a.y() - b.y());
    }
    const long double k = n - 1;
    const double A = double(sx / k);
    const double E = double(-sy / k);
    if (!std::isfinite(A) || !std::isfinite(E))
        throw EControlPointError(QStringLiteral("The reference points give no finite pixel size."));
    p.A = A;
    p.E = E;
    // The world file's C and F name the centre of the upper-left pixel: the
    // clicked pixel's centre lands on the typed point.
    p.C = mapPoints[0].X - pixelPoints[0].x() * A;
    p.F = mapPoints[0].Y - pixelPoints[0].y() * E;
}

// ---------------------------------------------------------------------------
// Resampling

double FilterSupport(TStrechMethod m) {
    switch (m) {
    case stBox: return 0.5;
    case stTriangle: return 1.0;
    case stHermite: return 1.0;
    case stBell: return 1.5;
    case stSpline: return 2.0;
    case stLanczos3: return 3.0;
    case stMitchell: return 2.0;
    }
    return 1.0;
}

namespace {

double Sinc(double x) {
    if (x == 0) return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

} // namespace

double FilterValue(TStrechMethod m, double x) {
    const double t = std::fabs(x);
    switch (m) {
    case stBox:
        // Half-open so that a sample exactly between two pixels is not counted twice.
        return (x >= -0.5 && x < 0.5) ? 1.0 : 0.0;
    case stTriangle:
        return t < 1.0 ? 1.0 - t : 0.0;
    case stHermite:
        return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
    case stBell:
        if (t < 0.5) return 0.75 - t * t;
        if (t < 1.5) return 0.5 * (t - 1.5) * (t - 1.5);
        return 0.0;
    case stSpline:
        if (t < 1.0) return 0.5 * t * t * t - t * t + 2.0 / 3.0;
        if (t < 2.0) {
            const double u = 2.0 - t;
            return u * u * u / 6.0;
        }
        return 0.0;
    case stLanczos3:
        return t < 3.0 ? Sinc(t) * Sinc(t / 3.0) : 0.0;
    case stMitchell: {
        constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
        if (t < 1.0)
            return ((12 - 9 * B - 6 * C) * t * t * t + (-18 + 12 * B + 6 * C) * t * t + (6 - 2 * B)) / 6.0;
        if (t < 2.0)
            return ((-B - 6 * C) * t * t * t + (6 * B + 30 * C) * t * t + (-12 * B - 48 * C) * t + (8 * B + 24 * C)) /
                   6.0;
        return 0.0;
    }
    }
    return 0.0;
}

namespace {

// The source samples and normalised weights of every output sample along one axis.
struct TContributions {
    std::vector<int> First;       // first source index of output i
    std::vector<int> Count;       // number of source indices of output i
    std::vector<std::size_t> Offset;  // start of output i's weights in Weights
    std::vector<float> Weights;
    int MaxCount = 0;
};

TContributions MakeContributions(int srcLen, int dstLen, TStrechMethod m) {
    TContributions c;
    c.First.resize(dstLen);
    c.Count.resize(dstLen);
    c.Offset.resize(dstLen);
    const double scale = double(srcLen) / double(dstLen);
    // When shrinking, the filter is widened by the scale so every source pixel counts.
    const double filterScale = std::max(1.0, scale);
    const double width = FilterSupport(m) * filterScale;
    std::vector<double> w;
    for (int i = 0; i < dstLen; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        const long long left = (long long)std::ceil(centre - width);
        const long long right = (long long)std::floor(centre + width);
        const int first = int(std::clamp<long long>(left, 0, srcLen - 1));
        const int last = int(std::clamp<long long>(right, 0, srcLen - 1));
        w.assign(std::size_t(last - first + 1), 0.0);
        double sum = 0;
        // Samples beyond the edges repeat the edge pixel.
        for (long long j = left; j <= right; ++j) {
            const double v = FilterValue(m, (double(j) - centre) / filterScale);
            w[std::size_t(std::clamp<long long>(j, 0, srcLen - 1) - first)] += v;
            sum += v;
        }
        if (std::fabs(sum) < 1e-12) {
            std::fill(w.begin(), w.end(), 0.0);
            const int nearest = std::clamp(int(std::lround(centre)), first, last);
            w[std::size_t(nearest - first)] = 1.0;
            sum = 1.0;
        }
        // Drop zero weights at both ends.
        std::size_t lo = 0, hi = w.size();
        while (lo + 1 < hi && w[lo] == 0.0) ++lo;
        while (hi - 1 > lo && w[hi - 1] == 0.0) --hi;
        c.First[i] = first + int(lo);
        c.Count[i] = int(hi - lo);
        c.Offset[i] = c.Weights.size();
        for (std::size_t k = lo; k < hi; ++k) c.Weights.push_back(float(w[k] / sum));
        c.MaxCount = std::max(c.MaxCount, c.Count[i]);
    }
    return c;
}

inline float Clamp255(float v) { return v < 0.f ? 0.f : (v > 255.f ? 255.f : v); }
// Pixel channel values are rounded half up; they are never negative here.
inline std::uint32_t ToByte(float v) { return std::uint32_t(v + 0.5f); }

// Packs four premultiplied float channels (b, g, r, a) into a pixel of the given format.
inline std::uint32_t PackPixel(const float* px, QImage::Format format) {
    const float a = Clamp255(px[3]);
    if (format == QImage::Format_RGB32) {
        return 0xFF000000u | (ToByte(Clamp255(px[2])) << 16) | (ToByte(Clamp255(px[1])) << 8) |
               ToByte(Clamp255(px[0]));
    }
    // Premultiplied colour cannot exceed its alpha (negative lobes can push it past).
    const float b = std::min(Clamp255(px[0]), a), g = std::min(Clamp255(px[1]), a), r = std::min(Clamp255(px[2]), a);
    const std::uint32_t ia = ToByte(a);
    if (format == QImage::Format_ARGB32) {
        if (ia == 0) return 0;
        const float f = 255.f / a;
        return (ia << 24) | (std::min(ToByte(r * f), 255u) << 16) | (std::min(ToByte(g * f), 255u) << 8) |
               std::min(ToByte(b * f), 255u);
    }
    return (ia << 24) | (std::min(ToByte(r), ia) << 16) | (std::min(ToByte(g), ia) << 8) | std::min(ToByte(b), ia);
}

// One band of output rows. Bands share the weights and keep their own row cache,
// so several can run at once.
class TResampler {
public:
    TResampler(const QImage& src, const TContributions& x, const TContributions& y, int budgetBytes)
        : m_src(src),
          m_opaque(!src.hasAlphaChannel()),
          m_srcW(src.width()),
          m_dstW(int(x.First.size())),
          m_x(x),
          m_y(y) {
        // A cache of horizontally filtered source rows, keyed by row index. It
        // holds every row one output row needs unless that would take too much
        // memory; rows pushed out are filtered again when needed.
        const std::size_t rowFloats = std::size_t(m_dstW) * 4;
        const std::size_t budgetRows = std::max<std::size_t>(8, std::size_t(budgetBytes) / (rowFloats * sizeof(float)));
        m_slots = int(std::min<std::size_t>(std::size_t(m_y.MaxCount) + 1, budgetRows));
        m_cache.assign(std::size_t(m_slots) * rowFloats, 0.f);
        m_tags.assign(std::size_t(m_slots), -1);
        m_line.resize(std::size_t(m_srcW) * 4);
        m_acc.resize(rowFloats);
    }

    // Fills output row y as floats (b, g, r, a premultiplied, 0..255 with overshoot).
    const float* Row(int y) {
        std::fill(m_acc.begin(), m_acc.end(), 0.f);
        const float* wy = m_y.Weights.data() + m_y.Offset[y];
        const std::size_t n = m_acc.size();
        float* acc = m_acc.data();
        for (int k = 0; k < m_y.Count[y]; ++k) {
            const float* row = FilteredRow(m_y.First[y] + k);
            const float w = wy[k];
            for (std::size_t i = 0; i < n; ++i) acc[i] += w * row[i];
        }
        return acc;
    }

private:
    const float* FilteredRow(int sy) {
        const std::size_t slot = std::size_t(sy % m_slots);
        float* out = m_cache.data() + slot * std::size_t(m_dstW) * 4;
        if (m_tags[slot] == sy) return out;
        m_tags[slot] = sy;
        const auto* in = reinterpret_cast<const std::uint32_t*>(m_src.constScanLine(sy));
        float* line = m_line.data();
        for (int x = 0; x < m_srcW; ++x) {
            const std::uint32_t v = in[x];
            line[4 * x + 0] = float(v & 0xFF);
            line[4 * x + 1] = float((v >> 8) & 0xFF);
            line[4 * x + 2] = float((v >> 16) & 0xFF);
            line[4 * x + 3] = m_opaque ? 255.f : float(v >> 24);
        }
        for (int x = 0; x < m_dstW; ++x) {
            const float* wx = m_x.Weights.data() + m_x.Offset[x];
            const float* p = line + std::size_t(m_x.First[x]) * 4;
            float b = 0, g = 0, r = 0, a = 0;
            for (int k = 0; k < m_x.Count[x]; ++k, p += 4) {
                const float w = wx[k];
                b += w * p[0];
                g += w * p[1];
                r += w * p[2];
                a += w * p[3];
            }
            out[4 * x + 0] = b;
            out[4 * x + 1] = g;
            out[4 * x + 2] = r;
            out[4 * x + 3] = a;
        }
        return out;
    }

    const QImage& m_src;
    bool m_opaque;
    int m_srcW, m_dstW;
    const TContributions& m_x;
    const TContributions& m_y;
    int m_slots = 1;
    std::vector<float> m_cache;
    std::vector<int> m_tags;
    std::vector<float> m_line;
    std::vector<float> m_acc;
};

} // namespace

void StretchImage(const QImage& src, QImage& dst, TStrechMethod m, const std::function<void(int)>& progress) {
    if (src.isNull() || dst.isNull() || src.width() <= 0 || src.height() <= 0) return;
    // Filtering runs on premultiplied pixels so that the colour of transparent
    // pixels does not bleed into their neighbours.
    QImage source = src;
    const QImage::Format sf = src.format();
    if (sf != QImage::Format_RGB32 && sf != QImage::Format_ARGB32_Premultiplied)
        source = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);

    const QImage::Format df = dst.format();
    const bool direct =
        df == QImage::Format_RGB32 || df == QImage::Format_ARGB32 || df == QImage::Format_ARGB32_Premultiplied;
    QImage work = direct ? QImage() : QImage(dst.size(), QImage::Format_ARGB32_Premultiplied);
    QImage& target = direct ? dst : work;
    const QImage::Format tf = target.format();

    const int w = target.width(), h = target.height();
    const TContributions cx = MakeContributions(source.width(), w, m);
    const TContributions cy = MakeContributions(source.height(), h, m);
    // Rows are written through one pointer taken before any band starts, so the
    // image is detached once and never from two threads.
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // Rows done by every band, and bands finished; only the calling thread
    // reports them.
    std::atomic<int> rowsDone{0}, bandsDone{0};
    int reported = -1;
    const auto report = [&] {
        if (!progress) return;
        const int percent = int(qint64(rowsDone.load()) * 100 / std::max(1, h));
        if (percent > reported) progress(reported = percent);
    };
    auto runBand = [&](TResampler& resampler, int y0, int y1, bool reporting) {
        for (int y = y0; y < y1; ++y) {
            const float* row = resampler.Row(y);
            auto* out = reinterpret_cast<std::uint32_t*>(bits + y * stride);
            for (int x = 0; x < w; ++x) out[x] = PackPixel(row + 4 * x, tf);
            ++rowsDone;
            if (reporting) report();
        }
        ++bandsDone;
    };
    // Large outputs are cut into bands of rows filtered side by side; each band
    // filters the few source rows at its edges again. Everything that allocates
    // happens here, so a failure is an exception on the caller's thread.
    const qint64 pixels = qint64(w) * h + qint64(source.width()) * source.height();
    const int threads = pixels < (qint64(1) << 19)
                            ? 1
                            : int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 8u));
    const int bands = std::min(threads, std::max(1, h / 16));
    constexpr int kCacheBudget = 64 << 20;
    std::vector<std::unique_ptr<TResampler>> resamplers;
    std::vector<int> edges;
    for (int b = 0; b < bands; ++b) {
        resamplers.push_back(std::make_unique<TResampler>(source, cx, cy, kCacheBudget / bands));
        edges.push_back(int(qint64(h) * b / bands));
    }
    edges.push_back(h);
    std::vector<std::thread> pool;
    int next = 1;   // the first band not handed to a thread
    try {
        for (; next < bands; ++next)
            pool.emplace_back(runBand, std::ref(*resamplers[next]), edges[next], edges[next + 1], false);
    } catch (const std::system_error&) {
        // No more threads: the calling thread does the remaining bands itself.
    }
    runBand(*resamplers[0], edges[0], edges[1], true);
    for (int b = next; b < bands; ++b) runBand(*resamplers[b], edges[b], edges[b + 1], true);
    // The other bands are still running: their rows are reported as they come.
    if (progress)
        while (bandsDone.load() < bands) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            report();
        }
    for (std::thread& t : pool) t.join();
    report();
    if (!direct) {
        work.convertTo(df);
        work.setDotsPerMeterX(dst.dotsPerMeterX());
        work.setDotsPerMeterY(dst.dotsPerMeterY());
        dst = std::move(work);
    }
}
