/*
 * Lays a regular grid of hexagons, squares or triangles over the combined extent of the data
 * layers, trims it by confinement layers, counts points into its cells and colours them. The
 * extent and point total of the layer list come first; from them a cell size is derived, and the
 * extent, widened by margins, fixes the rows and columns to build. Limits and cell size are shared
 * state, so both must be set before a grid is created. Confinement replaces the grid's content, so
 * it belongs between building and counting, and colouring comes last because it can hide or
 * reorder cells. Square grids that are still complete get a fast counting path; other grids use
 * the layer's general polygon search.
 */
#include "spatialstats/GridDefinitionsUnit.h"

#include "display/DataFileList.h"
#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "model/ShapeOverlap.h"
#include "model/ShapeStrata.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// √3/2: the height of an equilateral triangle over its side, and also half the width of a hexagon
// between opposite sides over its side length.
constexpr double Sin60 = 0.86602540378443864676;
// 4·√3, the constant of the hexagon area of a cell of centre distance D: 6·D²/(4·√3).
constexpr double HexagonAreaConstant = 6.92820323027548;
constexpr double Sqrt3 = 1.73205080756887729353;

// The order matters: FillCellFields pairs the first seven names with its values by position.
// CellValue stays last because it is created with the others but not filled there.
const char* const CellColumns[] = {"X_Min", "Y_Min", "X_Max", "Y_Max", "Area", "Perimeter", "Vertex_Num", "CellValue"};
// Searched in this order, and the first name present wins. A grid from CreateGrid has a CellValue
// column, so its counts go there.
const char* const CountColumns[] = {"CellValue", "Total", "TotalCount", "Count", "Number"};

// The cell value as a real; 0 when empty or not a number.
double CellNumber(const QString& text) {
    double v = 0.0;
    if (text.trimmed().isEmpty() || !TryTextToFloat(QStringView(text).trimmed(), v)) return 0.0;
    return v;
}

// Gives -1 when the layer has no such column; callers test for this before they touch a record.
int ColumnIndex(TKVRShapeList* layer, const char* name) {
    TKVRDataField* column = layer->Table()->FieldByName(QString::fromLatin1(name));
    return column ? column->Index() : -1;
}

// x rounded to two significant digits.
double TwoSignificantDigits(double x) {
    // The logarithm needs a positive finite number, so zero, negative values, infinity and NaN are
    // handed back as they are.
    if (x <= 0.0 || !std::isfinite(x)) return x;
    // For 0.0456 the logarithm is about -1.34, its floor -2 and the scale 0.001; 45.6 rounds to 46
    // and the result is 0.046.
    const double scale = std::pow(10.0, std::floor(std::log10(x)) - 1.0);
    return std::nearbyint(x / scale) * scale;
}

// A grid of squares as CreateGrid lays it out: row-major from the top, every
// cell exactly its nominal square. For such a grid a point's row and column
// give the few cells that can hold it, which are then tested in index order as
// the general search tests every cell, so the answers are the same.
struct TSquareLayout {
    // X0, Y0 is the top left corner of cell 0 and D the side; Y falls as the row number grows.
    double X0 = 0, Y0 = 0, D = 0;
    int nx = 0, ny = 0;
    std::vector<std::uint8_t> Visible; // per cell, read once so that counting touches no cell object
};

