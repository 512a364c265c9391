/*
 * Turns a link from outside into a move of the main window or a floating token card, and passes a
 * verdict back when a caller waits for one. Trade, positions and rule links steer the workspace at
 * once. A check first resolves its token in a Task, then opens the card, with a CardAnswer
 * watching it if somebody waits. The Task completions look at the router's shared alive flag
 * before they touch the model or the caller. Checks given as text before a review are answered
 * from the published snapshot instead.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "AppGroup/IntentAnswers.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/L10n.h"
#include "Foundation/TokenLink.h"
#include "Model/AppSetup.h"
#include "Model/Async.h"
#include "Model/ModelGround.h"
#include "Model/Navigator.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/ReviewActor.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Shell/AppLinks.h"

namespace qx::app {

namespace {

/// Hands a waiting caller the verdict of the card opened for `asset`: as soon as the card
/// holds its check, or when the card's filling ends without one. Answers once.
class CardAnswer : public std::enable_shared_from_this<CardAnswer> {
 public:
  CardAnswer(AppModel& model, AssetID asset, LinkRouter::CheckAnswer answered)
      : model_(model), asset_(std::move(asset)), answered_(std::move(answered)) {}

  // Must run after make_shared has finished, since weak_from_this gives an empty pointer inside
  // the constructor.
  void watch() {
    // The object owns the subscription, so a shared pointer captured here would form a cycle and
    // keep it alive.
    std::weak_ptr<CardAnswer> weak = weak_from_this();
    watch_ = positionsOf(model_).card.subscribe([weak] {
      if (auto self = weak.lock()) self->look(false);
    });
  }
  /// `done`: the card's filling ended, so whatever it holds now is the answer.
  void look(bool done) {
    // Both the subscription and the end of the filling can call in; whichever comes second finds
    // the callback gone and stops here.
    if (!answered_) return;
    const auto& card = *positionsOf(model_).card;
    // The card may by now show another token, whose check must not be given as the answer for this
    // one.
    const bool ours = card.has_value() && card->asset == asset_;
    if (ours && card->check) return answer(IntentAnswers::examine(*card->check));
    if (done) answer(IntentAnswers::noSnapshot());
  }
  void answer(const std::string& text) {
    // The callback is taken out before it is called, so a card change it sets off cannot answer a
    // second time.
    const auto answered = std::exchange(answered_, nullptr);
    watch_ = {};
    answered(text);
  }

 private:
  AppModel& model_;
  AssetID asset_;
  LinkRouter::CheckAnswer answered_;
  Subscription watch_;
};

}  // namespace

void LinkRouter::openLink(const AppLink& link, CheckAnswer answered) {
  AppModel& model = model_;
  Navigator& navigator = navigatorOf(model);
  // Holding the shared pointer keeps this review, and the trips read from it below, alive even if
  // another is published meanwhile.
  const std::shared_ptr<const Review> current = *publishedOf(model).review;
  if (const auto* check = std::get_if<AppLink::Check>(&link.target)) {
    if (!current) {
      // Only a waiting caller needs the snapshot read; without one the link just brings the window
      // forward.
      if (answered) examineWithoutAReview(check->text, std::move(answered));
      return navigator.showMainWindow();
    }
    // Every door reads a pasted token the one way.
    const std::optional<TokenLink> token = positionsOf(model).pastedToken(check->text);
    if (!token) {
      if (answered) answered(L10n("Vornacle couldn't read this token address."));
      return;
    }
    return checkToken(*token, std::move(answered));
  }
  navigator.showMainWindow();
  if (!current) return;
  if (const auto* trade = std::get_if<AppLink::Trade>(&link.target)) {
    const auto& trips = current->trips;
    const auto trip = std::find_if(trips.begin(), trips.end(), [&](const RoundTrip& t) { return t.id() == trade->id; });
    if (trip == trips.end()) return;
    // A closed trip is opened on the trades page, one still running on the positions page.
    workspaceOf(model).go(trip->isClosed() ? Workspace::Page::trades() : Workspace::Page::positions());
    workspaceOf(model).open(trade->id);
  } else if (std::holds_alternative<AppLink::Positions>(link.target)) {
    workspaceOf(model).go(Workspace::Page::positions());
  } else if (const auto* rule = std::get_if<AppLink::Rule>(&link.target)) {
    const std::shared_ptr<const RuleBook> proposed = *publishedOf(model).book;
    const bool inBook = proposed && std::any_of(proposed->rules.begin(), proposed->rules.end(),
                                                [&](const RuleBook::Rule& r) { return r.id() == rule->id; });
    const bool inAdopted = std::any_of(rulesOf(model).adopted->begin(), rulesOf(model).adopted->end(),
                                       [&](const AdoptedRule& r) { return r.id == rule->id; });
    // Either list is enough: an adopted rule may be absent from the proposed book, and a proposed
    // one need not be adopted.
    if (inBook || inAdopted) workspaceOf(model).openRule(rule->id);
  }
}

void LinkRouter::examineWithoutAReview(const std::string& text, CheckAnswer answered) {
  // Before a review the window has no card to show, and the day is held only by what it
  // published for the satellites (a stop set without a review, say): the caller hears what
  // the intents program and the browser's host answer from that snapshot, in their words.
  AppModel& model = model_;
  // What the work needs is copied out of the model here, so the first lambda below uses neither
  // the model nor the router.
  const std::optional<std::filesystem::path> folder = groundOf(model).setup().groupFolder;
  const std::shared_ptr<ReviewActor> actor = *reviewOf(model).reviewer;
  const Date now = publishedOf(model).now();
  const Calendar calendar = publishedOf(model).calendar();
  Task<std::string>::start(
      [folder, actor, text, now, calendar](std::stop_token) {
        const std::optional<Snapshot> snapshot = folder ? Snapshot::read(*folder) : std::nullopt;
        const IntentAnswers::Resolve resolve = [actor](const TokenLink& link) {
          // With no reviewer the examination still runs, with tokens left unresolved and facts
          // left at their defaults.
          return actor ? actor->resolve(link) : std::nullopt;
        };
        const IntentAnswers::Facts facts = [actor](const AssetID& asset, const PreTrade::Needs& needs) {
          return actor ? actor->facts(asset, needs) : TokenFacts{};
        };
        return IntentAnswers::examine(text, snapshot, now, resolve, facts, {}, calendar);
      },
      [alive = alive_, answered = std::move(answered)](Task<std::string>::Outcome outcome) {
        if (!*alive) return;
        const auto* said = std::get_if<std::string>(&outcome);
        // An outcome that holds no string still gets an answer, so the caller is not left waiting.
        answered(said ? *said : IntentAnswers::noSnapshot());
      });
}

void LinkRouter::checkToken(const TokenLink& token, CheckAnswer answered) {
  AppModel& model = model_;
  // openLink has already handled a missing review for its own checks; this covers direct callers,
  // who hear that there is no snapshot.
  if (!*publishedOf(model).review) {
    if (answered) answered(IntentAnswers::noSnapshot());
    return navigatorOf(model).showMainWindow();
  }
  // A check opens the floating card over whatever the trader is doing; the window stays
  // where it is.
  const std::shared_ptr<ReviewActor> actor = *reviewOf(model).reviewer;
  if (!actor) {
    if (answered) answered(IntentAnswers::noSnapshot());
    return;
  }
  Task<std::optional<AssetID>>::start(
      [actor, token](std::stop_token) { return actor->resolve(token); },
      [&model, alive = alive_, answered = std::move(answered)](Task<std::optional<AssetID>>::Outcome outcome) {
        // The model reference is good only while the router lives, so this test comes before any
        // use of it.
        if (!*alive) return;
        auto* asset = std::get_if<std::optional<AssetID>>(&outcome);
        // Two cases end here: the outcome holds no result at all, or the look-up finished with an
        // empty optional.
        if (!asset || !*asset) {
          if (answered) answered(L10n("Vornacle couldn't find the token for this pool."));
          return;
        }
        // The review is tested again because the published value may have changed while the
        // look-up ran.
        if (!*publishedOf(model).review) {
          if (answered) answered(IntentAnswers::noSnapshot());
          return;
        }
        std::function<void()> done;
        if (answered) {
          // The watch starts before showCard, so a check set during that call is noticed. The done
          // callback holds the shared pointer and so keeps the watcher alive, and its look(true)
          // settles the answer when the filling ends without a check. With nobody waiting, done
          // stays empty.
          auto waiting = std::make_shared<CardAnswer>(model, **asset, answered);
          waiting->watch();
          done = [waiting] { waiting->look(true); };
        }
        positionsOf(model).showCard(**asset, std::nullopt, false, std::move(done));
      });
}

// The identifier is already known, so the card opens directly with no Task, and nobody is told the
// verdict.
void LinkRouter::openAssetCheck(const AssetID& asset) {
  AppModel& model = model_;
  if (!*publishedOf(model).review) return navigatorOf(model).showMainWindow();
  positionsOf(model).showCard(asset, std::nullopt, false);
}

}  // namespace qx::app
