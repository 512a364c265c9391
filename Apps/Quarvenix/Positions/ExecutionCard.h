#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Model/Async.h"
#include "Model/CardState.h"
#include "PreTrade/TrackRecord.h"
#include "Records/ThesisClass.h"
#include "Theme/Palette.h"
#include "Unwind/UnwindCountdowns.h"

class QTimer;

namespace qx::app {

class AppButton;
class CardRow;
class Published;
class PlanForm;
class PositionsModel;
class SettingsModel;
class ThemedLabel;
class VaultModel;

/// The vault's veto countdown on the card: a red line counting the seconds to the sale and
/// saying why, and under it the button that holds the position instead, or the note that
/// nothing can stop the sale. It only shows the countdown and runs the veto it is given.
class UnwindCountdown : public QWidget {
  Q_OBJECT
 public:
  /// The timed line at `now`.
  static std::string line(const UnwindCountdowns::Countdown& shown, Date now);

  /// `veto` empty: the Hard Lock is on and the sale cannot be held.
  UnwindCountdown(UnwindCountdowns::Countdown shown, std::function<void()> veto, const Clock& clock = Clock::system(),
                  QWidget* parent = nullptr);

  ThemedLabel* timedLine() const { return line_; }
  /// None while vetoed or under the Hard Lock.
  AppButton* holdButton() const { return hold_; }
  /// The Hard Lock's note; none otherwise.
  ThemedLabel* lockNote() const { return note_; }
  /// Redraws the line at the clock's time (the box's own one-second tick).
  void tick();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UnwindCountdowns::Countdown shown_;
  std::function<void()> veto_;
  const Clock& clock_;
  ThemedLabel* line_ = nullptr;
  AppButton* hold_ = nullptr;
  ThemedLabel* note_ = nullptr;
  QTimer* timer_ = nullptr;
};

/// The execution card for one token just before a buy: the token, the verdict, the vault's
/// countdown, the rules that do not simply pass, how trades like this went, the maker, the exit
/// cost, the allowed size, what the rules arm, the trade-type stamp, a vault buy and a plan. It
/// keeps one view flag (the plan form is open); every decision goes to one of its actions.
class ExecutionCard : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<ThesisAnchor(ThesisClass)> suggest{};
    std::function<void(ThesisClass)> stamp{};
    std::function<void()> close{};
    /// Empty: no plan area.
    std::function<void(const TradePlan&)> keep{};
    std::function<void()> onPlan{};
    /// Empty: the vault button is disabled.
    std::function<void()> buy{};
    /// The firewall model's countdown of the card's token.
    std::optional<UnwindCountdowns::Countdown> countdown{};
    /// The clock the countdown counts on: the model's.
    const Clock* clock{&Clock::system()};
    /// Empty: vetoing is not allowed (the Hard Lock).
    std::function<void()> veto{};
    /// The global hot keys are on: the stamps show their keys.
    bool hotKeys{};
  };
  /// One result dot of the record row.
  struct Dot {
    PaletteColor colour{};
    bool ring{};
    bool operator==(const Dot&) const = default;
  };

  /// The symbol, or "Token" without one.
  static QString header(const CardState& state);
  /// The check's lines that are neither ok nor plan, the first three.
  static std::vector<PreTradeCheck::Line> ruleLines(const PreTradeCheck& check);
  /// One dot per result for 12 results or fewer, none for more; a loss is a ring without
  /// colour.
  static std::vector<Dot> dots(const TrackRecord& record, bool withoutColor);
  /// "%lld won · %lld lost": results above and below 0.
  static std::string wonLost(const TrackRecord& record);
  /// The record row's main line and its colour.
  static std::pair<std::string, PaletteColor> recordMain(const std::optional<TrackRecord>& record);
  /// The record row's title: "Trades like it"; "All your trades" for a record that nothing of
  /// the token narrowed (the whole scored history), which is the same on every token.
  static std::string recordTitle(const std::optional<TrackRecord>& record);
  /// The separate bets as the armed line writes them: none without `betsNow`.
  static std::optional<std::string> bets(const CardLines& lines);
  /// The vault button's enablement.
  static bool vaultEnabled(const CardState& state, bool buyOffered);
  /// "Keep a Plan…" is offered: no stamp yet, or a stamp without stop, target, hold or reason.
  static bool offersPlan(const CardState& state);
  /// The keycap of a kind's stamp key, "Ctrl+Alt+1".
  static QString keycap(ThesisClass thesis);

  ExecutionCard(CardState state, Actions actions, bool withoutColor = false, QWidget* parent = nullptr);

  const CardState& state() const { return state_; }
  bool planning() const { return planning_; }
  /// Opens the plan form (what "Keep a Plan…" does); the card is built again.
  void setPlanning(bool planning);

  QWidget* closeButton() const { return close_; }
  /// The rule rows, then the record, maker, exit and size rows that are drawn.
  const std::vector<CardRow*>& rows() const { return rows_; }
  CardRow* recordRow() const { return record_; }
  /// The four stamp buttons of the chooser in their order; empty while the stamped box shows.
  const std::vector<AppButton*>& stampButtons() const { return stampButtons_; }
  /// None while the chooser shows.
  QWidget* stampedBox() const { return stampedBox_; }
  /// The box's key hints, "Ctrl+Alt+Enter Close" then "Ctrl+Alt+1–4 Change"; empty without hot keys.
  const std::vector<QString>& keyHints() const { return keyHints_; }
  AppButton* vaultButton() const { return vault_; }
  AppButton* planButton() const { return planButton_; }
  PlanForm* planForm() const { return form_; }
  UnwindCountdown* countdown() const { return countdown_; }
  /// The armed line's box; none when it draws nothing.
  QWidget* armedLine() const { return armed_; }
  /// The book sentence shown in its place; none otherwise.
  ThemedLabel* bookSentence() const { return bookSentence_; }
  /// The record's result dots as drawn.
  const std::vector<Dot>& drawnDots() const { return drawnDots_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  QWidget* stampsBlock();

  CardState state_;
  Actions actions_;
  bool withoutColor_;
  bool planning_ = false;
  QWidget* body_ = nullptr;
  QWidget* close_ = nullptr;
  std::vector<CardRow*> rows_;
  CardRow* record_ = nullptr;
  std::vector<AppButton*> stampButtons_;
  QWidget* stampedBox_ = nullptr;
  std::vector<QString> keyHints_;
  AppButton* vault_ = nullptr;
  AppButton* planButton_ = nullptr;
  PlanForm* form_ = nullptr;
  UnwindCountdown* countdown_ = nullptr;
  QWidget* armed_ = nullptr;
  ThemedLabel* bookSentence_ = nullptr;
  std::vector<Dot> drawnDots_;
};

/// The card the model's floating card panel hosts: the execution card of the model's open
/// card with the model's operations as its actions, drawn again whenever the card, the hot-key
/// setting or the review changes; nothing while no card is open.
class LiveCard : public QWidget {
  Q_OBJECT
 public:
  explicit LiveCard(const Published& published, PositionsModel& positionsModel, VaultModel& vaultModel,
                    SettingsModel& settingsModel, QWidget* parent = nullptr);
  ~LiveCard() override;
  /// None while no card is open.
  ExecutionCard* card() const { return card_; }

 private:
  void rebuild();
  const Published& published_;
  PositionsModel& positionsModel_;
  VaultModel& vaultModel_;
  SettingsModel& settingsModel_;
  ExecutionCard* card_ = nullptr;
  bool planning_ = false;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
