#include "Sample/SampleKept.h"

#include <bit>
#include <map>
#include <tuple>

#include "Foundation/KeyDigest.h"
#include "Records/RoundTrip.h"

namespace qx {

namespace {
namespace sample_kept {

/// A digest of a stream of 64-bit words over four lanes in turn, so that each word waits
/// only for the word four before it rather than the one before: a review's trips (a few
/// megabytes of ids) are digested for every made-up reading. A word enters its lane by the
/// round of the 64-bit xxHash (multiply, rotate, multiply), and the lanes and the count are
/// mixed through `KeyDigest` at the end. The lanes pass along as words come (held in
/// registers, no lane picked by index); the fields go in as words as they do into
/// `KeyDigest`, so the stream, and so the digest, stands for one list of fields only.
class LaneDigest : public DigestFields<LaneDigest> {
 public:
  void addWord(std::uint64_t word) {
    const std::uint64_t entered = std::rotl(first_ + word * kPrime2, 31) * kPrime1;
    first_ = second_;
    second_ = third_;
    third_ = fourth_;
    fourth_ = entered;
    ++count_;
  }

  std::uint64_t value() const {
    KeyDigest whole;
    whole.add(count_);
    for (const std::uint64_t lane : {first_, second_, third_, fourth_}) whole.add(lane);
    return whole.value();
  }

 private:
  static constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
  static constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;

  std::uint64_t first_ = 0x243f6a8885a308d3ULL;
  std::uint64_t second_ = 0x13198a2e03707344ULL;
  std::uint64_t third_ = 0xa4093822299f31d0ULL;
  std::uint64_t fourth_ = 0x082efa98ec4e6c89ULL;
  std::uint64_t count_ = 0;
};

}  // namespace sample_kept
}  // namespace

std::uint64_t madeUpDigest(TripView trips, std::string_view extra) {
  sample_kept::LaneDigest digest;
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

namespace {

/// The place in `table` of the value under `key`, added at the end when new.
template <class Places, class Key, class Value>
std::uint32_t keptPlaceOf(Places& places, std::vector<Value>& table, const Key& key, const Value& value) {
  const auto [found, added] = places.try_emplace(key, static_cast<std::uint32_t>(table.size()));
  if (added) table.push_back(value);
  return found->second;
}

}  // namespace

KeptLooks::KeptLooks(const std::vector<Look>& looks) {
  std::map<AssetID, std::uint32_t> assets;
  std::map<std::vector<Look::Source>, std::uint32_t> sources;
  std::map<std::string, std::uint32_t, std::less<>> symbols;
  std::map<std::tuple<Origin::Kind, std::string, std::optional<std::string>>, std::uint32_t> origins;
  entries_.reserve(looks.size());
  for (const Look& look : looks) {
    Entry entry{look.id, look.at, 0, 0, 0, 0, 0};
    if (look.capAtLook || !look.ruleSaidNo.empty() || look.samples || look.unpriceable) {
      whole_.push_back(look);
      entry.whole = static_cast<std::uint32_t>(whole_.size());
      entries_.push_back(std::move(entry));
      continue;
    }
    entry.asset = keptPlaceOf(assets, assets_, look.asset, look.asset);
    entry.sources = keptPlaceOf(sources, sources_, look.sources, look.sources);
    if (look.symbol) entry.symbol = keptPlaceOf(symbols, symbols_, *look.symbol, look.symbol);
    if (look.origin) {
      entry.origin = keptPlaceOf(origins, origins_, std::tuple{look.origin->kind, look.origin->id, look.origin->label},
                             look.origin);
    }
    entries_.push_back(std::move(entry));
  }
  whole_.shrink_to_fit();
}

std::vector<Look> KeptLooks::looks() const {
  std::vector<Look> out;
  out.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    if (entry.whole > 0) {
      out.push_back(whole_[entry.whole - 1]);
      continue;
    }
    Look& look = out.emplace_back();
    look.id = entry.id;
    look.asset = assets_[entry.asset];
    look.at = entry.at;
    look.sources = sources_[entry.sources];
    look.symbol = symbols_[entry.symbol];
    look.origin = origins_[entry.origin];
  }
  return out;
}

}  // namespace qx
