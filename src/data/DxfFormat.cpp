/*
 * Turns ASCII DXF text into a list of entities, and builds such text from polylines and points.
 * Parse pulls code/value pairs from TPairReader and gathers one entity at a time in its local
 * state. A pair with code 0 ends the entity in progress, and the flush lambda stores it and resets
 * that state. Pairs outside the ENTITIES section, or belonging to an entity kind not handled here,
 * are skipped. TWriter works the other way: its constructor opens the ENTITIES section, the Add
 * methods append to it and Finish returns the text with the section closed.
 */
#include "data/DxfFormat.h"

#include "data/NumberText.h"

#include <cmath>

namespace Dxf {

namespace {

// Splits the text into lines and hands them out two at a time, code then value. It keeps a
// reference to the bytes, so they must outlive the reader.
class TPairReader {
public:
    explicit TPairReader(const QByteArray& bytes) : m_data(bytes) {}

    // Reads the next pair; false at the end of the text (a code without a value
    // line counts as the end).
    bool Next(int& code, QByteArray& value) {
        QByteArray codeLine;
        if (!Line(codeLine)) return false;
        if (!Line(value)) return false;
        bool ok = false;
        code = codeLine.trimmed().toInt(&ok);
        // A code line that is not an integer becomes -1, which matches no code tested in Parse, so
        // the pair is skipped and the reading stays in step.
        if (!ok) code = -1;
        value = value.trimmed();
        ++m_pairs;
        return true;
    }
    // Lines count from 1. After Next this is the line of the value, which is the one badNumber
    // reports.
    long long LineNumber() const { return m_line; }

private:
    bool Line(QByteArray& out) {
        if (m_pos >= m_data.size()) return false;
        qsizetype end = m_data.indexOf('\n', m_pos);
        // The last line may lack its LF. With "0\nEOF" the second line ends at size 5 and m_pos
        // becomes 6, which the test at the top treats as the end.
        if (end < 0) end = m_data.size();
        out = m_data.mid(m_pos, end - m_pos);
        if (out.endsWith('\r')) out.chop(1);
        m_pos = end + 1;
        ++m_line;
        return true;
    }
    const QByteArray& m_data;
    qsizetype m_pos = 0;
    long long m_line = 0;
    long long m_pairs = 0;
};

bool ToDouble(const QByteArray& value, double& d) {
    bool ok = false;
    d = value.toDouble(&ok);
    return ok && std::isfinite(d);
}

} // namespace

// Entities is cleared first, so a failure never leaves results of an earlier call. An entity with
// a bad number is itself dropped, while those already flushed stay.
bool Parse(const QByteArray& bytes, std::vector<TEntity>& entities, QString& error) {
    entities.clear();
    if (bytes.startsWith("AutoCAD Binary DXF")) {
        error = QStringLiteral("Binary DXF drawings can not be read.  Save the drawing as ASCII DXF.");
        return false;
    }
    TPairReader reader(bytes);
    int code;
    QByteArray value;
    bool inEntities = false;
    bool sawSection = false;
    // The entity being built; flushed when the next entity starts.
    TEntity current;
    bool building = false;
    bool inPolyline = false; // between POLYLINE and SEQEND
    bool inVertex = false;
    TVertex vertex;
    bool haveX = false, haveY = false;
    int lwCount = 0;
    // Sets the message and returns false, so a caller can leave Parse with one return statement.
    // The quoted value is cut to 40 characters.
    auto badNumber = [&](const QByteArray& v) {
        error = QStringLiteral("\"%1\" at line %2 is not a number.")
                    .arg(QString::fromLatin1(v.left(40)))
                    .arg(reader.LineNumber());
        return false;
    };
    // Stores the VERTEX being read, provided both X and Y were given; a missing Z stays 0. It must
    // run before the next VERTEX starts and when the polyline ends, or the last vertex would be
    // lost.
    auto flushVertex = [&]() {
        if (inVertex && haveX && haveY) current.Vertices.push_back(vertex);
        inVertex = false;
        haveX = haveY = false;
        vertex = TVertex();
    };
    // LINE entities carry their second point in codes 11/21/31.
    TVertex lineEnd;
    bool haveEndX = false, haveEndY = false;
    // HATCH boundary state: 0 before the paths, 1 in them, 2 after them.
    int hatchState = 0;
    int pathFlags = 0;
    bool inRing = false;
    std::vector<TVertex> ring;
    // Ends the current boundary path. Fewer than three points are dropped; otherwise the first is
    // repeated at the end if needed, so (0,0), (4,0), (4,3) is stored as four points. Without an
    // open path it only clears the state.
    auto closeRing = [&]() {
        if (inRing && ring.size() > 2) {
            if (ring.front().X != ring.back().X || ring.front().Y != ring.back().Y) ring.push_back(ring.front());
            current.Rings.push_back(ring);
        }
        ring.clear();
        inRing = false;
    };
    // Finishes the entity in progress and resets all per-entity state. It can be called with
    // nothing being built. An entity that ends up without vertices and rings is not stored.
    auto flush = [&]() {
        if (building) {
            if (current.Kind == ekPoint) {
                if (haveX && haveY) current.Vertices.push_back(vertex);
            } else if (current.Kind == ekLine) {
                if (haveX && haveY) current.Vertices.push_back(vertex);
                if (haveEndX && haveEndY) current.Vertices.push_back(lineEnd);
            } else if (inPolyline) {
                flushVertex();
            } else if (haveX && haveY) {
                // The last LWPOLYLINE vertex is still pending here, as no further code 10 came to
                // push it. A hatch never sets haveY, so it adds no vertex.
                current.Vertices.push_back(vertex);
            }
            if (current.Kind == ekHatch) closeRing();
            if (current.Closed && current.Vertices.size() > 1) {
                const TVertex f = current.Vertices.front();
                const TVertex& l = current.Vertices.back();
                // Only X and Y decide whether the ends meet. A closed square with 4 vertices gets
                // a fifth equal to the first, while one that already repeats it is left alone.
                if (f.X != l.X || f.Y != l.Y) current.Vertices.push_back(f);
            }
            if (!current.Vertices.empty() || !current.Rings.empty()) entities.push_back(std::move(current));
        }
        current = TEntity();
        building = false;
        inPolyline = false;
        inVertex = false;
        haveX = haveY = haveEndX = haveEndY = false;
        vertex = lineEnd = TVertex();
        hatchState = 0;
        ring.clear();
        inRing = false;
    };
    while (reader.Next(code, value)) {
        if (code == 0) {
            if (value == "SECTION") {
                sawSection = true;
                continue;
            }
            if (value == "ENDSEC") {
                flush();
                inEntities = false;
                continue;
            }
            if (!inEntities) continue;
            // VERTEX continues the open POLYLINE, so this must be tested before the general flush
            // below, which would end the polyline at its first vertex.
            if (value == "VERTEX" && inPolyline) {
                flushVertex();
                inVertex = true;
                continue;
            }
            if (value == "SEQEND") {
                flush();
                continue;
            }
            // A new entity: finish the one before.
            flush();
            if (value == "POINT") {
                current.Kind = ekPoint;
                building = true;
            } else if (value == "LINE") {
                current.Kind = ekLine;
                building = true;
            } else if (value == "POLYLINE") {
                current.Kind = ekPolyline;
                building = true;
                inPolyline = true;
            } else if (value == "HATCH") {
                current.Kind = ekHatch;
                building = true;
            } else if (value == "LWPOLYLINE") {
                current.Kind = ekPolyline;
                building = true;
                lwCount = 0;
            }
            continue;
        }
        if (code == 2 && !inEntities && value == "ENTITIES") {
            inEntities = true;
            continue;
        }
        // After an unhandled entity type building stays false, so all its pairs are passed over
        // until the next code 0.
        if (!building) continue;
        double d;
        if (current.Kind == ekHatch) {
            if (code == 8) current.Layer = QString::fromUtf8(value);
            // Code 91 gives the number of paths and opens the boundary data. Points before it,
            // such as the hatch's elevation point, must not enter a ring.
            if (code == 91 && hatchState == 0) hatchState = 1;
            if (hatchState != 1) continue;
            if (code == 92) {
                closeRing();
                pathFlags = value.toInt();
                inRing = true;
            } else if (code == 97) {
                closeRing();
            } else if (code == 75 || code == 98) {
                // The boundary data is over. Seed points after code 98 also use codes 10 and 20
                // and would otherwise be taken for ring points.
                closeRing();
                hatchState = 2;
            } else if (code == 10 && inRing) {
                if (!ToDouble(value, d)) return badNumber(value);
                vertex = TVertex();
                vertex.X = d;
                haveX = true;
            } else if (code == 20 && inRing && haveX) {
                if (!ToDouble(value, d)) return badNumber(value);
                vertex.Y = d;
                ring.push_back(vertex);
                // Each point needs its own code 10, so a second 20 without one is ignored.
                haveX = false;
                (void)pathFlags;
            }
            continue;
        }
        switch (code) {
        case 8:
            // Inside a VERTEX, codes 8 and 70 describe the vertex and must not overwrite the
            // polyline's layer or closed state.
            if (!inVertex) current.Layer = QString::fromUtf8(value);
            break;
        case 70:
            if (!inVertex) {
                bool ok = false;
                int flags = value.toInt(&ok);
                // Bit 1 marks a closed polyline: flags 9 (8 + 1) close it, 8 does not. A value
                // that is not an integer is ignored rather than reported.
                if (ok && current.Kind == ekPolyline && (flags & 1)) current.Closed = true;
            }
            break;
        case 10:
            if (!ToDouble(value, d)) return badNumber(value);
            if (current.Kind == ekPolyline && inPolyline && !inVertex) break; // the POLYLINE's own dummy point
            if (current.Kind == ekPolyline && !inPolyline) {
                // LWPOLYLINE: each 10 starts a vertex.
                if (lwCount++ > 0 && haveX && haveY) current.Vertices.push_back(vertex);
                vertex = TVertex();
                haveY = false;
            }
            vertex.X = d;
            haveX = true;
            break;
        case 20:
            if (!ToDouble(value, d)) return badNumber(value);
            if (current.Kind == ekPolyline && inPolyline && !inVertex) break;
            vertex.Y = d;
            haveY = true;
            break;
        case 30:
            if (!ToDouble(value, d)) return badNumber(value);
            if (current.Kind == ekPolyline && inPolyline && !inVertex) break;
            vertex.Z = d;
            break;
        case 38: // LWPOLYLINE elevation
            if (!ToDouble(value, d)) return badNumber(value);
            if (current.Kind == ekPolyline && !inPolyline) vertex.Z = d;
            break;
        case 11:
        case 21:
        case 31:
            if (current.Kind != ekLine) break;
            if (!ToDouble(value, d)) return badNumber(value);
            if (code == 11) {
                lineEnd.X = d;
                haveEndX = true;
            } else if (code == 21) {
                lineEnd.Y = d;
                haveEndY = true;
            } else {
                lineEnd.Z = d;
            }
            break;
        default: break;
        }
    }
    if (building && inPolyline) {
        error = QStringLiteral("The drawing ends inside a POLYLINE entity (no SEQEND).");
        // The vertices read so far are still stored before the failure is returned.
        flush();
        return false;
    }
    flush();
    if (!sawSection) {
        error = QStringLiteral("Not a DXF drawing: there is no SECTION.");
        return false;
    }
    return true;
}

// Writes everything up to the start of the ENTITIES section and leaves that section open for the
// Add methods.
TWriter::TWriter(double xmin, double ymin, double xmax, double ymax) {
    Pair("  0", "SECTION");
    Pair("  2", "HEADER");
    Pair("  9", "$LIMMIN");
    Pair(" 10", NumberText::Shortest(xmin));
    Pair(" 20", NumberText::Shortest(ymin));
    Pair("  9", "$LIMMAX");
    Pair(" 10", NumberText::Shortest(xmax));
    Pair(" 20", NumberText::Shortest(ymax));
    Pair("  0", "ENDSEC");
    Pair("  0", "SECTION");
    Pair("  2", "TABLES");
    Pair("  0", "TABLE");
    Pair("  2", "LTYPE");
    Pair(" 70", "     1");
    Pair("  0", "LTYPE");
    Pair("  2", "CONTINUOUS");
    Pair(" 70", "    64");
    Pair("  3", "Solid line");
    Pair(" 72", "    65");
    Pair(" 73", "     0");
    Pair(" 40", "0.0");
    Pair("  0", "ENDTAB");
    Pair("  0", "ENDSEC");
    Pair("  0", "SECTION");
    Pair("  2", "ENTITIES");
}

// Value must not contain a line break, as that would shift every later code and value by one line.
void TWriter::Pair(const char* code, const char* value) {
    m_text.append(code);
    m_text.append('\n');
    m_text.append(value);
    m_text.append('\n');
}

void TWriter::Pair(const char* code, const QString& value) { Pair(code, value.toLatin1().constData()); }

// Writes no code 70, so Parse reads the polyline back as open; a ring stays closed only if
// Vertices repeats its first point. The Z of the vertices is not written.
void TWriter::AddPolyline(const std::vector<TVertex>& vertices) {
    Pair("  0", "POLYLINE");
    Pair("  8", "LUB");
    Pair(" 66", "     1");
    // The entity's own point is a placeholder, which Parse skips because no VERTEX has started
    // yet.
    Pair(" 10", "0.0");
    Pair(" 20", "0.0");
    Pair(" 30", "0.0");
    for (const TVertex& v : vertices) {
        Pair("  0", "VERTEX");
        Pair("  8", "LUB");
        Pair(" 10", NumberText::Shortest(v.X));
        Pair(" 20", NumberText::Shortest(v.Y));
        Pair(" 30", "0.00000");
    }
    Pair("  0", "SEQEND");
    Pair("  8", "LUB");
}

void TWriter::AddPoint(double x, double y, double z) {
    Pair("  0", "POINT");
    Pair("  8", "LUB");
    Pair(" 10", NumberText::Shortest(x));
    Pair(" 20", NumberText::Shortest(y));
    Pair(" 30", NumberText::Shortest(z));
}

// Closes a copy and leaves m_text as it is, so more entities can be added afterwards and Finish
// called again.
QByteArray TWriter::Finish() {
    QByteArray out = m_text;
    out.append("  0\nENDSEC\n  0\nEOF");
    return out;
}

} // namespace Dxf
