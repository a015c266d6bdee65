/*
 * Turns a layer's shapes into the text lines of a KML document and writes them out as one byte
 * block. BuildKML clears the shared state (line list, open-tag stack, id counter, indentation),
 * writes the document frame and hands each accepted shape to Placemark, which appends its style
 * block and then its geometry. The text builders only return strings; lines get their indentation
 * when Add stores them, so callers change m_indent around Add, raising it after an opening tag and
 * lowering it before the matching closing one. WriteKML runs BuildKML first and then joins and
 * encodes the lines, which stay readable through Lines().
 */
#include "data/KVRKmlUnit.h"

#include "data/AtomicFileSet.h"
#include "data/NumberText.h"
#include "model/DrawMarkUnit.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {
// Eight upper-case hex digits: alpha, then blue, green and red.
QString KmlColor(const QString& alpha, TModelColor color) {
    // The components must be taken from the converted QColor and put in blue, green, red order.
    // With alpha "FF", red 255, green 128 and blue 0 this gives "FF0080FF". Each is padded to two
    // digits, so the result keeps its eight places.
    QColor c = ModelColorToQColor(color);
    return (alpha + QStringLiteral("%1%2%3")
                        .arg(c.blue(), 2, 16, QLatin1Char('0'))
                        .arg(c.green(), 2, 16, QLatin1Char('0'))
                        .arg(c.red(), 2, 16, QLatin1Char('0')))
        .toUpper();
}

// Gives "x,y,z" tuples separated by one blank, which is why no blank may stand inside a tuple. Z
// is rounded to a whole number; in the default rounding mode halves go to the even neighbour, so
// 2.5 becomes 2. A part without vertices gives an empty string.
QString VertexList(const TKVRShapePointArray* part) {
    QStringList items;
    for (int k = 0; k < part->Count(); ++k) {
        TShapeVertex v = part->GetVertex(k);
        items << NumberText::Shortest(v.X) + QLatin1Char(',') + NumberText::Shortest(v.Y) + QLatin1Char(',') +
                     QString::number(qint64(std::nearbyint(v.Z)));
    }
    return items.join(QLatin1Char(' '));
}
} // namespace

// The counter is raised before use and shared by all tag names, so ids are unique within a
// document and start at kvr1: "Style" as the second name asked for becomes Style id="kvr2". The
// result is meant for OpenTag; the closing tag takes the bare name.
QString TKvrKeyholeKmlClass::IdName(const QString& name) {
    return name + QStringLiteral(" id=\"kvr") + QString::number(++m_counter) + QLatin1Char('"');
}

// Only the first word goes on the stack, so attributes passed with the name are written but not
// remembered. The name is inserted unescaped and must already be valid tag text.
QString TKvrKeyholeKmlClass::OpenTag(const QString& name) {
    m_open.append(name.section(QLatin1Char(' '), 0, 0));
    return QLatin1Char('<') + name + QLatin1Char('>');
}

// Removes the newest stack entry without comparing it with the name, so the caller must close tags
// in the reverse order of opening them. With an empty stack the tag text is still returned.
QString TKvrKeyholeKmlClass::CloseTag(const QString& name) {
    if (!m_open.isEmpty()) m_open.removeLast();
    return QStringLiteral("</") + name + QLatin1Char('>');
}

// Opens and closes in one line, so neither the stack nor the indentation is involved. Only the
// value is escaped.
QString TKvrKeyholeKmlClass::Element(const QString& name, const QString& value) const {
    return QLatin1Char('<') + name + QLatin1Char('>') + XmlText::Escape(value) + QStringLiteral("</") + name +
           QLatin1Char('>');
}

