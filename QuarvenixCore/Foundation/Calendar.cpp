#include "Foundation/Calendar.h"

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/Fmt.h"

namespace qx {

// The prototype calendar is never changed after construction; each question works on a
// clone, since an icu::Calendar keeps mutable state while it computes.
struct Calendar::Impl {
  std::unique_ptr<icu::Calendar> prototype;
  /// The zone is UTC itself: every day is 86,400 s from midnight to midnight, so days,
  /// hours and weekdays are worked out without a calendar for the moments of `utcRange`.
  bool utc = false;
  /// The starts of the last local days asked about, by local day number: the trades list asks
  /// for the day of every trip, and a clone of the calendar per question dwarfs the answer.
  /// A day's start depends on its local date alone, which the zone's offset gives cheaply.
  struct DayStart {
    std::int64_t day = 0;
    Date start = 0;
    bool known = false;
  };
  mutable std::mutex daysLock;
  mutable std::array<DayStart, 64> days{};
  /// The zone's offset from UTC in milliseconds between its transitions, from `kSpansFrom`
  /// to `kSpansTo`: span i starts at `spanStarts[i]` and lasts until the next. Within it a
  /// moment's local fields follow from the offset alone, and a wall time well inside it
  /// (see `fromWall`) has one moment only, as the calendar would resolve it. Empty for a
  /// zone whose transitions the database does not give.
  std::vector<std::int64_t> spanStarts;
  std::vector<std::int32_t> spanOffsets;
  /// The span found last: moments asked one after the other mostly share one, so it is
  /// tried before a search. Only a hint, checked at each use, so threads may race on it.
  mutable std::atomic<std::size_t> spanHint{0};
};

namespace {

/// Moments within about ±3,000 years of 1970, where UTC needs no calendar: their
/// milliseconds are exact integers and the calendar's day arithmetic gives the same.
constexpr double kUTCRange = 1e11;

bool utcRange(Date date) { return date > -kUTCRange && date < kUTCRange; }

constexpr std::int64_t kDayMilliseconds = 86'400'000;

/// The whole days since 1970 of the millisecond `ms` of a clock, and the milliseconds into
/// that day, floored as the calendar floors them.
std::pair<std::int64_t, std::int64_t> daySplit(std::int64_t ms) {
  std::int64_t day = ms / kDayMilliseconds;
  std::int64_t into = ms % kDayMilliseconds;
  if (into < 0) {
    into += kDayMilliseconds;
    --day;
  }
  return {day, into};
}

/// `daySplit` of the UTC millisecond that holds `date`.
std::pair<std::int64_t, std::int64_t> utcDay(Date date) {
  return daySplit(static_cast<std::int64_t>(std::floor(date * 1000.0)));
}

/// The calendar's day of the week (1 for Sunday to 7 for Saturday) of day `day` since 1970:
/// 1 January 1970 was a Thursday.
int weekdayOfDay(std::int64_t day) { return static_cast<int>(((day % 7) + 7 + 4) % 7) + 1; }

/// The span of moments whose local fields are worked out from the zone's offsets, in
/// milliseconds: 1900-01-01 to 2100-01-01 UTC, Gregorian throughout.
constexpr std::int64_t kSpansFrom = -2'208'988'800'000;
constexpr std::int64_t kSpansTo = 4'102'444'800'000;
/// No zone's offset lies further from UTC than this; two offsets differ by at most twice it.
constexpr std::int64_t kMaxOffset = 15 * 3'600'000;
/// How far inside its span a moment must lie for its wall time to belong to no other span:
/// a neighbouring span's offset would have to differ from its own by more.
constexpr std::int64_t kWallMargin = 2 * kMaxOffset;

/// The zone's offsets between its transitions over the spans' range, each as the zone itself
/// gives it for the moments there; both lists left empty where the zone cannot give them.
void readSpans(const icu::TimeZone& zone, std::vector<std::int64_t>& starts, std::vector<std::int32_t>& offsets) {
  const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone);
  if (!basic) return;
  const auto offsetAt = [&zone](std::int64_t ms) -> std::optional<std::int32_t> {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t raw = 0;
    std::int32_t saving = 0;
    zone.getOffset(static_cast<UDate>(ms), false, raw, saving, status);
    if (U_FAILURE(status)) return std::nullopt;
    const std::int64_t total = static_cast<std::int64_t>(raw) + saving;
    if (total > kMaxOffset || total < -kMaxOffset) return std::nullopt;
    return static_cast<std::int32_t>(total);
  };
  const auto fail = [&] {
    starts.clear();
    offsets.clear();
  };
  std::int64_t at = kSpansFrom;
  for (;;) {
    const auto offset = offsetAt(at);
    if (!offset) return fail();
    if (offsets.empty() || offsets.back() != *offset) {
      starts.push_back(at);
      offsets.push_back(*offset);
    }
    icu::TimeZoneTransition next;
    if (!basic->getNextTransition(static_cast<UDate>(at), false, next)) break;
    const UDate when = next.getTime();
    if (!(when > static_cast<UDate>(at)) || when != std::floor(when)) return fail();
    if (when >= static_cast<UDate>(kSpansTo)) break;
    // The span just read keeps its offset up to its last millisecond.
    if (offsetAt(static_cast<std::int64_t>(when) - 1) != offsets.back()) return fail();
    at = static_cast<std::int64_t>(when);
  }
  if (offsetAt(kSpansTo - 1) != offsets.back()) fail();
}

std::unique_ptr<icu::Calendar> makeCalendar(icu::TimeZone* zone) {
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale::getRoot(), status);  // adopts zone
  if (U_FAILURE(status)) throw CalendarError("The calendar could not be created.");
  // A midnight that a time change skips becomes the first moment that exists; a midnight
  // that happens twice is its first occurrence.
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  return calendar;
}

