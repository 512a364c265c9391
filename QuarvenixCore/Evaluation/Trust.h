#pragma once
// layer: shared record

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// How far a rule's measured effect can be trusted: a grade set by the worst of its checks,
/// each a one-sentence piece of evidence with its mark. A value rebuilt with every review,
/// never stored.
struct Trust {
  /// Coded as its integer raw value: solid 0, shaky 1, luck 2. A lower value is better.
  enum class Grade { solid = 0, shaky = 1, luck = 2 };

  /// What one piece of evidence says of the rule, from for it to against it.
  enum class Mark {
    pass,     ///< evidence for the rule
    neutral,  ///< no test was possible, or a hint
    shaky,    ///< evidence that weakens the result
    luck,     ///< the result may be chance or does not exist
  };

  /// One piece of evidence: its mark and its sentence in the trader's language.
  struct Check {
    Mark level{Mark::neutral};
    std::string text{};
    bool operator==(const Check&) const = default;
  };

  Grade grade{Grade::solid};
  std::vector<Check> checks{};  ///< most serious first
  /// The chance test's share, when that test gave a sentence.
  std::optional<double> chance{};
  /// The replay's skipped trades over the counted trades of the finding's network.
  double skipShare{};

  /// How often a random shuffle gives a result: "in almost all shuffles", "7 times in 10",
  /// "1 time in 40". Meant for shares above 0 (callers pass at least 1/1001).
  static std::string shuffleText(double share);

  bool operator==(const Trust&) const = default;
};

/// The grade of a raw value; none for 3 or more, or below 0.
std::optional<Trust::Grade> trustGradeFromRaw(long long raw);

void to_json(nlohmann::json& j, Trust::Grade grade);
void from_json(const nlohmann::json& j, Trust::Grade& grade);

}  // namespace qx
