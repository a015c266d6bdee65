#include "app/XmlElementParse.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

const TXmlNode* TXmlNode::Child(const QString& name) const {
    for (const auto& child : Children)
        if (child->Name == name) return child.get();
    return nullptr;
}

TXmlLines::TXmlLines() : m_root(std::make_unique<TXmlNode>()) {}
TXmlLines::~TXmlLines() = default;
TXmlLines::TXmlLines(TXmlLines&&) noexcept = default;
TXmlLines& TXmlLines::operator=(TXmlLines&&) noexcept = default;

void TXmlLines::Clear() {
    m_root = std::make_unique<TXmlNode>();
    m_hasDeclaration = false;
    m_byName.clear();
    m_cursor.clear();
}

namespace {

// An element is free when neither it nor any ancestor has been taken.
bool IsFree(const TXmlNode* node) {
    for (; node; node = node->Parent)
        if (node->Consumed) return false;
    return true;
}

void WriteChildren(QXmlStreamWriter& writer, const TXmlNode& node) {
    for (const auto& child : node.Children) {
        writer.writeStartElement(child->Name);
        if (child->Children.empty())
            writer.writeCharacters(child->Text);
        else
            WriteChildren(writer, *child);
        writer.writeEndElement();
    }
}

const QString FragmentRoot = QStringLiteral("xml-fragment");

} // namespace

void TXmlElementParse::Parse(TXmlLines& lines, const QByteArray& text, qint64 limit,
                             bool fragment) const {
    try {
        ParseTree(lines, text, limit, fragment);
    } catch (...) {
        lines.Clear(); // nothing half-read is left behind
        throw;
    }
}

void TXmlElementParse::ParseTree(TXmlLines& lines, const QByteArray& text, qint64 limit,
                                 bool fragment) const {
    lines.Clear();
    if (text.size() > limit)
        throw EXmlParseError(QStringLiteral("The XML document is larger than %1 bytes.").arg(limit));
    if (text.trimmed().isEmpty()) return;
    // Each element costs far more memory than its bytes; bound their number too.
    const qint64 maxElements = std::max<qint64>(limit / 16, 1024);
    qint64 elements = 0;

    QXmlStreamReader reader(text);
    TXmlNode* current = lines.m_root.get();
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            lines.m_hasDeclaration = !reader.documentVersion().isEmpty();
            break;
        case QXmlStreamReader::DTD:
            throw EXmlParseError(QStringLiteral(
                "The XML document holds a document type declaration, which is not accepted."));
        case QXmlStreamReader::StartElement: {
            if (++depth > MaxDepth)
                throw EXmlParseError(QStringLiteral("The XML document is nested deeper than %1 elements.")
                                         .arg(MaxDepth));
            if (++elements > maxElements)
                throw EXmlParseError(QStringLiteral("The XML document holds more than %1 elements.")
                                         .arg(maxElements));
            const QString name = reader.name().toString();
            if (fragment && depth == 1 && name == FragmentRoot) break; // the wrapper
            auto it = lines.m_byName.find(name);
            if (it == lines.m_byName.end()) it = lines.m_byName.insert(name, {});
            auto node = std::make_unique<TXmlNode>();
            node->Name = it.key(); // shares the key's text
            node->Parent = current;
            it->push_back(node.get());
            current->Children.push_back(std::move(node));
            current = current->Children.back().get();
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            if (fragment && depth == 0) break;
            current->Text = current->Text.trimmed();
            current = current->Parent;
            break;
        case QXmlStreamReader::Characters:
            if (current != lines.m_root.get()) current->Text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        const QString what = reader.error() == QXmlStreamReader::PrematureEndOfDocumentError
                                 ? QStringLiteral("The XML document ends too early")
                                 : QStringLiteral("The XML document is not well-formed");
        throw EXmlParseError(QStringLiteral("%1 (line %2, column %3): %4")
                                 .arg(what)
                                 .arg(reader.lineNumber())
                                 .arg(reader.columnNumber())
                                 .arg(reader.errorString()));
    }
}

void TXmlElementParse::Normalize(TXmlLines& lines, const QByteArray& text, qint64 limit) const {
    Parse(lines, text, limit, false);
}

void TXmlElementParse::Normalize(TXmlLines& lines, const QString& text, qint64 limit) const {
    if (text.size() > limit)
        throw EXmlParseError(QStringLiteral("The XML document is larger than %1 bytes.").arg(limit));
    // Drop the declaration's encoding: the text is already decoded.
    QString body = text;
    if (body.trimmed().startsWith(QLatin1String("<?xml"))) {
        const qsizetype start = body.indexOf(QLatin1String("<?xml"));
        const qsizetype end = body.indexOf(QLatin1String("?>"), start);
        if (end > start) body.replace(start, end + 2 - start, QStringLiteral("<?xml version=\"1.0\"?>"));
    }
    Parse(lines, body.toUtf8(), limit * 4, false);
}

TXmlNode* TXmlElementParse::TakeElement(const QString& name, TXmlLines& lines) const {
    auto it = lines.m_byName.find(name);
    if (it == lines.m_byName.end()) return nullptr;
    size_t& cursor = lines.m_cursor[name];
    while (cursor < it->size()) {
        TXmlNode* node = (*it)[cursor++];
        if (IsFree(node)) {
            node->Consumed = true;
            return node;
        }
    }
    return nullptr;
}

QString TXmlElementParse::GetElement(const QString& name, TXmlLines& lines) const {
    const TXmlNode* node = TakeElement(name, lines);
    if (!node) return {};
    if (node->Children.empty()) return node->Text;
    QString fragment;
    QXmlStreamWriter writer(&fragment);
    WriteChildren(writer, *node);
    return fragment;
}

QString TXmlElementParse::GetValue(const QString& text, const QString& name) const {
    if (text.isEmpty()) return {};
    TXmlLines lines;
    try {
        Parse(lines, (QLatin1Char('<') + FragmentRoot + QLatin1Char('>') + text + QLatin1String("</") +
                      FragmentRoot + QLatin1Char('>'))
                         .toUtf8(),
              AnswerLimit, true);
    } catch (const EXmlParseError&) {
        return {}; // a plain text holds no elements
    }
    return GetElement(name, lines);
}

int TXmlElementParse::GetInteger(const QString& text, const QString& name) const {
    bool ok = false;
    const int value = GetValue(text, name).toInt(&ok);
    return ok ? value : 0;
}

bool TXmlElementParse::HasElement(const QString& name, const TXmlLines& lines) const {
    auto it = lines.m_byName.constFind(name);
    if (it == lines.m_byName.constEnd()) return false;
    const size_t cursor = lines.m_cursor.value(name, 0);
    for (size_t i = cursor; i < it->size(); ++i)
        if (IsFree((*it)[i])) return true;
    return false;
}
