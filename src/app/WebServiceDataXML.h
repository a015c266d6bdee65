#pragma once
// Reads a web service's answer: a `fields` element naming the columns (each
// `caption` optionally followed by its `fieldtype`), and the rows in `records`/
// `record` (or `table`/`tr`), one element per column named by its caption.
//
// The answer is read in one streaming pass that fills the table as the rows go
// by: no element tree and no decoded copy of the whole answer is kept, so an
// answer of many megabytes costs little more than its rows in the table.
#include "app/XmlElementParse.h"
#include <QByteArray>
#include <QString>

class TKVRShapeList;

class TWebServiceDataXML {
public:
    // Keeps the raw answer (shared, not copied) and the charset its transport
    // named (empty: the document's own declaration, else UTF-8); throws
    // EXmlParseError when the answer is larger than the answer limit.
    void SetAnswer(const QByteArray& answer, const QString& charset = {});
    // Replaces the columns of the point layer's table by the answer's and appends
    // one point record per row; true when the table now has records. Without
    // columns the text gets "No Data." and an empty line in front of it. Throws
    // EXmlParseError on a malformed, cut off or hostile answer (a DTD, nesting
    // past the depth limit), leaving the table without columns and without the
    // records it added.
    bool ParseInto(TKVRShapeList& layer);
    // The answer as text, decoded in its encoding (and as ParseInto left it), for
    // the error window.
    QString Text() const;

private:
    QByteArray m_answer;
    QString m_charset;
    bool m_noData = false;
};
