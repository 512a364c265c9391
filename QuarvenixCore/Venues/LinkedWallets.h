#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Foundation/Network.h"
#include "Foundation/Wallet.h"
#include "Records/CashFlow.h"
#include "Records/RoundTrip.h"
#include "Records/WalletSuggestion.h"
#include "Sources/EVMSource.h"

// The addresses outside the watched wallets that received the trader's positions or money,
// ranked, with contracts and program addresses left out.
namespace qx::LinkedWallets {

/// Whether an address holds contract code on a network; none when no answer came.
using ContractOracle = std::function<std::optional<bool>(const std::string& address, const Network& network)>;

/// Up to 3 addresses that closed positions were sent to, by the value sent.
std::vector<WalletSuggestion> byPositions(const std::vector<RoundTrip>& trips, const std::vector<Wallet>& wallets);
/// Up to 3 plain wallets that took at least 2 withdrawals or 100 USD, by the value taken.
std::vector<WalletSuggestion> byTransfers(const std::vector<CashFlow>& flows, const std::vector<Wallet>& wallets);
/// One entry per address, the evidence of both lists joined, by total value.
std::vector<WalletSuggestion> merged(const std::vector<WalletSuggestion>& positions,
                                     const std::vector<WalletSuggestion>& cash);

/// The entries that are neither contracts nor program addresses, in order. A Solana address
/// stays only when it is a key on the curve, without asking anyone; any other address is
/// asked about on each of its networks in turn and dropped at the first yes, and also when
/// an answer does not come, since an unchecked contract must not be offered as the
/// trader's wallet.
std::vector<WalletSuggestion> withoutContracts(const std::vector<WalletSuggestion>& list,
                                               const ContractOracle& isContract);
/// The same with the explorer's code check, one request after the other.
std::vector<WalletSuggestion> withoutContracts(const std::vector<WalletSuggestion>& list, const EVMSource& source,
                                               std::stop_token stop = {});

/// The position list after the contract checks.
std::vector<WalletSuggestion> suggestions(const std::vector<RoundTrip>& trips, const std::vector<Wallet>& wallets,
                                          const EVMSource& source, std::stop_token stop = {});

}  // namespace qx::LinkedWallets
