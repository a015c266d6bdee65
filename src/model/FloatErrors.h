#pragma once
// Floating-point failures raised explicitly instead of producing infinities or NaN.
#include "model/Exception.h"

OSTREL_DECLARE_ERROR(EMathError, Exception)
OSTREL_DECLARE_ERROR(EZeroDivide, EMathError)
OSTREL_DECLARE_ERROR(EInvalidOp, EMathError)
OSTREL_DECLARE_ERROR(EOverflow, EMathError)

inline constexpr char SZeroDivide[] = "Floating point division by zero";
inline constexpr char SInvalidOp[] = "Invalid floating point operation";
inline constexpr char SOverflow[] = "Floating point overflow";

// Raises EOverflow when v is infinite or NaN (a result that overflowed on the way).
inline double CheckedFinite(double v) {
    if (!(v - v == 0.0)) throw EOverflow(QString::fromLatin1(SOverflow));
    return v;
}

// a / b; 0/0 raises EInvalidOp, x/0 raises EZeroDivide.
inline double CheckedDivide(double a, double b) {
    if (b == 0.0) {
        if (a == 0.0) throw EInvalidOp(QString::fromLatin1(SInvalidOp));
        throw EZeroDivide(QString::fromLatin1(SZeroDivide));
    }
    return CheckedFinite(a / b);
}
