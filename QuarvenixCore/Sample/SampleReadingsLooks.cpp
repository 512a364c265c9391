// The sample's made-up looked-at tokens, their prices, and the trader's body and behaviour
// readings around its trades.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Foundation/AssetID.h"
#include "Foundation/Permute.h"
#include "Foundation/Stats.h"
#include "Records/DayLog.h"
#include "Records/RoundTrip.h"
#include "Rules/TripSets.h"
#include "Sample/Sample.h"
#include "Sample/SampleDraws.h"
#include "Sample/SampleKept.h"

namespace qx {

namespace {

/// Where the made-up trader first sees tokens: a chat channel's web client, a social
/// network, and the token screener's site.
constexpr std::string_view kChatSite = "web.telegram.org";
constexpr std::string_view kSocialSite = "x.com";
constexpr std::string_view kScreenerSite = "dexscreener.com";

constexpr std::uint64_t kLooksSeed = 0x4C6F6F6B73;  // "Looks"
constexpr double kSessionGap = 7'200;

/// A whole number in [lo, hi) from one unit draw.
int wholeIn(SplitMix64& generator, int lo, int hi) {
  return lo + static_cast<int>(Stats::unit(generator) * (hi - lo));
}

/// Whether each counted trip's session (trips closer than two hours) lost money, by trip id;
/// `ids` holds the id of every counted trip at its place in `trips`. Trips of one id share
/// the last answer given for it.
std::unordered_map<std::string_view, bool> sessionLosses(const std::vector<RoundTrip>& trips,
                                                         const std::vector<std::string>& ids) {
  std::unordered_map<std::string_view, bool> out;
  const TripRefs counted = TripSets::countedClosedRefs(trips);
  out.reserve(counted.size());
  for (const auto& session : TripSets::sessionOrder(counted, kSessionGap)) {
    double result = 0;
    for (const std::size_t i : session) result += counted[i].realizedPnL();
    for (const std::size_t i : session) {
      out[ids[static_cast<std::size_t>(&counted[i] - trips.data())]] = result < 0;
    }
  }
  return out;
}

/// The origin of the trip of `id`, which lost (or broke even) or won; `text` as for
/// `sample_draws::seedOf`.
const Origin& originOf(std::string_view id, bool lost, std::string& text) {
  SplitMix64 generator(sample_draws::seedOf("origin.", id, text));
  const double u = Stats::unit(generator);
  // Made once: an origin's label is cut to its first characters by grapheme, which costs a
  // break iterator each time, and a review's looks ask for one per counted trade.
  static const Origin chat(Origin::Kind::site, std::string(kChatSite), "Copper Kettle Calls");
  static const Origin social(Origin::Kind::site, std::string(kSocialSite), "@tide_reader");
  static const Origin screener(Origin::Kind::site, std::string(kScreenerSite));
  if (u < (lost ? 0.55 : 0.15)) return chat;
  if (u < (lost ? 0.8 : 0.5)) return social;
  return screener;
}

}  // namespace

Origin Sample::origin(const RoundTrip& trip) {
  std::string text;
  return originOf(trip.id(), trip.realizedPnL() <= 0, text);
}

std::vector<Look> Sample::looks(const std::vector<RoundTrip>& trips) const { return keptLooks(trips).looks(); }

KeptLooks Sample::keptLooks(const std::vector<RoundTrip>& trips) const {
  SplitMix64 generator(kLooksSeed);
  // The tokens a pass can land on, ascending as text, each with its listing time, its
  // symbol and the openings of its trades. The curves, listing times and symbols are maps
  // of one order, so one walk pairs them up.
  struct Candidate {
    const std::string* key = nullptr;
    std::optional<Date> listedAt{};
    const std::string* symbol = nullptr;
    std::span<const Date> openedAt{};
  };
  std::vector<Candidate> candidates;
  candidates.reserve(curves.size());
  std::unordered_map<std::string_view, std::size_t> placeOf;
  placeOf.reserve(curves.size());
  auto listing = listed.begin();
  auto named = symbols.begin();
  for (const auto& [key, curve] : curves) {
    Candidate candidate{&key};
    while (listing != listed.end() && listing->first < key) ++listing;
    if (listing != listed.end() && listing->first == key) candidate.listedAt = listing->second;
    while (named != symbols.end() && named->first < key) ++named;
    if (named != symbols.end() && named->first == key) candidate.symbol = &named->second;
    placeOf.emplace(key, candidates.size());
    candidates.push_back(candidate);
  }
  // The openings of every candidate's trades side by side, each candidate's in the order
  // of the trips.
  std::vector<std::size_t> placeOfTrip(trips.size(), candidates.size());
  std::vector<std::size_t> firstOpening(candidates.size() + 1, 0);
  std::string priceKey;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    priceKey.clear();
    trips[i].asset.appendPriceKey(priceKey);
    if (const auto found = placeOf.find(priceKey); found != placeOf.end()) {
      placeOfTrip[i] = found->second;
      ++firstOpening[found->second + 1];
    }
  }
  std::partial_sum(firstOpening.begin(), firstOpening.end(), firstOpening.begin());
  std::vector<Date> openings(firstOpening.back());
  {
    std::vector<std::size_t> next(firstOpening.begin(), firstOpening.end() - 1);
    for (std::size_t i = 0; i < trips.size(); ++i) {
      if (placeOfTrip[i] < candidates.size()) openings[next[placeOfTrip[i]]++] = trips[i].openedAt;
    }
  }
  for (std::size_t p = 0; p < candidates.size(); ++p) {
    candidates[p].openedAt = std::span<const Date>(openings).subspan(firstOpening[p], firstOpening[p + 1] - firstOpening[p]);
  }

