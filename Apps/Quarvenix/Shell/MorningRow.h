#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "Theme/Components.h"

class QLineEdit;
class QLocale;

namespace qx::app {

class DayModel;
class SegmentedTabs;

/// The tray panel's morning check-in: how many hours the trader slept (a decimal in the
/// user's locale, which may stay empty) and their mood from 1 (bad) to 5 (good), 3 until
/// changed. "Keep" hands both to the model's day log; "Not today" writes the day's log
/// without values. Either answers the day's question, so the host shows the row only while
/// `DayModel::asksForToday()`.
class MorningRow : public FilledBox {
  Q_OBJECT
 public:
  explicit MorningRow(DayModel& dayModel, QWidget* parent = nullptr);

  QLineEdit* hoursField() const { return hours_; }
  SegmentedTabs* moodPicker() const { return mood_; }
  AppButton* keepButton() const { return keep_; }
  IconButton* closeButton() const { return close_; }

  /// The hours as typed: none for an empty field or a text that is not a decimal of
  /// `locale` between 0 and 24.
  static std::optional<double> hours(const QString& text, const QLocale& locale);
  /// The mood picked, 1 to 5.
  std::int64_t mood() const;

 private:
  DayModel& dayModel_;
  QLineEdit* hours_;
  SegmentedTabs* mood_;
  AppButton* keep_;
  IconButton* close_;
};

}  // namespace qx::app
