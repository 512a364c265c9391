#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Foundation/Wallet.h"
#include "Records/Vault.h"
#include "Vault/Allowance.h"
#include "Vault/VaultRequests.h"

namespace qx::app {

/// What the vault pane decides without drawing anything: which networks and wallets it
/// offers, the record a set-up form makes, the amount a limit text reads as, and every
/// sentence it shows. The allowance logic itself is the core's; these only choose and word.
namespace VaultPaneRules {

/// The networks a multisig of this kind can live on: the Safe networks of the allowance
/// module, or Solana alone for Squads.
std::vector<Network> networks(Vault::Kind kind);
/// The first of `networks(kind)`; Base when the list is empty.
Network firstNetwork(Vault::Kind kind);
/// The network the form opens on: the first Safe network one of the trader's wallets reads,
/// else the first Safe network.
Network openingNetwork(const std::vector<Wallet>& all);
/// The trader's wallets read on `network`, in their order.
std::vector<Wallet> wallets(const std::vector<Wallet>& all, const Network& network);
/// The address of the first of `wallets(all, network)`; empty when there is none.
std::string firstTrading(const std::vector<Wallet>& all, const Network& network);
/// The record the form makes: the address trimmed of spaces and tabs; none when the core
/// refuses it (wrong family, wrong network for the kind, the vault paying itself).
std::optional<Vault> draft(Vault::Kind kind, const std::string& address, const Network& network,
                           const std::string& trading);

/// The amount a limit text reads as: every "$" and "," dropped, the rest a decimal number
/// that is finite and within the core's bounds (1 to 10,000,000). Any other character, a
/// space included, gives none.
std::optional<double> typed(std::string_view wanted);

/// The warning in place of the wallet picker when no wallet reads the chosen network.
std::string addWallet(const Network& network);
/// The sentence of the suggested limit, or of there being none.
std::string planText(const std::optional<AllowanceVault::Plan>& plan);
/// The sentence of the float to keep in the trading wallet; none without one.
std::optional<std::string> floatText(const std::optional<AllowanceVault::Plan>& plan);
/// "Limit set in Vornacle: $200 each day."
std::string limitText(double perDay);
/// The pending increase: when it was asked and the moment it starts, 48 hours later.
std::string raiseText(const Vault::Raise& raise, const Calendar& calendar);
/// Whether the "Use" button is offered for the plan: only when it differs from the limit.
bool offersPlan(const std::optional<AllowanceVault::Plan>& plan, const std::optional<double>& limit);
/// "Today: $80."
std::string todayText(const AllowanceVault::TopUps& ups);

/// The first line of one Safe call: "1. enableModule(0x…)".
std::string callLine(std::size_t position, const VaultRequests::Call& call);
/// Its second line: "→ " and the target.
std::string targetLine(const VaultRequests::Call& call);
/// What the chain says against the vault's limit, as one sentence.
std::string comparison(const VaultRequests::SafeState& state, const Vault& vault, Date now);
/// The sentence of a failed read other than the address holding no Safe.
std::string readFailure(const std::exception& error);

/// The file name the save panel proposes.
inline constexpr std::string_view fileName = "quarvenix-allowance.json";

}  // namespace VaultPaneRules
}  // namespace qx::app
