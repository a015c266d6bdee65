/*
 * Decides whether a date or time value opens a new stratum, by comparing it with the value that
 * started the current one. Split breaks both day serials into seconds, days, year and month, and
 * StrataDateBreak tests the distance in the chosen unit.
 */
#include "model/StrataRules.h"

#include <QDate>

#include <cmath>
#include <cstdlib>

namespace {
struct TParts {
    long long days;    // whole days since the epoch
    long long seconds; // whole seconds since the epoch
    int year, month;
};

// Rounds down instead of towards zero, so a time before the epoch falls in the right day: -1
// second gives day -1, not 0.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

TParts Split(double serial) {
    TParts t{};
    // Rounding to whole seconds first keeps a tiny fraction error from pushing a time into the
    // previous minute, hour or day.
    t.seconds = std::llround(serial * 86400.0);
    t.days = FloorDiv(t.seconds, 86400);
    const QDate d = QDate(1899, 12, 30).addDays(t.days);
    t.year = d.year();
    t.month = d.month();
    return t;
}
} // namespace

bool StrataDateBreak(double p, double v, std::uint8_t unit, double interval, bool useInterval) {
    const TParts a = Split(p), b = Split(v);
    const long long dayDiff = std::llabs(b.days - a.days);
    const long long yearDiff = std::llabs(static_cast<long long>(b.year) - a.year);
    const long long hours = std::llabs(FloorDiv(b.seconds, 3600) - FloorDiv(a.seconds, 3600));
    const long long minutes = std::llabs(FloorDiv(b.seconds, 60) - FloorDiv(a.seconds, 60));
    const long long seconds = std::llabs(b.seconds - a.seconds);
    // Spans count both ends, hence the + 1: with 7 days, a start on day 0 keeps days 0 to 6, and
    // day 7 breaks as 8 > 7.
    if (useInterval && interval > 0) {
        switch (unit) {
        case sduDay: return dayDiff + 1 > interval;
        case sduWeek: return (dayDiff + 1) / 7.0 > interval;
        case sduMonth: return std::llabs(12LL * (b.year - a.year) + b.month - a.month) + 1 > interval;
        case sduYear: return yearDiff + 1 > interval;
        case sduDecade: return yearDiff + 1 > interval * 10;
        case sduHour: return hours + 1 > interval;
        case sduMinute: return minutes + 1 > interval;
        case sduSecond: return seconds + 1 > interval;
        default: return false;
        }
    }
    switch (unit) {
    case sduDay: return dayDiff != 0;
    case sduWeek: return dayDiff + 1 > 7;
    case sduMonth: return a.year != b.year || a.month != b.month;
    case sduYear: return a.year != b.year;
    case sduDecade: return yearDiff + 1 > 10;
    case sduHour: return hours != 0;
    case sduMinute: return minutes != 0;
    case sduSecond: return seconds != 0;
    default: return false;
    }
}
