/*
 * Turns each vault operation into Solana instructions and carries them through one path, submit,
 * which signs, simulates, sends and then polls until the transaction is confirmed, fails or runs
 * out of time. Quotes apply the constant fee curve to the market's current reserves. Creating a
 * vault yields a record and, when the keeper's key is given, a lookup table whose address goes
 * into that record, so later trades can name the vault's fixed accounts through it. Buys and exits
 * measure what they gained by reading a balance before and after submit, so they depend on submit
 * returning only after confirmation.
 */
#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Base64.h"
#include "Foundation/Hex.h"
#include "Vault/FirewallQuote.h"
#include "VaultSolana/FirewallSolanaClient.h"

namespace qx {
namespace {

constexpr std::uint64_t kMost64 = std::numeric_limits<std::uint64_t>::max();

// Saturates instead of wrapping: 2^64 becomes 2^64 - 1, where a plain cast would give 0 and turn a
// huge quote into none.
std::uint64_t clamped64(UInt128 value) { return value > kMost64 ? kMost64 : static_cast<std::uint64_t>(value); }

// Accepts JSON integers of either stored sign as long as the value is not negative. A float such
// as 5.0, a string, null or -1 gives none, so callers decide what a malformed node answer means.
std::optional<std::uint64_t> submitUnsigned(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

std::vector<SolanaKey> programsOf(const std::vector<SolanaInstruction>& instructions) {
  std::vector<SolanaKey> out;
  for (const SolanaInstruction& instruction : instructions) out.push_back(instruction.program);
  return out;
}

// Writes the lowest byte first: value 2 at width 4 gives 02 00 00 00. Higher bytes that do not fit
// the width are dropped, and the width must not exceed 8, since shifting a 64-bit value by 64 or
// more is undefined.
void appendLittle(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

// A market whose reserves give no price (an empty side) is no market to trade in.
void requirePrice(const FirewallSolanaClient::Reserves& reserves) {
  if (reserves.token == 0 || reserves.cash == 0) throw FirewallFailure::noPool();
}

// The bounds sit just inside the signed 64-bit range (about 9.22e18), because converting a double
// outside it is undefined. NaN and infinity are refused as well. 1.9 becomes 1 and -1.9 becomes
// -1.
std::int64_t wholeSeconds(Date date) {
  if (!std::isfinite(date) || date >= 9.2e18 || date <= -9.2e18) throw FirewallFailure::failed("unusable date");
  return static_cast<std::int64_t>(date);  // cut toward zero
}

}  // namespace

const SolanaKey& FirewallSolanaClient::lookupTableProgram() {
  // Parsed once, on the first call, and shared by reference afterwards; C++ makes this
  // initialization thread-safe.
  static const SolanaKey key = SolanaKey::fromText("AddressLookupTab1e1111111111111111111111111").value();
  return key;
}

const SolanaKey& FirewallSolanaClient::tipAccount() {
  static const SolanaKey key = SolanaKey::fromText(FirewallRoute::jitoTipAccount).value();
  return key;
}

// Quotes.

std::uint64_t FirewallSolanaClient::quoteBuy(const Market& market, std::uint64_t spend) const {
  Reserves pool = reserves(market);
  requirePrice(pool);
  // The curve is fed what spendable leaves of the amount, not the amount itself, so the quote
  // reflects the part that reaches the pool.
  std::uint64_t reaching = spendable(market, spend);
  return clamped64(FirewallQuote::out(reaching, pool.cash, pool.token, pool.fee));
}

std::uint64_t FirewallSolanaClient::quoteSell(const Market& market, std::uint64_t amount) const {
  Reserves pool = reserves(market);
  requirePrice(pool);
  // The reserves change places compared with a buy: the token side is what goes in and the cash
  // side is what comes out. The amount is used whole.
  return clamped64(FirewallQuote::out(amount, pool.token, pool.cash, pool.fee));
}

// Sending.

FirewallSolanaClient::Blockhash FirewallSolanaClient::latestBlockhash() const {
  // Asks at "confirmed", the same commitment submit uses for its simulation and block-height
  // checks, so the steps look at the chain from the same level.
  nlohmann::json result = rpc.call("getLatestBlockhash", nlohmann::json::array({{{"commitment", "confirmed"}}}), timeout);
  if (!result.is_object() || !result.contains("value") || !result["value"].is_object())
    throw FirewallFailure::node("no blockhash");
  const nlohmann::json& value = result["value"];
  if (!value.contains("blockhash") || !value["blockhash"].is_string() || !value.contains("lastValidBlockHeight"))
    throw FirewallFailure::node("no blockhash");
  // A blockhash is 32 bytes in base58, the same text form as a key, so the key parser doubles as
  // its decoder and length check.
  auto hash = SolanaKey::fromText(value["blockhash"].get<std::string>());
  // The height is as necessary as the hash: submit compares the current block height with it to
  // tell when the signed transaction can no longer land.
  auto height = submitUnsigned(value["lastValidBlockHeight"]);
  if (!hash || !height) throw FirewallFailure::node("no blockhash");
  return {hash->bytes, *height};
}

// Returns the transaction's signature, or none when it cannot be told. The Jito route ignores the
// options and derives the signature from the transaction's own bytes; the other route takes the
// text the node answers with.
std::optional<std::string> FirewallSolanaClient::send(const FirewallRoute& route, const std::string& base64,
                                                      const nlohmann::json& options,
                                                      std::span<const std::uint8_t> transaction) const {
  if (const auto* jito = std::get_if<FirewallRoute::Jito>(&route.value)) {
    // The bundle goes to the route's own endpoint but over the same session as the ordinary node
    // calls.
    FirewallRPC engine{jito->endpoint, rpc.session};
    engine.call("sendBundle", nlohmann::json::array({nlohmann::json::array({base64}), {{"encoding", "base64"}}}), timeout);
    // The block engine answers with its bundle's id; the transaction is known by its own
    // first signature, after the one-byte count.
    if (transaction.size() < 65) return std::nullopt;
    // Byte 0 is the signature count, which fits one byte below 128 signatures, so bytes 1 to 64
    // are the first signature, that of the fee payer.
    return SolanaKey::base58Encode(transaction.subspan(1, 64));
  }
  nlohmann::json sent = rpc.call("sendTransaction", nlohmann::json::array({base64, options}), timeout);
  if (!sent.is_string()) return std::nullopt;
  return sent.get<std::string>();
}

// Returns the signature only once the transaction is confirmed or finalized. A refusal found in
// simulation is thrown before anything is sent; a notLanded failure comes after sending and
// carries the signature, so the caller can still look the transaction up.
std::string FirewallSolanaClient::submit(std::vector<SolanaInstruction> instructions, const FirewallSolanaSigner& signer,
                                         const std::vector<const FirewallSolanaSigner*>& others,
                                         const std::vector<SolanaMessageV0::Table>& tables, const FirewallRoute& route,
                                         std::stop_token stop) const {
  const SolanaKey payer = signer.key();
  // The tip is a transfer inside the same transaction, so it is paid only if the rest succeeds. It
  // must be added before the program list and the message are built, or neither would include it.
  if (const auto* jito = std::get_if<FirewallRoute::Jito>(&route.value))
    instructions.push_back(SolanaInstruction::transfer(payer, tipAccount(), jito->tip));
  // Holds one program per instruction in message order, duplicates included, so a failure that
  // names an instruction by its index can be matched to its program.
  const std::vector<SolanaKey> programs = programsOf(instructions);
  // The vault program's refusals are told by name; a record whose program reads as no key has
  // none of its own to send to.
  const SolanaKey vaultProgram = FirewallSolana::programOf(vault).value_or(FirewallSolana::builtInProgram());

  // Fetched before signing because the hash is part of the signed bytes; a newer hash would need
  // new signatures from every signer.
  Blockhash blockhash = latestBlockhash();
  SolanaMessageV0 message(payer, instructions, blockhash.hash, tables);
  // Signatures are kept by key, so the order of signing does not matter and a signer listed twice
  // merely overwrites its own entry.
  std::map<SolanaKey, std::vector<std::uint8_t>> signatures;
  auto signWith = [&](const FirewallSolanaSigner& each) {
    auto signature = each.sign(message.bytes);
    signatures[each.key()] = std::vector<std::uint8_t>(signature.begin(), signature.end());
  };
  signWith(signer);
  for (const FirewallSolanaSigner* other : others)
    if (other) signWith(*other);
  // Gives nothing when a signature the message requires is absent from the map, which stops the
  // process before any simulation.
  auto wire = message.transaction(signatures);
  if (!wire) throw FirewallFailure::failed("a signer is missing");
  const std::string encoded = base64Encode(*wire);

  // Runs the exact signed bytes, signatures checked, without changing the chain. This is where a
  // refusal by the vault program is normally found, with logs that help name it. An answer without
  // a "value" object reports no error, and sending goes ahead.
  nlohmann::json simulated = rpc.call(
      "simulateTransaction",
      nlohmann::json::array({encoded, {{"encoding", "base64"}, {"sigVerify", true}, {"commitment", "confirmed"}}}), timeout);
  if (simulated.is_object() && simulated.contains("value") && simulated["value"].is_object()) {
    const nlohmann::json& value = simulated["value"];
    if (value.contains("err") && !value["err"].is_null()) {
      std::vector<std::string> logs;
      if (value.contains("logs") && value["logs"].is_array())
        for (const nlohmann::json& line : value["logs"])
          if (line.is_string()) logs.push_back(line.get<std::string>());
      throw FirewallRoute::solanaFailureText(value["err"], logs, programs, vaultProgram);
    }
  }

  // Preflight is skipped because the simulation above has already done that work. With zero
  // retries the node does not rebroadcast by itself; the polling loop below does the repeating.
  const nlohmann::json options{{"encoding", "base64"}, {"skipPreflight", true}, {"maxRetries", 0}};
  auto signature = send(route, encoded, options, *wire);
  if (!signature) throw FirewallFailure::node("no signature");

  // Polls count from 1 and each starts with a half-second wait, so the first status check comes
  // about 0.5 seconds after sending and the first block-height check, at poll 4, after about 2
  // seconds plus call time.
  for (int poll = 1;; ++poll) {
    // Once sent, a stop leaves the outcome open: it may still land, so it is not a failure.
    if (!sleeper->sleep(0.5, stop)) throw FirewallFailure::notLanded(*signature);
    nlohmann::json statuses = rpc.call("getSignatureStatuses", nlohmann::json::array({nlohmann::json::array({*signature})}),
                                       timeout);
    const nlohmann::json* entry = nullptr;
    // The node answers null in place of an entry for a signature it does not know, which leaves
    // the pointer null and leads to the expiry and resend branch.
    if (statuses.is_object() && statuses.contains("value") && statuses["value"].is_array() && !statuses["value"].empty() &&
        statuses["value"][0].is_object())
      entry = &statuses["value"][0];
    if (entry) {
      // An error here means the transaction landed and failed on chain. A status carries no logs,
      // so the failure is told from the error and the programs alone.
      if (entry->contains("err") && !(*entry)["err"].is_null())
        throw FirewallRoute::solanaFailureText((*entry)["err"], {}, programs, vaultProgram);
      // A status of only "processed" matches neither value, so the loop keeps polling: such a
      // block may still be dropped.
      if (entry->contains("confirmationStatus") &&
          ((*entry)["confirmationStatus"] == "confirmed" || (*entry)["confirmationStatus"] == "finalized"))
        return *signature;
    } else if (poll % 4 == 0) {
      nlohmann::json height = rpc.call("getBlockHeight", nlohmann::json::array({{{"commitment", "confirmed"}}}), timeout);
      auto current = submitUnsigned(height);
      // The comparison is strict because the transaction is still valid at the last height itself.
      // Past it the network no longer accepts this blockhash, so waiting or resending is
      // pointless.
      if (current && *current > blockhash.lastValidBlockHeight) throw FirewallFailure::notLanded(*signature);
      try {
        // Sends the identical signed bytes, hence the same signature; the network processes a
        // signature once, so a repeat cannot carry out the operation twice.
        send(route, encoded, options, *wire);
      } catch (const FirewallFailure&) {
        // The first send stands; a failed repeat only loses this try.
      }
    }
    if (poll >= statusPolls) throw FirewallFailure::notLanded(*signature);
  }
}

// Builds the table's contents locally instead of reading them from the chain. The message refers
// to table entries by position, so fixedAccounts must give the same list in the same order as when
// makeTable wrote it. Without a usable table the result is empty and the transaction names its
// accounts in full.
std::vector<SolanaMessageV0::Table> FirewallSolanaClient::lookupTables(const FirewallVault& vault) {
  if (!vault.table) return {};
  auto table = SolanaKey::fromText(*vault.table);
  auto vaultKey = SolanaKey::fromText(vault.address);
  auto program = FirewallSolana::programOf(vault);
  if (!table || !vaultKey || !program) return {};
  return {SolanaMessageV0::Table{*table, FirewallSolana::fixedAccounts(*program, *vaultKey)}};
}

// The vault's transactions.

FirewallSolanaClient::Created FirewallSolanaClient::create(
    const FirewallSolanaSigner& owner, const SolanaKey& keeper, const FirewallSolanaSigner* keeperKey,
    const VaultNetwork& network, const SolanaKey& program, std::span<const std::uint8_t, 33> cosigner,
    std::span<const std::uint8_t, 32> policyHash,
    const FirewallLimits& limits, std::int64_t delay, std::uint64_t floatLamports, std::shared_ptr<const HttpClient> session,
    Date now, const Sleeper* sleeper) {
  // A network that is not Solana, is not allowed or has no readable genesis hash is refused here,
  // before a random id is drawn or anything is sent.
  const auto* solana = std::get_if<VaultNetwork::Solana>(&network.chain);
  auto genesis = solana ? SolanaKey::fromText(solana->genesis) : std::nullopt;
  if (!network.allowed() || !genesis) throw FirewallFailure::networkNotAllowed();

  std::array<std::uint8_t, 32> id{};
  if (RAND_bytes(id.data(), static_cast<int>(id.size())) != 1) throw FirewallFailure::failed("no random vault id");
  // The vault's address is derived from the program and the random id, so it is known before the
  // vault exists and the record can be filled in first. The id is kept in the record as its seed.
  const SolanaKey vaultKey = FirewallSolana::vault(program, id);
  const SolanaKey ownerKey = owner.key();

  FirewallVault record;
  record.network = network;
  record.address = vaultKey.description();
  record.owner = ownerKey.description();
  record.keeper = keeper.description();
  record.createdAt = now;
  record.seed = hexLower(id);
  record.program = program.description();
  FirewallSolanaClient client(record, std::move(session));
  if (sleeper) client.sleeper = sleeper;

  // Creation and the keeper's float share one transaction, so neither happens without the other.
  // The owner pays both, and the float gives the keeper lamports to pay for the table made below.
  client.submit({FirewallSolana::create(program, ownerKey, id, *genesis, keeper, cosigner, policyHash, limits, delay),
                 SolanaInstruction::transfer(ownerKey, keeper, floatLamports)},
                owner, {}, {}, FirewallRoute::publicNode());

  // Without a keeper key the result has neither a table nor a table failure; trades then simply
  // run without a lookup table.
  Created out{record, std::nullopt};
  if (keeperKey) {
    // The vault exists on chain from here on: a failed table must not cost its record.
    try {
      out.vault.table = client.makeTable(*keeperKey).description();
    } catch (const FirewallFailure& failure) {
      out.tableFailure = failure;
    } catch (const std::runtime_error& error) {
      out.tableFailure = FirewallFailure::failed(error.what());
    }
  }
  return out;
}

// Creates a lookup table owned and paid for by the keeper, fills it with the vault's fixed
// accounts and returns its address once the transaction is confirmed.
SolanaKey FirewallSolanaClient::makeTable(const FirewallSolanaSigner& keeper) const {
  // The lookup-table program accepts only a recent slot that really had a block; a finalized one
  // cannot belong to an abandoned fork.
  auto slot = submitUnsigned(rpc.call("getSlot", nlohmann::json::array({{{"commitment", "finalized"}}}), timeout));
  if (!slot) throw FirewallFailure::node("no slot");
  const SolanaKey authority = keeper.key();
  std::vector<std::uint8_t> slotBytes;
  appendLittle(slotBytes, *slot, 8);
  // The address comes from the authority's 32 bytes followed by the slot's 8 little-endian bytes.
  // The same slot and the bump found here must go into the create data, or the program derives
  // another address and refuses.
  auto [table, bump] = FirewallSolana::findProgramAddress({authority.data(), slotBytes}, lookupTableProgram());
  std::vector<SolanaKey> addresses = FirewallSolana::fixedAccounts(program(), vaultKey());
  // Both instructions take this same list. The keeper appears twice: first as the table's
  // authority, then as the writable payer of the rent.
  std::vector<SolanaInstruction::Meta> accounts{SolanaInstruction::Meta::w(table), SolanaInstruction::Meta::r(authority, true),
                                                SolanaInstruction::Meta::w(authority, true),
                                                SolanaInstruction::Meta::r(SolanaKey::system())};
  // The create data is 13 bytes: a 4-byte instruction number, the 8-byte slot and the bump.
  std::vector<std::uint8_t> createData;
  appendLittle(createData, 0, 4);
  appendLittle(createData, *slot, 8);
  createData.push_back(bump);
  // The extend data is a 4-byte instruction number, an 8-byte count and then 32 bytes per address,
  // so 10 addresses would make 332 bytes. The count must match the addresses that follow.
  std::vector<std::uint8_t> extendData;
  appendLittle(extendData, 2, 4);
  appendLittle(extendData, addresses.size(), 8);
  for (const SolanaKey& address : addresses) extendData.insert(extendData.end(), address.bytes.begin(), address.bytes.end());
  submit({SolanaInstruction{lookupTableProgram(), accounts, createData}, SolanaInstruction{lookupTableProgram(), accounts, extendData}},
         keeper, {}, {}, FirewallRoute::publicNode());
  sleeper->sleep(1.0);  // the new table is usable from the next slot on
  return table;
}

std::string FirewallSolanaClient::deposit(const FirewallSolanaSigner& owner, std::uint64_t lamports) const {
  return submit({SolanaInstruction::transfer(owner.key(), vaultKey(), lamports)}, owner, {}, {}, FirewallRoute::publicNode());
}

// Checks the policy against the vault's state on chain, builds an attestation of the trade's
// limits, has it cosigned when a cosigner function is given, and reports how many tokens arrived.
FirewallSolanaClient::Traded FirewallSolanaClient::buy(const FirewallSolanaSigner& keeper, const Market& market,
                                                       std::uint64_t spend, std::uint64_t minOut,
                                                       std::span<const std::uint8_t, 32> commit,
                                                       std::span<const std::uint8_t, 32> policyHash,
                                                       const CosignFunction& cosign, Date now) const {
  const SolanaKey key = vaultKey();
  // One reading of the state serves three uses: the policy hash to compare, the last nonce to
  // exceed and the cosigner key to name in the signature instruction.
  FirewallState current = state();
  if (!std::equal(current.policyHash.begin(), current.policyHash.end(), policyHash.begin(), policyHash.end()))
    throw FirewallFailure::policyChanged();
  const auto* solana = std::get_if<VaultNetwork::Solana>(&vault.network.chain);
  auto genesis = solana ? SolanaKey::fromText(solana->genesis) : std::nullopt;
  if (!genesis) throw FirewallFailure::networkNotAllowed();
  // Written as a negation so that NaN is refused too. The upper bound keeps the milliseconds below
  // within 64 bits: 1.8e16 * 1000 is 1.8e19, under 2^64 at about 1.845e19.
  if (!(now >= 0) || now >= 1.8e16) throw FirewallFailure::failed("unusable date");

  const std::uint64_t seconds = static_cast<std::uint64_t>(now);
  const std::uint64_t milliseconds = static_cast<std::uint64_t>(now * 1000);
  Attestation attestation;
  attestation.token = market.mint.data();
  attestation.venue = market.venue;
  attestation.pool = market.pool.data();
  attestation.maxIn = spend;
  attestation.minOut = minOut;
  // The attestation lapses 45 seconds after the given time: 1700000000.25 gives 1700000045.
  attestation.expiry = seconds + 45;
  // Normally the time in milliseconds, but always above the last nonce used. If the clock gives
  // 1700000000250 and the last nonce was 1700000000900, the nonce is 1700000000901.
  attestation.nonce = std::max(milliseconds, current.lastNonce + 1);
  std::copy(policyHash.begin(), policyHash.end(), attestation.policyHash.begin());
  std::copy(commit.begin(), commit.end(), attestation.commit.begin());

  const SolanaKey vaultProgram = program();
  // The digest covers the attestation together with the program, the vault and the genesis hash,
  // which ties a cosignature to this vault on this network.
  auto digest = FirewallSolana::digest(vaultProgram, attestation, key, *genesis);
  auto buyInstruction = FirewallSolana::buy(vaultProgram, key, keeper.key(), market, attestation);
  if (!digest || !buyInstruction) throw FirewallFailure::failed("unusable amounts");

  std::vector<SolanaInstruction> instructions{SolanaInstruction::computeLimit(tradeComputeUnits)};
  if (cosign) {
    // The signature instruction goes directly before the buy, and both use the same attestation.
    // Changing a field after the digest is computed would leave the cosignature covering different
    // terms.
    auto signature = cosign(*digest);
    instructions.push_back(SolanaInstruction::secp256r1(current.cosigner, signature, *digest));
  }
  instructions.push_back(std::move(*buyInstruction));

  const SolanaKey account = SolanaKey::ata(FirewallSolana::purse(vaultProgram, key), market.mint, market.tokenProgram);
  // Read just before sending so that the difference shows what arrived: 500 before and 1700 after
  // gives 1200. Other movements in the account meanwhile are counted too, and a lower balance
  // afterwards gives 0 instead of wrapping around.
  std::uint64_t before = tokenAmount(account);
  Traded out;
  out.signature = submit(std::move(instructions), keeper, {}, lookupTables(vault), FirewallRoute::publicNode());
  std::uint64_t after = tokenAmount(account);
  out.got = after > before ? after - before : 0;
  return out;
}

// Sells the given amount, or all the vault holds when none is given, and reports the lamports by
// which the vault's balance rose.
FirewallSolanaClient::Traded FirewallSolanaClient::exit(const FirewallSolanaSigner& signer, const Market& market,
                                                        std::optional<std::uint64_t> amount, std::uint64_t minOut,
                                                        const FirewallRoute& route) const {
  const SolanaKey key = vaultKey();
  std::uint64_t selling = amount ? *amount : held(market);
  // Checked before marking, so an empty position costs no transaction.
  if (selling == 0) throw FirewallFailure::failed("the vault holds none");
  // A signer other than the owner first lands a price reading in a transaction of its own; submit
  // waits for confirmation, so the reading is in place when the exit runs. On a Jito route each of
  // the two transactions carries the tip.
  if (!isOwner(signer.key())) mark(signer, market, route);
  // Taken after the mark, so that only changes from then on count toward the result.
  std::uint64_t before = balance(key);
  Traded out;
  out.signature = submit({SolanaInstruction::computeLimit(tradeComputeUnits),
                          FirewallSolana::exit(program(), key, signer.key(), market, selling, minOut)},
                         signer, {}, lookupTables(vault), route);
  std::uint64_t after = balance(key);
  out.got = after > before ? after - before : 0;
  return out;
}

std::string FirewallSolanaClient::mark(const FirewallSolanaSigner& signer, const Market& market,
                                       const FirewallRoute& route) const {
  // The price read now, and a two-hundredth over it for the slots until the reading lands: a buy
  // a stranger places just before the reading, and sells again just after, raises it no more.
  const Reserves now = reserves(market);
  constexpr UInt128 most = std::numeric_limits<std::uint64_t>::max();
  // A cash side of 1,000,000 is passed as 1,005,000; below 200 the division adds nothing. Both
  // sides are capped at the 64-bit maximum, since the reserves are held in 128 bits.
  FirewallSolana::Seen seen{static_cast<std::uint64_t>(std::min(now.token, most)),
                            static_cast<std::uint64_t>(std::min(now.cash + now.cash / 200, most))};
  if (seen.token > 0) {
    try {
      return submit({FirewallSolana::mark(program(), vaultKey(), signer.key(), market, seen)}, signer, {},
                    lookupTables(vault), route);
    } catch (const FirewallFailure& failure) {
      // A program of the first build takes no price seen: it refuses the longer instruction,
      // before anything is sent, as malformed.
      if (failure.kind() != FirewallFailure::Case::refused || failure.text() != "BadValue") throw;
    }
  }
  // Reached when the token side is zero or the program refused the longer form. That refusal comes
  // from submit's simulation, so the first attempt was never sent and the reading is not made
  // twice.
  return submit({FirewallSolana::mark(program(), vaultKey(), signer.key(), market)}, signer, {}, lookupTables(vault), route);
}

std::string FirewallSolanaClient::cancel(FirewallKind kind, const FirewallSolanaSigner& owner) const {
  return submit({FirewallSolana::cancel(program(), vaultKey(), owner.key(), rawValue(kind))}, owner, {}, {}, FirewallRoute::publicNode());
}

std::string FirewallSolanaClient::revokeKeeper(const FirewallSolanaSigner& owner) const {
  return submit({FirewallSolana::revokeKeeper(program(), vaultKey(), owner.key())}, owner, {}, {}, FirewallRoute::publicNode());
}

std::string FirewallSolanaClient::revokeCosigner(const FirewallSolanaSigner& owner) const {
  return submit({FirewallSolana::revokeCosigner(program(), vaultKey(), owner.key())}, owner, {}, {}, FirewallRoute::publicNode());
}

// Administration.

std::string FirewallSolanaClient::tighten(const FirewallLimits& limits, const FirewallSolanaSigner& by) const {
  return submit({FirewallSolana::tighten(program(), vaultKey(), by.key(), limits)}, by, {}, {}, FirewallRoute::publicNode());
}

std::string FirewallSolanaClient::queue(const FirewallSolana::Change& change, const FirewallSolanaSigner& by) const {
  return submit({FirewallSolana::queue(program(), vaultKey(), by.key(), change)}, by, {}, {}, FirewallRoute::publicNode());
}

std::string FirewallSolanaClient::pause(Date until, const FirewallSolanaSigner& by) const {
  // An unusable date throws while the instruction is being built, before any call to the node.
  return submit({FirewallSolana::pause(program(), vaultKey(), by.key(), wholeSeconds(until))}, by, {}, {}, FirewallRoute::publicNode());
}

// Anyone able to sign may carry out the change: the signer pays, while the owner is taken from the
// vault's record.
std::string FirewallSolanaClient::execute(FirewallKind kind, const FirewallSolanaSigner& by,
                                          const std::optional<SolanaKey>& mint) const {
  const SolanaKey key = vaultKey();
  auto owner = SolanaKey::fromText(vault.owner);
  if (!owner) throw FirewallFailure::failed("no vault at " + vault.address);
  const SolanaKey payer = by.key();
  std::vector<SolanaInstruction> instructions;
  std::optional<FirewallSolana::TokenAccounts> token;
  if (mint) {
    if (auto account = accountInfo(*mint)) {
      // The account that owns a mint is its token program, so this works for whichever token
      // program the mint belongs to. The owner's token address depends on that program as well as
      // on the mint.
      const SolanaKey program = account->owner;
      const SolanaKey ownerAccount = SolanaKey::ata(*owner, *mint, program);
      // The associated-token program's idempotent creation: nothing when the account exists.
      instructions.push_back(SolanaInstruction{SolanaKey::ata(),
                                               {SolanaInstruction::Meta::w(payer, true), SolanaInstruction::Meta::w(ownerAccount),
                                                SolanaInstruction::Meta::r(*owner), SolanaInstruction::Meta::r(*mint),
                                                SolanaInstruction::Meta::r(SolanaKey::system()),
                                                SolanaInstruction::Meta::r(program)},
                                               {0x01}});
      token = FirewallSolana::TokenAccounts{*mint, ownerAccount, program};
    }
  }
  // Added after the account creation, so the owner's token account exists by the time this runs,
  // and both succeed or fail together. When no mint is given or its account is not found, it goes
  // without token accounts.
  instructions.push_back(FirewallSolana::execute(program(), key, payer, *owner, rawValue(kind), token));
  return submit(std::move(instructions), by, {}, {}, FirewallRoute::publicNode());
}

}  // namespace qx
