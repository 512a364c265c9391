/*
 * Reads a Solana transaction into a GateRequest, either from its bytes alone (solanaRequest) or
 * with a node's help (readSolana). readSolana first resolves the lookup tables, because account
 * indexes past the static keys mean nothing without them, and then reads the instructions. Next it
 * fetches the written accounts as they are now and as a simulation leaves them, and compares the
 * two for each signer. A swap seen in those balances replaces the instructions' reading; if a step
 * on the node fails, that reading stands.
 */
#include "VaultSolana/RequestReader.h"

#include <cmath>
#include <exception>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "Ledger/SolanaIntent.h"
#include "Solana/SolanaJsonRead.h"
#include "Solana/SolanaSource.h"
#include "Solana/SolanaWire.h"

namespace qx::RequestReader {
namespace {

namespace sj = solanajson;

constexpr std::string_view kComputeBudget = "ComputeBudget111111111111111111111111111111";
constexpr double kLamports = 1'000'000'000;
/// Every quote other than the native coin is read with six decimals, whatever its mint says.
constexpr double kQuoteUnits = 1'000'000;
constexpr double kDefaultUnitLimit = 200'000;
// Balances are doubles, so a subtraction can leave a tiny remainder. One lamport is 1e-9 and still
// counts as a change.
constexpr double kNoChange = 1e-12;

// Goes from the last byte to the first, so the bytes 40 0d 03 00 give 0x00030d40, which is 200000.
// Eight bytes are the most that fit.
std::uint64_t littleEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// When the tables do not resolve each loaded key, only the static keys are returned. Indexes
// beyond them then fall outside the list, so users of the list must check the range.
std::vector<std::string> fullKeys(const SolanaMessage& message, const SolanaMessage::Tables& tables) {
  auto all = message.allKeys(tables);
  return all ? std::move(*all) : message.keys;
}

/// The lookup tables' address lists from their parsed account states; a state of another
/// shape is skipped.
SolanaMessage::Tables tablesFrom(const SolanaMessage& message, const std::vector<SolanaAccounts::AccountState>& states) {
  SolanaMessage::Tables tables;
  // States are matched to lookups by position, so they have to be in the order the tables were
  // asked for.
  for (std::size_t i = 0; i < message.lookups.size() && i < states.size(); ++i) {
    if (!states[i]) continue;
    const auto* info = sj::object(sj::object(sj::object(&*states[i], "data"), "parsed"), "info");
    const auto* addresses = sj::array(info, "addresses");
    if (addresses == nullptr) continue;
    std::vector<std::string> list;
    bool texts = true;
    for (const auto& address : *addresses) {
      if (!address.is_string()) {
        texts = false;
        break;
      }
      list.push_back(address.get<std::string>());
    }
    // A list with even one entry that is not text is dropped whole, since a gap would shift the
    // indexes of the addresses after it.
    if (texts) tables[message.lookups[i].table] = std::move(list);
  }
  return tables;
}

// Turns an exception into an empty optional, so that each caller can decide what a missing answer
// means. It also keeps a failed simulation from throwing out of its thread, which would end the
// program.
template <typename Call>
auto answerOf(Call&& call) -> std::optional<decltype(call())> {
  try {
    return call();
  } catch (const std::exception&) {
    // A node that fails or times out gave no answer; the step that needed it is skipped.
    return std::nullopt;
  }
}

/// What a decoded message's instructions ask for; `accounts` are its keys with the lookup
/// tables' addresses resolved.
std::optional<GateRequest> requestOf(const SolanaMessage& message, const SolanaMessage::Tables& tables,
                                     const std::vector<std::string>& accounts) {
  const auto parsed = message.asParsed(tables);
  if (!parsed || message.keys.empty()) return std::nullopt;

  const Network solana = Network::solana();
  const OrderIntent intent = SolanaIntent::readRequest(*parsed, message.keys.front(), solana);
  GateRequest request;
  request.side = intent.side;
  request.slippage = intent.slippage;
  if (intent.token) request.asset = AssetID::token(solana, *intent.token);
  if (intent.cashAmount) {
    // An amount without a named quote is in the native coin: 1,500,000,000 lamports become 1.5.
    // With a quote, 1,500,000 units become 1.5.
    const AssetID cash = intent.quote ? AssetID::token(solana, *intent.quote) : AssetID::native(solana);
    request.cashAsset = cash;
    request.cash = *intent.cashAmount / (cash.isNative() ? kLamports : kQuoteUnits);
  }
  request.priorityFee = priorityFee(message, accounts);
  return request;
}

}  // namespace

// The fee in whole coins, not lamports. Version 1 messages carry it themselves; for the others it
// is worked out from the compute budget instructions, and without a unit price there is none.
std::optional<double> priorityFee(const SolanaMessage& message, const std::vector<std::string>& accounts) {
  if (message.version == 1) {
    const auto lamports = message.priorityLamports();
    if (!lamports) return std::nullopt;
    return *lamports / kLamports;
  }
  double limit = kDefaultUnitLimit;
  std::optional<double> price;
  for (const auto& instruction : message.instructions) {
    // The index comes from the transaction and the key list may lack loaded keys, so both ends are
    // checked before it is used.
    if (instruction.program < 0 || static_cast<std::size_t>(instruction.program) >= accounts.size()) continue;
    if (accounts[static_cast<std::size_t>(instruction.program)] != kComputeBudget || instruction.data.empty()) continue;
    const auto& data = instruction.data;
    // The first byte tells the instruction: 2 is a unit limit in 4 bytes, 3 a unit price in 8. If
    // one occurs twice, the later one counts.
    if (data[0] == 2 && data.size() >= 5) limit = static_cast<double>(littleEndian(std::span(data).subspan(1, 4)));
    if (data[0] == 3 && data.size() >= 9) price = static_cast<double>(littleEndian(std::span(data).subspan(1, 8)));
  }
  if (!price) return std::nullopt;
  // The price is in micro-lamports per unit. A limit of 200,000 at a price of 5,000 makes 1e9
  // micro-lamports, which is 1,000 lamports or 0.000001 of the coin.
  return limit * *price / 1'000'000 / kLamports;
}

// Asks no node: the caller passes the tables it has. The decoded message is returned along with
// the request, and is moved only after requestOf has finished with it.
std::optional<SolanaReading> solanaRequest(std::span<const std::uint8_t> transaction,
                                           const SolanaMessage::Tables& tables) {
  auto decoded = SolanaWire::transaction(transaction);
  if (!decoded) return std::nullopt;
  auto request = requestOf(decoded->message, tables, fullKeys(decoded->message, tables));
  if (!request) return std::nullopt;
  return SolanaReading{std::move(*request), std::move(decoded->message)};
}


// The accounts whose balances may change. Invoked programs are left out even if marked writable.
// The order of this list matters, because the node's states are matched to it by position.
std::vector<std::string> writtenAccounts(const SolanaMessage& message, const std::vector<std::string>& accounts) {
  std::set<std::string, std::less<>> programs;
  for (const auto& instruction : message.instructions) {
    if (instruction.program >= 0 && static_cast<std::size_t>(instruction.program) < accounts.size()) {
      programs.insert(accounts[static_cast<std::size_t>(instruction.program)]);
    }
  }
  std::vector<std::string> written;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    if (message.isWritable(static_cast<int>(i)) && !programs.contains(accounts[i])) written.push_back(accounts[i]);
  }
  return written;
}