// Fills L and returns true only if every cell has exactly the corners that X0, Y0 and D predict,
// in CreateGrid's vertex order. The comparisons are exact on purpose: a reordered, edited or
// differently rounded grid fails, and the caller then falls back to the general search, which
// costs time but not correctness.
bool SquareLayoutOf(TKVRShapeList* grid, TSquareLayout& L) {
    if (grid->ShapeType != stPolygon) return false;
    const TGridValues& gv = grid->FileParameters().GridValues();
    L.ny = gv.First;
    L.nx = gv.Second;
    const int n = grid->ShapeCount();
    // First holds the rows and Second the columns of the grid as it was built. ApplyConfinement
    // restores both even when cells were dropped, so a 10 by 20 grid with 150 cells left is turned
    // away here. The 64-bit product cannot overflow.
    if (L.nx <= 0 || L.ny <= 0 || qint64(L.nx) * L.ny != n) return false;
    const auto* first = dynamic_cast<TKVRPolygonShape*>(grid->ShapeAt(0));
    if (!first || first->PartCount() != 1 || first->Part(0)->GetCount() != 5) return false;
    TDoublePoint a, b;
    first->Part(0)->GetDoublePoint(0, a);
    first->Part(0)->GetDoublePoint(1, b);
    L.X0 = a.X;
    L.Y0 = a.Y;
    L.D = b.X - a.X;
    // Written as a negation so that a NaN width is refused too.
    if (!(L.D > 0.0)) return false;
    const std::vector<TKVRDataRecord*>& records = grid->Records()->ActiveList();
    // The loop below indexes the records by cell number, which needs one active record per shape.
    if (records.size() != std::size_t(n)) return false;
    L.Visible.assign(std::size_t(n), 0);
    // Every cell must be the square the arithmetic names; the layer's shape type
    // says each shape is a polygon, so no cast per cell is needed.
    std::uint8_t* visible = L.Visible.data();
    for (int j = 0, k = 0; j < L.ny; ++j) {
        const double t = L.Y0 - j * L.D, bt = L.Y0 - (j + 1) * L.D;
        for (int i = 0; i < L.nx; ++i, ++k) {
            const TKVRShapeObject* shape = records[std::size_t(k)]->Shape;
            if (!shape || shape->ShapeType() != stPolygon) return false;
            const auto* cell = static_cast<const TKVRPolygonShape*>(shape);
            if (cell->PartCount() != 1) return false;
            const TKVRShapePointArray* ring = cell->Parts().PartAt(0);
            if (!ring || ring->GetCount() != 5) return false;
            // Edges come from the index by multiplication, as in CreateGrid, not by adding D
            // repeatedly; accumulated rounding would break the exact comparison.
            const double l = L.X0 + i * L.D, r = L.X0 + (i + 1) * L.D;
            const TShapeVertex* v = ring->Vertices();
            if (!(v[0].X == l && v[0].Y == t && v[1].X == r && v[1].Y == t && v[2].X == r && v[2].Y == bt &&
                  v[3].X == l && v[3].Y == bt && v[4].X == l && v[4].Y == t))
                return false;
            visible[k] = cell->GetVisible() ? 1 : 0;
        }
    }
    return true;
}

// The first cell in index order among the cells around the point's row and
// column that holds it; -2 when none does (the caller then searches all).
int SquareCellOf(TKVRShapeList* grid, const TSquareLayout& L, double x, double y) {
    // Y is subtracted from the top edge because rows run downwards.
    const double fi = std::floor((x - L.X0) / L.D), fj = std::floor((L.Y0 - y) / L.D);
    // One row or column beyond the grid is let through, since a point on the outer edge can floor
    // to -1 or to nx. The test also keeps NaN and far values away from the conversion to int.
    if (!(fi >= -1.0 && fi <= L.nx && fj >= -1.0 && fj <= L.ny)) return -2;
    const int i = int(fi), j = int(fj);
    // A point strictly inside its own visible square lies outside the extent of
    // every other cell, so the search would find that square alone.
    if (i >= 0 && i < L.nx && j >= 0 && j < L.ny) {
        const double l = L.X0 + i * L.D, r = L.X0 + (i + 1) * L.D, t = L.Y0 - j * L.D, bt = L.Y0 - (j + 1) * L.D;
        const int k = j * L.nx + i;
        if (x > l && x < r && y < t && y > bt && L.Visible[std::size_t(k)]) return k;
    }
    // At most nine cells are tried, clipped to the grid, in rising index, so a point on a shared
    // edge goes to the lowest-numbered cell that accepts it. With 10 columns, a point in row 2,
    // column 3 tries rows 1 to 3 and columns 2 to 4, starting at cell 12.
    for (int jj = std::max(j - 1, 0); jj <= std::min(j + 1, L.ny - 1); ++jj)
        for (int ii = std::max(i - 1, 0); ii <= std::min(i + 1, L.nx - 1); ++ii) {
            const int k = jj * L.nx + ii;
            // The cast needs no check because SquareLayoutOf has already found every shape to be a
            // polygon.
            if (static_cast<TKVRPolygonShape*>(grid->ShapeAt(k))->ContainsPoint(x, y)) return k;
        }
    return -2;
}

} // namespace

QStringList GridTypeNames() {
    return {QStringLiteral("Hexagons"), QStringLiteral("Squares"), QStringLiteral("Triangles")};
}

QStringList ConfinementNames() {
    return {QStringLiteral("None"), QStringLiteral("Inclusive"), QStringLiteral("Contained"),
            QStringLiteral("Exclusive")};
}

// The distance d is the width between opposite sides for a hexagon and the side length for a
// square or triangle. For d = 10 the areas are about 86.6, 100 and 43.3.
double CellAreaOfDistance(int gridType, double d) {
    switch (gridType) {
    case gtHexagons: return 6.0 * d * d / HexagonAreaConstant;
    case gtSquares: return d * d;
    default: return Sqrt3 / 4.0 * d * d;
    }
}

double DistanceOfCellArea(int gridType, double area) {
    if (area < 0.0) area = 0.0;
    switch (gridType) {
    case gtHexagons: return std::sqrt(HexagonAreaConstant * area / 6.0);
    case gtSquares: return std::sqrt(area);
    default: return std::sqrt(4.0 * area / Sqrt3);
    }
}

