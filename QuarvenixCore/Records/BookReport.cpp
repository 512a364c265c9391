/*
 * Works out whole-book figures from the per-position values of a report and codes the report as
 * JSON. The sums are recomputed from positions on each call, and the haircut, the quoted share and
 * the book facts are built on them. Effective bets and largest overlap are not derived here; they
 * are passed on from the stored fields. Decoding restores the fields as written and does not check
 * them against each other.
 */
#include "Records/BookReport.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

double BookReport::marked() const {
  double sum = 0;
  for (const Position& position : positions) sum += position.marked;
  return sum;
}

std::pair<double, double> BookReport::quoted() const {
  std::pair<double, double> sum{0, 0};
  for (const Position& position : positions) {
    // An unquoted position is left out of both sums, so that the two cover the same positions and
    // can be divided by each other.
    if (!position.realizable) continue;
    sum.first += *position.realizable;
    sum.second += position.marked;
  }
  return sum;
}

double BookReport::quotedShare() const {
  const double total = marked();
  // Uses the marked value of quoted positions, not what the pools would pay: 800 quoted out of
  // 1000 marked gives 0.8 whatever the quotes are.
  return total > 0 ? quoted().second / total : 0;
}

std::optional<double> BookReport::haircut() const {
  const auto [realizable, markedQuoted] = quoted();
  if (!(markedQuoted > 0)) return std::nullopt;
  const double cut = 1 - realizable / markedQuoted;
  // Quotes of 90 against 100 marked give a cut of about 0.1; quotes of 110 would give a negative
  // one, which becomes 0.
  return cut > 0 ? cut : 0.0;
}

std::optional<std::pair<double, double>> BookReport::crash() const {
  std::optional<std::pair<double, double>> sum;
  for (const Position& position : positions) {
    if (!position.crash) continue;
    // The pair comes into being with the first crash figure, which keeps "no figure at all" apart
    // from crashes that sum to 0.
    if (!sum) sum.emplace(0, 0);
    sum->first += *position.crash;
    sum->second += position.realizable.value_or(0);
  }
  return sum;
}

FactReadings BookReport::readings() const {
  const auto fact = [](Fact::Case kind) { return Fact::plain(kind); };
  std::unordered_map<Fact, double> values;
  // An empty book reports known zeros and returns early; going on would leave out the haircut, as
  // nothing is quoted.
  if (positions.empty()) {
    values = {{fact(Fact::Case::bookEffectiveBets), 0}, {fact(Fact::Case::bookHaircut), 0},
              {fact(Fact::Case::bookMaxOverlap), 0}};
    return FactReadings::at(at, std::move(values));
  }
  const double total = marked();
  const double markedQuoted = quoted().second;
  // With 1000 marked in total, 800 quoted is just enough and 790 leaves the fact out. The check
  // that markedQuoted is above 0 matches the one in haircut, so the optional dereferenced below
  // holds a value.
  if (total > 0 && markedQuoted > 0 && markedQuoted / total >= quotedForHaircut) {
    values[fact(Fact::Case::bookHaircut)] = *haircut();
  }
  if (effectiveBets) values[fact(Fact::Case::bookEffectiveBets)] = *effectiveBets;
  if (maxOverlap) values[fact(Fact::Case::bookMaxOverlap)] = *maxOverlap;
  return FactReadings::at(at, std::move(values));
}

// ---- Coding ----------------------------------------------------------------------------

using nlohmann::json;
using namespace json_coding;

void to_json(json& out, const BookReport::Position& position) {
  json built = json::object();
  built["id"] = position.id;
  built["symbol"] = position.symbol;
  built["marked"] = position.marked;
  putOptional(built, "realizable", position.realizable);
  putOptional(built, "worstHour", position.worstHour);
  putOptional(built, "crash", position.crash);
  built["weight"] = position.weight;
  // The object is built apart and handed over whole, so out is not filled field by field.
  assignFinite(out, std::move(built));
}

void from_json(const json& in, BookReport::Position& position) {
  // Fields are read into a local value first; if one is missing or of the wrong type, the throw
  // leaves position as it was.
  BookReport::Position read;
  read.id = text(in, "id");
  read.symbol = text(in, "symbol");
  read.marked = number(in, "marked");
  read.realizable = optionalNumber(in, "realizable");
  read.worstHour = optionalNumber(in, "worstHour");
  read.crash = optionalNumber(in, "crash");
  read.weight = number(in, "weight");
  position = std::move(read);
}

void to_json(json& out, const BookReport::Group& group) {
  json built = json::object();
  built["ids"] = group.ids;
  built["share"] = group.share;
  assignFinite(out, std::move(built));
}

void from_json(const json& in, BookReport::Group& group) {
  BookReport::Group read;
  read.ids = texts(in, "ids");
  read.share = number(in, "share");
  group = std::move(read);
}

void to_json(json& out, const BookReport& report) {
  json built = json::object();
  built["at"] = encodeDate(report.at);
  json positions = json::array();
  // Elements go through the Position overload above, and their order is kept, since the list is
  // ordered by weight.
  for (const auto& position : report.positions) positions.push_back(position);
  built["positions"] = std::move(positions);
  json groups = json::array();
  for (const auto& group : report.groups) groups.push_back(group);
  built["groups"] = std::move(groups);
  putOptional(built, "effectiveBets", report.effectiveBets);
  putOptional(built, "maxOverlap", report.maxOverlap);
  built["pairsKnown"] = report.pairsKnown;
  built["pairs"] = report.pairs;
  assignFinite(out, std::move(built));
}

void from_json(const json& in, BookReport& report) {
  BookReport read;
  read.at = date(in, "at");
  const json& positions = member(in, "positions");
  // Without this check a JSON null would loop zero times and pass for an empty book.
  if (!positions.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "positions is not an array");
  for (const auto& position : positions) read.positions.push_back(position.get<BookReport::Position>());
  const json& groups = member(in, "groups");
  if (!groups.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "groups is not an array");
  for (const auto& group : groups) read.groups.push_back(group.get<BookReport::Group>());
  read.effectiveBets = optionalNumber(in, "effectiveBets");
  read.maxOverlap = optionalNumber(in, "maxOverlap");
  read.pairsKnown = integer(in, "pairsKnown");
  read.pairs = integer(in, "pairs");
  report = std::move(read);
}

}  // namespace qx
