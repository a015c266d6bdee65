#pragma once
// Web-service descriptions: the XML document a service serves to describe its input
// form (the controls to show) and the request to send. TFormXML reads the form part,
// TWebServiceFormXML adds the request part. The widgets are built from the loaded
// description by BuildControls (app/ui/WebServiceControls.h).
#include "app/XmlElementParse.h"
#include <QString>
#include <vector>

// One described control, fields in the order the description lists them.
struct TWebServiceControl {
    QString caption;
    QString type;
    QString name;
    QString values;
    int botttom = 0; // read, never used for placing
    int left = 0;
    int top = 0;
    int right = 0; // read, never used for placing
    int height = 0;
    int width = 0;
    QString selections;
    QString hint;
};

// The request part of a description.
struct TWebRemoteService {
    QString url;
    QString datatype;  // kept, not used
    QString sendtype;  // "GET" or "POST"
    QString publickey; // kept, not used
    QString message;
    QString postfields;     // comma list of name=type
    QString requiredfields; // comma list of names
};

class TFormXML {
public:
    virtual ~TFormXML() = default;
    // Reads a description. A blank text loads nothing; a text that does not begin
    // with an XML declaration is reported ("XML header missing from document.") and
    // not loaded; a malformed or hostile text throws EXmlParseError. True when loaded.
    virtual bool Load(const QString& text);
    bool Loaded() const { return m_loaded; }
    const QString& Text() const { return m_text; }
    const std::vector<TWebServiceControl>& Controls() const { return m_controls; }
    struct TPanelSize {
        int Width = 0; // kept, not used
        int Height = 0;
    };
    const TPanelSize& PanelSize() const { return m_panelSize; }

    // "<name>text</name>" and a line feed; the text is escaped for XML.
    static QString Element(const QString& name, const QString& text);

protected:
    TXmlElementParse m_parse;
    TXmlLines m_lines;

private:
    bool m_loaded = false;
    QString m_text;
    TPanelSize m_panelSize;
    std::vector<TWebServiceControl> m_controls;
};

class TWebServiceFormXML : public TFormXML {
public:
    // The form part, then the request part. A non-blank `message` is stored
    // trimmed and shown as a warning through the error reporter.
    bool Load(const QString& text) override;
    const TWebRemoteService& Service() const { return m_service; }

private:
    TWebRemoteService m_service;
};
