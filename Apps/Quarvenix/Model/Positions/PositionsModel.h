#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Model/Lifetime.h"
#include "Foundation/AppLog.h"
#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Foundation/TokenLink.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/CardState.h"
#include "Model/ClipboardDesk.h"
#include "Model/FloatingPanel.h"
#include "Model/LiveReadings.h"
#include "Model/TradePlans.h"
#include "Market/KnownSellers.h"
#include "PositionCalls/PositionCall.h"
#include "PreTrade/CheckNeeds.h"
#include "PreTrade/LookBook.h"
#include "PreTrade/PassBook.h"
#include "PreTrade/Thesis.h"
#include "Records/AdoptedRule.h"
#include "Records/Attempt.h"
#include "Records/FactReadings.h"
#include "Records/Look.h"
#include "Records/ManualStop.h"
#include "Records/PricePath.h"
#include "Records/PreTradeCheck.h"
#include "Records/Pulse.h"
#include "Records/Regime.h"
#include "Records/Review.h"
#include "Records/ReviewMark.h"
#include "Records/TokenFacts.h"
#include "Records/TradePlan.h"
#include "Standings/Session.h"
#include "Trades/LookWatch.h"
#include "Trades/TripNotes.h"

class QTimer;

namespace qx {
class PriceTape;
struct RuleBook;
class SavedState;
}  // namespace qx

namespace qx::app {

class AppModel;
class Navigator;
class ReviewActor;
struct AppSetup;

/// What positions and the pre-trade check read of the other capabilities, handed in read-only when
/// they are made: the adopted rules and the trader's stop; measuring and the state it measured;
/// the review object the token reads go through; the trade plans; the settings the card and the
/// strip follow (the global hot keys, the session strip); the trip notes and the price tape.
struct PositionsReads {
  const Observed<std::vector<AdoptedRule>>& adopted;
  const Observed<std::optional<ManualStop>>& manualStop;
  const Observed<bool>& examine;
  const Observed<std::optional<StateNow>>& stateNow;
  const Observed<std::shared_ptr<ReviewActor>>& reviewer;
  const Observed<std::vector<TradePlan>>& plans;
  const Observed<bool>& hotKeys;
  const Observed<bool>& sessionHUD;
  const Observed<TripNotes>& notes;
  const std::shared_ptr<PriceTape>& tape;
};

/// What positions and the pre-trade check ask of the other capabilities.
class PositionsPeer {
 public:
  /// Whether the trader's stop holds.
  virtual bool positionsStopHolds() const = 0;
  /// A look pulse for the pulse log, kept while the pulse watch runs.
  virtual void positionsPulse(const Pulse& pulse) = 0;
  /// The vault buy offered on the card of a checked token; `done` runs once it was offered or not.
  virtual void positionsOfferVaultBuy(const AssetID& asset, std::optional<double> price, std::function<void()> done) = 0;
  /// The snapshot for the satellites written again.
  virtual void positionsPublishSnapshot() = 0;
  /// The price tape restarted over the fresh positions and running looks.
  virtual void positionsUpdateTape() = 0;
  /// The marks seen last, back from a long absence: the base of what changed from now on.
  virtual void positionsMarksBack(std::map<std::string, ReviewMark> marks) = 0;

 protected:
  ~PositionsPeer() = default;
};

/// Positions and the pre-trade check: the floating execution card and its hot keys, the token
/// checks, the looks at tokens and what they became, the session strip and the open positions'
/// calls. "Keep looks" is read from the settings store when made and saved there on every write.
/// The model owns one, over the ground's settings store, its wallet list, review, rule book and
/// clock, the setup, the system log, the navigator, the desk the look watch follows, what
/// positions read of the others, the trade plans (a plan made on the card is kept there), the
/// model's follow-up results (the pass book is one), and what positions ask of the others.
class PositionsModel final : public CardActions {
 public:
  PositionsModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
                 const Observed<std::shared_ptr<const Review>>& review,
                 const Observed<std::shared_ptr<const RuleBook>>& book, const Observed<Date>& clock,
                 const AppSetup& setup, const AppLog::Logger& log, Navigator& navigator,
                 std::shared_ptr<ClipboardDesk> desk, PositionsReads reads, TradePlans& plans,
                 InFlight& followUps, PositionsPeer& peer);
  ~PositionsModel();
  PositionsModel(const PositionsModel&) = delete;
  PositionsModel& operator=(const PositionsModel&) = delete;

