/*
 * Loads a service description by taking named elements one after another from a shared set of
 * normalized lines and copying their child texts into plain structs. The base class prepares the
 * lines and takes the form size and the controls; the derived class then continues on the same
 * lines for the request part, so the base load has to succeed first. Children that are absent come
 * out as empty text or 0 and do not make a load fail.
 */
#include "app/WebServiceFormXML.h"

#include "model/ErrorReporter.h"

namespace {

QString ChildText(const TXmlNode& node, const char* name) {
    const TXmlNode* child = node.Child(QString::fromLatin1(name));
    return child ? child->Text : QString();
}

// Text that is not entirely a number, such as 12px, gives 0 just like a missing child.
int ChildInteger(const TXmlNode& node, const char* name) {
    bool ok = false;
    const int value = ChildText(node, name).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

bool TFormXML::Load(const QString& text) {
    // Everything from an earlier load is cleared first, so a failed load shows no old controls or
    // sizes. The new text is kept even then.
    m_loaded = false;
    m_text = text;
    m_controls.clear();
    m_panelSize = {};
    m_parse.Normalize(m_lines, text, TXmlElementParse::DescriptionLimit);
    if (m_lines.IsEmpty()) return false;
    if (!m_lines.HasDeclaration()) {
        ReportError(QStringLiteral("XML header missing from document."));
        return false;
    }
    if (const TXmlNode* form = m_parse.TakeElement(QStringLiteral("form"), m_lines)) {
        m_panelSize.Width = ChildInteger(*form, "width");
        m_panelSize.Height = ChildInteger(*form, "height");
    }
    // The loop ends when no further control element is found, so a description without controls
    // still loads.
    while (const TXmlNode* node = m_parse.TakeElement(QStringLiteral("control"), m_lines)) {
        TWebServiceControl control;
        control.name = ChildText(*node, "name");
        control.type = ChildText(*node, "type");
        control.caption = ChildText(*node, "caption");
        control.hint = ChildText(*node, "hint");
        control.values = ChildText(*node, "values");
        control.selections = ChildText(*node, "selections");
        control.botttom = ChildInteger(*node, "botttom");
        control.left = ChildInteger(*node, "left");
        control.top = ChildInteger(*node, "top");
        control.right = ChildInteger(*node, "right");
        control.height = ChildInteger(*node, "height");
        control.width = ChildInteger(*node, "width");
        m_controls.push_back(std::move(control));
    }
    m_loaded = true;
    return true;
}

// Only the text is escaped, so "a & b" becomes "a &amp; b"; the name is inserted as given and must
// already be a valid element name.
QString TFormXML::Element(const QString& name, const QString& text) {
    return QLatin1Char('<') + name + QLatin1Char('>') + text.toHtmlEscaped() + QLatin1String("</") + name +
           QLatin1String(">\n");
}

bool TWebServiceFormXML::Load(const QString& text) {
    m_service = {};
    if (!TFormXML::Load(text)) return false;
    if (const TXmlNode* ws = m_parse.TakeElement(QStringLiteral("webservice"), m_lines)) {
        m_service.url = ChildText(*ws, "url");
        m_service.sendtype = ChildText(*ws, "sendtype");
        m_service.datatype = ChildText(*ws, "datatype");
        m_service.publickey = ChildText(*ws, "publickey");
        m_service.message = ChildText(*ws, "message");
    }
    if (const TXmlNode* fields = m_parse.TakeElement(QStringLiteral("datafields"), m_lines)) {
        m_service.postfields = ChildText(*fields, "postfields");
        m_service.requiredfields = ChildText(*fields, "requiredfields");
    }
    m_service.message = m_service.message.trimmed();
    // The warning does not change the result: the description still counts as loaded.
    if (!m_service.message.isEmpty()) ReportError(m_service.message, TMessageKind::mkWarning);
    return true;
}
