#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

struct RoundTrip;
class TripRefs;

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

  /// A test against chance: its check and the share of random arrangements that did at
  /// least as badly as the real one, (count + 1) / (draws + 1).
  struct Chance {
    Check check{};
    double share{};
    bool operator==(const Chance&) const = default;
  };

  /// What comparable trades made on a list of trips (the expected-value report's answer for
  /// the trips a rule kept the trader out of): the expected value in USD, its error and the
  /// share of the trips the comparison covers.
  struct SkippedEV {
    double ev{};
    double error{};
    double coverage{};
    bool operator==(const SkippedEV&) const = default;
  };
  /// The expected-value report as the grades ask it; empty when the review has none.
  using SkippedLookup = std::function<SkippedEV(const TripRefs&)>;

  /// How few days or sessions a rule's result rests on, with the sentence that says so.
  struct Coverage {
    std::int64_t count{};
    std::string sentence{};
    bool operator==(const Coverage&) const = default;
  };

  Grade grade{Grade::solid};
  std::vector<Check> checks{};  ///< most serious first, at most 4
  /// The chance test's share, when that test gave a sentence.
  std::optional<double> chance{};
  /// The replay's skipped trades over the counted trades of the finding's network.
  double skipShare{};

  /// The sentences of the checks, in their order.
  std::vector<std::string> reasons() const;
  /// "Strong", "Weak", "Luck", in the trader's language.
  static std::string name(Grade grade);

  bool operator==(const Trust&) const = default;
};

/// The grade of a raw value; none for 3 or more, or below 0.
std::optional<Trust::Grade> trustGradeFromRaw(long long raw);

void to_json(nlohmann::json& j, Trust::Grade grade);
void from_json(const nlohmann::json& j, Trust::Grade& grade);

}  // namespace qx
