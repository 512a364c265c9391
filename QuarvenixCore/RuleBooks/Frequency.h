#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/RuleBook.h"

namespace qx {

/// How often a proposed rule came into play over the trader's last 30 days of trades.
struct Frequency {
  static constexpr int days = 30;

  std::int64_t trades{};
  std::int64_t acted{};
  std::int64_t tradeDays{};
  std::int64_t actedDays{};
  /// The latest counted trade the rule acted on, of any age.
  std::optional<Date> last{};
  /// The rule has no replay: it can only be broken.
  bool reminder{};

  /// None for a rule that reviews old positions.
  static std::optional<Frequency> make(const RuleBook::Rule& rule, const std::vector<RoundTrip>& closed,
                                       const Calendar& calendar, Date now);

  std::string line(const Calendar& calendar = Calendar::current()) const;
  /// A warning when the rule comes up on most trading days; it says where a followed rule
  /// shows: the tray, or on a desktop without one the standing panel.
  std::optional<std::string> often(bool tray = true) const;

  bool operator==(const Frequency&) const = default;
};

}  // namespace qx
