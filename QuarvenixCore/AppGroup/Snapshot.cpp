/*
 * Writes the snapshot as JSON bytes, reads it back, and rebuilds from it the round trips and
 * standings its readers work with. `encoded` runs the field writers and then escapes slashes in
 * the finished text; `read` fetches the file and hands it to `decode`, which runs the field
 * readers and turns whatever they throw into nullopt. Both directions convert dates inside a
 * `DateFormScope`, so the helpers here rely on their caller having set it. A trip is stored as
 * sums rather than lots, so it comes back simplified, while its totals are kept.
 */
#include "AppGroup/Snapshot.h"

#include <cmath>
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/HashCombine.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/OwnFolder.h"

namespace qx {

namespace {
namespace snapshot_coding {

using Json = nlohmann::json;
using namespace json_coding;

/// The array under `key` (required), each element read as T; one bad element fails the whole.
template <typename T>
std::vector<T> records(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, std::string(key) + " is not an array.");
  std::vector<T> out;
  out.reserve(value.size());
  for (const Json& element : value) out.push_back(element.get<T>());
  return out;
}

// An absent flag stays nullopt, which is distinct from a stored false; the choice of a default is
// left to whoever reads the field.
std::optional<bool> optionalFlag(const Json& object, std::string_view key) {
  if (const Json* value = optionalMember(object, key)) return toBool(*value, key);
  return std::nullopt;
}

/// Every "/" written as "\/". Outside its strings JSON text holds no "/" (numbers, literals
/// and punctuation never have one, and the writer adds no white space), so replacing each one
/// escapes exactly the slashes of the texts, keys included; a reader takes "\/" back as "/".
std::string escapingSlashes(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    // A text holding a backslash and then a slash is already `\\/` at this point and becomes
    // `\\\/`, which still reads back as the same two characters.
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

Json encodeStamps(const std::map<std::string, Date>& stamps) {
  // Starting from an explicit object makes an empty map come out as `{}`; a default-constructed
  // value would be written as null.
  Json out = Json::object();
  for (const auto& [key, at] : stamps) out[key] = encodeDate(at);
  return out;
}

std::map<std::string, Date> decodeStamps(const Json& value) {
  requireObject(value, "stamps");
  std::map<std::string, Date> out;
  for (const auto& [key, at] : value.items()) out[key] = decodeDate(at, "stamps");
  return out;
}

std::map<std::string, Origin> decodeSources(const Json& value) {
  requireObject(value, "sources");
  std::map<std::string, Origin> out;
  // Nothing is caught here, unlike for the adopted rules: one origin that throws while being read
  // ends the whole decode.
  for (const auto& [key, origin] : value.items()) out[key] = origin.get<Origin>();
  return out;
}

/// The adopted rules that read, in order; an element that does not read is left out, so one
/// rule of a newer build or a damaged one never hides the others from the satellites.
std::vector<AdoptedRule> lossyRules(const Json& object) {
  // Only the elements are read leniently; the list itself must be an array. With three rules of
  // which the second does not read, the result holds the first and the third, so positions need
  // not match those in the file. If none reads, the result is empty, and without a manual stop the
  // snapshot then counts as empty.
  const Json& value = member(object, "adopted");
  if (!value.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "adopted is not an array.");
  std::vector<AdoptedRule> out;
  for (const Json& element : value) {
    try {
      out.push_back(element.get<AdoptedRule>());
    } catch (const std::exception&) {
      // Dropped by design: the file stays readable with the rules that do read.
    }
  }
  return out;
}

Json encodeSnapshot(const Snapshot& s) {
  Json j = Json::object();
  j["version"] = s.version;
  // `readAt` and `stamps` go through `encodeDate` so that they follow the date form in force,
  // instead of being stored as they are by `putOptional`.
  if (s.readAt) j["readAt"] = encodeDate(*s.readAt);
  j["trips"] = s.trips;
  j["adopted"] = s.adopted;
  putOptional(j, "manualStop", s.manualStop);
  j["topTags"] = s.topTags;
  j["recentCloses"] = s.recentCloses;
  j["tokenNetworks"] = s.tokenNetworks;
  j["defaultTokenNetwork"] = s.defaultTokenNetwork;
  j["blockedSites"] = s.blockedSites;
  j["settled"] = s.settled;
  putOptional(j, "keepLooks", s.keepLooks);
  putOptional(j, "gate", s.gate);
  putOptional(j, "overrideBudget", s.overrideBudget);
  putOptional(j, "sources", s.sources);
  putOptional(j, "sellers", s.sellers);
  putOptional(j, "readings", s.readings);
  putOptional(j, "examine", s.examine);
  putOptional(j, "thesisFloor", s.thesisFloor);
  if (s.stamps) j["stamps"] = encodeStamps(*s.stamps);
  putOptional(j, "cardOnPages", s.cardOnPages);
  putOptional(j, "records", s.records);
  putOptional(j, "sample", s.sample);
  return j;
}

// Each key must match the one in `encodeSnapshot`. The version is only read here; `decode`
// compares it afterwards, so a snapshot of another version ends in nullopt whether or not its
// fields read.
Snapshot decodeSnapshot(const Json& j) {
  requireObject(j);
  Snapshot s;
  s.version = integer(j, "version");
  s.readAt = optionalDate(j, "readAt");
  s.trips = records<TripRecord>(j, "trips");
  s.adopted = lossyRules(j);
  if (const Json* stop = optionalMember(j, "manualStop")) s.manualStop = stop->get<ManualStop>();
  s.topTags = texts(j, "topTags");
  s.recentCloses = records<RecentClose>(j, "recentCloses");
  s.tokenNetworks = texts(j, "tokenNetworks");
  s.defaultTokenNetwork = text(j, "defaultTokenNetwork");
  s.blockedSites = texts(j, "blockedSites");
  s.settled = texts(j, "settled");
  s.keepLooks = optionalFlag(j, "keepLooks");
  s.gate = optionalFlag(j, "gate");
  s.overrideBudget = optionalInteger(j, "overrideBudget");
  if (const Json* value = optionalMember(j, "sources")) s.sources = decodeSources(*value);
  if (const Json* value = optionalMember(j, "sellers")) s.sellers = value->get<KnownSellers::Live>();
  if (const Json* value = optionalMember(j, "readings")) s.readings = value->get<FactReadings>();
  s.examine = optionalFlag(j, "examine");
  s.thesisFloor = optionalNumber(j, "thesisFloor");
  if (const Json* value = optionalMember(j, "stamps")) s.stamps = decodeStamps(*value);
  s.cardOnPages = optionalFlag(j, "cardOnPages");
  // The first lookup only tests for presence, which keeps an absent list (nullopt) apart from an
  // empty one. Once present, the list is read strictly: one bad record fails the snapshot.
  if (optionalMember(j, "records")) s.records = records<RuleRecord>(j, "records");
  s.sample = optionalFlag(j, "sample");
  return s;
}

}  // namespace snapshot_coding
}  // namespace

// MARK: TripRecord

TripRecord::TripRecord(const RoundTrip& trip)
    : asset(trip.asset),
      symbol(trip.symbol),
      openedAt(trip.openedAt),
      closedAt(trip.closedAt),
      invested(trip.invested),
      costOfSold(trip.costOfSold),
      proceeds(trip.proceeds),
      feeUSD(trip.feeUSD),
      held(trip.held),
      peak(trip.peak),
      remainingCost(trip.remainingCost()),
      basisFromTransfer(trip.basisFromTransfer),
      endedByTransfer(trip.endedByTransfer),
      unmatchedQty(trip.unmatchedQty),
      markPrice(trip.markPrice) {
  // An open trip keeps its room as the single number `now()` gives; the points behind it are not
  // stored. A closed trip leaves `roomLeft` empty.
  if (!trip.isClosed() && trip.room) roomLeft = trip.room->now();
}

RoundTrip TripRecord::trip() const {
  RoundTrip trip;
  trip.asset = asset;
  trip.symbol = symbol;
  trip.openedAt = openedAt;
  trip.closedAt = closedAt;
  trip.invested = invested;
  trip.costOfSold = costOfSold;
  trip.proceeds = proceeds;
  trip.feeUSD = feeUSD;
  trip.held = held;
  trip.peak = peak;
  trip.basisFromTransfer = basisFromTransfer;
  trip.endedByTransfer = endedByTransfer;
  trip.unmatchedQty = unmatchedQty;
  trip.markPrice = markPrice;
  // All remaining lots come back as one at the average cost: 4 held with a remaining cost of 10
  // give one lot of 4 at 2.5, again 10 in total. The test on `held` also guards the division. When
  // either value is zero or less, the trip has no lot, though `held` keeps its value.
  if (held > 0 && remainingCost > 0) trip.lots = {RoundTrip::Lot{held, remainingCost / held}};
  // The test is for presence, so a saved 0 still builds a room. Its only point carries the saved
  // value and is dated at the opening.
  if (roomLeft) trip.room = Room{0, 0, {Room::Point{openedAt, *roomLeft}}, std::nullopt};
  return trip;
}

void to_json(nlohmann::json& j, const TripRecord& r) {
  using namespace json_coding;
  nlohmann::json out{{"asset", r.asset},
                     {"symbol", r.symbol},
                     {"openedAt", encodeDate(r.openedAt)},
                     {"invested", r.invested},
                     {"costOfSold", r.costOfSold},
                     {"proceeds", r.proceeds},
                     {"feeUSD", r.feeUSD},
                     {"held", r.held},
                     {"peak", r.peak},
                     {"remainingCost", r.remainingCost},
                     {"basisFromTransfer", r.basisFromTransfer},
                     {"endedByTransfer", r.endedByTransfer},
                     {"unmatchedQty", r.unmatchedQty}};
  // An open trip has no `closedAt` key at all, and the reader turns that absence back into
  // nullopt.
  if (r.closedAt) out["closedAt"] = encodeDate(*r.closedAt);
  putOptional(out, "markPrice", r.markPrice);
  putOptional(out, "roomLeft", r.roomLeft);
  assignFinite(j, std::move(out));
}

void from_json(const nlohmann::json& j, TripRecord& r) {
  using namespace json_coding;
  requireObject(j, "trips");
  TripRecord out;
  out.asset = member(j, "asset").get<AssetID>();
  out.symbol = text(j, "symbol");
  out.openedAt = date(j, "openedAt");
  out.closedAt = optionalDate(j, "closedAt");
  out.invested = number(j, "invested");
  out.costOfSold = number(j, "costOfSold");
  out.proceeds = number(j, "proceeds");
  out.feeUSD = number(j, "feeUSD");
  out.held = number(j, "held");
  out.peak = number(j, "peak");
  out.remainingCost = number(j, "remainingCost");
  out.basisFromTransfer = flag(j, "basisFromTransfer");
  out.endedByTransfer = flag(j, "endedByTransfer");
  out.unmatchedQty = number(j, "unmatchedQty");
  out.markPrice = optionalNumber(j, "markPrice");
  out.roomLeft = optionalNumber(j, "roomLeft");
  // Assigned last, so a field that throws on the way leaves the caller's record as it was.
  r = std::move(out);
}

// MARK: RecentClose

void to_json(nlohmann::json& j, const RecentClose& c) {
  using namespace json_coding;
  assignFinite(
      j, nlohmann::json{{"closedAt", encodeDate(c.closedAt)}, {"id", c.id}, {"pnl", c.pnl}, {"symbol", c.symbol}});
}

void from_json(const nlohmann::json& j, RecentClose& c) {
  using namespace json_coding;
  requireObject(j, "recentCloses");
  // The values are matched by position, not by key: `id` and `symbol` are both texts, so swapping
  // them would still compile.
  c = RecentClose{text(j, "id"), text(j, "symbol"), date(j, "closedAt"), number(j, "pnl")};
}

// MARK: Snapshot

std::string Snapshot::encoded() const {
  // Set before any field is written, because the nested records' `to_json` functions take no date
  // form as an argument. `decode` sets the same form.
  DateFormScope form(DateForm::since1970);
  nlohmann::json j;
  json_coding::assignFinite(j, snapshot_coding::encodeSnapshot(*this));
  // Slashes are escaped last, on the finished text. A backslash put into the values earlier would
  // itself be escaped by the writer and read back as an extra character.
  return snapshot_coding::escapingSlashes(json_coding::compactText(j));
}

std::optional<Snapshot> Snapshot::decode(std::string_view bytes) {
  try {
    DateFormScope form(DateForm::since1970);
    std::size_t tooDeep = 0;
    auto json = json_coding::parseBounded(bytes, &tooDeep);
    // A value that did parse is still turned down when the parser counted anything as too deep.
    if (!json || tooDeep > 0) return std::nullopt;
    Snapshot snapshot = snapshot_coding::decodeSnapshot(*json);
    // Only the exact current version is accepted; an older one is refused just like a newer one.
    if (snapshot.version != currentVersion) return std::nullopt;
    return snapshot;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<Snapshot> Snapshot::read(const std::filesystem::path& folder, std::optional<std::string>* refused) {
  // Cleared first, so that a reason left from an earlier call cannot be taken for this one's.
  // After a nullopt, a filled `refused` means the folder was refused; an empty one means there was
  // no text, it did not decode, or something threw. The pointer itself may be null.
  if (refused) refused->reset();
  try {
    // Another user could have put a snapshot with other stops and sites where others may
    // write: the satellites would then answer for that user's choices.
    auto file = OwnFolder(folder).read(fileName, readLimit);
    if (file.refused) {
      if (refused) *refused = std::move(file.refused);
      return std::nullopt;
    }
    if (!file.text) return std::nullopt;
    return decode(*file.text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Rebuilt on each call, in the order of `trips`; a caller needing the list more than once can keep
// the result.
std::vector<RoundTrip> Snapshot::roundTrips() const {
  std::vector<RoundTrip> out;
  out.reserve(trips.size());
  for (const TripRecord& record : trips) out.push_back(record.trip());
  return out;
}

std::optional<StandingSummary> Snapshot::summary(Date now, const Calendar& calendar) const {
  if (!readAt) return std::nullopt;
  // Needs its name: an unnamed temporary would end at the semicolon, before `Standings::now` runs
  // with the readings bound.
  FactReadingsScope bound(readings);
  const StandingSummary summary = Standings::now(adopted, roundTrips(), *readAt, calendar, now, manualStop);
  // The set drops repeated entries of `settled`.
  return summary.settling(std::set<std::string>(settled.begin(), settled.end()));
}

// A manual stop alone is enough to make a snapshot with `readAt` non-empty. Without `readAt` it is
// empty, whatever rules it holds.
bool Snapshot::isEmpty() const { return !readAt || (adopted.empty() && !manualStop); }

}  // namespace qx

// Covers the same fields as the record's `to_json`. Records that compare equal must hash alike, so
// a field belongs here only if equality compares it too.
std::size_t std::hash<qx::TripRecord>::operator()(const qx::TripRecord& r) const noexcept {
  using qx::hashCombine;
  const std::hash<double> number;
  const std::hash<std::optional<double>> maybe;
  std::size_t seed = std::hash<qx::AssetID>{}(r.asset);
  seed = hashCombine(seed, std::hash<std::string>{}(r.symbol));
  seed = hashCombine(seed, number(r.openedAt));
  seed = hashCombine(seed, maybe(r.closedAt));
  for (double value : {r.invested, r.costOfSold, r.proceeds, r.feeUSD, r.held, r.peak, r.remainingCost, r.unmatchedQty})
    seed = hashCombine(seed, number(value));
  seed = hashCombine(seed, std::hash<bool>{}(r.basisFromTransfer));
  seed = hashCombine(seed, std::hash<bool>{}(r.endedByTransfer));
  seed = hashCombine(seed, maybe(r.markPrice));
  return hashCombine(seed, maybe(r.roomLeft));
}

// Takes in all four fields rather than `id` alone, so closes that share an id but differ in `pnl`
// are hashed from different values.
std::size_t std::hash<qx::RecentClose>::operator()(const qx::RecentClose& c) const noexcept {
  std::size_t seed = std::hash<std::string>{}(c.id);
  seed = qx::hashCombine(seed, std::hash<std::string>{}(c.symbol));
  seed = qx::hashCombine(seed, std::hash<double>{}(c.closedAt));
  return qx::hashCombine(seed, std::hash<double>{}(c.pnl));
}
