/*
 * Turns a Review into canonical JSON texts, one for each named section, and shortens each text to
 * a digest for comparison. The helpers in the unnamed namespace each convert one record type,
 * nesting where records nest; sections gathers their results and dumps them, and digests hashes
 * those dumps. Doubles that the helpers write themselves go through num, while other values use
 * the JSON conversions of their own types. Many records are written as bare arrays, where position
 * alone tells the fields apart, so any change of order, field or format here changes the digests.
 */
#include "support/ReviewFingerprint.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Evaluation/Validation.h"
#include "Foundation/Keccak.h"
#include "Records/BookReport.h"
#include "Records/Review.h"
#include "Records/RoundTrip.h"
#include "Records/Sensitivity.h"
#include "Reports/EVReport.h"

namespace qx::fingerprint {
namespace {

using nlohmann::json;

// Numbers as hex floats: exact, and the same text for every NaN and infinity
// the coders would refuse.
std::string num(double value) {
  // The longest finite double takes 24 characters, such as -0x1.fffffffffffffp+1023, so nothing is
  // cut off. The value 1.0 gives 0x1p+0, and -0.0 keeps its sign and so differs from 0.0.
  char text[40];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// An empty optional becomes null and a floating-point value a hex string, so a missing number
// cannot be mistaken for a zero. Other types go through their own JSON conversion.
template <typename T>
json opt(const std::optional<T> &value) {
  if (!value) return nullptr;
  if constexpr (std::is_floating_point_v<T>) {
    return num(*value);
  } else {
    return json(*value);
  }
}

// The same null rule as opt, for boxed values. The content is always written by its own JSON
// conversion, so a number inside it does not pass through num.
template <typename T>
json boxed(const Boxed<T> &box) {
  if (!box) return nullptr;
  return json(*box);
}

// The toll is recorded only as present or absent. The JSON object sorts its keys, so reordering
// these entries leaves the text as it is, while renaming one changes it.
json fill(const Fill &fill) {
  return json{{"id", fill.id},
              {"network", fill.network.id()},
              {"txID", fill.txID},
              {"time", fill.time},
              {"side", fill.side},
              {"qty", num(fill.qty)},
              {"usd", num(fill.usd)},
              {"feeUSD", num(fill.feeUSD)},
              {"counterSymbol", boxed(fill.counterSymbol)},
              {"counter", boxed(fill.counter)},
              {"recipient", boxed(fill.recipient)},
              {"venue", opt(fill.venue)},
              {"block", opt(fill.block)},
              {"toll", fill.toll.has_value()}};
}

// Fills and lots keep the order in which the trip holds them, so the same lots in another order
// give another text. An attempt is reduced to its id.
json trip(const RoundTrip &trip) {
  // Starting from an array rather than a default value makes an empty list print as [] and not as
  // null.
  json fills = json::array();
  for (const auto &each : trip.fills.items()) fills.push_back(fill(each));
  json lots = json::array();
  for (const auto &lot : trip.lots.items()) lots.push_back({num(lot.qty), num(lot.unitCost)});
  // Stays null for a trip without a split; otherwise it becomes an array of five hex strings whose
  // meaning lies in their order.
  json split = nullptr;
  if (trip.split) {
    split = {num(trip.split->pick), num(trip.split->entry), num(trip.split->exit), num(trip.split->size),
             num(trip.split->toll)};
  }
  return json{{"id", trip.id()},
              {"symbol", trip.symbol},
              {"openedAt", trip.openedAt},
              {"closedAt", opt(trip.closedAt)},
              {"fills", fills},
              {"invested", num(trip.invested)},
              {"costOfSold", num(trip.costOfSold)},
              {"proceeds", num(trip.proceeds)},
              {"feeUSD", num(trip.feeUSD)},
              {"held", num(trip.held)},
              {"peak", num(trip.peak)},
              {"basisFromTransfer", trip.basisFromTransfer},
              {"endedByTransfer", trip.endedByTransfer},
              {"unmatchedQty", num(trip.unmatchedQty)},
              {"lots", lots},
              {"markPrice", opt(trip.markPrice)},
              {"runUpBeforeEntry", opt(trip.runUpBeforeEntry)},
              {"moveAfterExit", opt(trip.moveAfterExit)},
              {"tokenAgeAtEntry", opt(trip.tokenAgeAtEntry)},
              {"marketCapAtEntry", opt(trip.marketCapAtEntry)},
              {"marketCapAtExit", opt(trip.marketCapAtExit)},
              {"path", boxed(trip.path)},
              {"lineAtEntry", opt(trip.lineAtEntry)},
              {"lineAtLeast", trip.lineAtLeast},
              {"soldNear", boxed(trip.soldNear)},
              {"tape", boxed(trip.tape)},
              {"room", boxed(trip.room)},
              {"split", split},
              {"tries", opt(trip.tries)},
              {"attempt", trip.attempt ? json(trip.attempt->id()) : json(nullptr)},
              {"origin", boxed(trip.origin)},
              {"links", opt(trip.links)},
              {"chain", opt(trip.chain)},
              {"realizable", boxed(trip.realizableBox)},
              {"state", boxed(trip.stateBox)},
              {"regime", opt(trip.regime)}};
}

// The grade and the check levels are written as their enumerator numbers, so renumbering either
// enum changes the digest even when the findings are the same.
json trust(const Trust &trust) {
  json checks = json::array();
  for (const auto &check : trust.checks) checks.push_back({static_cast<int>(check.level), check.text});
  return json{{"grade", static_cast<int>(trust.grade)},
              {"checks", checks},
              {"chance", opt(trust.chance)},
              {"skipShare", num(trust.skipShare)}};
}

json sensitivity(const Sensitivity &sensitivity) {
  json points = json::array();
  for (const auto &point : sensitivity.points) points.push_back({point.label, num(point.keeps), point.isFitted});
  return json{{"points", points}, {"isRobust", sensitivity.isRobust}, {"note", sensitivity.note}};
}

// The trips are passed in because laterOf selects from them. Only the ids of the selected ones are
// written, since the trips section already holds each trip in full.
json validation(const Validation &validation, const std::vector<RoundTrip> &trips) {
  json later = json::array();
  for (const auto &each : validation.laterOf(trips)) later.push_back(each.id());
  json results = json::object();
  for (const auto &[id, result] : validation.results) {
    results[id] = {{"verdict", static_cast<int>(result.verdict)},
                   {"spec", opt(result.spec)},
                   {"kept", opt(result.kept)},
                   {"touched", result.touched},
                   {"replay", opt(result.replay)}};
  }
  return json{{"cut", validation.cut},
              {"earlier", validation.earlier},
              {"later", validation.later},
              {"laterTrips", later},
              {"results", results}};
}

// Six values in a fixed order, shared by the ticks and the moments in holds; a change here alters
// both.
json read(const HoldReport::Read &read) {
  return {read.neighbours, read.worse, read.better, num(read.median), num(read.mean), num(read.edge)};
}

// Ticks are grouped under their trip's id, while moments and cells stay flat lists in the report's
// order.
json holds(const HoldReport &report) {
  json byTrip = json::object();
  for (const auto &[id, ticks] : report.byTrip) {
    json list = json::array();
    for (const auto &tick : ticks) {
      // A tick without a sale puts null in that slot, so the fields after it keep their positions.
      // With a sale the slot holds a pair of quantity and net.
      list.push_back({tick.at, num(tick.ret), num(tick.fall), num(tick.held), num(tick.mark), num(tick.sellNow),
                      tick.exact, tick.sale ? json{num(tick.sale->qty), num(tick.sale->net)} : json(nullptr),
                      static_cast<int>(tick.verdict.kind), tick.verdict.found, read(tick.verdict.value)});
    }
    byTrip[id] = list;
  }
  json moments = json::array();
  for (const auto &moment : report.moments) {
    moments.push_back({moment.id.trip.str(), moment.id.tick, static_cast<int>(moment.kind), num(moment.cost),
                       moment.counted, read(moment.read),
                       std::vector<std::string>(moment.trades.begin(), moment.trades.end())});
  }
  json cells = json::array();
  for (const auto &cell : report.cells) {
    cells.push_back({cell.fall, cell.time, cell.ticks, opt(cell.edgePer100), num(cell.cost), cell.trades});
  }
  return json{{"byTrip", byTrip},
              {"moments", moments},
              {"holdCost", num(report.holdCost)},
              {"earlySaleCost", num(report.earlySaleCost)},
              {"graded", report.graded},
              {"of", report.of},
              {"cells", cells}};
}

// Trades are keyed by id and so come out sorted, while the series keeps the report's order of
// points. The rank is the one trade field that may be null.
json ev(const EVReport &report) {
  json trades = json::object();
  for (const auto &[id, trade] : report.trades) {
    trades[id] = {trade.closedAt, num(trade.realized),    num(trade.ev),   num(trade.sd),
                  trade.controls, num(trade.classReturn), opt(trade.rank), trade.tollMeasured};
  }
  json series = json::array();
  for (const auto &point : report.series) {
    series.push_back({point.at, num(point.realized), num(point.ev), num(point.low1), num(point.high1), num(point.low2),
                      num(point.high2)});
  }
  return json{{"trades", trades},
              {"series", series},
              {"realized", num(report.realized)},
              {"ev", num(report.ev)},
              {"chance", num(report.chance)},
              {"z", num(report.z)},
              {"beyond", report.beyond},
              {"covered", report.covered},
              {"of", report.of},
              {"missing", report.missing},
              {"above", report.above},
              {"below", report.below},
              {"tokens", report.tokens}};
}

// Always seven slots: an excursion value that is not known leaves a null in its place instead of
// shortening the array.
json excursions(const Excursions &each) {
  return {each.winners,       opt(each.winnerPeak), opt(each.winnerKept), opt(each.winnerLow),
          opt(each.loserLow), opt(each.loserClose), each.losersUpFirst};
}

}  // namespace

// Works in two passes: first a JSON value is made for each section, then every one is dumped. Each
// section is present in the result whatever the review lacks, so two reviews can be compared name
// by name.
std::map<std::string, std::string> sections(const Review &review) {
  std::map<std::string, json> made;

  json trips = json::array();
  for (const auto &each : review.trips) trips.push_back(trip(each));
  made["trips"] = std::move(trips);
  made["stats"] = review.stats;
  json byNetwork = json::array();
  for (const auto &each : review.byNetwork) byNetwork.push_back({each.network.id(), json(each.stats)});
  made["byNetwork"] = std::move(byNetwork);
  made["insights"] = review.insights;
  json trusts = json::object();
  for (const auto &[id, each] : review.trust) trusts[id] = trust(each);
  made["trust"] = std::move(trusts);
  json ranges = json::object();
  for (const auto &[id, each] : review.ranges) ranges[id] = each;
  made["ranges"] = std::move(ranges);
  // A review without sensitivity gives the same {} as one whose sensitivity is empty. The types
  // section likewise gives [] in both cases, whereas validation, holds, ev and book become null
  // when absent.
  json sensitivities = json::object();
  if (review.sensitivity) {
    for (const auto &[id, each] : *review.sensitivity) sensitivities[id] = sensitivity(each);
  }
  made["sensitivity"] = std::move(sensitivities);
  made["validation"] = review.validation ? validation(*review.validation, review.trips) : json(nullptr);
  json types = json::array();
  if (review.byType) {
    for (const auto &each : *review.byType) types.push_back({each.type.text(), each.trades});
  }
  made["types"] = std::move(types);
  made["holds"] = review.holds ? holds(*review.holds) : json(nullptr);
  made["ev"] = review.ev ? ev(*review.ev) : json(nullptr);
  made["book"] = review.book ? json(*review.book) : json(nullptr);
  json excursion = json::array();
  for (const auto &each : review.excursions) excursion.push_back(excursions(each));
  made["excursions"] = std::move(excursion);
  made["warnings"] = review.warnings;

  std::map<std::string, std::string> texts;
  // Called without arguments, dump writes compact text with no line breaks or indentation. It
  // throws when a string is not valid UTF-8, and that exception reaches the caller.
  for (const auto &[name, value] : made) texts[name] = value.dump();
  return texts;
}

// Hashing section by section means that a differing digest names the part of the review that
// changed. The full text to look into then comes from sections.
std::map<std::string, std::string> digests(const Review &review) {
  std::map<std::string, std::string> made;
  for (const auto &[name, text] : sections(review)) {
    const auto digest = Keccak::hash256(text);
    std::string hex;
    // Room for two hex digits and the terminating zero that snprintf writes.
    char byte[3];
    for (std::size_t i = 0; i < 8; ++i) {
      // The zero padding keeps the length at 16 digits: a byte of 10 gives 0a, not a.
      std::snprintf(byte, sizeof byte, "%02x", digest[i]);
      hex += byte;
    }
    made[name] = hex;
  }
  return made;
}

}  // namespace qx::fingerprint
