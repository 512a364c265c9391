#include "Sample/SampleKept.h"

#include <map>

#include "Foundation/KeyDigest.h"
#include "Records/RoundTrip.h"

namespace qx {

std::uint64_t madeUpDigest(const std::vector<RoundTrip>& trips, std::string_view extra) {
  KeyDigest digest;
  digest.add(extra);
  digest.add(static_cast<std::uint64_t>(trips.size()));
  for (const RoundTrip& trip : trips) {
    digest.add(std::string_view(trip.asset.network.id()));
    digest.add(std::string_view(trip.asset.address));
    digest.add(std::string_view(trip.symbol));
    digest.add(trip.openedAt);
    digest.add(trip.closedAt);
    for (const double amount : {trip.invested, trip.costOfSold, trip.proceeds, trip.feeUSD, trip.held, trip.peak,
                                trip.unmatchedQty})
      digest.add(amount);
    digest.add(trip.basisFromTransfer);
    digest.add(trip.endedByTransfer);
    digest.add(trip.markPrice);
    digest.add(static_cast<std::uint64_t>(trip.fills.size()));
    for (const Fill& fill : trip.fills) {
      digest.add(std::string_view(fill.id));
      digest.add(std::string_view(fill.txID));
      digest.add(fill.time);
      digest.add(static_cast<std::uint64_t>(fill.side));
      digest.add(fill.qty);
      digest.add(fill.usd);
      digest.add(fill.feeUSD);
      digest.add(fill.venue ? static_cast<std::uint64_t>(*fill.venue) + 1 : 0);
      digest.add(fill.block ? static_cast<std::uint64_t>(*fill.block) : 0);
      digest.add(fill.block.has_value());
    }
  }
  return digest.value();
}

KeptPulses::KeptPulses(const std::vector<Pulse>& pulses) {
  std::map<std::string, std::uint32_t, std::less<>> numbers;
  entries_.reserve(pulses.size());
  for (const Pulse& pulse : pulses) {
    std::uint32_t key = 0;
    if (pulse.key) {
      const auto [found, added] = numbers.try_emplace(*pulse.key, static_cast<std::uint32_t>(keys_.size()));
      if (added) keys_.push_back(*pulse.key);
      key = found->second;
    }
    entries_.push_back({pulse.at, pulse.value, pulse.kind, key});
  }
}

std::vector<Pulse> KeptPulses::pulses() const {
  std::vector<Pulse> out;
  out.reserve(entries_.size());
  for (const Entry& entry : entries_) out.push_back(Pulse{entry.at, entry.kind, entry.value, keys_[entry.key]});
  return out;
}

}  // namespace qx