TGridFunctions::TGridFunctions() {
    Colors.StartColor = 0x00FFFF; // yellow
    Colors.EndColor = 0xFF00FF;   // fuchsia
    // The program's "Grids" "Cell Limit" setting; a value below 1 keeps the default.
    if (ProgramSettings().GridCellLimit > 0) CellLimit = ProgramSettings().GridCellLimit;
}

TGridFunctions::~TGridFunctions() = default;

QString TGridFunctions::GridLayerName(int gridType) {
    switch (gridType) {
    case gtHexagons: return QStringLiteral("Hexagon Grid");
    case gtSquares: return QStringLiteral("Quadrat Grid");
    default: return QStringLiteral("Triangle Grid");
    }
}

// Returns the column's own name, or an empty string when there is no grid or none of the known
// columns; CountPointsPerCell then counts nothing.
QString TGridFunctions::CountColumnName(TKVRShapeList* Grid) {
    if (!Grid) return {};
    for (const char* name : CountColumns)
        if (TKVRDataField* column = Grid->Table()->FieldByName(QString::fromLatin1(name))) return column->Name();
    return {};
}

// ---------------------------------------------------------------------------
// Limits

void TGridFunctions::ResetLimits() {
    // The rectangle starts inside out, minimum above maximum, so that the first extent merged into
    // it sets all four sides.
    Limits = TDoubleRect{EmptyExtentValue, EmptyExtentValue, -EmptyExtentValue, -EmptyExtentValue};
    LimitsSet = false;
}

// Rebuilds Limits and TotalPoints from all layers in the list, overwriting limits given through
// SetLimits. With no list it returns false and changes nothing; with an empty list it also returns
// false, but the limits are then the inside-out rectangle.
bool TGridFunctions::ComputeLimits() {
    if (!DataFileList) return false;
    ResetLimits();
    TotalPoints = 0;
    TDoubleRect r = Limits;
    for (TKVRShapeList* layer : DataFileList->Layers()) {
        if (!layer) continue;
        TotalPoints += layer->TotalPoints;
        r = UnionExtent(r, layer->GetExtent());
    }
    SetLimits(r);
    return DataFileList->Count() > 0;
}

// Recomputes from the layers on each call, so limits set by hand are lost; CurrentLimits is the
// reader that keeps them.
bool TGridFunctions::GetLimits(TDoubleRect& R) {
    if (!ComputeLimits()) return false;
    R = Limits;
    return true;
}

// Computes only when no limits have been set since the last reset, so a rectangle from SetLimits
// survives.
void TGridFunctions::CurrentLimits(TDoubleRect& R) {
    if (!LimitsSet) ComputeLimits();
    R = Limits;
}

void TGridFunctions::SetLimits(const TDoubleRect& R) {
    Limits = R;
    LimitsSet = true;
}

bool TGridFunctions::SetDataFileList(TDataFileList* List) {
    DataFileList = List;
    return ComputeLimits();
}

// Adds half a cell, BufferCount whole cells and the offset on each side. With a distance of 10,
// one buffer cell and a horizontal offset of 2, X limits of 0 to 100 become -17 to 117. It reads
// Limits as they stand and does not compute them.
void TGridFunctions::GetGridLimits(TDoubleRect& R) const {
    const double widen = CenterDistance / 2.0 + BufferCount * CenterDistance;
    R.XMin = Limits.XMin - widen - HorizontalOffset;
    R.XMax = Limits.XMax + widen + HorizontalOffset;
    R.YMin = Limits.YMin - widen - VerticalOffset;
    R.YMax = Limits.YMax + widen + VerticalOffset;
}

// Takes the square root of twice the mean area per point, adjusts it to the cell shape and stores
// it in CenterDistance as well as returning it. An extent of 100 by 50 with 100 points gives 10
// for squares, about 8.66 for hexagons and 5 for triangles. Without points the distance is 100.
double TGridFunctions::DefaultCenterDistance() {
    if (TotalPoints == 0) {
        CenterDistance = 100.0;
        return CenterDistance;
    }
    TDoubleRect r;
    // GetLimits recounts TotalPoints, so the total is tested again before it is used as a divisor.
    if (!GetLimits(r) || TotalPoints <= 0) {
        CenterDistance = 100.0;
        return CenterDistance;
    }
    double d = std::sqrt(std::fabs(r.XMax - r.XMin) * 2.0 * std::fabs(r.YMax - r.YMin) / TotalPoints);
    // Degree data gives sizes below one map unit: those keep two significant digits.
    const double whole = std::nearbyint(d);
    // A size of 0.7 still rounds to 1; 0.0456 would round to 0 and becomes 0.046 instead.
    d = whole >= 1.0 ? whole : TwoSignificantDigits(d);
    if (GridType == gtHexagons) d *= Sin60;
    else if (GridType == gtTriangles) d /= 2.0;
    // Points along one horizontal or vertical line also span no area and end here.
    if (!(d > 0.0)) d = 100.0; // all points in one place: the plain default
    CenterDistance = d;
    return CenterDistance;
}

