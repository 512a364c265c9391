/*
 * Turns closed trades into questions for a stored Dune query and the query's rows back into
 * control trades. A trade passes through `ask`, which rounds its times, age, place and size into
 * coarse steps. `batches` then drops repeats and groups the asks, `Batch::parameters` writes them
 * as text, and `Batch::controls` files the returned rows under the ask keys. Rows name an ask only
 * by its position, so a batch must keep the order of its asks from sending to reading.
 * `MapAnswers` serves the resulting map to readers without copying tokens.
 */
#include "Reports/Controls.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/Field.h"
#include "Records/RoundTrip.h"
#include "Venues/Dune.h"

namespace qx::Controls {
namespace {

using nlohmann::json;

constexpr std::int64_t kTwoDays = 172'800;
constexpr std::size_t kBatchSize = 50;
// As a double 2^63 is exact, while the largest 64-bit integer is not and would round up to it.
// Range checks therefore compare with >= against this value.
constexpr double kInt64Edge = 9'223'372'036'854'775'808.0;  // 2^63

/// a + b, held at the ends of the 64-bit range instead of overflowing.
std::int64_t saturated(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Addition overflows only when both numbers have the same sign, so the sign of `b` alone tells
  // which end was passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

/// The double truncated toward zero, when it is finite and lies within the 64-bit range.
std::optional<std::int64_t> truncated(double value) {
  // Casting NaN or a value out of range to an integer is undefined, so both are turned away first.
  // The lower test is strict because -2^63 itself fits.
  if (!std::isfinite(value) || value >= kInt64Edge || value < -kInt64Edge) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(value));
}

std::string optionalText(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

/// `invested` to one significant digit, halves away from zero; 10 below 10 or when not a
/// number; the largest integer when the step lies beyond it.
std::int64_t sizeStep(double invested) {
  if (!std::isfinite(invested) || invested < 10) return 10;
  // For 2,750 the power is 1,000 and the ratio 2.75 rounds to 3, giving 3,000; 9,600 rounds up to
  // 10,000.
  double power = std::pow(10.0, std::floor(std::log10(invested)));
  // The logarithm of an exact power of ten can come out a hair below it.
  if (power * 10 <= invested) power *= 10;
  if (power > invested) power /= 10;
  const double step = std::round(invested / power) * power;
  if (step >= kInt64Edge) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(step);
}

/// The bucket of a place in line among 50, 100, 300, 1,000 and 3,000.
std::pair<std::int64_t, std::optional<std::int64_t>> lineBucket(std::int64_t place) {
  // Bounds are inclusive below and exclusive above: place 50 gives 50 to 100, place 120 gives 100
  // to 300, and 3,000 or more has no upper bound.
  std::int64_t lower = 0;
  for (std::int64_t bound : {50, 100, 300, 1000, 3000}) {
    if (place < bound) return {lower, bound};
    lower = bound;
  }
  return {3000, std::nullopt};
}

// An absent, infinite, NaN, zero or negative price reads as none. The caller decides what that
// means: without an entry price the row is dropped, without an exit price the control is kept as
// quiet.
std::optional<double> price(const json& row, std::string_view column) {
  const auto value = Dune::cellNumber(row, column);
  if (!value || !std::isfinite(*value) || !(*value > 0)) return std::nullopt;
  return value;
}

}  // namespace

std::int64_t Ask::exit() const { return saturated(entry, hold); }

std::string Ask::key() const {
  std::string key;
  key.reserve(chain.size() + 64);
  keyInto(key);
  return key;
}

void Ask::keyInto(std::string& key) const {
  // Written in place: every review asks for the key of each closed trade. The fields are
  // put together on the stack, each "|" and at most twenty characters, and go in with the
  // chain in one copy.
  char fields[7 * 21];
  // Twenty characters hold the longest 64-bit value, the minimum with its sign, so seven fields
  // with their separators always fit and the result of `to_chars` needs no error check.
  char* at = fields;
  for (const std::optional<std::int64_t>& field : {std::optional(entry), std::optional(hold), ageLo, ageHi, lineLo, lineHi,
                                                   std::optional(minUSD)}) {
    *at++ = '|';
    // An absent field still leaves its separator, so an ask with only `ageLo` cannot share a key
    // with one that has only `ageHi`.
    if (field) at = std::to_chars(at, fields + sizeof fields, *field).ptr;
  }
  key.assign(chain);
  key.append(fields, at);
}

std::optional<Batch> Batch::make(std::string chain, std::vector<Ask> asks) {
  if (asks.empty()) return std::nullopt;
  // Entries and exits are searched separately, since the latest entry need not have the latest
  // exit when holds differ.
  auto byEntry = std::minmax_element(asks.begin(), asks.end(), [](const Ask& a, const Ask& b) { return a.entry < b.entry; });
  auto byExit = std::minmax_element(asks.begin(), asks.end(), [](const Ask& a, const Ask& b) { return a.exit() < b.exit(); });
  Batch batch;
  // A single ask with entry 100,020 and hold 600 exits at 100,620, so `lo` is 74,820, `hi`
  // 100,620, `lo2` 100,020 and `hi2` 101,220.
  batch.lo = saturated(byEntry.first->entry, -25'200);
  batch.hi = saturated(byEntry.second->entry, 600);
  batch.lo2 = saturated(byExit.first->exit(), -600);
  batch.hi2 = saturated(byExit.second->exit(), 600);
  batch.chain = std::move(chain);
  batch.asks = std::move(asks);
  return batch;
}

std::map<std::string, std::string> Batch::parameters(const std::string& seed) const {
  std::string lines;
  for (std::size_t i = 0; i < asks.size(); ++i) {
    const Ask& ask = asks[i];
    if (i > 0) lines += ';';
    // This number is what `controls` expects back in the "key" column. The first ask may read
    // "0|960|120|21600||||1000": its key with the position in place of the chain.
    lines += std::to_string(i);
    for (const std::string& field : {std::to_string(ask.entry), std::to_string(ask.hold), optionalText(ask.ageLo),
                                     optionalText(ask.ageHi), optionalText(ask.lineLo), optionalText(ask.lineHi),
                                     std::to_string(ask.minUSD)}) {
      lines += '|';
      lines += field;
    }
  }
  return {{"chain", chain},
          {"asks", std::move(lines)},
          {"lo", std::to_string(lo)},
          {"hi", std::to_string(hi)},
          {"lo2", std::to_string(lo2)},
          {"hi2", std::to_string(hi2)},
          {"per_ask", std::to_string(perAsk)},
          {"seed", seed}};
}

// `entries_` points into the map's nodes, so the shared pointer must live as long as this object.
// The map must not be null.
MapAnswers::MapAnswers(std::shared_ptr<const Map> map) : map_(std::move(map)) {
  entries_.reserve(map_->size());
  for (const auto& entry : *map_) entries_.push_back(&entry);
}

std::optional<std::size_t> MapAnswers::find(std::string_view key) const {
  // Halving works because the map's own order compares keys the same way as this test.
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Map::value_type* entry, std::string_view k) { return entry->first < k; });
  if (at == entries_.end() || (*at)->first != key) return std::nullopt;
  return static_cast<std::size_t>(at - entries_.begin());
}

std::span<const Read> MapAnswers::read(std::size_t at, Room& room) const {
  room.controls.clear();
  // The views point at tokens inside the map, so `room.text` stays unused here. `at` throws for a
  // position beyond the entries.
  for (const Control& control : entries_.at(at)->second) room.controls.push_back(Read::of(control));
  return room.controls;
}

Map Batch::controls(const std::vector<json>& rows) const {
  Map found;
  // Every ask gets an empty list before the rows are read. Otherwise an ask without rows would
  // look unanswered and be asked again.
  for (const Ask& ask : asks) found.try_emplace(ask.key());
  for (const json& row : rows) {
    if (!row.is_object()) continue;
    const auto keyNumber = Dune::cellNumber(row, "key");
    if (!keyNumber) continue;
    const auto position = truncated(*keyNumber);
    // Checked before the cast below, so a negative or too large position cannot index outside
    // `asks`.
    if (!position || *position < 0 || *position >= static_cast<std::int64_t>(asks.size())) continue;
    const auto token = row.find("token");
    if (token == row.end() || !token->is_string()) continue;
    const auto entryPrice = price(row, "entry_price");
    if (!entryPrice) continue;
    found[asks[static_cast<std::size_t>(*position)].key()].push_back(
        Control{token->get<std::string>(), *entryPrice, price(row, "exit_price")});
  }
  for (auto& [key, list] : found) {
    std::stable_sort(list.begin(), list.end(), [](const Control& a, const Control& b) { return a.token < b.token; });
  }
  return found;
}

std::optional<Ask> ask(const RoundTrip& trip) {
  // 1–5. A scored, closed trade of a token that can have controls.
  if (!trip.isScored() || trip.basisFromTransfer) return std::nullopt;
  if (trip.asset.isNative() || trip.asset.isStable()) return std::nullopt;
  auto chain = Field::duneChain(trip.asset.network);
  if (!chain || !trip.closedAt) return std::nullopt;
  const double held = *trip.closedAt - trip.openedAt;
  // Written as a negation so that a NaN duration is refused along with zero and negative ones.
  if (!(held > 0)) return std::nullopt;

  // 6. The earliest buy; the first in fill order among equal times.
  const Fill* first = nullptr;
  for (const Fill& fill : trip.fills) {
    if (fill.side == Fill::Side::buy && (first == nullptr || fill.time < first->time)) first = &fill;
  }
  if (first == nullptr) return std::nullopt;

  const auto entrySeconds = truncated(first->time);
  const auto holdMinutes = truncated(std::round(held / 60));
  // The limit on the minutes keeps the multiplication by 60 below from overflowing.
  if (!entrySeconds || !holdMinutes || *holdMinutes > std::numeric_limits<std::int64_t>::max() / 60) {
    return std::nullopt;
  }
  Ask made;
  made.chain = std::move(*chain);
  made.entry = *entrySeconds / 60 * 60;
  // A trade held 100 seconds rounds to 2 minutes and gives 120; one held 20 seconds rounds to 0
  // and is raised to 60.
  made.hold = std::max<std::int64_t>(*holdMinutes * 60, 60);
  // A NaN age would fail both comparisons below and land in the oldest band, so it is treated like
  // an unknown age and leaves every bound absent.
  if (trip.tokenAgeAtEntry && !std::isnan(*trip.tokenAgeAtEntry)) {
    const double age = *trip.tokenAgeAtEntry;
    if (age < 3600) {
      made.ageLo = 0;
      made.ageHi = 3600;
      // The place in line counts only for tokens younger than an hour. With `lineAtLeast` set the
      // upper bound is left open: place 120 then gives 100 and no end.
      if (trip.lineAtEntry) {
        const auto [lower, upper] = lineBucket(*trip.lineAtEntry);
        made.lineLo = lower;
        if (!trip.lineAtLeast) made.lineHi = upper;
      }
    } else if (age < 21'600) {
      made.ageLo = 3600;
      made.ageHi = 21'600;
    } else {
      made.ageLo = 21'600;
    }
  }
  made.minUSD = sizeStep(trip.invested);
  return made;
}

std::vector<Batch> batches(const std::vector<Ask>& asks) {
  // 1–2. Without repeats, by chain.
  std::set<std::string> seen;
  std::map<std::string, std::vector<std::pair<std::string, Ask>>> byChain;
  for (const Ask& ask : asks) {
    std::string key = ask.key();
    // The key starts with the chain, so one set serves all chains. `insert` copies the key, which
    // leaves it free to be moved afterwards.
    if (seen.insert(key).second) byChain[ask.chain].emplace_back(std::move(key), ask);
  }

  std::vector<Batch> made;
  for (auto& [chain, keyed] : byChain) {
    // 3. By entry, then key.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      // Sorting by entry makes the front of a batch its earliest ask. The tie on the key makes the
      // grouping independent of the order the asks came in.
      if (a.second.entry != b.second.entry) return a.second.entry < b.second.entry;
      return a.first < b.first;
    });
    // 4. Grow each batch while it stays within 50 asks and two days of entries and exits.
    std::vector<Ask> current;
    // Exits do not follow the order of entries, so their lowest and highest values are carried
    // along as the batch grows.
    std::int64_t lowExit = 0;
    std::int64_t highExit = 0;
    for (auto& entry : keyed) {
      Ask& ask = entry.second;
      const std::int64_t exit = ask.exit();
      if (!current.empty()) {
        const std::int64_t low = std::min(lowExit, exit);
        const std::int64_t high = std::max(highExit, exit);
        // The differences are taken as doubles because saturated or extreme times could overflow
        // an integer subtraction. The limit is inclusive: entries 172,800 seconds apart still
        // join, 172,860 do not.
        const bool joins = current.size() < kBatchSize &&
                           static_cast<double>(ask.entry) - static_cast<double>(current.front().entry) <= kTwoDays &&
                           static_cast<double>(high) - static_cast<double>(low) <= kTwoDays;
        if (joins) {
          lowExit = low;
          highExit = high;
          current.push_back(std::move(ask));
          continue;
        }
        // `make` returns none only for an empty list, which the test above rules out, so its
        // result can be dereferenced.
        made.push_back(*Batch::make(chain, std::move(current)));
        current.clear();
      }
      lowExit = highExit = exit;
      current.push_back(std::move(ask));
    }
    if (!current.empty()) made.push_back(*Batch::make(chain, std::move(current)));
  }

  // 5. Newest first, so that the most recent trades are answered first.
  std::stable_sort(made.begin(), made.end(), [](const Batch& a, const Batch& b) {
    // Asks within a batch ascend by entry, so the last one is its newest.
    if (a.asks.back().entry != b.asks.back().entry) return a.asks.back().entry > b.asks.back().entry;
    return a.chain > b.chain;
  });
  return made;
}