  Observed<bool> keepLooks;
  std::shared_ptr<LookBook> lookBook;
  /// The looks shown and counted; rebuilt whole by each refresh of the looks, empty until the
  /// first one.
  Observed<std::vector<Look>> lookList;
  /// The looks priced into picks and passes; none without a review or while looks are not
  /// kept (PositionsLooks.cpp).
  Observed<std::optional<PassBook>> passBook;
  /// Empties the look book off the GUI thread, removing its file, then lists the looks again;
  /// `done` runs on the GUI thread after that.
  void deleteLooks(std::function<void()> done = {});
  /// The open execution card; none while no card is shown. The model is its only writer.
  Observed<std::optional<CardState>> card;
  std::unique_ptr<FloatingPanel> cardPanel = std::make_unique<FloatingPanel>();
  /// The card's own closing time on the continuous clock; none while no close is pending.
  std::optional<Date> cardClosesAt() const { return cardClosesAt_; }
  /// The token a pasted text names (a link, an address or a pool), the blanks around it
  /// left out, on the default token network when it names none: the one reading of a paste
  /// for every door that checks one. None when it names no token.
  std::optional<TokenLink> pastedToken(std::string_view text) const;
  /// How long the card stays when it opens, unless the plan form is opened: held or not.
  static constexpr double cardStaysHeld = 120;
  static constexpr double cardStays = 20;
  /// Opens (or replaces) the card for a token and fills it as the check and the reads answer;
  /// `done` runs on the GUI thread when the last stage ended or the call stopped early.
  void showCard(const AssetID& asset, const std::optional<Origin>& origin, bool held, std::function<void()> done = {});
  /// Closes the card at once: its timer, its panel, its value and its hot keys.
  void closeCard();
  /// Drops the card's pending close (the trader opened the plan form).
  void cancelCardClosing() override;
  /// What the vaults do with the card: a new state of it, its close in `cardStays`, and the
  /// card of a token they act on opened, not held.
  void setCard(CardState next) override { card = std::move(next); }
  void closeCardSoon() override { closeCard(cardStays); }
  void openCard(const AssetID& asset) override { showCard(asset, std::nullopt, false); }
  /// The pending close is due when the continuous clock has reached it (the timer's wake-up).
  void cardClosingDue();
  /// Stamps the open card with a kind of trade, keeping the figures of its current plan.
  void stamp(ThesisClass thesis);
  /// The anchor suggested for a kind, from the trader's stamped history.
  ThesisAnchor suggestAnchor(ThesisClass thesis) const;
  /// Makes `plan` the open card's plan; a plan naming no kind keeps the card's earlier one.
  void keepCardPlan(const TradePlan& plan);
  /// The plans thesis work reads: the sample's made-up stamps for the sample trader.
  std::vector<TradePlan> stampPlans() const;
  /// The thesis grades of `review`'s trips against `stampPlans()`: the model's own list, kept
  /// while the review, the model's review (by identity) and the plans stay the same, so the
  /// pages that ask on every change of the rules grade the history once.
  const std::vector<ThesisGrade>& thesisGrades(const Review& review) const;
  /// The pre-trade check of a token against the followed rules, handed to `done` on the GUI
  /// thread; none when nothing is to be checked (no rule and no stop, or no review).
  void checkToken(const AssetID& asset, const std::optional<Origin>& origin,
                  std::function<void(std::optional<PreTradeCheck>)> done);
  /// Where a checked token came from: the origin of its looks of the last 7 days while looks
  /// are kept (the trader's own trail beats what the caller guessed), else `given`.
  static std::optional<Origin> factsOrigin(const AssetID& asset, const std::optional<Origin>& given, bool keptLooks,
                                           const std::vector<Look>& looks, Date now);
  /// Records that the trader looked at a token: a look pulse, and a look with what the rules
  /// said when looks are kept. `done` runs on the GUI thread once recorded.
  void noteLook(const AssetID& asset, Look::Source source, const std::optional<Origin>& origin,
                std::function<void()> done = {});
  /// A token link found on the clipboard: resolved, recorded as a look and shown on the card.
  /// A resolution that answers after newer clipboard input is dropped.
  void examineCopied(const TokenLink& link, const std::optional<Origin>& origin);
  /// A global hot key: 0 closes the card, 1 to 4 stamp the kind of that key.
  void hotKeyPressed(int id);
  /// The floating panel of the session heads-up strip, kept for the life of the model.
  std::unique_ptr<FloatingPanel> sessionPanel = std::make_unique<FloatingPanel>();
  /// Shows the session strip while its setting is on, the trader is real, a review exists and
  /// a session rule has a running session; closes it otherwise.
  void showSession();
  /// The phone's looks, as the stored look mirror holds them: merged into the look book, then
  /// the looks refreshed, while the trader keeps looks and the mirror holds any.
  void mergeMirroredLooks();
  /// The look for one given-up buy attempt, or none when one of `looks` already covers it
  /// (the same id, or a look of the same token at most 30 minutes before its start).
  static std::optional<Look> gaveUpLook(const Attempt& attempt, const std::vector<Look>& looks);
  /// The looks for the review's given-up buy attempts, in their order, that neither `looks`
  /// nor an earlier attempt of the list already covers; none without an attempt report.
  static std::vector<Look> gaveUpLooks(const Review& review, const std::vector<Look>& looks);
  /// The price samples stored for a look's key; empty when there are none.
  static std::vector<PricePath::Sample> samplesFor(
      const std::string& key, const std::map<std::string, std::vector<PricePath::Sample>>& samples);
  /// Ids of looks whose prices the review object found none of; asked for no more while the
  /// process runs.
  std::set<std::string> lookMisses;
  /// The looks of the trader at the overview; in memory only.
  LookWatch looks;
  /// Set by the overview page while it is on screen.
  Observed<bool> overviewShown;
  /// Tells the look watch whether the overview is in front now (shown, the application
  /// active and the machine not going to sleep). Nothing for the sample trader.
  void lookFront(bool asleep);
  /// The trader is back (activated, woken): after a long absence the marks seen last become
  /// the base of what changed; then the overview's state is told again.
  void lookBack();

