#include "Records/Replay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "Foundation/Fmt.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/TripKeys.h"

namespace qx {
namespace {

using Json = nlohmann::json;

template <typename Case>
bool holds(const std::vector<Replay::Effect>& effects) {
  return std::any_of(effects.begin(), effects.end(), [](const Replay::Effect& e) { return std::holds_alternative<Case>(e); });
}

std::vector<Replay::Effect> withoutFloors(const std::vector<Replay::Effect>& effects) {
  std::vector<Replay::Effect> out;
  for (const auto& effect : effects)
    if (!std::holds_alternative<Replay::Floor>(effect)) out.push_back(effect);
  return out;
}

/// An amount as the sentences show it: zero without sign, "+" before a gain, "−" before a loss.
std::string amount(double usd) {
  if (std::abs(usd) < 0.005) return Fmt::zeroUSD();
  return usd > 0 ? "+" + Fmt::usd(usd) : Fmt::usd(usd);
}

std::string phrase(const RoundTrip& trip, const std::vector<Replay::Effect>& effects) {
  const double with = Replay::outcome(trip, effects);
  const std::string withText = amount(with);
  const std::string actualText = amount(trip.realizedPnL());
  // Translator: what a rule would have made of a trade, then what it made: "+$4.00, not −$40.00."
  if (holds<Replay::Skip>(effects)) return L10n("%@, not %@.", {withText, actualText});
  // Translator: the most a floor could have kept, then what the trade made: "up to −$20.00, not −$40.00."
  if (!trip.path && with != Replay::outcome(trip, withoutFloors(effects))) return L10n("up to %@, not %@.", {withText, actualText});
  // Translator: what an earlier sale would roughly have made, then what the trade made: "about +$4.00, not −$40.00."
  if (holds<Replay::ExitEarly>(effects) && !holds<Replay::ExitAt>(effects)) return L10n("about %@, not %@.", {withText, actualText});
  return L10n("%@, not %@.", {withText, actualText});
}

std::optional<std::size_t> caseNumber(std::string_view name) {
  static constexpr std::string_view names[] = {"skip", "exitEarly", "floor", "scale", "exitAt", "trimmed"};
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

void encodeEffect(Json& out, const Replay::Effect& effect) {
  out = std::visit(
      [](const auto& e) -> Json {
        using Case = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Case, Replay::Skip>) return Json{{"skip", Json::object()}};
        else if constexpr (std::is_same_v<Case, Replay::ExitEarly>) return Json{{"exitEarly", {{"_0", e.fraction}}}};
        else if constexpr (std::is_same_v<Case, Replay::Floor>) return Json{{"floor", {{"_0", e.usd}}}};
        else if constexpr (std::is_same_v<Case, Replay::Scale>) return Json{{"scale", {{"_0", e.factor}}}};
        else if constexpr (std::is_same_v<Case, Replay::ExitAt>) return Json{{"exitAt", {{"ret", e.ret}, {"time", json_coding::encodeDate(e.time)}}}};
        else return Json{{"trimmed", {{"gross", e.gross}, {"cost", e.cost}, {"fee", e.fee}}}};
      },
      effect);
}

}  // namespace

Replay Replay::make(const std::vector<std::pair<RoundTrip, Effect>>& pairs, std::optional<double> holdLimit,
                    std::optional<double> lossLimit) {
  Replay replay;
  for (const auto& [trip, effect] : pairs) replay.effects.emplace(trip.id(), effect);  // the first effect of a trip stays
  replay.holdLimit = holdLimit;
  replay.lossLimit = lossLimit;
  return replay;
}

double Replay::outcome(const RoundTrip& trip, const std::vector<Effect>& effects) {
  double gross = trip.realizedPnL() + trip.feeUSD;
  double cost = trip.costOfSold;
  double fee = trip.feeUSD;
  double floor = -std::numeric_limits<double>::infinity();
  double kept = 1;
  double size = 1;
  std::optional<ExitAt> exit;
  for (const Effect& effect : effects) {
    if (std::holds_alternative<Skip>(effect)) return 0;
    if (const auto* e = std::get_if<ExitEarly>(&effect)) kept = std::min(kept, e->fraction);
    if (const auto* e = std::get_if<Floor>(&effect)) floor = std::max(floor, e->usd);
    if (const auto* e = std::get_if<Scale>(&effect)) size = std::min(size, e->factor);
    if (const auto* e = std::get_if<ExitAt>(&effect); e && (!exit || e->time < exit->time)) exit = *e;
    if (const auto* e = std::get_if<Trimmed>(&effect)) {
      gross = e->gross;
      cost = e->cost;
      fee = e->fee;
    }
  }
  const double result = exit ? exit->ret * cost : kept * gross;
  // The floor is a loss on the trip as it was; carried over to the trimmed cost and fees.
  const double lowest = trip.costOfSold > 0 && std::isfinite(floor) ? (trip.feeUSD + floor) * cost / trip.costOfSold - fee : floor;
  return size * std::max(result - fee, lowest);
}

std::map<std::string, double> Replay::apply(const std::vector<Replay>& replays, const std::vector<RoundTrip>& trips) {
  return TripKeys::of(trips).apply(replays, trips);
}

double Replay::delta(const std::vector<Replay>& replays, const std::vector<RoundTrip>& trips) {
  const bool none = std::all_of(replays.begin(), replays.end(), [](const Replay& replay) { return replay.effects.empty(); });
  if (none) return 0;
  return TripKeys::of(trips).delta(replays, trips);
}

Replay::Change Replay::change(const RoundTrip& trip, const std::vector<Effect>& effects) {
  if (holds<Skip>(effects)) return Change::notBought;
  const bool soldEarly = std::any_of(effects.begin(), effects.end(), [](const Effect& e) {
    const auto* early = std::get_if<ExitEarly>(&e);
    return (early && early->fraction < 1) || std::holds_alternative<ExitAt>(e);
  });
  if (soldEarly) return Change::soldSooner;
  if (holds<Floor>(effects) && std::abs(outcome(trip, effects) - outcome(trip, withoutFloors(effects))) >= 0.005)
    return Change::soldSooner;
  if (holds<Trimmed>(effects)) return Change::fewerBuys;
  const bool smaller = std::any_of(effects.begin(), effects.end(), [](const Effect& e) {
    const auto* scale = std::get_if<Scale>(&e);
    return scale && scale->factor < 1;
  });
  return smaller ? Change::smaller : Change::none;
}

bool Replay::isUpperBound() const {
  return std::any_of(effects.begin(), effects.end(), [](const auto& entry) { return std::holds_alternative<Floor>(entry.second); });
}

std::string Replay::sentence(const Effect& effect, const RoundTrip& trip) {
  const std::string result = phrase(trip, {effect});
  return std::visit(
      [&](const auto& e) -> std::string {
        using Case = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Case, ExitEarly>) {
          const double hold = trip.closedAt ? *trip.closedAt - trip.openedAt : 0;
          // Translator: an earlier sale and what it would have made: "sold after 2 hours: about +$4.00, not −$40.00."
          return L10n("sold after %@: %@", {Fmt::duration(e.fraction * hold), result});
        } else if constexpr (std::is_same_v<Case, Floor>) {
          const double level = trip.costOfSold > 0 ? (e.usd + trip.feeUSD) / trip.costOfSold : 0;
          // Translator: a stop and what it would have made: "sold at −15%: −$77.00, not −$202."
          return L10n("sold at %@: %@", {Fmt::pct(level, true), result});
        } else if constexpr (std::is_same_v<Case, Scale>) {
          // Translator: a smaller position and what it would have made: "a $50.00 position, not $100: −$20.00, not −$40.00."
          return L10n("a %@ position, not %@: %@", {Fmt::usd(e.factor * trip.invested), Fmt::usd(trip.invested), result});
        } else if constexpr (std::is_same_v<Case, ExitAt>) {
          // Translator: a sale at a price move and what it would have made: "sold after 3 hours at +40%: +$40.00, not −$10.00."
          return L10n("sold after %@ at %@: %@", {Fmt::duration(e.time - trip.openedAt), Fmt::pct(e.ret, true), result});
        } else if constexpr (std::is_same_v<Case, Trimmed>) {
          // Translator: a trade without the buys that averaged down: "without averaging down: −$20.00, not −$60.00."
          return L10n("without averaging down: %@", {result});
        } else {
          // Translator: a buy the rule would have stopped: "not opened: $0, not −$40.00."
          return L10n("not opened: %@", {result});
        }
      },
      effect);
}

