#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Model/Async.h"
#include "PositionCalls/PositionCall.h"
#include "Positions/BeforeYouBuy.h"
#include "Standings/Standing.h"
#include "Theme/Overall.h"
#include "Trades/DayMark.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class DayModel;
class NotesModel;
class PositionsModel;
class Published;
class ReviewModel;
class RulesModel;
class SettingsModel;
class Workspace;
class MorningRow;

/// The window of the tray item: the day's standing under the followed rules (may the trader
/// trade now, what stops them and until when, which positions need a decision), each
/// followed rule, the stop for today, and when the wallets were read, with a new read and
/// the main window a click away. It reads the model only; its one state of its own is
/// whether the before-you-buy check shows a result. It follows every change of the model's
/// clock and of what it reads, without a timer of its own.
class StandingPanel : public QWidget {
  Q_OBJECT
 public:
  /// What the panel reads of the model at one moment: the inputs of its texts.
  struct Facts {
    std::optional<StandingSummary> summary{};
    Date now{};
    bool reviewed = false;
    bool followsAny = false;
    std::optional<std::string> progress{};
    std::optional<std::string> error{};
    bool stopHolds = false;
    std::vector<PositionCall> undecided{};
    TripNotes notes{};
  };

  /// The badge at the head of the panel: the look's symbol on its fill, or during a wait a
  /// ring of the share still to run around the timer symbol.
  class Badge : public QWidget {
   public:
    Badge(Overall look, std::optional<double> ring, QWidget* parent = nullptr);
    const Overall& look() const { return look_; }
    std::optional<double> ring() const { return ring_; }
    /// The arc's span in degrees, clockwise from the top: the ring's share held to 0 … 1.
    static double sweep(double ring);
    QSize sizeHint() const override;

   protected:
    void paintEvent(QPaintEvent* event) override;

   private:
    Overall look_;
    std::optional<double> ring_;
  };

  /// `checks` makes the before-you-buy check's services when the check first shows.
  StandingPanel(const Published& published, Workspace& workspace, DayModel& dayModel, RulesModel& rulesModel,
                ReviewModel& reviewModel, const NotesModel& notesModel, const PositionsModel& positionsModel,
                const SettingsModel& settingsModel, std::function<BeforeYouBuy::Services()> checks,
                QWidget* parent = nullptr);
  ~StandingPanel() override;

  // ---- The readings behind the texts, each a pure read of the facts ----------------------
  static std::string headline(const Facts& facts, const Overall& look);
  static std::string line(const Facts& facts, std::string_view locale = {});
  /// The standings in the way: every wait, stop and caution, and each act not yet settled.
  static std::vector<Standing> urgent(const Facts& facts);
  /// An act whose every trip has a written note (tags alone do not count); one without
  /// trips is settled too.
  static bool settled(const Standing& standing, const TripNotes& notes);
  /// Whether the note "no other rule stops you" goes under the header.
  static bool othersClear(const Facts& facts);
  /// The share of the wait still to run, when the first standing measures it in seconds.
  static std::optional<double> waitRing(const StandingSummary& summary);
  /// The open positions a rule speaks of: those on its network (every one for a rule
  /// without one) when its kind watches positions; none otherwise.
  static std::vector<std::string> positions(const Standing& standing, const std::vector<PositionCall>& calls);
  /// When the trades were read: the time of day alone for a read of `now`'s day, else the
  /// month, day and time.
  static std::string time(Date date, Date now, const Calendar& calendar, std::string_view locale = {});

  /// What the panel reads of the model now: the inputs of its texts.
  Facts read() const;
  /// The facts the panel drew last.
  const Facts& facts() const { return facts_; }
  /// Whether the before-you-buy check shows a result (the rules list then gives it room).
  bool checked() const { return checked_; }
  void setChecked(bool checked);
  /// The height the rules list grows to before it scrolls: 120 while a check shows, else 320.
  double rulesLimit() const { return checked_ ? 120 : 320; }

 private:
  void rebuild();
  QWidget* top(const std::optional<StandingSummary>& summary, const Overall& look);
  QWidget* header(const std::optional<StandingSummary>& summary, const Overall& look);
  QWidget* rules(const StandingSummary& summary);
  QWidget* beforeYouBuy();
  QWidget* footer(const std::optional<StandingSummary>& summary);

  void decide();
  void openRule(const std::string& id);
  void showDay(const DayMark& mark);

  const Published& published_;
  Workspace& workspace_;
  DayModel& dayModel_;
  RulesModel& rulesModel_;
  ReviewModel& reviewModel_;
  const NotesModel& notesModel_;
  const PositionsModel& positionsModel_;
  const SettingsModel& settingsModel_;
  std::function<BeforeYouBuy::Services()> checks_;
  Facts facts_;
  bool checked_ = false;
  QWidget* body_ = nullptr;
  /// Kept across rebuilds: what the trader types into it stays.
  MorningRow* morning_ = nullptr;
  /// Made with the first summary and kept: what was pasted and its result stay.
  BeforeYouBuy* beforeYouBuy_ = nullptr;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
