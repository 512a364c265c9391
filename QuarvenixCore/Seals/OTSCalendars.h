#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Http.h"
#include "Seals/OTS.h"

namespace qx::OTS {

/// Where the public timestamp calendars live. Settings, so tests point them at a local
/// server.
struct CalendarSettings {
  /// The base addresses stamps are submitted to, in order.
  std::vector<std::string> calendars{
      "https://a.pool.opentimestamps.org",
      "https://b.pool.opentimestamps.org",
      "https://a.pool.eternitywall.com",
      "https://ots.btc.catallaxy.com",
  };
  /// The host suffixes of the calendar operators whose pending promises an upgrade follows;
  /// a proof names the calendars itself, so any other host is never asked.
  std::vector<std::string> upgradeHosts{".opentimestamps.org", ".eternitywall.com", ".catallaxy.com"};
  bool operator==(const CalendarSettings&) const = default;
};

/// The fewest calendar answers that make a stamp.
inline constexpr int quorum = 2;
/// The longest calendar reply that is read as a proof.
inline constexpr std::size_t replyLimit = 10'000;

/// The usable calendars of the settings: those that form an http(s) URL, in order.
std::vector<std::string> calendars(const CalendarSettings& settings = {});

/// Commits `digest` with `nonce`: submits SHA-256(digest ‖ nonce) to every calendar at once
/// (POST "<base>/digest", 32 bytes, redirects not followed), waits for all of them, and
/// merges the answers that are HTTP 200 with a body of at most 10,000 bytes that reads as a
/// proof of the commitment. Returns the root, whose message is the digest: one op
/// append(nonce), below it one op sha256, below that the merged answers. Throws
/// `Failure::calendars(n)` when fewer than `quorum` answered; every other problem of a
/// calendar only means it did not answer. The nonce must be 1 to 4,096 bytes and the digest
/// with it at most 4,096 bytes, or the stamp cannot be read back.
Timestamp stamp(std::span<const std::uint8_t> digest, const std::vector<std::string>& calendars,
                const HttpClient& session, double timeoutSeconds, std::span<const std::uint8_t> nonce);

/// Asks the calendar of every pending promise of `proof`, one after another, for what it has
/// completed ("<uri>/timestamp/<message hex>", redirects not followed) and grafts each good
/// answer where its message stands. A promise whose address is not exactly https, names no
/// host, or whose host (as parsed, so "https://x.cal.test@evil/" is the host "evil") ends
/// with none of `allowedHosts` is skipped without a request. Never fails: a problem skips
/// one promise. True when the set of attestations changed.
bool upgrade(Timestamp& proof, const HttpClient& session, double timeoutSeconds,
             const std::vector<std::string>& allowedHosts = CalendarSettings{}.upgradeHosts);

/// `base` with the path component `component` added, whether or not it ends in "/".
std::string withPathComponent(std::string_view base, std::string_view component);

}  // namespace qx::OTS