/// The milliseconds of the local wall clock at the moment `ms` (whole milliseconds), when the
/// zone's spans hold it.
std::optional<std::int64_t> wallAt(const Calendar::Impl& impl, double ms);

/// The one moment, in milliseconds, that shows the local wall time `wall`, when it lies well
/// inside one of the zone's spans: there no time change skips or repeats it, so the calendar
/// resolves it to that moment whatever its options. None otherwise, for the calendar to say.
std::optional<std::int64_t> fromWall(const Calendar::Impl& impl, std::int64_t wall);

}  // namespace

namespace {

/// Each zone's calendar once per process: a calendar is asked for by zone id many times a
/// review (the system's zone by every step that counts days), and reading a zone's spans
/// costs more than the answers it speeds up.
std::shared_ptr<const Calendar::Impl> sharedImpl(const std::string& timeZoneID) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const Calendar::Impl>, std::less<>> made;
  {
    std::lock_guard guard(lock);
    if (const auto found = made.find(timeZoneID); found != made.end()) return found->second;
  }
  auto zone = std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)));
  if (!zone || *zone == icu::TimeZone::getUnknown()) throw CalendarError("Unknown time zone: " + timeZoneID);
  auto impl = std::make_shared<Calendar::Impl>();
  impl->utc = timeZoneID == "UTC" || timeZoneID == "Etc/UTC" || timeZoneID == "GMT" || timeZoneID == "Etc/GMT";
  readSpans(*zone, impl->spanStarts, impl->spanOffsets);
  impl->prototype = makeCalendar(zone.release());
  std::lock_guard guard(lock);
  return made.try_emplace(timeZoneID, std::move(impl)).first->second;
}

}  // namespace

Calendar::Calendar(const std::string& timeZoneID) : timeZoneID_(timeZoneID), impl_(sharedImpl(timeZoneID)) {}

