#pragma once
// Reads a web service's answer: a `fields` element naming the columns (each
// `caption` optionally followed by its `fieldtype`), and the rows in `records`/
// `record` (or `table`/`tr`), one element per column named by its caption.
#include "app/XmlElementParse.h"
#include <QByteArray>
#include <QString>

class TKVRShapeList;

class TWebServiceDataXML {
public:
    // Keeps the raw answer and parses it; throws EXmlParseError on a malformed,
    // oversized or hostile answer.
    void SetAnswer(const QByteArray& answer);
    // Replaces the columns and records of the point layer's table by the answer's;
    // true when the table now has records. Without columns the raw text gets
    // "No Data." and an empty line in front of it.
    bool ParseInto(TKVRShapeList& layer);
    // The raw answer (as ParseInto left it), for the error window.
    const QString& Text() const { return m_text; }

private:
    QString m_text;
    TXmlLines m_lines;
    TXmlElementParse m_parse;
};
