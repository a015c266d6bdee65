// The script engine: a table of scripts with the values they print or the
// diagnostic (with line:col) they give, over statement forms, precedence,
// widening, type mismatch, parameter kinds, recursion, bounds, arithmetic
// faults and refused constructs; Stop and the step limit ending a runaway loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "spatialstats/script/ScriptEngine.h"

namespace {

using script::TNativeCall;
using script::TScriptEngine;

// An engine with Out(Integer/Extended/Boolean) printing into a list.
struct Engine {
    // Declared before the output list; the natives registered below hold a pointer to this struct,
    // so an Engine must stay where it was built and not be copied or moved.
    TScriptEngine e;
    QStringList out;
    // Registers the natives once per Engine. The returned success flags are not checked here; a
    // declaration that was refused would show up later as an unknown name in nearly every row of
    // the table.
    Engine() {
        e.Register(QStringLiteral("procedure OutI(X: Integer);"), [this](TNativeCall& c) { out << QString::number(c.Int(0)); });
        // Twelve significant digits hide the rounding of decimal fractions, so 2E-1 prints as 0.2
        // and 1.5e2 as 150. They do not hide a leftover near zero: a residue of 1e-19 would print
        // as such, so the row that expects 0 from ArcTan(1) * 4 - Pi needs an exact cancellation.
        e.Register(QStringLiteral("procedure OutR(X: Extended);"),
                   [this](TNativeCall& c) { out << QString::number(double(c.Real(0)), 'g', 12); });
        e.Register(QStringLiteral("procedure OutB(X: Boolean);"),
                   [this](TNativeCall& c) { out << (c.Bool(0) ? QStringLiteral("T") : QStringLiteral("F")); });
        // A native reports a fault by throwing, with no position in its text. The row with
        // Sqrt(-1) expects " at 0.2:7" after the message, so the engine adds the place of the
        // call, here the inner Sqrt and not the OutR around it.
        e.Register(QStringLiteral("function Sqrt(X: Extended): Extended;"), [](TNativeCall& c) {
            if (c.Real(0) < 0) throw script::TScriptRuntimeError(QStringLiteral("Invalid floating point operation"));
            c.SetReal(std::sqrt(c.Real(0)));
        });
    }
    // The printed values, or the compile / run message.
    QString Run(const QString& source) {
        // One Engine runs many scripts in turn, so the values of the previous script must go first
        // or they would lead the next result.
        out.clear();
        // All messages are joined, so a compile row that expects one line also demands that no
        // second message follows the first.
        if (!e.Compile(source)) return e.Messages().join(QLatin1Char('\n'));
        // A failed run returns only the error; values printed before the fault are dropped.
        if (!e.Run()) return e.ErrorText();
        return out.join(QLatin1Char(' '));
    }
};

// One row of the table. Printed values and diagnostics share a field because Run returns both as
// plain text.
struct Case {
    // Shown when the row fails; it plays no part in the comparison.
    const char* name;
    // Line breaks inside the source are deliberate where a diagnostic is expected, since they move
    // the fault to a known line and column.
    const char* source;
    const char* expected;
};

const Case kCases[] = {
    // Programs and lexis.
    {"empty program", "end.", ""},
    {"heading, comments, hex, case-insensitive names",
     "program P; { block } (* old *) // line\nvar AbC: integer;\nBEGIN abc := $1F; OutI(ABC) End.", "31"},
    {"reals with exponent", "begin OutR(1.5e2); OutR(2E-1); OutR(3.25) end.", "150 0.2 3.25"},
    {"constants typed and untyped", "const N = 3; R: Extended = 2; begin OutI(N * 2); OutR(R / 4) end.", "6 0.5"},
    // Statements.
    {"if else chain", "var i: Integer; begin for i := 1 to 3 do if i = 1 then OutI(10) else if i = 2 then OutI(20) else OutI(30) end.",
     "10 20 30"},
    {"case with ranges and else",
     "var i: Integer; begin for i := 0 to 6 do case i of 0: OutI(0); 1, 2: OutI(12); 3..5: OutI(35); else OutI(-1) end end.",
     "0 12 12 35 35 35 -1"},
    {"for downto, while, repeat",
     "var i, s: Integer; begin for i := 3 downto 1 do OutI(i); i := 0; while i < 3 do i := i + 1; OutI(i);"
     " repeat Dec(i) until i = 0; OutI(i) end.",
     "3 2 1 3 0"},
    {"break continue exit",
     "var i: Integer; begin for i := 1 to 10 do begin if Odd(i) then Continue; if i > 6 then Break; OutI(i) end; Exit; OutI(99) end.",
     "2 4 6"},
    {"empty for range runs nothing", "var i: Integer; begin for i := 5 to 1 do OutI(i); OutI(7) end.", "7"},
    // Expressions.
    {"precedence", "begin OutI(2 + 3 * 4); OutI((2 + 3) * 4); OutI(-2 * 3 + 10 div 3 mod 2); OutB((1 < 2) = True) end.",
     "14 20 -5 T"},
    {"short-circuit and/or", "var a: array of Integer; begin OutB((Length(a) > 0) and (a[0] = 1)); OutB(True or (a[5] = 0)) end.",
     "F T"},
    {"widening and real division", "var r: Extended; begin r := 7; OutR(r / 2); OutR(7 / 2); OutR(1 + 0.5) end.", "3.5 3.5 1.5"},
    {"round halves to even, trunc, int, frac",
     "begin OutI(Round(2.5)); OutI(Round(3.5)); OutI(Round(-2.5)); OutI(Trunc(-2.7)); OutR(Int(2.7)); OutR(Frac(2.75)) end.",
     "2 4 -2 -2 2 0.75"},
    {"built-ins", "begin OutI(Abs(-3)); OutR(Abs(-1.5)); OutI(Sqr(4)); OutI(Min(3, 9)); OutR(Max(2, 2.5)); OutR(Power(2, 10));"
                  " OutR(Sin(0) + Cos(0)); OutR(ArcTan(1) * 4 - Pi) end.",
     "3 1.5 16 3 2.5 1024 1 0"},
    {"bitwise and shifts", "begin OutI(12 and 10); OutI(12 or 3); OutI(5 xor 1); OutI(1 shl 4); OutI(not 0) end.", "8 15 4 16 -1"},
    // Arrays.
    {"arrays and length", "var a: TArrayOfDouble; b: array of Integer; i: Integer;\nbegin SetArrayLength(a, 3); SetLength(b, 2);"
                          " for i := 0 to High(a) do a[i] := i * 1.5; b[1] := 4; OutI(GetArrayLength(a)); OutR(a[2]);"
                          " OutI(Low(b) + High(b) + b[1]) end.",
     "3 3 5"},
    {"SetLength keeps values", "var a: array of Integer; begin SetLength(a, 2); a[0] := 7; SetLength(a, 4); OutI(a[0] + a[3]) end.", "7"},
    // Routines.
    {"parameter kinds", "procedure P(a: Integer; const b: Integer; var c: Integer); begin a := a + 1; c := a + b end;\n"
                        "var x, y: Integer; begin x := 1; P(x, 10, y); OutI(x); OutI(y) end.",
     "1 12"},
    {"var array element and array reference",
     "procedure Bump(var v: Extended); begin v := v + 1 end;\nprocedure Fill(a: TArrayOfDouble); begin a[0] := 9 end;\n"
     "var a: TArrayOfDouble; begin SetLength(a, 1); Bump(a[0]); OutR(a[0]); Fill(a); OutR(a[0]) end.",
     "1 9"},
    {"Result, own name and recursion",
     "function F(n: Integer): Integer; begin if n <= 1 then Result := 1 else Result := n * F(n - 1) end;\n"
     "function G(x: Extended): Extended; begin G := x * 2 end;\nbegin OutI(F(10)); OutR(G(1.25)); F(3) end.",
     "3628800 2.5"},
    {"locals and exit with value",
     "function H(n: Integer): Integer; const K = 5; var t: Integer; begin t := n + K; Exit(t * 2); Result := 0 end;\n"
     "begin OutI(H(1)) end.",
     "12"},
    {"forward declaration", "function B(n: Integer): Integer; forward;\nfunction A(n: Integer): Integer; begin if n = 0 then Result := 0 else Result := B(n - 1) + 1 end;\n"
                            "function B(n: Integer): Integer; begin Result := A(n) end;\nbegin OutI(A(3)) end.",
     "3"},
    // Run-time errors with routine.line:col.
    {"division by zero", "var i: Integer;\nbegin i := 0;\n  OutI(5 div i) end.", "Division by zero at 0.3:10"},
    {"real division by zero", "var r: Extended;\nbegin r := 0; OutR(1 / r) end.", "Division by zero at 0.2:22"},
    {"out of range in a routine", "procedure P; var a: array of Integer; begin SetLength(a, 2);\n a[2] := 1 end;\nbegin P end.",
     "Out of range at 1.2:3"},
    {"integer overflow", "var i: Int64;\nbegin i := $7FFFFFFFFFFFFFFF; i := i + 1 end.", "Integer overflow at 0.2:38"},
    {"floating point overflow", "var r: Extended; i: Integer;\nbegin r := 1e300; for i := 1 to 20 do r := r * r end.",
     "Floating point overflow at 0.2:46"},
    {"invalid operation from a native", "begin\n OutR(Sqrt(-1)) end.", "Invalid floating point operation at 0.2:7"},
    {"round out of range", "begin OutI(Round(1e30)) end.", "Integer overflow at 0.1:12"},
    {"stack overflow", "procedure R(n: Integer); begin R(n + 1) end;\nbegin R(0) end.", "Stack overflow at 1.1:32"},
    {"out of memory", "var a: array of Integer;\nbegin SetLength(a, 100000000000) end.", "Out of memory at 0.2:7"},
    {"negative length", "var a: array of Integer;\nbegin SetLength(a, -1) end.", "Out of range at 0.2:7"},
    // Compile errors.
    {"unknown identifier", "begin\n  x := 1 end.", "Compiler: [Error] (2:3): Unknown identifier 'x'"},
    {"type mismatch real to integer", "var i: Integer;\nbegin i := 1.5 end.",
     "Compiler: [Error] (2:12): Type mismatch: Integer expected but Extended found"},
    {"integer from real only through round", "var i: Integer; r: Real;\nbegin i := Round(r); i := r end.",
     "Compiler: [Error] (2:27): Type mismatch: Integer expected but Extended found"},
    {"var parameter needs a variable", "procedure P(var v: Integer); begin end;\nbegin P(3) end.",
     "Compiler: [Error] (2:9): Variable required"},
    {"var parameter needs the same type", "procedure P(var v: Extended); begin end;\nvar i: Integer; begin P(i) end.",
     "Compiler: [Error] (2:25): Types of actual and formal var parameters must be identical"},
    {"argument count", "procedure P(a, b: Integer); begin end;\nbegin P(1) end.", "Compiler: [Error] (2:7): Not enough actual parameters"},
    {"missing semicolon", "var i: Integer\nbegin end.", "Compiler: [Error] (2:1): ';' expected but 'begin' found"},
    {"break outside loop", "begin Break end.", "Compiler: [Error] (1:7): 'Break' outside a loop"},
    {"strings", "begin OutI('a') end.", "Compiler: [Error] (1:12): Strings are not supported"},
    {"records", "var r: record a: Integer end;\nbegin end.", "Compiler: [Error] (1:8): Records are not supported"},
    {"static arrays", "var a: array[0..3] of Integer;\nbegin end.", "Compiler: [Error] (1:13): Static arrays are not supported"},
    {"with", "begin with x do end.", "Compiler: [Error] (1:7): 'with' statements are not supported"},
    {"try", "begin try except end end.", "Compiler: [Error] (1:7): 'try' statements are not supported"},
    {"goto", "begin goto 1 end.", "Compiler: [Error] (1:7): 'goto' statements are not supported"},
    {"uses", "uses Classes;\nbegin end.", "Compiler: [Error] (1:1): 'uses' clauses are not supported"},
    {"sets", "begin OutB(1 in [1]) end.", "Compiler: [Error] (1:14): Sets are not supported"},
    {"pointers", "var p: ^Integer;\nbegin end.", "Compiler: [Error] (1:8): Pointers are not supported"},
    {"nested routines", "procedure A; procedure B; begin end; begin end;\nbegin end.",
     "Compiler: [Error] (1:14): Nested routines are not supported"},
    {"class libraries", "begin\n Application.Terminate end.",
     "Compiler: [Error] (2:2): 'Application' is not available: the class libraries are not supported"},
    {"Self", "begin Self.Close end.", "Compiler: [Error] (1:7): 'Self' is not available: the class libraries are not supported"},
    {"unterminated comment", "begin { never closed\n end.", "Compiler: [Error] (1:7): Unterminated comment"},
    {"missing end", "begin OutI(1);", "Compiler: [Error] (1:15): 'END' expected but end of file found"},
};

// The single engine is shared on purpose or not at all: splitting the rows would lose the check
// that a failed compile or run leaves it usable for the next script.
TEST(ScriptEngine, ScriptsGiveTheirValuesOrDiagnostics) {
    Engine e;
    // EXPECT lets the remaining rows run after a mismatch, and std::string makes both texts
    // readable in the failure output.
    for (const Case& c : kCases) EXPECT_EQ(e.Run(QString::fromLatin1(c.source)).toStdString(), std::string(c.expected)) << c.name;
}

// Each script here is far deeper or longer than a hand-written one. The texts are matched with
// contains, so the reported position and any further messages stay free.
TEST(ScriptEngine, HostileNestingIsAnErrorNotACrash) {
    Engine e;
    // The parentheses are balanced, 100000 on each side, so depth is the only thing wrong with
    // this source.
    const QString parens = QStringLiteral("begin OutI(%1 1 %2) end.").arg(QString(100000, QLatin1Char('(')), QString(100000, QLatin1Char(')')));
    EXPECT_TRUE(e.Run(parens).contains(QStringLiteral("nested too deeply")));
    QString chain = QStringLiteral("begin OutI(1");
    // The sum 1+1+1... has no nesting in its text, yet it is one expression with 100000 operators.
    // It has a limit and a message of its own, apart from the one for nesting.
    for (int i = 0; i < 100000; ++i) chain += QStringLiteral("+1");
    EXPECT_TRUE(e.Run(chain + QStringLiteral(") end.")).contains(QStringLiteral("Expression too complex")));
    QString blocks;
    // These blocks are never closed either; the depth message has to appear all the same, before
    // or beside any complaint about a missing end.
    for (int i = 0; i < 100000; ++i) blocks += QStringLiteral("begin ");
    EXPECT_TRUE(e.Run(blocks).contains(QStringLiteral("nested too deeply")));
    // A long but flat program is fine.
    QString flat = QStringLiteral("var i: Integer; begin i := 0;");
    // Guards the other side of the limits: 5000 statements in a row add length but no depth and
    // must not be refused. The printed 5000 shows that each increment ran.
    for (int k = 0; k < 5000; ++k) flat += QStringLiteral(" i := i + 1;");
    EXPECT_EQ(e.Run(flat + QStringLiteral(" OutI(i) end.")), QStringLiteral("5000"));
}

// Register answers true or false instead of throwing, and the order of the calls matters because
// the list of names is compared at the end.
TEST(ScriptEngine, RegistrationTakesDeclarationsAndRefusesBadOnes) {
    TScriptEngine e;
    // No space before the result type, while the next declaration has spaces around its colon;
    // both spellings must parse. The body answers 1 for every argument, as only the call itself is
    // tested.
    EXPECT_TRUE(e.Register(QStringLiteral("function Ceil(X: Extended):Integer;"), [](TNativeCall& c) { c.SetInt(1); }));
    EXPECT_TRUE(e.Register(QStringLiteral("function Mean(const AnArray : TArrayOfDouble): Extended;"), [](TNativeCall&) {}));
    // The declaration that lacks its closing parenthesis is skipped.
    EXPECT_FALSE(e.Register(
        QStringLiteral("procedure RandomMovingAveragePoints(XCenter, XRange, YCenter, YRange, SD: Extended; SampleSize: "
                       "Integer; const FixedConst: TArrayOfDouble"),
        [](TNativeCall&) {}));
    // A string parameter is refused at registration, in line with the script language, which has
    // no strings.
    EXPECT_FALSE(e.Register(QStringLiteral("function S(X: string): Integer;"), [](TNativeCall&) {}));
    // The refused declarations leave no name behind, and the accepted ones keep the order in which
    // they were registered.
    EXPECT_EQ(e.RegisteredNames(), (QStringList{"Ceil", "Mean"}));
    // A function result may be discarded.
    EXPECT_TRUE(e.Compile(QStringLiteral("begin Ceil(2.5) end.")));
    // The call stands as a statement, so the 1 set by the native has nowhere to go and must not
    // disturb the run.
    EXPECT_TRUE(e.Run());
}

// The script is compiled once and run twice, first ended by Stop and then by the step limit.
TEST(ScriptEngine, StopAndStepLimitEndARunawayLoop) {
    TScriptEngine e;
    // ASSERT, since the runs below mean nothing without a compiled loop. The loop body is an empty
    // statement, so nothing in the script itself can end it.
    ASSERT_TRUE(e.Compile(QStringLiteral("begin\n  while True do ;\nend.")));
    // Stop from a timer, seen by the hook that lets events run.
    e.OnHook = [] { QCoreApplication::processEvents(); };
    // The timer fires only while events are processed, which happens inside the hook during Run.
    // If the hook were not called, or Stop not noticed, this run would have no end set by the
    // test. The engine is captured by reference and outlives the timer because Run returns only
    // after it fired.
    QTimer::singleShot(50, [&e] { e.Stop(); });
    EXPECT_FALSE(e.Run());
    // Tells a requested stop from a script fault, as Run returns false for both.
    EXPECT_TRUE(e.Stopped());
    EXPECT_EQ(e.ErrorText(), QStringLiteral("Process stopped."));

    // Without the hook no events are processed, so the second run can end only through the limit.
    e.OnHook = nullptr;
    e.StepLimit = 100000;
    // The same program runs again without a new Compile. The earlier stop must have been cleared,
    // or the error text would still be "Process stopped."
    EXPECT_FALSE(e.Run());
    EXPECT_TRUE(e.ErrorText().startsWith(QStringLiteral("Step limit reached at 0.2:"))) << e.ErrorText().toStdString();
}

// The expected texts fit six significant digits with at least two decimals, other trailing zeros
// being dropped, and a point as separator.
TEST(ScriptEngine, ScriptNumbersAreLocaleFreeWithEnoughDigits) {
    EXPECT_EQ(script::ScriptNumber(500), QStringLiteral("500.00"));
    // Two fixed decimals would turn this into 0.00, so small values need more.
    EXPECT_EQ(script::ScriptNumber(0.0025L), QStringLiteral("0.0025"));
    EXPECT_EQ(script::ScriptNumber(-1.5L), QStringLiteral("-1.50"));
    // Six significant digits alone would give 123457; the minimum of two decimals keeps .79.
    EXPECT_EQ(script::ScriptNumber(123456.789L), QStringLiteral("123456.79"));
    EXPECT_EQ(script::ScriptNumber(0.5L), QStringLiteral("0.50"));
    // Here the significant digits decide: one before the point and five after it.
    EXPECT_EQ(script::ScriptNumber(3.14159265L), QStringLiteral("3.14159"));
}

} // namespace