namespace {

/// The span that holds the moment `ms`, counted in whole milliseconds within the spans' range.
std::size_t spanOf(const Calendar::Impl& impl, std::int64_t ms) {
  const std::vector<std::int64_t>& starts = impl.spanStarts;
  const std::size_t hint = impl.spanHint.load(std::memory_order_relaxed);
  if (hint < starts.size() && starts[hint] <= ms && (hint + 1 == starts.size() || ms < starts[hint + 1])) return hint;
  const auto next = std::upper_bound(starts.begin(), starts.end(), ms);
  const auto span = static_cast<std::size_t>(next - starts.begin()) - 1;
  impl.spanHint.store(span, std::memory_order_relaxed);
  return span;
}

std::optional<std::int64_t> wallAt(const Calendar::Impl& impl, double ms) {
  if (impl.spanStarts.empty() || !(ms >= static_cast<double>(kSpansFrom) && ms < static_cast<double>(kSpansTo)))
    return std::nullopt;
  const auto moment = static_cast<std::int64_t>(ms);
  return moment + impl.spanOffsets[spanOf(impl, moment)];
}

std::optional<std::int64_t> fromWall(const Calendar::Impl& impl, std::int64_t wall) {
  if (impl.spanStarts.empty() || wall < kSpansFrom + kWallMargin || wall >= kSpansTo - kWallMargin) return std::nullopt;
  // Any offset of the zone finds the span, or one beside it whose offset then leads there.
  std::size_t span = spanOf(impl, wall - impl.spanOffsets[spanOf(impl, wall)]);
  std::int64_t moment = wall - impl.spanOffsets[span];
  if (moment < kSpansFrom || moment >= kSpansTo) return std::nullopt;
  if (spanOf(impl, moment) != span) {
    span = spanOf(impl, moment);
    moment = wall - impl.spanOffsets[span];
    if (moment < kSpansFrom || moment >= kSpansTo || spanOf(impl, moment) != span) return std::nullopt;
  }
  const std::int64_t from = impl.spanStarts[span];
  const std::int64_t to = span + 1 < impl.spanStarts.size() ? impl.spanStarts[span + 1] : kSpansTo;
  if (moment - from < kWallMargin || to - moment <= kWallMargin) return std::nullopt;
  return moment;
}

}  // namespace

Calendar Calendar::current() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  zone->getID(id);
  std::string text;
  id.toUTF8String(text);
  try {
    return Calendar(text);
  } catch (const CalendarError&) {
    return utc();  // a system without a known zone counts days in UTC
  }
}

bool Calendar::isUTC() const { return impl_->utc; }

Calendar Calendar::utc() {
  static const Calendar calendar("UTC");
  return calendar;
}

Date Calendar::startOfDay(Date date) const {
  if (!std::isfinite(date)) return date;
  if (impl_->utc && utcRange(date)) return static_cast<double>(utcDay(date).first * kDayMilliseconds) / 1000.0;
  // ICU counts milliseconds; floor so that a moment just before midnight stays on its day.
  const UDate moment = std::floor(date * 1000.0);
  if (const auto wall = wallAt(*impl_, moment))
    if (const auto start = fromWall(*impl_, daySplit(*wall).first * kDayMilliseconds))
      return static_cast<double>(*start) / 1000.0;
  std::optional<std::int64_t> localDay;
  if (std::abs(moment) < 1e15) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t raw = 0;
    std::int32_t saving = 0;
    impl_->prototype->getTimeZone().getOffset(moment, false, raw, saving, status);
    if (U_SUCCESS(status)) {
      localDay = static_cast<std::int64_t>(std::floor((moment + raw + saving) / static_cast<double>(kDayMilliseconds)));
    }
  }
  auto& slot = impl_->days[localDay ? static_cast<std::size_t>(*localDay & 63) : 0];
  if (localDay) {
    std::lock_guard lock(impl_->daysLock);
    if (slot.known && slot.day == *localDay) return slot.start;
  }
  std::unique_ptr<icu::Calendar> calendar(impl_->prototype->clone());
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(moment, status);
  for (auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) calendar->set(field, 0);
  const UDate start = calendar->getTime(status);
  if (U_FAILURE(status)) return date;
  if (localDay) {
    std::lock_guard lock(impl_->daysLock);
    slot = {*localDay, start / 1000.0, true};
  }
  return start / 1000.0;
}

