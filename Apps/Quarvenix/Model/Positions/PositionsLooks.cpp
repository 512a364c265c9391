// The look list and the pass book: the looks of the look book (or the sample's), the looks
// made from buys the trader gave up, and their pricing into picks and passes.
#include "Model/Positions/PositionsModel.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/ReviewActor.h"
#include "SavedState/SavedState.h"
#include "PreTrade/LookPricing.h"
#include "Prices/PriceTape.h"
#include "Records/AttemptReport.h"
#include "Sample/Sample.h"

namespace qx::app {

std::optional<Look> PositionsModel::gaveUpLook(const Attempt& attempt, const std::vector<Look>& looks) {
  // 1.–2. One look per given-up attempt, ever.
  const auto id = "gaveup-" + attempt.id();
  const auto start = attempt.start();
  for (const auto& look : looks) {
    if (look.id == id) return std::nullopt;
    // 3. The trader's own look of the same token shortly before the first try covers it.
    const double before = start - look.at;
    if (look.asset == attempt.asset && before >= 0 && before < 1'800) return std::nullopt;
  }
  // 4.
  return Look(id, attempt.asset, attempt.end(), std::nullopt, std::nullopt, std::nullopt, {},
              Origin(Origin::Kind::chain, "gaveUp"));
}

std::vector<Look> PositionsModel::gaveUpLooks(const Review& review, const std::vector<Look>& looks) {
  std::vector<Look> made;
  if (!review.attempts) return made;
  // The looks by id and, per token, by time, so that each attempt asks what `gaveUpLook`
  // asks without a walk over every look. Each new look joins them, so one attempt never
  // yields two looks even when the report lists it twice.
  std::unordered_set<std::string> ids;
  std::unordered_map<AssetID, std::multiset<Date>> times;
  const auto know = [&](const Look& look) {
    ids.insert(look.id);
    times[look.asset].insert(look.at);
  };
  for (const auto& look : looks) know(look);
  for (const auto& box : review.attempts->gaveUp) {
    const Attempt& attempt = *box;
    if (ids.contains("gaveup-" + attempt.id())) continue;
    const auto start = attempt.start();
    if (const auto found = times.find(attempt.asset); found != times.end()) {
      // The same test as `gaveUpLook` on the looks near the first try; a margin of a second
      // either side keeps the rounding of the bounds out of the answer.
      bool covered = false;
      for (auto at = found->second.lower_bound(start - 1'801); at != found->second.end() && *at <= start + 1; ++at) {
        const double before = start - *at;
        if (before >= 0 && before < 1'800) {
          covered = true;
          break;
        }
      }
      if (covered) continue;
    }
    if (auto look = gaveUpLook(attempt, {})) {
      know(*look);
      made.push_back(std::move(*look));
    }
  }
  return made;
}

void PositionsModel::mergeMirroredLooks() {
  if (!*keepLooks) return;
  std::vector<Look> looks;
  for (const auto& [device, list] : saved_.lookMirror()) looks.insert(looks.end(), list.begin(), list.end());
  if (looks.empty()) return;
  later([this, looks = std::move(looks)] {
    lookBook->merge(looks);
    refreshLooks();
  });
}

namespace {

/// The margin of recorded prices before a look and after its window, in seconds.
constexpr double kLookSampleMargin = 300;
/// The fewest samples that price a look: the tape's or a fetched set with fewer is not enough.
constexpr std::size_t kLookEnough = 4;
/// The newest candidates whose prices one refresh fetches, and the seconds it may take.
constexpr std::size_t kLookFetches = 20;
constexpr double kLookFetchBudget = 20;

using LookSamples = std::map<std::string, std::vector<PricePath::Sample>>;

}  // namespace

void PositionsModel::refreshLooks() {
  // 1. Without a review there is nothing to price.
  if (!*review_) {
    passBook = std::nullopt;
    return;
  }
  const Review& current = **review_;
  const Date now = setup_.clock->now();
  const auto stops = LookPricing::stops(*reads_.adopted, current.insights);

  // 2. The sample's made-up looks and prices; the look book, the tape and the review object
  // are left alone.
  if (showsSample()) {
    const auto sample = std::make_shared<const Sample>(now, setup_.calendar);
    std::vector<Look> looks = sample->looks(current.trips);
    const auto gaveUp = gaveUpLooks(current, looks);
    looks.insert(looks.end(), gaveUp.begin(), gaveUp.end());
    std::stable_sort(looks.begin(), looks.end(), [](const Look& a, const Look& b) { return a.at < b.at; });
    lookList = looks;
    passBook = LookPricing::run(
        looks, current.trips, *reads_.adopted, stops,
        [sample](const Look& look, double window) { return sample->lookSamples(look, window); }, setup_.calendar, now);
    return;
  }

  // 3. Looks not kept: none shown, none priced, only the positions recorded.
  if (!*keepLooks) {
    lookList = std::vector<Look>{};
    passBook = std::nullopt;
    peer_.positionsUpdateTape();
    return;
  }

  // 4.–6. The looks of the log, with the given-up buys merged in.
  std::vector<Look> listed = lookBook->all(now);
  const auto gaveUp = gaveUpLooks(current, listed);
  if (!gaveUp.empty()) {
    lookBook->merge(gaveUp);
    listed = lookBook->all(now);
  }
  lookList = listed;
  peer_.positionsUpdateTape();

  // 7.–9. Each look's prices from the tape over its window and margins, or the ones stored
  // with it when the tape has too few.
  const auto holds = LookPricing::holds(current.trips);
  auto table = std::make_shared<LookSamples>();
  for (const Look& look : listed) {
    const double window = LookPricing::window(look.asset.network, holds);
    auto recorded =
        reads_.tape->samples(look.asset, look.at - kLookSampleMargin, look.at + window + kLookSampleMargin);
    if (recorded.size() < kLookEnough && look.samples) recorded = *look.samples;
    (*table)[look.id] = std::move(recorded);
  }
  passBook = LookPricing::run(
      listed, current.trips, *reads_.adopted, stops,
      [table](const Look& look, double) { return samplesFor(look.id, *table); }, setup_.calendar, now);

  // 10.–11. The looks whose window has passed with too few prices and nothing stored, that the
  // review object has not come back empty for: the newest 20 of them are fetched.
  std::vector<Reviewer::LookWindow> wanted;
  for (const Look& look : listed) {
    const double window = LookPricing::window(look.asset.network, holds);
    if (now - look.at < window) continue;
    if ((*table)[look.id].size() >= kLookEnough || look.samples || look.unpriceable) continue;
    if (lookMisses.contains(look.id)) continue;
    wanted.push_back({look.id, look.asset, look.at - kLookSampleMargin, look.at + window + kLookSampleMargin});
  }
  if (wanted.size() > kLookFetches) wanted.erase(wanted.begin(), wanted.end() - kLookFetches);
  const auto actor = *reads_.reviewer;
  if (wanted.empty() || !actor) return;

  // 12.–14. Fetched off the GUI thread; the pass book is priced again with what came back.
  auto ticket = followUps_.start();
  Task<LookSamples>::start(
      [actor, wanted](std::stop_token) { return actor->lookSamples(wanted, kLookFetchBudget); },
      life_.guard([this, wanted, table, stops, ticket](Task<LookSamples>::Outcome outcome) {
        auto* fetched = std::get_if<0>(&outcome);
        if (!fetched) {
          // Nothing was learnt: the looks stay candidates for the next refresh.
          log_.error("The prices of looked-at tokens could not be fetched.");
          return;
        }
        for (const auto& window : wanted) {
          const auto entry = fetched->find(window.id);
          if (entry == fetched->end()) {
            lookMisses.insert(window.id);
            continue;
          }
          if (entry->second.size() >= kLookEnough) {
            lookBook->price(window.id, entry->second, std::nullopt);
          } else {
            lookBook->price(window.id, std::nullopt, L10n("No prices for that time"));
          }
          (*table)[window.id] = entry->second;
        }
        // A refresh that came back after the review went, the looks were switched off or the
        // sample was shown leaves the pass book to the refresh that saw that.
        if (!*review_ || !*keepLooks || showsSample()) return;
        const Date later = setup_.clock->now();
        passBook = LookPricing::run(
            lookBook->all(later), (*review_)->trips, *reads_.adopted, stops,
            [table](const Look& look, double) { return samplesFor(look.id, *table); }, setup_.calendar, later);
      }));
}

// ---- Deleting the kept looks --------------------------------------------------------------------

void PositionsModel::deleteLooks(std::function<void()> done) {
  Task<bool>::start(
      [book = lookBook](std::stop_token) {
        if (book) book->deleteAll();
        return true;
      },
      life_.guard([this, done = std::move(done)](Task<bool>::Outcome) {
        // Without a review the listing keeps its list; the book is empty either way.
        if (!showsSample()) lookList = std::vector<Look>{};
        refreshLooks();
        if (done) done();
      }));
}

// ---- The look watch -----------------------------------------------------------------------------

void PositionsModel::lookFront(bool asleep) {
  if (showsSample()) return;
  const bool inFront = *overviewShown && desk_ && desk_->applicationActive() && !asleep;
  looks.front(
      inFront, [this] { return saved_.reviewMarks(); }, setup_.clock->now());
}

void PositionsModel::lookBack() {
  if (!showsSample()) {
    if (auto marks = looks.back(setup_.clock->now())) {
      peer_.positionsMarksBack(std::move(*marks));
    }
  }
  lookFront(false);
}

void PositionsModel::watchLooks() {
  if (!desk_) return;
  lookEvents_ = desk_->observe(life_.guard([this](ClipboardDesk::Event event) {
    switch (event) {
      case ClipboardDesk::Event::resignedActive: lookFront(false); break;
      case ClipboardDesk::Event::becameActive: lookBack(); break;
      case ClipboardDesk::Event::willSleep: lookFront(true); break;
      case ClipboardDesk::Event::didWake: lookBack(); break;
      default: break;
    }
  }));
}

std::vector<PricePath::Sample> PositionsModel::samplesFor(
    const std::string& key, const std::map<std::string, std::vector<PricePath::Sample>>& samples) {
  const auto found = samples.find(key);
  return found == samples.end() ? std::vector<PricePath::Sample>{} : found->second;
}

}  // namespace qx::app
