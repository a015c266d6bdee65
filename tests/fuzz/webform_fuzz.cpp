// The web-service description reader on arbitrary bytes (decoded as the window
// decodes them, the optional charset after a "--next-file--" line): loading
// either succeeds or ends in EXmlParseError or a reported message, never a crash,
// and a description that did not load leaves no controls.
#include "FuzzInput.h"

#include "app/WebServiceFormXML.h"
#include "model/ErrorReporter.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    SetErrorReporter(std::make_unique<TRecordingReporter>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QList<QByteArray> parts = SplitFuzzInput(data, size, 2);
    const QString text = DecodeXmlText(parts[0], QString::fromLatin1(parts[1].left(64)).trimmed());
    static_cast<TRecordingReporter&>(ErrorReporter()).Clear();
    TWebServiceFormXML form;
    try {
        if (form.Load(text) != form.Loaded()) __builtin_trap();
    } catch (const EXmlParseError&) {
        if (form.Loaded() || !form.Controls().empty()) __builtin_trap();
    }
    if (!form.Loaded() && !form.Controls().empty()) __builtin_trap();
    // The fragment reader the description parts go through.
    TXmlElementParse parse;
    (void)parse.GetValue(text, QStringLiteral("url"));
    (void)parse.GetInteger(text, QStringLiteral("width"));
    return 0;
}
