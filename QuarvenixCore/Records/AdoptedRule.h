#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/Advice.h"
#include "Records/Experiment.h"
#include "Records/RuleSpec.h"

namespace qx {

/// A rule the trader follows: one rule kind with its setting, on one network or all, with
/// the advice it came from, when it was adopted, and its random-day test while one runs.
struct AdoptedRule {
  std::string id{};
  RuleSpec spec{};
  /// The one network the rule covers; absent when it covers every network.
  std::optional<Network> network{};
  std::string name{};
  Advice advice{};
  Date adoptedAt{};
  std::optional<Experiment> experiment{};

  /// A new adopted rule; `adoptedAt` is cut to the whole second, so the rule reads back
  /// equal after a trip through the list form (which keeps whole seconds).
  static AdoptedRule make(std::string id, RuleSpec spec, std::optional<Network> network, std::string name, Advice advice,
                          Date adoptedAt);

  bool operator==(const AdoptedRule&) const = default;

  /// The stored list, split: the rules that read, and the exact bytes (less surrounding
  /// white space) of every element that does not but is `keepable`, both in stored order.
  struct List {
    std::vector<AdoptedRule> rules{};
    std::vector<std::string> unknown{};
  };

  /// Splits a stored list text. Throws DecodingError when the text is not JSON (with the
  /// parser's message) or not a JSON array ("The list is not a JSON array."); a bad
  /// element never fails the list, it lands in `unknown`. Dates read either as ISO 8601
  /// text or as seconds since 2001-01-01.
  static List decodeList(std::string_view text);
  /// "[" + each rule (keys sorted, ISO 8601 dates) + each `keepable` unknown element
  /// (others are left out), joined by "," + "]". Throws EncodingError when a rule cannot be written (a setting that is not finite).
  static std::string encodeList(const std::vector<AdoptedRule>& rules, const std::vector<std::string>& unknown);
  /// The "id" text of one stored element, read alone; none when the element is not an
  /// object or its "id" is missing or not a text.
  static std::optional<std::string> readID(std::string_view element);
  /// Whether an element may stand in the stored list unread: exactly one JSON object with
  /// a text "id". Anything else could turn the whole list into text that is not JSON, or
  /// could never be matched to a rule again, so it is not kept.
  static bool keepable(std::string_view element);
  /// The largest element taken from a peer (the phone sync); a real rule is a few
  /// kilobytes.
  static constexpr std::size_t peerEntryLimit = 64 * 1024;
};

/// Keys "adoptedAt", "advice", "experiment", "id", "name", "network", "spec"; "network"
/// and "experiment" written only when present, read as absent when missing or null; other
/// keys ignored. Dates in the current DateForm; read dates are cut to the whole second as
/// the list form writes them, so a record read from the phone stays equal after one save.
void to_json(nlohmann::json& j, const AdoptedRule& rule);
void from_json(const nlohmann::json& j, AdoptedRule& rule);

}  // namespace qx
