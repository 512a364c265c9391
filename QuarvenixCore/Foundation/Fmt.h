#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

/// The core's number, money, duration and date texts. Every formatter takes the locale
/// to write in (an ICU locale id such as "en_US"); an empty id means the user's current
/// locale. Negative numbers are written with the minus sign "−" (U+2212). Safe to call
/// from any thread.
namespace qx::Fmt {

/// The user's current locale; starts as the process's default locale.
std::string currentLocale();
void setCurrentLocale(std::string localeID);

/// Money with cents below $100 and whole dollars from $100.
std::string usd(double amount, std::string_view locale = {});
/// `usd` with "+" in front from half a cent up: a result that may go either way ("+$1.50",
/// "−$2.00", "$0.00" below half a cent). The sign follows the amount and the digits follow
/// `usd`, so exactly half a cent reads "+$0.00".
std::string signedUSD(double amount, std::string_view locale = {});
/// 0 written as money without fraction digits ("$0").
std::string zeroUSD(std::string_view locale = {});
/// Money in whole dollars ("$12,000", "−$40"), as an amount the trader types is shown.
std::string wholeUSD(double amount, std::string_view locale = {});
/// An amount of dollars as the trader types it in the locale: digits with or without the
/// locale's grouping, an optional decimal part, an optional "$" or "US$" and a leading minus
/// ("12,000", "$12,000", "12000.50"). None for any other text and for an empty one.
std::optional<double> parseUSD(std::string_view text, std::string_view locale = {});
/// A coin quantity with 1 to 3 significant digits; "+" for positive values when asked.
std::string coin(double amount, bool withSign = false, std::string_view locale = {});
/// A fraction (0.05 = 5%) as a percentage, with one decimal only when it matters. Without
/// `withSign` the magnitude is shown unsigned, negative or not.
std::string pct(double fraction, bool withSign = false, std::string_view locale = {});
/// A plain number with exactly `fractionDigits` decimals, grouped as the locale groups.
std::string fixed(double value, int fractionDigits, std::string_view locale = {});
/// A plain number with at most `maxFractionDigits` decimals and none it does not need
/// ("1.5", "2", "0.1235"), grouped as the locale groups.
std::string decimal(double value, int maxFractionDigits, std::string_view locale = {});
/// A number with exactly `digits` significant digits; in the locale's short compact notation
/// ("1.235M") when `compact` is set.
std::string significant(double value, int digits, bool compact, std::string_view locale = {});
/// A market capitalisation in compact form ("$1.2M").
std::string cap(double amount, std::string_view locale = {});
/// A unit price; prices under $1 keep up to 4 significant digits.
std::string price(double amount, std::string_view locale = {});
/// A duration in its largest fitting unit with wide unit names ("1.5 hours").
std::string duration(double seconds, std::string_view locale = {});
/// Abbreviated month and day ("Mar 5") in the calendar's time zone.
std::string day(Date date, const Calendar& calendar, std::string_view locale = {});
/// Abbreviated month, day and year ("Mar 5, 2025"), no time, in the calendar's time zone.
std::string date(Date date, const Calendar& calendar, std::string_view locale = {});
/// The same in the system's time zone.
std::string day(Date date);
/// The complete date with the wide weekday and month ("Monday, January 5, 2026"), no time,
/// in the calendar's time zone.
std::string fullDate(Date date, const Calendar& calendar, std::string_view locale = {});
/// Abbreviated month and day with the time of day in the locale's hour cycle ("Jan 5,
/// 3:07 PM"), in the calendar's time zone.
std::string dayTime(Date date, const Calendar& calendar, std::string_view locale = {});
/// The time of day alone in the locale's hour cycle ("3:45 PM"), in the calendar's zone.
std::string time(Date date, const Calendar& calendar, std::string_view locale = {});
/// The same with the seconds ("3:45:07 PM"), for a clock that moves by the second.
std::string timeWithSeconds(Date date, const Calendar& calendar, std::string_view locale = {});
/// The wide weekday with the abbreviated month and day ("Tuesday, Mar 4").
std::string weekdayDay(Date date, const Calendar& calendar, std::string_view locale = {});
/// The abbreviated weekday, month and day ("Tue, Mar 4").
std::string shortWeekdayDay(Date date, const Calendar& calendar, std::string_view locale = {});
/// The wide weekday and month with the day ("Tuesday, March 4").
std::string longWeekdayDay(Date date, const Calendar& calendar, std::string_view locale = {});
/// The wide month and the year ("March 2026").
std::string monthYear(Date date, const Calendar& calendar, std::string_view locale = {});
/// The abbreviated month and the year ("Mar 2026"), for marks along a long time axis.
std::string shortMonthYear(Date date, const Calendar& calendar, std::string_view locale = {});

/// Items joined as an "and" list in the locale's standard width: "A", "A and B", "A, B, and
/// C" in English; empty for no items. Should the locale's list patterns fail to load, the
/// items are joined with ", ".
std::string conjunction(const std::vector<std::string>& items, std::string_view locale = {});

/// A count of trades as one phrase ("5 trades", "1 trade").
std::string trades(long long count);

/// Rounds to two significant digits; 0 for anything not above 0.
double niceUSD(double amount);
/// Rounds a number of seconds up to the next step of a fixed ladder (30 s to 365 days).
double niceDuration(double seconds);
/// Rounds a fraction up to the next step of a fixed ladder (1% to 75%).
double nicePct(double fraction);

}  // namespace qx::Fmt
