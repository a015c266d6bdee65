#include "app/WebServiceDataXML.h"

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

void TWebServiceDataXML::SetAnswer(const QByteArray& answer) {
    m_text = QString::fromUtf8(answer);
    m_parse.Normalize(m_lines, answer, TXmlElementParse::AnswerLimit);
}

bool TWebServiceDataXML::ParseInto(TKVRShapeList& layer) {
    TKVRDataFields& table = *layer.Table();
    table.ClearFields();
    if (const TXmlNode* fields = m_parse.TakeElement(QStringLiteral("fields"), m_lines)) {
        TKVRDataField* last = nullptr;
        for (const auto& child : fields->Children) {
            if (child->Name == QLatin1String("caption")) {
                last = nullptr;
                const QString name = child->Text;
                if (name.isEmpty() || table.FieldByName(name)) continue;
                last = table.NewField();
                last->SetName(name);
            } else if (child->Name == QLatin1String("fieldtype") && last) {
                last->SetTypeByName(child->Text);
                last = nullptr;
            }
        }
    }
    if (table.FieldCount() == 0) {
        m_text = QStringLiteral("No Data.\n\n") + m_text;
        return false;
    }
    const TXmlNode* rows = m_parse.TakeElement(QStringLiteral("records"), m_lines);
    QString rowName = QStringLiteral("record");
    if (!rows) {
        rows = m_parse.TakeElement(QStringLiteral("table"), m_lines);
        rowName = QStringLiteral("tr");
    }
    if (!rows) return false;
    const int columns = table.FieldCount();
    for (const auto& row : rows->Children) {
        if (row->Name != rowName) continue;
        auto* shape = new TKVRPointShape(&layer);
        TKVRDataRecord* record = shape->Record();
        for (int j = 0; j < columns; ++j) {
            const TKVRDataField* field = table.Fields(j);
            const TXmlNode* cell = row->Child(field->Name());
            table.SetRecordValue(field->Name(), cell ? cell->Text : QString(), record);
        }
    }
    return table.RecordCount() > 0;
}