  // The looks are made as they are kept: each part is put in its table once, a token's
  // asset and symbol when its first look comes, and each look is its id and the places of
  // its parts.
  KeptLooks out;
  const std::uint32_t browsed = out.sources({Look::Source::browser});
  const std::uint32_t copied = out.sources({Look::Source::copied});
  std::vector<std::pair<const Origin*, std::uint32_t>> originPlaces;
  const auto originPlace = [&](const Origin& origin) {
    for (const auto& [made, place] : originPlaces) {
      if (made == &origin) return place;
    }
    originPlaces.emplace_back(&origin, out.origin(origin));
    return originPlaces.back().second;
  };
  constexpr std::uint32_t kNone = 0;  // no symbol, no origin
  constexpr std::uint32_t kUnplaced = std::numeric_limits<std::uint32_t>::max();
  // By candidate: the place of the asset of its trips' picks, and of its passes' asset and
  // symbol, once placed.
  std::vector<std::uint32_t> pickedAsset(candidates.size(), kUnplaced);
  std::vector<std::uint32_t> passedAsset(candidates.size(), kUnplaced);
  std::vector<std::uint32_t> passedSymbol(candidates.size(), kNone);
  std::unordered_map<std::string_view, std::uint32_t> symbolPlaces;
  const auto symbolPlace = [&](const std::string& symbol) {
    const auto [found, added] = symbolPlaces.try_emplace(symbol, kNone);
    if (added) found->second = out.symbol(symbol);
    return found->second;
  };

