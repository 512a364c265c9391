#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Estimate.h"
#include "Records/Insight.h"
#include "Records/Replay.h"
#include "Records/Review.h"
#include "Records/RoundTrip.h"
#include "Records/RuleFile.h"
#include "Records/RuleProgram.h"
#include "Records/TripRefs.h"
#include "Records/Sensitivity.h"
#include "Records/Trust.h"

namespace qx {

/// The trader's written rules tested on their past trades like the built-in ones: one
/// finding per rule with its replay, and the rules' sensitivity, trust and ranges by
/// finding id. A value made whole by `OwnRuleEvaluation::evaluate` and replaced by the next
/// evaluation.
struct OwnRules {
  RuleFile file{};                                    ///< the rules file evaluated
  std::vector<Insight> insights{};                    ///< one per rule of the file, in file order
  std::map<std::string, Sensitivity> sensitivity{};  ///< by finding id
  std::map<std::string, Trust> trust{};               ///< by finding id
  std::map<std::string, Estimate> ranges{};           ///< by finding id, for the rules that got one

  /// "own." and the slug of the rule's name, with the network's id and "." in front when
  /// the rule names one: "own.revenge-wait", "solana.own.revenge-wait".
  static std::string id(const RuleProgram& rule);

  /// The test of a written rule on the counted trades opened since it was written: no test
  /// before 15 such trades or while it touched fewer than 3 of them, otherwise what it kept.
  static Trust::Check forwardCheck(const Replay& replay, TripView counted, Date written,
                                   const Calendar& calendar);

  /// For a rule that only skips trades, and not all of them: how often 1,000 seeded random
  /// samples of as many of the counted trades (per network) land at the skipped trades'
  /// total or less. None when the test does not apply.
  static std::optional<Trust::Chance> sampleCheck(const std::map<std::string, Replay::Effect>& effects,
                                                  TripView counted);
};

/// The review with the written rules' findings appended after its own and their
/// sensitivity, trust and ranges merged in, the review's entries kept where an id is taken.
/// Unchanged without written-rule findings. Meant for the review as it was read: adding to
/// a review that already holds them lists them twice.
Review adding(const Review& review, const OwnRules* own);

}  // namespace qx
