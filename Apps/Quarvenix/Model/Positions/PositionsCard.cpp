// The execution card's life in the model: opening it for a token and filling it in as the
// check and the live reads answer, its closing timer and hot keys, stamping and keeping its
// plan; the token checks and looks behind it; and the session heads-up strip.
#include "Model/Positions/PositionsModel.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "AppGroup/Snapshot.h"
#include "Foundation/UUID.h"
#include "Model/AppSetup.h"
#include "Model/RegimeNow.h"
#include "Model/SampleWallets.h"
#include "RuleBooks/RuleBook.h"
#include "SavedState/SavedState.h"
#include "Model/HotKeys.h"
#include "Model/Navigator.h"
#include "Model/ReviewActor.h"
#include "PreTrade/Check.h"
#include "PreTrade/CheckNeeds.h"
#include "PreTrade/Thesis.h"
#include "Records/FactReadings.h"
#include "Sample/Sample.h"

namespace qx::app {

namespace {

/// The buy size the live figures are read for when the card has gone meanwhile.
constexpr double kCardFallbackSize = 1'000;

// Only the network and the address decide; a symbol plays no part.
bool sameToken(const AssetID& a, const AssetID& b) { return a.network.id() == b.network.id() && a.address == b.address; }

/// The regime reading that applies to a token's network: none off EVM and Solana.
std::optional<Regime> regimeFor(const Review& review, const AssetID& asset) {
  std::optional<MarketFamily> family;
  switch (asset.network.family()) {
    case Network::Family::evm: family = MarketFamily::evm; break;
    case Network::Family::solana: family = MarketFamily::solana; break;
    default: break;
  }
  // A family other than the two above has no regime to look up, which differs from a family the
  // review has no reading for, though both give none.
  if (!family) return std::nullopt;
  const auto found = review.regimes.find(*family);
  if (found == review.regimes.end()) return std::nullopt;
  return found->second;
}

}  // namespace

// With sample wallets the plans are made from the sample's trips and the trader's kept plans are
// not read.
std::vector<TradePlan> PositionsModel::stampPlans() const {
  if (!showsSample()) return *reads_.plans;
  return Sample::stamps(*review_ ? (*review_)->trips : std::vector<RoundTrip>{});
}

// Grades are computed once and kept until the graded review, the current review, the sample state
// or the plans change. The reference returned points into the memo, so it holds only until a later
// call recomputes.
const std::vector<ThesisGrade>& PositionsModel::thesisGrades(const Review& graded) const {
  const auto& current = *review_;
  const bool sample = showsSample();
  // Owner equality, as the calls' memo: a later review never passes for one that ended.
  const auto same = [&](const std::weak_ptr<const Review>& kept) {
    return !kept.owner_before(current) && !current.owner_before(kept);
  };
  // The sample's plans are not compared, since they follow from the current review's trips, which
  // the owner check already covers.
  if (gradesMemo_ && gradesMemo_->graded == &graded && same(gradesMemo_->review) && gradesMemo_->sample == sample &&
      (sample || gradesMemo_->plans == *reads_.plans))
    return gradesMemo_->result;
  auto plans = stampPlans();
  auto result = Thesis::grades(plans, graded.trips);
  // The plans are moved into the memo only after the grades were made from them.
  gradesMemo_ = GradesMemo{&graded, current, sample, sample ? std::vector<TradePlan>{} : std::move(plans), std::move(result)};
  return gradesMemo_->result;
}

// Only this computer's stamped trips feed the suggestion; without a review it is made from an
// empty list.
ThesisAnchor PositionsModel::suggestAnchor(ThesisClass thesis) const {
  const std::vector<RoundTrip> none;
  const auto& trips = *review_ ? (*review_)->trips : none;
  return Thesis::suggest(thesis, Thesis::stamped(stampPlans(), trips));
}

// ---- Opening and filling the card -----------------------------------------------------------

void PositionsModel::showCard(const AssetID& asset, const std::optional<Origin>& origin, bool held,
                              std::function<void()> done) {
  // Each early return goes through this, so the caller hears of the end even when no card was
  // opened; an empty callback is allowed.
  const auto finish = [done] {
    if (done) done();
  };
  const std::shared_ptr<const Review> current = *review_;
  if (!current) return finish();
  // A held card waits for its stamp: a glance at another token does not push it away.
  if (const auto& open = *card; open && open->held && !(open->stamp && open->stamp->thesis) && !held &&
                                !sameToken(open->asset, asset))
    return finish();

  std::string symbol;
  // Walks from the back, so the last trip of this token in the list gives the symbol; it stays
  // empty when the token was never traded.
  for (auto trip = current->trips.rbegin(); trip != current->trips.rend(); ++trip) {
    if (sameToken(trip->asset, asset)) {
      symbol = trip->symbol;
      break;
    }
  }
  const std::optional<double> drift = measuredDrift();
  const std::optional<Regime> regime = regimeFor(*current, asset);
  CardState state;
  state.asset = asset;
  state.symbol = symbol;
  state.origin = origin;
  state.held = held;
  // These lines come from what is already in memory, so the card can be shown before any read has
  // answered.
  state.lines = CardLines::local(asset, symbol, origin, *reads_.adopted, current->trips, stampPlans(), regime, drift,
                                 setup_.calendar, *clock_);
  card = std::move(state);

  navigator_.showLiveCard();
  // Replaces a closing timer still running from an earlier card, so the new card gets its full
  // time.
  closeCard(held ? cardStaysHeld : cardStays);
  // Set before the keys are registered, so that a press finds its handler; closeCard takes both
  // away again.
  HotKeys::shared().pressed = life_.guard([this](int id) { hotKeyPressed(id); });
  if (*reads_.hotKeys) registerHotKeys();

  const std::shared_ptr<ReviewActor> actor = *reads_.reviewer;
  // Without a reviewer the card stays open with its local lines alone.
  if (!actor) return finish();
  // 1. One read of the token off the GUI thread: its facts with what the check needs, and its
  // links to the known sellers, which the check and the card's lines share.
  std::optional<KnownSellers::Live> known;
  if (current->knownSellers) known = current->knownSellers->live("");
  TokenRead read = tokenRead(asset, std::move(known));
  // The worker gets copies and the actor, never the model. The callback holds the review the card
  // was opened with, so the lines are refined against the same trips even if a newer review
  // arrives meanwhile.
  Task<TokenFacts>::start(
      [actor, asset, read](std::stop_token) { return read.from(*actor, asset); },
      life_.guard([this, asset, origin, current, regime, drift, read, finish](Task<TokenFacts>::Outcome outcome) {
        // A failed read is passed on as no facts rather than ending here, because the regime, the
        // drift and the live figures can still be filled in.
        auto* facts = std::get_if<TokenFacts>(&outcome);
        fillCard(asset, origin, *current, regime, drift, facts ? std::optional(std::move(*facts)) : std::nullopt,
                 read.checked, finish);
      }));
}

// Gathers on the GUI thread all that the worker needs from the rules and the review, so that the
// read itself touches no model state.
PositionsModel::TokenRead PositionsModel::tokenRead(const AssetID& asset,
                                                    std::optional<KnownSellers::Live> known) const {
  TokenRead read;
  // Remembered in the read, since the needs are gathered only in this case: facts fetched without
  // them must not be judged later, even if a rule was adopted meanwhile.
  read.checked = !nothingToCheck();
  if (read.checked) {
    read.needs = PreTrade::Needs{PreTrade::lineLimit(*reads_.adopted, asset),
                                 PreTrade::needsWeekAgo(*reads_.adopted, asset)};
  }
  read.known = std::move(known);
  return read;
}

// Runs on the worker. The links are a second read, made only when known sellers were handed in;
// otherwise whatever the facts carry is left as it is.
TokenFacts PositionsModel::TokenRead::from(ReviewActor& actor, const AssetID& asset) const {
  TokenFacts facts = actor.facts(asset, needs);
  if (known) facts.links = actor.links(asset, known);
  return facts;
}

// True without a review even when rules exist. Callers rely on this: once it is false, the review
// can be dereferenced.
bool PositionsModel::nothingToCheck() const {
  return (reads_.adopted->empty() && !peer_.positionsStopHolds()) || !*review_;
}

// Takes the facts by value, so dropping the links or setting the origin here leaves the card's own
// copy whole.
std::optional<PreTradeCheck> PositionsModel::verdict(const AssetID& asset, const std::optional<Origin>& origin,
                                                     TokenFacts facts) const {
  // Rules may have been adopted or dropped while the facts were read: the rules of now decide.
  if (nothingToCheck()) return std::nullopt;
  // The links were read for the card as well; the check counts them only when a rule reads them.
  if (!PreTrade::needsLinks(*reads_.adopted, asset)) facts.links = std::nullopt;
  facts.origin = factsOrigin(asset, origin, *keepLooks, *lookList, setup_.clock->now());
  // The scope has to be open while the check runs and closes when this method returns.
  const FactReadingsScope readings(liveReadings(*reads_.stateNow, *review_));
  // The trader's manual stop does not apply to the sample.
  return PreTrade::check(facts, *reads_.adopted, (*review_)->trips, setup_.calendar, setup_.clock->now(),
                         showsSample() ? std::nullopt : *reads_.manualStop);
}

// Second stage of showCard, back on the GUI thread. It works on a copy of the card's state and
// assigns it once, then starts the third stage, the live figures. Each way out either calls finish
// or hands it on, so the caller's callback is not lost.
void PositionsModel::fillCard(const AssetID& asset, const std::optional<Origin>& origin, const Review& reviewed,
                              std::optional<Regime> regime, std::optional<double> drift, std::optional<TokenFacts> facts,
                              bool checked, const std::function<void()>& finish) {
  // 2. The verdict and the refined lines, while the card is still this token's.
  if (!isShowing(asset)) return finish();
  CardState next = **card;
  // Without a verdict the check already on the card stays as it was.
  if (checked && facts) next.check = verdict(asset, origin, *facts);
  std::optional<double> price;
  std::optional<std::int64_t> linked;
  if (facts) {
    // An empty symbol from the read does not wipe the one found in the trips.
    if (facts->symbol && !facts->symbol->empty()) next.symbol = *facts->symbol;
    price = facts->price;
    linked = facts->links;
  }
  // Runs even when the read gave nothing; price and links are then simply absent. A thesis stamped
  // while the read was under way is taken into account.
  next.lines.refine(reviewed.trips, next.origin, next.stamp ? next.stamp->thesis : std::nullopt, linked, regime, drift);
  const double size = next.lines.impactSize;
  card = std::move(next);
  // 3. The live figures at the card's size, then the vault's offer.
  const std::shared_ptr<ReviewActor> actor = *reads_.reviewer;
  if (!actor) return finish();
  // Trips, wallets and time are copied into the task, so the worker does not depend on a review or
  // wallet list that the GUI thread may replace.
  Task<Reviewer::CardReads>::start(
      [actor, asset, size, price, trips = reviewed.trips, walletList = *wallets_,
       now = setup_.clock->now()](std::stop_token) {
        // A size of 250 is used as it is; a size of 0 becomes 1'000.
        return actor->cardReads(asset, size > 0 ? size : kCardFallbackSize, price, trips, walletList, now);
      },
      life_.guard([this, asset, price, finish](Task<Reviewer::CardReads>::Outcome figures) {
        // The card may have closed or moved to another token during this second read, so the
        // question is asked again.
        if (!isShowing(asset)) return finish();
        if (auto* value = std::get_if<Reviewer::CardReads>(&figures)) {
          // Starts from the card as it is now, not from the state of the stage before, so a stamp
          // made in between survives.
          CardState next = **card;
          next.lines.exitImpact = value->exitImpact;
          next.lines.betsNow = value->betsNow;
          next.lines.betsAfter = value->betsAfter;
          card = std::move(next);
        }
        // The offer follows even when the figures failed, and finish is handed to it.
        peer_.positionsOfferVaultBuy(asset, price, finish);
      }));
}

bool PositionsModel::isShowing(const AssetID& asset) const { return card->has_value() && sameToken((*card)->asset, asset); }

// ---- Closing ----------------------------------------------------------------------------------

void PositionsModel::closeCard(double after) {
  // Starts the countdown anew. The deadline is kept beside the timer, because the timer only wakes
  // the model and the continuous clock decides whether the time is really up.
  cancelCardClosing();
  cardClosesAt_ = setup_.continuous->now() + after;
  cardTimer_ = std::make_unique<QTimer>();
  cardTimer_->setSingleShot(true);
  cardTimer_->setTimerType(Qt::PreciseTimer);
  // The timer is also the connection's context, so the connection goes away with it.
  QObject::connect(cardTimer_.get(), &QTimer::timeout, cardTimer_.get(), [this] { cardClosingDue(); });
  // Rounded up so that the wait is not cut short by a fraction of a millisecond: 1.2345 seconds
  // become 1235 ms.
  cardTimer_->start(std::chrono::milliseconds(static_cast<long long>(std::ceil(after * 1000))));
}

void PositionsModel::cardClosingDue() {
  // No deadline means the closing was cancelled, so a timeout that still arrives does nothing.
  if (!cardClosesAt_) return;
  // With 0.25 seconds left the same timer is started again for 250 ms; at zero or below the card
  // closes.
  const double left = *cardClosesAt_ - setup_.continuous->now();
  if (left <= 0) return closeCard();
  // Woken early (the timer does not count time asleep the way the clock does): wait the rest.
  if (cardTimer_) cardTimer_->start(std::chrono::milliseconds(static_cast<long long>(std::ceil(left * 1000))));
}

// Does nothing when no timer runs. Clearing the deadline comes with stopping the timer, so
// cardClosingDue cannot act on an old one.
void PositionsModel::cancelCardClosing() {
  cardClosesAt_ = std::nullopt;
  if (cardTimer_) {
    cardTimer_->stop();
    // Deleted later: this may run inside the timer's own timeout.
    cardTimer_.release()->deleteLater();
  }
}

// Takes down all that showCard put up: the timer, the panel, the state and the hot keys. Releasing
// the keys matters because they would otherwise stay grabbed with no card to act on.
void PositionsModel::closeCard() {
  cancelCardClosing();
  cardPanel->close();
  card = std::nullopt;
  HotKeys::shared().unregister();
  HotKeys::shared().pressed = nullptr;
}

// Id 0 closes the card and the others are matched to a thesis by its key; an id that fits neither
// is ignored.
void PositionsModel::hotKeyPressed(int id) {
  if (id == 0) return closeCard();
  for (const ThesisClass thesis : allThesisClasses()) {
    if (key(thesis) == id) return stamp(thesis);
  }
}

void PositionsModel::registerHotKeys() {
  HotKeys& keys = HotKeys::shared();
  keys.registerKeys();
  // A desktop that lets no application grab keys (Wayland) is said once, not at every card.
  if (const auto reason = keys.unavailableReason(); reason && !hotKeysRefusalTold_) {
    hotKeysRefusalTold_ = true;
    log_.notice(*reason);
  }
}

// Turning the setting on with no card open registers nothing yet; the next showCard does it.
// Turning it off releases the keys at once and leaves an open card in place.
void PositionsModel::hotKeysSet() {
  if (*reads_.hotKeys && card->has_value()) {
    registerHotKeys();
  } else if (!*reads_.hotKeys) {
    HotKeys::shared().unregister();
  }
}

// ---- Stamps and plans ------------------------------------------------------------------------

void PositionsModel::stamp(ThesisClass thesis) {
  if (!card->has_value()) return;
  const CardState& open = **card;
  const std::optional<TradePlan>& was = open.stamp;
  // Each stamp is a new plan with its own id and time. Stop, target, longest hold, size and reason
  // carry over from the stamp before, while the thesis and its anchor are set anew.
  TradePlan plan = TradePlan::make(UUID::random(), open.asset, open.symbol, setup_.clock->now(),
                                   was ? was->stop : std::nullopt, was ? was->target : std::nullopt,
                                   was ? was->maxHold : std::nullopt, was ? was->size : std::nullopt,
                                   was ? was->why : std::nullopt, thesis, suggestAnchor(thesis));
  keepCardPlan(plan);
}

// Puts the plan in place of the card's earlier stamp, both in the kept plans and on the card, and
// publishes the snapshot last, when both agree.
void PositionsModel::keepCardPlan(const TradePlan& given) {
  if (!card->has_value()) return;
  TradePlan plan = given;
  // A copy, because the card is assigned anew below.
  const std::optional<TradePlan> was = (*card)->stamp;
  // A plan given without a thesis, such as one with only a stop changed, keeps the earlier thesis.
  // The anchor comes along with it, as the two belong together.
  if (!plan.thesis && was) {
    plan.thesis = was->thesis;
    plan.anchor = was->anchor;
  }
  if (was) {
    std::vector<TradePlan> kept = *reads_.plans;
    std::erase_if(kept, [&](const TradePlan& p) { return p.id == was->id; });
    // The list is written back only when the earlier stamp was really in it.
    if (kept.size() != reads_.plans->size()) plans_.setPlans(std::move(kept));
  }
  plans_.keepPlan(plan);
  CardState next = **card;
  next.stamp = plan;
  card = std::move(next);
  peer_.positionsPublishSnapshot();
}

// ---- Token checks and looks --------------------------------------------------------------------

void PositionsModel::checkToken(const AssetID& asset, const std::optional<Origin>& origin,
                                std::function<void(std::optional<PreTradeCheck>)> done) {
  const std::shared_ptr<ReviewActor> actor = *reads_.reviewer;
  // A missing review ends here too, so the review can be read below. Unlike showCard, this calls
  // the callback without testing it, so it must not be empty.
  if (nothingToCheck() || !actor) return done(std::nullopt);
  std::optional<KnownSellers::Live> known;
  // The links cost a read of their own, and no card shows them here, so they are fetched only when
  // a rule asks for them.
  if (PreTrade::needsLinks(*reads_.adopted, asset) && (*review_)->knownSellers)
    known = (*review_)->knownSellers->live("");
  TokenRead read = tokenRead(asset, std::move(known));
  Task<TokenFacts>::start([actor, asset, read](std::stop_token) { return read.from(*actor, asset); },
                          life_.guard([this, asset, origin, done](Task<TokenFacts>::Outcome outcome) {
                            auto* facts = std::get_if<TokenFacts>(&outcome);
                            // A failed read gives no verdict, the same answer as when there is
                            // nothing to check.
                            done(facts ? verdict(asset, origin, std::move(*facts)) : std::nullopt);
                          }));
}

std::optional<TokenLink> PositionsModel::pastedToken(std::string_view text) const {
  // Only the blanks around a paste go: a link or address has none inside.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  // For two blanks, "abc" and a line break, first is 2 and the last non-blank is 4, so three
  // characters are kept. The second search cannot fail, as the first one found a character.
  const std::string pasted(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
  return TokenLink::parse(pasted, defaultTokenNetwork());
}

// With kept looks, an origin recorded for this token goes before the one given; the given one
// stands in when looks are off or name no source for the token.
std::optional<Origin> PositionsModel::factsOrigin(const AssetID& asset, const std::optional<Origin>& given,
                                                  bool keptLooks, const std::vector<Look>& looks, Date now) {
  if (!keptLooks) return given;
  if (const auto sources = ::qx::Snapshot::sourcesFrom(looks, now)) {
    if (const auto found = sources->find(asset.savedKey()); found != sources->end()) return found->second;
  }
  return given;
}

// Records that the trader looked at a token, along with whether the rules said no at that moment.
// The path is a read of the facts on a worker, the check on the GUI thread and the write on a
// worker again; the callback runs at the end or as soon as a step cannot go on.
void PositionsModel::noteLook(const AssetID& asset, Look::Source source, const std::optional<Origin>& origin,
                              std::function<void()> done) {
  const auto finish = [done] {
    if (done) done();
  };
  const Date now = setup_.clock->now();
  // The pulse has its own setting and goes out even when looks are not kept.
  if (*reads_.examine && !showsSample())
    peer_.positionsPulse(Pulse{now, Pulse::Kind::look, 1.0, asset.savedKey()});
  const std::shared_ptr<ReviewActor> actor = *reads_.reviewer;
  if (!*keepLooks || showsSample() || !*review_ || !actor) return finish();
  // No line limit is asked for.
  const PreTrade::Needs needs{std::nullopt, PreTrade::needsWeekAgo(*reads_.adopted, asset)};
  Task<TokenFacts>::start([actor, asset, needs](std::stop_token) { return actor->facts(asset, needs); },
                          life_.guard([this, asset, source, origin, finish](Task<TokenFacts>::Outcome outcome) {
                            auto* facts = std::get_if<TokenFacts>(&outcome);
                            // The review may have gone while the facts were read, and the check
                            // below dereferences it.
                            if (!facts || !*review_) return finish();
                            const Date at = setup_.clock->now();
                            PreTradeCheck check;
                            {
                              // The inner block ends the readings' scope right after the check,
                              // before the look is made and written.
                              const FactReadingsScope readings(liveReadings(*reads_.stateNow, *review_));
                              check = PreTrade::check(*facts, *reads_.adopted, (*review_)->trips, setup_.calendar, at,
                                                      showsSample() ? std::nullopt : *reads_.manualStop);
                            }
                            Look look(UUID::random().text(), asset, at, source, facts->symbol, facts->marketCap,
                                      Look::saidNo(check), origin);
                            // The task shares ownership of the book, so the write can finish even
                            // if the model goes away first.
                            Task<bool>::start(
                                [book = lookBook, look](std::stop_token) {
                                  book->record(look);
                                  return true;
                                },
                                life_.guard([this, finish](const Task<bool>::Outcome&) {
                                  // Reloads after the write, so that the list can include the new
                                  // look; the outcome of the write is not examined.
                                  refreshLooks();
                                  finish();
                                }));
                          }));
}

void PositionsModel::examineCopied(const TokenLink& link, const std::optional<Origin>& origin) {
  // Only the parsed link travels on; the clipboard's text is neither kept nor logged.
  const std::uint64_t input = ++copiedInput_;
  const std::shared_ptr<ReviewActor> actor = *reads_.reviewer;
  if (!actor) return;
  Task<std::optional<AssetID>>::start(
      [actor, link](std::stop_token) { return actor->resolve(link); },
      life_.guard([this, input, origin](Task<std::optional<AssetID>>::Outcome outcome) {
        // Something newer was copied while this link was looked up: its card wins, and a late
        // answer for the older one must not replace it.
        if (input != copiedInput_) return;
        auto* token = std::get_if<std::optional<AssetID>>(&outcome);
        // A lookup that failed and a link that leads to no token both end without a card.
        if (!token || !*token) return;
        const AssetID asset = **token;
        // The card waits until the look is dealt with. noteLook also calls back when looks are not
        // kept, so the card still opens then. The number is compared again because something else
        // may have been copied in the meantime.
        noteLook(asset, Look::Source::copied, origin, life_.guard([this, asset, origin, input] {
                   if (input != copiedInput_) return;
                   showCard(asset, origin, false);
                 }));
      }));
}

// ---- The session heads-up strip ------------------------------------------------------------------

void PositionsModel::showSession() {
  std::optional<SessionStatus> status;
  // The sample, a missing review or the setting turned off leaves no status, and an open strip is
  // then closed below.
  if (*reads_.sessionHUD && !showsSample() && *review_)
    status = Standings::sessionStatus(*reads_.adopted, (*review_)->trips, *clock_);
  if (!status || !navigator_.offersSessionStrip()) return sessionPanel->close();
  std::optional<Regime> regime;
  if (const auto now = regimeNow(*review_)) regime = now->second;
  navigator_.showSessionStrip(*status, measuredDrift(), regime);
}

PositionsModel::PositionsModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
                               const Observed<std::shared_ptr<const Review>>& review,
                               const Observed<std::shared_ptr<const RuleBook>>& book, const Observed<Date>& clock,
                               const AppSetup& setup, const AppLog::Logger& log, Navigator& navigator,
                               std::shared_ptr<ClipboardDesk> desk, PositionsReads reads, TradePlans& plans,
                               InFlight& followUps, PositionsPeer& peer)
    : lookBook(std::make_shared<LookBook>(LookBook::defaultURL(), *setup.clock)),
      desk_(std::move(desk)),
      saved_(saved),
      wallets_(wallets),
      review_(review),
      book_(book),
      clock_(clock),
      setup_(setup),
      log_(log),
      navigator_(navigator),
      reads_(reads),
      plans_(plans),
      followUps_(followUps),
      peer_(peer) {
  // The saved value goes in before the observer is attached, so starting up does not write it back
  // or publish a snapshot.
  keepLooks.initialise(saved_.keepLooks());
  keepLooks.didSet([this](const bool&) {
    saved_.setKeepLooks(*keepLooks);
    peer_.positionsPublishSnapshot();
    // Posted rather than called here, so the looks are reloaded after the change has been handled.
    later([this] { refreshLooks(); });
  });
}

// Ends the life that the guarded callbacks of the tasks and posted work are tied to, since those
// may still be on their way when the model goes.
PositionsModel::~PositionsModel() { life_.end(); }

std::optional<double> PositionsModel::measuredDrift() const {
  return *reads_.stateNow ? (*reads_.stateNow)->state.drift : std::nullopt;
}

bool PositionsModel::showsSample() const { return areSampleWallets(*wallets_); }

// Runs the work in a later turn of the main queue, guarded by the model's life.
void PositionsModel::later(std::function<void()> work) { MainQueue::post(life_.guard(std::move(work))); }

}  // namespace qx::app
