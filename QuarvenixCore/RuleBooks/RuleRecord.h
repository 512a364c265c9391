#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "RuleBooks/Adoption.h"

namespace qx {

/// The small summary of one adopted rule's follow-up that the record widget draws.
struct RuleRecord {
  enum class Mark { kept, broke, none };

  /// Day marks a record shows.
  static constexpr std::size_t shown = 28;

  std::string id{};
  std::string name{};
  Date since{};
  std::vector<Mark> days{};
  Date through{};
  std::int64_t trades{};
  std::optional<Date> lastBreak{};

  RuleRecord() = default;
  RuleRecord(std::string id, std::string name, Date since, std::vector<Mark> days, Date through, std::int64_t trades,
             std::optional<Date> lastBreak)
      : id(std::move(id)), name(std::move(name)), since(since), days(std::move(days)), through(through), trades(trades),
        lastBreak(lastBreak) {}
  explicit RuleRecord(const CheckIn& checkIn);

  /// The marks on `date`: the stored ones followed by a none for every day since `through`.
  std::vector<Mark> daysOn(Date date, const Calendar& calendar) const;
  std::string line(const Calendar& calendar) const;

  /// The first `limit` of `records` by adoption date, then id.
  static std::vector<RuleRecord> make(const std::optional<std::vector<RuleRecord>>& records, std::size_t limit);

  bool operator==(const RuleRecord&) const = default;
};

std::string_view toString(RuleRecord::Mark mark);
std::optional<RuleRecord::Mark> ruleRecordMarkFromString(std::string_view text);

/// {"id", "name", "since", "days", "through", "trades", "lastBreak"}: "lastBreak" left out
/// when absent; every other key required, a mark other than "kept", "broke", "none" fails.
/// Dates in the current DateForm.
void to_json(nlohmann::json& j, const RuleRecord& record);
void from_json(const nlohmann::json& j, RuleRecord& record);

}  // namespace qx