 public:
  /// Lists the looks again and prices them into `passBook`, from the recorded tape or the
  /// prices stored with each look (the sample's made-up ones for the sample trader).
  void refreshLooks();

 public:
  /// The open positions' calls of the followed rules: the model's own list, valid until the
  /// next call (copy what must outlive a change of the review, minute or adopted rules).
  const std::vector<PositionCall>& positionCalls() const;
  /// The calls that wait for the trader's decision and carry no note text yet.
  std::vector<PositionCall> undecided() const;
  static std::vector<PositionCall> undecided(const std::vector<PositionCall>& calls, const TripNotes& notes);
  /// The EVM network assumed for a bare token address: of the wallets' token networks, the
  /// one with the most trips of the review.
  Network defaultTokenNetwork() const;
  /// The buy size from which a thesis is asked: the lower quartile of the review's scored
  /// trips' invested amounts (the one at position count ÷ 4, counting from 0, in ascending
  /// order); none without a review or with fewer than 4 scored trips.
  std::optional<double> thesisFloor() const;

 private:
  /// The position calls of one review (by identity: two reviews of one time and trip count
  /// are still two), minute and list of adopted rules.
  struct CallsMemo {
    std::weak_ptr<const Review> review{};
    std::int64_t minute{};
    std::vector<AdoptedRule> adopted{};
    std::vector<PositionCall> result{};
  };
  mutable std::optional<CallsMemo> callsMemo_{};
  struct GradesMemo {
    const Review* graded{};
    std::weak_ptr<const Review> review{};
    bool sample{};
    std::vector<TradePlan> plans{};
    std::vector<ThesisGrade> result{};
  };
  mutable std::optional<GradesMemo> gradesMemo_{};
  /// The desk the clipboard and look watches follow, and the look watch's subscription.
  std::shared_ptr<ClipboardDesk> desk_{};
  Subscription lookEvents_{};
  // The execution card (PositionsCard.cpp).
  std::optional<Date> cardClosesAt_{};
  std::unique_ptr<QTimer> cardTimer_{};
  /// Counts clipboard finds, so that a late resolution of an older one is dropped.
  std::uint64_t copiedInput_ = 0;

