#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace qx {

/// What a reader reports while it reads: `listing` while it lists a wallet's transactions,
/// `fetching` with how many of how many transactions it has read one by one, and `retrying`
/// when a request got no reply (the connection was dropped, or the service did not answer in
/// time) and the reader goes on trying: `trouble` says so in one sentence, naming the
/// service by its host. The next listing or fetching report means the read goes on again.
struct SourceProgress {
  enum class Kind { fetching, listing, retrying };

  Kind kind = Kind::listing;
  std::int64_t done = 0;
  std::int64_t of = 0;
  std::string trouble{};

  static SourceProgress listing() { return {Kind::listing, 0, 0}; }
  static SourceProgress fetching(std::int64_t done, std::int64_t of) { return {Kind::fetching, done, of}; }
  static SourceProgress retrying(std::string trouble) { return {Kind::retrying, 0, 0, std::move(trouble)}; }

  bool operator==(const SourceProgress&) const = default;
};

/// May be called from any thread; a reader may send no progress at all.
using SourceProgressHandler = std::function<void(const SourceProgress&)>;

}  // namespace qx
