#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Model/Async.h"
#include "Model/StandingReads.h"
#include "PositionCalls/PositionCall.h"
#include "Positions/BeforeYouBuy.h"
#include "Standings/Standing.h"
#include "Theme/Overall.h"
#include "Trades/DayMark.h"
#include "Trades/TradeFocus.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class DayModel;
class PositionsModel;
class Published;
class RulesModel;
class MorningRow;
class StopControl;

/// What the standing panel asks of the shell: the controls that change the day (the stop, the
/// morning question) and the before-you-buy check's services, which write what the panel only
/// reads, and its requests: a new read of the wallets, and the main window brought up as it
/// was, on the open positions, on a rule's pane or on a list of trades. The shell answers it
/// over the whole model (Shell/MenuBar.cpp).
class StandingAsks {
 public:
  virtual ~StandingAsks() = default;

  /// The day's stop control: the button that sets a stop, the row of the stop that holds, or
  /// nothing to show (`StopControl::appearance`).
  virtual StopControl* stopControl(QWidget* parent) = 0;
  /// The row that asks for today's intention.
  virtual MorningRow* morningRow() = 0;
  /// The services of the before-you-buy check, asked when the check first shows.
  virtual BeforeYouBuy::Services checks() = 0;

  /// Reads the wallets again, quietly: a failure shows as the refresh error under the footer.
  virtual void readAgain() = 0;
  /// Brings up the main window as it was.
  virtual void openWindow() = 0;
  /// Brings up the main window on the open positions, on the pane of the followed rule `id`,
  /// or on the trades of `focus`.
  virtual void openPositions() = 0;
  virtual void openRule(const std::string& id) = 0;
  virtual void openTrades(const TradeFocus& focus) = 0;
};

/// The window of the tray item: the day's standing under the followed rules (may the trader
/// trade now, what stops them and until when, which positions need a decision), each
/// followed rule, the stop for today, and when the wallets were read, with a new read and
/// the main window a click away. It reads the model only (what changes it, it asks through
/// `StandingAsks`); its one state of its own is whether the before-you-buy check shows a
/// result. It follows every change of the model's clock and of what it reads, without a timer
/// of its own.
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

  StandingPanel(const Published& published, const DayModel& dayModel, const RulesModel& rulesModel,
                const PositionsModel& positionsModel, StandingReads reads, std::unique_ptr<StandingAsks> asks,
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

  void showDay(const DayMark& mark);

  const Published& published_;
  const DayModel& dayModel_;
  const RulesModel& rulesModel_;
  const PositionsModel& positionsModel_;
  StandingReads reads_;
  std::unique_ptr<StandingAsks> asks_;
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
