#pragma once
// Writes a layer as a KML 2.0 document: one Placemark per visible point, line or
// polygon with its style and geometry. Coordinates are written as stored (the
// layer must hold geographic coordinates); texts are escaped for XML; polygon
// holes are inner boundaries of their outer ring.
#include <QString>
#include <QStringList>

class TKVRShapeList;
class TKVRShapeObject;

class TKvrKeyholeKmlClass {
public:
    // Builds the document and writes it (UTF-8, CR LF) through a temporary.
    bool WriteKML(const QString& fileName, TKVRShapeList* layer, QString& error);
    // Builds the document's lines without writing them.
    void BuildKML(TKVRShapeList* layer);
    const QStringList& Lines() const { return m_lines; }

    // Text builders: an opening tag (indentation grows), a closing tag, a simple
    // element with an escaped value, and a name followed by the next id.
    QString OpenTag(const QString& name);
    QString CloseTag(const QString& name);
    QString Element(const QString& name, const QString& value) const;
    QString IdName(const QString& name);

private:
    void Add(const QString& text) { m_lines.append(QString(m_indent, QLatin1Char(' ')) + text); }
    void Placemark(TKVRShapeObject* shape);
    QStringList m_lines;
    int m_counter = 0;
    int m_indent = 2;
    QStringList m_open;
};