void TKvrKeyholeKmlClass::Placemark(TKVRShapeObject* shape) {
    const TGraphicStyles& st = shape->Styles();
    // KML colours begin with alpha, so "00000000" makes a clear brush or pen fully transparent.
    // Points take their colour from the brush, lines and outlines from the pen. Polygon fills use
    // alpha 7D, 125 of 255, so about half of what lies beneath shows through.
    const bool clearBrush = st.Brush.StyleCode() == bsClear;
    const bool clearPen = st.Pen.StyleCode() == psClear;
    const QString pointColor = clearBrush ? QStringLiteral("00000000") : KmlColor(QStringLiteral("FF"), st.Brush.GetColor());
    const QString lineColor = clearPen ? QStringLiteral("00000000") : KmlColor(QStringLiteral("FF"), st.Pen.Color);
    const QString fillColor = clearBrush ? QStringLiteral("00000000") : KmlColor(QStringLiteral("7D"), st.Brush.GetColor());

    Add(OpenTag(IdName(QStringLiteral("Placemark"))));
    m_indent += 2;
    Add(OpenTag(IdName(QStringLiteral("Style"))));
    m_indent += 2;
    const TKVRShapeType type = shape->ShapeType();
    if (type == stPoint) {
        // A quarter of the marker size with two decimals: size 6 gives "1.50".
        Add(Element(QStringLiteral("geomScale"), QString::number(st.MarkerSize * 0.25, 'f', 2)));
        Add(Element(QStringLiteral("geomColor"), pointColor));
    } else {
        Add(OpenTag(IdName(QStringLiteral("LineStyle"))));
        m_indent += 2;
        Add(Element(QStringLiteral("color"), lineColor));
        Add(Element(QStringLiteral("width"), QString::number(st.Pen.Width)));
        m_indent -= 2;
        Add(CloseTag(QStringLiteral("LineStyle")));
        Add(Element(QStringLiteral("geomColor"), lineColor));
        if (type == stPolygon) {
            Add(OpenTag(IdName(QStringLiteral("PolyStyle"))));
            m_indent += 2;
            Add(Element(QStringLiteral("color"), fillColor));
            Add(Element(QStringLiteral("fill"), clearBrush ? QStringLiteral("0") : QStringLiteral("1")));
            // The outline stays switched on even for a clear pen; the transparent line colour
            // written above then hides it.
            Add(Element(QStringLiteral("outline"), QStringLiteral("1")));
            m_indent -= 2;
            Add(CloseTag(QStringLiteral("PolyStyle")));
        }
    }
    m_indent -= 2;
    Add(CloseTag(QStringLiteral("Style")));

    // The style was chosen by ShapeType(), the geometry is chosen by the object's class, so a new
    // shape kind needs a branch in both places.
    if (auto* p = dynamic_cast<TKVRPointShape*>(shape)) {
        Add(Element(QStringLiteral("visibility"), QStringLiteral("1")));
        Add(OpenTag(QStringLiteral("Point")));
        m_indent += 2;
        Add(Element(QStringLiteral("altitudeMode"), QStringLiteral("relativeToGround")));
        // Points are written at height 0, whereas lines and polygons carry their rounded Z values.
        Add(Element(QStringLiteral("coordinates"),
                    NumberText::Shortest(p->Coords().X) + QLatin1Char(',') + NumberText::Shortest(p->Coords().Y) +
                        QStringLiteral(",0")));
        m_indent -= 2;
        Add(CloseTag(QStringLiteral("Point")));
    } else if (auto* line = dynamic_cast<TKVRLineShape*>(shape)) {
        const bool many = line->Parts().Count() > 1;
        // The comma operator puts both the tag and the indentation under the condition. A single
        // part is written without the collection around it.
        if (many) Add(OpenTag(QStringLiteral("GeometryCollection"))), m_indent += 2;
        for (int j = 0; j < line->Parts().Count(); ++j) {
            Add(Element(QStringLiteral("visibility"), QStringLiteral("1")));
            Add(OpenTag(QStringLiteral("LineString")));
            m_indent += 2;
            Add(Element(QStringLiteral("altitudeMode"), QStringLiteral("relativeToGround")));
            Add(Element(QStringLiteral("coordinates"), VertexList(line->Part(j))));
            m_indent -= 2;
            Add(CloseTag(QStringLiteral("LineString")));
        }
        if (many) m_indent -= 2, Add(CloseTag(QStringLiteral("GeometryCollection")));
    } else if (auto* poly = dynamic_cast<TKVRPolygonShape*>(shape)) {
        // Outer rings with the holes that lie in them.
        const int rings = poly->Parts().Count();
        // outers and holeRings hold ring numbers, while holes runs parallel to outers: holes[k]
        // lists the hole rings of ring outers[k].
        std::vector<int> outers;
        std::vector<std::vector<int>> holes;
        std::vector<int> holeRings;
        for (int j = 0; j < rings; ++j) {
            // Empty rings must be left out here, because the owner search below reads vertex 0 of
            // each hole ring.
            if (poly->Part(j)->Count() == 0) continue;
            // Only the result 2 makes a ring a hole; other results leave it an outer ring.
            if (poly->Part(j)->IsHoleOf(poly) == 2)
                holeRings.push_back(j);
            else
                outers.push_back(j);
        }
        holes.resize(outers.size());
        for (int h : holeRings) {
            // The first vertex stands for the whole hole: the first outer ring containing it
            // becomes the owner. If none does, owner keeps 0 and the hole goes to the first outer
            // ring. Without outer rings there is no list to add it to, and it is dropped.
            TShapeVertex v = poly->Part(h)->GetVertex(0);
            std::size_t owner = 0;
            for (std::size_t k = 0; k < outers.size(); ++k)
                if (poly->RingContains(*poly->Part(outers[k]), v.X, v.Y)) {
                    owner = k;
                    break;
                }
            if (!outers.empty()) holes[owner].push_back(h);
        }
        const bool many = outers.size() > 1;
        if (many) Add(OpenTag(QStringLiteral("GeometryCollection"))), m_indent += 2;
        for (std::size_t k = 0; k < outers.size(); ++k) {
            Add(Element(QStringLiteral("visibility"), QStringLiteral("1")));
            Add(OpenTag(QStringLiteral("Polygon")));
            m_indent += 2;
            Add(Element(QStringLiteral("altitudeMode"), QStringLiteral("relativeToGround")));
            // Writes one ring as a boundary element of the given name. The outer and inner
            // boundaries differ only in that name, and the outer one is written first.
            auto boundary = [&](const QString& which, int ring) {
                Add(OpenTag(which));
                m_indent += 2;
                Add(OpenTag(QStringLiteral("LinearRing")));
                m_indent += 2;
                Add(Element(QStringLiteral("coordinates"), VertexList(poly->Part(ring))));
                m_indent -= 2;
                Add(CloseTag(QStringLiteral("LinearRing")));
                m_indent -= 2;
                Add(CloseTag(which));
            };
            boundary(QStringLiteral("outerBoundaryIs"), outers[k]);
            for (int h : holes[k]) boundary(QStringLiteral("innerBoundaryIs"), h);
            m_indent -= 2;
            Add(CloseTag(QStringLiteral("Polygon")));
        }
        if (many) m_indent -= 2, Add(CloseTag(QStringLiteral("GeometryCollection")));
    }
    m_indent -= 2;
    Add(CloseTag(QStringLiteral("Placemark")));
}