std::string Replay::together(const std::vector<Effect>& effects, const RoundTrip& trip) {
  // Translator: what several rules together would have made of a trade: "Together: +$4.00, not −$40.00."
  return L10n("Together: %@", {phrase(trip, effects)});
}

std::string_view toString(Replay::Change change) {
  switch (change) {
    case Replay::Change::notBought: return "notBought";
    case Replay::Change::soldSooner: return "soldSooner";
    case Replay::Change::fewerBuys: return "fewerBuys";
    case Replay::Change::smaller: return "smaller";
    case Replay::Change::none: return "none";
  }
  return "none";
}

std::optional<Replay::Change> replayChangeFromString(std::string_view text) {
  for (auto change : {Replay::Change::notBought, Replay::Change::soldSooner, Replay::Change::fewerBuys, Replay::Change::smaller,
                      Replay::Change::none})
    if (toString(change) == text) return change;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Replay::Effect& effect) {
  Json built;
  encodeEffect(built, effect);
  json_coding::assignFinite(j, std::move(built));
}

void from_json(const nlohmann::json& j, Replay::Effect& effect) {
  json_coding::requireObject(j, "effect");
  std::optional<std::size_t> found;
  std::string name;
  int count = 0;
  for (const auto& item : j.items())
    if (auto number = caseNumber(item.key())) {
      found = number;
      name = item.key();
      ++count;
    }
  if (count != 1) throw DecodingError(DecodingError::Case::typeMismatch, "Invalid number of keys found, expected one.");
  const Json& payload = j.at(name);
  json_coding::requireObject(payload, name);
  switch (*found) {
    case 0: effect = Replay::Skip{}; break;
    case 1: effect = Replay::ExitEarly{json_coding::number(payload, "_0")}; break;
    case 2: effect = Replay::Floor{json_coding::number(payload, "_0")}; break;
    case 3: effect = Replay::Scale{json_coding::number(payload, "_0")}; break;
    case 4: effect = Replay::ExitAt{json_coding::number(payload, "ret"), json_coding::date(payload, "time")}; break;
    default:
      effect = Replay::Trimmed{json_coding::number(payload, "gross"), json_coding::number(payload, "cost"), json_coding::number(payload, "fee")};
  }
}

