/*
 * Reads XML into a tree of named nodes and hands elements out by name, each at most once. Bytes
 * pass through TXmlLimitedReader, which enforces the nesting limit and refuses document types,
 * into ParseTree, which builds the tree and an index from name to nodes in document order.
 * TakeElement walks that index with one cursor per name and marks what it returns, so reading
 * changes the TXmlLines object. Separate helpers settle which encoding a received text has and can
 * recode it before parsing.
 */
#include "app/XmlElementParse.h"

#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

// Looks at direct children only and returns the first match; the name is case-sensitive. The node
// stays owned by its parent.
const TXmlNode* TXmlNode::Child(const QString& name) const {
    for (const auto& child : Children)
        if (child->Name == name) return child.get();
    return nullptr;
}

// The root is a nameless node above the document's top element, so parsing can always append to a
// current node.
TXmlLines::TXmlLines() : m_root(std::make_unique<TXmlNode>()) {}
TXmlLines::~TXmlLines() = default;
// Nodes live on the heap, so the pointers in the index stay valid after a move. The source is left
// without a root until Clear gives it a new one.
TXmlLines::TXmlLines(TXmlLines&&) noexcept = default;
TXmlLines& TXmlLines::operator=(TXmlLines&&) noexcept = default;

void TXmlLines::Clear() {
    m_root = std::make_unique<TXmlNode>();
    m_hasDeclaration = false;
    // The index points into the old tree, so it has to be emptied together with it.
    m_byName.clear();
    m_cursor.clear();
}

namespace {

// The canonical name of an encoding ("latin1" and "ISO-8859-1" give the same), or
// empty when it is unknown.
QString CanonicalEncoding(const QString& name) {
    if (name.trimmed().isEmpty()) return {};
    const QStringDecoder decoder(name.trimmed().toLatin1().constData());
    return decoder.isValid() ? QString::fromLatin1(decoder.name()) : QString();
}

// The encoding a byte-order mark names, or empty.
QString BomEncoding(const QByteArray& bytes) {
    // Called without an expected first character, this detects only byte-order marks.
    const auto encoding = QStringConverter::encodingForData(bytes);
    return encoding ? QString::fromLatin1(QStringConverter::nameForEncoding(*encoding)) : QString();
}

// The encoding the XML reader settles on by itself: the declaration's, else the
// one the first bytes show (a byte-order mark, or "<" in UTF-16 or UTF-32), else
// UTF-8. Empty when the declaration names an encoding we do not know.
QString ReaderEncoding(const QByteArray& bytes) {
    // Only the first token is read, so a short head of the data is enough and the cut at its end
    // does no harm.
    QXmlStreamReader head(bytes.left(1024));
    head.readNext(); // the declaration, when there is one
    if (!head.documentEncoding().isEmpty()) return CanonicalEncoding(head.documentEncoding().toString());
    const auto encoding = QStringConverter::encodingForData(bytes, char16_t('<'));
    return QString::fromLatin1(QStringConverter::nameForEncoding(encoding ? *encoding : QStringConverter::Utf8));
}

// Removes the encoding pseudo-attribute from the XML declaration at the start of
// a UTF-8 text (the text has been recoded, so it no longer holds).
void DropDeclaredEncoding(QByteArray& text) {
    if (!text.startsWith("<?xml")) return;
    const qsizetype end = text.indexOf("?>");
    if (end < 0) return;
    const qsizetype key = text.indexOf("encoding", 5);
    if (key < 0 || key > end) return;
    // Steps back over the blanks before the attribute so they go too: <?xml version="1.0"
    // encoding="latin1"?> becomes <?xml version="1.0"?>.
    qsizetype from = key;
    while (from > 5 && QChar::isSpace(uchar(text[from - 1]))) --from;
    qsizetype at = key + 8;
    while (at < end && text[at] != '"' && text[at] != '\'') ++at;
    if (at >= end) return;
    // The closing quote must be of the same kind as the opening one, and must lie inside the
    // declaration.
    const qsizetype close = text.indexOf(text[at], at + 1);
    if (close < 0 || close > end) return;
    text.remove(from, close + 1 - from);
}

// An element is free when neither it nor any ancestor has been taken.
bool IsFree(const TXmlNode* node) {
    // Taking an element thereby takes its whole subtree, but taking a child leaves its parent
    // free.
    for (; node; node = node->Parent)
        if (node->Consumed) return false;
    return true;
}

// Writes the content of the node without its own tag. Text standing beside child elements is
// dropped, and leaf text is escaped again by the writer. The recursion goes no deeper than the
// parsed tree.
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

// GetValue wraps text in this element, and ParseTree recognises it by the same name.
const QString FragmentRoot = QStringLiteral("xml-fragment");

} // namespace

