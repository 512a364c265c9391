/*
 * Turns an estimate into sentences, its resampled values into a histogram, and both to and from
 * JSON. The sentences take their money and day texts from Fmt and their wording from L10n. Writing
 * an Estimate checks its own numbers and those of its optional parts before any JSON is built,
 * then hands each part to its own to_json. Reading mirrors this, and an optional part that is
 * missing stays empty.
 */
#include "Foundation/Estimate.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Foundation/Fmt.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"

namespace qx {

// An end less than half a cent from zero prints as zero with neither plus nor minus.
std::string Estimate::rangeSentence() const {
  return L10n("The range is %@ to %@.", {Fmt::signedUSD(low), Fmt::signedUSD(high)});
}

std::optional<std::string> Estimate::knownSentence(const Calendar& calendar) const {
  if (!known || known->kind != Known::Kind::by) return std::nullopt;
  const std::string day = Fmt::day(known->date, calendar);
  // The sign of `value` alone picks the side; `low` and `high` are not consulted, and exactly 0
  // reads as above.
  if (value >= 0) return L10n("On %@, the entire range sits above $0.", {day});
  return L10n("On %@, the entire range sits below $0.", {day});
}

// Two passes: the range must be known before a value can be given a bin. Both skip NaN and
// infinities, so the bins add up to `count`.
Estimate::Draws Estimate::Draws::of(std::span<const double> values) {
  Draws draws;
  draws.counts.assign(bins, 0);
  bool first = true;
  for (double value : values) {
    if (!std::isfinite(value)) continue;
    ++draws.count;
    if (value > 0) ++draws.aboveZero;
    // The first finite value sets both ends; starting from the default 0 would stretch the range
    // of {5, 9} down to 0.
    draws.low = first ? value : std::min(draws.low, value);
    draws.high = first ? value : std::max(draws.high, value);
    first = false;
  }
  // Finite values can lie further apart than the largest double ({-1e308, 1e308}); their
  // distances are then taken at half scale, which keeps every one of them finite.
  const double scale = std::isfinite(draws.high - draws.low) ? 1.0 : 0.5;
  const double width = (draws.high * scale - draws.low * scale) / bins;
  for (double value : values) {
    if (!std::isfinite(value)) continue;
    std::int64_t bin = 0;
    // Equal values give a width of 0 and all land in bin 0, without dividing by zero.
    if (width > 0) {
      // The largest value lands exactly on the upper edge; it belongs to the last bin.
      const double position = std::trunc((value * scale - draws.low * scale) / width);
      // Clamped while still a double, so the cast sees only 1 to 18. With values from 0 to 10 the
      // width is 0.5: 3.2 gives bin 6, and 10 gives 20, which becomes 19.
      bin = position >= bins - 1 ? bins - 1 : position > 0 ? static_cast<std::int64_t>(position) : 0;
    }
    ++draws.counts[static_cast<std::size_t>(bin)];
  }
  return draws;
}

// Known codes the way an enumeration with a date payload is coded elsewhere in the
// stores: one key naming the case, the date under "_0".
void to_json(nlohmann::json& json, const Known& known) {
  switch (known.kind) {
    case Known::Kind::by:
      json = {{"by", {{"_0", json_coding::encodeDate(known.date)}}}};
      return;
    case Known::Kind::now:
      // The empty object keeps the form at one key per case, which from_json insists on.
      json = {{"now", nlohmann::json::object()}};
      return;
    case Known::Kind::notWithinYear:
      json = {{"notWithinYear", nlohmann::json::object()}};
      return;
    case Known::Kind::noEffect:
      json = {{"noEffect", nlohmann::json::object()}};
      return;
  }
}

void from_json(const nlohmann::json& json, Known& known) {
  json_coding::requireObject(json);
  if (json.size() != 1) throw DecodingError::dataCorrupted("Known must hold exactly one case.");
  const auto entry = json.begin();
  const std::string& name = entry.key();
  const nlohmann::json& payload = entry.value();
  if (name == "by") {
    // Only this case reads its payload; for the others, whatever stands under the key is ignored.
    known = Known::by(json_coding::date(payload, "_0"));
  } else if (name == "now") {
    known = Known::now();
  } else if (name == "notWithinYear") {
    known = Known::notWithinYear();
  } else if (name == "noEffect") {
    known = Known::noEffect();
  } else {
    throw DecodingError::dataCorrupted("Unknown case of Known: " + name);
  }
}

namespace {

// Checked before anything is built: a throw from inside a to_json would strand the
// half-built value that the json constructor is filling.
void requireFinite(std::initializer_list<double> numbers) {
  // nlohmann dumps NaN and infinity as null, which would lose the number without an error.
  for (double number : numbers)
    if (!std::isfinite(number)) throw EncodingError("An estimate that is not a finite number cannot be written.");
}

}  // namespace

void to_json(nlohmann::json& json, const Estimate::Draws& draws) {
  requireFinite({draws.low, draws.high});
  json = {{"count", draws.count}, {"aboveZero", draws.aboveZero}, {"counts", draws.counts},
          {"low", draws.low},     {"high", draws.high}};
}

void from_json(const nlohmann::json& json, Estimate::Draws& draws) {
  draws.count = json_coding::integer(json, "count");
  draws.aboveZero = json_coding::integer(json, "aboveZero");
  // Emptied first, because the loop below appends and the target may already hold counts.
  draws.counts.clear();
  const auto& counts = json_coding::member(json, "counts");
  if (!counts.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"counts\".");
  for (const auto& count : counts) draws.counts.push_back(json_coding::toInt(count, "counts"));
  draws.low = json_coding::number(json, "low");
  draws.high = json_coding::number(json, "high");
}

void to_json(nlohmann::json& json, const Estimate& estimate) {
  requireFinite({estimate.value, estimate.low, estimate.high});
  if (estimate.draws) requireFinite({estimate.draws->low, estimate.draws->high});
  if (estimate.known) requireFinite({estimate.known->date});
  json = {{"value", estimate.value},
          {"low", estimate.low},
          {"high", estimate.high},
          {"days", estimate.days},
          {"upperBound", estimate.upperBound}};
  // Left out when empty; from_json reads both keys as optional.
  if (estimate.known) json["known"] = *estimate.known;
  if (estimate.draws) json["draws"] = *estimate.draws;
}

void from_json(const nlohmann::json& json, Estimate& estimate) {
  estimate.value = json_coding::number(json, "value");
  estimate.low = json_coding::number(json, "low");
  estimate.high = json_coding::number(json, "high");
  estimate.days = json_coding::integer(json, "days");
  estimate.upperBound = json_coding::flag(json, "upperBound");
  // Cleared so that decoding into a used object keeps no part the JSON leaves out.
  estimate.known.reset();
  estimate.draws.reset();
  if (const auto* known = json_coding::optionalMember(json, "known")) estimate.known = known->get<Known>();
  if (const auto* draws = json_coding::optionalMember(json, "draws")) {
    Estimate::Draws decoded;
    from_json(*draws, decoded);
    estimate.draws = std::move(decoded);
  }
}

}  // namespace qx
