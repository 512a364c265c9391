#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

struct RoundTrip;

/// A digest of the trips a made-up reading is made from, in their order: each trip's token,
/// times, amounts, flags and fills (every field a made-up reading reads). Two lists with
/// the same digest get the same readings; `extra` folds in any other argument (a calendar's
/// time zone, say).
std::uint64_t madeUpDigest(const std::vector<RoundTrip>& trips, std::string_view extra = {});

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
