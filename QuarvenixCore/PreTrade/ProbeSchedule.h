#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"

namespace qx {

/// When each watched source of activity may next be asked whether something new happened,
/// between full reviews. Keys are the caller's own texts (a network id, "|", a wallet
/// address); the schedule never reads them. Kept in memory only: a new schedule has every
/// key due. A plain value without locks; its owner guards it.
class ProbeSchedule {
 public:
  /// The outcome of one probe: found (with the newest transaction id seen, none when the
  /// source has no transaction for the key) or failed.
  struct Look {
    enum class Case { found, failed };
    Case kind{Case::failed};
    std::optional<std::string> newest{};

    static Look found(std::optional<std::string> newest) { return {Case::found, std::move(newest)}; }
    static Look failed() { return {Case::failed, std::nullopt}; }

    /// Two found outcomes are equal when their ids are; failed equals only failed.
    friend bool operator==(const Look& a, const Look& b) {
      return a.kind == b.kind && (a.kind == Case::failed || a.newest == b.newest);
    }
  };

  /// The probe interval of a key the caller gives none for, in seconds.
  static constexpr double every = 60;
  /// The shortest wait after a failed probe, in seconds.
  static constexpr double backOff = 300;
  /// A key whose next time lies at most this far ahead already counts as due.
  static constexpr double dueTolerance = 5;

  ProbeSchedule() = default;

  /// The earliest time each key may be probed again; a key without an entry is due at once.
  const std::map<std::string, Date>& next() const { return next_; }

  /// The interval of each of `n` keys that share one keyless source, so that together they
  /// are probed about once a minute: n × 60 seconds, never below 60.
  static double keyless(long long n);

  /// The keys, in the order given (repeats kept), that may be probed now.
  std::vector<std::string> due(const std::vector<std::string>& keys, Date now) const;

  /// Moves each key's next probe forward after its outcome (interval from `every`, 60 s when
  /// absent; at least 300 s after a failure) and returns, in ascending key order, the keys
  /// whose newest transaction id differs from `last` (a key absent from `last` counts as
  /// changed). Failed keys are never returned; keys without an outcome keep their entries.
  std::vector<std::string> record(const std::map<std::string, Look>& outcomes,
                                  const std::map<std::string, std::optional<std::string>>& last,
                                  const std::map<std::string, double>& every, Date now);

  /// Schedules the key's next probe after a failure: now + the larger of `every` and 300 s.
  void failed(const std::string& key, double every, Date now);

  bool operator==(const ProbeSchedule&) const = default;

 private:
  std::map<std::string, Date> next_{};
};

}  // namespace qx
