#pragma once
// The script engine of the simulated-data window: a lexer, parser, checker and
// tree-walking interpreter for the Pascal subset that point-pattern scripts use.
// A compilation turns the text into typed nodes whose variables are resolved to
// frame slots, so nothing is looked up by name while a script runs. Native
// routines are registered by their Pascal declaration text.
//
// Every failure is a clear message: compile errors read
// "Compiler: [Error] (line:col): text", run-time errors "<text> at
// <routine>.<line>:<col>" (routine 0 is the main block, declared routines are
// numbered from 1 in the order of the script). A run can be stopped from the
// hook, which is called every 4,096 statements and from inside native loops,
// and is ended by a step limit.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/Exception.h"

namespace script {

enum class TType : std::uint8_t { Void, Integer, Real, Boolean, IntArray, RealArray, BoolArray };

bool IsArray(TType t);
TType ElementType(TType arrayType);
QString TypeName(TType t);

// A dynamic array: a reference value; SetLength always makes a new one, so an
// element handed out as a var parameter stays valid while the holder lives.
struct TArrayData {
    TType Element = TType::Real;
    std::vector<std::int64_t> I;   // Integer and Boolean elements
    std::vector<long double> R;    // Real elements
    std::int64_t Length() const { return Element == TType::Real ? std::int64_t(R.size()) : std::int64_t(I.size()); }
};
using TArrayRef = std::shared_ptr<TArrayData>;

// A raised run-time error of a native routine or of the interpreter.
class TScriptRuntimeError : public Exception {
public:
    explicit TScriptRuntimeError(const QString& text) : Exception(text) {}
};

class TScriptEngine;

// A variable's storage: integers and Booleans in I, reals in R, arrays in A; a
// var parameter points at its target through Ref (and keeps the array that
// holds an element target alive through Keep).
struct TSlot {
    std::int64_t I = 0;
    long double R = 0;
    TArrayRef A;
    void* Ref = nullptr;
    TArrayRef Keep;
};

// The arguments of a native call and its result.
class TNativeCall {
public:
    std::int64_t Int(int i) const;
    long double Real(int i) const;   // an Integer argument widened
    bool Bool(int i) const;
    const TArrayData* Array(int i) const;  // never null (an unset array is empty)
    void SetInt(std::int64_t v);
    void SetReal(long double v);
    void SetBool(bool v);
    TScriptEngine& Engine() const { return *m_engine; }
    // Calls the hook; raises the stop error when the run was asked to stop.
    void CheckStop() const;

    TNativeCall(TScriptEngine* engine, const TSlot* args, const TType* types, TSlot* result)
        : m_engine(engine), m_args(args), m_types(types), m_result(result) {}

private:
    TScriptEngine* m_engine;
    const TSlot* m_args;
    const TType* m_types;
    TSlot* m_result;
};
using TNativeRoutine = std::function<void(TNativeCall&)>;

struct TScriptPosition {
    int Routine = 0;  // 0: main block
    int Line = 0;
    int Column = 0;
};

class TScriptEngine {
public:
    TScriptEngine();
    ~TScriptEngine();
    TScriptEngine(const TScriptEngine&) = delete;
    TScriptEngine& operator=(const TScriptEngine&) = delete;

    // Registers a routine by its declaration text ("function Sqrt(X: Extended):
    // Extended;"); false, and nothing registered, when the text is refused.
    // Registrations stay for every later compilation.
    bool Register(const QString& declaration, TNativeRoutine routine);
    QStringList RegisteredNames() const;

    // Compiles the text; false with the messages in Messages() and the first
    // error's position in ErrorPosition().
    bool Compile(const QString& source);
    const QStringList& Messages() const { return m_messages; }
    TScriptPosition ErrorPosition() const { return m_errorPosition; }

    // Runs the compiled program from its main block with fresh variables; false
    // with the error text in ErrorText() ("<text> at <routine>.<line>:<col>").
    bool Run();
    const QString& ErrorText() const { return m_errorText; }
    bool Stopped() const { return m_stopRequested; }

    // Asks the running script to stop at the next hook.
    void Stop() { m_stopRequested = true; }
    // Called every 4,096 statements and from inside native loops.
    std::function<void()> OnHook;
    // Statements a run may execute (a run then fails with "Step limit reached").
    std::int64_t StepLimit = 10000000000LL;
    // Largest element count of one array, and of all arrays of a run together.
    std::int64_t ArrayLimit = 1LL << 25;
    // Calls the hook and raises the stop error when Stop was asked.
    void CheckStop();

    // A registered routine: its signature and the C++ routine.
    struct TNativeDecl {
        QString Name;      // as declared
        QString Key;       // lower case
        std::vector<TType> Params;
        std::vector<int> ParamKinds;  // 0 value, 1 const
        TType Result = TType::Void;
        TNativeRoutine Routine;
    };
    const std::vector<TNativeDecl>& Natives() const { return m_natives; }
    struct TProgram;

private:
    std::vector<TNativeDecl> m_natives;
    std::unique_ptr<TProgram> m_program;
    QStringList m_messages;
    TScriptPosition m_errorPosition;
    QString m_errorText;
    bool m_stopRequested = false;
};

// The Pascal text of a number for a script: C locale, fixed notation, at least
// two decimals and at least six significant digits, trailing zeros past the
// second decimal dropped ("500.00", "0.0025", "-1.50").
QString ScriptNumber(long double value);

} // namespace script