// What one account state holds for the owner, in whole units. The owner's own address counts as
// the native coin; other accounts count only if they parse as a token account that names this
// owner.
std::optional<std::pair<AssetID, double>> accountBalance(const nlohmann::json& state, std::string_view address,
                                                         std::string_view owner) {
  const Network solana = Network::solana();
  if (address == owner) {
    if (const auto lamports = sj::number(&state, "lamports")) return std::pair{AssetID::native(solana), *lamports / kLamports};
  }
  const auto* info = sj::object(sj::object(sj::object(&state, "data"), "parsed"), "info");
  const auto* holder = sj::text(info, "owner");
  const auto* mint = sj::text(info, "mint");
  // The text amount already has the mint's decimals applied, so it is not divided again.
  const auto* amount = sj::text(sj::object(info, "tokenAmount"), "uiAmountString");
  if (holder == nullptr || *holder != owner || mint == nullptr || amount == nullptr) return std::nullopt;
  const auto value = sj::decimal(*amount);
  if (!value) return std::nullopt;
  return std::pair{AssetID::token(solana, *mint), *value};
}

// Sums the differences per asset over all the owner's accounts, so a move between two token
// accounts of the same mint cancels out.
Changes balanceChanges(std::string_view owner, const std::vector<std::string>& written,
                       const std::vector<SolanaAccounts::AccountState>& before,
                       const std::vector<SolanaAccounts::AccountState>& after) {
  Changes changes;
  // The node answers for a bounded number of accounts; one it left out is unknown, and
  // reading it as missing would count a balance as spent or received.
  const std::size_t known = std::min({written.size(), before.size(), after.size()});
  for (std::size_t c = 0; c < known; ++c) {
    const auto was = before[c] ? accountBalance(*before[c], written[c], owner) : std::nullopt;
    const auto now = after[c] ? accountBalance(*after[c], written[c], owner) : std::nullopt;
    if (now) {
      // An account that did not exist before counts from zero: a new token account holding 40 adds
      // 40, and one going from 100 to 75 adds -25.
      changes[now->first] += now->second - (was ? was->second : 0.0);
    } else if (was) {
      // The account is gone or no longer the owner's, so its whole earlier balance has left.
      changes[was->first] -= was->second;
    }
  }
  std::erase_if(changes, [](const auto& entry) { return std::fabs(entry.second) <= kNoChange; });
  return changes;
}