void to_json(nlohmann::json& j, const Replay& replay) {
  Json effects = Json::object();
  for (const auto& [key, effect] : replay.effects) encodeEffect(effects[key], effect);
  Json built{{"effects", std::move(effects)}};
  if (replay.holdLimit) built["holdLimit"] = *replay.holdLimit;
  if (replay.lossLimit) built["lossLimit"] = *replay.lossLimit;
  json_coding::assignFinite(j, std::move(built));
}

void from_json(const nlohmann::json& j, Replay& replay) {
  const Json& effects = json_coding::member(j, "effects");
  json_coding::requireObject(effects, "effects");
  Replay out;
  for (const auto& item : effects.items()) out.effects.emplace(item.key(), item.value().get<Replay::Effect>());
  out.holdLimit = json_coding::optionalNumber(j, "holdLimit");
  out.lossLimit = json_coding::optionalNumber(j, "lossLimit");
  replay = std::move(out);
}

}  // namespace qx

std::size_t std::hash<qx::Replay>::operator()(const qx::Replay& replay) const noexcept {
  std::size_t state = 0;
  auto mix = [&](std::size_t value) { state ^= value + 0x9e3779b97f4a7c15ULL + (state << 6) + (state >> 2); };
  auto number = [&](double value) { mix(std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value))); };
  for (const auto& [key, effect] : replay.effects) {
    mix(std::hash<std::string>{}(key));
    mix(effect.index());
    std::visit(
        [&](const auto& e) {
          using Case = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<Case, qx::Replay::ExitEarly>) number(e.fraction);
          else if constexpr (std::is_same_v<Case, qx::Replay::Floor>) number(e.usd);
          else if constexpr (std::is_same_v<Case, qx::Replay::Scale>) number(e.factor);
          else if constexpr (std::is_same_v<Case, qx::Replay::ExitAt>) number(e.ret), number(e.time);
          else if constexpr (std::is_same_v<Case, qx::Replay::Trimmed>) number(e.gross), number(e.cost), number(e.fee);
        },
        effect);
  }
  mix(replay.holdLimit ? std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(*replay.holdLimit == 0 ? 0.0 : *replay.holdLimit)) : 1);
  mix(replay.lossLimit ? std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(*replay.lossLimit == 0 ? 0.0 : *replay.lossLimit)) : 2);
  return state;
}
