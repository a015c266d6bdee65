/*
 * Evaluates a compiled script as a tree of typed nodes. Expression nodes pull values from their
 * operands through the accessor that fits the operand's type, and statement nodes return a flow
 * value that says how they ended. The run state is handed down through these calls and holds the
 * globals, the current frame and the step counters, so the nodes stay unchanged while they
 * evaluate. A failing operation throws a TRunError with the node's line and column instead of
 * returning a value. The program structure near the end owns the trees.
 */
#pragma once
// The typed nodes of a compiled script and the state of a run. Internal to the
// script engine.
#include <QString>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "spatialstats/script/ScriptEngine.h"

namespace script {

// A run-time error at a node's position.
struct TRunError {
    QString Text;
    int Line = 0;
    int Column = 0;
};

struct TRoutine;

struct TRunState {
    TScriptEngine* Engine = nullptr;
    std::int64_t ArrayElements = 0;  // elements of all live arrays (declared before the slots that hold arrays)
    std::vector<TSlot> Globals;
    // A raw pointer that the destructor does not release. A local TVar indexes it unchecked, so it
    // must point at a frame with enough slots before such a node is evaluated.
    TSlot* Locals = nullptr;
    int Depth = 0;
    int Routine = 0;
    std::int64_t Steps = 0;
    // Step increments before it compares, so with 4096 here the first 4,095 steps cost one
    // comparison each and the 4,096th calls Tick.
    std::int64_t NextTick = 4096;
    std::int64_t StepLimit = 0;
    std::int64_t ArrayLimit = 0;
    std::shared_ptr<std::int64_t> Budget = std::make_shared<std::int64_t>(0);