void to_json(nlohmann::json& out, const Ask& ask) {
  nlohmann::json built{{"chain", ask.chain}, {"entry", ask.entry}, {"hold", ask.hold}, {"minUSD", ask.minUSD}};
  if (ask.ageLo) built["ageLo"] = *ask.ageLo;
  if (ask.ageHi) built["ageHi"] = *ask.ageHi;
  if (ask.lineLo) built["lineLo"] = *ask.lineLo;
  if (ask.lineHi) built["lineHi"] = *ask.lineHi;
  out = std::move(built);
}

void from_json(const nlohmann::json& in, Ask& ask) {
  using namespace json_coding;
  requireObject(in);
  Ask read;
  read.chain = text(in, "chain");
  read.entry = integer(in, "entry");
  read.hold = integer(in, "hold");
  read.ageLo = optionalInteger(in, "ageLo");
  read.ageHi = optionalInteger(in, "ageHi");
  read.lineLo = optionalInteger(in, "lineLo");
  read.lineHi = optionalInteger(in, "lineHi");
  read.minUSD = integer(in, "minUSD");
  ask = std::move(read);
}

void to_json(nlohmann::json& out, const Control& control) {
  nlohmann::json built{{"token", control.token.str()}, {"entryPrice", control.entryPrice}};
  if (control.exitPrice) built["exitPrice"] = *control.exitPrice;
  json_coding::assignFinite(out, std::move(built));
}

void from_json(const nlohmann::json& in, Control& control) {
  using namespace json_coding;
  requireObject(in);
  Control read;
  read.token = text(in, "token");
  read.entryPrice = number(in, "entryPrice");
  read.exitPrice = optionalNumber(in, "exitPrice");
  // A price of 0 or below would turn every return of the trip into infinity.
  if (!(read.entryPrice > 0) || (read.exitPrice && !(*read.exitPrice > 0))) {
    // The negated tests refuse NaN as well as zero and negative prices, while an absent exit price
    // passes. Since `control` is assigned only afterwards, it keeps its old value when this
    // throws.
    throw DecodingError::dataCorrupted("A control's prices must be above 0.");
  }
  control = std::move(read);
}

}  // namespace qx::Controls
