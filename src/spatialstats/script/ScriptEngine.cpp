/*
 * Compiles script text against a list of registered native routines and runs the resulting program
 * under step, array-memory and stop controls. Declarations are registered first, since registering
 * discards the compiled program, then the source is compiled and run. Each run gets a new run
 * state holding its globals, counters and limits, and failures unwind as exceptions that the run
 * turns into error text. Native routines read arguments and store results through a call object,
 * and a separate helper formats real numbers as text.
 */
#include "spatialstats/script/ScriptEngine.h"

#include <cmath>
#include <cstdio>

#include "spatialstats/script/ScriptNodes.h"

namespace script {

namespace {

// Carries no data: its type alone lets Run tell a requested stop from a run error.
struct TStopRequest {};

} // namespace

// ---- Run state ------------------------------------------------------------------------

void TRunState::Tick(int line, int col) {
    if (Steps >= StepLimit) Fail("Step limit reached", line, col);
    // Capping at StepLimit keeps the last interval short: with Steps at 8192 and a limit of 10000,
    // the next tick is 10000, not 12288.
    NextTick = std::min(Steps + 4096, StepLimit);
    Engine->CheckStop();
}

// One array may hold up to ArrayLimit elements, and all live arrays charged to the same budget up
// to four times that. Elements start at zero.
TArrayRef TRunState::NewArray(TType element, std::int64_t length, int line, int col) {
    if (length < 0) Fail("Out of range", line, col);
    if (length > ArrayLimit || *Budget + length > 4 * ArrayLimit) Fail("Out of memory", line, col);
    // The deleter captures this shared counter, so it stays valid even if an array outlives the
    // run state.
    std::shared_ptr<std::int64_t> budget = Budget;
    TArrayData* data = nullptr;
    try {
        data = new TArrayData;
        data->Element = element;
        if (element == TType::Real) data->R.assign(std::size_t(length), 0.0L);
        else data->I.assign(std::size_t(length), 0);
    } catch (const std::bad_alloc&) {
        delete data;
        Fail("Out of memory", line, col);
    }
    *budget += length;
    // Refunds exactly the length charged above, so freeing an array makes room for later ones.
    return TArrayRef(data, [budget, length](TArrayData* d) {
        *budget -= length;
        delete d;
    });
}

// ---- Native calls ----------------------------------------------------------------------

std::int64_t TNativeCall::Int(int i) const { return m_args[i].I; }

long double TNativeCall::Real(int i) const {
    return m_types[i] == TType::Real ? m_args[i].R : (long double)m_args[i].I;
}

bool TNativeCall::Bool(int i) const { return m_args[i].I != 0; }

// An unset array reference reads as one shared empty array, so callers never receive null.
const TArrayData* TNativeCall::Array(int i) const {
    static const TArrayData empty;
    return m_args[i].A ? m_args[i].A.get() : &empty;
}

void TNativeCall::SetInt(std::int64_t v) { m_result->I = v; }
void TNativeCall::SetReal(long double v) { m_result->R = v; }
void TNativeCall::SetBool(bool v) { m_result->I = v ? 1 : 0; }
void TNativeCall::CheckStop() const { m_engine->CheckStop(); }

// ---- Engine ---------------------------------------------------------------------------------

TScriptEngine::TScriptEngine() = default;
TScriptEngine::~TScriptEngine() = default;

bool TScriptEngine::Register(const QString& declaration, TNativeRoutine routine) {
    TNativeDecl decl;
    if (!routine || !ParseDeclaration(declaration, decl)) return false;
    for (TNativeDecl& d : m_natives) {
        if (d.Key == decl.Key) {  // a later registration replaces an earlier one
            decl.Routine = std::move(routine);
            d = std::move(decl);
            // The old program was compiled against the previous declarations, so Run fails until
            // Compile is called again.
            m_program.reset();
            return true;
        }
    }
    decl.Routine = std::move(routine);
    m_natives.push_back(std::move(decl));
    m_program.reset();
    return true;
}

QStringList TScriptEngine::RegisteredNames() const {
    QStringList names;
    for (const TNativeDecl& d : m_natives) names << d.Name;
    return names;
}

bool TScriptEngine::Compile(const QString& source) {
    m_messages.clear();
    m_errorPosition = {};
    TCompileError error;
    // A failed compile also drops the earlier program, so Run cannot execute outdated code.
    m_program = CompileProgram(source, m_natives, error);
    if (!m_program) {
        m_errorPosition = {0, error.Line, error.Column};
        m_messages << QStringLiteral("Compiler: [Error] (%1:%2): %3").arg(error.Line).arg(error.Column).arg(error.Text);
        return false;
    }
    return true;
}

void TScriptEngine::CheckStop() {
    // The hook runs before the flag is tested, so a stop requested inside it takes effect in this
    // same call.
    if (OnHook) OnHook();
    if (m_stopRequested) throw TStopRequest{};
}

bool TScriptEngine::Run() {
    m_errorText.clear();
    m_errorPosition = {};
    // Clears any stop requested before the run began.
    m_stopRequested = false;
    if (!m_program) {
        m_errorText = QStringLiteral("No compiled script");
        return false;
    }
    TRunState rs;
    rs.Engine = this;
    rs.StepLimit = std::max<std::int64_t>(1, StepLimit);
    rs.ArrayLimit = ArrayLimit;
    rs.NextTick = std::min<std::int64_t>(4096, rs.StepLimit);
    rs.Globals.resize(m_program->GlobalTypes.size());
    try {
        m_program->Main->Exec(rs);
        return true;
    } catch (const TRunError& e) {
        m_errorPosition = {rs.Routine, e.Line, e.Column};
        m_errorText = QStringLiteral("%1 at %2.%3:%4").arg(e.Text).arg(rs.Routine).arg(e.Line).arg(e.Column);
    } catch (const TStopRequest&) {
        m_stopRequested = true;
        m_errorText = QStringLiteral("Process stopped.");
    } catch (const std::bad_alloc&) {
        m_errorText = QStringLiteral("Out of memory at %1").arg(rs.Routine);
    }
    return false;
}

QString ScriptNumber(long double value) {
    if (!std::isfinite(value)) return QStringLiteral("0.00");
    // At least six significant digits and at least two decimals.
    const long double magnitude = std::fabs(value);
    int decimals = 2;
    if (magnitude > 0) {
        const int exponent = int(std::floor(std::log10(magnitude)));
        // For 0.01234 the exponent is -2, giving 7 decimals and "0.0123400", later trimmed to
        // "0.01234"; 1234.5 has exponent 3 and keeps the minimum of two.
        decimals = std::max(2, 5 - exponent);
    }
    decimals = std::min(decimals, 30);
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.*Lf", decimals, value);
    QString text = QString::fromLatin1(buffer);
    // Trailing zeros past the second decimal go.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        qsizetype end = text.size();
        while (end > point + 3 && text[end - 1] == QLatin1Char('0')) --end;
        text.truncate(end);
    }
    // Small negative values can round to zero yet keep their sign.
    if (text == QLatin1String("-0.00")) text = QStringLiteral("0.00");
    return text;
}

} // namespace script