// ---------------------------------------------------------------------------
// Building the grid

void TGridFunctions::GridDimensions(double& nx, double& ny) const {
    // The counts stay in double so that CreateGrid can compare even enormous ones with the cell
    // limit before converting them to int.
    TDoubleRect g;
    GetGridLimits(g);
    const double w = g.XMax - g.XMin, h = g.YMax - g.YMin;
    const double d = CenterDistance;
    double colStep = d, rowStep = d;
    if (GridType == gtTriangles) {
        // Triangles pointing up and down alternate, so each new one advances only half a side. For
        // a side of 10, columns are 5 apart and rows 8.66.
        colStep = d / 2.0;
        rowStep = d * Sin60;
    } else if (GridType == gtHexagons) {
        // Hexagon rows interlock: each starts one and a half side lengths below the last, not a
        // full height of two. For a distance of 10 the side is 5.77 and the row step 8.66.
        const double side = (d / 2.0) / Sin60;
        rowStep = 1.5 * side;
    }
    // Rounding to the nearest count can leave the cells up to half a step short of the widened
    // rectangle, which the half-cell margin from GetGridLimits makes up for. A width of 104 with a
    // step of 10 gives 10 columns.
    nx = std::nearbyint(w / colStep);
    ny = std::nearbyint(h / rowStep);
}

// Appends the cells to Layer in row-major order from the top left and returns their number, 0 for
// a null layer. Both the size and limit checks throw before the layer is touched, so a failed call
// leaves it as it was. Shapes already in the layer are not removed here.
int TGridFunctions::CreateGrid(TKVRShapeList* Layer) {
    if (!Layer) return 0;
    const double d = CenterDistance;
    // The negated comparison catches NaN along with zero and negative sizes.
    if (!(d > 0.0) || !std::isfinite(d))
        throw EGridDefinitionError(QStringLiteral("The cell size must be above 0 (it is %1).").arg(d));
    double nxReal = 0, nyReal = 0;
    GridDimensions(nxReal, nyReal);
    // Limits that are still inside out give a negative width and height, and so negative counts.
    if (!std::isfinite(nxReal) || !std::isfinite(nyReal) || nxReal < 0 || nyReal < 0)
        throw EGridDefinitionError(QStringLiteral("The grid limits are not set."));
    const double cells = nxReal * nyReal;
    // The product is taken in double because a tiny cell size can ask for far more cells than an
    // int holds.
    if (cells > double(CellLimit)) {
        const QLocale c = QLocale::c();
        throw EGridDefinitionError(
            QStringLiteral("The grid would have %1 cells, more than the limit of %2 cells.  Increase the cell size.")
                .arg(c.toString(cells, 'f', 0), c.toString(qlonglong(CellLimit))));
    }
    const int nx = int(nxReal), ny = int(nyReal);

    TDoubleRect g;
    GetGridLimits(g);
    Layer->ShapeType = stPolygon;
    Layer->FileType = sftArcView;
    TGraphicStyles& style = Layer->Styles();
    style.MarkerType = 2;
    style.MarkerSize = 1;
    style.Pen.Color = BoundaryColor;
    style.Pen.SetStyle(psSolid);
    style.Brush.SetStyle(bsSolid);
    style.Brush.SetColor(Colors.StartColor);
    style.Filled = PlotGrid;
    Layer->SetFileName(GridLayerName(GridType));
    for (const char* name : CellColumns) {
        // Columns that exist already are kept, so a layer used again does not get a second set.
        if (Layer->Table()->FieldByName(QString::fromLatin1(name))) continue;
        TKVRDataField* column = Layer->Table()->NewField();
        column->SetName(QString::fromLatin1(name));
        column->SetFieldType(ftFloat);
    }
    TGridValues& values = Layer->FileParameters().GridValues();
    // Rows go to First and columns to Second below; SquareLayoutOf reads them back to recognise
    // the grid.
    values = TGridValues{};

    const double x0 = g.XMin, y0 = g.YMax;
    // For d = 10: a = 5 is half a hexagon's width, side = 5.77 its edge, h = 8.66 the height of a
    // triangle and b = 5 half its base.
    const double a = d / 2.0, side = a / Sin60, h = d * Sin60, b = d / 2.0;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            auto part = std::make_unique<TKVRShapePointArray>();
            double cx = 0, cy = 0;
            if (GridType == gtSquares) {
                // The right edge of cell i is the same expression as the left edge of cell i + 1,
                // so neighbours share identical coordinates without gaps. SquareLayoutOf repeats
                // this arithmetic and the vertex order below; change them together or the fast
                // counting path is lost.
                const double l = x0 + i * d, r = x0 + (i + 1) * d, t = y0 - j * d, bt = y0 - (j + 1) * d;
                part->AddXY(l, t);
                part->AddXY(r, t);
                part->AddXY(r, bt);
                part->AddXY(l, bt);
                part->AddXY(l, t);
                cx = (l + r) / 2.0;
                cy = (t + bt) / 2.0;
            } else if (GridType == gtTriangles) {
                const double l = x0 + i * b, r = x0 + (i + 2) * b, m = x0 + (i + 1) * b;
                const double t = y0 - j * h, bt = y0 - (j + 1) * h;
                // The parity flips from row to row, so bases meet: cell 0 of row 0 points up with
                // its base at the bottom, and cell 0 of row 1 points down with the same base at
                // its top.
                if ((i % 2) == (j % 2)) { // points up
                    part->AddXY(l, bt);
                    part->AddXY(r, bt);
                    part->AddXY(m, t);
                    part->AddXY(l, bt);
                    cy = (bt + t) / 2.0;
                } else {
                    part->AddXY(l, t);
                    part->AddXY(r, t);
                    part->AddXY(m, bt);
                    part->AddXY(l, t);
                    cy = (t + bt) / 2.0;
                }
                cx = (l + r) / 2.0;
            } else {
                // Odd rows move right by half a cell, so their top vertices fit between the
                // hexagons of the row above.
                const double shift = (j % 2) * a;
                const double xc = x0 + shift + a + i * d, yt = y0 - j * 1.5 * side;
                part->AddXY(xc, yt);
                part->AddXY(xc - a, yt - side / 2.0);
                part->AddXY(xc - a, yt - 1.5 * side);
                part->AddXY(xc, yt - 2.0 * side);
                part->AddXY(xc + a, yt - 1.5 * side);
                part->AddXY(xc + a, yt - side / 2.0);
                part->AddXY(xc, yt);
                cx = xc;
                cy = yt - side;
            }
            part->SetCentroid(cx, cy);
            auto* cell = new TKVRPolygonShape(Layer);
            cell->AddPart(std::move(part));
            // Must follow AddPart, because extent, area, perimeter and vertex count are read from
            // the finished ring.
            FillCellFields(cell);
        }
        values.First = j + 1;
        values.Second = std::max(values.Second, nx);
    }
    // This is the planned rectangle, not the union of the cells; the two can differ because the
    // row and column counts were rounded.
    Layer->SetExtent(g);
    return nx * ny;
}

