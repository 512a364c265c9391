#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Evaluation/ShadowReport.h"
#include "Foundation/Calendar.h"
#include "Habits/Experiments.h"
#include "PreTrade/PassBook.h"
#include "Records/CashFlow.h"
#include "Records/Drift.h"
#include "Records/Seal.h"
#include "RuleBooks/Adoption.h"
#include "RuleBooks/NextRule.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/RunsLabel.h"
#include "Trades/TradeFocus.h"

class QMenu;
class QVBoxLayout;

namespace qx::app {

class BareButton;

/// The card of one rule the trader follows: at which value and since when, how the trades
/// since kept it and what not keeping it cost, a nearby value recent trades favour, a
/// random-day test, what the pre-trade check's rejections went on to do, the price after the
/// rule's sells, its value in today's market, the rule-book seal in force, the progress
/// toward the next rule, and details to unfold. It owns no data: everything comes in through
/// its inputs and every decision goes out through their actions. Its one state of its own is
/// whether the details are open.
class FollowingCard : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    CheckIn checkIn{};
    /// The same rule as the current report proposes it; none when it no longer does.
    std::optional<RuleBook::Rule> today{};
    /// The trades that did not keep the rule.
    TradeFocus breaks{};
    std::function<void(const TradeFocus&)> show{};
    std::function<void(RuleState)> set{};
    std::function<void()> stop{};
    std::optional<ExperimentResult> result{};
    std::function<void(int weeks)> startTest{};
    std::function<void()> stopTest{};
    std::optional<Drift> moved{};
    std::function<void()> followMoved{};
    /// Present only for a rule about reloading funds: the deposits made during a wait.
    std::optional<std::vector<Tranche>> deposits{};
    std::optional<PassBook::FreeTest> freeTest{};
    /// Inside another pane: no insets, no chrome, and one follow line for the header.
    bool inLens = false;
    std::optional<Seal> sealed{};
    std::optional<std::pair<Regime, ShadowReport::RuleValue::Window>> inRegime{};
    std::optional<NextRule::Progress> progress{};
    Calendar calendar = Calendar::current();
    /// The current date, which numbers the random-day test's days.
    Date now{};
    /// Whether the desktop has a tray, which the state control's help names.
    bool tray = true;
  };

  explicit FollowingCard(Inputs inputs, QWidget* parent = nullptr);
  ~FollowingCard() override;
  const Inputs& inputs() const { return inputs_; }
  /// Rebuilds the card from new inputs; the details stay as open as they were.
  void setInputs(Inputs inputs);
  bool isOpen() const { return open_; }

  /// The rule's value as running text shows it: "+" before a take-profit's setting, the
  /// minus sign before a price stop's, nothing before the others.
  static std::string signedSetting(const RuleSpec& spec);
  /// The sentence on the latest run of followed trading days; none before a trading day.
  static std::optional<std::string> run(const CheckIn& checkIn);
  /// "Not followed on 12% of trades, up from 8% before", the figure since in semibold; none
  /// when a side has no trades to share.
  static std::optional<std::vector<RunsLabel::Run>> shareLine(const CheckIn::Comparison& comparison);
  /// The words on money after "3 trades broke it", with the leading blank or comma.
  static std::vector<RunsLabel::Run> costWords(const CheckIn& checkIn);
  /// The test box's day number (1 up to the days planned) and whether the test is over.
  struct TestDay {
    std::int64_t day = 1;
    std::int64_t of = 0;
    bool over = false;
    bool operator==(const TestDay&) const = default;
  };
  static TestDay testDay(const Experiment& experiment, Date now, const Calendar& calendar);

  /// The start menu of the random-day test; none while it is not offered.
  QMenu* testMenu() const { return testMenu_; }

 private:
  void build();
  QWidget* header();
  QWidget* drift();
  QWidget* test();
  QWidget* record();
  QWidget* cost();
  QWidget* toward(const NextRule::Progress& progress);
  QWidget* details();
  QWidget* moneyCell(std::optional<double> value);

  Inputs inputs_;
  bool open_ = false;
  QVBoxLayout* outer_{};
  QWidget* shown_{};
  /// Content replaced while an event inside it may still run: deleted after that event, or
  /// with the card when no event loop comes round first.
  std::vector<QPointer<QWidget>> retired_;
  QMenu* testMenu_{};
};

}  // namespace qx::app
