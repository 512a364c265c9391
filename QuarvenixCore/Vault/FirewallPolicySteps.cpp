/*
 * Works out which changes bring a vault in line with a rule book. The longer steps derives the
 * wanted hash, caps and pause, picks the live queued policy out of the vault's state and hands
 * them to the shorter steps, which does the comparison. Tighter limits go out at once, while a new
 * hash or looser limits go through the queue. Wanted amounts move with the coin price, so
 * inRepriceBand tolerates small shortfalls. Deriving the hash also writes the book's file through
 * FirewallBooks::keep.
 */
#include "Vault/FirewallPolicySteps.h"

#include <algorithm>

#include "Standings/Standing.h"
#include "Vault/FirewallRPC.h"
#include "Vault/WideMath.h"

namespace qx::FirewallPolicy {
namespace {

bool isStopKind(RuleSpec::Case kind) {
  switch (kind) {
    case RuleSpec::Case::cooldown:
    case RuleSpec::Case::dailyStop:
    case RuleSpec::Case::tradingHours:
    case RuleSpec::Case::weekday:
    case RuleSpec::Case::sessionTrades:
    case RuleSpec::Case::sessionLength:
    case RuleSpec::Case::profitLock: return true;
    default: return false;
  }
}

// x × 10000 ≥ y × 9500 for a cap below the wanted one; exact in 256 bits, so no cap is too
// large to compare.
bool capInBand(UInt128 x, UInt128 y) {
  if (x >= y) return true;
  constexpr std::uint64_t kWhole = 10000;
  // Against a wanted cap of 100, a cap of 95 passes (950000 ≥ 950000) and 94 does not (940000).
  return WideMath::multiply(x, kWhole) >= WideMath::multiply(y, kWhole - static_cast<std::uint64_t>(repriceBandBps));
}

// The wanted limits at a price above zero. A rule amount no limit can hold (negative, not
// finite, 2^128 base units or more) fails the sync of this vault rather than leaving it as is
// without a word.
FirewallLimits wantedLimits(const Numbers& numbers, const ChainParameters& chain, double price) {
  auto out = limits(numbers, price, chain.decimals, chain.openCap);
  if (!out) throw FirewallFailure::failed("limits out of range");
  return *out;
}

std::vector<std::uint8_t> bytesOf(const std::array<std::uint8_t, 32>& hash) { return {hash.begin(), hash.end()}; }

}  // namespace

std::optional<Wanted> wanted(const Seals::RuleBook& book, const VaultNetwork& network, double price,
                             const FirewallBooks& books) {
  ChainParameters chain = parameters(network.chain);
  Numbers wantedNumbers = numbers(book.rules, chain.ruleNetwork);
  // Must come before wantedLimits, which throws when limits yields nothing, as it does for such a
  // price. The book is kept only after both, so neither outcome leaves a file behind.
  if (!(price > 0)) return std::nullopt;
  FirewallLimits wantedCaps = wantedLimits(wantedNumbers, chain, price);
  return Wanted{books.keep(book), wantedCaps, std::move(wantedNumbers)};
}

std::optional<Date> pause(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                          const Network& ruleNetwork, const std::optional<ManualStop>& manual,
                          const Calendar& calendar, Date now) {
  std::optional<Date> latest;
  auto offer = [&latest](Date until) { latest = latest ? std::max(*latest, until) : until; };
  if (manual && manual->holds(now)) offer(manual->until);
  for (const AdoptedRule& rule : applicable(rules, ruleNetwork)) {
    if (!isStopKind(rule.spec.kind())) continue;
    Standing standing = Standings::standing(rule, trips, calendar, now, manual);
    if (const auto* wait = std::get_if<Standing::Wait>(&standing.state)) offer(wait->until);
    if (const auto* stop = std::get_if<Standing::Stop>(&standing.state)) offer(stop->until);
  }
  if (!latest) return std::nullopt;
  // The cap is applied to the latest end, after all offers are in, so a long stop is shortened
  // rather than dropped.
  return std::min(*latest, now + longestPause);
}

bool inRepriceBand(const FirewallLimits& x, const FirewallLimits& y) {
  if (x.buysPerDay != y.buysPerDay || x.gap != y.gap || x.open != y.open || x.exitSlipBps != y.exitSlipBps) return false;
  return capInBand(x.perBuy, y.perBuy) && capInBand(x.perDay, y.perDay);
}

std::vector<Step> steps(const std::vector<std::uint8_t>& hash, const FirewallLimits& limits,
                        const std::optional<Date>& pausedUntil, const std::optional<FirewallState::Pending::Policy>& queued,
                        const std::vector<std::uint8_t>& wantedHash, const FirewallLimits& wanted,
                        const std::optional<Date>& pause) {
  std::vector<Step> out;
  // With equal hashes, a carried perBuy of 100 against a wanted 80 meets at 80: Tighten goes out
  // and nothing is queued. A carried 80 against a wanted 100 also meets at 80, which needs no
  // Tighten but lies outside the band, so the wanted limits are queued.
  FirewallLimits met = limits.meet(wanted);
  if (!limits.noLooserThan(wanted)) out.push_back({Step::Tighten{met}});
  bool inForce = wantedHash == hash && inRepriceBand(met, wanted);
  // The hash alone decides, so a price move does not queue the same book a second time while it
  // waits.
  bool alreadyQueued = queued && queued->hash == wantedHash;
  if (!inForce && !alreadyQueued) out.push_back({Step::Queue{wantedHash, wanted}});
  // Only a later end is sent, so a running pause is never shortened from here.
  if (pause && (!pausedUntil || *pause > *pausedUntil)) out.push_back({Step::Pause{*pause}});
  return out;
}

std::vector<Step> steps(const FirewallState& state, const Seals::RuleBook& book, const VaultNetwork& network,
                        double price, const FirewallBooks& books, const std::vector<RoundTrip>& trips,
                        const std::optional<ManualStop>& manual, Date now, const Calendar& calendar) {
  ChainParameters chain = parameters(network.chain);
  Numbers wantedNumbers = numbers(book.rules, chain.ruleNetwork);
  if (!(price > 0)) return {};
  FirewallLimits wantedCaps = wantedLimits(wantedNumbers, chain, price);
  std::vector<std::uint8_t> wantedHash = bytesOf(books.keep(book));
  std::optional<Date> wantedPause = pause(book.rules, trips, chain.ruleNetwork, manual, calendar, now);
  // Due and expiry times in the queue are judged by the chain's clock when the state has one, and
  // by the local clock otherwise.
  Date chainNow = state.chainTime.value_or(now);

  const FirewallState::Pending* queued = nullptr;
  for (const FirewallState::Pending& entry : state.pending)
    if (entry.kind == FirewallKind::policy && !(entry.expires() < chainNow)) {
      queued = &entry;
      break;
    }

  bool inForce = state.policyHash == wantedHash && inRepriceBand(state.limits.meet(wantedCaps), wantedCaps);
  // A due change is run only if it still carries the wanted book and the vault is not already in
  // line.
  if (queued && queued->policy && !(queued->eta > chainNow) && queued->policy->hash == wantedHash && !inForce) {
    std::vector<Step> out{{Step::RunQueued{}}};
    // Compares against the queued policy as if it had already run, with nothing left in the queue,
    // so these steps hold only after RunQueued and must follow it. A queued perBuy of 100 against
    // a wanted 80 gives RunQueued, then Tighten to 80.
    auto rest = steps(queued->policy->hash, queued->policy->limits, state.pausedUntil, std::nullopt, wantedHash,
                      wantedCaps, wantedPause);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }
  std::optional<FirewallState::Pending::Policy> queuedPolicy;
  if (queued) queuedPolicy = queued->policy;
  return steps(state.policyHash, state.limits, state.pausedUntil, queuedPolicy, wantedHash, wantedCaps, wantedPause);
}

}  // namespace qx::FirewallPolicy
