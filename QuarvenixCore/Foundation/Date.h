#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qx {

/// A moment in time: seconds since 1970-01-01 00:00:00 UTC.
using Date = double;

/// Seconds between 1970-01-01 and 2001-01-01, the epoch of files written by the
/// platform's default coder.
inline constexpr double kReferenceDateOffset = 978307200.0;

/// Converts seconds since 2001-01-01 to a Date, and back.
constexpr Date dateFromReferenceSeconds(double secondsSince2001) { return secondsSince2001 + kReferenceDateOffset; }
constexpr double referenceSecondsFromDate(Date date) { return date - kReferenceDateOffset; }

/// Lengths of time in seconds, the unit of a Date.
inline constexpr double kSecondsPerHour = 3'600;
inline constexpr double kSecondsPerDay = 86'400;
inline constexpr double kSecondsPerWeek = 604'800;

/// ISO 8601 text in UTC with whole seconds, e.g. "2023-11-14T22:13:20Z". Fractions are cut
/// towards the past, so a moment never prints later than it is. Empty for a time outside
/// the years 0000 to 9999 (or not a number), which the text form cannot carry.
std::string iso8601(Date date);

/// Reads "YYYY-MM-DDTHH:MM:SSZ", with optional fractional seconds and a "+hh:mm"/"-hh:mm"
/// offset in place of "Z". Empty for anything else, and for a day the calendar does not
/// have ("2023-02-29").
std::optional<Date> parseIso8601(std::string_view text);

/// Whole seconds since 1970, cut toward zero, as decimal text ("1731888000"); none for a
/// time that is not a number or lies beyond any calendar (more than 1e15 seconds away), so
/// ids and keys built from it never carry a made-up number.
std::optional<std::string> wholeSecondsText(Date time);

/// Days since 1970-01-01 of a proleptic Gregorian date (year, month from 1, day from 1).
long long daysFromCivil(long long year, unsigned month, unsigned day);
/// The proleptic Gregorian date of a day counted from 1970-01-01: the inverse of `daysFromCivil`.
void civilFromDays(long long days, long long& year, unsigned& month, unsigned& day);
/// Whether a year of the proleptic Gregorian calendar has 29 February.
bool isLeapYear(long long year);
/// The days of a month (1–12) of the proleptic Gregorian calendar.
unsigned daysInMonth(long long year, unsigned month);

/// The current time from the system clock.
Date nowDate();

}  // namespace qx
