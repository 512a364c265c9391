#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Calendar.h"
#include "Foundation/CalendarMonths.h"

namespace qx {
namespace {

/// The answers of the zone's own ICU calendar, asked afresh for every moment, with the options
/// a calendar here resolves wall times by.
class ZoneCalendar {
 public:
  explicit ZoneCalendar(const std::string& id) {
    UErrorCode status = U_ZERO_ERROR;
    calendar_ = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)),
                                                         icu::Locale::getRoot(), status);
    EXPECT_TRUE(U_SUCCESS(status)) << id;
    calendar_->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar_->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  }

  /// The calendar set to the millisecond that holds `date`.
  std::unique_ptr<icu::Calendar> at(Date date) const {
    std::unique_ptr<icu::Calendar> calendar(calendar_->clone());
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(std::floor(date * 1000.0), status);
    return calendar;
  }

  Date endOfHour(Date date) const {
    const double into = get(date, UCAL_MINUTE) * 60'000.0 + get(date, UCAL_SECOND) * 1'000.0 + get(date, UCAL_MILLISECOND);
    return (std::floor(date * 1000.0) - into) / 1000.0 + 3'600;
  }

  int get(Date date, UCalendarDateFields field) const {
    UErrorCode status = U_ZERO_ERROR;
    return at(date)->get(field, status);
  }

  Date startOfDay(Date date) const {
    auto calendar = at(date);
    for (auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) calendar->set(field, 0);
    UErrorCode status = U_ZERO_ERROR;
    return calendar->getTime(status) / 1000.0;
  }

  Date addingDays(Date date, int days) const {
    auto calendar = at(date);
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(UCAL_DAY_OF_MONTH, days, status);
    return calendar->getTime(status) / 1000.0 + (date - std::floor(date * 1000.0) / 1000.0);
  }

  Date settingTime(Date date, int hour, int minute, int second) const {
    auto calendar = at(date);
    calendar->set(UCAL_HOUR_OF_DAY, hour);
    calendar->set(UCAL_MINUTE, minute);
    calendar->set(UCAL_SECOND, second);
    calendar->set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    return calendar->getTime(status) / 1000.0;
  }

  /// Up to `most` of the zone's transitions from 1900 to 2100 in seconds, taken evenly.
  std::vector<Date> transitions(std::size_t most) const {
    std::vector<Date> all;
    const auto* zone = dynamic_cast<const icu::BasicTimeZone*>(&calendar_->getTimeZone());
    if (!zone) return all;
    icu::TimeZoneTransition next;
    for (UDate at = -2'208'988'800'000.0; zone->getNextTransition(at, false, next) && next.getTime() < 4'102'444'800'000.0;)
      all.push_back((at = next.getTime()) / 1000.0);
    if (all.size() <= most) return all;
    std::vector<Date> some;
    for (std::size_t i = 0; i < most; ++i) some.push_back(all[i * (all.size() - 1) / (most - 1)]);
    return some;
  }

 private:
  std::unique_ptr<icu::Calendar> calendar_;
};

