/*
 * Contours the harmonic mean distance to a set of points so that each outline holds a chosen
 * percentage of them. PrepareGrids evaluates the distance at the grid nodes, averages the nodes
 * into cell centres, and interpolates and sorts the points' own values. ContourLevel turns a
 * percentage into a threshold from those sorted values, lets ContourPolygons cut short line pieces
 * at it, and has the pieces joined into polygons. HarmonicMeanIsopleths does this for a list of
 * levels, HarmonicMeanContour for one. The member Grid must be set before the node, interpolation
 * or contour steps, because each reads its layout from it.
 */
#include "homerange/HarmonicMeanFunctions.h"

#include <algorithm>
#include <cmath>

#include "data/TextFileParser.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/GISShapeParts.h"
#include "model/LayerProjection.h"
#include "model/ProgramValues.h"
#include "model/ShapeConstructor.h"

const char SGridDoesNotCoverPoints[] = "Grid does not cover all points.  Increase the grid extent.";

namespace {

constexpr std::uint32_t ReportBlue = 0x00FF0000;  // 0x00BBGGRR
constexpr std::uint32_t ReportBlack = 0x00000000;
const char* const GeometryFields[] = {"X_Min", "Y_Min", "X_Max", "Y_Max", "Area", "Perimeter", "Vertex_Num"};
// Pieces whose ends coincide within this in both x and y are dropped.
constexpr double PieceTolerance = 1e-7;

// Keeps the folder part. The dot must come after the last slash, so "C:\my.data\wolf" stays whole
// while "C:\my.data\wolf.shp" loses ".shp".
QString WithoutExtension(const QString& name) {
    QString base = name;
    const int slash = int(std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\'))));
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    if (dot > slash) base.truncate(dot);
    return base;
}

// Fields that already exist are skipped, so preparing the same layer twice does not duplicate
// them.
void PrepareContourLayer(TKVRShapeList* layer, const QString& name) {
    layer->FileType = sftOther;
    layer->ShapeType = stPolygon;
    layer->Name = name;
    layer->FileName = name;
    for (const char* field : GeometryFields) {
        if (layer->Table()->FieldByName(QString::fromLatin1(field))) continue;
        TKVRDataField* f = layer->Table()->NewField();
        f->SetName(QString::fromLatin1(field));
        f->SetFieldType(ftFloat);
    }
}

// The point where the threshold x crosses the segment from a value va to vb,
// as the share t of the way from a (0 when both ends equal x).
double Share(double va, double vb, double x) { return va == vb ? 0.0 : (va - x) / (va - vb); }

// A segment is crossed when exactly one end is inside (value not above x).
// Deciding every end once this way gives each triangle none or two crossings
// and both cells of a shared side the same crossing, so the pieces always
// chain into closed rings, also when x equals node values.
bool Crossed(double a, double b, double x) { return (a <= x) != (b <= x); }

} // namespace

// Each point's value is the harmonic mean of its distances to the other points, with 1 added to
// each distance so that coincident points do not divide by zero. Points (0, 0) and (3, 4) lie 5
// apart, so both get 1 / (1 / 6) = 6. The work grows with the square of the number of points.
void PointHarmonicDistances(const TDoublePointArray& Points, TDoubleArray& Distances,
                            const TProgressEvent& OnProgress, void* Sender) {
    const int n = Points.Count();
    const TDoublePoint* p = Points.Data();
    Distances.SetCount(0);
    Distances.SetCount(n);
    const QString message = QStringLiteral("Calculating:") + QStringLiteral(" HMean");
    if (OnProgress) OnProgress(Sender, TProgressStage::psStarting, 0, false, QRect(), message);
    // A single point has no others to measure to, and both the mean and the progress figure divide
    // by n - 1.
    if (n >= 2) {
        for (int a = 0; a < n; ++a) {
            long double sum = 0.0L;
            for (int i = 0; i < n; ++i) {
                if (i == a) continue;
                const double dx = p[a].X - p[i].X, dy = p[a].Y - p[i].Y;
                sum += 1.0L / (std::sqrt(dx * dx + dy * dy) + 1.0L);
            }
            Distances.SetItem(a, double((n - 1) / sum));
            if (OnProgress) OnProgress(Sender, TProgressStage::psRunning, a * 100 / (n - 1), false, QRect(), message);
        }
    }
    if (OnProgress) OnProgress(Sender, TProgressStage::psEnding, 100, false, QRect(), message);
}

// ---------------------------------------------------------------------------

TSquareGridLayout TSquareGridLayout::Of(TKVRShapeList* Grid) {
    // Reads the layout back from a value grid and throws EValueGridError when the layer does not
    // fit. Cells are expected row by row from the top, so row r starts at cell r * Columns, with
    // vertex 0 top left, 1 top right and 2 bottom right.
    if (!Grid) throw EValueGridError(QStringLiteral("No grid layer is given."));
    if (Grid->Role != 3) throw EValueGridError(QStringLiteral("The grid layer is not an analysis value grid."));
    TSquareGridLayout L;
    const TGridValues& gv = Grid->FileParameters().GridValues();
    L.Rows = gv.First;
    L.Columns = gv.Second;
    // The product is formed in 64 bits because, for example, 50000 rows of 50000 columns exceed a
    // 32-bit int.
    if (L.Rows <= 0 || L.Columns <= 0 || qint64(L.Rows) * L.Columns != Grid->ShapeCount())
        throw EValueGridError(QStringLiteral("The grid layer's cells do not match its rows and columns."));
    // The failed cast covers cells that are null or not polygons; the vertex count is checked
    // before any vertex up to number 2 is read.
    const auto corner = [&](int cell, int vertex) {
        const auto* polygon = dynamic_cast<TKVRPolygonShape*>(Grid->ShapeAt(cell));
        if (!polygon || polygon->PartCount() < 1 || polygon->Part(0)->GetCount() < 4)
            throw EValueGridError(QStringLiteral("The grid layer is not a grid of square cells."));
        TDoublePoint p;
        polygon->Part(0)->GetDoublePoint(vertex, p);
        return p;
    };
    const TDoublePoint a = corner(0, 0), b = corner(0, 1);
    L.X0 = a.X;
    L.Y0 = a.Y;
    // The side length comes from the top edge of the first cell. Writing the test below as a
    // negation also turns away NaN.
    L.S = b.X - a.X;
    if (!(L.S > 0.0)) throw EValueGridError(QStringLiteral("The grid layer is not a grid of square cells."));
    L.RowTop.resize(std::size_t(L.Rows));
    L.RowBottom.resize(std::size_t(L.Rows));
    L.ColumnLeft.resize(std::size_t(L.Columns));
    L.ColumnRight.resize(std::size_t(L.Columns));
    // Edges are taken from the stored cells, the rows from the first column and the columns from
    // the first row, so they carry the layer's own coordinates.
    for (int r = 0; r < L.Rows; ++r) {
        L.RowTop[std::size_t(r)] = corner(r * L.Columns, 0).Y;
        L.RowBottom[std::size_t(r)] = corner(r * L.Columns, 2).Y;
    }
    for (int c = 0; c < L.Columns; ++c) {
        L.ColumnLeft[std::size_t(c)] = corner(c, 0).X;
        L.ColumnRight[std::size_t(c)] = corner(c, 2).X;
    }
    return L;
}

// Builds the layout from numbers alone, without a layer or any checks. With Y0 = 100 and S = 10,
// row 2 runs from 80 down to 70. The bottom of one row and the top of the next come from the same
// expression, so they are equal to the last bit.
TSquareGridLayout TSquareGridLayout::Regular(double X0, double Y0, double S, int Rows, int Columns) {
    TSquareGridLayout L;
    L.Rows = Rows;
    L.Columns = Columns;
    L.X0 = X0;
    L.Y0 = Y0;
    L.S = S;
    for (int r = 0; r < Rows; ++r) {
        L.RowTop.push_back(Y0 - r * S);
        L.RowBottom.push_back(Y0 - (r + 1) * S);
    }
    for (int c = 0; c < Columns; ++c) {
        L.ColumnLeft.push_back(X0 + c * S);
        L.ColumnRight.push_back(X0 + (c + 1) * S);
    }
    return L;
}

// ---------------------------------------------------------------------------
// TIsoclines

void TIsoclines::Place(TKVRShapeList* Source, TKVRShapeList* Layer) {
    // The layer is given up here in either case: the hook receives it, or it is deleted when no
    // hook is set.
    if (PlaceLayer) PlaceLayer(Source, Layer);
    else delete Layer;
}

// Four neighbouring nodes make one centre, so R by C nodes give R - 1 by C - 1 centres; nodes 1,
// 2, 3 and 6 give 3.
void TIsoclines::CellCenterGrid(const TGridValuesList& NodeGrid, TGridValuesList& CentreGrid) {
    CentreGrid.Clear();
    const int rows = NodeGrid.Count();
    const QString message = QStringLiteral("Calculating:") + QStringLiteral(" Center Mean");
    for (int r = 0; r + 1 < rows; ++r) {
        const std::vector<double>& top = NodeGrid[r];
        const std::vector<double>& bottom = NodeGrid[r + 1];
        const std::size_t cols = std::min(top.size(), bottom.size());
        // The sizes are unsigned, so an empty row must be caught before 1 is subtracted.
        std::vector<double> row(cols > 0 ? cols - 1 : 0);
        for (std::size_t c = 0; c + 1 < cols; ++c) row[c] = (top[c] + top[c + 1] + bottom[c] + bottom[c + 1]) / 4.0;
        CentreGrid.Add(std::move(row));
        Progress(TProgressStage::psRunning, r * 100 / rows, message);
    }
}

void TIsoclines::ContourPolygons(const TGridValuesList& NodeGrid, const TGridValuesList& CentreGrid,
                                 TKVRShapePointArrayList& Parts, double x) {
    // Throws EValueGridError when Grid is not a usable value grid, before any piece is added.
    ContourPolygons(TSquareGridLayout::Of(Grid), NodeGrid, CentreGrid, Parts, x);
}

// Each cell is split into four triangles meeting at its centre, and every triangle the threshold
// crosses adds one straight piece. NodeGrid must have at least one row and one column more than
// CentreGrid. Pieces are appended in no ring order; joining them is left to the caller.
void TIsoclines::ContourPolygons(const TSquareGridLayout& L, const TGridValuesList& NodeGrid,
                                 const TGridValuesList& CentreGrid, TKVRShapePointArrayList& Parts, double x) {
    const double s = L.S, h = s / 2.0;
    const QString message = QStringLiteral("Isoclines:");
    Progress(TProgressStage::psStarting, 0, message);
    const int rows = CentreGrid.Count();
    for (int r = 0; r < rows; ++r) {
        const std::vector<double>& centres = CentreGrid[r];
        const std::vector<double>& upper = NodeGrid[r];
        const std::vector<double>& lower = NodeGrid[r + 1];
        const double top = L.Y0 - r * s;
        for (int c = 0; c < int(centres.size()); ++c) {
            // Three sides are enough to decide whether the cell can be skipped: if the corners
            // agree along the top, right and bottom, the left side agrees too.
            const double tl = upper[std::size_t(c)], tr = upper[std::size_t(c) + 1];
            const double br = lower[std::size_t(c) + 1], bl = lower[std::size_t(c)];
            // A cell whose four corners lie on one side gives nothing, even when its centre is on the other.
            if (!Crossed(tl, tr, x) && !Crossed(tr, br, x) && !Crossed(br, bl, x)) continue;
            const double q = centres[std::size_t(c)];
            const double left = L.X0 + c * s;
            // Corners: 0 TL, 1 TR, 2 BR, 3 BL.
            const double value[4] = {tl, tr, br, bl};
            const bool isRight[4] = {false, true, true, false};
            const bool isBottom[4] = {false, false, true, true};
            // Finds the crossing on the line from corner k to the centre, with t running from 0 at
            // the corner to 1 at the centre. With TL = 10, centre 20, x = 12.5 and s = 8, t is
            // 0.25 and the point lies 1 right of and 1 below the corner. Right and bottom corners
            // measure from the centre outwards, hence 1 - t.
            const auto centreEdge = [&](int k) {
                const double t = value[k] == q ? 0.0 : (value[k] - x) / (value[k] - q);
                const double px = isRight[k] ? left + h + std::fabs(h * (1.0 - t)) : left + std::fabs(h * t);
                const double py = isBottom[k] ? top - h - std::fabs(h * (1.0 - t)) : top - std::fabs(h * t);
                return TDoublePoint{px, py};
            };
            // Sides: 0 top (TL-TR), 1 right (TR-BR), 2 bottom (BL-BR), 3 left (TL-BL).
            const auto sideEdge = [&](int side, double va, double vb) {
                const double t = Share(va, vb, x);
                switch (side) {
                case 0: return TDoublePoint{left + s * t, top};
                case 1: return TDoublePoint{L.X0 + (c + 1) * s, top - s * t};
                // The right and bottom edges are computed from the origin, exactly as the next
                // cell computes its left or top. Using left + s could differ in the last bit, and
                // the ends of pieces in adjacent cells would no longer match exactly.
                case 2: return TDoublePoint{left + s * t, L.Y0 - (r + 1) * s};
                default: return TDoublePoint{left, top - s * t};
                }
            };
            // Each entry holds two corners and the side between them. The corners run left to
            // right or top to bottom, so two cells sharing a side interpolate it in the same
            // direction and get the same point; that is why the bottom is listed as 3, 2.
            static constexpr int triangles[4][3] = {{0, 1, 0}, {1, 2, 1}, {3, 2, 2}, {0, 3, 3}};
            for (const auto& tri : triangles) {
                const int a = tri[0], b = tri[1], side = tri[2];
                TDoublePoint found[2];
                int count = 0;
                if (Crossed(value[a], q, x)) found[count++] = centreEdge(a);
                if (Crossed(value[b], q, x)) found[count++] = centreEdge(b);
                // When both lines to the centre are crossed, the two corners lie on the same side
                // of x and their own side cannot be crossed, so found never overflows.
                if (count < 2 && Crossed(value[a], value[b], x)) found[count++] = sideEdge(side, value[a], value[b]);
                if (count < 2) continue;
                // A node exactly equal to x with higher neighbours has t = 0 on each line leaving
                // it, so both ends fall on that node. Such pieces have no length and are left out.
                if (std::fabs(found[0].X - found[1].X) <= PieceTolerance &&
                    std::fabs(found[0].Y - found[1].Y) <= PieceTolerance)
                    continue;
                auto* part = new TKVRShapePointArray();
                part->AddXY(found[0].X, found[0].Y);
                part->AddXY(found[1].X, found[1].Y);
                Parts.AddPointArray(part);
            }
        }
        Progress(TProgressStage::psRunning, r * 100 / rows, message);
    }
    Progress(TProgressStage::psEnding, 0, QString());
}

// Contours any node values given row by row from the top, using Grid only for origin and cell
// size. Fewer than two rows or columns, or too few values, returns with Parts unchanged.
void ContourNodeValues(TKVRShapeList* Grid, int Rows, int Columns, const std::vector<double>& Values,
                       TKVRShapePointArrayList& Parts, double Threshold, const TProgressEvent& OnProgress) {
    if (Rows < 2 || Columns < 2 || Values.size() < std::size_t(Rows) * std::size_t(Columns)) return;
    TGridValuesList nodes, centres;
    for (int r = 0; r < Rows; ++r) {
        const auto first = Values.begin() + std::ptrdiff_t(r) * Columns;
        nodes.Add(std::vector<double>(first, first + Columns));
    }
    TIsoclines iso;
    iso.Grid = Grid;
    iso.OnProgress = OnProgress;
    iso.CellCenterGrid(nodes, centres);
    iso.ContourPolygons(nodes, centres, Parts, Threshold);
}

// ---------------------------------------------------------------------------
// THarmonicMean

double THarmonicMean::HarmonicMeanGrid(TDoublePoint& Centre, const TDoublePointArray& Points,
                                       TGridValuesList& NodeGrid) {
    // The nodes are the top left corners of the cells, so there is one value per cell. Centre
    // becomes the node with the lowest value, which is also returned; on a tie the topmost, then
    // leftmost node wins.
    NodeGrid.Clear();
    const TSquareGridLayout L = TSquareGridLayout::Of(Grid);
    const int n = Points.Count();
    const TDoublePoint* p = Points.Data();
    const QString message = QStringLiteral("Calculating:") + QStringLiteral(" Grid");
    Progress(TProgressStage::psStarting, 0, message);
    double best = 0.0;
    for (int r = 0; r < L.Rows; ++r) {
        std::vector<double> row(std::size_t(L.Columns));
        const double y = L.RowTop[std::size_t(r)];
        int rowMin = 0;
        for (int c = 0; c < L.Columns; ++c) {
            const double x = L.ColumnLeft[std::size_t(c)];
            long double sum = 0.0L;
            for (int i = 0; i < n; ++i) {
                const double dx = x - p[i].X, dy = y - p[i].Y;
                sum += 1.0L / (std::sqrt(dx * dx + dy * dy) + 1.0L);
            }
            // Here all n points count, unlike PointHarmonicDistances, which leaves the point
            // itself out. Distances 1 and 3 give 2 / (1/2 + 1/4) = 2.67; without points the node
            // gets 0.
            row[std::size_t(c)] = n > 0 ? double(n / sum) : 0.0;
            if (row[std::size_t(c)] < row[std::size_t(rowMin)]) rowMin = c;
        }
        // The first row must set best unconditionally, as no node value could fall below its
        // starting 0.
        if (r == 0 || row[std::size_t(rowMin)] < best) {
            best = row[std::size_t(rowMin)];
            Centre = TDoublePoint{L.ColumnLeft[std::size_t(rowMin)], y};
        }
        NodeGrid.Add(std::move(row));
        Progress(TProgressStage::psRunning, r * 100 / L.Rows, message);
    }
    Progress(TProgressStage::psEnding, 100, message);
    return best;
}

// Gives each point a value blended from the four nodes around it, in the order of Points. The
// first point outside the nodes ends the work with false, and the values after it remain 0.
bool THarmonicMean::InterpolatePointValues(std::vector<double>& Values, const TDoublePointArray& Points,
                                           const TGridValuesList& NodeGrid) {
    const TSquareGridLayout L = TSquareGridLayout::Of(Grid);
    const int n = Points.Count();
    Values.assign(std::size_t(n), 0.0);
    if (NodeGrid.Count() != L.Rows || NodeGrid.Columns() != L.Columns) return false;
    const QString message = QStringLiteral("Interpolating:");
    // Only the cells with four nodes: rows 0 .. Rows - 2, columns 0 .. Columns - 2.
    const int cellRows = L.Rows - 1, cellColumns = L.Columns - 1;
    // A point in the last row or column of cells counts as uncovered, since those cells have no
    // nodes on their far side. The grid therefore has to reach at least one cell beyond the points
    // to the right and below.
    for (int k = 0; k < n; ++k) {
        const TDoublePoint pt = Points[k];
        // The first row from the top whose bottom edge is not above the point
        // (tops fall as rows go down), then the first column whose right edge
        // is not left of it; both must hold the point, ends included.
        const auto rowIt = std::partition_point(L.RowBottom.begin(), L.RowBottom.begin() + std::max(0, cellRows),
                                                [&](double bottom) { return bottom > pt.Y; });
        // A point on a shared edge goes to the upper or left cell; the blend gives the same value
        // from either side. The index is compared with the cell count first, so the edge lookup
        // stays in range.
        const int r = int(rowIt - L.RowBottom.begin());
        if (r >= cellRows || L.RowTop[std::size_t(r)] < pt.Y) return false;
        const auto colIt = std::partition_point(L.ColumnRight.begin(), L.ColumnRight.begin() + std::max(0, cellColumns),
                                                [&](double right) { return right < pt.X; });
        const int c = int(colIt - L.ColumnRight.begin());
        if (c >= cellColumns || L.ColumnLeft[std::size_t(c)] > pt.X) return false;
        // hx runs from 0 at the left edge to 1 at the right, ly from 0 at the top to 1 at the
        // bottom.
        const double hx = (pt.X - L.ColumnLeft[std::size_t(c)]) / L.S;
        const double ly = (L.RowTop[std::size_t(r)] - pt.Y) / L.S;
        const std::vector<double>& up = NodeGrid[r];
        const std::vector<double>& down = NodeGrid[r + 1];
        // Each node is weighted by how near the point is, and the weights add up to 1. With hx =
        // 0.25, ly = 0.5, upper nodes 10 and 20 and lower nodes 30 and 40, the value is 3.75 + 2.5
        // + 5 + 11.25 = 22.5.
        Values[std::size_t(k)] = (1 - hx) * (1 - ly) * up[std::size_t(c)] + hx * (1 - ly) * up[std::size_t(c) + 1] +
                                 hx * ly * down[std::size_t(c) + 1] + (1 - hx) * ly * down[std::size_t(c)];
        Progress(TProgressStage::psRunning, k * 100 / n, message);
    }
    return true;
}

// Returns the k-th smallest value, where k is the number of points the level needs, rounded up.
// The values must be in ascending order. With 30 points and level 50, k is 15 and the result is
// SortedValues[14].
double THarmonicMean::LevelThreshold(const std::vector<double>& SortedValues, double Level) {
    const int n = int(SortedValues.size());
    if (n == 0) return 0.0;
    long long k;
    if (Level > 1 && Level == std::floor(Level)) {
        // Whole percentages in integers: n * 70 / 100 is 7 for n = 10, not 8.
        const long long product = static_cast<long long>(n) * static_cast<long long>(Level);
        // Adding 99 before the division rounds up: 10 points at 95 percent give 1049 / 100 = 10.
        k = (product + 99) / 100;
    } else {
        // Values up to 1 are taken as fractions, so a level of 1 means all points, not one
        // percent. A level of 62.5 becomes 0.625 and needs 5 of 8 points.
        const double f = Level > 1 ? Level / 100.0 : Level;
        k = static_cast<long long>(std::ceil(n * f));
    }
    // A level of 0 still picks the first value and one above 100 the last, so the index is valid.
    k = std::clamp<long long>(k, 1, n);
    return SortedValues[std::size_t(k - 1)];
}

// The order matters: centres and point values are both derived from the node grid. Sorting puts
// the values into the order LevelThreshold needs, after which they no longer correspond to Points
// by index.
bool THarmonicMean::PrepareGrids(std::vector<double>& Values, const TDoublePointArray& Points, TDoublePoint& Centre,
                                 TGridValuesList& CentreGrid, TGridValuesList& NodeGrid) {
    HarmonicMeanGrid(Centre, Points, NodeGrid);
    CellCenterGrid(NodeGrid, CentreGrid);
    if (!InterpolatePointValues(Values, Points, NodeGrid)) return false;
    std::sort(Values.begin(), Values.end());
    return true;
}

// Uses only the prepared grids and values, so it can be repeated for further levels without
// evaluating the distances again.
bool THarmonicMean::ContourLevel(double Level, const TGridValuesList& CentreGrid, const TGridValuesList& NodeGrid,
                                 const std::vector<double>& SortedValues, TKVRShapeList* Target) {
    const double threshold = LevelThreshold(SortedValues, Level);
    TKVRShapePointArrayList parts;
    ContourPolygons(NodeGrid, CentreGrid, parts, threshold);
    TKVRShapeConstructor constructor;
    return constructor.LinesToPolygons(Target, parts, &Target->Styles());
}

// Draws one level straight into Target, from the visible points of Source. The call changes the
// object: AddLayers and AddCentre stay false and Grid stays set to GridLayer afterwards.
bool THarmonicMean::HarmonicMeanContour(int Level, TKVRShapeList* Source, TKVRShapeList* GridLayer,
                                        TKVRShapeList* Target) {
    AddLayers = false;
    AddCentre = false;
    Grid = GridLayer;
    if (!Source || !Target) return false;
    TDoublePointArray points;
    Source->GetVisiblePoints(points);
    if (points.Count() == 0) return false;
    std::vector<double> values;
    TDoublePoint centre{0, 0};
    TGridValuesList centreGrid, nodeGrid;
    if (!PrepareGrids(values, points, centre, centreGrid, nodeGrid)) {
        ReportError(QString::fromLatin1(SGridDoesNotCoverPoints), TMessageKind::mkInformation);
        return false;
    }
    return ContourLevel(Level, centreGrid, nodeGrid, values, Target);
}

// Returns true with nothing made when there are no points, and false when the grid fails to cover
// them. TotalArea is the sum over the layers of all levels, so ground enclosed by several nested
// contours is counted once for each.
bool THarmonicMean::HarmonicMeanIsopleths(double& TotalArea, const QString& SourceName, TDoublePoint& Centre,
                                          TKVRShapeList* Source, const TDoublePointArray& Points,
                                          const QString& LevelsText) {
    Made.clear();
    TotalArea = 0.0;
    if (Points.Count() == 0) return true;
    QStringList levels;
    TextFileFunctions::SplitDelimited(LevelsText, levels);
    std::vector<double> values;
    TGridValuesList centreGrid, nodeGrid;
    for (int i = 0; i < levels.size(); ++i) {
        const QString text = levels[i].trimmed();
        // Held by a unique_ptr so that the early return and the exception below free the
        // unfinished layer.
        auto layer = std::make_unique<TKVRShapeList>();
        if (Source) {
            TakeProjectionFrom(*layer, *Source);
            layer->SetStyles(&Source->Styles());
            // The brush is changed after the styles are taken from Source, which would otherwise
            // overwrite it.
            layer->Styles().Brush.SetStyle(bsClear);
        }
        if (AddLayers) PrepareContourLayer(layer.get(), ContourLayerName(SourceName, text));
        // The grids do not depend on the level, so they are prepared on the first pass only and
        // reused. A failure therefore occurs before any layer has been placed.
        if (i == 0 && !PrepareGrids(values, Points, Centre, centreGrid, nodeGrid)) {
            ReportError(QString::fromLatin1(SGridDoesNotCoverPoints), TMessageKind::mkInformation);
            return false;
        }
        bool ok = false;
        // Levels must be whole numbers here; "62.5" throws. Layers of levels earlier in the list
        // have already been placed by then.
        const int level = text.toInt(&ok);
        if (!ok) throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
        ContourLevel(level, centreGrid, nodeGrid, values, layer.get());
        TotalArea += double(layer->TotalArea());
        // Without AddLayers the layer serves only to measure the area and is freed at the end of
        // the pass.
        if (AddLayers) {
            for (int k = 0; k < layer->ShapeCount(); ++k) UpdateGeometryFields(k, layer.get());
            // Made keeps plain pointers without owning them; release passes ownership to Place.
            // The fields are updated first, while the layer still belongs to this method.
            TKVRShapeList* placed = layer.get();
            Made.push_back(placed);
            Place(Source, layer.release());
            // The centre is the same for every level, so it is added once, right after the first
            // contour. Levels "95, 50" give Made the 95 layer, the centre, then the 50 layer.
            if (AddCentre && i == 0) {
                auto centre = std::make_unique<TKVRShapeList>();
                centre->ShapeType = stPoint;
                centre->FileType = sftOther;
                if (Source) {
                    centre->SetStyles(&Source->Styles());
                    TakeProjectionFrom(*centre, *Source);
                }
                centre->Name = CentreLayerName(SourceName);
                centre->FileName = centre->Name;
                auto* point = new TKVRPointShape(centre.get());
                point->SetXY(Centre.X, Centre.Y);
                Made.push_back(centre.get());
                Place(Source, centre.release());
            }
        }
        Progress(TProgressStage::psEnding, 100,
                 QStringLiteral("Calculating:") + QString::number(i) + QLatin1Char(' ') + text + QLatin1Char('%'));
    }
    return true;
}

// Source "wolf.shp" with level text "95" gives "wolf 95% Harmonic Mean".
QString THarmonicMean::ContourLayerName(const QString& SourceName, const QString& LevelText) {
    return WithoutExtension(SourceName) + QLatin1Char(' ') + LevelText + QStringLiteral("% Harmonic Mean");
}

QString THarmonicMean::CentreLayerName(const QString& SourceName) {
    return WithoutExtension(SourceName) + QStringLiteral(" Harmonic Mean Center");
}

// Produces a heading with the layer name, then one block per polygon holding the chosen outputs. A
// null layer gives no lines.
std::vector<TReportLine> THarmonicMean::ReportContours(TKVRShapeList* Layer, const TDoublePoint& Centre,
                                                       const THarmonicMeanSettings& Settings) {
    std::vector<TReportLine> lines;
    if (!Layer) return lines;
    const TProgramSettings& program = ProgramSettings();
    const auto number = [&](double v) {
        return TextFileFunctions::FormatFixed(v, program.FloatPrecision, program.FloatAccuracy);
    };
    // Tab applies to every setting other than 1 and 2.
    QString delimiter = QStringLiteral("\t");
    if (Settings.Delimiter == 1) delimiter = QStringLiteral(",");
    else if (Settings.Delimiter == 2) delimiter = QStringLiteral(" ");
    lines.push_back({});
    lines.push_back({Layer->Name + QLatin1Char('\r'), ReportBlue, true});
    // k numbers only the polygons, so shapes of another kind leave no gap in the numbering.
    for (int i = 0, k = 1, n = Layer->ShapeCount(); i < n; ++i) {
        auto* polygon = dynamic_cast<TKVRPolygonShape*>(Layer->ShapeAt(i));
        if (!polygon) continue;
        lines.push_back({});
        if (Settings.Areas)
            lines.push_back({QStringLiteral("Area %1 = %2 %3").arg(k).arg(number(polygon->PolygonArea()), program.AreaAs),
                             ReportBlack, false});
        if (Settings.Perimeters)
            lines.push_back({QStringLiteral("Perimeter %1 = %2").arg(k).arg(number(polygon->PolygonPerimeter())),
                             ReportBlack, false});
        // The centre belongs to the whole layer, so it is repeated unchanged in the block of each
        // polygon.
        if (Settings.Centres) {
            lines.push_back({QStringLiteral("Harmonic Mean Center"), ReportBlack, false});
            lines.push_back({QStringLiteral("  X : ") + number(Centre.X), ReportBlack, false});
            lines.push_back({QStringLiteral("  Y : ") + number(Centre.Y), ReportBlack, false});
        }
        if (Settings.Vertices) {
            QStringList text;
            TextFileFunctions::PolygonToText(delimiter, text, polygon);
            for (const QString& line : text) lines.push_back({line, ReportBlack, false});
        }
        ++k;
    }
    return lines;
}
