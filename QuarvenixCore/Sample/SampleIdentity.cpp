/*
 * Supplies the made-up trader's wallets and answers what a price key was worth at a given time. A
 * price read tries the two native coins first, whose price is a formula of the time, and otherwise
 * looks for a curve under the key; both ways the time is capped at `day`. The curves sit in an
 * ordered map with an index beside it, a number for each key and an iterator for each number,
 * which has to be kept in step with the map.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "Foundation/AssetID.h"
#include "Foundation/L10n.h"
#include "Sample/Sample.h"

namespace qx {

namespace {

Wallet sampleWallet(std::string_view address, const Network& network) {
  // Translator: The name of the made-up trader's wallets
  auto wallet = Wallet::create(address, L10n("Sample trader"), {network});
  // The sample cannot be shown without its wallets, and both addresses are fixed.
  if (!wallet) std::abort();
  return *wallet;
}

}  // namespace

const std::vector<Wallet>& Sample::wallets() {
  static const std::vector<Wallet> list{sampleWallet(kSolanaWallet, Network::solana()),
                                        sampleWallet(kBaseWallet, Network::base())};
  return list;
}

// A list holding just one of the two addresses, or one of them twice, still counts; an empty list
// does not.
bool Sample::isSample(const std::vector<Wallet>& list) {
  if (list.empty()) return false;
  return std::all_of(list.begin(), list.end(), [](const Wallet& wallet) {
    return wallet.address == kSolanaWallet || wallet.address == kBaseWallet;
  });
}

std::string_view Sample::walletAddress(const Network& network) {
  return network == Network::solana() ? kSolanaWallet : kBaseWallet;
}

std::optional<double> Sample::Curve::value(Date at) const {
  std::size_t from = 0;
  return value(at, from);
}

// `from` is a hint carried between reads: ascending reads move on from the last bracket, an
// earlier time starts again at 0.
std::optional<double> Sample::Curve::value(Date at, std::size_t& from) const {
  const std::size_t n = std::min(times.size(), logs.size());
  if (n == 0 || !(at >= times[0])) return std::nullopt;  // NaN has no price either
  if (at >= times[n - 1]) return std::exp(logs[n - 1]);
  // The bracket lo with times[lo] <= at < times[lo + 1], one for an ascending curve: a few
  // steps on from the last one, else a search over the rest.
  if (from + 1 >= n || !(times[from] <= at)) from = 0;
  // Here times[0] <= at < times[n - 1], so n is at least 2 and the walk stops by n - 2.
  for (int stepped = 0; !(at < times[from + 1]); ++stepped) {
    if (stepped == 4) {
      const double* after = std::upper_bound(times.data() + from + 1, times.data() + n - 1, at);
      from = static_cast<std::size_t>(after - times.data()) - 1;
      break;
    }
    ++from;
  }
  const std::size_t lo = from;
  const std::size_t hi = from + 1;
  // Straight in the logs, so halfway between prices 100 and 400 gives 200. The divisor is above
  // zero because times[lo] <= at < times[hi].
  return std::exp(logs[lo] + (at - times[lo]) * (logs[hi] - logs[lo]) / (times[hi] - times[lo]));
}

namespace {

const std::string& solanaCoinKey() {
  static const std::string key = AssetID::native(Network::solana()).priceKey();
  return key;
}
const std::string& baseCoinKey() {
  static const std::string key = AssetID::native(Network::base()).priceKey();
  return key;
}

}  // namespace

Sample::Curves& Sample::Curves::operator=(const Curves& other) {
  if (this != &other) {
    map_ = other.map_;
    // The places are iterators into this object's own map, so they are made anew rather than
    // copied from `other`.
    reindex();
  }
  return *this;
}

Sample::Curves& Sample::Curves::operator=(Curves&& other) {
  if (this != &other) {
    map_ = std::move(other.map_);
    reindex();
    other.clear();
  }
  return *this;
}

Sample::Curves::iterator Sample::Curves::find(std::string_view key) {
  const auto number = numbers_.find(key);
  return number ? places_[*number] : map_.end();
}

Sample::Curves::const_iterator Sample::Curves::find(std::string_view key) const {
  const auto number = numbers_.find(key);
  return number ? const_iterator(places_[*number]) : map_.end();
}

const Sample::Curve& Sample::Curves::at(std::string_view key) const {
  const auto number = numbers_.find(key);
  if (!number) throw std::out_of_range("no curve under the key");
  return places_[*number]->second;
}

Sample::Curve& Sample::Curves::operator[](std::string key) {
  const auto [place, added] = map_.try_emplace(std::move(key));
  if (added) {
    // The key's number is its index in `places_`, so numbering and appending must stay paired.
    numbers_.number(place->first);
    places_.push_back(place);
  }
  return place->second;
}

// A key held by both keeps its curve here, and the other's curve stays in `other`.
void Sample::Curves::merge(Curves& other) {
  // The nodes move from one tree to the other: both indexes are made again.
  map_.merge(other.map_);
  reindex();
  other.reindex();
}

void Sample::Curves::clear() {
  numbers_.reset(0);
  places_.clear();
  map_.clear();
}

void Sample::Curves::reindex() {
  numbers_.reset(map_.size());
  places_.clear();
  places_.reserve(map_.size());
  for (auto place = map_.begin(); place != map_.end(); ++place) {
    numbers_.number(place->first);
    places_.push_back(place);
  }
}

// Null means a native coin or an unknown key, so callers test for the coins themselves.
const Sample::Curve* Sample::curveOf(std::string_view priceKey) const {
  if (priceKey == solanaCoinKey() || priceKey == baseCoinKey()) return nullptr;
  const auto curve = curves.find(priceKey);
  return curve == curves.end() ? nullptr : &curve->second;
}

std::optional<double> Sample::price(std::string_view priceKey, Date at) const {
  // What `prices(priceKey)(at)` gives, with no function made for one read: the pool and
  // coin prices of a made-up trader ask here tens of thousands of times a review.
  if (priceKey == solanaCoinKey()) return nativePrice(std::min(day, at), 165, 0.7);
  if (priceKey == baseCoinKey()) return nativePrice(std::min(day, at), 3300, 2.3);
  const Curve* curve = curveOf(priceKey);
  if (curve == nullptr) return std::nullopt;
  return curve->value(std::min(day, at));
}

// The function holds `this` and a pointer to the curve, so the sample and that curve must outlive
// it.
std::function<std::optional<double>(Date)> Sample::prices(std::string_view priceKey) const {
  if (priceKey == solanaCoinKey()) return [this](Date at) { return std::optional(nativePrice(std::min(day, at), 165, 0.7)); };
  if (priceKey == baseCoinKey()) return [this](Date at) { return std::optional(nativePrice(std::min(day, at), 3300, 2.3)); };
  const Curve* curve = curveOf(priceKey);
  if (curve == nullptr) return [](Date) { return std::optional<double>(); };
  return [this, curve](Date at) { return curve->value(std::min(day, at)); };
}

Sample::PricesInOrder::PricesInOrder(const Sample& sample, std::string_view priceKey)
    : day_(sample.day), curve_(sample.curveOf(priceKey)) {
  if (curve_ == nullptr) other_ = sample.prices(priceKey);
}

// Three waves of 37, 8.5 and 1.3 days. Their sizes add up to 0.152, so a base of 165 stays between
// about 141.7 and 192.1.
double Sample::nativePrice(Date at, double base, double phase) {
  const double d = at / 86400 * 2 * std::numbers::pi;
  return base * std::exp(0.1 * std::sin(d / 37 + phase) + 0.04 * std::sin(2 * phase + d / 8.5) +
                         0.012 * std::sin(3 * phase + d / 1.3));
}

// The price move that leaves `ret` after slippage on both buy and sell: slip 0.01 and ret 0.2 need
// 1.01 × 1.2 / 0.99 − 1, about 0.224.
double Sample::Trade::move() const { return (1 + slip) * (1 + ret) / (1 - slip) - 1; }

}  // namespace qx