  const TripRefs counted = TripSets::countedClosedRefs(trips);
  // About nine passes in ten draw a shuffle of every candidate: with as many passes as
  // candidates or more, the draws that could draw again are found once, in about a quarter
  // of the candidates' count squared, rather than drawn pass by pass.
  sample_draws::FirstShuffled firstShuffled = counted.size() >= candidates.size()
                                                  ? sample_draws::FirstShuffled(candidates.size(), generator)
                                                  : sample_draws::FirstShuffled(candidates.size());
  std::string seedText;
  for (const auto& trip : counted) {
    const auto id = trip.id();
    const double a = Stats::uniform(generator, 0, 1);
    const double b = Stats::uniform(generator, 0, 1);
    const double lead = b == 1 ? 720 : (b * 11 + 1) * 60;
    const std::size_t place = placeOfTrip[static_cast<std::size_t>(&trip - trips.data())];
    std::uint32_t asset = place < candidates.size() ? pickedAsset[place] : kUnplaced;
    if (asset == kUnplaced) {
      asset = out.asset(trip.asset);
      if (place < candidates.size()) pickedAsset[place] = asset;
    }
    out.add("sample-pick-", id, trip.openedAt - lead, asset, a < 0.7 ? browsed : copied, symbolPlace(trip.symbol),
            originPlace(originOf(id, trip.realizedPnL() <= 0, seedText)));

    if (!(Stats::uniform(generator, 0, 1) < 0.9)) continue;
    const double d = Stats::uniform(generator, 0, 1);
    const double offset = d == 1 ? 10'800 : (d * 6 - 3) * 3'600;
    const Date pass = trip.openedAt + offset;
    if (pass >= day - 7'200) continue;
    // The first token of a shuffle of them listed well before the moment and not traded
    // within two hours of it.
    const auto found = firstShuffled(generator, [&](std::size_t position) {
      const Candidate& candidate = candidates[position];
      if (!candidate.listedAt || !(*candidate.listedAt < pass - 600)) return false;
      return std::none_of(candidate.openedAt.begin(), candidate.openedAt.end(),
                          [&](Date at) { return std::abs(at - pass) < 7'200; });
    });
    if (!found) continue;
    const Candidate& candidate = candidates[*found];
    const std::string& key = *candidate.key;
    const auto colon = key.find(':');
    if (colon == std::string::npos) continue;
    if (passedAsset[*found] == kUnplaced) {
      const Network network = key.starts_with("solana:") ? Network::solana() : Network::base();
      passedAsset[*found] = out.asset(AssetID::token(network, std::string_view(key).substr(colon + 1)));
      passedSymbol[*found] = candidate.symbol == nullptr ? kNone : symbolPlace(*candidate.symbol);
    }
    out.add("sample-pass-", id, pass, passedAsset[*found], browsed, passedSymbol[*found], kNone);
  }
  out.sortByTime();
  return out;
}

std::vector<PricePath::Sample> Sample::lookSamples(const Look& look, double window) const {
  std::vector<PricePath::Sample> out;
  const auto priceAt = prices(look.asset.priceKey());
  for (double offset = 0; offset <= window + 120; offset += 60) {
    const Date at = look.at + offset;
    if (const auto value = priceAt(at)) out.push_back({at, *value});
  }
  return out;
}

std::vector<Pulse> Sample::pulses(const std::vector<RoundTrip>& trips, const Calendar& calendar) const {
  return keptPulses(trips, calendar).pulses();
}

KeptPulses Sample::keptPulses(const std::vector<RoundTrip>& trips, const Calendar& calendar) const {
  struct Reading {
    double floor;
    double spread;
  };
  struct Table {
    double timeframes[4];
    Reading slippage, priorityFee, heartRate, hrv;
  };
  static constexpr Table kCalm{{300, 900, 3'600, 3'600}, {0.008, 0.012}, {0.8, 0.4}, {67, 9}, {50, 14}};
  static constexpr Table kHeated{{15, 60, 60, 300}, {0.04, 0.11}, {3.0, 5.0}, {82, 16}, {34, 10}};
  // Alive marks, looks, app and tab switches, the timeframe, slippage, fee, heart rates and
  // a day's first readings at their most.
  static constexpr std::size_t kMostPerTrip = 6 + 14 + 31 + 13 + 1 + 2 + 3 + 4;

  // Each trip's id is written once, for its session's answer and its generator's seed.
  std::vector<std::string> ids(trips.size());
  for (std::size_t i = 0; i < trips.size(); ++i) ids[i] = trips[i].id();
  const auto lost = sessionLosses(trips, ids);
  // The keys of the looked-at tokens, written once.
  static const std::array<std::string, 40> lookKeys = [] {
    std::array<std::string, 40> made;
    for (std::size_t k = 0; k < made.size(); ++k) made[k] = "sample:" + std::to_string(k);
    return made;
  }();
  // The pulses are made as they are kept, each key a number: none, the looked-at tokens'
  // keys, then the networks' ids as they come. They are sorted in that form, a few words
  // each, and made whole once, in their places.
  std::vector<std::optional<std::string>> keys{std::nullopt};
  keys.insert(keys.end(), lookKeys.begin(), lookKeys.end());
  const auto networkKey = [&](const std::string& network) {
    for (std::size_t k = 1 + lookKeys.size(); k < keys.size(); ++k) {
      if (*keys[k] == network) return static_cast<std::uint32_t>(k);
    }
    keys.emplace_back(network);
    return static_cast<std::uint32_t>(keys.size() - 1);
  };
  std::string seedText;
  std::set<std::string> daysSeen;
  std::map<Date, std::string> keyOfDay;
  std::vector<KeptPulses::Entry> out;
  out.reserve(trips.size() * kMostPerTrip);
  const auto add = [&](Date at, Pulse::Kind kind, double value, std::uint32_t key = 0) {
    out.push_back({at, value, kind, key});
  };
  for (std::size_t t = 0; t < trips.size(); ++t) {
    const RoundTrip& trip = trips[t];
    if (trip.basisFromTransfer || !(trip.openedAt < day)) continue;
    const std::string& id = ids[t];
    SplitMix64 generator(sample_draws::seedOf("pulse.", id, seedText));
    const auto draw = [&](const Reading& reading) { return Stats::unit(generator) * reading.spread + reading.floor; };
    const Date t0 = trip.openedAt;

    const auto session = lost.find(id);
    const bool tilted = session != lost.end() ? session->second : Stats::unit(generator) < 0.5;
    const double stress = tilted ? 0.85 : 0.15;
    const bool heated = stress > Stats::unit(generator);
    const Table& table = heated ? kHeated : kCalm;

    for (int k = 0; k <= 5; ++k) add(t0 + 30 - 300.0 * k, Pulse::Kind::alive, 1);
    for (int i = 0, n = heated ? wholeIn(generator, 8, 15) : wholeIn(generator, 2, 5); i < n; ++i) {
      const Date at = t0 - Stats::unit(generator) * 900;
      add(at, Pulse::Kind::look, 1, static_cast<std::uint32_t>(1 + generator.next() % lookKeys.size()));
    }
    for (int i = 0, n = heated ? wholeIn(generator, 15, 32) : wholeIn(generator, 3, 9); i < n; ++i) {
      const Date at = t0 - Stats::unit(generator) * 900;
      add(at, Pulse::Kind::appSwitch, Stats::unit(generator) < 0.7 ? 1 : 0);
    }
    for (int i = 0, n = heated ? wholeIn(generator, 6, 14) : wholeIn(generator, 0, 4); i < n; ++i) {
      add(t0 - Stats::unit(generator) * 900, Pulse::Kind::tabSwitch, 1);
    }
    const Date frameAt = t0 - 60 - Stats::unit(generator) * 540;
    const auto frame = static_cast<std::size_t>(Stats::unit(generator) * 3.99);
    add(frameAt, Pulse::Kind::timeframe, table.timeframes[frame]);
    const auto& network = trip.asset.network.id();
    const std::uint32_t onNetwork = networkKey(network);
    add(t0 - 5, Pulse::Kind::slippage, draw(table.slippage), onNetwork);
    add(t0 - 5, Pulse::Kind::priorityFee, draw(table.priorityFee) * (network == "solana" ? 0.00005 : 0.5), onNetwork);
    for (int k = 0; k < 3; ++k) add(t0 - 60 - 300.0 * k, Pulse::Kind::heartRate, draw(table.heartRate));

    const Date dayStart = calendar.startOfDay(t0);
    // A day's key is written once, when its first trip comes: trips of one local day share
    // its start.
    bool firstOfDay = false;
    if (std::isfinite(t0) && std::isfinite(dayStart)) {
      const auto [found, added] = keyOfDay.try_emplace(dayStart);
      if (added) {
        found->second = DayLog::key(t0, calendar);
        firstOfDay = daysSeen.insert(found->second).second;
      }
    } else {
      firstOfDay = daysSeen.insert(DayLog::key(t0, calendar)).second;
    }
    if (firstOfDay) {
      add(dayStart + 25'200, Pulse::Kind::restingHeartRate, 60 + 4 * Stats::unit(generator));
      for (const int hour : {6, 14, 22}) {
        const Date at = dayStart + hour * 3'600.0;
        if (at < t0 + 3'600) add(at, Pulse::Kind::hrv, draw(table.hrv));
      }
    }
  }
  std::erase_if(out, [&](const KeptPulses::Entry& pulse) { return !(pulse.at < day); });
  return KeptPulses(sample_draws::byTime(std::move(out)), std::move(keys));
}

Field::File Sample::field(const std::vector<Field::Ask>& asks) const {
  static constexpr int kEntries = 120;
  static constexpr int kSteps = 40;
  std::map<std::string, std::vector<Field::Entry>> entries;
  for (const auto& ask : asks) {
    auto& list = entries[ask.type];
    if (ask.windows.empty()) continue;  // a question without a window has no buys to make up
    SplitMix64 generator(Stats::seed("field." + ask.type));
    const bool young = ask.ageMax && *ask.ageMax <= 86'400;
    const double volatility = young ? 0.08 : 0.035;
    const double drift = young ? -0.01125 : -0.002;
    for (int k = 0; k < kEntries; ++k) {
      const auto& window = ask.windows[static_cast<std::size_t>(k) % ask.windows.size()];
      const double span = window.to - window.from;
      const auto length = span >= 2 ? static_cast<std::uint64_t>(span) : 1;
      const std::uint64_t offset = static_cast<std::uint64_t>(generator.index(static_cast<std::int64_t>(length)));
      Field::Entry entry;
      entry.token = "SampleField" + ask.letter + std::to_string(k);
      entry.at = window.from + static_cast<double>(offset);
      entry.points.push_back({0, 1});
      double c = 0;
      for (int a = 1; a <= kSteps; ++a) {
        c += sample_draws::normal(generator) * volatility + drift;
        entry.points.push_back({a * ask.horizon / kSteps, std::exp(c)});
      }
      list.push_back(std::move(entry));
    }
  }
  std::vector<std::string> addresses;
  for (const auto& wallet : wallets()) addresses.push_back(wallet.address);
  return Field::File(std::move(addresses), day, asks, std::move(entries));
}

}  // namespace qx
