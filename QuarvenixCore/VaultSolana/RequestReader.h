#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Records/GateRequest.h"
#include "Records/OrderIntent.h"
#include "Solana/SolanaAccounts.h"
#include "Solana/SolanaMessage.h"
#include "Sources/EVMNode.h"

namespace qx {

class SolanaSource;

/// Reads a transaction request that a browser wallet is about to have the trader sign (a
/// Solana wire transaction, or a list of EVM calls) into a `GateRequest`: first from the
/// instructions or the call data, then, where a node answers in time, from a simulation of
/// the trader's balance changes, which replaces what the instructions said. Stateless:
/// every read stands alone and any number may run at once. Nothing here throws: unreadable
/// input gives nothing, and a remote call that fails only skips the step that needed it.
namespace RequestReader {

/// The node of an EVM network, none when it has none. Called at most once per read.
using NodeLookup = std::function<std::optional<EVMNode>(const Network&)>;
/// The current US-dollar price of one whole unit; none when unknown. Called at most once
/// per read and not bounded by the read's budget.
using PriceLookup = std::function<std::optional<double>(const AssetID&)>;

/// Per-asset changes of one wallet: received positive, given up negative.
using Changes = std::map<AssetID, double>;

/// Bounds on what one read looks at.
inline constexpr std::size_t maxRequestBytes = 32'768;
inline constexpr std::size_t maxTransactionText = 5'464;
inline constexpr std::size_t maxCalls = 8;
inline constexpr std::size_t maxCallData = 20'000;
/// The shortest time-out any remote call gets, even after the deadline has passed.
inline constexpr double minimumTimeout = 0.05;

/// A read's deadline: every remote call gets the seconds left, never less than
/// `minimumTimeout`, so a spent budget still lets each call be made.
struct Deadline {
  std::chrono::steady_clock::time_point at{};
  static Deadline in(double seconds);
  double timeout() const;
};

/// The JSON request object's bytes to a gate request. None when the bytes are over
/// `maxRequestBytes`, not a JSON object, or hold neither a usable "tx" (base64 of a Solana
/// wire transaction, at most `maxTransactionText` characters) nor a usable "evm" object;
/// a request whose swap could not be told still gives a request (`isRead` false).
/// `budget` is the seconds the reader's own remote calls may take together.
std::optional<GateRequest> read(std::string_view request, const SolanaSource& solana, const NodeLookup& node,
                                const PriceLookup& price, double budget);

/// The two paths of a read, before the dollar value. The Solana path takes the decoded
/// "tx" bytes and the text as received; the EVM path the "evm" object.
std::optional<GateRequest> readSolana(std::span<const std::uint8_t> transaction, const std::string& text,
                                      const SolanaSource& solana, const Deadline& deadline);
std::optional<GateRequest> readEVM(const nlohmann::json& evm, const NodeLookup& node, const Deadline& deadline);

// ---- Shared steps ----------------------------------------------------------------------------

/// Whether an asset counts as cash: the network's own coin or one of its dollar tokens.
bool isCash(const AssetID& asset);

/// A swap read from one wallet's changes.
struct Shape {
  OrderIntent::Side side = OrderIntent::Side::buy;
  AssetID token{};
  double cash = 0;  ///< paid (buy) or received (sell), positive, in the changes' units
  AssetID cashAsset{};
  bool operator==(const Shape&) const = default;
};

/// Exactly one token and at least one cash asset, the cash asset with the largest absolute
/// change (the first in asset order on a tie) moving against the token; none otherwise.
std::optional<Shape> swapShape(const Changes& changes);

/// Fills `usd` from `cash`: equal for a stablecoin, times the price otherwise; absent
/// without cash or without a price.
void priceCash(GateRequest& request, const PriceLookup& price);

// ---- Solana -----------------------------------------------------------------------------------

struct SolanaReading {
  GateRequest request;
  SolanaMessage message;
};

/// What a Solana transaction's instructions ask for, given the lookup tables' contents:
/// side, token, cash (÷10^9 for the native coin, ÷10^6 for any other quote), slippage and
/// priority fee. None when the bytes are no transaction, a table or an index is missing, or
/// the message has no static keys.
std::optional<SolanaReading> solanaRequest(std::span<const std::uint8_t> transaction,
                                           const SolanaMessage::Tables& tables);

/// The priority fee in SOL a message offers: a version-1 message's configuration values,
/// otherwise its compute-budget unit price times its unit limit (200,000 when unset).
std::optional<double> priorityFee(const SolanaMessage& message, const std::vector<std::string>& accounts);

/// The accounts of a message that a simulation can change: writable and not a program.
std::vector<std::string> writtenAccounts(const SolanaMessage& message, const std::vector<std::string>& accounts);

/// An owner's balance in the parsed state of the account at `address`: its lamports when it
/// is the owner's own account, else the amount of a token account the owner holds (wrapped
/// SOL counting as the native coin). Whole units.
std::optional<std::pair<AssetID, double>> accountBalance(const nlohmann::json& state, std::string_view address,
                                                         std::string_view owner);

/// The owner's changes between the states before and after, position by position over the
/// written accounts; positions either answer does not cover are unknown and skipped.
/// Changes of at most 1e-12 are dropped.
Changes balanceChanges(std::string_view owner, const std::vector<std::string>& written,
                       const std::vector<SolanaAccounts::AccountState>& before,
                       const std::vector<SolanaAccounts::AccountState>& after);

// ---- EVM ----------------------------------------------------------------------------------------

/// Decimals of stablecoins by address (lower-case "0x" text, as the network lists it).
using Decimals = std::map<std::string, int, std::less<>>;

/// One entry of "calls": "to" an EVM address, "data" text of at most `maxCallData`
/// characters, "value" taken when it is text. None otherwise.
std::optional<EVMNode::Call> readCall(const nlohmann::json& call);

/// 18 for the native coin, the table's entry for a stablecoin, none otherwise.
std::optional<int> decimals(const AssetID& asset, const Decimals& table);

/// The first call whose data is a swap between cash and a token decides side, token and
/// cash (absent when the cash asset's decimals are unknown).
GateRequest evmRequest(const std::vector<EVMNode::Call>& calls, const Network& network, const Decimals& table);

/// The wallet's ERC-20 Transfer movements in the logs (native coin moves under the tracing
/// node's pseudo-address), in the tokens' smallest units; exact zeros dropped.
Changes transferChanges(std::string_view wallet, const std::vector<EVMNode::Log>& logs, const Network& network);

}  // namespace RequestReader
}  // namespace qx