// Resetting everything first makes a repeated call start again at id kvr1 and indentation 0. The
// nesting is kml at 0, Document at 2 and its children at 4; each closing tag returns to the same
// column.
void TKvrKeyholeKmlClass::BuildKML(TKVRShapeList* layer) {
    m_lines.clear();
    m_open.clear();
    m_counter = 0;
    m_indent = 0;
    // Appended directly rather than through Add: the XML declaration must be the very first text
    // of the document.
    m_lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    Add(OpenTag(QStringLiteral("kml xmlns=\"http://earth.google.com/kml/2.0\"")));
    m_indent = 2;
    Add(OpenTag(QStringLiteral("Document")));
    m_indent += 2;
    Add(Element(QStringLiteral("name"), layer->Name));
    Add(Element(QStringLiteral("visibility"), QStringLiteral("1")));
    Add(Element(QStringLiteral("open"), QStringLiteral("0")));
    for (int i = 0; i < layer->ShapeCount(); ++i) {
        TKVRShapeObject* s = layer->Shapes(i);
        if (!s || !s->GetVisible()) continue;
        TKVRShapeType t = s->ShapeType();
        // Other shape types are passed over whole, so they leave no empty Placemark.
        if (t != stPoint && t != stLine && t != stPolygon) continue;
        Placemark(s);
    }
    m_indent -= 2;
    Add(CloseTag(QStringLiteral("Document")));
    m_indent = 0;
    Add(CloseTag(QStringLiteral("kml")));
}

bool TKvrKeyholeKmlClass::WriteKML(const QString& fileName, TKVRShapeList* layer, QString& error) {
    BuildKML(layer);
    // The declaration in the first line promises UTF-8, so the encoding here must agree with it.
    // The last line gets its line end separately because join puts them only between lines.
    QByteArray bytes = (m_lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    return WriteFileAtomically(fileName, bytes, error);
}
