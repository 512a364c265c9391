// The GeckoTerminal reader: each token trip's pool at entry and its candles, under the
// review's budget, with one request a second per store.

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>

#include "Foundation/DecimalText.h"
#include "Foundation/Http.h"
#include "Foundation/TextTrim.h"
#include "Paths/PricePaths.h"

namespace qx {
namespace {

constexpr std::string_view kNotFound = "not found";
constexpr std::string_view kNoPoolAtEntry = "no pool at entry";
constexpr std::string_view kRateLimit =
    "the GeckoTerminal rate limit stopped it. Vornacle tries again in the next report.";

/// A whole number of seconds from a date or a span, when it has one within reach.
std::optional<std::int64_t> wholeSeconds(double seconds) {
  const double whole = std::trunc(seconds);
  if (!std::isfinite(whole) || std::abs(whole) > 1e15) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

/// A request that got no connection to the origin at all: refused, a name that does not
/// resolve, or a machine that is offline. A second later the origin is no nearer. A time-out
/// or a dropped reply is not among them: that origin was there.
bool cannotReach(const TransportError& error) {
  return error.failure() == TransportFailure::cannotConnectToHost ||
         error.failure() == TransportFailure::cannotFindHost ||
         error.failure() == TransportFailure::notConnectedToInternet;
}

bool eligible(const RoundTrip& trip) {
  return !trip.asset.isNative() && PricePaths::geckoNetworks().contains(trip.asset.network.id()) &&
         PricePaths::acceptsGeckoAddress(trip.asset.address);
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& PricePaths::geckoNetworks() {
  static const std::map<std::string, std::string, std::less<>> table{
      {"ethereum", "eth"}, {"base", "base"}, {"arbitrum", "arbitrum"}, {"optimism", "optimism"},
      {"polygon", "polygon_pos"}, {"bsc", "bsc"}, {"avalanche", "avax"}, {"solana", "solana"},
  };
  return table;
}

bool PricePaths::acceptsGeckoAddress(std::string_view address) { return isPlainAddress(address); }

// ---- Replies into the store's values.

std::vector<PricePaths::Pool> PricePaths::geckoPools(std::span<const GeckoPool> objects, const AssetID& token) {
  const auto network = geckoNetworks().find(token.network.id());
  if (network == geckoNetworks().end()) return {};
  const std::string tokenID = network->second + "_" + token.address;
  std::vector<Pool> pools;
  for (const auto& object : objects) {
    // Pools that hold the token on their quote side are not its pools.
    if (AssetID::normalizedAddress(object.relationships.baseToken.data.id, token.network.family()) != tokenID) continue;
    if (!acceptsGeckoAddress(object.attributes.address)) continue;
    Pool pool;
    pool.address = object.attributes.address;
    if (object.attributes.poolCreatedAt) pool.created = parseIso8601(*object.attributes.poolCreatedAt);
    if (object.attributes.reserveInUsd) pool.liquidity = parseDecimalText(*object.attributes.reserveInUsd).value_or(0.0);
    pools.push_back(std::move(pool));
  }
  return pools;
}

std::vector<PricePath::Sample> PricePaths::candleSamples(const std::vector<std::vector<double>>& rows, double period) {
  std::vector<const std::vector<double>*> kept;
  for (const auto& row : rows) {
    if (row.size() < 5) continue;
    // A row with a number that is not finite has no place on a path.
    if (!std::isfinite(row[0]) || !std::isfinite(row[1]) || !std::isfinite(row[4]) || !std::isfinite(row[0] + period))
      continue;
    kept.push_back(&row);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto* a, const auto* b) { return (*a)[0] < (*b)[0]; });
  // The open marks a candle's start unless an earlier close already stands there.
  std::map<double, double> prices;
  for (const auto* row : kept) {
    prices.try_emplace((*row)[0], (*row)[1]);
    prices.insert_or_assign((*row)[0] + period, (*row)[4]);
  }
  std::vector<PricePath::Sample> samples;
  samples.reserve(prices.size());
  for (const auto& [time, price] : prices) samples.push_back({time, price});
  return samples;
}

std::vector<PricePaths::Window> PricePaths::windows(std::vector<RoundTrip> trips, int maxRows, double period) {
  std::stable_sort(trips.begin(), trips.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return a.openedAt < b.openedAt; });
  std::vector<Window> result;
  std::optional<Window> open;
  for (auto& trip : trips) {
    const Date spanStart = trip.openedAt - 2 * period;
    const Date spanEnd = trip.closedAt.value_or(trip.openedAt) + 2 * period;
    if (open) {
      const Date newEnd = std::max(open->end, spanEnd);
      if (static_cast<double>(maxRows - 1) > (newEnd - open->start) / period) {
        open->end = newEnd;
        open->trips.push_back(std::move(trip));
        continue;
      }
      result.push_back(std::move(*open));
    }
    open = Window{spanStart, spanEnd, period, {std::move(trip)}};
  }
  if (open) result.push_back(std::move(*open));
  return result;
}

std::vector<PricePath::Sample> PricePaths::clip(const std::vector<PricePath::Sample>& samples, const RoundTrip& trip,
                                                double period) {
  const Date from = trip.openedAt - 2 * period;
  const Date to = trip.closedAt.value_or(trip.openedAt) + 2 * period;
  std::vector<PricePath::Sample> kept;
  for (const auto& sample : samples) {
    if (sample.time >= from && sample.time <= to) kept.push_back(sample);
  }
  return kept;
}

std::optional<PricePaths::Pool> PricePaths::poolAtEntry(const PoolList& list, const RoundTrip& trip) {
  const Pool* best = nullptr;
  for (const auto& pool : list.pools) {
    if (pool.created && *pool.created > trip.openedAt) continue;
    if (best == nullptr || pool.liquidity > best->liquidity) best = &pool;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

// ---- Requests.

std::optional<std::string> PricePaths::networkURL(const Network& network) const {
  const auto id = geckoNetworks().find(network.id());
  if (id == geckoNetworks().end()) return std::nullopt;
  std::string_view origin = geckoOrigin_;
  while (origin.ends_with('/')) origin.remove_suffix(1);
  std::string url = std::string(origin) + "/api/v2/networks/" + urlEncode(id->second);
  if (!isHttpURL(url)) return std::nullopt;
  return url;
}

template <typename Record>
PricePaths::GeckoReply<Record> PricePaths::geckoGet(const std::string& url, double deadline) {
  using Reply = GeckoReply<Record>;
  bool retried = false;
  double next = 0;
  {
    std::lock_guard lock(mutex_);
    next = geckoNext_;
  }
  if (!(next < deadline)) return Reply::with(Reply::Case::limited);
  if (const double wait = next - monotonicNow(); wait > 0) sleeper_->sleep(wait);

  while (true) {
    double before = 0;
    double spaced = 0;
    {
      std::lock_guard lock(mutex_);
      before = geckoNext_;
      geckoNext_ = std::max(geckoNext_, monotonicNow() + kGeckoSpacing);
      spaced = geckoNext_;
    }
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = {{"User-Agent", "Vornacle/0.1"}, {"Accept", "application/json"}};
    request.timeoutSeconds = kGeckoTimeout;
    HttpResponse response;
    try {
      response = session_->send(request);
    } catch (const TransportError& error) {
      if (!cannotReach(error)) return Reply::with(Reply::Case::failed);
      // The request never reached GeckoTerminal, so it used none of its rate limit: the
      // spacing it took is given back, unless another request has moved it on since.
      std::lock_guard lock(mutex_);
      if (geckoNext_ == spaced) geckoNext_ = before;
      return Reply::with(Reply::Case::unreachable);
    } catch (const std::exception&) {
      return Reply::with(Reply::Case::failed);
    }
    if (response.status == 429) {
      // One wait of a minute per call, and only when it ends before the deadline.
      if (retried) return Reply::with(Reply::Case::limited);
      retried = true;
      const double retryAt = monotonicNow() + kRateLimitWait;
      if (!(retryAt < deadline)) return Reply::with(Reply::Case::limited);
      if (const double wait = retryAt - monotonicNow(); wait > 0) sleeper_->sleep(wait);
      continue;
    }
    if (response.status >= 400 && response.status <= 499) return Reply::with(Reply::Case::refused);
    // Any other status is judged by its body: a server error's page does not decode.
    auto decoded = Record::decode(response.body);
    if (!decoded) return Reply::with(Reply::Case::failed);
    return Reply::of(std::move(*decoded));
  }
}

PricePaths::GeckoReply<std::map<AssetID, std::vector<PricePaths::Pool>>> PricePaths::readTokens(
    const std::vector<AssetID>& assets, const Network& network, double deadline) {
  using Reply = GeckoReply<std::map<AssetID, std::vector<Pool>>>;
  const auto base = networkURL(network);
  if (!base) return Reply::with(Reply::Case::failed);
  std::string joined;
  for (const auto& asset : assets) {
    if (!acceptsGeckoAddress(asset.address)) continue;
    if (!joined.empty()) joined += ",";
    joined += urlEncode(asset.address);
  }
  if (joined.empty()) return Reply::of({});
  const auto reply = geckoGet<GeckoTokens>(*base + "/tokens/multi/" + joined + "?include=top_pools", deadline);
  if (reply.kind != GeckoOutcome::value) return Reply::with(reply.kind);

  std::unordered_map<std::string, const GeckoPool*> byID;
  if (reply.value->included) {
    for (const auto& pool : *reply.value->included) byID.insert_or_assign(pool.id, &pool);
  }
  std::map<AssetID, std::vector<Pool>> found;
  for (const auto& token : reply.value->data) {
    std::string address = AssetID::normalizedAddress(token.attributes.address, network.family());
    if (network.nativeAliases().contains(address)) address = std::string(AssetID::kNative);
    else if (!acceptsGeckoAddress(address)) continue;
    const AssetID asset{network, address};
    std::vector<GeckoPool> objects;
    for (const auto& ref : token.relationships.topPools.data) {
      if (const auto pool = byID.find(ref.id); pool != byID.end()) objects.push_back(*pool->second);
    }
    found.insert_or_assign(asset, geckoPools(objects, asset));
  }
  return Reply::of(std::move(found));
}

PricePaths::GeckoReply<std::vector<PricePaths::Pool>> PricePaths::readPoolList(const AssetID& asset, double deadline) {
  using Reply = GeckoReply<std::vector<Pool>>;
  const auto base = networkURL(asset.network);
  if (!base) return Reply::with(Reply::Case::failed);
  if (!acceptsGeckoAddress(asset.address)) return Reply::with(Reply::Case::refused);
  const auto reply = geckoGet<GeckoPools>(*base + "/tokens/" + urlEncode(asset.address) + "/pools?page=1", deadline);
  if (reply.kind != GeckoOutcome::value) return Reply::with(reply.kind);
  return Reply::of(geckoPools(reply.value->data, asset));
}

PricePaths::GeckoReply<std::vector<PricePath::Sample>> PricePaths::readCandles(const Window& window,
                                                                               const std::string& pool,
                                                                               double deadline) {
  using Reply = GeckoReply<std::vector<PricePath::Sample>>;
  if (window.trips.empty()) return Reply::with(Reply::Case::failed);
  const AssetID& token = window.trips.front().asset;
  const auto base = networkURL(token.network);
  if (!base) return Reply::with(Reply::Case::failed);
  if (!acceptsGeckoAddress(pool) || !acceptsGeckoAddress(token.address)) return Reply::with(Reply::Case::refused);

  // The timeframe and aggregate of the window's period.
  const auto p = wholeSeconds(window.period);
  const auto end = wholeSeconds(window.end);
  const double periods = std::ceil((window.end - window.start) / window.period);
  if (!p || *p <= 0 || !end || !std::isfinite(periods)) return Reply::with(Reply::Case::failed);
  std::string timeframe;
  std::int64_t aggregate = 0;
  if (*p % 86'400 == 0) {
    timeframe = "day";
    aggregate = *p / 86'400;
  } else if (*p % 3'600 == 0) {
    timeframe = "hour";
    aggregate = *p / 3'600;
  } else {
    timeframe = "minute";
    aggregate = *p / 60;
  }
  const auto limit = static_cast<std::int64_t>(std::clamp(periods + 2, 0.0, static_cast<double>(kMaxCandleRows)));

  const std::string url = withQuery(*base + "/pools/" + urlEncode(pool) + "/ohlcv/" + timeframe,
                                    {{"aggregate", std::to_string(aggregate)},
                                     {"before_timestamp", std::to_string(*end + *p)},
                                     {"limit", std::to_string(limit)},
                                     {"currency", "usd"},
                                     {"token", token.address}});
  const auto reply = geckoGet<GeckoCandles>(url, deadline);
  if (reply.kind != GeckoOutcome::value) return Reply::with(reply.kind);
  return Reply::of(candleSamples(reply.value->data.attributes.ohlcvList, window.period));
}

// ---- The reader.

std::map<std::string, PricePaths::GeckoResult> PricePaths::readGecko(const std::vector<RoundTrip>& trips,
                                                                     double budget,
                                                                     std::shared_ptr<const ReadStop> stop,
                                                                     const CountProgress& progress) {
  // 1. The run's state.
  std::map<std::string, GeckoResult> outcomes;
  bool limited = false;
  // GeckoTerminal could not be reached at all: every later request would fail the same way
  // at once, so the run asks nothing more and leaves the rest for the next review.
  bool unreachable = false;
  const double deadline = monotonicNow() + budget;
  const auto halted = [&] {
    if (unreachable) return true;
    if (limited || (stop && stop->stopped())) limited = true;
    return limited;
  };
  // What a trip whose turn comes after the run halted is left with.
  const auto untried = [&] {
    return GeckoResult::notReached(std::string(unreachable ? kAPISilent : kRateLimit));
  };
  const auto setAll = [&](const std::vector<const RoundTrip*>& group, const GeckoResult& outcome) {
    for (const RoundTrip* trip : group) outcomes.insert_or_assign(trip->id(), outcome);
  };
  // What a request that did not answer leaves to the trips it was about: a refusal is a
  // lasting miss, a failure or the limit a reason to read them again next time.
  const auto settle = [&](GeckoOutcome kind, const std::vector<const RoundTrip*>& group) {
    switch (kind) {
      case GeckoOutcome::refused:
        setAll(group, GeckoResult::missing(std::string(kNotFound)));
        break;
      case GeckoOutcome::limited:
        setAll(group, GeckoResult::notReached(std::string(kRateLimit)));
        limited = true;
        break;
      case GeckoOutcome::failed:
        setAll(group, GeckoResult::notReached(std::string(kAPISilent)));
        break;
      case GeckoOutcome::unreachable:
        setAll(group, GeckoResult::notReached(std::string(kAPISilent)));
        unreachable = true;
        break;
      case GeckoOutcome::value:
        break;
    }
  };

  // 2.–3. Eligible trips, their price keys in order of first appearance, and their groups.
  std::vector<std::string> keys;
  std::map<std::string, std::vector<const RoundTrip*>> groups;
  for (const auto& trip : trips) {
    if (!eligible(trip)) {
      outcomes.insert_or_assign(trip.id(), GeckoResult::missing(std::string(kNotFound)));
      continue;
    }
    const std::string key = trip.asset.priceKey();
    auto& group = groups[key];
    if (group.empty()) keys.push_back(key);
    group.push_back(&trip);
  }

  // 4. The tokens whose pool list is missing or older than one of their trips.
  std::map<std::string, std::pair<Network, std::vector<std::string>>> lookUp;
  {
    std::lock_guard lock(mutex_);
    for (const auto& key : keys) {
      const auto& group = groups.at(key);
      const auto held = pools_.find(key);
      const bool stale = held == pools_.end() || std::any_of(group.begin(), group.end(), [&](const RoundTrip* trip) {
                           return held->second.fetchedAt < trip->openedAt;
                         });
      if (!stale) continue;
      const Network& network = group.front()->asset.network;
      auto& [where, list] = lookUp.try_emplace(network.id(), network, std::vector<std::string>{}).first->second;
      list.push_back(key);
    }
  }

  // 5. Token look-ups, 30 tokens of one network to a request.
  for (const auto& [id, networkKeys] : lookUp) {
    const auto& [network, list] = networkKeys;
    for (std::size_t from = 0; from < list.size() && !halted(); from += kTokensPerRequest) {
      const std::vector<std::string> chunk(list.begin() + static_cast<std::ptrdiff_t>(from),
                                           list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), from + kTokensPerRequest)));
      std::vector<AssetID> assets;
      std::vector<const RoundTrip*> chunkTrips;
      for (const auto& key : chunk) {
        const auto& group = groups.at(key);
        assets.push_back(group.front()->asset);
        chunkTrips.insert(chunkTrips.end(), group.begin(), group.end());
      }
      const auto reply = readTokens(assets, network, deadline);
      if (reply.kind != GeckoOutcome::value) {
        settle(reply.kind, chunkTrips);
        continue;
      }
      const Date now = clock_->now();
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        const auto pools = reply.value->find(assets[i]);
        pools_.insert_or_assign(chunk[i], PoolList{now, pools == reply.value->end() ? std::vector<Pool>{} : pools->second, false});
        ++changes_;
      }
    }
    if (halted()) break;
  }