// Writes the geometry of one cell into its record. Columns the layer lacks are skipped, so it also
// works on a table with only some of them, and CellValue is left untouched.
void TGridFunctions::FillCellFields(TKVRPolygonShape* Cell) {
    if (!Cell || !Cell->Record()) return;
    TKVRShapeList* layer = Cell->Layer();
    if (!layer) return;
    TKVRDataRecord* record = Cell->Record();
    const TDoubleRect e = Cell->ShapeExtent();
    const TKVRShapePointArray* ring = Cell->Part(0);
    // Same order as CellColumns. The vertex number includes the closing point: 4 for a triangle, 5
    // for a square and 7 for a hexagon.
    const double values[] = {e.XMin, e.YMin, e.XMax, e.YMax, Cell->PolygonArea(), Cell->PolygonPerimeter(),
                             double(ring ? ring->GetCount() : 0)};
    for (int k = 0; k < 7; ++k) {
        const int index = ColumnIndex(layer, CellColumns[k]);
        if (index >= 0) record->SetRawValue(index, FloatToText(values[k]));
    }
}

// ---------------------------------------------------------------------------
// Confinements

void TGridFunctions::SetConfinement(TKVRShapeList* Layer, int Confinement) {
    // Removing first keeps at most one confinement per layer. ckNone or a value out of range
    // therefore just clears it, and setting a layer again moves it to the end of the order of
    // application.
    RemoveConfinementsOf(Layer);
    if (Confinement <= ckNone || Confinement > ckExclusive || !Layer) return;
    auto record = std::make_unique<TConfinementRecord>();
    record->Confinement = std::uint8_t(Confinement);
    record->Layer = Layer;
    Confinements.push_back(std::move(record));
}

void TGridFunctions::RemoveConfinementsOf(const TKVRShapeList* Layer) {
    Confinements.erase(std::remove_if(Confinements.begin(), Confinements.end(),
                                      [Layer](const auto& r) { return r->Layer == Layer; }),
                       Confinements.end());
}

void TGridFunctions::ApplyConfinements(TKVRShapeList* Grid) {
    // Each confinement works on the cells that the ones before it left.
    for (const auto& record : Confinements) ApplyConfinement(record->Layer, Grid, record->Confinement);
}

