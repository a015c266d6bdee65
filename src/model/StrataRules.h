#pragma once
// The break rules of date and time strata, on day serials (days since
// 30 December 1899, the fraction being the time of day).
#include <cstdint>

enum TStrataDateUnit : std::uint8_t {
    sduDay = 0, sduWeek, sduMonth, sduYear, sduDecade, sduHour, sduMinute, sduSecond
};

// Whether value v starts a new stratum whose start value is p. With
// useInterval (count or interval mode and interval > 0) a break comes when the
// span from p to v, counted in units, exceeds the interval (decades: interval
// times ten years); otherwise when the unit's value changes. Hours, minutes
// and seconds are whole hours, minutes and seconds since the epoch, so the
// same minute of another hour or day is another stratum.
bool StrataDateBreak(double p, double v, std::uint8_t unit, double interval, bool useInterval);
