/*
 * Describes a map layer as a flat list of text rows, each tagged with the tree node it belongs to.
 * FileInfoRows walks the layer once and adds the rows section by section, in the order in which
 * they are returned. A node is named by its path, with "/" between levels, and the first part is
 * one of the names from FileInfoTopNodes. ColorIdentName and the small helpers format the values.
 */
#include "data/FileInfoRows.h"

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ShapeStrata.h"

#include <QLocale>
#include <QRegularExpression>

// The list is built on the first call and shared afterwards. FileInfoRows repeats these names as
// literals, so a name changed here must be changed there too.
const QStringList& FileInfoTopNodes() {
    static const QStringList nodes = {QStringLiteral("File"),  QStringLiteral("Variables"), QStringLiteral("Graphic Styles"),
                                      QStringLiteral("Query"), QStringLiteral("Sorted"),    QStringLiteral("Strata"),
                                      QStringLiteral("Subsets")};
    return nodes;
}

// Red is in the lowest byte: 0x0000FF is clRed and 0xFF0000 is clBlue. The whole value must match
// an entry, so one with the top byte set gets the numeric form: 0x010000FF gives "$010000FF".
QString ColorIdentName(unsigned Color) {
    static const struct {
        unsigned value;
        const char* name;
    } names[] = {{0x000000, "clBlack"},  {0x000080, "clMaroon"},     {0x008000, "clGreen"},   {0x008080, "clOlive"},
                 {0x800000, "clNavy"},   {0x800080, "clPurple"},     {0x808000, "clTeal"},    {0x808080, "clGray"},
                 {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"},        {0x00FF00, "clLime"},    {0x00FFFF, "clYellow"},
                 {0xFF0000, "clBlue"},   {0xFF00FF, "clFuchsia"},    {0xFFFF00, "clAqua"},    {0xFFFFFF, "clWhite"},
                 {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"}, {0xA4A0A0, "clMedGray"}};
    for (const auto& n : names)
        if (n.value == Color) return QString::fromLatin1(n.name);
    // Eight digits padded with zeros, so 0xAB12 gives "$0000AB12".
    return QLatin1Char('$') + QStringLiteral("%1").arg(Color, 8, 16, QLatin1Char('0')).toUpper();
}

namespace {
// QString::number has no long double overload, hence the cast. The text has a decimal point and no
// grouping in any locale: 1234.5 gives "1234.50".
QString Fixed2(long double v) { return QString::number(double(v), 'f', 2); }
QString TrueFalse(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
} // namespace

// Sections without data are shortened or left out, so callers can not rely on a fixed number of
// rows.
std::vector<TFileInfoRow> FileInfoRows(TKVRShapeList& Layer) {
    std::vector<TFileInfoRow> rows;
    auto add = [&](const QString& node, const QString& text) { rows.push_back({node, text}); };
    const QString file = QStringLiteral("File");

    // File.
    add(file, QStringLiteral("Shape Type = ") + Layer.ShapeTypeName());
    long double length = 0.0L, area = 0.0L;
    long long points = 0;
    for (int i = 0, n = Layer.ShapeCount(); i < n; ++i) {
        TKVRShapeObject* s = Layer.ShapeAt(i);
        // A shape that is not a TKVRManyPointsShape counts as one point. A null entry adds
        // nothing, since a dynamic_cast of null gives null.
        if (auto* many = dynamic_cast<TKVRManyPointsShape*>(s)) points += many->PointCount();
        else if (s) ++points;
        if (auto* line = dynamic_cast<TKVRLineShape*>(s)) length += line->LineLength();
        if (auto* poly = dynamic_cast<TKVRPolygonShape*>(s)) {
            length += poly->PolygonPerimeter();
            const long double a = poly->RawArea();
            // RawArea can be negative, so each shape adds its absolute value: -12 and 5 make 17,
            // not -7.
            area += a < 0 ? -a : a;
        }
    }
    // The sums are gathered over all shapes, but the layer's ShapeType decides which are shown. On
    // a polygon layer the line length includes the perimeters.
    if (Layer.ShapeType == stLine || Layer.ShapeType == stPolygon) add(file, QStringLiteral("Total Line Length = ") + Fixed2(length));
    if (Layer.ShapeType == stPolygon) add(file, QStringLiteral("Total Area = ") + Fixed2(area));
    add(file, QStringLiteral("Total Parts = ") + QString::number(Layer.GetCount()));
    add(file, QStringLiteral("Total Points = ") + QString::number(points));
    add(file, QStringLiteral("Source = ") + Layer.FileName);

    // Variables.
    const TVarStr& vars = Layer.FileParameters().Variables();
    add(QStringLiteral("Variables"), QStringLiteral("Date = ") + vars.DateVariable);
    add(QStringLiteral("Variables"), QStringLiteral("X Axis = ") + vars.XVariable);
    add(QStringLiteral("Variables"), QStringLiteral("Y Axis = ") + vars.YVariable);

    // Graphic styles.
    const QString styles = QStringLiteral("Graphic Styles");
    add(styles, QStringLiteral("Labels"));
    // The last part of the path repeats the text of the row added just before, which acts as the
    // parent. Keep the two equal when renaming; Symbol, Filter Variables and SQL Query work the
    // same way.
    add(styles + QStringLiteral("/Labels"), QStringLiteral("Show Labels = ") + TrueFalse(Layer.ShowLabels));
    add(styles, QStringLiteral("Symbol"));
    const QString symbol = styles + QStringLiteral("/Symbol");
    TGraphicStyles& st = Layer.Styles();
    // Marker settings are listed for point layers only, while the pen and fill colours below are
    // listed for every type.
    if (Layer.ShapeType == stPoint || Layer.ShapeType == stMultipoint) {
        add(symbol, QStringLiteral("Symbol = ") + st.MarkerTypeName());
        add(symbol, QStringLiteral("Mark Size = ") + QString::number(st.MarkerSize));
    }
    add(symbol, QStringLiteral("Pen Color = ") + ColorIdentName(st.Pen.Color));
    add(symbol, QStringLiteral("Fill Color = ") + ColorIdentName(st.Brush.GetColor()));

    // Query.
    const QString query = QStringLiteral("Query");
    add(query, QStringLiteral("Filter On = ") + TrueFalse(Layer.Records()->Filtered()));
    const QStringList& filterLines = Layer.FileParameters().FilterLines();
    if (!filterLines.isEmpty()) {
        add(query, QStringLiteral("Filter Variables"));
        for (const QString& line : filterLines) add(query + QStringLiteral("/Filter Variables"), line);
    }
    const TQueryList& queries = Layer.FileParameters().Queries();
    QStringList sqlLines;
    // Each query is split into one row per line. "\r\n" stands first in the pattern so that it
    // counts as one break, not two. An empty query still gives one empty line, so the SQL Query
    // heading appears as soon as there is a query.
    for (int i = 0; i < queries.Count(); ++i)
        sqlLines << queries.Strings(i).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (!sqlLines.isEmpty()) {
        add(query, QStringLiteral("SQL Query"));
        for (const QString& line : sqlLines) add(query + QStringLiteral("/SQL Query"), line);
    }

    // Sorted.
    TSortValues& keys = Layer.Records()->SortKeys();
    for (int i = 0; i < keys.Count(); ++i) add(QStringLiteral("Sorted"), QStringLiteral("  - ") + keys.GetItem(i)->FieldName);
    if (keys.Count() > 0) add(QStringLiteral("Sorted"), QStringLiteral("Sorted By:"));

    // Strata.
    TKVRStrataVars& strata = Layer.Strata();
    const QString strataNode = QStringLiteral("Strata");
    if (strata.HasStrata) {
        add(strataNode, QStringLiteral("Stratified = Yes"));
        add(strataNode, QStringLiteral("Strata Field = ") + strata.FieldName);
    } else {
        add(strataNode, QStringLiteral("Stratified = No"));
    }
    // This does not depend on HasStrata: an unstratified layer also gets one of the two rows, the
    // bin count or the interval.
    if (strata.CountMode)
        add(strataNode, QStringLiteral("Bin Count = ") + QString::number(strata.StrataCount));
    else
        add(strataNode, QStringLiteral("Incremented By = ") + QString::number(strata.Interval, 'f', 2));
    return rows;
}