  // 6. Per token: its pools, then the candles of each pool.
  int done = 0;
  const auto countDone = [&](const std::vector<const RoundTrip*>& group) {
    for (const RoundTrip* trip : group) {
      const auto found = outcomes.find(trip->id());
      if (found == outcomes.end() || found->second.kind != GeckoResult::Case::notReached) ++done;
    }
    if (progress) progress(done);
  };
  for (const auto& key : keys) {
    const auto& group = groups.at(key);
    // 6.1 A token whose look-up did not succeed keeps that outcome.
    if (outcomes.contains(group.front()->id())) {
      countDone(group);
      continue;
    }
    // 6.2 Nothing more is asked once the run is limited, stopped or finds no way to the API.
    if (halted()) {
      setAll(group, untried());
      countDone(group);
      continue;
    }
    // 6.3 An incomplete list is completed once, when a trip finds no pool at entry in it.
    PoolList list;
    {
      std::lock_guard lock(mutex_);
      if (const auto held = pools_.find(key); held != pools_.end()) list = held->second;
    }
    if (!list.complete) {
      const bool lacking = std::any_of(group.begin(), group.end(),
                                       [&](const RoundTrip* trip) { return !poolAtEntry(list, *trip); });
      if (lacking) {
        const auto reply = readPoolList(group.front()->asset, deadline);
        if (reply.kind != GeckoOutcome::value) {
          settle(reply.kind, group);
          countDone(group);
          continue;
        }
        list = PoolList{clock_->now(), *reply.value, true};
        std::lock_guard lock(mutex_);
        pools_.insert_or_assign(key, list);
        ++changes_;
      }
    }

    // 6.4 Each trip's pool at entry; the trips of one pool go together, in order.
    std::vector<std::pair<std::string, std::vector<RoundTrip>>> byPool;
    for (const RoundTrip* trip : group) {
      const auto pool = poolAtEntry(list, *trip);
      if (!pool) {
        outcomes.insert_or_assign(trip->id(), GeckoResult::missing(std::string(list.pools.empty() ? kNotFound : kNoPoolAtEntry)));
        continue;
      }
      auto same = std::find_if(byPool.begin(), byPool.end(), [&](const auto& entry) { return entry.first == pool->address; });
      if (same == byPool.end()) same = byPool.insert(byPool.end(), {pool->address, {}});
      same->second.push_back(*trip);
    }

    // 6.5 One candle request per window of one pool and one sampling step.
    for (const auto& [address, poolTrips] : byPool) {
      std::map<double, std::vector<RoundTrip>> bySteps;
      for (const auto& trip : poolTrips) bySteps[sampleStep(*trip.closedAt - trip.openedAt)].push_back(trip);
      for (const auto& [step, stepTrips] : bySteps) {
        for (const auto& window : windows(stepTrips, kMaxCandleRows, step)) {
          std::vector<const RoundTrip*> windowTrips;
          for (const auto& trip : window.trips) windowTrips.push_back(&trip);
          if (halted()) {
            setAll(windowTrips, untried());
            continue;
          }
          const auto reply = readCandles(window, address, deadline);
          if (reply.kind != GeckoOutcome::value) {
            settle(reply.kind, windowTrips);
            continue;
          }
          for (const auto& trip : window.trips)
            outcomes.insert_or_assign(trip.id(), GeckoResult::found(clip(*reply.value, trip, step)));
        }
      }
    }
    // 6.6
    countDone(group);
  }
  return outcomes;
}

}  // namespace qx