    // Members are destroyed in reverse order, which would end Budget before Globals. Clearing the
    // slots in the destructor body drops their array references while all the other members still
    // exist.
    ~TRunState() { Globals.clear(); }
    // Throws, so code after a failed check may rely on the checked condition; the operators below
    // divide or index directly after it.
    [[noreturn]] static void Fail(const char* text, int line, int col) { throw TRunError{QString::fromLatin1(text), line, col}; }
    void Tick(int line, int col);
    inline void Step(int line, int col) {
        if (++Steps >= NextTick) Tick(line, col);
    }
    TArrayRef NewArray(TType element, std::int64_t length, int line, int col);
};

// ---- Expressions ------------------------------------------------------------------

struct TExpr {
    // Tells the caller which accessor to use. A wrong choice is not reported: Int on a TRealConst
    // falls back to the base version and gives 0, and Arr on a number gives null.
    TType Type = TType::Void;
    int Line = 0, Column = 0;
    virtual ~TExpr() = default;
    virtual std::int64_t Int(TRunState&) { return 0; }
    virtual long double Real(TRunState& rs) { return (long double)Int(rs); }
    virtual bool Bool(TRunState& rs) { return Int(rs) != 0; }
    virtual TArrayRef Arr(TRunState&) { return nullptr; }
    // The array without taking a reference: for variables, whose slot holds
    // it while the caller uses it; null when the expression makes a new one
    // (then Arr is used).
    virtual TArrayData* ArrIfHeld(TRunState&) { return nullptr; }
    // Assignable expressions (variables and elements) give their storage cell;
    // keep receives the array that holds an element.
    virtual bool IsLValue() const { return false; }
    // The cell functions give null for expressions without storage, so ask IsLValue before writing
    // through the result.
    virtual std::int64_t* IntCell(TRunState&, TArrayRef&) { return nullptr; }
    virtual long double* RealCell(TRunState&, TArrayRef&) { return nullptr; }
    virtual TArrayRef* ArrCell(TRunState&) { return nullptr; }
    virtual bool IsConstant() const { return false; }
    // Evaluates any non-void expression for its effects.
    void Discard(TRunState& rs) {
        // Void goes through Int, so a node without a result has to do its work in its Int
        // override.
        switch (Type) {
        case TType::Integer: Int(rs); break;
        case TType::Boolean: Bool(rs); break;
        case TType::Real: Real(rs); break;
        case TType::Void: Int(rs); break;
        default: Arr(rs); break;
        }
    }
};
using TExprPtr = std::unique_ptr<TExpr>;

// Passes a finite result through and turns the others into run-time errors. TBinReal wraps its
// arithmetic in this, so a NaN or infinity is reported at the operator that produced it and does
// not spread into later values.
inline long double CheckedReal(long double v, int line, int col) {
    if (std::isnan(v)) TRunState::Fail("Invalid floating point operation", line, col);
    if (std::isinf(v)) TRunState::Fail("Floating point overflow", line, col);
    return v;
}

struct TIntConst : TExpr {
    std::int64_t V;
    explicit TIntConst(std::int64_t v) : V(v) { Type = TType::Integer; }
    std::int64_t Int(TRunState&) override { return V; }
    bool IsConstant() const override { return true; }
};
struct TBoolConst : TExpr {
    bool V;
    explicit TBoolConst(bool v) : V(v) { Type = TType::Boolean; }
    std::int64_t Int(TRunState&) override { return V; }
    bool Bool(TRunState&) override { return V; }
    bool IsConstant() const override { return true; }
};
struct TRealConst : TExpr {
    long double V;
    explicit TRealConst(long double v) : V(v) { Type = TType::Real; }
    long double Real(TRunState&) override { return V; }
    bool IsConstant() const override { return true; }
};

// A variable: a slot of the globals or of the current frame, possibly a var
// parameter that points at its target.
struct TVar : TExpr {
    int Slot = 0;
    bool Global = false;
    bool ByRef = false;
    TSlot& S(TRunState& rs) const { return Global ? rs.Globals[std::size_t(Slot)] : rs.Locals[Slot]; }
    // Ref is untyped, and the accessor alone decides the cast: Int expects a std::int64_t target,
    // Real a long double and Arr a TArrayRef. A by-reference slot must therefore be bound to a
    // cell of the declared type before it is read.
    std::int64_t Int(TRunState& rs) override {
        TSlot& s = S(rs);
        return ByRef ? *static_cast<std::int64_t*>(s.Ref) : s.I;
    }
    bool Bool(TRunState& rs) override { return Int(rs) != 0; }
    long double Real(TRunState& rs) override {
        TSlot& s = S(rs);
        return ByRef ? *static_cast<long double*>(s.Ref) : s.R;
    }
    TArrayRef Arr(TRunState& rs) override {
        TSlot& s = S(rs);
        return ByRef ? *static_cast<TArrayRef*>(s.Ref) : s.A;
    }
    TArrayData* ArrIfHeld(TRunState& rs) override {
        TSlot& s = S(rs);
        return ByRef ? static_cast<TArrayRef*>(s.Ref)->get() : s.A.get();
    }
    bool IsLValue() const override { return true; }
    // For a var parameter this is the final target, not the parameter's own slot. Passing a var
    // parameter on as another var argument so binds straight to the original variable.
    std::int64_t* IntCell(TRunState& rs, TArrayRef&) override {
        TSlot& s = S(rs);
        return ByRef ? static_cast<std::int64_t*>(s.Ref) : &s.I;
    }
    long double* RealCell(TRunState& rs, TArrayRef&) override {
        TSlot& s = S(rs);
        return ByRef ? static_cast<long double*>(s.Ref) : &s.R;
    }
    TArrayRef* ArrCell(TRunState& rs) override {
        TSlot& s = S(rs);
        return ByRef ? static_cast<TArrayRef*>(s.Ref) : &s.A;
    }
};

// An array element.
struct TIndex : TExpr {
    TExprPtr Array, Index;
    bool HeldArray = false;  // the array is a variable's: read without a reference
    // Takes a counted reference to the array before the index is evaluated. If a call in the index
    // assigns a new array to the variable, holder still keeps the old one alive and the access
    // goes to that. With length 3, indexes 0 to 2 pass, while -1 and 3 fail, as does an unset
    // array.
    TArrayData* Get(TRunState& rs, std::int64_t& i, TArrayRef& holder) {
        holder = Array->Arr(rs);
        i = Index->Int(rs);
        if (!holder || i < 0 || i >= holder->Length()) TRunState::Fail("Out of range", Line, Column);
        return holder.get();
    }
    // Element access for an immediate read or write. The index is evaluated
    // first, so that a call in it cannot replace the array under the access.
    TArrayData* Quick(TRunState& rs, std::int64_t& i, TArrayRef& holder) {
        if (!HeldArray) return Get(rs, i, holder);
        i = Index->Int(rs);
        TArrayData* a = Array->ArrIfHeld(rs);
        if (!a || i < 0 || i >= a->Length()) TRunState::Fail("Out of range", Line, Column);
        return a;
    }
    std::int64_t Int(TRunState& rs) override {
        TArrayRef h;
        std::int64_t i;
        return Quick(rs, i, h)->I[std::size_t(i)];
    }
    bool Bool(TRunState& rs) override { return Int(rs) != 0; }
    long double Real(TRunState& rs) override {
        TArrayRef h;
        std::int64_t i;
        return Quick(rs, i, h)->R[std::size_t(i)];
    }
    bool IsLValue() const override { return true; }
    // Uses Get even when HeldArray is set, because the returned address outlives this call: keep
    // has to own the array for as long as the caller uses the cell.
    std::int64_t* IntCell(TRunState& rs, TArrayRef& keep) override {
        std::int64_t i;
        return &Get(rs, i, keep)->I[std::size_t(i)];
    }
    long double* RealCell(TRunState& rs, TArrayRef& keep) override {
        std::int64_t i;
        return &Get(rs, i, keep)->R[std::size_t(i)];
    }
};

// Makes an Integer operand usable where a Real is read. TVar and TIndex override Real to read
// their real storage, so calling Real directly on an Integer variable would return the slot's R
// field and not the converted I.
struct TWiden : TExpr {
    TExprPtr A;
    explicit TWiden(TExprPtr a) : A(std::move(a)) {
        Type = TType::Real;
        Line = A->Line;
        Column = A->Column;
    }
    long double Real(TRunState& rs) override { return (long double)A->Int(rs); }
    bool IsConstant() const override { return A->IsConstant(); }
};

enum class TOp : std::uint8_t { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Le, Gt, Ge };

struct TBinary : TExpr {
    // Has no initial value, so it must be set before the node is evaluated.
    TOp Op;
    TExprPtr A, B;
    bool IsConstant() const override { return A->IsConstant() && B->IsConstant(); }
};

// Calculates in 64 bits and reports overflow instead of wrapping. Both operands are evaluated
// first, A before B, so an error in B comes before a division check here.
struct TBinInt : TBinary {
    std::int64_t Int(TRunState& rs) override {
        const std::int64_t a = A->Int(rs), b = B->Int(rs);
        std::int64_t r = 0;
        switch (Op) {
        case TOp::Add: if (__builtin_add_overflow(a, b, &r)) TRunState::Fail("Integer overflow", Line, Column); return r;
        case TOp::Sub: if (__builtin_sub_overflow(a, b, &r)) TRunState::Fail("Integer overflow", Line, Column); return r;
        case TOp::Mul: if (__builtin_mul_overflow(a, b, &r)) TRunState::Fail("Integer overflow", Line, Column); return r;
        case TOp::IntDiv:
            if (b == 0) TRunState::Fail("Division by zero", Line, Column);
            // The smallest 64-bit integer has no positive counterpart, so this one quotient does
            // not fit the result type and is undefined in C++.
            if (a == std::numeric_limits<std::int64_t>::min() && b == -1) TRunState::Fail("Integer overflow", Line, Column);
            return a / b;
        case TOp::Mod:
            if (b == 0) TRunState::Fail("Division by zero", Line, Column);
            // The remainder by -1 is 0 for any a. Answering directly avoids the smallest integer %
            // -1, which is undefined in C++ although its mathematical result is 0.
            if (b == -1) return 0;
            return a % b;
        case TOp::And: return a & b;
        case TOp::Or: return a | b;
        case TOp::Xor: return a ^ b;
        // C++ leaves shifts by a negative count or by 64 and more undefined; here they give 0. The
        // unsigned casts make Shr fill with zeros, so -1 shr 63 is 1, not -1.
        case TOp::Shl: return (b < 0 || b > 63) ? 0 : std::int64_t(std::uint64_t(a) << b);
        case TOp::Shr: return (b < 0 || b > 63) ? 0 : std::int64_t(std::uint64_t(a) >> b);
        default: return 0;
        }
    }
};

struct TBinReal : TBinary {
    long double Real(TRunState& rs) override {
        const long double a = A->Real(rs), b = B->Real(rs);
        switch (Op) {
        case TOp::Add: return CheckedReal(a + b, Line, Column);
        case TOp::Sub: return CheckedReal(a - b, Line, Column);
        case TOp::Mul: return CheckedReal(a * b, Line, Column);
        case TOp::Div:
            // Zero divided by zero has no value and gets the invalid-operation text; 5 / 0 gets
            // the division text. Testing b first keeps both cases away from the division.
            if (b == 0) TRunState::Fail(a == 0 ? "Invalid floating point operation" : "Division by zero", Line, Column);
            return CheckedReal(a / b, Line, Column);
        default: return 0;
        }
    }
};

struct TCompare : TBinary {
    // Must be set when the operands are Real: the integer path would ask them for Int, which reads
    // the wrong storage.
    bool Real_ = false;  // compare as reals (else as integers/Booleans)
    std::int64_t Int(TRunState& rs) override { return Bool(rs); }
    bool Bool(TRunState& rs) override {
        if (Real_) {
            const long double a = A->Real(rs), b = B->Real(rs);
            switch (Op) {
            case TOp::Eq: return a == b;
            case TOp::Ne: return a != b;
            case TOp::Lt: return a < b;
            case TOp::Le: return a <= b;
            case TOp::Gt: return a > b;
            default: return a >= b;
            }
        }
        const std::int64_t a = A->Int(rs), b = B->Int(rs);
        switch (Op) {
        case TOp::Eq: return a == b;
        case TOp::Ne: return a != b;
        case TOp::Lt: return a < b;
        case TOp::Le: return a <= b;
        case TOp::Gt: return a > b;
        default: return a >= b;
        }
    }
};

struct TBoolOp : TBinary {  // and, or (short-circuit), xor on Booleans
    std::int64_t Int(TRunState& rs) override { return Bool(rs); }
    bool Bool(TRunState& rs) override {
        switch (Op) {
        // The right operand is skipped when the left one decides. In "(i < n) and (a[i] > 0)" with
        // i = n, a[i] is not evaluated and raises no "Out of range".
        case TOp::And: return A->Bool(rs) && B->Bool(rs);
        case TOp::Or: return A->Bool(rs) || B->Bool(rs);
        default: return A->Bool(rs) != B->Bool(rs);
        }
    }
};

struct TUnary : TExpr {
    // NotBool and NotInt differ in Int: for an operand of 1, NotBool gives 0 and NotInt gives -2,
    // the bitwise complement.
    enum Kind : std::uint8_t { NegInt, NegReal, NotBool, NotInt } K;
    TExprPtr A;
    bool IsConstant() const override { return A->IsConstant(); }
    std::int64_t Int(TRunState& rs) override {
        const std::int64_t a = A->Int(rs);
        if (K == NegInt) {
            // Negating the smallest 64-bit integer would overflow, so it is refused before the
            // minus is applied.
            if (a == std::numeric_limits<std::int64_t>::min()) TRunState::Fail("Integer overflow", Line, Column);
            return -a;
        }
        if (K == NotBool) return a == 0;
        return ~a;
    }
    bool Bool(TRunState& rs) override { return !A->Bool(rs); }
    long double Real(TRunState& rs) override { return -A->Real(rs); }
};

// ---- Statements -------------------------------------------------------------------

enum class TFlow : std::uint8_t { Normal, Break, Continue, Exit };

struct TStmt {
    int Line = 0, Column = 0;
    virtual ~TStmt() = default;
    // Break, Continue and Exit travel up as return values, so a statement that runs others has to
    // look at each result before it goes on. Run-time errors do not come back this way; they are
    // thrown.
    virtual TFlow Exec(TRunState& rs) = 0;
};
using TStmtPtr = std::unique_ptr<TStmt>;

struct TRoutine {
    QString Name;
    int Number = 0;
    std::vector<TType> ParamTypes;
    std::vector<int> ParamKinds;  // 0 value, 1 const, 2 var
    TType Result = TType::Void;
    int SlotCount = 0;
    // -1 is not a valid slot index, so test it before using it to reach a frame.
    int ResultSlot = -1;
    std::vector<TType> SlotTypes;
    TStmtPtr Body;
    int Line = 0, Column = 0;
};

} // namespace script

namespace script {

struct TScriptEngine::TProgram {
    // Held by pointer so that a TRoutine keeps its address when the vector grows.
    std::vector<std::unique_ptr<TRoutine>> Routines;
    TStmtPtr Main;
    std::vector<TType> GlobalTypes;
};

struct TCompileError {
    QString Text;
    int Line = 0;
    int Column = 0;
};

// Compiles a program against the registered routines; nullptr with the error.
std::unique_ptr<TScriptEngine::TProgram> CompileProgram(const QString& source,
                                                        const std::vector<TScriptEngine::TNativeDecl>& natives,
                                                        TCompileError& error);
// Parses a routine heading ("function F(X: Extended): Extended;") into decl's
// name, parameters and result; false when the text is refused.
bool ParseDeclaration(const QString& text, TScriptEngine::TNativeDecl& decl);

} // namespace script
