#pragma once
// Neu's habitat-use analysis: locations of one or more point layers counted per
// habitat of a region layer, habitat proportions by area, expected use, the
// selection ratios, the G test of use against availability and Bonferroni
// intervals of the observed proportions. Rows can be unchecked (left out) and
// merged.
#include <QString>
#include <QStringList>

#include <vector>

#include "model/Progress.h"

class TKVRShapeList;

struct TNeuRow {
    QString Name;
    double Count = 0.0;  // "Observed Count"
    double Area = 0.0;   // summed polygon area
    bool Checked = true;
    // Derived cells; Valid false: blank.
    bool Valid = false;
    double Proportion = 0.0;    // a / A
    double Expected = 0.0;      // p u, unrounded
    double Ratio = 0.0;         // (c/u)/(a/A)
    double Standardized = 0.0;  // w / sum w
};

struct TNeuTotals {
    double Count = 0.0, Proportion = 0.0, Expected = 0.0, Ratio = 0.0, Standardized = 0.0;
    bool Valid = false;
};

struct TNeuInterval {
    int Row = 0;             // position in the table
    double Proportion = 0.0; // habitat proportion (expected use share)
    double Observed = 0.0;   // c / u
    double Lower = 0.0, Upper = 0.0;
};

struct TNeuTest {
    int Habitats = 0;  // k, checked rows
    double G = 0.0;
    double Critical = 0.0;
    double P = 1.0;
    bool Reject = false;
    bool ExpectedBelowFive = false;
};

class TNeuAnalysis {
public:
    std::vector<TNeuRow> Rows;
    TNeuTotals Totals;
    double Alpha = 0.05;
    TProgressEvent OnProgress;

    // Rows from the habitat column of the region layer (sorted, ignoring case),
    // their areas, and the counts of the points of each layer.
    void Calculate(const std::vector<TKVRShapeList*>& pointLayers, TKVRShapeList* region, const QString& column);
    // Derived cells of the checked rows and the totals. False with a message
    // (the derived cells blanked) when no location or no area is in the checked
    // rows, or a checked row has no area.
    bool ComputeProportions(QString* message = nullptr);
    // G = 2 sum c ln(c / E) over checked rows with c > 0, E unrounded; sets
    // ExpectedBelowFive when an unrounded E is below 5.
    double ChiSquareValue();
    bool ExpectedBelowFive = false;
    // The test on the checked rows; false with a message when it cannot run.
    bool Test(TNeuTest& result, QString* message = nullptr);
    // Bonferroni intervals of the checked rows (empty when u = 0).
    std::vector<TNeuInterval> Intervals() const;
    QStringList HabitatNames() const;  // checked rows' names
    int CheckedCount() const;
    // Drops row s onto row t: names joined, counts and areas added, s deleted.
    bool Merge(int s, int t);
};
