#pragma once
// Reads the small XML documents that web services exchange with us: the service
// descriptions and the answers to queries. The document is parsed once, with hard
// limits, into a light element tree; the readers then take elements by name in
// document order, each element taken once ("consumed"), as the description and
// answer readers expect.
//
// Everything here comes from the network and is untrusted: the parse refuses a
// document type declaration (no entity expansion at all), documents past a size
// limit and nesting past a depth limit, and ends every fault with
// EXmlParseError naming it.
#include "model/Exception.h"
#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QXmlStreamReader>
#include <memory>
#include <vector>

OSTREL_DECLARE_ERROR(EXmlParseError, Exception)

// True when the document holds nothing but XML white space (an empty answer).
bool IsBlankXml(const QByteArray& text);
// The charset parameter of an HTTP Content-Type ("text/xml; charset=ISO-8859-1"),
// or empty.
QString CharsetOfContentType(const QString& contentType);
// The encoding an XML document's bytes are read in: a byte-order mark, else the
// transport's charset (when it names an encoding we know), else the declaration's
// encoding, else UTF-8. Empty for UTF-8 without a byte-order mark.
QString XmlEncodingOf(const QByteArray& bytes, const QString& charset = {});
// The bytes as the XML reader is to see them: the same bytes when the reader's own
// detection (byte-order mark, declaration) gives the right encoding, else the text
// recoded to UTF-8 with the declaration's encoding dropped.
QByteArray XmlBytesInCharset(const QByteArray& bytes, const QString& charset);
// The whole document as text, decoded as XmlEncodingOf says (for showing it).
QString DecodeXmlText(const QByteArray& bytes, const QString& charset = {});

// A QXmlStreamReader over bytes with the limits of this reader: no document type
// declaration, nesting at most `maxDepth` deep. Next() throws EXmlParseError
// naming the fault (malformed, cut off, DTD, too deep) and returns false once the
// document has ended. The bytes are read through a buffer in small pieces, so the
// reader never holds a decoded copy of the whole document.
class TXmlLimitedReader {
public:
    TXmlLimitedReader(const QByteArray& bytes, int maxDepth);
    TXmlLimitedReader(const TXmlLimitedReader&) = delete;
    TXmlLimitedReader& operator=(const TXmlLimitedReader&) = delete;
    bool Next();
    QXmlStreamReader::TokenType Token() const { return m_token; }
    // Elements open, counting the one just started (and no longer the one just ended).
    int Depth() const { return m_depth; }
    QXmlStreamReader& Reader() { return m_reader; }
    bool HasDeclaration() const { return m_hasDeclaration; }

private:
    [[noreturn]] void Fail();
    QBuffer m_buffer;
    QXmlStreamReader m_reader;
    QXmlStreamReader::TokenType m_token = QXmlStreamReader::NoToken;
    int m_maxDepth;
    int m_depth = 0;
    bool m_hasDeclaration = false;
};

// One element of a parsed document.
struct TXmlNode {
    QString Name;
    QString Text;            // character data, CDATA kept verbatim, trimmed at both ends
    TXmlNode* Parent = nullptr;
    bool Consumed = false;   // taken by GetElement (and with it every descendant)
    std::vector<std::unique_ptr<TXmlNode>> Children;
    // First child element of the name (exact match), or null.
    const TXmlNode* Child(const QString& name) const;
};

// A parsed document (what the line-oriented reader called its lines).
class TXmlLines {
public:
    TXmlLines();
    ~TXmlLines();
    TXmlLines(TXmlLines&&) noexcept;
    TXmlLines& operator=(TXmlLines&&) noexcept;
    // True when nothing was parsed (an empty or blank text).
    bool IsEmpty() const { return m_root->Children.empty(); }
    // True when the text began with an XML declaration.
    bool HasDeclaration() const { return m_hasDeclaration; }
    const TXmlNode& Root() const { return *m_root; }
    void Clear();

private:
    friend class TXmlElementParse;
    std::unique_ptr<TXmlNode> m_root;
    bool m_hasDeclaration = false;
    QHash<QString, std::vector<TXmlNode*>> m_byName; // document order
    QHash<QString, size_t> m_cursor;                 // first index not yet consumed
};

class TXmlElementParse {
public:
    static constexpr qint64 DescriptionLimit = qint64(1) << 20; // 1 MiB
    static constexpr qint64 AnswerLimit = qint64(64) << 20;     // 64 MiB
    static constexpr int MaxDepth = 64;

    // Parses a document into lines; throws EXmlParseError on a malformed, oversized,
    // too deeply nested document or one with a DTD. A blank text gives empty lines.
    void Normalize(TXmlLines& lines, const QByteArray& text, qint64 limit = DescriptionLimit) const;
    void Normalize(TXmlLines& lines, const QString& text, qint64 limit = DescriptionLimit) const;

    // Text of the first element `name` not taken yet; the element (with its content)
    // is taken. A leaf element gives its trimmed text (entities decoded, CDATA
    // verbatim); an element with child elements gives them as an XML fragment that
    // GetValue reads back. Missing: empty.
    QString GetElement(const QString& name, TXmlLines& lines) const;
    // GetElement applied to a fragment returned by GetElement.
    QString GetValue(const QString& text, const QString& name) const;
    // GetValue as an integer; 0 when missing or no number.
    int GetInteger(const QString& text, const QString& name) const;
    // True while an element `name` not taken yet remains.
    bool HasElement(const QString& name, const TXmlLines& lines) const;

    // The first element `name` not yet taken, marked taken; null when none.
    TXmlNode* TakeElement(const QString& name, TXmlLines& lines) const;

private:
    void Parse(TXmlLines& lines, const QByteArray& text, qint64 limit, bool fragment) const;
    void ParseTree(TXmlLines& lines, const QByteArray& text, qint64 limit, bool fragment) const;
};
