#pragma once
// layer: shared record

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/Insight.h"
#include "Records/RuleSpec.h"
#include "Records/Sensitivity.h"

namespace qx {

struct RoundTrip;
struct Validation;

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
  using SkippedLookup = std::function<SkippedEV(const std::vector<RoundTrip>&)>;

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

  /// The trust of every finding that carries a rule and a replay, by finding id (a later
  /// finding with the same id replaces an earlier one). `written` holds the date each of the
  /// trader's own rules was first seen: those findings are tested on the trades since and
  /// against random samples instead of on the review's held-out trades and by shuffling.
  /// `support` counts, per finding, the similar public wallets where a rule like it saved
  /// money.
  static std::map<std::string, Trust> run(const std::vector<RoundTrip>& trips, const std::vector<Insight>& insights,
                                          const Validation* validation,
                                          const std::map<std::string, Sensitivity>& sensitivity,
                                          const Calendar& calendar, const std::map<std::string, Date>& written,
                                          const std::map<std::string, std::int64_t>& support,
                                          const SkippedLookup& ev);

  /// The test of a filtering rule (trading hours, weekday, token age, market cap, place in
  /// line, source) against chance: how often 1,000 seeded shuffles of the trips' results,
  /// only ever between trips of one network, give the rule's kind of slice a loss as large
  /// as the real worst one. None for other kinds and when the trips show no such loss.
  static std::optional<Chance> shuffleTest(const RuleSpec& spec, const std::vector<RoundTrip>& trips,
                                           const Calendar& calendar);
  /// The shuffle test's share, sentence and mark when `count` of its 1,000 shuffles gave the
  /// rule's kind of slice a loss as large as `loss` (the real one, negative); none for kinds
  /// without a shuffle test.
  static std::optional<Chance> shuffleChance(const RuleSpec& spec, double loss, std::int64_t count);
  /// How often a random shuffle gives a result: "in almost all shuffles", "7 times in 10",
  /// "1 time in 40". Meant for shares above 0 (callers pass at least 1/1001).
  static std::string shuffleText(double share);
  /// The check from the review's held-out trades; none when the validation has no result
  /// for the finding.
  static std::optional<Check> recentTest(const Insight& finding, const RuleSpec& spec, const Validation* validation);
  /// The days (daily stop, profit lock) or sessions (session rules) that hold the trips
  /// with these keys among the counted trips; none for other kinds.
  static std::optional<Coverage> coverage(const RuleSpec& spec, const std::set<std::string>& keys,
                                          const std::vector<RoundTrip>& counted, const Calendar& calendar);

  bool operator==(const Trust&) const = default;
};

/// The grade of a raw value; none for 3 or more, or below 0.
std::optional<Trust::Grade> trustGradeFromRaw(long long raw);

void to_json(nlohmann::json& j, Trust::Grade grade);
void from_json(const nlohmann::json& j, Trust::Grade& grade);

}  // namespace qx
