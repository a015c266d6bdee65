/*
 * Compares how animals use habitats with what is available to them, by log-ratios of habitat
 * values against one denominator habitat. Each animal first turns its two layers into parallel
 * lists of habitat names, use values and available values. The analysis then puts the lists of all
 * animals into the first animal's order and gives them one denominator and one replacement for
 * zeros. Only after that can the log-ratio differences be stacked into a matrix, one row per
 * animal, for the randomised Wilks' lambda test and the confidence intervals. Bad input and
 * matrices that cannot be tested end in an ECompositionalError whose text is meant for the user.
 */
#include "homerange/CompositionalAnalysis.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"
#include "spatialstats/Distributions.h"

namespace {

// A missing field or record reads as an empty text, so callers need a single test for "no value".
// Trimming makes a cell of blanks count as empty too.
QString CellText(const TKVRDataField* f, const TKVRDataRecord* r) {
    return f && r ? f->StringOf(r->GetRawValue(f->Index())).trimmed() : QString();
}

double ReadNumber(const QString& text, const QString& animal, const QString& column) {
    bool ok = false;
    QString t = text;
    // A comma is taken as the decimal separator: "1,5" reads as 1.5, while "1,234.5" becomes
    // "1.234.5" and is refused.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0)
        throw ECompositionalError(QStringLiteral("Animal \"%1\": \"%2\" in column \"%3\" is not a number of 0 or more.")
                                      .arg(animal, text, column));
    return v;
}

// The non-empty texts of a column over the layer's view, in view order.
QStringList ColumnTexts(TKVRShapeList* layer, const TKVRDataField* f) {
    // Dropping empty cells closes the gaps, so a position in the result is not a row number of the
    // view.
    QStringList out;
    const auto& list = layer->Records()->ActiveList();
    for (const TKVRDataRecord* r : list) {
        const QString t = CellText(f, r);
        if (!t.isEmpty()) out << t;
    }
    return out;
}

bool LessNoCase(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }

} // namespace

QString TCAFileData::Name() const { return UseLayer ? UseLayer->Name : QString(); }

