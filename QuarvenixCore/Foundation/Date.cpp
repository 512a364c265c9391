/*
 * Converts between seconds since 1970 and calendar text by way of a day count. Formatting splits
 * the seconds into whole days and a remainder; parsing checks the fields, turns the date into days
 * and takes off the zone offset. The calendar helpers check no ranges themselves, so callers must
 * pass a real month and day.
 */
#include "Foundation/Date.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace qx {

// Howard Hinnant's algorithm.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // Years run from March here, so January and February count to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // Division cuts toward zero, so negative years are shifted first: year -1 gives era -1, not 0,
  // and `yoe` stays within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: for 1 May, (153 * 2 + 2) / 5 = 61, the 31 days of March and 30 of April.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool isLeapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(long long y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `m` must be 1 to 12, or the index leaves the table.
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing: the era's last day, 146096, gives 145999 / 365 = 399,
  // where a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

namespace {

// The span of the four-digit years 0000 to 9999, the only ones the text form can hold and
// read back.
constexpr double kFirstWritable = -62167219200.0;  // 0000-01-01T00:00:00Z
constexpr double kPastWritable = 253402300800.0;   // 10000-01-01T00:00:00Z

bool readInt(std::string_view text, size_t pos, size_t len, int& out) {
  if (pos + len > text.size()) return false;
  // from_chars would accept a minus sign, so "-123" has to be refused here.
  for (size_t i = pos; i < pos + len; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  auto [p, ec] = std::from_chars(text.data() + pos, text.data() + pos + len, out);
  return ec == std::errc() && p == text.data() + pos + len;
}

}  // namespace

std::string iso8601(Date date) {
  // Written as a negation so that NaN, which fails both comparisons, also ends here, before the
  // cast to an integer.
  if (!(date >= kFirstWritable && date < kPastWritable)) return {};
  const long long secs = static_cast<long long>(std::floor(date));
  long long days = secs / 86400;
  long long rem = secs % 86400;
  // One second before 1970 gives day 0 and remainder -1, which becomes day -1 and 86399, or
  // 23:59:59.
  if (rem < 0) {
    rem += 86400;
    days -= 1;
  }
  long long y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", y, m, d, rem / 3600, (rem / 60) % 60,
                rem % 60);
  return buf;
}

std::optional<Date> parseIso8601(std::string_view t) {
  int y, mo, d, h, mi, s;
  if (t.size() < 20 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') || t[13] != ':' ||
      t[16] != ':')
    return std::nullopt;
  if (!readInt(t, 0, 4, y) || !readInt(t, 5, 2, mo) || !readInt(t, 8, 2, d) || !readInt(t, 11, 2, h) ||
      !readInt(t, 14, 2, mi) || !readInt(t, 17, 2, s))
    return std::nullopt;
  // Second 60 admits a leap second; the sum below makes it the first second of the next minute.
  if (mo < 1 || mo > 12 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // A day past the month's end is no date, not a day of the next month.
  if (d < 1 || static_cast<unsigned>(d) > daysInMonth(y, static_cast<unsigned>(mo))) return std::nullopt;
  size_t pos = 19;
  double fraction = 0;
  if (pos < t.size() && t[pos] == '.') {
    size_t start = ++pos;
    double scale = 0.1;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
      fraction += (t[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  long long offset = 0;
  if (pos < t.size() && (t[pos] == 'Z' || t[pos] == 'z') && pos + 1 == t.size()) {
    offset = 0;
  } else if (pos + 6 == t.size() && (t[pos] == '+' || t[pos] == '-') && t[pos + 3] == ':') {
    int oh, om;
    if (!readInt(t, pos + 1, 2, oh) || !readInt(t, pos + 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
    // Local time runs ahead of UTC for "+", so the offset is subtracted below: 12:00+02:00 becomes
    // 10:00 UTC.
    offset = (oh * 3600LL + om * 60LL) * (t[pos] == '+' ? 1 : -1);
  } else {
    return std::nullopt;
  }
  const long long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  return static_cast<double>(days * 86400 + h * 3600LL + mi * 60LL + s - offset) + fraction;
}

Date nowDate() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::optional<std::string> wholeSecondsText(Date time) {
  const double whole = std::trunc(time);
  // The bound also keeps the cast within long long's range.
  if (!std::isfinite(whole) || std::abs(whole) > 1e15) return std::nullopt;
  return std::to_string(static_cast<long long>(whole));
}

}  // namespace qx