// Overlays Layer on Grid, puts the result in place of the grid's cells and returns the number of
// cells left; -1 means that nothing was applied and the grid keeps its cells.
int TGridFunctions::ApplyConfinement(TKVRShapeList* Layer, TKVRShapeList* Grid, int Confinement) {
    if (!Grid || !Layer || Confinement == ckNone) return -1;
    const std::uint8_t mode = Confinement == ckInclusive ? omInclusive
                              : Confinement == ckContained ? omContaining
                                                           : omExclusive;
    // The overlay delivers its result as a new child of the grid, so a child count that has not
    // grown means there is no result.
    const int before = Grid->ChildCount();
    TKVRShapeOverlap& engine = Grid->Overlap();
    engine.OtherLayer = Layer;
    engine.OverlayMode = mode;
    engine.SetOutputKind(ooNewLayer);
    engine.Execute();
    // The engine belongs to the grid and outlives this call, so it should not go on pointing at
    // Layer.
    engine.OtherLayer = nullptr;
    if (Grid->ChildCount() <= before) return -1;
    // The result replaces the grid's content; the grid keeps its name, parent and canvas.
    std::unique_ptr<TKVRShapeList> result(Grid->Children(Grid->ChildCount() - 1));
    // The result now belongs to the unique_ptr, so it is detached before Grid->Clear runs.
    result->SetParent(nullptr);
    // Saved before clearing, since the content and properties of the result layer are about to be
    // assigned over the grid's own.
    const QString fileName = Grid->FileName, name = Grid->Name;
    TKVRShapeList* parent = Grid->Parent();
    const TGridValues gridValues = Grid->FileParameters().GridValues();
    Grid->Clear();
    Grid->Table()->ClearFields();
    Grid->AssignLayer(result.get());
    Grid->SetParent(parent);
    Grid->FileName = fileName;
    Grid->Name = name;
    Grid->FileParameters().GridValues() = gridValues;
    return Grid->ShapeCount();
}

// ---------------------------------------------------------------------------
// Counting

int TGridFunctions::CountLayerPoints(int Mode, TKVRShapeList* Points, TKVRShapeList* Grid, TDoubleArray* Counts) {
    // Flattens the visible shapes into one coordinate list, in which each vertex of a multi-point
    // shape counts as a point of its own. Shapes of other kinds are passed over.
    if (!Points || !Grid) return 0;
    TDoublePointArray xy;
    for (int i = 0, n = Points->ShapeCount(); i < n; ++i) {
        TKVRShapeObject* shape = Points->ShapeAt(i);
        if (!shape || !shape->GetVisible()) continue;
        if (auto* point = dynamic_cast<TKVRPointShape*>(shape)) {
            xy.Add(point->PointXY());
        } else if (auto* many = dynamic_cast<TKVRManyPointsShape*>(shape)) {
            for (int p = 0; p < many->PartCount(); ++p) {
                const TKVRShapePointArray* part = many->Part(p);
                if (!part) continue;
                for (int k = 0; k < part->GetCount(); ++k) {
                    TDoublePoint v;
                    part->GetDoublePoint(k, v);
                    xy.Add(v);
                }
            }
        }
    }
    return CountPointsPerCell(Mode, Grid, Counts, xy);
}

namespace {
// The integer a count cell holds: a plain decimal integer is read in place;
// any other text goes through the lenient number reading (empty counts as 0).
qint64 StoredCount(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    std::size_t b = 0, e = text.size();
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    if (b == e) return 0;
    std::size_t k = b + (text[b] == '-' ? 1 : 0);
    // Up to 15 digits fit a qint64 with room to spare. Text such as 12.7 stops the digit loop at
    // the point and takes the slower route below, which truncates it to 12.
    if (k < e && e - k <= 15) {
        qint64 v = 0;
        std::size_t d = k;
        for (; d < e && text[d] >= '0' && text[d] <= '9'; ++d) v = v * 10 + (text[d] - '0');
        if (d == e) return text[b] == '-' ? -v : v;
    }
    return qint64(std::trunc(CellNumber(QString::fromUtf8(text.data(), qsizetype(text.size())))));
}
} // namespace

