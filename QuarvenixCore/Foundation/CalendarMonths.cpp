/*
 * Finds the edges of local months by pairing the calendar's day parts with differences of civil
 * day numbers, so a month's length does not depend on hours that a time change adds or removes.
 * Both start and adding go back to day 1 through backToFirst, and adding then jumps whole days
 * from there. A calendar call that yields nothing makes the result empty, while narrowWeekdays
 * falls back to English letters.
 */
#include "Foundation/CalendarMonths.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/ucal.h>

#include <climits>
#include <cmath>

#include "Foundation/Fmt.h"

namespace qx::Months {

namespace {

/// The first moment of the local day `dayOfMonth − 1` days before `date`'s day.
std::optional<Date> backToFirst(Date date, int dayOfMonth, const Calendar& calendar) {
  // For the 15th this adds 1 - 15 = -14 days; for the 1st it adds none.
  const auto first = calendar.addingDays(calendar.startOfDay(date), 1 - dayOfMonth);
  if (!first) return std::nullopt;
  // Where a time change skips midnight the day starts later: take that day's own start.
  return calendar.startOfDay(*first);
}

}  // namespace

std::optional<Date> start(Date date, const Calendar& calendar) {
  const auto parts = calendar.dayParts(date);
  if (!parts) return std::nullopt;
  return backToFirst(date, parts->day, calendar);
}

std::optional<int> dayCount(Date date, const Calendar& calendar) {
  const auto parts = calendar.dayParts(date);
  if (!parts) return std::nullopt;
  const long long year = parts->year;
  const auto month = static_cast<unsigned>(parts->month);
  // December rolls into January of the next year: 2025-01-01 less 2024-12-01 gives 31.
  const long long nextYear = month == 12 ? year + 1 : year;
  const unsigned nextMonth = month == 12 ? 1 : month + 1;
  return static_cast<int>(daysFromCivil(nextYear, nextMonth, 1) - daysFromCivil(year, month, 1));
}

std::optional<Date> adding(Date date, int months, const Calendar& calendar) {
  const auto parts = calendar.dayParts(date);
  if (!parts) return std::nullopt;
  // Counting from day 1 keeps a long month from overshooting: January 31 plus one month lands in
  // February, not March.
  const auto first = backToFirst(date, parts->day, calendar);
  if (!first) return std::nullopt;
  // Months counted from year 0, so the division below never meets a negative remainder.
  const long long index = static_cast<long long>(parts->year) * 12 + (parts->month - 1) + months;
  if (index < 0) return std::nullopt;
  // November 2025 plus 3 gives 2025 * 12 + 10 + 3 = 24313, so year 2026, remainder 1, February.
  const long long year = index / 12;
  const auto month = static_cast<unsigned>(index % 12 + 1);
  const long long days = daysFromCivil(year, month, 1) -
                         daysFromCivil(parts->year, static_cast<unsigned>(parts->month), 1);
  // Keeps the narrowing cast below from changing the value.
  if (days < INT_MIN || days > INT_MAX) return std::nullopt;
  const auto moved = calendar.addingDays(*first, static_cast<int>(days));
  if (!moved) return std::nullopt;
  return calendar.startOfDay(*moved);
}

std::array<std::string, 7> narrowWeekdays(std::string_view locale) {
  std::array<std::string, 7> symbols = {"S", "M", "T", "W", "T", "F", "S"};
  const std::string id = locale.empty() ? Fmt::currentLocale() : std::string(locale);
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols table(icu::Locale(id.c_str()), status);
  if (U_FAILURE(status)) return symbols;
  int32_t count = 0;
  const icu::UnicodeString* names =
      table.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
  // ICU's list starts with an empty entry, then Sunday at UCAL_SUNDAY (1).
  if (!names || count < UCAL_SATURDAY + 1) return symbols;
  for (int i = 0; i < 7; ++i) {
    std::string text;
    names[UCAL_SUNDAY + i].toUTF8String(text);
    // A day whose symbol is empty keeps its English letter.
    if (!text.empty()) symbols[static_cast<std::size_t>(i)] = std::move(text);
  }
  return symbols;
}

}  // namespace qx::Months
