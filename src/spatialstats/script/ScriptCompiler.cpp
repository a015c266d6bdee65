// Lexer, parser and checker of the script language, and the statement and call
// nodes they build.
#include <QHash>
#include <QSet>

#include <cmath>
#include <limits>

#include "model/Exception.h"
#include "model/RandomGenerator.h"
#include "spatialstats/script/ScriptNodes.h"

namespace script {

bool IsArray(TType t) { return t == TType::IntArray || t == TType::RealArray || t == TType::BoolArray; }

TType ElementType(TType t) {
    switch (t) {
    case TType::IntArray: return TType::Integer;
    case TType::BoolArray: return TType::Boolean;
    case TType::RealArray: return TType::Real;
    default: return TType::Void;
    }
}

// The default stands for Real alone: Type refuses arrays of arrays before it gets here, and it
// never yields Void.
static TType ArrayOf(TType element) {
    switch (element) {
    case TType::Integer: return TType::IntArray;
    case TType::Boolean: return TType::BoolArray;
    default: return TType::RealArray;
    }
}

// Names for error messages. Void reads as "untyped", which is what Coerce reports when a procedure
// call is used as a value.
QString TypeName(TType t) {
    switch (t) {
    case TType::Integer: return QStringLiteral("Integer");
    case TType::Real: return QStringLiteral("Extended");
    case TType::Boolean: return QStringLiteral("Boolean");
    case TType::IntArray: return QStringLiteral("array of Integer");
    case TType::RealArray: return QStringLiteral("array of Double");
    case TType::BoolArray: return QStringLiteral("array of Boolean");
    default: return QStringLiteral("untyped");
    }
}

namespace {

// ---- Lexer ------------------------------------------------------------------------

enum class Tok : std::uint8_t { End, Ident, Int, Real, String, Sym };

struct Token {
    Tok Kind = Tok::End;
    QString Text;   // identifiers: as written; symbols: the symbol
    QString Key;    // identifiers: lower case
    std::int64_t I = 0;
    long double R = 0;
    int Line = 1, Column = 1;
};

// Thrown by Fail for the first error found, and turned into a return value by CompileProgram and
// ParseDeclaration, so it does not reach their callers.
struct CompileFailure {
    TCompileError E;
};

[[noreturn]] void Fail(int line, int col, const QString& text) { throw CompileFailure{{text, line, col}}; }

// Splits the whole source into tokens in one pass before parsing starts, so a lexical error is
// reported ahead of a syntax error, even one that stands earlier in the text. It keeps a reference
// to the source, which must outlive it.
class Lexer {
public:
    explicit Lexer(const QString& s) : m_s(s) {}
    std::vector<Token> Run() {
        std::vector<Token> out;
        for (;;) {
            SkipSpace();
            Token t;
            t.Line = m_line;
            t.Column = m_col;
            // The list ends with one End token, which has no text. The parser relies on it and
            // never steps past it.
            if (m_i >= m_s.size()) {
                out.push_back(t);
                return out;
            }
            const QChar c = m_s[m_i];
            if (c.isLetter() || c == u'_') {
                const qsizetype start = m_i;
                while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == u'_')) Advance();
                t.Kind = Tok::Ident;
                t.Text = m_s.mid(start, m_i - start);
                t.Key = t.Text.toLower();
            } else if (c.isDigit()) {
                Number(t);
            } else if (c == u'$') {
                Advance();
                const qsizetype start = m_i;
                while (m_i < m_s.size() && IsHex(m_s[m_i])) Advance();
                if (m_i == start) Fail(t.Line, t.Column, QStringLiteral("Invalid number"));
                bool ok = false;
                const quint64 v = m_s.mid(start, m_i - start).toULongLong(&ok, 16);
                // Hexadecimal constants must fit a signed 64-bit integer: $FF is 255 and
                // $7FFFFFFFFFFFFFFF is the largest accepted, while $8000000000000000 fits a
                // quint64 but is refused instead of turning negative.
                if (!ok || v > quint64(std::numeric_limits<std::int64_t>::max()))
                    Fail(t.Line, t.Column, QStringLiteral("Integer constant too large"));
                t.Kind = Tok::Int;
                t.I = std::int64_t(v);
            } else if (c == u'\'' || c == u'#') {
                Fail(t.Line, t.Column, QStringLiteral("Strings are not supported"));
            } else {
                t.Kind = Tok::Sym;
                static const char* const two[] = {":=", "<>", "<=", ">=", ".."};
                bool matched = false;
                // Tried before the single characters, since ":=" would otherwise come out as ":"
                // and "=". The bounds test covers a symbol that is the very last character of the
                // source.
                for (const char* s : two) {
                    if (m_i + 1 < m_s.size() && m_s[m_i] == QLatin1Char(s[0]) && m_s[m_i + 1] == QLatin1Char(s[1])) {
                        t.Text = QString::fromLatin1(s);
                        Advance();
                        Advance();
                        matched = true;
                        break;
                    }
                }
                if (!matched) {
                    static const QString one = QStringLiteral("+-*/=<>()[],;:.^@");
                    if (!one.contains(c)) Fail(t.Line, t.Column, QStringLiteral("Unknown character '%1'").arg(c));
                    t.Text = QString(c);
                    Advance();
                }
            }
            out.push_back(t);
        }
    }

private:
    static bool IsHex(QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); }
    // The only place where the position moves, so that line and column stay in step with it.
    // Callers must have checked that m_i is inside the text.
    void Advance() {
        if (m_s[m_i] == u'\n') {
            ++m_line;
            m_col = 1;
        } else {
            ++m_col;
        }
        ++m_i;
    }
    // Loops because blanks and comments can alternate. Comments do not nest: the first matching
    // closing mark ends one, whatever was opened inside it.
    void SkipSpace() {
        for (;;) {
            while (m_i < m_s.size() && m_s[m_i].isSpace()) Advance();
            if (m_i + 1 < m_s.size() && m_s[m_i] == u'/' && m_s[m_i + 1] == u'/') {
                while (m_i < m_s.size() && m_s[m_i] != u'\n') Advance();
            } else if (m_i < m_s.size() && m_s[m_i] == u'{') {
                // Remembered so that an unterminated comment is reported where it opens and not at
                // the end of the text.
                const int line = m_line, col = m_col;
                while (m_i < m_s.size() && m_s[m_i] != u'}') Advance();
                if (m_i >= m_s.size()) Fail(line, col, QStringLiteral("Unterminated comment"));
                Advance();
            } else if (m_i + 1 < m_s.size() && m_s[m_i] == u'(' && m_s[m_i + 1] == u'*') {
                const int line = m_line, col = m_col;
                // Both characters of the opening mark are passed first, so that the "*" in "(*)"
                // is not taken as part of a closing mark.
                Advance();
                Advance();
                while (m_i + 1 < m_s.size() && !(m_s[m_i] == u'*' && m_s[m_i + 1] == u')')) Advance();
                if (m_i + 1 >= m_s.size()) Fail(line, col, QStringLiteral("Unterminated comment"));
                Advance();
                Advance();
            } else {
                return;
            }
        }
    }
    void Number(Token& t) {
        const qsizetype start = m_i;
        while (m_i < m_s.size() && m_s[m_i].isDigit()) Advance();
        bool real = false;
        // "1..5" is a range, not a real.
        if (m_i + 1 < m_s.size() && m_s[m_i] == u'.' && m_s[m_i + 1].isDigit()) {
            real = true;
            Advance();
            while (m_i < m_s.size() && m_s[m_i].isDigit()) Advance();
        }
        // An "e" belongs to the number only when digits follow, with or without a sign: 1e-3 is a
        // real, while "1end" gives the integer 1 and then the word "end". j looks ahead without
        // moving the position.
        if (m_i < m_s.size() && (m_s[m_i] == u'e' || m_s[m_i] == u'E')) {
            qsizetype j = m_i + 1;
            if (j < m_s.size() && (m_s[j] == u'+' || m_s[j] == u'-')) ++j;
            if (j < m_s.size() && m_s[j].isDigit()) {
                real = true;
                while (m_i < j) Advance();
                while (m_i < m_s.size() && m_s[m_i].isDigit()) Advance();
            }
        }
        const QString text = m_s.mid(start, m_i - start);
        if (real) {
            t.Kind = Tok::Real;
            const QByteArray bytes = text.toLatin1();
            t.R = std::strtold(bytes.constData(), nullptr);
            if (!std::isfinite(t.R)) Fail(t.Line, t.Column, QStringLiteral("Real constant too large"));
        } else {
            bool ok = false;
            const qlonglong v = text.toLongLong(&ok, 10);
            if (!ok) Fail(t.Line, t.Column, QStringLiteral("Integer constant too large"));
            t.Kind = Tok::Int;
            t.I = v;
        }
    }
    const QString& m_s;
    qsizetype m_i = 0;
    int m_line = 1, m_col = 1;
};

// ---- Statement and call nodes --------------------------------------------------------

struct TEmpty : TStmt {
    // An empty statement still passes its position to Step, as the other simple statements do
    // before they act.
    TFlow Exec(TRunState& rs) override {
        rs.Step(Line, Column);
        return TFlow::Normal;
    }
};

// Assigns to a variable, an array element or a whole array, chosen by the type of Target; the
// parser has already made Value the same type. Value is evaluated before the target's cell is
// looked up, because a function called on the right may give the target array a new length and so
// replace the array that holds the cell.
struct TAssign : TStmt {
    TExprPtr Target, Value;
    // Points into Target and does not own it; null when the target is a plain variable. Statement
    // sets it, so the node type is tested once at compile time and not on each run.
    TIndex* Element = nullptr;  // Target as an element
    TFlow Exec(TRunState& rs) override {
        rs.Step(Line, Column);
        TArrayRef keep;
        switch (Target->Type) {
        case TType::Integer:
        case TType::Boolean: {
            const std::int64_t v = Value->Int(rs);
            if (Element) {
                std::int64_t i;
                Element->Quick(rs, i, keep)->I[std::size_t(i)] = v;
            } else {
                *Target->IntCell(rs, keep) = v;
            }
            break;
        }
        case TType::Real: {
            const long double v = Value->Real(rs);
            if (Element) {
                std::int64_t i;
                Element->Quick(rs, i, keep)->R[std::size_t(i)] = v;
            } else {
                *Target->RealCell(rs, keep) = v;
            }
            break;
        }
        default: {
            TArrayRef v = Value->Arr(rs);
            *Target->ArrCell(rs) = std::move(v);
            break;
        }
        }
        return TFlow::Normal;
    }
};

