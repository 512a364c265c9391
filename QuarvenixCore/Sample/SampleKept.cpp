#include "Sample/SampleKept.h"

#include <bit>
#include <cstring>

#include "Records/RoundTrip.h"

namespace qx {

namespace {

/// A 64-bit digest fed word by word (texts eight characters at a time), each word mixed in
/// by a multiplication and a shift; a length goes before every text so that two different
/// splits of the same characters differ.
class Digest {
 public:
  void add(std::uint64_t word) {
    value_ = (value_ ^ word) * kMultiplier;
    value_ ^= value_ >> 29;
  }
  void add(double number) { add(std::bit_cast<std::uint64_t>(number)); }
  void add(bool flag) { add(std::uint64_t{flag ? 1U : 0U}); }
  void add(std::string_view text) {
    add(static_cast<std::uint64_t>(text.size()));
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, 8);
      add(word);
    }
    if (at < text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, text.size() - at);
      add(word);
    }
  }
  template <class T>
  void add(const std::optional<T>& value) {
    add(value.has_value());
    if (value) add(*value);
  }
  std::uint64_t value() const { return value_; }

 private:
  static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

}  // namespace

std::uint64_t madeUpDigest(const std::vector<RoundTrip>& trips, std::string_view extra) {
  Digest digest;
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

}  // namespace qx