/// Moments about a transition: either side of it, within the day and the days around it, and
/// a hair off whole milliseconds.
std::vector<Date> momentsAbout(Date transition) {
  std::vector<Date> out;
  for (const double hours : {-30.0, -25.0, -24.0, -23.0, -12.0, -3.0, -1.0, -0.5, 0.0, 0.5, 1.0, 2.0, 3.0, 12.0, 23.0,
                             24.0, 25.0, 30.0})
    for (const double off : {-0.001, 0.0, 0.0004, 0.001}) out.push_back(transition + hours * 3'600 + off);
  return out;
}

// Every question the calendar answers from the zone's offsets gives what the zone's own ICU
// calendar gives, about each transition of zones with summer time, with offsets of half and
// three quarters of an hour, with a change at midnight, with a day skipped at the date line,
// with a summer time of two hours and with none.
TEST(CalendarZones, AnswersAsTheZonesOwnCalendar) {
  const char* const zones[] = {"Europe/Berlin",   "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu",
                               "Pacific/Chatham", "Pacific/Apia",     "Pacific/Kwajalein",   "America/St_Johns",
                               "Antarctica/Troll", "America/Sao_Paulo", "Asia/Beirut",       "Europe/Dublin",
                               "Africa/Casablanca", "Pacific/Kiritimati", "Asia/Kolkata",    "UTC"};
  for (const char* id : zones) {
    SCOPED_TRACE(id);
    const Calendar calendar(id);
    const ZoneCalendar icu(id);
    std::vector<Date> moments;
    for (const Date transition : icu.transitions(24)) {
      const auto about = momentsAbout(transition);
      moments.insert(moments.end(), about.begin(), about.end());
    }
    // Ordinary days far from any change, and the edges of the years the offsets are read for.
    for (Date at = 1'577'836'800; at < 1'767'225'600; at += 86'400 * 37 + 3'600 * 7 + 61.25) moments.push_back(at);
    for (const Date edge : {-2'208'988'800.0, 4'102'444'800.0}) {
      const auto about = momentsAbout(edge);
      moments.insert(moments.end(), about.begin(), about.end());
    }
    int mismatches = 0;
    for (const Date at : moments) {
      const Calendar::DayParts day{icu.get(at, UCAL_EXTENDED_YEAR), icu.get(at, UCAL_MONTH) + 1,
                                   icu.get(at, UCAL_DAY_OF_MONTH)};
      const Calendar::TimeParts time{icu.get(at, UCAL_HOUR_OF_DAY), icu.get(at, UCAL_MINUTE), icu.get(at, UCAL_SECOND)};
      const bool same =
          calendar.dayParts(at) == day && calendar.timeParts(at) == time &&
          calendar.hour(at) == icu.get(at, UCAL_HOUR_OF_DAY) && calendar.weekday(at) == icu.get(at, UCAL_DAY_OF_WEEK) &&
          calendar.endOfHour(at) == icu.endOfHour(at) && calendar.startOfDay(at) == icu.startOfDay(at) && calendar.addingDays(at, 1) == icu.addingDays(at, 1) &&
          calendar.addingDays(at, -1) == icu.addingDays(at, -1) && calendar.addingDays(at, 7) == icu.addingDays(at, 7) &&
          calendar.addingDays(at, -400) == icu.addingDays(at, -400) &&
          calendar.settingTime(at, 0, 0) == icu.settingTime(at, 0, 0, 0) &&
          calendar.settingTime(at, 2, 30) == icu.settingTime(at, 2, 30, 0) &&
          calendar.settingTime(at, 23, 59, 59) == icu.settingTime(at, 23, 59, 59) &&
          calendar.settingTime(at, 25, 0) == icu.settingTime(at, 25, 0, 0);
      if (!same && ++mismatches <= 3) ADD_FAILURE() << "differs at " << std::to_string(at);
    }
    EXPECT_EQ(mismatches, 0) << moments.size() << " moments";
  }
}

// Calendars of one zone made apart answer alike, and the months built on them too: a zone's
// calendar is made once and shared.
TEST(CalendarZones, CalendarsOfOneZoneAnswerAlike) {
  const Date springDay = 1'743'289'200;  // 2025-03-30 00:00 in Berlin, a 23-hour day
  const Calendar first("Europe/Berlin");
  const Calendar second("Europe/Berlin");
  EXPECT_EQ(first.startOfDay(springDay + 20 * 3'600), springDay);
  EXPECT_EQ(second.addingDays(springDay + 3'600, 1), springDay + 24 * 3'600);
  EXPECT_EQ(Months::start(springDay, second), 1'740'783'600);  // 2025-03-01 00:00 in Berlin
  EXPECT_THROW(Calendar("Nowhere/Atlantis"), CalendarError);
  EXPECT_THROW(Calendar("Nowhere/Atlantis"), CalendarError);
}

}  // namespace
}  // namespace qx