// Ignores case like the sort and the duplicate test in Calculate, so any spelling of a habitat
// finds its one entry. Gives -1 for an unknown name.
int TCAFileData::IndexOf(const QString& name) const {
    for (int i = 0; i < Habitats.size(); ++i)
        if (QString::compare(Habitats[i], name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TCAFileData::Totals() {
    UseTotal = 0.0;
    AvailableTotal = 0.0;
    for (double v : UseValues) UseTotal += v;
    for (double v : AvailableValues) AvailableTotal += v;
}

// Fills the three parallel lists from the layers, in one of three ways: values read from columns,
// points counted per habitat polygon, or polygon areas summed per habitat name. Missing layers or
// a missing habitat column throw before the old lists are cleared; later errors leave them partly
// filled.
void TCAFileData::Calculate() {
    const QString animal = Name();
    if (!UseLayer) throw ECompositionalError(QStringLiteral("An animal without a layer was given."));
    if (!HabitatLayer)
        throw ECompositionalError(QStringLiteral("Animal \"%1\": no habitat layer is chosen.").arg(animal));
    TKVRDataField* habitatColumn = HabitatLayer->Table()->FieldByName(HabitatField);
    if (HabitatField.isEmpty() || !habitatColumn)
        throw ECompositionalError(QStringLiteral("Animal \"%1\": no habitat column is chosen.").arg(animal));
    Habitats.clear();
    UseValues.clear();
    AvailableValues.clear();
    // The PreCalculated flag wins over whatever UseMode holds.
    const int mode = PreCalculated ? int(umPreCalculated) : UseMode;

    if (mode == umPreCalculated) {
        // The i-th non-empty use value and the i-th non-empty habitat value form habitat i.
        TKVRDataField* useColumn = UseLayer->Table()->FieldByName(UseField);
        if (UseField.isEmpty() || !useColumn)
            throw ECompositionalError(QStringLiteral("Animal \"%1\": no use column is chosen.").arg(animal));
        const QStringList use = ColumnTexts(UseLayer, useColumn);
        const QStringList available = ColumnTexts(HabitatLayer, habitatColumn);
        // Values are paired by position after the empty cells are dropped, so unequal counts would
        // leave some value without a partner.
        if (use.size() != available.size())
            throw ECompositionalError(
                QStringLiteral("Animal \"%1\": the use column holds %2 values and the habitat column %3.")
                    .arg(animal)
                    .arg(use.size())
                    .arg(available.size()));
        for (int i = 0; i < use.size(); ++i) {
            // Habitats have no names in this mode and are numbered from "1", which also lets
            // Reorder match them between animals.
            Habitats << QString::number(i + 1);
            UseValues.push_back(ReadNumber(use[i], animal, UseField));
            AvailableValues.push_back(ReadNumber(available[i], animal, HabitatField));
        }
        Totals();
        SetDenominator(DenominatorName.isEmpty() && !Habitats.isEmpty() ? Habitats[0] : DenominatorName);
        // A denominator name this animal does not have gives -1; the first habitat then stands in.
        if (DenominatorIndex < 0) DenominatorIndex = 0;
        return;
    }

    // Habitat names: sorted ignoring case, one per name.
    QStringList names = ColumnTexts(HabitatLayer, habitatColumn);
    // The stable sort keeps spellings that differ only in case in view order, so the first one
    // seen names the habitat: "Wood" before "wood" leaves "Wood". Sorting also brings duplicates
    // together, which the comparison with the last name below relies on.
    std::stable_sort(names.begin(), names.end(), LessNoCase);
    for (const QString& n : names)
        if (Habitats.isEmpty() || QString::compare(Habitats.last(), n, Qt::CaseInsensitive) != 0) Habitats << n;
    UseValues.assign(size_t(Habitats.size()), 0.0);
    AvailableValues.assign(size_t(Habitats.size()), 0.0);

    const auto& habitatRecords = HabitatLayer->Records()->ActiveList();
    // Maps a row of the habitat view to its habitat, so that a point's polygon leads straight to
    // the value to raise. Rows with an empty name stay at -1.
    std::vector<int> habitatOfRow(habitatRecords.size(), -1);
    for (size_t k = 0; k < habitatRecords.size(); ++k) {
        const QString t = CellText(habitatColumn, habitatRecords[k]);
        if (t.isEmpty()) continue;
        habitatOfRow[k] = IndexOf(t);
        auto* polygon = dynamic_cast<TKVRPolygonShape*>(habitatRecords[k]->Shape);
        // Several polygons of one habitat add up. A record without a polygon shape adds no area,
        // but its habitat stays in the list with what the others give.
        if (polygon) AvailableValues[size_t(habitatOfRow[k])] += polygon->PolygonArea();
    }

    if (UseLayer->ShapeType == stPoint) {
        for (int j = 0; j < UseLayer->ShapeCount(); ++j) {
            const TKVRPointShape* p = dynamic_cast<TKVRPointShape*>(UseLayer->ShapeAt(j));
            if (!p) continue;
            const TDoublePoint xy = p->PointXY();
            const int k = HabitatLayer->FindPolygonAt(-1, -1, xy.X, xy.Y);
            // Points outside every habitat polygon, or in one without a habitat name, are left out
            // and so do not enter UseTotal either.
            if (k < 0 || size_t(k) >= habitatOfRow.size() || habitatOfRow[size_t(k)] < 0) continue;
            UseValues[size_t(habitatOfRow[size_t(k)])] += 1.0;
        }
    } else if (UseLayer->ShapeType == stPolygon && mode == umSumRecords) {
        TKVRDataField* useColumn = UseLayer->Table()->FieldByName(UseField);
        if (UseField.isEmpty() || !useColumn)
            throw ECompositionalError(QStringLiteral("Animal \"%1\": no use column is chosen.").arg(animal));
        for (int j = 0; j < UseLayer->ShapeCount(); ++j) {
            auto* polygon = dynamic_cast<TKVRPolygonShape*>(UseLayer->ShapeAt(j));
            if (!polygon) continue;
            // Here the use polygon's own text names its habitat; no overlay with the habitat layer
            // is made. Names the habitat layer lacks are skipped.
            const int k = IndexOf(CellText(useColumn, polygon->Record()));
            if (k >= 0) UseValues[size_t(k)] += polygon->PolygonArea();
        }
    } else if (UseLayer->ShapeType == stPolygon) {
        throw ECompositionalError(
            QStringLiteral("Animal \"%1\": counting locations needs a point layer; choose \"Sum records of the same "
                           "type\" for polygon layers.")
                .arg(animal));
    } else {
        throw ECompositionalError(QStringLiteral("Animal \"%1\" is neither a point nor a polygon layer.").arg(animal));
    }
    Totals();
    SetDenominator(DenominatorName.isEmpty() && !Habitats.isEmpty() ? Habitats[0] : DenominatorName);
    if (DenominatorIndex < 0) DenominatorIndex = 0;
}

double TCAFileData::ZeroReplacement() {
    double smallest = std::numeric_limits<double>::infinity();
    for (double v : UseValues)
        if (v > 0) smallest = std::min(smallest, v);
    for (double v : AvailableValues)
        if (v > 0) smallest = std::min(smallest, v);
    ZeroValue = std::isfinite(smallest) ? 0.01 * smallest : 0.0;
    return ZeroValue;
}

double TCAFileData::UseProportion(int i) const {
    if (i < 0 || size_t(i) >= UseValues.size()) throw ECompositionalError(QStringLiteral("Requested item exceeds array bounds."));
    // A total of 0 gives a proportion of 0 instead of a division by zero.
    return UseTotal > 0 ? UseValues[size_t(i)] / UseTotal : 0.0;
}

double TCAFileData::AvailableProportion(int i) const {
    if (i < 0 || size_t(i) >= AvailableValues.size())
        throw ECompositionalError(QStringLiteral("Requested item exceeds array bounds."));
    return AvailableTotal > 0 ? AvailableValues[size_t(i)] / AvailableTotal : 0.0;
}

// Works on the raw values, since the total would cancel out of the ratio: 30 against 10 gives ln 3
// = 1.0986, whatever the total. Both lists share this routine, so use and availability treat zeros
// alike.
double TCAFileData::LogRatio(const std::vector<double>& v, int i) const {
    const int d = DenominatorIndex;
    if (i < 0 || d < 0 || size_t(i) >= v.size() || size_t(d) >= v.size())
        throw ECompositionalError(QStringLiteral("Requested item exceeds array bounds."));
    // Must come before the zero handling: the denominator against itself is 0 even when its value
    // is zero.
    if (i == d) return 0.0;
    auto replaced = [&](double x) {
        if (x != 0.0) return x;
        if (ZeroMode == zvReplaceWith) return ZeroReplace;
        if (ZeroMode == zvCalculateFromData) return ZeroValue;
        // In the remaining modes a zero stays zero and throws below. With zvRemoveRow, TestAnimals
        // leaves such animals out before their ratios are asked for.
        return 0.0;
    };
    const double a = replaced(v[size_t(i)]);
    const double b = replaced(v[size_t(d)]);
    // Written as negated comparisons so that a NaN is refused along with zero and negative values.
    if (!(a > 0) || !(b > 0))
        throw ECompositionalError(
            QStringLiteral("Animal \"%1\": habitat \"%2\" or the denominator has a zero value.").arg(Name(), Habitats.value(i)));
    return std::log(a / b);
}

double TCAFileData::UseLogRatio(int i) const { return LogRatio(UseValues, i); }
double TCAFileData::AvailableLogRatio(int i) const { return LogRatio(AvailableValues, i); }

void TCAFileData::SetDenominator(const QString& name) {
    DenominatorName = name;
    // Becomes -1 when the animal lacks the habitat. The name is kept, so that
    // BuildLogRatioDifferences can report it.
    DenominatorIndex = IndexOf(name);
}

bool TCAFileData::HasZero() const {
    for (double v : UseValues)
        if (v == 0.0) return true;
    for (double v : AvailableValues)
        if (v == 0.0) return true;
    return false;
}

// Builds the new lists aside and assigns them only when every name was found, so a false result
// leaves the animal as it was. The habitats take the spelling of the given names.
bool TCAFileData::Reorder(const QStringList& names) {
    if (names.size() != Habitats.size()) return false;
    QStringList h;
    std::vector<double> u, a;
    for (const QString& n : names) {
        const int k = IndexOf(n);
        if (k < 0) return false;
        h << n;
        u.push_back(UseValues[size_t(k)]);
        a.push_back(AvailableValues[size_t(k)]);
    }
    Habitats = h;
    UseValues = u;
    AvailableValues = a;
    DenominatorIndex = DenominatorName.isEmpty() ? 0 : IndexOf(DenominatorName);
    return true;
}

// Adds habitat s to habitat t and removes s. The sums over all habitats do not change, so UseTotal
// and AvailableTotal remain valid.
void TCAFileData::MergeHabitats(int t, int s) {
    if (t == s || t < 0 || s < 0 || t >= Habitats.size() || s >= Habitats.size()) return;
    const bool denominatorWasS = DenominatorIndex == s;
    Habitats[t] = Habitats[t] + QStringLiteral(" + ") + Habitats[s];
    UseValues[size_t(t)] += UseValues[size_t(s)];
    AvailableValues[size_t(t)] += AvailableValues[size_t(s)];
    Habitats.removeAt(s);
    UseValues.erase(UseValues.begin() + s);
    AvailableValues.erase(AvailableValues.begin() + s);
    if (denominatorWasS || DenominatorIndex == t || (t > s && DenominatorIndex == t)) {
        // Removing s moves later entries down by one: merging s = 0 into t = 2 leaves the merged
        // habitat at 1. If either part was the denominator, the merged habitat takes over that
        // role under its new name.
        DenominatorIndex = t > s ? t - 1 : t;
        DenominatorName = Habitats[DenominatorIndex];
    } else {
        // The denominator was neither part, but its position may have shifted, so it is looked up
        // again by name.
        DenominatorIndex = IndexOf(DenominatorName);
    }
}

// ---------------------------------------------------------------------------

TCAFileData* TCompositionalAnalysis::Add() {
    // The list owns the animal; the returned pointer is valid until the entry is removed.
    Animals.push_back(std::make_unique<TCAFileData>());
    return Animals.back().get();
}

QStringList TCompositionalAnalysis::HabitatNames() const { return Animals.empty() ? QStringList() : Animals[0]->Habitats; }

void TCompositionalAnalysis::Calculate() {
    const int n = int(Animals.size());
    if (OnProgress) OnProgress(this, TProgressStage::psStarting, 0, false, QRect(), QStringLiteral("Starting..."));
    for (int i = 0; i < n; ++i) {
        TCAFileData& a = *Animals[size_t(i)];
        a.ZeroMode = ZeroMode;
        a.ZeroReplace = ZeroReplace;
        // Clearing the name drops the denominator of an earlier run, so each animal starts from
        // its own first habitat until the common one is set at the end.
        a.DenominatorName.clear();
        if (OnProgress) OnProgress(this, TProgressStage::psRunning, int(i * 100 / std::max(n, 1)), false, QRect(), a.Name());
        a.Calculate();
    }
    if (OnProgress && n > 0) OnProgress(this, TProgressStage::psEnding, 100, false, QRect(), Animals.back()->Name());
    if (n == 0) return;
    const QStringList names = Animals[0]->Habitats;
    if (names.size() < 2)
        throw ECompositionalError(
            QStringLiteral("Animal \"%1\" has fewer than two habitats; nothing can be compared.").arg(Animals[0]->Name()));
    // From here on a position means the same habitat in every animal. The matrix columns and
    // MergeHabitats depend on this.
    for (int i = 1; i < n; ++i)
        if (!Animals[size_t(i)]->Reorder(names))
            throw ECompositionalError(QStringLiteral("Animal \"%1\" has other habitats than animal \"%2\".")
                                          .arg(Animals[size_t(i)]->Name(), Animals[0]->Name()));
    // The smallest of the animals' replacements serves all of them, so a zero stands for the same
    // amount everywhere: 0.02 and 0.005 give 0.005. Animals without a positive value do not pull
    // it down to 0.
    double zero = std::numeric_limits<double>::infinity();
    for (auto& a : Animals) {
        const double z = a->ZeroReplacement();
        if (z > 0) zero = std::min(zero, z);
    }
    if (!std::isfinite(zero)) zero = 0.0;
    for (auto& a : Animals) {
        a->ZeroValue = zero;
        a->SetDenominator(names[0]);
    }
}

// The pointers still belong to Animals. Together with RemovedAnimals this splits the list in two;
// outside zvRemoveRow every animal is tested.
std::vector<TCAFileData*> TCompositionalAnalysis::TestAnimals() const {
    std::vector<TCAFileData*> out;
    for (auto& a : Animals)
        if (!(ZeroMode == zvRemoveRow && a->HasZero())) out.push_back(a.get());
    return out;
}

std::vector<TCAFileData*> TCompositionalAnalysis::RemovedAnimals() const {
    std::vector<TCAFileData*> out;
    for (auto& a : Animals)
        if (ZeroMode == zvRemoveRow && a->HasZero()) out.push_back(a.get());
    return out;
}

void TCompositionalAnalysis::SetDenominator(const QString& name) {
    for (auto& a : Animals) a->SetDenominator(name);
}

// One row per animal, with a column for each habitat except the denominator, so h habitats give h
// - 1 columns. If given, signs needs an entry for each animal and turns its whole row, which keeps
// the relations between the habitats within an animal.
std::vector<std::vector<double>> TCompositionalAnalysis::BuildLogRatioDifferences(
    const std::vector<TCAFileData*>& animals, const std::vector<int>* signs) const {
    std::vector<std::vector<double>> rows;
    rows.reserve(animals.size());
    for (size_t r = 0; r < animals.size(); ++r) {
        const TCAFileData& a = *animals[r];
        if (a.DenominatorIndex < 0)
            throw ECompositionalError(
                QStringLiteral("Animal \"%1\" has no habitat \"%2\".").arg(a.Name(), a.DenominatorName));
        std::vector<double> row;
        for (int i = 0; i < a.Habitats.size(); ++i) {
            if (i == a.DenominatorIndex) continue;
            double v = a.LogRatioDifference(i);
            if (signs) v *= (*signs)[r];
            row.push_back(v);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Gaussian elimination: once the matrix is triangular, the determinant is the product of its
// pivots. The matrix is taken by value because the elimination overwrites it.
double Determinant(std::vector<std::vector<double>> m) {
    const size_t n = m.size();
    double det = 1.0;
    for (size_t c = 0; c < n; ++c) {
        size_t p = c;
        // Taking the largest entry of the column as pivot limits rounding errors; if even that is
        // 0, the matrix is singular.
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
        if (m[p][c] == 0.0) return 0.0;
        if (p != c) {
            std::swap(m[p], m[c]);
            // Each exchange of two rows changes the sign of a determinant.
            det = -det;
        }
        det *= m[c][c];
        for (size_t r = c + 1; r < n; ++r) {
            const double f = m[r][c] / m[c][c];
            for (size_t k = c; k < n; ++k) m[r][k] -= f * m[c][k];
        }
    }
    return det;
}

// Lambda is the determinant of the products about the column means over that of the products about
// zero. Values near 0 mean that the means lie far from zero. For a single column 1, 2, 3 the mean
// is 2, the sums are 2 and 14, and lambda is 1/7.
double TCompositionalAnalysis::WilksLambda(const std::vector<std::vector<double>>& d) {
    const size_t n = d.size();
    const size_t m = n ? d[0].size() : 0;
    if (m == 0) throw ECompositionalError(QStringLiteral("There are no log-ratios to test."));
    // Centring costs one degree of freedom: n rows give a centred matrix of rank n - 1 at most, so
    // with n <= m its determinant would be 0.
    if (n <= m)
        throw ECompositionalError(QStringLiteral("Wilks' lambda needs more animals (%1) than log-ratios (%2).")
                                      .arg(n)
                                      .arg(m));
    std::vector<double> mean(m, 0.0);
    for (const auto& row : d)
        for (size_t k = 0; k < m; ++k) mean[k] += row[k] / double(n);
    std::vector<std::vector<double>> r1(m, std::vector<double>(m, 0.0)), r2 = r1;
    for (const auto& row : d)
        for (size_t i = 0; i < m; ++i)
            for (size_t j = 0; j < m; ++j) {
                r1[i][j] += (row[i] - mean[i]) * (row[j] - mean[j]);
                r2[i][j] += row[i] * row[j];
            }
    const double d1 = Determinant(r1);
    const double d2 = Determinant(r2);
    double scale = 0.0;
    for (size_t i = 0; i < m; ++i) scale = std::max(scale, std::fabs(r2[i][i]));
    // The limit grows with the largest diagonal entry to the power m, as a determinant of m rows
    // does, so the units of the data do not decide what counts as singular. The negated
    // comparisons also catch NaN.
    if (!(std::fabs(d2) > std::pow(scale, double(m)) * 1e-12) || !(d1 > 0))
        throw ECompositionalError(
            QStringLiteral("The matrix of the log-ratio differences is singular; Wilks' lambda cannot be computed."));
    return d1 / d2;
}

// Randomisation test: round 0 takes the data as they are, and the other N - 1 rounds turn each
// animal's row by a random sign, as if preference and avoidance were equally likely. Needs the
// state that Calculate leaves behind.
TCompositionalTest TCompositionalAnalysis::RunTest(int N) {
    TCompositionalTest t;
    const std::vector<TCAFileData*> animals = TestAnimals();
    if (animals.size() < 2)
        throw ECompositionalError(QStringLiteral("Fewer than two animals are left for the test."));
    N = std::max(N, 1);
    t.Permutations = N;
    t.Animals = int(animals.size());
    // Seeding on every run lets a fixed SeedSource repeat the same signs; without one the clock
    // gives the seed.
    RandomGenerator::Seed(SeedSource ? SeedSource() : std::uint64_t(QDateTime::currentMSecsSinceEpoch()));
    const double n = double(animals.size());
    std::vector<int> signs(animals.size(), 1);
    double lambda0 = 0.0;
    for (int k = 0; k < N; ++k) {
        if (k > 0)
            for (size_t r = 0; r < signs.size(); ++r)
                signs[r] = SignSource ? SignSource(k, int(r)) : (RandomGenerator::UniformInt(2) == 0 ? -1 : 1);
        const double lambda = WilksLambda(BuildLogRatioDifferences(animals, k > 0 ? &signs : nullptr));
        const double phi = -n * std::log(lambda);
        t.Lambdas.push_back(lambda);
        if (OnLambda) OnLambda(lambda, phi);
        if (k == 0) {
            lambda0 = lambda;
            t.Lambda = lambda;
            t.Phi = phi;
        } else if (lambda > lambda0 + 1e-8) {
            ++t.Greater;
        } else if (lambda < lambda0 - 1e-8) {
            ++t.Less;
        } else {
            ++t.Equal;
        }
        if (OnProgress) OnProgress(this, TProgressStage::psRunning, int((k + 1) * 100 / N), true, QRect(), QStringLiteral("Please Wait..."));
    }
    // A smaller lambda is stronger evidence, so Less and Equal count against the observed value,
    // and the 1 is the observed round itself. With N = 1000, Less = 30 and Equal = 2, P is 33 /
    // 1000 = 0.033. N = 1 gives P = 1.
    t.P = double(t.Less + t.Equal + 1) / double(N);
    t.Reject = t.P < Alpha;
    return t;
}

std::vector<THabitatInterval> TCompositionalAnalysis::ConfidenceIntervals(bool bonferroni) const {
    std::vector<THabitatInterval> out;
    const std::vector<TCAFileData*> animals = TestAnimals();
    if (animals.empty()) return out;
    // The first animal may itself be left out of the test, but after Calculate its names hold for
    // all.
    const QStringList names = Animals[0]->Habitats;
    const int h = names.size();
    const int n = int(animals.size());
    double t = 0.0;
    // Alpha is halved for the two tails and, for Bonferroni, first divided among the h habitats:
    // 0.05 with 5 habitats leaves 0.005 per tail, which widens the intervals.
    if (n > 1) t = double(InverseT(n - 1, bonferroni ? Alpha / h / 2.0 : Alpha / 2.0));
    for (int i = 0; i < h; ++i) {
        THabitatInterval iv;
        iv.Name = names[i];
        std::vector<double> v;
        for (TCAFileData* a : animals) v.push_back(a->LogRatioDifference(a->IndexOf(names[i])));
        double m = 0.0;
        for (double x : v) m += x;
        m /= n;
        iv.Mean = m;
        if (n > 1) {
            double ss = 0.0;
            for (double x : v) ss += (x - m) * (x - m);
            // Standard error of the mean, from the sample deviation with n - 1: for 1, 2, 3 the
            // squares sum to 2, the deviation is 1 and the error 0.577.
            const double se = std::sqrt(ss / (n - 1)) / std::sqrt(double(n));
            iv.Lower = m - t * se;
            iv.Upper = m + t * se;
            iv.HasInterval = true;
        } else {
            // One animal has no spread to estimate, so both limits fall on the mean and
            // HasInterval is not set.
            iv.Lower = iv.Upper = m;
        }
        out.push_back(iv);
    }
    return out;
}

void TCompositionalAnalysis::MergeHabitats(int t, int s) {
    if (t == s) return;
    // The same two positions are merged in every animal, which is right only while all lists are
    // in the common order set by Calculate.
    for (auto& a : Animals) a->MergeHabitats(t, s);
}
