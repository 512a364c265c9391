#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/Insight.h"
#include "Records/RuleSpec.h"
#include "Records/TripRefs.h"
#include "Records/Sensitivity.h"
#include "Records/Trust.h"
#include "Rules/TripTable.h"

namespace qx {

struct RoundBlocks;
struct Validation;

/// The grading of how far a finding's rule can be trusted: the checks behind each `Trust`.
namespace TrustGrades {

/// The answers of the shuffle tests `run` asks for a list of findings, by network and rule
/// kind. They read only the trips and the kinds the findings' rules are of, so they can be
/// worked out beside the reports `run` reads (its validation and nearby settings).
struct Shuffles {
  std::map<std::pair<std::optional<Network>, RuleSpec::Case>, std::optional<Trust::Chance>> chances{};
};

/// The shuffle tests `run` asks for `insights` over `trips` (none for those in `written`).
Shuffles shufflesFor(const std::vector<RoundTrip>& trips, const std::vector<Insight>& insights,
                     const Calendar& calendar, const std::map<std::string, Date>& written);

/// The trust of every finding that carries a rule and a replay, by finding id (a later
/// finding with the same id replaces an earlier one). `written` holds the date each of the
/// trader's own rules was first seen: those findings are tested on the trades since and
/// against random samples instead of on the review's held-out trades and by shuffling.
/// `support` counts, per finding, the similar public wallets where a rule like it saved
/// money. The findings are graded side by side on the worker pool, so `ev` may be asked from
/// several threads at once (`EVReport::SkippedIndex::lookup`'s answers take its lock).
std::map<std::string, Trust> run(const std::vector<RoundTrip>& trips, const std::vector<Insight>& insights,
                                 const Validation* validation, const std::map<std::string, Sensitivity>& sensitivity,
                                 const Calendar& calendar, const std::map<std::string, Date>& written,
                                 const std::map<std::string, std::int64_t>& support, const Trust::SkippedLookup& ev);
/// `run` with the shuffle tests `shufflesFor` worked out for the same trips, findings and
/// `written`: the same trust. `ids`, where given, are the trips' ids as `TripTable::of`
/// numbers them; `idNos`, where given with them, holds for each finding `ids->idNosOf` of
/// its replay (empty for one without), so that its effects are placed by those numbers.
std::map<std::string, Trust> run(const std::vector<RoundTrip>& trips, const std::vector<Insight>& insights,
                                 const Validation* validation, const std::map<std::string, Sensitivity>& sensitivity,
                                 const Calendar& calendar, const std::map<std::string, Date>& written,
                                 const std::map<std::string, std::int64_t>& support, const Trust::SkippedLookup& ev,
                                 const Shuffles& shuffles, const TripTable* ids = nullptr,
                                 std::span<const std::span<const std::uint32_t>> idNos = {});

/// The test of a filtering rule (trading hours, weekday, token age, market cap, place in
/// line, source) against chance: how often 1,000 seeded shuffles of the trips' results,
/// only ever between trips of one network, give the rule's kind of slice a loss as large
/// as the real worst one. None for other kinds and when the trips show no such loss. The
/// shuffles are scored by `blocks`' workers; the chance is the same for any number of them.
std::optional<Trust::Chance> shuffleTest(const RuleSpec& spec, TripView trips,
                                         const Calendar& calendar);
std::optional<Trust::Chance> shuffleTest(const RuleSpec& spec, TripView trips,
                                         const Calendar& calendar, const RoundBlocks& blocks);
/// `shuffleTest` of each rule over the same trips, in the rules' order. Kinds whose trips
/// that take part are the same trips share each round's shuffle, so asking for several at
/// once draws their shuffles once.
std::vector<std::optional<Trust::Chance>> shuffleTests(std::span<const RuleSpec> specs, TripView trips,
                                                       const Calendar& calendar);
std::vector<std::optional<Trust::Chance>> shuffleTests(std::span<const RuleSpec> specs, TripView trips,
                                                       const Calendar& calendar, const RoundBlocks& blocks);
/// Lets go of the shuffle counts kept from recent tests, which answer a test of the very
/// same trips again without shuffling; the next test shuffles afresh.
void forgetKeptShuffles();
/// The shuffle test's share, sentence and mark when `count` of its 1,000 shuffles gave the
/// rule's kind of slice a loss as large as `loss` (the real one, negative); none for kinds
/// without a shuffle test.
std::optional<Trust::Chance> shuffleChance(const RuleSpec& spec, double loss, std::int64_t count);
/// The check from the review's held-out trades; none when the validation has no result
/// for the finding.
std::optional<Trust::Check> recentTest(const Insight& finding, const RuleSpec& spec, const Validation* validation);
/// The days (daily stop, profit lock) or sessions (session rules) that hold the trips
/// with these keys among the counted trips; none for other kinds.
std::optional<Trust::Coverage> coverage(const RuleSpec& spec, const std::set<std::string>& keys,
                                        TripView counted, const Calendar& calendar);

}  // namespace TrustGrades
}  // namespace qx