bool IsBlankXml(const QByteArray& text) {
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

QString CharsetOfContentType(const QString& contentType) {
    const QStringList parts = contentType.split(QLatin1Char(';'));
    // Part 0 is the media type and is skipped; text/xml; Charset="utf-8" gives utf-8.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0 || part.left(eq).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0)
            continue;
        QString value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

// A byte-order mark outranks the given charset, which outranks the document's own declaration. An
// unknown name counts as missing, so the next source is tried.
QString XmlEncodingOf(const QByteArray& bytes, const QString& charset) {
    QString encoding = BomEncoding(bytes);
    if (encoding.isEmpty()) encoding = CanonicalEncoding(charset);
    if (encoding.isEmpty()) encoding = ReaderEncoding(bytes);
    return encoding.isEmpty() ? QStringLiteral("UTF-8") : encoding;
}

QByteArray XmlBytesInCharset(const QByteArray& bytes, const QString& charset) {
    if (charset.isEmpty()) return bytes;
    const QString wanted = XmlEncodingOf(bytes, charset);
    // Recoding is needed only when the reader would choose differently: a Latin-1 charset on a
    // document without declaration or mark would otherwise be read as UTF-8.
    if (wanted.compare(ReaderEncoding(bytes), Qt::CaseInsensitive) == 0) return bytes;
    // Recode piece by piece (the decoder keeps a character cut between pieces).
    QStringDecoder decoder(wanted.toLatin1().constData());
    QByteArray utf8;
    utf8.reserve(bytes.size() + bytes.size() / 8);
    // Pieces of 1 MiB keep the UTF-16 intermediate small for long answers.
    constexpr qsizetype piece = qsizetype(1) << 20;
    const QByteArrayView all(bytes);
    for (qsizetype at = 0; at < all.size(); at += piece)
        utf8 += QString(decoder.decode(all.sliced(at, std::min(piece, all.size() - at)))).toUtf8();
    // Left in place, the old declaration would make the reader decode the new UTF-8 bytes with the
    // former encoding.
    DropDeclaredEncoding(utf8);
    return utf8;
}

QString DecodeXmlText(const QByteArray& bytes, const QString& charset) {
    QStringDecoder decoder(XmlEncodingOf(bytes, charset).toLatin1().constData());
    if (!decoder.isValid()) return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

TXmlLimitedReader::TXmlLimitedReader(const QByteArray& bytes, int maxDepth) : m_maxDepth(maxDepth) {
    m_buffer.setData(bytes); // shares the bytes, no copy
    m_buffer.open(QIODevice::ReadOnly);
    m_reader.setDevice(&m_buffer);
}

// Advances one token and returns false only at the proper end of the document; errors are thrown,
// so a caller's loop needs no check of its own.
bool TXmlLimitedReader::Next() {
    if (m_reader.atEnd()) {
        if (m_reader.hasError()) Fail();
        return false;
    }
    m_token = m_reader.readNext();
    switch (m_token) {
    case QXmlStreamReader::StartDocument:
        m_hasDeclaration = !m_reader.documentVersion().isEmpty();
        break;
    // Entities are declared in a document type, so refusing it also rules out entity expansion.
    case QXmlStreamReader::DTD:
        throw EXmlParseError(QStringLiteral(
            "The XML document holds a document type declaration, which is not accepted."));
    case QXmlStreamReader::StartElement:
        // The outermost element has depth 1; with a limit of 100, the hundredth level passes and
        // the next one throws.
        if (++m_depth > m_maxDepth)
            throw EXmlParseError(
                QStringLiteral("The XML document is nested deeper than %1 elements.").arg(m_maxDepth));
        break;
    case QXmlStreamReader::EndElement:
        // Lowered before the token is handed out, so callers see depth 0 at the end tag of the
        // outermost element.
        --m_depth;
        break;
    case QXmlStreamReader::Invalid:
        // Fail throws in every case, so control does not run on into the default branch.
        Fail();
    default:
        break;
    }
    return true;
}

void TXmlLimitedReader::Fail() {
    const QString what = m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError
                             ? QStringLiteral("The XML document ends too early")
                             : QStringLiteral("The XML document is not well-formed");
    throw EXmlParseError(QStringLiteral("%1 (line %2, column %3): %4")
                             .arg(what)
                             .arg(m_reader.lineNumber())
                             .arg(m_reader.columnNumber())
                             .arg(m_reader.errorString()));
}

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
    // Blank input is no error and leaves an empty tree, though the reader would reject it.
    if (IsBlankXml(text)) return;
    // Each element costs far more memory than its bytes; bound their number too.
    const qint64 maxElements = std::max<qint64>(limit / 16, 1024);
    qint64 elements = 0;

    TXmlLimitedReader xml(text, MaxDepth);
    QXmlStreamReader& reader = xml.Reader();
    TXmlNode* current = lines.m_root.get();
    while (xml.Next()) {
        switch (xml.Token()) {
        case QXmlStreamReader::StartElement: {
            if (++elements > maxElements)
                throw EXmlParseError(QStringLiteral("The XML document holds more than %1 elements.")
                                         .arg(maxElements));
            // The local name without its prefix, so soap:Body is found as "Body".
            const QString name = reader.name().toString();
            // The wrapper gets no node, so its children hang directly under the root.
            if (fragment && xml.Depth() == 1 && name == FragmentRoot) break; // the wrapper
            auto it = lines.m_byName.find(name);
            if (it == lines.m_byName.end()) it = lines.m_byName.insert(name, {});
            auto node = std::make_unique<TXmlNode>();
            node->Name = it.key(); // shares the key's text
            node->Parent = current;
            // Appended at the start tag, which keeps each list in document order, as TakeElement
            // expects.
            it->push_back(node.get());
            current->Children.push_back(std::move(node));
            current = current->Children.back().get();
            break;
        }
        case QXmlStreamReader::EndElement:
            // Counterpart of the skipped wrapper: current is already the root here, and stepping
            // to its parent would give null.
            if (fragment && xml.Depth() == 0) break;
            // Text may arrive in several pieces, also around children, so it is trimmed only once
            // complete.
            current->Text = current->Text.trimmed();
            current = current->Parent;
            break;
        case QXmlStreamReader::Characters:
            // Text outside any stored element is discarded.
            if (current != lines.m_root.get()) current->Text += reader.text();
            break;
        default:
            break;
        }
    }
    lines.m_hasDeclaration = xml.HasDeclaration();
}

void TXmlElementParse::Normalize(TXmlLines& lines, const QByteArray& text, qint64 limit) const {
    Parse(lines, text, limit, false);
}

void TXmlElementParse::Normalize(TXmlLines& lines, const QString& text, qint64 limit) const {
    // Counts UTF-16 units here, not bytes.
    if (text.size() > limit)
        throw EXmlParseError(QStringLiteral("The XML document is larger than %1 bytes.").arg(limit));
    // Drop the declaration's encoding: the text is already decoded.
    QString body = text;
    if (body.trimmed().startsWith(QLatin1String("<?xml"))) {
        const qsizetype start = body.indexOf(QLatin1String("<?xml"));
        const qsizetype end = body.indexOf(QLatin1String("?>"), start);
        if (end > start) body.replace(start, end + 2 - start, QStringLiteral("<?xml version=\"1.0\"?>"));
    }
    // A UTF-16 unit takes at most three bytes in UTF-8, so four times the limit leaves room for a
    // text that passed the check above.
    Parse(lines, body.toUtf8(), limit * 4, false);
}

// With three free Item elements, successive calls return the first, second and third, then null.
// The node belongs to lines and is valid until that is cleared or parsed into again.
TXmlNode* TXmlElementParse::TakeElement(const QString& name, TXmlLines& lines) const {
    auto it = lines.m_byName.find(name);
    if (it == lines.m_byName.end()) return nullptr;
    size_t& cursor = lines.m_cursor[name];
    while (cursor < it->size()) {
        // The cursor also moves past nodes that are not free; marks are never taken back, so they
        // need no second look.
        TXmlNode* node = (*it)[cursor++];
        if (IsFree(node)) {
            node->Consumed = true;
            return node;
        }
    }
    return nullptr;
}

// A leaf gives its plain text, an element with children gives them as markup: <A><B>1</B></A>
// gives <B>1</B> for "A", which GetValue can search in turn. A missing and an empty element both
// give an empty string; HasElement, asked beforehand, tells them apart.
QString TXmlElementParse::GetElement(const QString& name, TXmlLines& lines) const {
    const TXmlNode* node = TakeElement(name, lines);
    if (!node) return {};
    if (node->Children.empty()) return node->Text;
    QString fragment;
    QXmlStreamWriter writer(&fragment);
    WriteChildren(writer, *node);
    return fragment;
}

// Parses into a temporary tree on each call, so nothing stays taken and repeated calls return the
// same first match at any depth.
QString TXmlElementParse::GetValue(const QString& text, const QString& name) const {
    if (text.isEmpty()) return {};
    TXmlLines lines;
    try {
        // The wrapper allows several top-level elements: "<A>1</A><B>2</B>" with "B" gives "2".
        Parse(lines, (QLatin1Char('<') + FragmentRoot + QLatin1Char('>') + text + QLatin1String("</") +
                      FragmentRoot + QLatin1Char('>'))
                         .toUtf8(),
              AnswerLimit, true);
    } catch (const EXmlParseError&) {
        return {}; // a plain text holds no elements
    }
    return GetElement(name, lines);
}

// A missing element, a text that is no number and a value beyond the int range all give 0, just
// like a real zero.
int TXmlElementParse::GetInteger(const QString& text, const QString& name) const {
    bool ok = false;
    const int value = GetValue(text, name).toInt(&ok);
    return ok ? value : 0;
}

bool TXmlElementParse::HasElement(const QString& name, const TXmlLines& lines) const {
    auto it = lines.m_byName.constFind(name);
    if (it == lines.m_byName.constEnd()) return false;
    // Starts where TakeElement would, but neither moves the cursor nor marks a node, so asking
    // does not change what the next call returns.
    const size_t cursor = lines.m_cursor.value(name, 0);
    for (size_t i = cursor; i < it->size(); ++i)
        if (IsFree((*it)[i])) return true;
    return false;
}
