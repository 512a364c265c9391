/*
 * Builds and validates the vault record, moves its daily limit over time, and compares that limit
 * with the chain and with actual deposits. Records read back pass through the same construction as
 * new ones. A raise is stored as a request and becomes the limit only when due finds its wait
 * over, so changing or checking the limit settles the record through due first. Each operation
 * returns a new value and leaves its input as it was.
 */
#include "Vault/Allowance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "Foundation/AssetID.h"
#include "Foundation/Fmt.h"
#include "Rules/BadDays.h"
#include "Rules/TripSets.h"

namespace qx::AllowanceVault {
namespace {

bool kindFitsFamily(Vault::Kind kind, Network::Family family) {
  switch (kind) {
    case Vault::Kind::safe: return family == Network::Family::evm;
    case Vault::Kind::squads: return family == Network::Family::solana;
  }
  // Reached only by a kind outside the enumerators, such as a number cast from stored data; it
  // fits no family.
  return false;
}

}  // namespace

std::optional<Vault> make(Vault::Kind kind, const std::string& address, const Network& network,
                          const std::string& trading) {
  const Network::Family family = network.family();
  if (!Network::accepts(family, address) || !Network::accepts(family, trading)) return std::nullopt;
  if (!kindFitsFamily(kind, family)) return std::nullopt;
  Vault vault;
  vault.kind = kind;
  vault.address = AssetID::normalizedAddress(address, family);
  vault.network = network;
  vault.trading = AssetID::normalizedAddress(trading, family);
  // On EVM the same wallet typed in two letter cases is still one wallet.
  if (vault.address == vault.trading) return std::nullopt;
  return vault;
}

std::optional<Vault> checked(const Vault& stored) {
  auto vault = make(stored.kind, stored.address, stored.network, stored.trading);
  if (!vault) return std::nullopt;
  // A limit or raise no trader could have set (edited by hand, sent by a phone) is not kept:
  // the record reads as having none, and the trader sets it again.
  if (stored.limit && takes(*stored.limit)) {
    vault->limit = stored.limit;
    vault->limitSince = stored.limitSince;
  }
  // The raise is judged apart from the limit, so it can be kept even when the limit was dropped.
  if (stored.raise && takes(stored.raise->to)) vault->raise = stored.raise;
  return vault;
}

bool takes(double usd) { return std::isfinite(usd) && usd >= least && usd <= most; }

std::optional<Plan> plan(const std::vector<AdoptedRule>& adopted, const std::vector<RoundTrip>& trips,
                         const Calendar& calendar) {
  std::optional<double> dailyStop;
  std::optional<double> largestCap;
  std::optional<std::int64_t> positions;
  // Several stops combine to the smallest and several caps to the largest: stops of 200 and 150
  // give 150, caps of 500 and 800 give 800.
  for (const AdoptedRule& rule : adopted) {
    if (const auto* stop = rule.spec.as<RuleSpec::DailyStop>())
      dailyStop = dailyStop ? std::min(*dailyStop, stop->limit) : stop->limit;
    else if (const auto* cap = rule.spec.as<RuleSpec::SizeCap>())
      largestCap = largestCap ? std::max(*largestCap, cap->cap) : cap->cap;
    else if (const auto* open = rule.spec.as<RuleSpec::OpenLimit>())
      positions = open->positions;  // the last one in the list stands
  }
  Plan out;
  // Needs both rules: 3 positions with a cap of 800 give a float of 2,400. The float alone makes
  // no plan, since a daily amount must still be found below.
  if (largestCap && positions) out.floatUSD = static_cast<double>(*positions) * *largestCap;
  if (dailyStop) {
    out.perDay = *dailyStop;
    out.fromRule = true;
    return out;
  }
  const auto bad = typicalBadDay(TripSets::countedClosedSorted(trips), calendar);
  // Written as a negation so that NaN is refused along with zero and negative amounts.
  if (!bad || !(*bad > 0)) return std::nullopt;
  // Two significant digits, half away from zero.
  out.perDay = Fmt::niceUSD(*bad);
  out.fromRule = false;
  return out;
}

Vault due(const Vault& vault, Date now) {
  if (!vault.raise) return vault;
  const Date ends = vault.raise->askedAt + raiseWait;
  if (now < ends) return vault;
  Vault out = vault;
  out.limit = vault.raise->to;
  // Using the end of the wait makes the result the same however late this is called.
  out.limitSince = ends;
  out.raise.reset();
  return out;
}

Vault set(const Vault& vault, double usd, Date now) {
  // A due raise is applied first so that usd is compared with the limit in force. With a limit of
  // 100 and a due raise to 300, asking for 200 is a cut and applies at once.
  Vault out = due(vault, now);
  if (!takes(usd)) return out;
  // A first limit applies at once, like a cut. Either one drops a waiting raise, which would
  // otherwise lift the limit later.
  if (!out.limit || usd < *out.limit) {
    out.limit = usd;
    out.limitSince = now;
    out.raise.reset();
  } else if (usd == *out.limit) {
    // Asking for the current limit cancels a waiting raise and keeps limitSince.
    out.raise.reset();
  } else if (!out.raise || out.raise->to != usd) {
    // Asking for the same raise again keeps its first moment, so the wait does not restart.
    out.raise = Vault::Raise{usd, now};
  }
  return out;
}

Check check(std::optional<double> onChain, bool daily, const Vault& vault, Date now) {
  if (!onChain || !(*onChain > 0)) return {};
  const double amount = *onChain;
  if (!daily) return {Check::Case::otherPeriod, amount};
  const Vault settled = due(vault, now);
  // With no limit on record, a daily allowance above 0 counts as raised. With a limit of 100, 99
  // to 101 match, 101.5 is raised and 98 is lower.
  if (!settled.limit || amount > *settled.limit + tolerance) return {Check::Case::raised, amount};
  if (amount < *settled.limit - tolerance) return {Check::Case::lower, amount};
  return {Check::Case::matches, 0};
}

TopUps topUps(const std::vector<CashFlow>& flows, const Vault& vault, std::optional<double> perDay,
              const Calendar& calendar, Date now) {
  const Network::Family family = vault.network.family();
  // Keyed by the start of the day, so the reverse walk below gives the newest day first.
  std::map<Date, TopUps::Day> byDay;
  for (const CashFlow& flow : flows) {
    if (flow.kind != CashFlow::Kind::deposit || flow.network.family() != family) continue;
    // The address test is exact text, so the counterparty must be written in the same normalised
    // form as vault.address.
    if (!flow.counterparty || *flow.counterparty != vault.address || flow.time > now) continue;
    const Date day = calendar.startOfDay(flow.time);
    auto& entry = byDay[day];
    entry.day = day;
    entry.usd += flow.usd;
    entry.transfers += 1;
  }
  TopUps out;
  for (auto it = byDay.rbegin(); it != byDay.rend(); ++it) out.days.push_back(it->second);
  const Date today = calendar.startOfDay(now);
  for (const auto& day : out.days) {
    if (calendar.startOfDay(day.day) != today) continue;
    out.today = day.usd;
    break;
  }
  // Without a limit or its start date there is nothing to judge by; days and today are still
  // filled. limitSince is read as stored, with no due raise applied here.
  if (!perDay || !vault.limitSince) return out;
  // The day the current limit took effect is never over: part of it ran under the old one.
  const Date cutoff = calendar.startOfDay(*vault.limitSince);
  for (const auto& day : out.days)
    if (day.day > cutoff && day.usd > *perDay + tolerance) out.over.push_back(day);
  return out;
}

}  // namespace qx::AllowanceVault
