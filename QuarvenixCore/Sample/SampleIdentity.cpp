#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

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
  const std::size_t n = std::min(times.size(), logs.size());
  if (n == 0 || !(at >= times[0])) return std::nullopt;  // NaN has no price either
  if (at >= times[n - 1]) return std::exp(logs[n - 1]);
  std::size_t lo = 0;
  std::size_t hi = n - 1;
  while (hi - lo >= 2) {
    const std::size_t mid = (lo + hi) / 2;
    if (at >= times[mid]) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return std::exp(logs[lo] + (at - times[lo]) * (logs[hi] - logs[lo]) / (times[hi] - times[lo]));
}

std::optional<double> Sample::price(std::string_view priceKey, Date at) const { return prices(priceKey)(at); }

std::function<std::optional<double>(Date)> Sample::prices(std::string_view priceKey) const {
  static const std::string solanaCoin = AssetID::native(Network::solana()).priceKey();
  static const std::string baseCoin = AssetID::native(Network::base()).priceKey();
  if (priceKey == solanaCoin) return [this](Date at) { return std::optional(nativePrice(std::min(day, at), 165, 0.7)); };
  if (priceKey == baseCoin) return [this](Date at) { return std::optional(nativePrice(std::min(day, at), 3300, 2.3)); };
  const auto curve = curves.find(std::string(priceKey));
  if (curve == curves.end()) return [](Date) { return std::optional<double>(); };
  return [this, found = &curve->second](Date at) { return found->value(std::min(day, at)); };
}

double Sample::nativePrice(Date at, double base, double phase) {
  const double d = at / 86400 * 2 * std::numbers::pi;
  return base * std::exp(0.1 * std::sin(d / 37 + phase) + 0.04 * std::sin(2 * phase + d / 8.5) +
                         0.012 * std::sin(3 * phase + d / 1.3));
}

double Sample::Trade::move() const { return (1 + slip) * (1 + ret) / (1 - slip) - 1; }

}  // namespace qx
