#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "Unwind/Unwind.h"
#include "Vault/ExitWindow.h"
#include "Vault/FirewallQuote.h"
#include "VaultEVM/FirewallEVM.h"

namespace qx::Unwind {
namespace {

using Bytes = std::vector<std::uint8_t>;

/// Hexadecimal with one optional leading "0x"; noPool when it does not read.
Bytes decodedAddress(const std::string& text) {
  auto bytes = bytesFromHex0x(text);
  if (!bytes) throw FirewallFailure::noPool();
  return *bytes;
}

/// One lock per vault address for the whole of an exit: the proceeds of a sale are the
/// change of the vault's cash from before to after it, which an overlapping exit of the same
/// vault would add to.
std::mutex& vaultExitLock(const std::string& vault) {
  static std::mutex tableLock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard guard(tableLock);
  auto& lock = locks[vault];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

/// The market each EVM position is read in, by vault and token: the factory pool that gives the
/// most for the vault's holding, where its sale would go, chosen afresh at every full reading.
/// A pool that took the buy and was emptied since, or one a stranger holds at a price with
/// nothing behind it, gives the holding little and is not read, so it cannot hide a fall.
std::mutex& readMarketsLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, FirewallEVMClient::Market>& readMarkets() {
  static std::map<std::string, FirewallEVMClient::Market> markets;
  return markets;
}

/// Thrown out of an attempt when the vault holds nothing of the token.
struct NothingHeld {};

/// A sale sent but not yet seen landed, with the vault's cash before it.
struct SaleInFlight {
  UInt128 quote = 0;
  UInt128 before = 0;
  bool sent = false;
};

// How long a sale that was sent but not seen landed is looked for before the next attempt.
constexpr int kPendingPolls = 20;
constexpr double kPendingPause = 0.5;

/// Whether a sent sale landed: true landed, false failed on chain, none still unknown.
std::optional<bool> saleOutcome(const FirewallHand& hand, const std::string& transaction) {
  if (const auto* evm = hand.asEVM()) {
    nlohmann::json receipt =
        evm->client.rpc.call("eth_getTransactionReceipt", nlohmann::json::array({transaction}), FirewallEVMClient::timeout);
    if (!receipt.is_object()) return std::nullopt;
    return receipt.contains("status") && receipt["status"] == "0x1";
  }
  const auto& solana = *hand.asSolana();
  nlohmann::json statuses = solana.client.rpc.call(
      "getSignatureStatuses", nlohmann::json::array({nlohmann::json::array({transaction})}), FirewallSolanaClient::timeout);
  if (!statuses.is_object() || !statuses.contains("value") || !statuses["value"].is_array() ||
      statuses["value"].empty() || !statuses["value"][0].is_object())
    return std::nullopt;
  const nlohmann::json& entry = statuses["value"][0];
  if (entry.contains("err") && !entry["err"].is_null()) return false;
  if (entry.contains("confirmationStatus") &&
      (entry["confirmationStatus"] == "confirmed" || entry["confirmationStatus"] == "finalized"))
    return true;
  return std::nullopt;
}

const Sleeper& sleeperOf(const FirewallHand& hand) {
  if (const auto* evm = hand.asEVM()) return *evm->client.sleeper;
  return *hand.asSolana()->client.sleeper;
}

/// The vault's cash: its wrapped coin on EVM, its lamports on Solana.
UInt128 vaultCash(const FirewallHand& hand) {
  if (const auto* evm = hand.asEVM()) {
    if (!evm->client.vault.evm) throw FirewallFailure::noPool();
    return evm->client.tokenBalance(decodedAddress(evm->client.vault.evm->weth), evm->client.vaultAddress());
  }
  const auto& solana = *hand.asSolana();
  return solana.client.balance(solana.client.vaultKey());
}

// How many minutes a Solana sale waits at most for the vault's floor to come down to the market:
// the vault's window, and two minutes more for the minute of the fall and the reading that
// opens the window after it.
constexpr int kSolanaWaits = static_cast<int>(FirewallSolana::watchSeconds / FirewallSolana::partSeconds) + 2;

/// The wait until just after the chain's next minute begins, so that every minute of the vault's
/// window gets its reading however long each round takes.
double untilNextMinute(const std::optional<Date>& now) {
  const auto part = static_cast<double>(FirewallSolana::partSeconds);
  if (!now) return part;
  return part - std::fmod(*now, part) + 1;
}

/// The least the keeper's sale of `held` may bring at the vault's readings now: its exit
/// slippage under the sale's value, or none while the readings do not cover the window.
std::optional<std::uint64_t> solanaFloor(const FirewallSolanaClient& client, const SolanaKey& mint, std::uint64_t held,
                                         std::uint16_t exitSlip, std::optional<Date>& now) {
  const auto watch = client.watch(mint);
  now = client.chainTime();
  const auto value = watch && now ? watch->value(held, *now) : std::nullopt;
  if (!value) return std::nullopt;
  return FirewallQuote::floor(*value, exitSlip);
}

/// The keeper's wait for a Solana sale: the keeper sells only through the market the vault
/// bought the token in, for no less than the vault's exit slippage under the most the sale
/// brings at the vault's readings of the last ten minutes. So it reads the market into the
/// vault, and after a fall (a price the old readings still stand above) again once a minute,
/// until those readings have left the window: at most the window and two minutes. Throws
/// NothingHeld when the vault holds none of the token.
void waitForSolanaFloor(const ArmedPosition& position, const FirewallHand::Solana& solana, const FirewallRoute& route) {
  auto mint = SolanaKey::fromText(position.token);
  if (!mint) throw FirewallFailure::noPool();
  const FirewallSolanaClient& client = solana.client;
  const FirewallSolana::Market found = client.keeperMarket(*mint);
  const std::uint64_t held = client.held(found);
  if (held == 0) throw NothingHeld{};
  if (client.isOwner(solana.signer->key())) return;
  const std::uint16_t exitSlip = client.state().limits.exitSlipBps;
  for (int wait = 0;; ++wait) {
    client.mark(*solana.signer, found, route);
    std::optional<Date> now;
    const auto least = solanaFloor(client, *mint, held, exitSlip, now);
    if (least && client.quoteSell(found, held) >= *least) return;
    // Past the window the sale is sent as it stands: the vault's refusal is the attempt's.
    if (wait >= kSolanaWaits || !client.sleeper->sleep(untilNextMinute(now))) return;
  }
}

/// One Solana attempt, once the vault's floor lets it through. Its minimum is never under that
/// floor: a fresh quote after a stranger moved the market does not lower it.
std::string sellSolana(const ArmedPosition& position, const FirewallHand::Solana& solana, std::uint16_t slip,
                       const FirewallRoute& route, SaleInFlight& flight) {
  waitForSolanaFloor(position, solana, route);
  auto mint = SolanaKey::fromText(position.token);
  if (!mint) throw FirewallFailure::noPool();
  const FirewallSolanaClient& client = solana.client;
  FirewallSolana::Market found = client.keeperMarket(*mint);
  const std::uint64_t held = client.held(found);
  if (held == 0) throw NothingHeld{};
  const std::uint64_t quote = client.quoteSell(found, held);
  std::optional<Date> now;
  const std::uint64_t least = client.isOwner(solana.signer->key())
                                  ? 0
                                  : solanaFloor(client, *mint, held, client.state().limits.exitSlipBps, now).value_or(0);
  flight.quote = quote;
  const std::uint64_t minOut = std::max(FirewallQuote::floor(quote, slip), least);
  const SolanaKey vault = client.vaultKey();
  flight.before = client.balance(vault);
  flight.sent = true;
  return client.submit({SolanaInstruction::computeLimit(FirewallSolanaClient::tradeComputeUnits),
                        FirewallSolana::exit(client.program(), vault, solana.signer->key(), found, held, minOut)},
                       *solana.signer, {}, FirewallSolanaClient::lookupTables(client.vault), route);
}

/// The token of an EVM position and the vault's address; noPool when they do not read.
struct EVMSale {
  Bytes token;
  FirewallEVMClient::Address vault{};
};
EVMSale evmSale(const ArmedPosition& position, const FirewallHand::EVM& evm) {
  EVMSale out{decodedAddress(position.token), evm.client.vaultAddress()};
  if (!position.pool) throw FirewallFailure::noPool();
  decodedAddress(*position.pool);
  if (!evm.client.vault.evm) throw FirewallFailure::noPool();
  return out;
}

/// The chain time from which an attempt may sell: on EVM the keeper's mark of the token serves
/// a sale once it is `ExitWindow::seconds` old, so a mark is taken when none serves (none, or
/// one whose slack is nearly spent) or when `afresh` (the last sale fell under the floor or the
/// minimum: the market moved within the window, so the next window starts now), and the sale
/// waits for it. On Solana the wait for the vault's floor happens here, and the sale goes at
/// once. None: sell at once. Throws NothingHeld when the vault holds none of the token, so
/// that nothing is marked for it.
std::optional<Date> saleFrom(const ArmedPosition& position, const FirewallHand& hand, const FirewallRoute& route,
                             bool afresh) {
  const auto* evm = hand.asEVM();
  if (!evm) {
    // Solana waits here, by its own readings, until the vault's floor admits the sale, and
    // then sells at once.
    waitForSolanaFloor(position, *hand.asSolana(), route);
    return std::nullopt;
  }
  const EVMSale sale = evmSale(position, *evm);
  if (evm->client.tokenBalance(sale.token, sale.vault) == 0) throw NothingHeld{};
  const bool owner = evm->client.isOwner(*evm->signer);
  std::optional<Date> at;
  try {
    at = evm->client.markedAt(sale.token, owner);
  } catch (const FirewallFailure& failure) {
    // A vault of the earlier contract has no marks to read, nor a quoter to name: its keeper's
    // sales are the ones a price moved for a block could rig, so the watch makes none.
    if (failure.kind() == FirewallFailure::Case::node || failure.kind() == FirewallFailure::Case::refused)
      if (!evm->client.namesQuoter()) throw FirewallFailure::failed(earlierContract);
    throw;
  }
  const Date now = evm->client.chainTime().value_or(Clock::system().now());
  if (afresh || !at || now > *at + ExitWindow::seconds + ExitWindow::slack - ExitWindow::margin) {
    evm->client.mark(*evm->signer, sale.token, route);
    at = evm->client.markedAt(sale.token, owner);
    if (!at) throw FirewallFailure::failed("the mark did not land");
  }
  return *at + ExitWindow::seconds;
}

/// Waits, on the hand's sleeper, until the chain's clock reaches `from`: the chain's clock,
/// since only a block at that time may sell. A chain whose clock stands still is waited for
/// twice the window at most; the sale then tells what the vault says.
void waitForChain(const FirewallHand& hand, Date from) {
  const auto& client = hand.asEVM()->client;
  const int most = static_cast<int>(2 * (ExitWindow::seconds + ExitWindow::slack) / ExitWindow::poll);
  for (int poll = 0; poll < most; ++poll) {
    const Date now = client.chainTime().value_or(Clock::system().now());
    if (now >= from) return;
    if (!client.sleeper->sleep(std::min(ExitWindow::poll, from - now))) return;
  }
}

/// One sale; returns its transaction. `flight` holds the quote and the cash before, and is
/// marked sent just before the transaction goes out.
std::string sell(const ArmedPosition& position, const FirewallHand& hand, std::uint16_t slip, const FirewallRoute& route,
                 SaleInFlight& flight) {
  if (const auto* evm = hand.asEVM()) {
    const EVMSale sale = evmSale(position, *evm);
    Bytes weth = decodedAddress(evm->client.vault.evm->weth);
    UInt128 held = evm->client.tokenBalance(sale.token, sale.vault);
    if (held == 0) throw NothingHeld{};
    // The minimum is the vault's own reference of the holding, from prices that stood since
    // the mark, never a quote of the pool as it stands after the mark; the sale goes through
    // the pool that reference comes from.
    const auto reference = evm->client.reference(sale.token, held, evm->client.isOwner(*evm->signer));
    flight.quote = reference.value;
    UInt128 minOut = FirewallQuote::floor(reference.value, slip);
    flight.before = evm->client.tokenBalance(weth, sale.vault);
    flight.sent = true;
    return evm->client.transact(
        *evm->signer, sale.vault,
        FirewallEVM::exit(sale.token, reference.market.venue, reference.market.pool, held, minOut), 0, route);
  }
  return sellSolana(position, *hand.asSolana(), slip, route, flight);
}

void landed(UnwindResult& result, const FirewallHand& hand, const SaleInFlight& flight, std::string transaction,
            const Clock& clock) {
  UInt128 after = vaultCash(hand);
  result.quote = static_cast<double>(flight.quote);
  result.got = after >= flight.before ? static_cast<double>(after - flight.before) : 0.0;
  result.transaction = std::move(transaction);
  result.landedAt = clock.now();
  result.failure.reset();
}

}  // namespace

FirewallSolana::Market market(const ArmedPosition& position, const FirewallSolanaClient& client) {
  auto mint = SolanaKey::fromText(position.token);
  if (!mint) throw FirewallFailure::noPool();
  std::optional<SolanaKey> pool;
  if (position.venue == Attestation::Venue::raydiumCpmm && position.pool) pool = SolanaKey::fromText(*position.pool);
  return client.market(*mint, pool);
}

bool keepWatch(const ArmedPosition& position, const FirewallHand& hand, std::optional<std::int64_t>& lastMinute) {
  const auto* solana = hand.asSolana();
  if (!solana) return false;
  try {
    auto mint = SolanaKey::fromText(position.token);
    if (!mint) return false;
    const FirewallSolanaClient& client = solana->client;
    // The app's own reading in each of the chain's minutes, whoever else read the market in it:
    // the vault keeps each minute's highest.
    const auto now = client.chainTime();
    if (!now) return false;
    const auto minute = static_cast<std::int64_t>(std::floor(*now / static_cast<double>(FirewallSolana::partSeconds)));
    if (lastMinute == minute) return false;
    const FirewallSolana::Market found = client.keeperMarket(*mint);
    if (client.held(found) == 0) return false;
    client.mark(*solana->signer, found, FirewallRoute::exit(hand.vault().network));
    lastMinute = minute;
    return true;
  } catch (const std::exception&) {
    // A missed reading is taken again at the next look; the exit reads for itself anyway.
    return false;
  }
}

UnwindReading read(const ArmedPosition& position, const FirewallHand& hand, bool holders, Date now) {
  if (const auto* evm = hand.asEVM()) {
    Bytes token = decodedAddress(position.token);
    if (!position.pool) throw FirewallFailure::noPool();
    FirewallEVMClient::Market market{position.venue, {}};
    const Bytes bought = decodedAddress(*position.pool);
    if (bought.size() != market.pool.size()) throw FirewallFailure::noPool();
    std::copy(bought.begin(), bought.end(), market.pool.begin());
    const std::string key = evm->client.vault.address + " " + position.token;
    if (holders) {
      const UInt128 held = evm->client.tokenBalance(token, evm->client.vaultAddress());
      if (held > 0) {
        try {
          const FirewallEVMClient::Market found = evm->client.salePool(token, held);
          std::lock_guard guard(readMarketsLock());
          readMarkets()[key] = found;
        } catch (const FirewallFailure&) {
          // No pool quotes the holding: the last one chosen, or the bought one, is read.
        }
      }
    }
    {
      std::lock_guard guard(readMarketsLock());
      if (auto kept = readMarkets().find(key); kept != readMarkets().end()) market = kept->second;
    }
    FirewallEVMClient::Spot spot = evm->client.spot(market.venue, market.pool, token);
    return UnwindReading{now, spot.price, spot.cash, std::nullopt, std::nullopt, market.venue};
  }
  const auto& client = hand.asSolana()->client;
  FirewallSolana::Market found = market(position, client);
  FirewallSolanaClient::Reserves reserves = client.reserves(found);
  if (reserves.token == 0) throw FirewallFailure::noPool();
  UnwindReading reading;
  reading.at = now;
  reading.price = static_cast<double>(reserves.cash) / static_cast<double>(reserves.token);
  reading.poolCash = static_cast<double>(client.marketExtraRead(found.venue, found.pool, found.extra, reserves.cash));
  if (holders) {
    reading.holders = client.largestAccounts(found);
    reading.creator = client.marketCreator(found);
  }
  reading.venue = found.venue;
  return reading;
}

ArmedPosition arm(const FirewallHand& hand, const std::string& token, const std::optional<std::string>& symbol,
                  const std::optional<std::string>& pool, Attestation::Venue venue, const std::vector<UnwindGuard>& guards,
                  Date now) {
  ArmedPosition provisional =
      ArmedPosition::make(UUID{}, hand.vault().address, token, symbol, pool, venue, now, UnwindReading{now}, {});
  UnwindReading entry = read(provisional, hand, true, now);
  std::vector<UnwindGuard> kept;
  for (const UnwindGuard& guard : guards) {
    if (guard.kind == UnwindGuard::Kind::holdersSold && !(entry.holders && *entry.holders > 0)) continue;
    if (guard.kind == UnwindGuard::Kind::creatorSold && !(entry.creator && *entry.creator > 0)) continue;
    kept.push_back(guard);
  }
  Attestation::Venue trades = entry.venue.value_or(venue);
  return ArmedPosition::make(UUID::random(), hand.vault().address, token, symbol, pool, trades, now, std::move(entry),
                             std::move(kept));
}

UnwindResult exit(const ArmedPosition& position, const FirewallHand& hand, const UnwindGuard& tripped,
                  const UnwindReading& reading, std::uint16_t slipBps, int tries, const Clock& clock) {
  UnwindResult result;
  result.position = position;
  result.guardTripped = tripped;
  result.trippedAt = reading.at;
  result.tripPrice = reading.price;

  // The sale and its pending look-up run under the vault's exit lock; the mark and the wait
  // for the window (on Solana, for the vault's floor) do not.
  std::unique_lock serial(vaultExitLock(hand.vault().address), std::defer_lock);
  const FirewallRoute route = FirewallRoute::exit(hand.vault().network);
  std::optional<std::pair<std::string, SaleInFlight>> pending;
  // A sale under the vault's floor or its minimum: the market moved within the window (a fall
  // still going on, or a trade against the sale), and the next attempt marks anew.
  bool afresh = false;
  for (int attempt = 1; attempt <= tries; ++attempt) {
    result.tries = attempt;
    if (!serial.owns_lock()) serial.lock();
    try {
      // A sale sent before and not seen landed may land yet: look for it before selling again.
      if (pending) {
        auto [transaction, flight] = *pending;
        pending.reset();
        for (int poll = 0; poll < kPendingPolls; ++poll) {
          std::optional<bool> outcome = saleOutcome(hand, transaction);
          if (outcome && *outcome) {
            landed(result, hand, flight, transaction, clock);
            return result;
          }
          if (outcome) break;
          if (!sleeperOf(hand).sleep(kPendingPause)) break;
        }
      }
      // No sale of this exit is in flight now: the mark and the wait for the window go without
      // the lock, so the vault's other sales go meanwhile.
      serial.unlock();
      if (const std::optional<Date> from = saleFrom(position, hand, route, std::exchange(afresh, false)))
        waitForChain(hand, *from);
      serial.lock();
      SaleInFlight flight;
      try {
        std::string transaction = sell(position, hand, slipBps, route, flight);
        landed(result, hand, flight, std::move(transaction), clock);
        return result;
      } catch (const FirewallFailure& failure) {
        if (failure.kind() == FirewallFailure::Case::notLanded && flight.sent) pending.emplace(failure.text(), flight);
        afresh = failure.kind() == FirewallFailure::Case::refused &&
                 (failure.text() == "UnderFloor" || failure.text() == "TooLittle");
        throw;
      }
    } catch (const NothingHeld&) {
      result.failure = noneHeld;
      return result;
    } catch (const std::exception& failure) {
      result.failure = failure.what();
    }
  }
  return result;
}

}  // namespace qx::Unwind