struct TExprStmt : TStmt {
    TExprPtr E;
    TFlow Exec(TRunState& rs) override {
        rs.Step(Line, Column);
        E->Discard(rs);
        return TFlow::Normal;
    }
};

struct TBlock : TStmt {
    std::vector<TStmtPtr> Body;
    TFlow Exec(TRunState& rs) override {
        // Break, Continue and Exit travel outward as return values: the first statement that does
        // not finish normally ends the block, and its flow is handed to the enclosing loop or
        // routine.
        for (const TStmtPtr& s : Body) {
            const TFlow f = s->Exec(rs);
            if (f != TFlow::Normal) return f;
        }
        return TFlow::Normal;
    }
};

struct TIf : TStmt {
    TExprPtr Cond;
    TStmtPtr Then, Else;
    TFlow Exec(TRunState& rs) override {
        rs.Step(Line, Column);
        if (Cond->Bool(rs)) return Then ? Then->Exec(rs) : TFlow::Normal;
        return Else ? Else->Exec(rs) : TFlow::Normal;
    }
};

// Arms are tried in source order and the first matching range wins, so with "1..5: A; 3: B" the
// value 3 runs A. Without a match the else part runs, if there is one.
struct TCase : TStmt {
    TExprPtr Selector;
    struct Arm {
        // Both ends are included; a single label n is stored as the pair (n, n).
        std::vector<std::pair<std::int64_t, std::int64_t>> Ranges;
        TStmtPtr Body;
    };
    std::vector<Arm> Arms;
    TStmtPtr Else;
    TFlow Exec(TRunState& rs) override {
        rs.Step(Line, Column);
        const std::int64_t v = Selector->Int(rs);
        for (Arm& a : Arms)
            for (const auto& r : a.Ranges)
                if (v >= r.first && v <= r.second) return a.Body ? a.Body->Exec(rs) : TFlow::Normal;
        return Else ? Else->Exec(rs) : TFlow::Normal;
    }
};

// Shared by the three loops to translate the flow of their body. Break is used up here and becomes
// Normal, Exit is passed on to the routine, and Continue needs no case of its own: it has already
// ended the body, so false lets the loop go on.
struct TLoopBody {
    // Runs the body once; true when the loop must end (break or exit).
    static bool Run(TStmt* body, TRunState& rs, TFlow& out) {
        if (!body) return false;
        const TFlow f = body->Exec(rs);
        if (f == TFlow::Break) {
            out = TFlow::Normal;
            return true;
        }
        if (f == TFlow::Exit) {
            out = TFlow::Exit;
            return true;
        }
        return false;
    }
};

// Both bounds are evaluated once, before the first pass. The count runs in k, and the variable
// only gets a copy at the start of each pass, so an assignment to it in the body does not change
// the number of passes. After a loop from 1 to 3 the variable holds 3; when the range is empty it
// is left untouched.
struct TFor : TStmt {
    TExprPtr Var, From, To;
    bool Down = false;
    TStmtPtr Body;
    TFlow Exec(TRunState& rs) override {
        rs.Step(Line, Column);
        const std::int64_t a = From->Int(rs), b = To->Int(rs);
        TFlow out = TFlow::Normal;
        if (Down ? a < b : a > b) return out;
        // No end test in the header: k is compared with b after the body and before it moves, so a
        // loop up to the largest 64-bit integer ends without overflowing k.
        for (std::int64_t k = a;; Down ? --k : ++k) {
            TArrayRef keep;
            *Var->IntCell(rs, keep) = k;
            rs.Step(Line, Column);
            if (TLoopBody::Run(Body.get(), rs, out)) return out;
            if (k == b) break;
        }
        return out;
    }
};

struct TWhile : TStmt {
    TExprPtr Cond;
    TStmtPtr Body;
    TFlow Exec(TRunState& rs) override {
        TFlow out = TFlow::Normal;
        // Step comes first in each round, so a loop whose condition stays true keeps passing it
        // even if its body does nothing.
        for (;;) {
            rs.Step(Line, Column);
            if (!Cond->Bool(rs)) return out;
            if (TLoopBody::Run(Body.get(), rs, out)) return out;
        }
    }
};

// The body comes before the test, so it runs at least once. After Continue, Run returns false and
// control falls to the condition, as it does after a normal pass.
struct TRepeat : TStmt {
    TExprPtr Cond;
    std::unique_ptr<TBlock> Body;
    TFlow Exec(TRunState& rs) override {
        TFlow out = TFlow::Normal;
        for (;;) {
            rs.Step(Line, Column);
            if (TLoopBody::Run(Body.get(), rs, out)) return out;
            if (Cond->Bool(rs)) return out;
        }
    }
};

struct TJump : TStmt {
    TFlow F;
    explicit TJump(TFlow f) : F(f) {}
    TFlow Exec(TRunState& rs) override {
        rs.Step(Line, Column);
        return F;
    }
};

// Target is the Result variable of the function, so the value lands in the same slot as with
// "Result := value", and TUserCall picks it up from the frame afterwards.
struct TExitValue : TStmt {  // Exit(value) in a function
    TExprPtr Target, Value;
    TFlow Exec(TRunState& rs) override {
        rs.Step(Line, Column);
        TArrayRef keep;
        if (Target->Type == TType::Real) *Target->RealCell(rs, keep) = Value->Real(rs);
        else if (IsArray(Target->Type)) *Target->ArrCell(rs) = Value->Arr(rs);
        else *Target->IntCell(rs, keep) = Value->Int(rs);
        return TFlow::Exit;
    }
};

// The amount is evaluated before the cell is fetched, as in TAssign. The sum goes to r first, so
// an overflow raises the error with the variable still at its old value. Inc(x, 5) takes 7 to 12;
// without an amount the step is 1.
struct TIncDec : TStmt {
    TExprPtr Target, Amount;
    bool Dec = false;
    TFlow Exec(TRunState& rs) override {
        rs.Step(Line, Column);
        const std::int64_t n = Amount ? Amount->Int(rs) : 1;
        TArrayRef keep;
        std::int64_t* cell = Target->IntCell(rs, keep);
        std::int64_t r;
        if (Dec ? __builtin_sub_overflow(*cell, n, &r) : __builtin_add_overflow(*cell, n, &r))
            TRunState::Fail("Integer overflow", Line, Column);
        *cell = r;
        return TFlow::Normal;
    }
};

// Builds a new array of the wanted length and copies the part both have in common: going from 5 to
// 3 items keeps the first three, from 2 to 4 keeps both old ones. The new array is complete before
// it replaces the old one, so a failure in NewArray leaves the variable as it was.
struct TSetLength : TStmt {
    TExprPtr Target, Length;
    TFlow Exec(TRunState& rs) override {
        rs.Step(Line, Column);
        const std::int64_t n = Length->Int(rs);
        TArrayRef* cell = Target->ArrCell(rs);
        TArrayRef fresh = rs.NewArray(ElementType(Target->Type), n, Line, Column);
        if (*cell) {
            const TArrayData& old = **cell;
            // Reals lie in R, while Integers and Booleans share I; the old and the new array have
            // the same element type because both follow from Target's type.
            if (fresh->Element == TType::Real)
                std::copy_n(old.R.begin(), std::min<std::size_t>(old.R.size(), fresh->R.size()), fresh->R.begin());
            else
                std::copy_n(old.I.begin(), std::min<std::size_t>(old.I.size(), fresh->I.size()), fresh->I.begin());
        }
        *cell = std::move(fresh);
        return TFlow::Normal;
    }
};

// A call of a routine of the script.
struct TUserCall : TExpr {
    // Not owned: the program holds the routine, whose address stays fixed. Its Body and SlotCount
    // may still be unset when this node is built, in a recursive call or after a forward
    // declaration, and are read only when the call runs.
    TRoutine* Routine = nullptr;
    std::vector<TExprPtr> Args;

    // Fills a new frame, makes it current for the body and then restores the caller's. Parameter i
    // lies in slot i, as laid out by RoutineDecl. The frame belongs to the caller of this method,
    // which reads the result slot after the body has run; it must not be resized once rs.Locals
    // points into it.
    void Call(TRunState& rs, std::vector<TSlot>& frame) {
        // Each script call also nests native calls, so the depth is limited to turn runaway
        // recursion into a script error.
        if (rs.Depth >= 1000) TRunState::Fail("Stack overflow", Line, Column);
        frame.resize(std::size_t(Routine->SlotCount));
        for (std::size_t i = 0; i < Args.size(); ++i) {
            TSlot& s = frame[i];
            TExpr* a = Args[i].get();
            const TType t = Routine->ParamTypes[i];
            // var and out parameters receive the address of the caller's cell, so writes in the
            // routine go straight to it. Keep goes along for a cell that lies inside an array.
            if (Routine->ParamKinds[i] == 2) {
                if (t == TType::Real) s.Ref = a->RealCell(rs, s.Keep);
                else if (IsArray(t)) s.Ref = a->ArrCell(rs);
                else s.Ref = a->IntCell(rs, s.Keep);
            } else if (t == TType::Real) {
                s.R = a->Real(rs);
            } else if (IsArray(t)) {
                s.A = a->Arr(rs);
            } else {
                s.I = a->Int(rs);
            }
        }
        // Switched only now, since the arguments above had to be evaluated with the caller's
        // variables still current.
        TSlot* savedLocals = rs.Locals;
        const int savedRoutine = rs.Routine;
        rs.Locals = frame.data();
        rs.Routine = Routine->Number;
        ++rs.Depth;
        // The returned flow is not needed: Exit has done its work by ending the body.
        Routine->Body->Exec(rs);
        // (On an error the routine stays current, so that the error names it.)
        --rs.Depth;
        rs.Locals = savedLocals;
        rs.Routine = savedRoutine;
    }
    // A procedure has no result slot and yields 0. For a function the value is copied out before
    // the frame goes away.
    std::int64_t Int(TRunState& rs) override {
        std::vector<TSlot> frame;
        Call(rs, frame);
        return Routine->ResultSlot >= 0 ? frame[std::size_t(Routine->ResultSlot)].I : 0;
    }
    bool Bool(TRunState& rs) override { return Int(rs) != 0; }
    long double Real(TRunState& rs) override {
        std::vector<TSlot> frame;
        Call(rs, frame);
        return frame[std::size_t(Routine->ResultSlot)].R;
    }
    TArrayRef Arr(TRunState& rs) override {
        std::vector<TSlot> frame;
        Call(rs, frame);
        return frame[std::size_t(Routine->ResultSlot)].A;
    }
};

