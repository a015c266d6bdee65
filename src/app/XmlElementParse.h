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
#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

OSTREL_DECLARE_ERROR(EXmlParseError, Exception)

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
