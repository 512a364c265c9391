#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// The kind of trade stamped before a buy. Raw values are the case names.
enum class ThesisClass { scalp, curve, narrative, reversion };

std::string_view toString(ThesisClass thesis);
std::optional<ThesisClass> thesisClassFromString(std::string_view text);

/// What a thesis is anchored on: the point where it is wrong.
struct ThesisAnchor {
  enum class Case {
    price,     // a return as a fraction of the entry price (-0.3 is 30 % below entry)
    time,      // seconds of holding
    roomExit,  // share of the wallets around the buy that have sold
  };

  Case kind{};
  double value{};

  /// The anchor as the words after "wrong": "at −30%", "after 15 minutes", "when 50% of the
  /// room has sold".
  std::string text() const;

  /// Same case and equal values; a NaN value is never equal.
  bool operator==(const ThesisAnchor&) const = default;
};

std::string_view toString(ThesisAnchor::Case kind);

/// The four kinds in their order (scalp, curve, narrative, reversion).
const std::vector<ThesisClass>& allThesisClasses();
/// The kind's place in that order plus one: the digit of its stamp's hot key.
std::int64_t key(ThesisClass thesis);
/// The kind's name in the trader's language ("Curve graduation").
std::string title(ThesisClass thesis);
/// How long a trade of the kind is meant to be held, in seconds; a hold of more than four
/// times this is thesis creep.
double holdLimit(ThesisClass thesis);
/// Where a thesis of the kind is wrong when the stamp says nothing and the trader has too
/// little stamped history to say it for them.
ThesisAnchor defaultAnchor(ThesisClass thesis);

/// Coded by raw text; an unknown text fails with DecodingError.
void to_json(nlohmann::json& j, ThesisClass thesis);
void from_json(const nlohmann::json& j, ThesisClass& thesis);
/// {"<case>": {"_0": <number>}}. Keys that name no case are ignored; not exactly one case
/// key fails with "Invalid number of keys found, expected one.".
void to_json(nlohmann::json& j, const ThesisAnchor& anchor);
void from_json(const nlohmann::json& j, ThesisAnchor& anchor);

}  // namespace qx
