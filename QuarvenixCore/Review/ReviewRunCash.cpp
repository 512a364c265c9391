// The live balances of one pair for the review run.
//
// Stand-in until the review object reads live cash: no balance is known, so no network
// carries current cash into the capital flows.

#include "Review/ReviewRun.h"

namespace qx {

std::optional<std::map<AssetID, double>> ReviewRun::readHeld(const std::string&, const Network&,
                                                             const std::vector<Movement>&) {
  return std::nullopt;
}

}  // namespace qx