std::optional<GateRequest> readSolana(std::span<const std::uint8_t> transaction, const std::string& text,
                                      const SolanaSource& solana, const Deadline& deadline) {
  const auto decoded = SolanaWire::transaction(transaction);
  if (!decoded) return std::nullopt;
  const SolanaMessage& message = decoded->message;
  const SolanaAccounts node(solana);

  SolanaMessage::Tables tables;
  if (!message.lookups.empty()) {
    std::vector<std::string> addresses;
    for (const auto& lookup : message.lookups) addresses.push_back(lookup.table);
    const double timeout = deadline.timeout();
    if (auto states = answerOf([&] { return node.parsedAccounts(addresses, timeout); })) {
      tables = tablesFrom(message, *states);
    }
  }

  const auto accounts = fullKeys(message, tables);
  auto read = requestOf(message, tables, accounts);
  if (!read) return std::nullopt;
  GateRequest request = std::move(*read);
  const auto written = writtenAccounts(message, accounts);

  // The states before and the simulation run side by side under the same deadline.
  std::optional<SolanaAccounts::Simulation> simulation;
  // The thread writes to locals of this function by reference. They are declared before it, so
  // they outlive it even if an exception unwinds this scope, as a jthread joins when destroyed.
  std::jthread simulating([&](std::stop_token stop) {
    const double timeout = deadline.timeout();
    simulation = answerOf([&] { return node.simulate(text, written, timeout, stop); });
  });
  const double timeout = deadline.timeout();
  const auto before = answerOf([&] { return node.parsedAccounts(written, timeout); });
  // Without the states before there is nothing to compare, so the simulation is told to stop
  // instead of being waited out.
  if (!before) simulating.request_stop();
  // Only after the join may simulation be read, since the thread writes it without a lock.
  simulating.join();
  if (!before || !simulation || simulation->failed) return request;

  // Signers are the first keys of a message. The count comes from the transaction, so it is held
  // between 0 and the number of known keys.
  const auto signers = std::min(static_cast<std::size_t>(std::max(message.header.signers, 0)), accounts.size());
  for (std::size_t s = 0; s < signers; ++s) {
    // Signers are tried in order, the fee payer first, and the first whose balances form a swap
    // decides.
    const auto shape = swapShape(balanceChanges(accounts[s], written, *before, simulation->accounts));
    if (!shape) continue;
    request.side = shape->side;
    request.asset = shape->token;
    // Needs no scaling, unlike the instructions' amount, because accountBalance already gives
    // whole units.
    request.cash = shape->cash;
    request.cashAsset = shape->cashAsset;
    request.simulated = true;
    break;
  }
  return request;
}

}  // namespace qx::RequestReader
