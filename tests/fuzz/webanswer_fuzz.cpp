// The web-service answer reader on arbitrary bytes: the input is the answer,
// optionally followed by the line "--next-file--" and the charset its transport
// named. Reading either fills a point layer whose every shape has a record of
// the table's width, or ends in EXmlParseError with no columns and no shapes
// left behind; any other exception or a crash is a fault.
#include "FuzzInput.h"

#include "app/WebServiceDataXML.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    SetErrorReporter(std::make_unique<TRecordingReporter>()); // cells a column's type refuses
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QList<QByteArray> parts = SplitFuzzInput(data, size, 2);
    const QString charset = QString::fromLatin1(parts[1].left(64)).trimmed();
    static_cast<TRecordingReporter&>(ErrorReporter()).Clear();
    TWebServiceDataXML answer;
    answer.SetAnswer(parts[0], charset);
    TKVRShapeList layer;
    try {
        const bool loaded = answer.ParseInto(layer);
        TKVRDataFields& table = *layer.Table();
        if (loaded != (table.RecordCount() > 0)) __builtin_trap();
        if (table.FieldCount() == 0 && (loaded || !answer.Text().startsWith(QLatin1String("No Data.\n\n"))))
            __builtin_trap();
        for (int i = 0; i < table.RecordCount(); ++i) {
            TKVRDataRecord* record = table.Records()->GetRecord(i);
            if (!record->Shape || record->CellCount() != table.FieldCount()) __builtin_trap();
        }
    } catch (const EXmlParseError&) {
        if (layer.Table()->FieldCount() != 0 || layer.ShapeCount() != 0) __builtin_trap();
        (void)answer.Text();
    }
    return 0;
}
