// The pieces of the look list the model's other operations use: the looks made from buys
// the trader gave up, and the price samples a look is shown with.
#include "Model/AppModel.h"
#include "Records/AttemptReport.h"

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

std::vector<PricePath::Sample> AppModel::samplesFor(
    const std::string& key, const std::map<std::string, std::vector<PricePath::Sample>>& samples) {
  const auto found = samples.find(key);
  return found == samples.end() ? std::vector<PricePath::Sample>{} : found->second;
}

}  // namespace qx::app
