// The live balances of one pair for the review run.

#include "Review/ReviewRun.h"

namespace qx {

std::optional<std::map<AssetID, double>> ReviewRun::readHeld(const std::string& address, const Network& network,
                                                             const std::vector<Movement>& kept) {
  return reviewer.readCash(address, network, kept, cancel);
}

}  // namespace qx