// A call of a registered routine.
struct TNativeCallExpr : TExpr {
    // Points into the list of natives handed to CompileProgram, so that list must outlive the
    // program and must not be moved or reallocated while it is in use.
    const TScriptEngine::TNativeDecl* Decl = nullptr;
    std::vector<TExprPtr> Args;

    // Evaluates the arguments from left to right into slots, each in the field its declared type
    // uses, and hands them to the registered routine together with the place for its result.
    void Call(TRunState& rs, TSlot& result) {
        TSlot local[2];
        std::vector<TSlot> many;
        TSlot* args = local;
        if (Args.size() > 2) {
            many.resize(Args.size());
            args = many.data();
        }
        for (std::size_t i = 0; i < Args.size(); ++i) {
            const TType t = Decl->Params[i];
            if (t == TType::Real) args[i].R = Args[i]->Real(rs);
            else if (IsArray(t)) args[i].A = Args[i]->Arr(rs);
            else args[i].I = Args[i]->Int(rs);
        }
        TNativeCall call(rs.Engine, args, Decl->Params.data(), &result);
        // The exceptions caught here become run errors at the position of this call. A TRunError
        // passes unchanged, as it carries its own position, and bad_alloc must stand before
        // std::exception, from which it derives.
        try {
            Decl->Routine(call);
        } catch (const TRunError&) {
            throw;
        } catch (const Exception& e) {
            throw TRunError{e.Message(), Line, Column};
        } catch (const std::bad_alloc&) {
            TRunState::Fail("Out of memory", Line, Column);
        } catch (const std::exception& e) {
            throw TRunError{QString::fromLocal8Bit(e.what()), Line, Column};
        }
        if (Decl->Result == TType::Real) CheckedReal(result.R, Line, Column);
    }
    std::int64_t Int(TRunState& rs) override {
        TSlot r;
        Call(rs, r);
        return r.I;
    }
    bool Bool(TRunState& rs) override { return Int(rs) != 0; }
    long double Real(TRunState& rs) override {
        TSlot r;
        Call(rs, r);
        return r.R;
    }
};

// ---- Intrinsic routines ------------------------------------------------------------------

enum class TIntrinsicKind : std::uint8_t {
    // RandomInt has no name in the script: the parser turns Random into it when an argument is
    // given.
    Abs, Sqr, Sin, Cos, ArcTan, Pi, Power, Min, Max, Round, Trunc, Int, Frac, Odd, Random, RandomInt, Length, High, Low
};

// A built-in function. The parser has chosen K, counted and converted the operands and set Type.
// Int serves the integer and Boolean results and Real the real ones, so each switch lists only the
// kinds that belong to it.
struct TIntrinsic : TExpr {
    TIntrinsicKind K;
    TExprPtr A, B;
    bool Ints = false;  // integer form of Abs, Sqr, Min, Max

    // Converting an out-of-range value is undefined in C++, so the range is tested first: -2^63 is
    // allowed, 2^63 is not. NaN is tested separately to get its own message.
    static std::int64_t ToInt(long double v, int line, int col) {
        if (std::isnan(v)) TRunState::Fail("Invalid floating point operation", line, col);
        if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L)) TRunState::Fail("Integer overflow", line, col);
        return std::int64_t(v);
    }
    std::int64_t Int(TRunState& rs) override {
        switch (K) {
        case TIntrinsicKind::Abs: {
            const std::int64_t a = A->Int(rs);
            if (a == std::numeric_limits<std::int64_t>::min()) TRunState::Fail("Integer overflow", Line, Column);
            return a < 0 ? -a : a;
        }
        case TIntrinsicKind::Sqr: {
            const std::int64_t a = A->Int(rs);
            std::int64_t r;
            if (__builtin_mul_overflow(a, a, &r)) TRunState::Fail("Integer overflow", Line, Column);
            return r;
        }
        case TIntrinsicKind::Min: return std::min(A->Int(rs), B->Int(rs));
        case TIntrinsicKind::Max: return std::max(A->Int(rs), B->Int(rs));
        // Halves go to the even neighbour in the default rounding mode: Round(2.5) is 2 and
        // Round(3.5) is 4. Trunc cuts towards zero, so Trunc(-2.7) is -2.
        case TIntrinsicKind::Round: return ToInt(std::nearbyintl(A->Real(rs)), Line, Column);
        case TIntrinsicKind::Trunc: return ToInt(std::truncl(A->Real(rs)), Line, Column);
        // The bit test also works for negative numbers: -3 & 1 is 1, where -3 % 2 would be -1.
        case TIntrinsicKind::Odd: return (A->Int(rs) & 1) != 0;
        case TIntrinsicKind::RandomInt: {
            const std::int64_t n = A->Int(rs);
            // A bound of 0 or less gives 0 and takes nothing from the generator.
            return n <= 0 ? 0 : RandomGenerator::UniformInt(n);
        }
        case TIntrinsicKind::Length: {
            TArrayRef a = A->Arr(rs);
            return a ? a->Length() : 0;
        }
        case TIntrinsicKind::High: {
            TArrayRef a = A->Arr(rs);
            // This is -1 for an empty or unset array, so "for i := 0 to High(a)" makes no pass.
            return (a ? a->Length() : 0) - 1;
        }
        case TIntrinsicKind::Low: return 0;
        default: return 0;
        }
    }
    bool Bool(TRunState& rs) override { return Int(rs) != 0; }
    long double Real(TRunState& rs) override {
        // The integer forms go through Int to keep its exact arithmetic and overflow errors, and
        // are widened only afterwards.
        if (Ints) return (long double)Int(rs);
        switch (K) {
        case TIntrinsicKind::Abs: return std::fabs(A->Real(rs));
        case TIntrinsicKind::Sqr: {
            const long double a = A->Real(rs);
            return CheckedReal(a * a, Line, Column);
        }
        case TIntrinsicKind::Sin: return CheckedReal(std::sin(A->Real(rs)), Line, Column);
        case TIntrinsicKind::Cos: return CheckedReal(std::cos(A->Real(rs)), Line, Column);
        case TIntrinsicKind::ArcTan: return std::atan(A->Real(rs));
        case TIntrinsicKind::Pi: return std::acos(-1.0L);
        case TIntrinsicKind::Power: {
            const long double a = A->Real(rs), b = B->Real(rs);
            if (a == 0 && b < 0) TRunState::Fail("Division by zero", Line, Column);
            return CheckedReal(std::pow(a, b), Line, Column);
        }
        case TIntrinsicKind::Min: return std::min(A->Real(rs), B->Real(rs));
        case TIntrinsicKind::Max: return std::max(A->Real(rs), B->Real(rs));
        case TIntrinsicKind::Int: return std::truncl(A->Real(rs));
        case TIntrinsicKind::Frac: {
            const long double a = A->Real(rs);
            // Keeps the sign of the operand: Frac(-2.75) is -0.75.
            return a - std::truncl(a);
        }
        case TIntrinsicKind::Random: return RandomGenerator::Uniform();
        default: return (long double)Int(rs);
        }
    }
};

// ---- Parser and checker ------------------------------------------------------------------

struct Symbol {
    enum Kind { kVar, kConst, kRoutine } K = kVar;
    TType Type = TType::Void;
    int Slot = 0;
    bool Global = false;
    bool ByRef = false;
    bool ReadOnly = false;  // const parameters
    std::int64_t I = 0;     // constants
    long double R = 0;
    TRoutine* Routine = nullptr;
};

// Recursive descent in a single pass: the methods read their construct from the token list, check
// the types and return finished nodes. A name must therefore be declared before its use, with
// "forward" for routines that call each other. m_p stands on the first unread token between
// methods, and the first error ends the work by exception, after which the parser is not used
// again.
class Parser {
public:
    Parser(std::vector<Token> tokens, const std::vector<TScriptEngine::TNativeDecl>* natives)
        : m_t(std::move(tokens)), m_natives(natives) {
        // The keys must be lower case to match Token::Key. If a name is registered twice, the
        // later entry wins. ParseDeclaration passes no natives at all.
        if (m_natives)
            for (std::size_t i = 0; i < m_natives->size(); ++i) m_nativeIndex.insert((*m_natives)[i].Key, int(i));
    }

