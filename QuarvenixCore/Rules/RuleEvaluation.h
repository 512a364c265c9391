#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/RuleHits.h"
#include "Records/TripRefs.h"
#include "Records/RuleProgram.h"
#include "Records/TokenFacts.h"
#include "Rules/FactBook.h"

// What a written rule says at a moment and what it would have done to past trades. These
// read a fact book, which the rule value itself knows nothing of.
namespace qx {

/// Reads one fact at the moment being judged; none when it has no value there.
using FactReader = std::function<std::optional<double>(const Fact&)>;

/// What a condition comes to at the probe: yes, no, or unknown when a fact it needs has no
/// value. And stops at the first side that is no, or at the first that is yes; the side not
/// evaluated reads no fact. A test of line.rank with a comparison reads the place in line
/// from the probe itself, where a place known only as a lower bound decides only the
/// comparisons that a bound can decide.
RuleProgram::Truth evaluate(const RuleProgram::Expr& condition, const FactBook& book, const FactBook::Probe& probe);
/// The same over any source of fact values (the book's is `book.value(fact, probe)`).
RuleProgram::Truth evaluate(const RuleProgram::Expr& condition, const FactBook::Probe& probe, const FactReader& read);

/// The facts the rule read, with their values at the probe, to follow a sentence:
/// " (since.loss: 10 minutes; day.trades: 3)"; the empty text when none has a value.
std::string factsNote(const RuleProgram& rule, const FactBook& book, const FactBook::Probe& probe);

/// Until when a rule that applies now keeps applying if nothing else happens: the first of
/// the moments at which a fact it reads can change (an elapsed time reaching its limit, a
/// session or a day ending, an hour turning, waiting proceeds lapsing), or one second after
/// it, at which the condition no longer holds. None when it still holds at each of them
/// within seven days, and for a rule without a condition. `book` is the book as of now;
/// `token` the facts of the token being checked, if any.
std::optional<Date> appliesUntil(const RuleProgram& rule, const FactBook& book, Date now, const Calendar& calendar,
                                 const std::optional<TokenFacts>& token);

/// The counted closed trips (in opening order) whose entry met the rule's condition, each
/// with what the rule's action would have done to it; trips it would not have changed are
/// left out. Empty for an inert rule and for a deposit rule.
std::vector<std::pair<RoundTrip, std::optional<Replay::Effect>>> violations(const RuleProgram& rule,
                                                                             TripView trips,
                                                                             const Calendar& calendar);
/// The same, with `counted` already worked out as `TripSets::countedClosedSorted(trips)`.
std::vector<std::pair<RoundTrip, std::optional<Replay::Effect>>> violations(const RuleProgram& rule,
                                                                             TripView trips,
                                                                             TripView counted,
                                                                             const Calendar& calendar);
/// The same violations pointing at their trips in `counted` rather than copying them.
RuleHits hits(const RuleProgram& rule, TripView trips, TripView counted, const Calendar& calendar);
/// The same over a book already built over those trips (as `FactBook::build(trips,
/// calendar, {}, {})` builds it), for a caller that judges many rules over one list.
RuleHits hits(const RuleProgram& rule, const FactBook& book, TripView counted);
/// The hits of each of `programs` (none for a null one) as `hits(program, book, counted)`
/// gives them, worked out trip by trip rather than program by program: each trip is moved
/// to once and each fact asked of it read once for all of them (a grid of one rule's
/// settings reads the same facts).
std::vector<RuleHits> gridHits(std::span<const RuleProgram* const> programs, const FactBook& book, TripView counted);
/// What the rule's action would have done to one closed trip, whatever its condition says.
std::optional<Replay::Effect> effect(const RuleProgram& rule, const RoundTrip& trip);

}  // namespace qx
