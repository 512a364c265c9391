// The look list and the pass book: the looks of the look book (or the sample's), the looks
// made from buys the trader gave up, and their pricing into picks and passes.
#include <algorithm>

#include "Model/AppModel.h"
#include "PreTrade/LookPricing.h"
#include "Records/AttemptReport.h"
#include "Sample/Sample.h"

namespace qx::app {

std::optional<Look> AppModel::gaveUpLook(const Attempt& attempt, const std::vector<Look>& looks) {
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

std::vector<Look> AppModel::gaveUpLooks(const Review& review, const std::vector<Look>& looks) {
  std::vector<Look> made;
  if (!review.attempts) return made;
  // Each new look joins the ones the next attempt is checked against, so one attempt never
  // yields two looks even when the report lists it twice.
  std::vector<Look> known = looks;
  for (const auto& attempt : review.attempts->gaveUp) {
    if (auto look = gaveUpLook(attempt, known)) {
      known.push_back(*look);
      made.push_back(std::move(*look));
    }
  }
  return made;
}

void AppModel::mergeMirroredLooks() {
  if (!*keepLooks) return;
  std::vector<Look> looks;
  for (const auto& [device, list] : saved->lookMirror()) looks.insert(looks.end(), list.begin(), list.end());
  if (looks.empty()) return;
  later([this, looks = std::move(looks)] {
    lookBook->merge(looks);
    refreshLooks();
  });
}

namespace {

/// The margin of recorded prices before a look and after its window, in seconds.
constexpr double kLookSampleMargin = 300;
/// The fewest tape samples that price a look without its stored ones.
constexpr std::size_t kTapeEnough = 4;

}  // namespace

void AppModel::refreshLooks() {
  // 1. Without a review there is nothing to price.
  if (!*review) {
    passBook = std::nullopt;
    return;
  }
  const Review& current = **review;
  const Date now = setup_.clock->now();
  const auto stops = LookPricing::stops(*adopted, current.insights);

  // 2. The sample's made-up looks and prices; the look book and the tape are left alone.
  if (showsSample()) {
    const auto sample = std::make_shared<const Sample>(now, setup_.calendar);
    std::vector<Look> looks = sample->looks(current.trips);
    const auto gaveUp = gaveUpLooks(current, looks);
    looks.insert(looks.end(), gaveUp.begin(), gaveUp.end());
    std::stable_sort(looks.begin(), looks.end(), [](const Look& a, const Look& b) { return a.at < b.at; });
    lookList = looks;
    passBook = LookPricing::run(
        looks, current.trips, *adopted, stops,
        [sample](const Look& look, double window) { return sample->lookSamples(look, window); }, setup_.calendar, now);
    return;
  }

  // 3. Looks not kept: none shown, none priced.
  if (!*keepLooks) {
    lookList = std::vector<Look>{};
    passBook = std::nullopt;
    return;
  }

  // 4.–6. The looks of the log, with the given-up buys merged in.
  std::vector<Look> looks = lookBook->all(now);
  const auto gaveUp = gaveUpLooks(current, looks);
  if (!gaveUp.empty()) {
    lookBook->merge(gaveUp);
    looks = lookBook->all(now);
  }
  lookList = looks;

  // 7.–9. Each look's prices from the tape over its window and margins, or the ones stored
  // with it when the tape has too few.
  const auto holds = LookPricing::holds(current.trips);
  std::map<std::string, std::vector<PricePath::Sample>> samples;
  for (const Look& look : looks) {
    const double window = LookPricing::window(look.asset.network, holds);
    auto recorded = tape->samples(look.asset, look.at - kLookSampleMargin, look.at + window + kLookSampleMargin);
    if (recorded.size() < kTapeEnough && look.samples) recorded = *look.samples;
    samples[look.id] = std::move(recorded);
  }
  passBook = LookPricing::run(
      looks, current.trips, *adopted, stops,
      [&samples](const Look& look, double) { return samplesFor(look.id, samples); }, setup_.calendar, now);
}

std::vector<PricePath::Sample> AppModel::samplesFor(
    const std::string& key, const std::map<std::string, std::vector<PricePath::Sample>>& samples) {
  const auto found = samples.find(key);
  return found == samples.end() ? std::vector<PricePath::Sample>{} : found->second;
}

}  // namespace qx::app