    std::unique_ptr<TScriptEngine::TProgram> Program() {
        m_program = std::make_unique<TScriptEngine::TProgram>();
        if (IsKey("program")) {
            Next();
            ExpectIdent();
            Expect(";");
        }
        // Declaration sections may come in any order and repeat; the first word that opens none of
        // them ends the loop and must start the main block.
        for (;;) {
            if (IsKey("const")) ConstSection(true);
            else if (IsKey("var")) VarSection(true);
            else if (IsKey("procedure") || IsKey("function")) RoutineDecl();
            else if (IsKey("uses")) CheckRefused(Cur());
            else if (IsKey("type")) Fail(Cur().Line, Cur().Column, QStringLiteral("Type declarations are not supported"));
            else break;
        }
        if (IsKey("end")) {  // "end." alone: an empty program
            Next();
            Expect(".");
            m_program->Main = std::make_unique<TBlock>();
        } else {
            if (!IsKey("begin")) Refuse(QStringLiteral("'BEGIN' expected"));
            m_program->Main = Compound();
            Expect(".");
        }
        // Tested only at the end, because the body of a forward routine may stand anywhere among
        // the later declarations.
        for (const auto& r : m_program->Routines)
            if (!r->Body) Fail(r->Line, r->Column, QStringLiteral("Unsatisfied forward declaration '%1'").arg(r->Name));
        m_program->GlobalTypes = m_globalTypes;
        // Tokens after the final "." are not read. The program moves out, so a Parser serves for
        // one compilation.
        return std::move(m_program);
    }

    // A routine heading on its own, for registration.
    bool Declaration(TScriptEngine::TNativeDecl& decl) {
        // False means that the text is no heading that can be registered; a syntax error throws
        // instead, and ParseDeclaration turns that into false too. "function Dist(a, b: Double):
        // Double;" gives two Real parameters of kind 0 and a Real result.
        if (!IsKey("procedure") && !IsKey("function")) return false;
        const bool function = IsKey("function");
        Next();
        decl.Name = ExpectIdent().Text;
        decl.Key = decl.Name.toLower();
        std::vector<std::pair<QString, TType>> params;
        std::vector<int> kinds;
        Params(params, kinds);
        for (int k : kinds)
            if (k == 2) return false;  // natives take no var parameters
        decl.Params.clear();
        for (const auto& p : params) decl.Params.push_back(p.second);
        decl.ParamKinds = kinds;
        decl.Result = TType::Void;
        if (function) {
            Expect(":");
            decl.Result = Type();
            // TNativeCallExpr has no Arr method, so a native cannot return an array.
            if (IsArray(decl.Result)) return false;
        }
        if (IsSym(";")) Next();
        return Cur().Kind == Tok::End;
    }

private:
    // ---- tokens
    const Token& Cur() const { return m_t[m_p]; }
    // Clamped to the last token, so looking ahead near the end yields End.
    const Token& Peek(int k = 1) const { return m_t[std::min(m_p + std::size_t(k), m_t.size() - 1)]; }
    void Next() {
        // Stays on End once it is reached, so Cur is valid however often this is called.
        if (m_p + 1 < m_t.size()) ++m_p;
    }
    bool IsKey(const char* k) const { return Cur().Kind == Tok::Ident && Cur().Key == QLatin1String(k); }
    bool IsSym(const char* s) const { return Cur().Kind == Tok::Sym && Cur().Text == QLatin1String(s); }
    [[noreturn]] void Refuse(const QString& text) const { Fail(Cur().Line, Cur().Column, text); }
    QString Found() const {
        if (Cur().Kind == Tok::End) return QStringLiteral("end of file");
        return QStringLiteral("'%1'").arg(Cur().Kind == Tok::Int ? QString::number(Cur().I)
                                          : Cur().Kind == Tok::Real ? QStringLiteral("number")
                                                                    : Cur().Text);
    }
    void Expect(const char* s) {
        if (!IsSym(s)) Refuse(QStringLiteral("'%1' expected but %2 found").arg(QLatin1String(s), Found()));
        Next();
    }
    void ExpectKey(const char* k) {
        if (!IsKey(k)) Refuse(QStringLiteral("'%1' expected but %2 found").arg(QString::fromLatin1(k).toUpper(), Found()));
        Next();
    }
    Token ExpectIdent() {
        // Names such as "self" or "char" are not reserved words but cannot be declared either;
        // CheckRefused stops them with their own message.
        if (Cur().Kind != Tok::Ident || IsReserved(Cur().Key)) Refuse(QStringLiteral("Identifier expected but %1 found").arg(Found()));
        CheckRefused(Cur());
        Token t = Cur();
        Next();
        return t;
    }
    // Words a program cannot use as names. "inc", "abs" or "true" are not among them, so a program
    // may declare them, and its own meaning then goes before the built-in one.
    static bool IsReserved(const QString& k) {
        static const QSet<QString> words = {"and", "array", "begin", "case", "const", "div", "do", "downto", "else",
                                            "end", "for", "function", "if", "mod", "not", "of", "or", "procedure",
                                            "program", "repeat", "then", "to", "until", "var", "while", "xor", "shl",
                                            "shr", "with", "try", "goto", "uses", "record", "class", "set", "string",
                                            "label", "type", "except", "finally", "raise", "object", "interface",
                                            "implementation", "unit", "in", "nil", "inherited", "asm", "file"};
        return words.contains(k);
    }
    // Constructs outside the language, refused with their name.
    static void CheckRefused(const Token& t) {
        if (t.Kind != Tok::Ident) return;
        static const QHash<QString, QString> refused = {
            {"string", "Strings are not supported"},
            {"char", "Characters are not supported"},
            {"ansistring", "Strings are not supported"},
            {"widestring", "Strings are not supported"},
            {"record", "Records are not supported"},
            {"class", "Classes are not supported"},
            {"object", "Objects are not supported"},
            {"interface", "Interfaces are not supported"},
            {"set", "Sets are not supported"},
            {"with", "'with' statements are not supported"},
            {"try", "'try' statements are not supported"},
            {"raise", "'raise' statements are not supported"},
            {"goto", "'goto' statements are not supported"},
            {"label", "Labels are not supported"},
            {"uses", "'uses' clauses are not supported"},
            {"nil", "Pointers are not supported"},
            {"pointer", "Pointers are not supported"},
            {"application", "'Application' is not available: the class libraries are not supported"},
            {"self", "'Self' is not available: the class libraries are not supported"},
            {"synedit", "'SynEdit' is not available: the class libraries are not supported"},
        };
        const auto it = refused.find(t.Key);
        if (it != refused.end()) Fail(t.Line, t.Column, it.value());
    }

    // ---- types
    TType Type() {
        // Reads a type and leaves the position behind it. The type names collapse to a few
        // run-time types: Single, Double and Extended are all Real, and Integer, LongInt and Int64
        // are all the same Integer.
        const Token t = Cur();
        if (IsSym("^")) Refuse(QStringLiteral("Pointers are not supported"));
        if (IsKey("array")) {
            Next();
            if (IsSym("[")) Refuse(QStringLiteral("Static arrays are not supported"));
            ExpectKey("of");
            const Token et = Cur();
            const TType e = Type();
            if (IsArray(e)) Fail(et.Line, et.Column, QStringLiteral("Arrays of arrays are not supported"));
            return ArrayOf(e);
        }
        if (t.Kind != Tok::Ident) Refuse(QStringLiteral("Type expected but %1 found").arg(Found()));
        CheckRefused(t);
        static const QHash<QString, TType> types = {
            {"integer", TType::Integer},        {"longint", TType::Integer},         {"int64", TType::Integer},
            {"real", TType::Real},              {"single", TType::Real},             {"double", TType::Real},
            {"extended", TType::Real},          {"boolean", TType::Boolean},         {"tarrayofdouble", TType::RealArray},
            {"tarrayofinteger", TType::IntArray}};
        const auto it = types.find(t.Key);
        if (it == types.end()) Refuse(QStringLiteral("Unknown type '%1'").arg(t.Text));
        Next();
        return it.value();
    }

    // ---- declarations
    Symbol* Lookup(const QString& key) {
        // Locals are searched first and so hide globals of the same name. The pointer leads into
        // the hash and is good only until the next Declare.
        if (m_locals) {
            auto it = m_locals->find(key);
            if (it != m_locals->end()) return &it.value();
        }
        auto it = m_globals.find(key);
        return it != m_globals.end() ? &it.value() : nullptr;
    }
    void Declare(const Token& name, const Symbol& s) {
        QHash<QString, Symbol>& scope = m_locals ? *m_locals : m_globals;
        if (scope.contains(name.Key)) Fail(name.Line, name.Column, QStringLiteral("Duplicate identifier '%1'").arg(name.Text));
        scope.insert(name.Key, s);
    }
    int NewSlot(TType t) {
        // Slots are numbered from 0, separately for the globals and for each routine, and the type
        // is stored at the same index as the slot.
        if (m_routine) {
            m_routine->SlotTypes.push_back(t);
            return m_routine->SlotCount++;
        }
        m_globalTypes.push_back(t);
        return int(m_globalTypes.size()) - 1;
    }

    // Constants are folded at once: the expression is built, evaluated in an empty run state and
    // stored in the symbol as a plain value, so no constant takes a slot. "const N = 2; M = N *
    // 3;" stores 6 for M.
    void ConstSection(bool) {
        Next();
        do {
            const Token name = ExpectIdent();
            TType declared = TType::Void;
            if (IsSym(":")) {
                Next();
                declared = Type();
            }
            Expect("=");
            const Token at = Cur();
            m_expressionStart = m_p;
            TExprPtr e = Expression();
            if (!e->IsConstant()) Fail(at.Line, at.Column, QStringLiteral("Constant expression expected"));
            // With a declared type the value is widened before it is stored: "const A: Double = 1"
            // becomes a Real.
            if (declared != TType::Void) e = Coerce(std::move(e), declared, at);
            if (IsArray(e->Type)) Fail(at.Line, at.Column, QStringLiteral("Constant expression expected"));
            Symbol s;
            s.K = Symbol::kConst;
            s.Type = e->Type;
            TRunState rs;
            // Evaluation can fail, as on an integer overflow; the run error is then reported as a
            // compile error at the expression.
            try {
                if (s.Type == TType::Real) s.R = e->Real(rs);
                else s.I = e->Int(rs);
            } catch (const TRunError& err) {
                Fail(at.Line, at.Column, err.Text);
            }
            Declare(name, s);
            Expect(";");
        } while (Cur().Kind == Tok::Ident && !IsReserved(Cur().Key));
    }