 public:
  /// Closes the card after `after` seconds on the continuous clock.
  void closeCard(double after);
  /// Subscribes the look watch to activation, sleep and wake; once, at start-up.
  void watchLooks();
  /// The hot keys' setting was written: registered or dropped as it says.
  void hotKeysSet();

 private:
  /// What one read of a token asks for: the facts the check needs (none while nothing is to be
  /// checked) and the token's links to the known sellers when they are wanted.
  struct TokenRead {
    bool checked{};
    PreTrade::Needs needs{};
    std::optional<KnownSellers::Live> known{};
    /// The read itself, off the GUI thread.
    TokenFacts from(ReviewActor& actor, const AssetID& asset) const;
  };
  TokenRead tokenRead(const AssetID& asset, std::optional<KnownSellers::Live> known) const;
  /// No rule is followed and no stop of the trader's holds, or there is no review.
  bool nothingToCheck() const;
  /// The measured state's drift; none without one.
  std::optional<double> measuredDrift() const;
  /// The check of `facts` against the rules of now; none when nothing is to be checked.
  std::optional<PreTradeCheck> verdict(const AssetID& asset, const std::optional<Origin>& origin,
                                       TokenFacts facts) const;
  /// Fills the open card of `asset` from its read facts (none when the read failed): the
  /// verdict when the token was checked, the refined lines, then the live figures and the
  /// vault's offer; `finish` runs at the end or when the card went meanwhile.
  void fillCard(const AssetID& asset, const std::optional<Origin>& origin, const Review& reviewed,
                std::optional<Regime> regime, std::optional<double> drift, std::optional<TokenFacts> facts,
                bool checked, const std::function<void()>& finish);
  /// The open card is the card of `asset`.
  bool isShowing(const AssetID& asset) const;
  void registerHotKeys();
  bool hotKeysRefusalTold_ = false;

 private:
  bool showsSample() const;
  /// Runs `work` later on the GUI thread, unless this object is gone by then.
  void later(std::function<void()> work);
  SavedState& saved_;
  const Observed<std::vector<Wallet>>& wallets_;
  const Observed<std::shared_ptr<const Review>>& review_;
  const Observed<std::shared_ptr<const RuleBook>>& book_;
  const Observed<Date>& clock_;
  const AppSetup& setup_;
  const AppLog::Logger& log_;
  Navigator& navigator_;
  PositionsReads reads_;
  TradePlans& plans_;
  InFlight& followUps_;
  PositionsPeer& peer_;
  /// Work that comes back later does nothing once this object is gone.
  Lifetime life_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
PositionsModel& positionsOf(AppModel& model);
const PositionsModel& positionsOf(const AppModel& model);

}  // namespace qx::app
