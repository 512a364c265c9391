#include "Sample/SampleSource.h"

namespace qx {

SampleSource::SampleSource(std::vector<Movement> movements) : movements_(std::move(movements)) {}

SourceStatus SampleSource::status(const Network&) const { return {true, std::nullopt}; }

SourceResult SampleSource::movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                                     const SourceProgressHandler&, std::stop_token) const {
  SourceResult result;
  const Movement* latest = nullptr;
  for (const auto& movement : movements_) {
    if (movement.wallet != wallet || movement.network != network) continue;
    if (!latest || movement.time > latest->time) latest = &movement;
    if (since && movement.time < *since) {
      ++result.olderUnread;
      continue;
    }
    result.movements.push_back(movement);
  }
  if (latest) result.newest = latest->txID;
  return result;
}

std::optional<std::string> SampleSource::newest(const std::string& wallet, const Network& network,
                                                std::stop_token stop) const {
  return movements(wallet, network, std::nullopt, {}, std::move(stop)).newest;
}

SourceResult SampleSource::catchUp(const SourceResult&, const std::string& wallet, const Network& network,
                                   std::stop_token stop) const {
  return movements(wallet, network, std::nullopt, {}, std::move(stop));
}

}  // namespace qx