    void VarSection(bool) {
        Next();
        do {
            std::vector<Token> names{ExpectIdent()};
            while (IsSym(",")) {
                Next();
                names.push_back(ExpectIdent());
            }
            Expect(":");
            const TType t = Type();
            for (const Token& n : names) {
                Symbol s;
                s.Type = t;
                s.Global = m_routine == nullptr;
                s.Slot = NewSlot(t);
                Declare(n, s);
            }
            Expect(";");
        } while (Cur().Kind == Tok::Ident && !IsReserved(Cur().Key));
    }

    // Reads an optional parameter list into parallel lists. Kinds are 0 for a value, 1 for const
    // and 2 for var or out: "(a, b: Double; var c: Integer)" gives the kinds 0, 0, 2. tokens, if
    // given, keeps the positions for errors at the declaration.
    void Params(std::vector<std::pair<QString, TType>>& params, std::vector<int>& kinds, std::vector<Token>* tokens = nullptr) {
        if (!IsSym("(")) return;
        Next();
        if (IsSym(")")) {
            Next();
            return;
        }
        for (;;) {
            int kind = 0;
            if (IsKey("var")) {
                kind = 2;
                Next();
            } else if (IsKey("const")) {
                kind = 1;
                Next();
            } else if (IsKey("out")) {
                kind = 2;
                Next();
            }
            std::vector<Token> names{ExpectIdent()};
            while (IsSym(",")) {
                Next();
                names.push_back(ExpectIdent());
            }
            Expect(":");
            const TType t = Type();
            for (const Token& n : names) {
                params.push_back({n.Text, t});
                kinds.push_back(kind);
                if (tokens) tokens->push_back(n);
            }
            if (IsSym(";")) {
                Next();
                continue;
            }
            Expect(")");
            break;
        }
    }

    // Handles a heading with "forward", a heading with its body, and the body of a routine
    // announced earlier. The routine is entered in the program and in the globals before its body
    // is read, which is what makes recursion possible.
    void RoutineDecl() {
        if (m_routine) Refuse(QStringLiteral("Nested routines are not supported"));
        const bool function = IsKey("function");
        Next();
        const Token name = ExpectIdent();
        std::vector<std::pair<QString, TType>> params;
        std::vector<int> kinds;
        std::vector<Token> paramTokens;
        Params(params, kinds, &paramTokens);
        TType result = TType::Void;
        if (function) {
            Expect(":");
            result = Type();
        }
        Expect(";");
        // A forward declaration, or the body of one declared before.
        TRoutine* routine = nullptr;
        if (Symbol* prior = m_globals.contains(name.Key) ? &m_globals[name.Key] : nullptr) {
            if (prior->K != Symbol::kRoutine || prior->Routine->Body)
                Fail(name.Line, name.Column, QStringLiteral("Duplicate identifier '%1'").arg(name.Text));
            routine = prior->Routine;
            // The second heading must repeat count, types, kinds and result. Parameter names may
            // differ; the body sees those of the second heading.
            if (routine->ParamTypes.size() != params.size() || routine->Result != result || routine->ParamKinds != kinds)
                Fail(name.Line, name.Column, QStringLiteral("Declaration of '%1' differs from previous declaration").arg(name.Text));
            for (std::size_t i = 0; i < params.size(); ++i)
                if (routine->ParamTypes[i] != params[i].second)
                    Fail(name.Line, name.Column, QStringLiteral("Declaration of '%1' differs from previous declaration").arg(name.Text));
        } else {
            auto r = std::make_unique<TRoutine>();
            r->Name = name.Text;
            // Routines count from 1 in the order of their first heading; TUserCall puts this
            // number in the run state.
            r->Number = int(m_program->Routines.size()) + 1;
            r->Result = result;
            r->Line = name.Line;
            r->Column = name.Column;
            for (const auto& p : params) r->ParamTypes.push_back(p.second);
            r->ParamKinds = kinds;
            routine = r.get();
            m_program->Routines.push_back(std::move(r));
            Symbol s;
            s.K = Symbol::kRoutine;
            s.Routine = routine;
            s.Type = result;
            m_globals.insert(name.Key, s);
        }
        if (IsKey("forward")) {
            Next();
            Expect(";");
            return;
        }
        // Local scope: parameters, then Result, then the local sections.
        QHash<QString, Symbol> locals;
        // Points to a hash on this method's stack, so it has to be cleared before the method
        // returns.
        m_locals = &locals;
        m_routine = routine;
        routine->SlotCount = 0;
        routine->SlotTypes.clear();
        // Parameters must be declared first: TUserCall stores argument i in slot i. For "function
        // F(a: Integer; b: Double): Double" with a local c, the slots are a 0, b 1, Result 2, c 3.
        for (std::size_t i = 0; i < params.size(); ++i) {
            Symbol s;
            s.Type = params[i].second;
            s.Slot = NewSlot(s.Type);
            s.ByRef = kinds[i] == 2;
            s.ReadOnly = kinds[i] == 1;
            Declare(paramTokens[i], s);
        }
        if (function) {
            Symbol s;
            s.Type = result;
            s.Slot = NewSlot(result);
            routine->ResultSlot = s.Slot;
            Token r = name;
            r.Key = QStringLiteral("result");
            r.Text = QStringLiteral("Result");
            // Only a parameter can have taken the name so far; a later local called Result is
            // refused by Declare.
            if (locals.contains(r.Key)) Fail(name.Line, name.Column, QStringLiteral("Duplicate identifier 'Result'"));
            locals.insert(r.Key, s);
        }
        for (;;) {
            if (IsKey("const")) ConstSection(false);
            else if (IsKey("var")) VarSection(false);
            else if (IsKey("procedure") || IsKey("function")) Refuse(QStringLiteral("Nested routines are not supported"));
            else break;
        }
        if (!IsKey("begin")) Refuse(QStringLiteral("'BEGIN' expected but %1 found").arg(Found()));
        // Set only while the body of a function is read. It allows "Name := value" and
        // Exit(value), and is empty in procedures and the main block.
        m_functionKey = function ? name.Key : QString();
        routine->Body = Compound();
        Expect(";");
        m_functionKey.clear();
        m_locals = nullptr;
        m_routine = nullptr;
    }

    // ---- statements
    std::unique_ptr<TBlock> Compound() {
        ExpectKey("begin");
        auto block = StatementList();
        ExpectKey("end");
        return block;
    }
    std::unique_ptr<TBlock> StatementList() {
        auto block = std::make_unique<TBlock>();
        block->Line = Cur().Line;
        block->Column = Cur().Column;
        // Reads statements separated by ";" and stops at the first other token, which the caller
        // must check for "end" or "until". A ";" before "end" simply adds an empty statement.
        for (;;) {
            if (TStmtPtr s = Statement()) block->Body.push_back(std::move(s));
            if (IsSym(";")) {
                Next();
                continue;
            }
            break;
        }
        return block;
    }
    // Creates a node at the position of its first token. T needs a default constructor, which is
    // why TJump nodes are made by hand.
    template <typename T> std::unique_ptr<T> At(const Token& t) {
        auto s = std::make_unique<T>();
        s->Line = t.Line;
        s->Column = t.Column;
        return s;
    }
    TExprPtr Condition() {
        const Token at = Cur();
        TExprPtr e = Expression();
        if (e->Type != TType::Boolean) Fail(at.Line, at.Column, QStringLiteral("Type mismatch: Boolean expected"));
        return e;
    }

