/*
 * Turns what the vault form holds and what a Safe read returned into lists, checked values and
 * finished sentences. A vault kind gives its networks, a network narrows the wallets to those that
 * list it, and draft joins the choices into a vault. Amounts go through typed before use, while
 * plans, raises and requests become text here. The comparison text rests on the verdict of
 * AllowanceVault::check. The functions keep no state between calls, so the caller passes in
 * everything, the current time included.
 */
#include "VaultViews/VaultPaneRules.h"

#include <charconv>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Display.h"

namespace qx::app::VaultPaneRules {

namespace {

/// The vault address as typed, without the spaces and tabs at either end.
std::string vaultAddressTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  // Blank input must leave here: substr with npos as its start would throw std::out_of_range.
  if (first == std::string::npos) return {};
  // The + 1 keeps the last character: in " 0xAB" followed by a tab, first is 1 and last is 4, so 4
  // characters are taken.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::vector<Network> networks(Vault::Kind kind) {
  if (kind == Vault::Kind::squads) return {Network::solana()};
  return VaultRequests::safeNetworks();
}

Network firstNetwork(Vault::Kind kind) {
  const auto list = networks(kind);
  // front() on an empty list is undefined, hence the fallback to Base.
  return list.empty() ? Network::base() : list.front();
}

// Prefers the first Safe network, in list order, on which the trader already has a wallet, so the
// wallet choice does not open empty when another network would fill it.
Network openingNetwork(const std::vector<Wallet>& all) {
  for (const auto& network : networks(Vault::Kind::safe)) {
    if (!wallets(all, network).empty()) return network;
  }
  return firstNetwork(Vault::Kind::safe);
}

std::vector<Wallet> wallets(const std::vector<Wallet>& all, const Network& network) {
  std::vector<Wallet> result;
  for (const auto& wallet : all) {
    for (const auto& read : wallet.networks) {
      if (read.id() == network.id()) {
        result.push_back(wallet);
        // One match is enough; without the break, a wallet listing the same network twice would
        // appear twice.
        break;
      }
    }
  }
  return result;
}

// An empty string means that no wallet reads this network.
std::string firstTrading(const std::vector<Wallet>& all, const Network& network) {
  const auto list = wallets(all, network);
  return list.empty() ? std::string() : list.front().address;
}

std::optional<Vault> draft(Vault::Kind kind, const std::string& address, const Network& network,
                           const std::string& trading) {
  return AllowanceVault::make(kind, vaultAddressTrimmed(address), network, trading);
}

// Drops every $ and comma, then the rest must be one whole number within the limits: "$1,250.50"
// is parsed as 1250.5, while "12x" and "12 " give none because the parse stops before the end.
// from_chars ignores the locale, so the decimal mark is always a point.
std::optional<double> typed(std::string_view wanted) {
  std::string digits;
  for (const char c : wanted) {
    if (c != '$' && c != ',') digits.push_back(c);
  }
  if (digits.empty()) return std::nullopt;
  double value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, std::chars_format::general);
  if (error != std::errc() || stop != end) return std::nullopt;
  // from_chars also accepts "nan" and "inf". NaN would pass both range comparisons, so the finite
  // test is needed.
  if (!std::isfinite(value) || value < AllowanceVault::least || value > AllowanceVault::most) return std::nullopt;
  return value;
}

std::string addWallet(const Network& network) {
  // The chosen network's name
  return L10n("Add a %@ wallet to Vornacle first. The vault gives its limit to one of your trading wallets.",
              {network.name()});
}

std::string planText(const std::optional<AllowanceVault::Plan>& plan) {
  if (!plan) return L10n("Vornacle cannot calculate a limit from your rules yet. Follow a daily stop, or enter a limit.");
  if (plan->fromRule) return L10n("Your daily stop gives a limit of %@ each day.", {Display::usd(plan->perDay)});
  return L10n("Your median losing day gives a limit of %@ each day. Follow a daily stop to set the limit from a rule.",
              {Display::usd(plan->perDay)});
}

std::optional<std::string> floatText(const std::optional<AllowanceVault::Plan>& plan) {
  if (!plan || !plan->floatUSD) return std::nullopt;
  return L10n("Your size cap and your position limit allow %@ in open positions. Keep that amount in the trading wallet.",
              {Display::usd(*plan->floatUSD)});
}

std::string limitText(double perDay) { return L10n("Limit set in Vornacle: %@ each day.", {Display::usd(perDay)}); }

// The start time comes from raiseWait but the sentence says 48 hours in words, so the two must
// change together.
std::string raiseText(const Vault::Raise& raise, const Calendar& calendar) {
  // The amount asked for, the day it was asked and the moment the increase starts
  return L10n("You requested %@ on %@. An increase starts 48 hours after the request, at %@.",
              {Display::usd(raise.to), Fmt::day(raise.askedAt, calendar),
               Fmt::dayTime(raise.askedAt + AllowanceVault::raiseWait, calendar)});
}

// The comparison is exact: a plan of 500 is offered with no limit or a limit of 400, but not with
// a limit of 500.
bool offersPlan(const std::optional<AllowanceVault::Plan>& plan, const std::optional<double>& limit) {
  return plan && (!limit || *limit != plan->perDay);
}

std::string todayText(const AllowanceVault::TopUps& ups) { return L10n("Today: %@.", {Display::usd(ups.today)}); }

// Inputs keep their order: position 1, name f and values a and b give "1. f(a, b)".
std::string callLine(std::size_t position, const VaultRequests::Call& call) {
  std::string values;
  for (const auto& input : call.inputs) values += (values.empty() ? "" : ", ") + input.value;
  return std::to_string(position) + ". " + call.name + "(" + values + ")";
}

std::string targetLine(const VaultRequests::Call& call) { return "\u2192 " + call.to; }

std::string comparison(const VaultRequests::SafeState& state, const Vault& vault, Date now) {
  using Case = AllowanceVault::Check::Case;
  const auto check =
      AllowanceVault::check(state.perDay, state.resetMinutes == VaultRequests::dayMinutes, vault, now);
  const std::string amount = Display::usd(check.amount);
  switch (check.kind) {
    case Case::otherPeriod:
      // Zero minutes means the allowance does not renew, so there is no period to print. Otherwise
      // minutes become seconds: 10080 gives 604800.
      if (state.resetMinutes != 0) {
        // The Safe's amount and its period
        return L10n("The Safe gives %@ each %@, not each day. This does not agree with your limit.",
                    {amount, Fmt::duration(static_cast<double>(state.resetMinutes) * 60)});
      }
      return L10n("The Safe gives %@ one time, not each day. This does not agree with your limit.", {amount});
    case Case::lower:
      return L10n("The Safe gives %@ each day. This is less than your limit.", {amount});
    case Case::raised:
      return L10n("The Safe gives %@ each day. This is more than your limit: the increase did not wait 48 hours.",
                  {amount});
    case Case::matches:
      // The Safe's daily amount, then what was used of it in this period
      return L10n("The Safe gives %@ each day. This agrees with your limit. Used in this period: %@.",
                  {Display::usd(state.perDay), Display::usd(state.spent)});
    // Leaves the switch, so the text below tells a missing allowance from a missing module.
    case Case::none:
      break;
  }
  if (state.enabled) return L10n("The Safe has no limit for your trading wallet.");
  return L10n("The Safe does not have the allowance module.");
}

std::string readFailure(const std::exception& error) {
  // The reason the read failed, in the reader's own words
  return L10n("Vornacle cannot read the Safe at this time. %@", {std::string(error.what())});
}

}  // namespace qx::app::VaultPaneRules
