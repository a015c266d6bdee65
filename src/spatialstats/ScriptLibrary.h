#pragma once
// The function library of the point-pattern scripts: mathematics, statistics
// over arrays, random variates and the point-pattern procedures, registered
// with the script engine by their declaration texts, and the receiver the
// point procedures hand their points to (the script function
// AddRandomDataPoint).
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace script {
class TScriptEngine;
}

struct TScriptLibraryEntry {
    QString Group;
    QString Declaration;
    QString Comment;
};

class TScriptLibrary {
public:
    // Receives every generated point; true when the point is accepted. Without
    // a receiver every point is accepted and nothing is kept.
    std::function<bool(double X, double Y)> Receiver;
    // Consecutive refusals after which a point procedure fails.
    int MaxRefusals = 1000000;

    // Registers every routine of the library (in the order of Entries()) and
    // then AddRandomDataPoint. Declarations the engine refuses are skipped.
    // Returns the names registered.
    QStringList Register(script::TScriptEngine& engine);
    // The library's declarations with their groups and descriptions.
    static const std::vector<TScriptLibraryEntry>& Entries();
};

// The random variates of the library, from the program-wide generator.
long double RandomUniformValue(long double Min, long double Max);
long double RandomNormalValue(long double Mean, long double StdDev);