    // Bounds the parser's recursion and the depth of the trees it builds, so
    // that neither compiling nor running nor freeing a hostile text can
    // exhaust the stack.
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser) : p(parser) {
            // Statement, Expression and Factor each hold a guard, so one pair of parentheses uses
            // two of the 200 levels, one for Factor and one for the Expression inside.
            if (++p.m_nesting > 200) p.Refuse(QStringLiteral("Program structure nested too deeply"));
        }
        ~DepthGuard() { --p.m_nesting; }
    };
    void CheckExpressionSize() {
        // A long chain such as a + a + a is read in a loop and does not raise m_nesting, yet each
        // operator makes the tree one level deeper. The number of tokens read since
        // m_expressionStart bounds that depth.
        if (m_p - m_expressionStart > 3000) Refuse(QStringLiteral("Expression too complex"));
    }

    // Chooses by the first token: fixed keywords, then the built-in procedures unless the program
    // has declared the name itself, then assignment or call. The branches consume their own
    // statement and leave the ";" to StatementList.
    TStmtPtr Statement() {
        DepthGuard guard(*this);
        m_expressionStart = m_p;
        const Token t = Cur();
        if (t.Kind == Tok::Sym) {
            if (IsSym(";") ) return At<TEmpty>(t);
            Refuse(QStringLiteral("Statement expected but %1 found").arg(Found()));
        }
        // End of text counts as an empty statement here; the caller then misses its "end" and
        // reports that.
        if (t.Kind == Tok::End) return At<TEmpty>(t);
        if (t.Kind != Tok::Ident) Refuse(QStringLiteral("Statement expected but %1 found").arg(Found()));
        CheckRefused(t);
        const QString& k = t.Key;
        if (k == "end" || k == "until" || k == "else") return At<TEmpty>(t);
        if (k == "begin") return Compound();
        if (k == "if") {
            Next();
            auto s = At<TIf>(t);
            s->Cond = Condition();
            ExpectKey("then");
            s->Then = Statement();
            // An inner "if" reads its "else" before control comes back here, so an "else" belongs
            // to the nearest "if".
            if (IsKey("else")) {
                Next();
                s->Else = Statement();
            }
            return s;
        }
        if (k == "while") {
            Next();
            auto s = At<TWhile>(t);
            s->Cond = Condition();
            ExpectKey("do");
            // Counts the loops around the statement being read, so that break and continue can be
            // refused outside one.
            ++m_loops;
            s->Body = Statement();
            --m_loops;
            return s;
        }
        if (k == "repeat") {
            Next();
            auto s = At<TRepeat>(t);
            ++m_loops;
            s->Body = StatementList();
            --m_loops;
            ExpectKey("until");
            s->Cond = Condition();
            return s;
        }
        if (k == "for") {
            Next();
            auto s = At<TFor>(t);
            const Token v = Cur();
            s->Var = LValue();
            // An array element is refused too: the loop variable must be a plain variable.
            if (s->Var->Type != TType::Integer || dynamic_cast<TVar*>(s->Var.get()) == nullptr)
                Fail(v.Line, v.Column, QStringLiteral("For loop control variable must be an Integer variable"));
            Expect(":=");
            s->From = IntExpression();
            if (IsKey("downto")) s->Down = true;
            else if (!IsKey("to")) Refuse(QStringLiteral("'TO' expected but %1 found").arg(Found()));
            Next();
            s->To = IntExpression();
            ExpectKey("do");
            ++m_loops;
            s->Body = Statement();
            --m_loops;
            return s;
        }
        if (k == "case") {
            Next();
            auto s = At<TCase>(t);
            s->Selector = IntExpression();
            ExpectKey("of");
            // An arm is a list of labels, ":" and one statement. The ";" after the last arm is
            // optional, and "else" takes a whole list of statements up to "end".
            while (!IsKey("else") && !IsKey("end")) {
                TCase::Arm arm;
                for (;;) {
                    const std::int64_t lo = ConstInt();
                    std::int64_t hi = lo;
                    if (IsSym("..")) {
                        Next();
                        hi = ConstInt();
                    }
                    arm.Ranges.push_back({lo, hi});
                    if (!IsSym(",")) break;
                    Next();
                }
                Expect(":");
                arm.Body = Statement();
                s->Arms.push_back(std::move(arm));
                if (!IsSym(";")) break;
                Next();
            }
            if (IsKey("else")) {
                Next();
                s->Else = StatementList();
            }
            ExpectKey("end");
            return s;
        }
        if (k == "break" || k == "continue") {
            if (m_loops == 0) Refuse(QStringLiteral("'%1' outside a loop").arg(t.Text));
            Next();
            auto s = std::make_unique<TJump>(k == "break" ? TFlow::Break : TFlow::Continue);
            s->Line = t.Line;
            s->Column = t.Column;
            return s;
        }
        if (k == "exit") {
            Next();
            if (IsSym("(")) {
                Next();
                // m_functionKey is empty in a procedure and in the main block, which have no
                // Result to fill.
                if (m_functionKey.isEmpty()) Refuse(QStringLiteral("Exit with a value is only allowed in a function"));
                auto s = At<TExitValue>(t);
                s->Target = ResultVar(t);
                const Token at = Cur();
                s->Value = Coerce(Expression(), s->Target->Type, at);
                Expect(")");
                return s;
            }
            auto s = std::make_unique<TJump>(TFlow::Exit);
            s->Line = t.Line;
            s->Column = t.Column;
            return s;
        }
        if (IsReserved(k)) Refuse(QStringLiteral("Statement expected but %1 found").arg(Found()));
        // Built-in procedures.
        if (!Lookup(k)) {
            if (k == "inc" || k == "dec") {
                Next();
                auto s = At<TIncDec>(t);
                s->Dec = k == "dec";
                Expect("(");
                const Token v = Cur();
                s->Target = LValue();
                if (s->Target->Type != TType::Integer) Fail(v.Line, v.Column, QStringLiteral("Ordinal variable expected"));
                if (IsSym(",")) {
                    Next();
                    s->Amount = IntExpression();
                }
                Expect(")");
                return s;
            }
            if (k == "setlength" || k == "setarraylength") {
                Next();
                auto s = At<TSetLength>(t);
                Expect("(");
                const Token v = Cur();
                s->Target = LValue();
                if (!IsArray(s->Target->Type)) Fail(v.Line, v.Column, QStringLiteral("Type mismatch: array expected"));
                Expect(",");
                s->Length = IntExpression();
                Expect(")");
                return s;
            }
            if (k == "randomize") {
                Next();
                if (IsSym("(")) {
                    Next();
                    Expect(")");
                }
                // Accepted, but it runs as an empty statement: the program-wide generator is not
                // reseeded.
                return At<TEmpty>(t);
            }
        }
        // Assignment or call.
        Symbol* sym = Lookup(k);
        // In a function its own name is the result variable only directly before ":="; elsewhere
        // it is a recursive call, hence the look at the next token.
        const bool ownResult = !m_functionKey.isEmpty() && k == m_functionKey && Peek().Kind == Tok::Sym &&
                               Peek().Text == QLatin1String(":=");
        if (ownResult || (sym && sym->K == Symbol::kVar)) {
            TExprPtr target = ownResult ? (Next(), ResultVar(t)) : LValue();
            if (!IsSym(":=")) Refuse(QStringLiteral("':=' expected but %1 found").arg(Found()));
            Next();
            const Token at = Cur();
            auto s = At<TAssign>(t);
            s->Value = Coerce(Expression(), target->Type, at);
            s->Target = std::move(target);
            s->Element = dynamic_cast<TIndex*>(s->Target.get());
            return s;
        }
        if (sym && sym->K == Symbol::kConst) Fail(t.Line, t.Column, QStringLiteral("Left side cannot be assigned to"));
        TExprPtr call = Primary();
        if (IsSym(":=")) Fail(t.Line, t.Column, QStringLiteral("Left side cannot be assigned to"));
        // A call whose result is indexed, such as f(x)[2], comes back as TIndex and is refused as
        // a statement.
        if (!dynamic_cast<TUserCall*>(call.get()) && !dynamic_cast<TNativeCallExpr*>(call.get()) &&
            !dynamic_cast<TIntrinsic*>(call.get()))
            Fail(t.Line, t.Column, QStringLiteral("Statement expected"));
        auto s = At<TExprStmt>(t);
        s->E = std::move(call);
        return s;
    }

    TExprPtr ResultVar(const Token& t) {
        // operator[] would add a missing entry, so callers make sure by m_functionKey that they
        // are in a function, where the entry exists.
        Symbol* r = m_locals ? &(*m_locals)[QStringLiteral("result")] : nullptr;
        if (!r) Fail(t.Line, t.Column, QStringLiteral("Unknown identifier '%1'").arg(t.Text));
        return VarNode(*r, t);
    }

    std::int64_t ConstInt() {
        const Token at = Cur();
        TExprPtr e = Expression();
        if (!e->IsConstant() || e->Type != TType::Integer) Fail(at.Line, at.Column, QStringLiteral("Integer constant expected"));
        // Evaluated at compile time in an empty run state, like the constants, so "-1" or "N + 1"
        // with a constant N may serve as a case label.
        TRunState rs;
        try {
            return e->Int(rs);
        } catch (const TRunError& err) {
            Fail(at.Line, at.Column, err.Text);
        }
    }

    // ---- expressions
    TExprPtr IntExpression() {
        const Token at = Cur();
        TExprPtr e = Expression();
        // A Real is not narrowed; the script has to call Round or Trunc.
        if (e->Type != TType::Integer) Fail(at.Line, at.Column, QStringLiteral("Type mismatch: Integer expected"));
        return e;
    }

    // Converts an expression to a target type: Integer widens to a real;
    // anything else must match.
    TExprPtr Coerce(TExprPtr e, TType target, const Token& at) {
        if (e->Type == target) return e;
        if (target == TType::Real && e->Type == TType::Integer) return std::make_unique<TWiden>(std::move(e));
        Fail(at.Line, at.Column, QStringLiteral("Type mismatch: %1 expected but %2 found").arg(TypeName(target), TypeName(e->Type)));
    }

    // Relations bind weakest, and one expression holds at most one of them. As "and" binds like
    // "*", "a > 0 and b > 0" is read as a > (0 and b) with a second ">" left over, so each
    // comparison needs its own parentheses.
    TExprPtr Expression() {
        DepthGuard guard(*this);
        CheckExpressionSize();
        TExprPtr a = Simple();
        static const QHash<QString, TOp> rel = {{"=", TOp::Eq}, {"<>", TOp::Ne}, {"<", TOp::Lt},
                                                {"<=", TOp::Le}, {">", TOp::Gt}, {">=", TOp::Ge}};
        if (Cur().Kind == Tok::Sym && rel.contains(Cur().Text)) {
            const Token op = Cur();
            Next();
            TExprPtr b = Simple();
            auto c = std::make_unique<TCompare>();
            c->Op = rel.value(op.Text);
            c->Line = op.Line;
            c->Column = op.Column;
            c->Type = TType::Boolean;
            const bool numA = a->Type == TType::Integer || a->Type == TType::Real;
            const bool numB = b->Type == TType::Integer || b->Type == TType::Real;
            if (numA && numB) {
                // Two Integers are compared as integers; if either side is Real, both are widened.
                // Booleans compare only with Booleans, and arrays not at all.
                c->Real_ = a->Type == TType::Real || b->Type == TType::Real;
                if (c->Real_) {
                    a = Coerce(std::move(a), TType::Real, op);
                    b = Coerce(std::move(b), TType::Real, op);
                }
            } else if (!(a->Type == TType::Boolean && b->Type == TType::Boolean)) {
                Fail(op.Line, op.Column, QStringLiteral("Type mismatch"));
            }
            c->A = std::move(a);
            c->B = std::move(b);
            return c;
        }
        if (IsKey("in")) Refuse(QStringLiteral("Sets are not supported"));
        return a;
    }

    // A leading sign covers the whole first term: -a * b is -(a * b), and -a + b is (-a) + b. The
    // loop groups from the left, so 10 - 4 - 3 is 3.
    TExprPtr Simple() {
        TExprPtr a;
        if (IsSym("-") || IsSym("+")) {
            const Token op = Cur();
            Next();
            a = Term();
            if (op.Text == "-") a = Negate(std::move(a), op);
            else if (a->Type != TType::Integer && a->Type != TType::Real) Fail(op.Line, op.Column, QStringLiteral("Type mismatch"));
        } else {
            a = Term();
        }
        for (;;) {
            TOp op;
            if (IsSym("+")) op = TOp::Add;
            else if (IsSym("-")) op = TOp::Sub;
            else if (IsKey("or")) op = TOp::Or;
            else if (IsKey("xor")) op = TOp::Xor;
            else return a;
            const Token t = Cur();
            Next();
            CheckExpressionSize();
            a = Binary(op, std::move(a), Term(), t);
        }
    }

    TExprPtr Term() {
        TExprPtr a = Factor();
        for (;;) {
            TOp op;
            if (IsSym("*")) op = TOp::Mul;
            else if (IsSym("/")) op = TOp::Div;
            else if (IsKey("div")) op = TOp::IntDiv;
            else if (IsKey("mod")) op = TOp::Mod;
            else if (IsKey("and")) op = TOp::And;
            else if (IsKey("shl")) op = TOp::Shl;
            else if (IsKey("shr")) op = TOp::Shr;
            else return a;
            const Token t = Cur();
            Next();
            CheckExpressionSize();
            a = Binary(op, std::move(a), Factor(), t);
        }
    }

    TExprPtr Negate(TExprPtr a, const Token& op) {
        if (a->Type != TType::Integer && a->Type != TType::Real) Fail(op.Line, op.Column, QStringLiteral("Type mismatch"));
        auto u = std::make_unique<TUnary>();
        u->K = a->Type == TType::Integer ? TUnary::NegInt : TUnary::NegReal;
        u->Type = a->Type;
        u->Line = op.Line;
        u->Column = op.Column;
        u->A = std::move(a);
        return u;
    }

    // Picks the node class by the operand types; n stays null when no rule fits, and the mismatch
    // is then reported at the operator. Two Integers stay Integer for +, - and *, while one Real
    // makes the result Real.
    TExprPtr Binary(TOp op, TExprPtr a, TExprPtr b, const Token& t) {
        const bool ints = a->Type == TType::Integer && b->Type == TType::Integer;
        const bool nums = (a->Type == TType::Integer || a->Type == TType::Real) &&
                          (b->Type == TType::Integer || b->Type == TType::Real);
        const bool bools = a->Type == TType::Boolean && b->Type == TType::Boolean;
        std::unique_ptr<TBinary> n;
        TType type = TType::Void;
        switch (op) {
        case TOp::Add:
        case TOp::Sub:
        case TOp::Mul:
            if (ints) {
                n = std::make_unique<TBinInt>();
                type = TType::Integer;
            } else if (nums) {
                n = std::make_unique<TBinReal>();
                type = TType::Real;
            }
            break;
        // "/" gives a Real even for two Integers, so 7 / 2 is 3.5; "div" needs two Integers and
        // stays Integer.
        case TOp::Div:
            if (nums) {
                n = std::make_unique<TBinReal>();
                type = TType::Real;
            }
            break;
        case TOp::IntDiv:
        case TOp::Mod:
        case TOp::Shl:
        case TOp::Shr:
            if (ints) {
                n = std::make_unique<TBinInt>();
                type = TType::Integer;
            }
            break;
        // These words serve Integers and Booleans through different nodes; mixing the two types is
        // refused.
        case TOp::And:
        case TOp::Or:
        case TOp::Xor:
            if (ints) {
                n = std::make_unique<TBinInt>();
                type = TType::Integer;
            } else if (bools) {
                n = std::make_unique<TBoolOp>();
                type = TType::Boolean;
            }
            break;
        default: break;
        }
        if (!n) Fail(t.Line, t.Column, QStringLiteral("Type mismatch"));
        if (type == TType::Real) {
            a = Coerce(std::move(a), TType::Real, t);
            b = Coerce(std::move(b), TType::Real, t);
        }
        n->Op = op;
        n->Type = type;
        n->Line = t.Line;
        n->Column = t.Column;
        n->A = std::move(a);
        n->B = std::move(b);
        return n;
    }

    TExprPtr Factor() {
        DepthGuard guard(*this);
        const Token t = Cur();
        if (t.Kind == Tok::Int) {
            Next();
            auto e = std::make_unique<TIntConst>(t.I);
            e->Line = t.Line;
            e->Column = t.Column;
            return e;
        }
        if (t.Kind == Tok::Real) {
            Next();
            auto e = std::make_unique<TRealConst>(t.R);
            e->Line = t.Line;
            e->Column = t.Column;
            return e;
        }
        if (IsSym("(")) {
            Next();
            TExprPtr e = Expression();
            Expect(")");
            return e;
        }
        // A sign inside a term, as in 2 * -3, covers only the next factor, unlike the leading sign
        // in Simple.
        if (IsSym("-") || IsSym("+")) {
            Next();
            TExprPtr a = Factor();
            if (t.Text == "-") return Negate(std::move(a), t);
            if (a->Type != TType::Integer && a->Type != TType::Real) Fail(t.Line, t.Column, QStringLiteral("Type mismatch"));
            return a;
        }
        // Binds tighter than the two-sided operators: "not a = b" is (not a) = b.
        if (IsKey("not")) {
            Next();
            TExprPtr a = Factor();
            auto u = std::make_unique<TUnary>();
            if (a->Type == TType::Boolean) u->K = TUnary::NotBool;
            else if (a->Type == TType::Integer) u->K = TUnary::NotInt;
            else Fail(t.Line, t.Column, QStringLiteral("Type mismatch"));
            u->Type = a->Type;
            u->Line = t.Line;
            u->Column = t.Column;
            u->A = std::move(a);
            return u;
        }
        if (IsSym("@") || IsSym("^")) Refuse(QStringLiteral("Pointers are not supported"));
        if (IsSym("[")) Refuse(QStringLiteral("Sets are not supported"));
        if (t.Kind == Tok::Ident) {
            if (IsReserved(t.Key)) {
                CheckRefused(t);
                Refuse(QStringLiteral("Expression expected but %1 found").arg(Found()));
            }
            return Primary();
        }
        Refuse(QStringLiteral("Expression expected but %1 found").arg(Found()));
    }

    // Copies what the node needs from the symbol, so nodes stay valid when the local symbol table
    // goes away.
    TExprPtr VarNode(const Symbol& s, const Token& t) {
        auto v = std::make_unique<TVar>();
        v->Slot = s.Slot;
        v->Global = s.Global;
        v->ByRef = s.ByRef;
        v->Type = s.Type;
        v->Line = t.Line;
        v->Column = t.Column;
        return v;
    }

    // Wraps e in an index node for each "[". As there are no arrays of arrays, a second "[" fails
    // with "Array type required".
    TExprPtr Indexed(TExprPtr e) {
        while (IsSym("[")) {
            const Token t = Cur();
            if (!IsArray(e->Type)) Fail(t.Line, t.Column, QStringLiteral("Array type required"));
            Next();
            auto x = std::make_unique<TIndex>();
            x->Line = t.Line;
            x->Column = t.Column;
            x->Type = ElementType(e->Type);
            x->Index = IntExpression();
            if (IsSym(",")) Refuse(QStringLiteral("Arrays of arrays are not supported"));
            Expect("]");
            // The element type and this test read e, so both must come before e is moved into the
            // node.
            x->HeldArray = dynamic_cast<TVar*>(e.get()) != nullptr;
            x->Array = std::move(e);
            e = std::move(x);
        }
        return e;
    }

    TExprPtr LValue() {
        const Token t = Cur();
        if (t.Kind != Tok::Ident) Refuse(QStringLiteral("Variable expected but %1 found").arg(Found()));
        CheckRefused(t);
        Symbol* s = Lookup(t.Key);
        if (!s) Refuse(QStringLiteral("Unknown identifier '%1'").arg(t.Text));
        if (s->K != Symbol::kVar) Refuse(QStringLiteral("Variable expected but '%1' found").arg(t.Text));
        Next();
        TExprPtr e = Indexed(VarNode(*s, t));
        // A const parameter cannot be replaced as a whole, but its elements can be assigned.
        if (s->ReadOnly && !dynamic_cast<TIndex*>(e.get())) Fail(t.Line, t.Column, QStringLiteral("Left side cannot be assigned to"));
        return e;
    }

    std::vector<TExprPtr> ArgList() {
        std::vector<TExprPtr> args;
        if (!IsSym("(")) return args;
        Next();
        if (IsSym(")")) {
            Next();
            return args;
        }
        for (;;) {
            args.push_back(Expression());
            if (IsSym(",")) {
                Next();
                continue;
            }
            Expect(")");
            return args;
        }
    }

    // Fits the arguments to the declared parameters in place; at holds the first token of each
    // argument. A var parameter needs a variable of exactly its type, because the address is
    // passed on and a widened Integer has no Real cell of its own. The others are converted by
    // Coerce.
    void CheckArgs(std::vector<TExprPtr>& args, const std::vector<TType>& types, const std::vector<int>& kinds,
                   const Token& t, std::vector<Token>& at) {
        if (args.size() != types.size()) {
            Fail(t.Line, t.Column, args.size() < types.size() ? QStringLiteral("Not enough actual parameters")
                                                              : QStringLiteral("Too many actual parameters"));
        }
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (kinds[i] == 2) {
                if (!args[i]->IsLValue()) Fail(at[i].Line, at[i].Column, QStringLiteral("Variable required"));
                if (args[i]->Type != types[i])
                    Fail(at[i].Line, at[i].Column, QStringLiteral("Types of actual and formal var parameters must be identical"));
            } else {
                args[i] = Coerce(std::move(args[i]), types[i], at[i]);
            }
        }
    }

    // An identifier in an expression: variable, constant or call.
    TExprPtr Primary() {
        const Token t = Cur();
        CheckRefused(t);
        // Names are resolved in a fixed order: locals, globals, natives, then true, false and
        // maxint, then the built-in functions. An earlier match hides the later ones, so a native
        // called "max" replaces the built-in one.
        Symbol* s = Lookup(t.Key);
        // Inside a function its own name is a (recursive) call in expressions.
        if (s && s->K == Symbol::kVar) {
            Next();
            return Indexed(VarNode(*s, t));
        }
        if (s && s->K == Symbol::kConst) {
            Next();
            TExprPtr e;
            // The use of a named constant becomes a plain constant node, so it can serve in
            // further constant expressions.
            if (s->Type == TType::Real) e = std::make_unique<TRealConst>(s->R);
            else if (s->Type == TType::Boolean) e = std::make_unique<TBoolConst>(s->I != 0);
            else e = std::make_unique<TIntConst>(s->I);
            e->Line = t.Line;
            e->Column = t.Column;
            return e;
        }
        Next();
        std::vector<Token> argAt;
        // Reads the optional argument list and notes in argAt where each argument starts, for the
        // messages of CheckArgs and Intrinsic. Without parentheses the list is empty, so a routine
        // without parameters can be called by name alone.
        auto args = [&]() {
            std::vector<TExprPtr> a;
            if (!IsSym("(")) return a;
            Next();
            if (IsSym(")")) {
                Next();
                return a;
            }
            for (;;) {
                argAt.push_back(Cur());
                a.push_back(Expression());
                if (IsSym(",")) {
                    Next();
                    continue;
                }
                Expect(")");
                return a;
            }
        };
        if (s && s->K == Symbol::kRoutine) {
            auto c = std::make_unique<TUserCall>();
            c->Routine = s->Routine;
            c->Type = s->Routine->Result;
            c->Line = t.Line;
            c->Column = t.Column;
            c->Args = args();
            CheckArgs(c->Args, s->Routine->ParamTypes, s->Routine->ParamKinds, t, argAt);
            // A function may return an array, so its call can be indexed directly, as in f(x)[2].
            return Indexed(std::move(c));
        }
        if (m_nativeIndex.contains(t.Key)) {
            const auto& d = (*m_natives)[std::size_t(m_nativeIndex.value(t.Key))];
            auto c = std::make_unique<TNativeCallExpr>();
            c->Decl = &d;
            c->Type = d.Result;
            c->Line = t.Line;
            c->Column = t.Column;
            c->Args = args();
            CheckArgs(c->Args, d.Params, d.ParamKinds, t, argAt);
            return c;
        }
        if (t.Key == "true" || t.Key == "false") {
            auto e = std::make_unique<TBoolConst>(t.Key == "true");
            e->Line = t.Line;
            e->Column = t.Column;
            return e;
        }
        if (t.Key == "maxint") {
            // The largest 32-bit integer, although Integer values have 64 bits here.
            auto e = std::make_unique<TIntConst>(2147483647);
            e->Line = t.Line;
            e->Column = t.Column;
            return e;
        }
        return Intrinsic(t, args(), argAt);
    }

    // Last stop for a name: one that is not in the table is unknown. Otherwise the operand count
    // and types are checked and the operands converted, so that TIntrinsic needs no type tests
    // when it runs.
    TExprPtr Intrinsic(const Token& t, std::vector<TExprPtr> a, std::vector<Token>& at) {
        static const QHash<QString, TIntrinsicKind> kinds = {
            {"abs", TIntrinsicKind::Abs},       {"sqr", TIntrinsicKind::Sqr},
            {"sin", TIntrinsicKind::Sin},       {"cos", TIntrinsicKind::Cos},
            {"arctan", TIntrinsicKind::ArcTan}, {"pi", TIntrinsicKind::Pi},
            {"power", TIntrinsicKind::Power},   {"min", TIntrinsicKind::Min},
            {"max", TIntrinsicKind::Max},       {"round", TIntrinsicKind::Round},
            {"trunc", TIntrinsicKind::Trunc},   {"int", TIntrinsicKind::Int},
            {"frac", TIntrinsicKind::Frac},     {"odd", TIntrinsicKind::Odd},
            {"random", TIntrinsicKind::Random}, {"length", TIntrinsicKind::Length},
            {"getarraylength", TIntrinsicKind::Length}, {"high", TIntrinsicKind::High},
            {"low", TIntrinsicKind::Low}};
        const auto it = kinds.find(t.Key);
        if (it == kinds.end()) {
            if (t.Key == "inc" || t.Key == "dec" || t.Key == "setlength" || t.Key == "setarraylength")
                Fail(t.Line, t.Column, QStringLiteral("'%1' is a procedure and gives no value").arg(t.Text));
            Fail(t.Line, t.Column, QStringLiteral("Unknown identifier '%1'").arg(t.Text));
        }
        auto n = std::make_unique<TIntrinsic>();
        n->K = it.value();
        n->Line = t.Line;
        n->Column = t.Column;
        auto count = [&](std::size_t c) {
            if (a.size() < c) Fail(t.Line, t.Column, QStringLiteral("Not enough actual parameters"));
            if (a.size() > c) Fail(t.Line, t.Column, QStringLiteral("Too many actual parameters"));
        };
        auto numeric = [&](std::size_t i) {
            if (a[i]->Type != TType::Integer && a[i]->Type != TType::Real) Fail(at[i].Line, at[i].Column, QStringLiteral("Type mismatch"));
        };
        switch (n->K) {
        case TIntrinsicKind::Abs:
        case TIntrinsicKind::Sqr:
            count(1);
            numeric(0);
            // Abs and Sqr keep the type of their operand: Sqr(3) is the Integer 9, Sqr(3.0) a
            // Real.
            n->Ints = a[0]->Type == TType::Integer;
            n->Type = a[0]->Type;
            n->A = std::move(a[0]);
            break;
        case TIntrinsicKind::Min:
        case TIntrinsicKind::Max:
            count(2);
            numeric(0);
            numeric(1);
            // Type must be settled before the operands are converted: Max(2, 2.5) is Real and
            // widens the 2.
            n->Ints = a[0]->Type == TType::Integer && a[1]->Type == TType::Integer;
            n->Type = n->Ints ? TType::Integer : TType::Real;
            n->A = Coerce(std::move(a[0]), n->Type, at[0]);
            n->B = Coerce(std::move(a[1]), n->Type, at[1]);
            break;
        case TIntrinsicKind::Sin:
        case TIntrinsicKind::Cos:
        case TIntrinsicKind::ArcTan:
        case TIntrinsicKind::Int:
        case TIntrinsicKind::Frac:
            count(1);
            n->Type = TType::Real;
            n->A = Coerce(std::move(a[0]), TType::Real, at[0]);
            break;
        case TIntrinsicKind::Round:
        case TIntrinsicKind::Trunc:
            count(1);
            n->Type = TType::Integer;
            n->A = Coerce(std::move(a[0]), TType::Real, at[0]);
            break;
        case TIntrinsicKind::Pi:
            count(0);
            n->Type = TType::Real;
            break;
        case TIntrinsicKind::Power:
            count(2);
            n->Type = TType::Real;
            n->A = Coerce(std::move(a[0]), TType::Real, at[0]);
            n->B = Coerce(std::move(a[1]), TType::Real, at[1]);
            break;
        case TIntrinsicKind::Odd:
            count(1);
            n->Type = TType::Boolean;
            n->A = Coerce(std::move(a[0]), TType::Integer, at[0]);
            break;
        // Random alone gives a Real; with an argument it becomes RandomInt and gives an Integer.
        case TIntrinsicKind::Random:
            if (a.empty()) {
                n->Type = TType::Real;
            } else {
                count(1);
                n->K = TIntrinsicKind::RandomInt;
                n->Type = TType::Integer;
                n->A = Coerce(std::move(a[0]), TType::Integer, at[0]);
            }
            break;
        case TIntrinsicKind::Length:
        case TIntrinsicKind::High:
        case TIntrinsicKind::Low:
            count(1);
            if (!IsArray(a[0]->Type)) Fail(at[0].Line, at[0].Column, QStringLiteral("Type mismatch: array expected"));
            n->Type = TType::Integer;
            n->A = std::move(a[0]);
            break;
        default: break;
        }
        return n;
    }

    std::vector<Token> m_t;
    std::size_t m_p = 0;
    const std::vector<TScriptEngine::TNativeDecl>* m_natives;
    QHash<QString, int> m_nativeIndex;
    std::unique_ptr<TScriptEngine::TProgram> m_program;
    QHash<QString, Symbol> m_globals;
    // Null while global declarations and the main block are read; RoutineDecl sets it together
    // with m_routine, and the two decide where Declare and NewSlot put a name.
    QHash<QString, Symbol>* m_locals = nullptr;
    TRoutine* m_routine = nullptr;
    std::vector<TType> m_globalTypes;
    QString m_functionKey;
    int m_loops = 0;
    int m_nesting = 0;
    std::size_t m_expressionStart = 0;
};

} // namespace

// Lexes, parses and checks in one go. On failure it returns null with the first problem in error;
// on success error is not touched.
std::unique_ptr<TScriptEngine::TProgram> CompileProgram(const QString& source,
                                                        const std::vector<TScriptEngine::TNativeDecl>& natives,
                                                        TCompileError& error) {
    try {
        Lexer lexer(source);
        Parser parser(lexer.Run(), &natives);
        return parser.Program();
    } catch (const CompileFailure& f) {
        error = f.E;
        return nullptr;
    }
}

// decl may be partly filled in when the result is false, so use it only after true.
bool ParseDeclaration(const QString& text, TScriptEngine::TNativeDecl& decl) {
    try {
        Lexer lexer(text);
        Parser parser(lexer.Run(), nullptr);
        return parser.Declaration(decl);
    } catch (const CompileFailure&) {
        return false;
    }
}

} // namespace script
