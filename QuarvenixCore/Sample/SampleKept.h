#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Date.h"
#include "Records/Pulse.h"

namespace qx {

struct RoundTrip;

/// A digest of the trips a made-up reading is made from, in their order: each trip's token,
/// times, amounts, flags and fills (every field a made-up reading reads). Two lists with
/// the same digest get the same readings; `extra` folds in any other argument (a calendar's
/// time zone, say).
std::uint64_t madeUpDigest(const std::vector<RoundTrip>& trips, std::string_view extra = {});

/// Made-up pulses as they are kept from one review to the next: a review of a made-up
/// trader holds hundreds of thousands, and their keys are a few dozen texts, so each is
/// kept as its time, value, kind and the number of its key, and made whole when asked.
class KeptPulses {
 public:
  explicit KeptPulses(const std::vector<Pulse>& pulses);
  /// The pulses as they were given, in their order.
  std::vector<Pulse> pulses() const;

 private:
  struct Entry {
    Date at;
    double value;
    Pulse::Kind kind;
    std::uint32_t key;  ///< place in `keys_`; 0 is no key
  };
  std::vector<Entry> entries_;
  std::vector<std::optional<std::string>> keys_{std::nullopt};
};

/// One made-up reading kept from the call before, under the digest of what it was made
/// from: asking again for the same trips hands back what was made then, asking for other
/// trips makes the reading afresh and keeps that one instead, so it never holds more than
/// one call's reading. Safe to use from several threads; nothing is made under the lock.
template <class Value>
class KeptReading {
 public:
  template <class Make>
  Value get(std::uint64_t digest, Make&& make) {
    std::shared_ptr<const Value> found;
    {
      std::lock_guard lock(mutex_);
      if (value_ && digest_ == digest) found = value_;
    }
    if (found) return *found;
    auto made = std::make_shared<const Value>(make());
    {
      std::lock_guard lock(mutex_);
      digest_ = digest;
      value_ = made;
    }
    return *made;
  }

 private:
  std::mutex mutex_;
  std::uint64_t digest_ = 0;
  std::shared_ptr<const Value> value_;
};

}  // namespace qx