// Returns how many points fell in a cell, 0 when there is no grid or count column. Results add to
// what the table already holds, so calling it twice with the same points doubles the stored
// counts.
int TGridFunctions::CountPointsPerCell(int Mode, TKVRShapeList* Grid, TDoubleArray* Counts,
                                       const TDoublePointArray& Points) {
    if (!Grid) return 0;
    const QString columnName = CountColumnName(Grid);
    if (columnName.isEmpty()) return 0;
    TKVRDataField* column = Grid->Table()->FieldByName(columnName);
    const int cells = Grid->ShapeCount();
    // One pass over the points fills a flat array of hits per cell; the counts
    // and the table are updated afterwards in cell order.
    std::vector<std::int32_t> hits(std::size_t(cells), 0);
    std::int32_t* hit = hits.data();
    int counted = 0;
    const TDoublePoint* xy = Points.Data();
    const int n = Points.GetCount();
    TSquareLayout layout;
    if (cells > 0 && n > 0 && SquareLayoutOf(Grid, layout)) {
        // A regular grid of squares: the cell is found by index arithmetic. A
        // point strictly inside its square lies outside the extent of every other
        // cell, so the search would find that square alone (or, hidden, none).
        // Such points are counted in two passes: their cells are first gathered
        // by blocks of 4096 cells, then each block is counted while its hits and
        // flags stay in the cache, where a million increments spread over the
        // whole grid would miss it nearly every time.
        const std::uint8_t* visible = layout.Visible.data();
        const double x0 = layout.X0, y0 = layout.Y0, d = layout.D;
        const int nx = layout.nx, ny = layout.ny;
        constexpr int kBlockBits = 12;
        // Cannot clash with a real cell number, because those come from an int.
        constexpr std::uint32_t kElsewhere = std::numeric_limits<std::uint32_t>::max();
        // The extra block takes the remainder: 10000 cells make two full blocks of 4096 and a
        // third, partly filled one.
        const std::size_t blocks = (std::size_t(cells) >> kBlockBits) + 1;
        std::vector<std::uint32_t> cellOf(static_cast<std::size_t>(n));
        // Each block's total is collected one slot further on, so that the running sum below turns
        // the slots into start positions.
        std::vector<std::size_t> blockEnd(blocks + 1, 0);
        for (int k = 0; k < n; ++k) {
            const double x = xy[k].X, y = xy[k].Y;
            const double fi = std::floor((x - x0) / d), fj = std::floor((y0 - y) / d);
            // Checked in double before the conversion to int; a NaN coordinate fails and takes the
            // slow route.
            if (fi >= 0.0 && fi < nx && fj >= 0.0 && fj < ny) {
                const int i = int(fi), j = int(fj);
                // The division can round a point across a border, so the row and column are
                // confirmed against the actual edges. Points exactly on an edge fail as well and
                // go to the neighbour search.
                if (x > x0 + i * d && x < x0 + (i + 1) * d && y < y0 - j * d && y > y0 - (j + 1) * d) {
                    const auto c = std::uint32_t(j * nx + i);
                    cellOf[std::size_t(k)] = c;
                    ++blockEnd[(c >> kBlockBits) + 1];
                    continue;
                }
            }
            // On an edge or a vertex, or outside the grid: the neighbours, then every cell.
            cellOf[std::size_t(k)] = kElsewhere;
            // These points are counted at once and stay out of the gathering passes, where
            // kElsewhere marks them to be skipped.
            int cell = SquareCellOf(Grid, layout, x, y);
            if (cell == -2) cell = Grid->FindPolygonAt(-1, -1, x, y);
            if (cell < 0) continue;
            ++hit[cell];
            ++counted;
        }
        // Block totals of 3, 0 and 2 are stored as 0, 3, 0, 2 and become 0, 3, 3, 5: block 2
        // starts at position 3, and the last slot is the size of the gathered array.
        for (std::size_t b = 1; b <= blocks; ++b) blockEnd[b] += blockEnd[b - 1];
        std::vector<std::uint32_t> gathered(blockEnd[blocks]);
        // The next free position of each block; the final slot is dropped because it is the total,
        // not a start.
        std::vector<std::size_t> next(blockEnd.begin(), blockEnd.end() - 1);
        for (const std::uint32_t c : cellOf)
            if (c != kElsewhere) gathered[next[c >> kBlockBits]++] = c;
        for (const std::uint32_t c : gathered)
            if (visible[c]) {
                ++hit[c];
                ++counted;
            }
    } else {
        for (int k = 0; k < n; ++k) {
            const int cell = Grid->FindPolygonAt(-1, -1, xy[k].X, xy[k].Y);
            if (cell < 0) continue;
            ++hit[cell];
            ++counted;
        }
    }
    if (Counts) {
        // Mode 0 marks presence; mode 1 adds one per point, one at a time, so that
        // a count array holding fractions sums exactly as point-by-point adding
        // does (a stored NaN reads as 0, as GetItem reads it).
        double* count = Counts->Data();
        // A shorter Counts array limits the update; cells beyond its end still reach the table.
        const int m = std::min(cells, Counts->GetCount());
        for (int i = 0; i < m; ++i) {
            const std::int32_t h = hit[i];
            if (h == 0) continue;
            // Mode affects only the Counts array. The table column and the returned total take the
            // full number of hits in either mode.
            if (Mode == 0) {
                count[i] = 1.0;
                continue;
            }
            double v = count[i];
            for (std::int32_t a = 0; a < h; ++a) v = (std::isnan(v) ? 0.0 : v) + 1.0;
            count[i] = v;
        }
    }
    // The count column takes its integer value plus the hits (empty counts as 0).
    const int index = column->Index();
    const std::vector<TKVRDataRecord*>& records = Grid->Records()->ActiveList();
    // Enough for any 64-bit integer with its sign; the text is passed on with its length, so no
    // terminator is needed.
    char text[24];
    for (int i = 0; i < cells && i < int(records.size()); ++i) {
        // Cells without hits keep their text, so an empty value stays empty and DeleteNullCells
        // can recognise it.
        if (hit[i] == 0) continue;
        TKVRDataRecord* record = records[std::size_t(i)];
        const qint64 value = StoredCount(record->CellBytes(index)) + hit[i];
        const auto written = std::to_chars(text, text + sizeof text, value);
        record->SetRawBytes(index, std::string_view(text, std::size_t(written.ptr - text)));
    }
    return counted;
}

