#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Model/Async.h"
#include "Reels/DayReel.h"
#include "Theme/Palette.h"

class QLabel;
class QSlider;
class QTimer;
class QVBoxLayout;

namespace qx::app {

class AppButton;
class Published;
class RulesModel;
class SegmentedTabs;
class ThemedLabel;

/// One trading day replayed like a film: the day's date, trades and result, a play button,
/// the speed, a clock and a scrubber over the ribbon of the day's standing, a lane per trade,
/// the running result and the events, all cut at the playhead.
class FilmRoomView : public QWidget {
  Q_OBJECT
 public:
  /// Seconds of the day per second of real time that the speed choice offers.
  static constexpr double slow = 60;
  static constexpr double fast = 600;
  /// The playback's tick, in milliseconds.
  static constexpr int tickMs = 100;

  FilmRoomView(const Published& published, RulesModel& rulesModel, std::string dayKey, QWidget* parent = nullptr);

  /// The first instant of the local day a key "yyyy-MM-dd" names (the start of the day even
  /// where the clocks skip midnight); none for any other text or a date that does not exist.
  static std::optional<Date> day(const std::string& key);
  /// The return of the path point nearest `at` in time (the earlier of two as near); 0 for
  /// an empty path.
  static double value(Date at, const DayReel::Lane& lane);

  /// The word a stretch of the status ribbon carries: "Trade", "Wait", "Stopped" or
  /// "Decision needed".
  static std::string stateWord(DayReel::Segment::State state);
  /// The stretch's fill and the ink of its word.
  struct StateLook {
    PaletteColor fill;
    PaletteColor ink;
    bool operator==(const StateLook&) const = default;
  };
  static StateLook stateLook(DayReel::Segment::State state);
  /// The height of a lane's chart before the text size: taller when the day has few trades,
  /// so a short day fills the window with its lanes rather than with empty space.
  static double laneChartHeight(std::size_t lanes);
  /// The running result's value marks: round values from the lower of `low` and zero to the
  /// higher of `high` and zero, widened to whole steps so both ends lie inside them.
  static std::vector<double> runningTicks(double low, double high);

  /// The day's reel from the model's review and adopted rules, built anew at each call.
  std::optional<DayReel> reel() const;
  /// The playhead: where the trader put it, else the end of the span.
  std::optional<Date> now() const;
  const std::string& dayKey() const { return dayKey_; }
  bool playing() const { return playing_; }
  double speed() const { return speed_; }
  std::optional<Date> at() const { return at_; }

  /// Starts or pauses playback; playing from the end starts the day again.
  void setPlaying(bool on);
  void setSpeed(double speed);
  /// One step of playback: `speed` ÷ 10 seconds on, stopping at the span's end. The timer
  /// calls it while playing; nothing while paused.
  void tick();
  /// Puts the playhead `seconds` after the span's start and pauses.
  void scrub(double seconds);

  AppButton* playButton() const { return play_; }
  SegmentedTabs* speedChoice() const { return speedChoice_; }
  QSlider* scrubber() const { return scrubber_; }
  /// The clock's text; empty without a reel.
  QString clockText() const;
  /// The events shown, newest first.
  std::vector<DayReel::Event> shownEvents() const;
  /// The shown lanes' status texts, in lane order.
  std::vector<std::string> laneStatuses() const;
  bool showsPlaceholder() const;
  QTimer* timer() const { return timer_; }

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void buildHeader(const DayReel& reel);
  QWidget* sections(const DayReel& reel, Date now);

  const Published& published_;
  RulesModel& rulesModel_;
  std::string dayKey_;
  std::optional<Date> at_;
  bool playing_ = false;
  double speed_ = slow;

  QVBoxLayout* layout_;
  QWidget* header_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* placeholder_ = nullptr;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* subtitle_ = nullptr;
  AppButton* play_ = nullptr;
  SegmentedTabs* speedChoice_ = nullptr;
  QLabel* clock_ = nullptr;
  QSlider* scrubber_ = nullptr;
  QTimer* timer_;
  bool updatingScrubber_ = false;
  std::vector<Subscription> watches_;
};

/// The film windows, one per day key: opening a key that has a window brings it forward.
class FilmRooms : public QObject {
  Q_OBJECT
 public:
  FilmRooms(const Published& published, RulesModel& rulesModel, QObject* parent = nullptr);
  /// Opens (or raises) the window of the day key.
  FilmRoomView* open(const std::string& dayKey);
  FilmRoomView* window(const std::string& dayKey) const;

 private:
  const Published& published_;
  RulesModel& rulesModel_;
  std::map<std::string, QPointer<FilmRoomView>> windows_;
};

}  // namespace qx::app