std::optional<int> Calendar::field(Date date, int which) const {
  if (!std::isfinite(date)) return std::nullopt;
  if (impl_->utc && utcRange(date) && (which == UCAL_HOUR_OF_DAY || which == UCAL_DAY_OF_WEEK)) {
    const auto [day, into] = utcDay(date);
    if (which == UCAL_HOUR_OF_DAY) return static_cast<int>(into / 3'600'000);
    return weekdayOfDay(day);
  }
  if (const auto wall = wallAt(*impl_, std::floor(date * 1000.0))) {
    const auto [day, into] = daySplit(*wall);
    switch (which) {
      case UCAL_HOUR_OF_DAY: return static_cast<int>(into / 3'600'000);
      case UCAL_MINUTE: return static_cast<int>(into / 60'000 % 60);
      case UCAL_SECOND: return static_cast<int>(into / 1'000 % 60);
      case UCAL_MILLISECOND: return static_cast<int>(into % 1'000);
      case UCAL_DAY_OF_WEEK: return weekdayOfDay(day);
      default: break;
    }
  }
  std::unique_ptr<icu::Calendar> calendar(impl_->prototype->clone());
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(std::floor(date * 1000.0), status);
  const int32_t value = calendar->get(static_cast<UCalendarDateFields>(which), status);
  if (U_FAILURE(status)) return std::nullopt;
  return value;
}

std::optional<int> Calendar::hour(Date date) const { return field(date, UCAL_HOUR_OF_DAY); }

std::optional<int> Calendar::weekday(Date date) const { return field(date, UCAL_DAY_OF_WEEK); }

std::optional<Date> Calendar::endOfHour(Date date) const {
  if (!std::isfinite(date)) return std::nullopt;
  const auto minute = field(date, UCAL_MINUTE);
  const auto second = field(date, UCAL_SECOND);
  const auto millisecond = field(date, UCAL_MILLISECOND);
  if (!minute || !second || !millisecond) return std::nullopt;
  // Going back by the local minutes and seconds finds the hour's start in elapsed time, also
  // in an hour that a time change repeats and in zones whose offset is not whole hours.
  const double start = std::floor(date * 1000.0) - (*minute * 60'000.0 + *second * 1'000.0 + *millisecond);
  return start / 1000.0 + 3'600;
}

std::string Calendar::weekdayName(long long indexFromSunday, std::string_view locale) {
  const long long index = ((indexFromSunday % 7) + 7) % 7;
  const std::string id = locale.empty() ? Fmt::currentLocale() : std::string(locale);
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale(id.c_str()), status);
  int32_t count = 0;
  const icu::UnicodeString* names = U_SUCCESS(status) ? symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE) : nullptr;
  // ICU's list starts with an empty entry, then Sunday at UCAL_SUNDAY (1).
  const long long slot = UCAL_SUNDAY + index;
  if (!names || slot >= count) {
    static const char* const english[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return english[index];
  }
  std::string out;
  names[slot].toUTF8String(out);
  return out;
}

std::optional<long long> Calendar::daysBetween(Date from, Date to) const {
  auto a = dayParts(from);
  auto b = dayParts(to);
  if (!a || !b) return std::nullopt;
  return daysFromCivil(b->year, static_cast<unsigned>(b->month), static_cast<unsigned>(b->day)) -
         daysFromCivil(a->year, static_cast<unsigned>(a->month), static_cast<unsigned>(a->day));
}

std::optional<Calendar::DayParts> Calendar::dayParts(Date date) const {
  if (!std::isfinite(date)) return std::nullopt;
  if (const auto wall = wallAt(*impl_, std::floor(date * 1000.0))) {
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(daySplit(*wall).first, year, month, day);
    return DayParts{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
  }
  std::unique_ptr<icu::Calendar> calendar(impl_->prototype->clone());
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(std::floor(date * 1000.0), status);
  DayParts parts;
  parts.year = calendar->get(UCAL_EXTENDED_YEAR, status);
  parts.month = calendar->get(UCAL_MONTH, status) + 1;  // ICU counts months from 0
  parts.day = calendar->get(UCAL_DAY_OF_MONTH, status);
  if (U_FAILURE(status)) return std::nullopt;
  return parts;
}

std::optional<Calendar::TimeParts> Calendar::timeParts(Date date) const {
  if (!std::isfinite(date)) return std::nullopt;
  if (const auto wall = wallAt(*impl_, std::floor(date * 1000.0))) {
    const std::int64_t into = daySplit(*wall).second;
    return TimeParts{static_cast<int>(into / 3'600'000), static_cast<int>(into / 60'000 % 60),
                     static_cast<int>(into / 1'000 % 60)};
  }
  std::unique_ptr<icu::Calendar> calendar(impl_->prototype->clone());
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(std::floor(date * 1000.0), status);
  TimeParts parts;
  parts.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
  parts.minute = calendar->get(UCAL_MINUTE, status);
  parts.second = calendar->get(UCAL_SECOND, status);
  if (U_FAILURE(status)) return std::nullopt;
  return parts;
}

std::optional<Date> Calendar::addingDays(Date date, int days) const {
  if (!std::isfinite(date)) return std::nullopt;
  // The same wall time `days` local days on, where that is one moment. The calendar moves
  // the moment by whole days and then by the change of offset, less whole days: a change of
  // a day or more (a day skipped at the date line) it leaves to its own arithmetic.
  const double ms = std::floor(date * 1000.0);
  if (const auto wall = wallAt(*impl_, ms)) {
    const std::int64_t target = *wall + static_cast<std::int64_t>(days) * kDayMilliseconds;
    if (const auto moved = fromWall(*impl_, target)) {
      const std::int64_t change = (target - *moved) - (*wall - static_cast<std::int64_t>(ms));
      if (change > -kDayMilliseconds && change < kDayMilliseconds)
        return static_cast<double>(*moved) / 1000.0 + (date - ms / 1000.0);
    }
  }
  std::unique_ptr<icu::Calendar> calendar(impl_->prototype->clone());
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(std::floor(date * 1000.0), status);
  // Adding to the day field keeps the wall-clock time, so a day with a time change is
  // 23 or 25 hours long, as the trader's clock sees it.
  calendar->add(UCAL_DAY_OF_MONTH, days, status);
  const UDate moved = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  // The milliseconds below the whole one that ICU dropped stay with the moment.
  return moved / 1000.0 + (date - std::floor(date * 1000.0) / 1000.0);
}

std::optional<Date> Calendar::settingTime(Date date, int hour, int minute, int second) const {
  if (!std::isfinite(date)) return std::nullopt;
  // A time of day on the clock's own dial, on a day where that is one moment.
  if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60)
    if (const auto wall = wallAt(*impl_, std::floor(date * 1000.0)))
      if (const auto moment = fromWall(*impl_, daySplit(*wall).first * kDayMilliseconds +
                                                   hour * 3'600'000LL + minute * 60'000LL + second * 1'000LL))
        return static_cast<double>(*moment) / 1000.0;
  std::unique_ptr<icu::Calendar> calendar(impl_->prototype->clone());
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(std::floor(date * 1000.0), status);
  calendar->set(UCAL_HOUR_OF_DAY, hour);
  calendar->set(UCAL_MINUTE, minute);
  calendar->set(UCAL_SECOND, second);
  calendar->set(UCAL_MILLISECOND, 0);
  const UDate moment = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return moment / 1000.0;
}

std::optional<Date> weekStart(Date date, const Calendar& calendar) {
  if (!std::isfinite(date)) return std::nullopt;
  const Date day = calendar.startOfDay(date);
  const auto weekday = calendar.weekday(day);  // 1 for Sunday to 7 for Saturday
  if (!weekday) return std::nullopt;
  const int sinceMonday = (*weekday + 5) % 7;
  const auto monday = calendar.addingDays(day, -sinceMonday);
  if (!monday) return std::nullopt;
  return calendar.startOfDay(*monday);
}

}  // namespace qx
