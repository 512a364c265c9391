#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Foundation/Date.h"

namespace qx {

/// An unknown time zone id was given.
class CalendarError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The Gregorian calendar in one time zone: where days start. A small value, cheap to
/// copy and safe to share between threads.
class Calendar {
 public:
  /// The calendar of an IANA time zone id ("Europe/Berlin", "UTC"); throws CalendarError
  /// for an id the time zone database does not know.
  explicit Calendar(const std::string& timeZoneID);

  /// The calendar of the system's time zone.
  static Calendar current();
  static Calendar utc();

  const std::string& timeZoneID() const { return timeZoneID_; }
  /// Whether the zone is UTC under one of its names: its days are worked out without ICU,
  /// so asking `startOfDay` costs next to nothing.
  bool isUTC() const;

  /// The first instant of the local day that holds `date` (midnight, or the first moment
  /// of the day where a time change skips midnight).
  Date startOfDay(Date date) const;

  /// The local hour of `date`, 0 to 23; none for a date that is not finite.
  std::optional<int> hour(Date date) const;
  /// The local weekday of `date`, 1 for Sunday to 7 for Saturday; none for a date that is
  /// not finite.
  std::optional<int> weekday(Date date) const;
  /// One hour after the start of the local hour that holds `date`: where the clock turns to
  /// the next hour; none for a date that is not finite.
  std::optional<Date> endOfHour(Date date) const;

  /// The weekday's full name in a locale (an ICU locale id; empty for the user's current
  /// locale), counting from 0 for Sunday; the index is taken modulo 7, never negative.
  static std::string weekdayName(long long indexFromSunday, std::string_view locale = {});

  /// A local day: the year (astronomical, so 1 BC is 0), the month from 1 and the day of
  /// the month from 1.
  struct DayParts {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const DayParts&, const DayParts&) = default;
  };
  /// The local day that holds `date`; none for a time that is not finite.
  std::optional<DayParts> dayParts(Date date) const;

  /// A local time of day: hours 0 to 23, minutes and seconds (a fraction of a second cut).
  struct TimeParts {
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const TimeParts&, const TimeParts&) = default;
  };
  /// The local time of day of `date`; none for a time that is not finite.
  std::optional<TimeParts> timeParts(Date date) const;

  /// `date` moved by whole local days, keeping its time of day (the next valid moment
  /// when a time change skips it); none when the result cannot be formed.
  std::optional<Date> addingDays(Date date, int days) const;

  /// The moment of the local day that holds `date` at hour:minute:second on the wall
  /// clock: a time that a change of clocks skips becomes the next time that exists, a
  /// time that happens twice its first occurrence. None when the result cannot be formed.
  std::optional<Date> settingTime(Date date, int hour, int minute, int second = 0) const;

  /// Whole local days from the day that holds `from` to the day that holds `to` (negative
  /// when `to` lies on an earlier day), whatever the times of day and time changes; none
  /// for a time that is not finite.
  std::optional<long long> daysBetween(Date from, Date to) const;

  friend bool operator==(const Calendar& a, const Calendar& b) { return a.timeZoneID_ == b.timeZoneID_; }

  /// The zone's calendar and what is known of its days, shared by every calendar of the
  /// zone; opaque outside the calendar's own file.
  struct Impl;

 private:
  /// One ICU calendar field of a date (an UCalendarDateFields value).
  std::optional<int> field(Date date, int which) const;

  std::string timeZoneID_;
  std::shared_ptr<const Impl> impl_;
};

/// The first moment of the Monday-to-Monday week that holds `date` in the calendar's time
/// zone (the ISO week: Monday first, whatever the locale's first weekday); none for a date
/// that is not finite.
std::optional<Date> weekStart(Date date, const Calendar& calendar);

}  // namespace qx
