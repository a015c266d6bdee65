#pragma once
// The record filter: compiles a formula such as
//   area > 100 and habitat = forest
// into postfix form and evaluates it for records of a table. Comparisons name a
// column on the left and a constant on the right; and, or and not take the whole
// rest of the formula as their right-hand side.
#include "model/DataFields.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

OSTREL_DECLARE_ERROR(EFilterError, Exception)

// Operator codes of the rewritten formula for >=, <= and <>.
inline constexpr char16_t kFilterGreaterEqual = 14;
inline constexpr char16_t kFilterLessEqual = 15;
inline constexpr char16_t kFilterNotEqual = 16;

struct TOperand {
    QVariant Value; // the operand's text
};

struct TPostfixItem {
    std::uint16_t Operator = 0; // 0 operand; an operator's character code; 256 + function index
    TOperand Operand;
};

struct TPostfix {
    int Count() const { return int(Items.size()); }
    std::vector<TPostfixItem> Items;
};

class TKVRFilter {
public:
    explicit TKVRFilter(TKVRRecords* Records = nullptr);
    ~TKVRFilter();

    // Forgets the compiled formula, keeps Text and compiles it (nothing for an
    // empty text). Throws EFilterError when it does not compile.
    void SetFormula(const QString& Text);
    const QString& Formula() const { return m_formulaText; }
    bool Compiled() const { return m_compiled; }
    // The rewritten text that was compiled.
    const QString& Rewritten() const { return m_rewritten; }
    const TPostfix& Postfix() const { return m_postfix; }
    const QStringList& Functions() const { return m_functions; }
    int FormulaCount() const { return m_compiled ? 1 : 0; }

    // True when Record passes; throws EFilterError("The formula list has an
    // error.") when nothing is compiled, and EFilterError on a conversion failure.
    bool Evaluate(TKVRDataRecord* Record);

    // The whole list at once, for a formula made only of comparisons of number
    // columns with numbers, joined by and, or and not: bit i of Passed is set
    // when All[i] passes, as Evaluate would decide it. False, with Passed
    // untouched, for any other formula. The numbers read from the cells are
    // kept for the next formula until a cell or the list changes.
    bool EvaluateList(const std::vector<TKVRDataRecord*>& All, std::vector<std::uint64_t>& Passed);

    // The rewriting applied before compiling (exposed for the filter dialog).
    static QString Rewrite(const QString& Text);

private:
    struct Node;
    struct Parser;
    enum class Logic : std::uint8_t { False, True, Null };
    Logic eval(int node, TKVRDataRecord* rec);
    Logic compare(const Node& n, TKVRDataRecord* rec);
    static Logic decide(char16_t op, int cmp);
    void resolve();
    bool resolveFor(const TKVRDataFields* table);
    struct ColumnKeys;
    bool numbersOnly(int node) const;
    const ColumnKeys& keysOf(const TKVRDataField& column, const std::vector<TKVRDataRecord*>& all);
    void evalList(int node, const std::vector<TKVRDataRecord*>& all, std::vector<std::uint64_t>& out);

    TKVRRecords* m_records = nullptr;
    bool m_compiled = false;
    QString m_formulaText;
    QString m_rewritten;
    QStringList m_functions{QStringLiteral("not")};
    TPostfix m_postfix;
    std::vector<Node> m_nodes;
    int m_root = -1;
    const TKVRDataFields* m_resolvedTable = nullptr;
    std::uint64_t m_resolvedVersion = ~std::uint64_t(0);
    // Numbers read from the cells of the list, per column, for EvaluateList.
    std::vector<std::unique_ptr<ColumnKeys>> m_keyColumns;
    std::vector<const TKVRDataRecord*> m_keyOrder; // the list they were read for
    const TKVRDataFields* m_keyTable = nullptr;
    std::uint64_t m_keyStructure = 0;
    std::uint64_t m_keyCells = 0;
};