// Removes the cells whose field is blank; a stored 0 is a value and stays.
void TGridFunctions::DeleteNullCells(const QString& FieldName, TKVRShapeList* Grid) {
    if (!Grid) return;
    TKVRDataField* column = Grid->Table()->FieldByName(FieldName);
    if (!column) return;
    const int index = column->Index();
    // Runs from the end because each deletion shifts the indices of the cells after it.
    for (int i = Grid->ShapeCount() - 1; i >= 0; --i) {
        TKVRDataRecord* record = Grid->Records()->GetRecord(i);
        if (record && record->GetRawValue(index).trimmed().isEmpty()) Grid->DeleteShape(i);
    }
}

// ---------------------------------------------------------------------------
// Colouring

int TGridFunctions::ColorCells(TKVRShapeList* Grid, double /*MaxValue*/) {
    // Returns -1 on every path, so the result tells the caller nothing about success.
    if (!Grid) return -1;
    const int valueIndex = ColumnIndex(Grid, "CellValue");
    // The ranking below makes one pass and needs equal values side by side in rising order.
    // Sorting changes the cell order, after which the square layout is normally no longer
    // recognised.
    if (RankValues && valueIndex >= 0) Grid->Sort({true}, QStringLiteral("CellValue"));
    const int n = Grid->ShapeCount();
    // Without a CellValue column all values stay 0.
    std::vector<double> v(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        if (valueIndex >= 0) v[std::size_t(i)] = CellNumber(Grid->Records()->GetRecord(i)->GetRawValue(valueIndex));
    Grid->Styles().Brush.SetColor(Colors.StartColor);
    TKVRShapeColors& ramp = Grid->Strata().Colours();
    ramp.StartColor = Colors.StartColor;
    ramp.EndColor = Colors.EndColor;
    ramp.SetSteps(n);
    // The minimum and maximum below need at least one element.
    if (n == 0) return -1;
    int hi = int(std::trunc(*std::max_element(v.begin(), v.end())));
    const int lo = int(std::trunc(*std::min_element(v.begin(), v.end())));
    const int penStyle = ShowBoundary ? Grid->Styles().Pen.StyleCode() : psClear;
    const int brushStyle = Grid->Styles().Brush.StyleCode();
    // Replaces values by their rank, so that unevenly spread values use the ramp evenly. Whole
    // values 0, 0, 3, 3, 9 become classes 0, 0, 1, 1, 2, and hi drops from 9 to 2.
    if (RankValues) {
        double c = lo;
        int k = lo;
        for (int i = 0; i < n; ++i) {
            if (v[std::size_t(i)] > c) {
                ++k;
                c = std::nearbyint(v[std::size_t(i)]);
            }
            v[std::size_t(i)] = k;
        }
        hi = k;
    }
    if (hi < lo) return -1;
    ramp.SetSteps(hi - lo + 1);
    // Classes count from the lowest non-zero class, so the highest class takes
    // the ramp's last step whatever the lowest value is.
    const int first = std::max(lo, 1);
    for (int i = n - 1; i >= 0; --i) {
        const int k = int(std::nearbyint(v[std::size_t(i)]));
        if (k < lo || k > hi) continue;
        TKVRShapeObject* cell = Grid->ShapeAt(i);
        if (!cell) continue;
        // An empty cell is hidden, or drawn as a bare outline when boundaries are shown. Hidden
        // cells take no points in CountPointsPerCell, so counting has to be finished before this.
        if (k == 0) {
            if (!ShowBoundary) {
                cell->SetVisible(false);
                continue;
            }
            cell->SetVisible(true);
            TGraphicStyles& s = cell->Styles();
            s.Pen.Color = BoundaryColor;
            s.Pen.SetStyle(penStyle);
            s.Brush.SetStyle(bsClear);
            continue;
        }
        // Undoes the hiding by an earlier colouring in which this cell was still empty.
        cell->SetVisible(true);
        TGraphicStyles& s = cell->Styles();
        s.Pen.Color = BoundaryColor;
        s.Pen.SetStyle(penStyle);
        s.Brush.SetStyle(brushStyle);
        s.Brush.SetColor(ramp.GetColor(std::clamp(k - first, 0, ramp.Steps - 1)));
    }
    return -1;
}
