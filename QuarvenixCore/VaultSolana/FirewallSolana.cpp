/*
 * Builds the vault program's Solana instructions as plain values: it derives addresses, lays out
 * account lists and packs the data bytes, and sends nothing itself. An instruction's data starts
 * with an eight-byte discriminator followed by its arguments, numbers in little-endian order.
 * Trades join the vault's own accounts to those of the market's venue, while most administration
 * calls need just the vault and a signer. A Market carries what the venue lists need, either
 * derived from the mint or read out of a pool account's raw data. Accounts and arguments are
 * positional, so their order here is part of the format.
 */
#include "VaultSolana/FirewallSolana.h"

#include <openssl/sha.h>

#include <string>

namespace qx::FirewallSolana {
namespace {

using Meta = SolanaInstruction::Meta;
using Bytes = std::vector<std::uint8_t>;

Bytes seedOf(std::string_view text) { return {text.begin(), text.end()}; }

void put(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Lowest byte first: 0x0102 at the default width becomes 02 01 and six zero bytes. Signed callers
// cast to unsigned beforehand, which keeps the two's complement bits, so a negative number
// survives as the same 64 bits.
void putLittle(Bytes& out, std::uint64_t value, int width = 8) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

Bytes startData(std::string_view name) {
  auto disc = discriminator(name);
  return {disc.begin(), disc.end()};
}

SolanaInstruction instruction(const SolanaKey& program, std::vector<Meta> accounts, Bytes data) {
  return SolanaInstruction{program, std::move(accounts), std::move(data)};
}

// The vault and its signer: the accounts of every administration instruction.
SolanaInstruction administration(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, Bytes data) {
  return instruction(program, {Meta::w(vault), Meta::r(signer, true)}, std::move(data));
}

// Does no bounds check of its own: the caller must already know that offset + 32 bytes are there.
SolanaKey keyAt(std::span<const std::uint8_t> data, std::size_t offset) {
  SolanaKey key;
  std::copy(data.begin() + static_cast<std::ptrdiff_t>(offset), data.begin() + static_cast<std::ptrdiff_t>(offset + 32),
            key.bytes.begin());
  return key;
}

// The curve's address follows from the mint alone, which is why a curve market can be built
// without reading any account.
SolanaKey bondingCurve(const SolanaKey& mint) { return SolanaKey::pda({seedOf("bonding-curve"), mint.data()}, pump()); }
SolanaKey pumpGlobal() { return SolanaKey::pda({seedOf("global")}, pump()); }
// Owned by the fee program, not by pump. The second seed is the key of the program the fees are
// for, and it is all that separates this address from swapFeeConfig's.
SolanaKey pumpFeeConfig() { return SolanaKey::pda({seedOf("fee_config"), pump().data()}, feeProgram()); }
SolanaKey pumpEventAuthority() { return SolanaKey::pda({seedOf("__event_authority")}, pump()); }
// The purse is the trader the venue sees, so the accumulator is derived from it and not from the
// keeper or the owner.
SolanaKey pumpVolume(const SolanaKey& purse) {
  return SolanaKey::pda({seedOf("user_volume_accumulator"), purse.data()}, pump());
}
SolanaKey swapGlobal() { return SolanaKey::pda({seedOf("global_config")}, pumpAMM()); }
SolanaKey swapFeeConfig() { return SolanaKey::pda({seedOf("fee_config"), pumpAMM().data()}, feeProgram()); }
SolanaKey swapEventAuthority() { return SolanaKey::pda({seedOf("__event_authority")}, pumpAMM()); }
SolanaKey swapVolume(const SolanaKey& purse) {
  return SolanaKey::pda({seedOf("user_volume_accumulator"), purse.data()}, pumpAMM());
}
SolanaKey raydiumAuthority() { return SolanaKey::pda({seedOf("vault_and_lp_mint_auth_seed")}, raydiumCPMM()); }
// The associated token account for the native mint, always under the classic token program,
// whatever program the traded token uses.
SolanaKey wrappedSolOf(const SolanaKey& owner) {
  return SolanaKey::ata(owner, SolanaKey::nativeMint(), SolanaKey::token());
}

// The vault's 14 accounts of a trade; account 1 is the keeper of a buy or the exit's signer.
std::vector<Meta> tradeAccounts(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer,
                                const Market& market) {
  // The purse, not the vault account, holds the funds: both token accounts below are derived from
  // it. The traded token's account depends on its token program as well as its mint, so a wrong
  // program gives a different address.
  SolanaKey purseKey = purse(program, vault);
  return {Meta::w(vault),
          Meta::r(signer, true),
          Meta::w(purseKey),
          Meta::r(market.mint),
          Meta::w(market.pool),
          Meta::w(SolanaKey::ata(purseKey, market.mint, market.tokenProgram)),
          Meta::w(wrappedSolOf(purseKey)),
          Meta::r(market.tokenProgram),
          Meta::r(SolanaKey::token()),
          Meta::r(SolanaKey::nativeMint()),
          Meta::r(SolanaKey::ata()),
          Meta::r(SolanaKey::system()),
          Meta::r(venueProgram(market.venue)),
          Meta::r(SolanaKey::instructions())};
}

std::vector<Meta> tradeInstructionAccounts(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer,
                                           const Market& market, bool buying) {
  // The vault's 14 accounts come first and the venue's follow, so the venue part starts at index
  // 14. The total is 31 accounts for either pump venue and 27 for Raydium.
  std::vector<Meta> accounts = tradeAccounts(program, vault, signer, market);
  std::vector<Meta> venue = venueAccounts(purse(program, vault), market, buying);
  accounts.insert(accounts.end(), venue.begin(), venue.end());
  return accounts;
}

}  // namespace

// The texts are constants of this file, each a valid 32-byte key, so `value()` cannot fail.
const SolanaKey& raydiumCPMM() {
  static const SolanaKey key = SolanaKey::fromText("CPMMoo8L3F4NbTegBCKVNunggL7H1ZpdTHKxQB5qKP1C").value();
  return key;
}
const SolanaKey& feeProgram() {
  static const SolanaKey key = SolanaKey::fromText("pfeeUxB6jkeY1Hxd7CsFCAjcbHA9rWtchMGdZ6VojVZ").value();
  return key;
}
const SolanaKey& feeRecipient() {
  static const SolanaKey key = SolanaKey::fromText("9M4giFFMxmFGXtc3feFzRai56WbBqehoSeRE5GK7gf7").value();
  return key;
}

// The Anchor convention: the first eight bytes of SHA-256 over "global:" and the instruction's
// name. The name must match the program's spelling exactly, underscores included, as any change
// gives unrelated bytes.
std::array<std::uint8_t, 8> discriminator(std::string_view name) {
  std::string text = "global:" + std::string(name);
  std::array<std::uint8_t, 32> hash{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hash.data());
  std::array<std::uint8_t, 8> out{};
  std::copy(hash.begin(), hash.begin() + 8, out.begin());
  return out;
}

// The id is the only seed that varies, so under one program the same id gives the same vault
// address. The create instruction derives its vault account through here from the id it also
// writes into the data.
SolanaKey vault(const SolanaKey& program, std::span<const std::uint8_t, 32> id) {
  return SolanaKey::pda({seedOf("vault"), Bytes(id.begin(), id.end())}, program);
}

// Derived from the vault's address, so each vault has its own purse and callers pass just the
// vault.
SolanaKey purse(const SolanaKey& program, const SolanaKey& vault) {
  return SolanaKey::pda({seedOf("purse"), vault.data()}, program);
}

// The accounts that depend on nothing but the program and the vault, gathered for all three
// venues. Whatever varies by trade is left out: the signer, the traded mint, the pool, and the
// token accounts derived from them.
std::vector<SolanaKey> fixedAccounts(const SolanaKey& program, const SolanaKey& vault) {
  SolanaKey purseKey = purse(program, vault);
  return {vault,
          purseKey,
          wrappedSolOf(purseKey),
          SolanaKey::token(),
          SolanaKey::token2022(),
          SolanaKey::nativeMint(),
          SolanaKey::ata(),
          SolanaKey::system(),
          SolanaKey::instructions(),
          pump(),
          pumpAMM(),
          raydiumCPMM(),
          pumpGlobal(),
          pumpFeeConfig(),
          feeRecipient(),
          pumpEventAuthority(),
          pumpVolume(purseKey),
          swapGlobal(),
          swapFeeConfig(),
          wrappedSolOf(feeRecipient()),
          swapEventAuthority(),
          swapVolume(purseKey),
          raydiumAuthority()};
}

std::optional<std::array<std::uint8_t, 32>> digest(const SolanaKey& program, const Attestation& attestation,
                                                   const SolanaKey& vault, const SolanaKey& genesis) {
  return attestation.solanaDigest(program.bytes, vault.bytes, genesis.bytes);
}

// The first byte is the slot plus one, so slot 0 is written as 1. The cancel and execute
// instructions write the bare slot instead; the two numberings must not be mixed.
std::vector<std::uint8_t> Change::bytes() const {
  Bytes out{static_cast<std::uint8_t>(slot() + 1)};
  std::visit(
      [&out](const auto& change) {
        using T = std::decay_t<decltype(change)>;
        // The branches are chosen at compile time because each alternative has different fields.
        // The last else takes whatever is not named above it, so a new alternative needs its own
        // branch unless it too is just an `until`.
        if constexpr (std::is_same_v<T, Policy>) {
          put(out, change.hash);
          put(out, change.limits.solanaBytes());
        } else if constexpr (std::is_same_v<T, Cosigner>) {
          put(out, change.key);
        } else if constexpr (std::is_same_v<T, Keeper>) {
          put(out, change.key.bytes);
        } else if constexpr (std::is_same_v<T, Delay>) {
          putLittle(out, static_cast<std::uint64_t>(change.seconds));
        } else if constexpr (std::is_same_v<T, Withdraw>) {
          // An absent mint still fills its 32 bytes, so the amount starts at byte 33 of the change
          // either way.
          put(out, change.mint ? change.mint->bytes : std::array<std::uint8_t, 32>{});
          putLittle(out, change.amount);
        } else {
          putLittle(out, static_cast<std::uint64_t>(change.until));
        }
      },
      value);
  return out;
}

Market Market::pumpCurve(const SolanaKey& mint, const SolanaKey& tokenProgram) {
  // The extra keys stay empty: the curve's own token accounts are derived from the pool and mint
  // when the account list is built.
  return Market{Attestation::Venue::pumpCurve, mint, bondingCurve(mint), tokenProgram, {}};
}

std::optional<Market> Market::pumpSwap(const SolanaKey& pool, std::span<const std::uint8_t> data,
                                       const SolanaKey& tokenProgram) {
  // The last key read starts at 171 and ends at 203, hence the minimum size. The key at 75 has to
  // be the wrapped SOL mint; a pool with wrapped SOL only on the other side, at 43, gives none.
  if (data.size() < 203 || keyAt(data, 75) != SolanaKey::nativeMint()) return std::nullopt;
  // The two extra keys are the pool's token account and then its wrapped SOL account, the order in
  // which venueAccounts takes them.
  return Market{Attestation::Venue::pumpSwap, keyAt(data, 43), pool, tokenProgram, {keyAt(data, 139), keyAt(data, 171)}};
}

std::optional<Market> Market::raydium(const SolanaKey& pool, std::span<const std::uint8_t> data) {
  // The observation key is the furthest one read, from 296 up to 328, so this one check covers
  // every keyAt below.
  if (data.size() < 328) return std::nullopt;
  SolanaKey config = keyAt(data, 8), vault0 = keyAt(data, 72), vault1 = keyAt(data, 104);
  SolanaKey mint0 = keyAt(data, 168), mint1 = keyAt(data, 200);
  SolanaKey program0 = keyAt(data, 232), program1 = keyAt(data, 264), observation = keyAt(data, 296);
  // Wrapped SOL can be on either side of a Raydium pool, so the result is put in one order:
  // config, token vault, SOL vault, observation. When mint0 is wrapped SOL, the token is mint1
  // with program1, and vault1 goes ahead of vault0. A pool without wrapped SOL gives none.
  if (mint1 == SolanaKey::nativeMint())
    return Market{Attestation::Venue::raydiumCpmm, mint0, pool, program0, {config, vault0, vault1, observation}};
  if (mint0 == SolanaKey::nativeMint())
    return Market{Attestation::Venue::raydiumCpmm, mint1, pool, program1, {config, vault1, vault0, observation}};
  return std::nullopt;
}

const SolanaKey& venueProgram(Attestation::Venue venue) {
  switch (venue) {
    case Attestation::Venue::pumpSwap: return pumpAMM();
    case Attestation::Venue::pumpCurve: return pump();
    // Raydium is the default here and in venueAccounts, so the program and the account list agree
    // for any venue value.
    default: return raydiumCPMM();
  }
}

// Lists the accounts in the order the venue's own program takes them. The extra keys are read with
// at(), so a market built without them throws std::out_of_range instead of reading past the end.
std::vector<SolanaInstruction::Meta> venueAccounts(const SolanaKey& purse, const Market& market, bool buying) {
  SolanaKey purseToken = SolanaKey::ata(purse, market.mint, market.tokenProgram);
  SolanaKey purseSol = wrappedSolOf(purse);
  switch (market.venue) {
    case Attestation::Venue::pumpCurve:
      // The same 17 accounts serve both directions, so `buying` has no effect here. The curve's
      // token and wrapped SOL accounts are derived from the pool address.
      return {Meta::r(pumpGlobal()),
              Meta::r(market.mint),
              Meta::r(SolanaKey::nativeMint()),
              Meta::r(market.tokenProgram),
              Meta::r(SolanaKey::token()),
              Meta::w(market.pool),
              Meta::w(SolanaKey::ata(market.pool, market.mint, market.tokenProgram)),
              Meta::w(wrappedSolOf(market.pool)),
              Meta::w(purse),
              Meta::w(purseToken),
              Meta::w(purseSol),
              Meta::w(pumpVolume(purse)),
              Meta::r(pumpFeeConfig()),
              Meta::w(feeRecipient()),
              Meta::r(SolanaKey::system()),
              Meta::r(pumpEventAuthority()),
              Meta::r(pump())};
    case Attestation::Venue::pumpSwap:
      // As with the curve, the direction does not change the list. The fee goes to the recipient's
      // wrapped SOL account here, whereas the curve's list names the recipient itself.
      return {Meta::w(market.pool),
              Meta::w(purse),
              Meta::r(swapGlobal()),
              Meta::r(market.mint),
              Meta::r(SolanaKey::nativeMint()),
              Meta::w(purseToken),
              Meta::w(purseSol),
              Meta::w(market.extra.at(0)),
              Meta::w(market.extra.at(1)),
              Meta::r(market.tokenProgram),
              Meta::r(SolanaKey::token()),
              Meta::r(SolanaKey::system()),
              Meta::w(swapVolume(purse)),
              Meta::r(swapFeeConfig()),
              Meta::w(wrappedSolOf(feeRecipient())),
              Meta::r(swapEventAuthority()),
              Meta::r(pumpAMM())};
    default: {
      const SolanaKey& tokenVault = market.extra.at(1);
      const SolanaKey& solVault = market.extra.at(2);
      // Raydium's list runs from input to output, so four pairs swap places with the direction:
      // purse accounts, pool vaults, token programs and mints. A buy pays from purseSol into
      // solVault and receives from tokenVault into purseToken; a sale is the mirror image.
      return {Meta::r(purse),
              Meta::r(raydiumAuthority()),
              Meta::r(market.extra.at(0)),
              Meta::w(market.pool),
              Meta::w(buying ? purseSol : purseToken),
              Meta::w(buying ? purseToken : purseSol),
              Meta::w(buying ? solVault : tokenVault),
              Meta::w(buying ? tokenVault : solVault),
              Meta::r(buying ? SolanaKey::token() : market.tokenProgram),
              Meta::r(buying ? market.tokenProgram : SolanaKey::token()),
              Meta::r(buying ? SolanaKey::nativeMint() : market.mint),
              Meta::r(buying ? market.mint : SolanaKey::nativeMint()),
              Meta::w(market.extra.at(3))};
    }
  }
}

SolanaInstruction create(const SolanaKey& program, const SolanaKey& owner, std::span<const std::uint8_t, 32> id, const SolanaKey& genesis,
                         const SolanaKey& keeper, std::span<const std::uint8_t, 33> cosigner,
                         std::span<const std::uint8_t, 32> policyHash, const FirewallLimits& limits, std::int64_t delay) {
  // The fields before the limits have fixed sizes, 8 + 32 + 32 + 32 + 33 + 32, so the limits start
  // at byte 169 and the delay follows them.
  Bytes data = startData("create");
  put(data, id);
  put(data, genesis.bytes);
  put(data, keeper.bytes);
  put(data, cosigner);
  put(data, policyHash);
  put(data, limits.solanaBytes());
  putLittle(data, static_cast<std::uint64_t>(delay));
  return instruction(program, {Meta::w(owner, true), Meta::w(vault(program, id)), Meta::r(SolanaKey::system())},
                     std::move(data));
}

std::optional<SolanaInstruction> buy(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& keeper, const Market& market,
                                     const Attestation& attestation) {
  constexpr UInt128 kLimit = UInt128{1} << 64;
  // The instruction has 64 bits for each amount while the attestation holds 128. Without this
  // check the casts below would drop the high half, turning 2^64 + 5 into 5; such an attestation
  // gives none instead.
  if (attestation.maxIn >= kLimit || attestation.minOut >= kLimit) return std::nullopt;
  Bytes data = startData("buy");
  data.push_back(rawValue(market.venue));
  putLittle(data, static_cast<std::uint64_t>(attestation.maxIn));
  putLittle(data, static_cast<std::uint64_t>(attestation.minOut));
  putLittle(data, attestation.expiry);
  putLittle(data, attestation.nonce);
  // The hash and the commitment come last, after the venue byte and four 8-byte numbers, so the
  // hash starts at byte 41.
  put(data, attestation.policyHash);
  put(data, attestation.commit);
  return instruction(program, tradeInstructionAccounts(program, vault, keeper, market, true), std::move(data));
}

SolanaInstruction exit(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, const Market& market, std::uint64_t amount,
                       std::uint64_t minOut) {
  // The data is 25 bytes: discriminator, venue byte, amount and minimum output. The amounts are
  // 64-bit already, so unlike a buy this cannot fail.
  Bytes data = startData("exit");
  data.push_back(rawValue(market.venue));
  putLittle(data, amount);
  putLittle(data, minOut);
  return instruction(program, tradeInstructionAccounts(program, vault, signer, market, false), std::move(data));
}

SolanaInstruction mark(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, const Market& market,
                       std::optional<Seen> seen) {
  Bytes data = startData("mark");
  data.push_back(rawValue(market.venue));
  // The reading is optional and has no flag byte: the data is 9 bytes without it and 25 with it,
  // so the length alone tells the two apart.
  if (seen) {
    putLittle(data, seen->token);
    putLittle(data, seen->sol);
  }
  // A mark lists its accounts in the order of a sale, which on Raydium differs from that of a buy.
  return instruction(program, tradeInstructionAccounts(program, vault, signer, market, false), std::move(data));
}

SolanaInstruction tighten(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer,
                          const FirewallLimits& limits) {
  Bytes data = startData("tighten");
  put(data, limits.solanaBytes());
  return administration(program, vault, signer, std::move(data));
}

SolanaInstruction queue(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, const Change& change) {
  Bytes data = startData("queue");
  // The change brings its own leading tag byte, so nothing but the discriminator goes in front of
  // it.
  put(data, change.bytes());
  return administration(program, vault, signer, std::move(data));
}

SolanaInstruction cancel(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, std::uint8_t slot) {
  Bytes data = startData("cancel");
  data.push_back(slot);
  return administration(program, vault, signer, std::move(data));
}

SolanaInstruction execute(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, const SolanaKey& owner,
                          std::uint8_t slot, const std::optional<TokenAccounts>& token) {
  Bytes data = startData("execute");
  data.push_back(slot);
  SolanaKey purseKey = purse(program, vault);
  // The owner is writable but not marked as a signer, so someone else, such as the keeper, can
  // sign the execution.
  std::vector<Meta> accounts{Meta::w(vault), Meta::r(signer, true), Meta::w(owner), Meta::w(purseKey),
                             Meta::r(SolanaKey::system())};
  // The four token accounts go in together or not at all, giving nine accounts or five. The
  // purse's token account is derived here, but the owner's is used as given.
  if (token) {
    accounts.push_back(Meta::r(token->mint));
    accounts.push_back(Meta::w(SolanaKey::ata(purseKey, token->mint, token->tokenProgram)));
    accounts.push_back(Meta::w(token->ownerAccount));
    accounts.push_back(Meta::r(token->tokenProgram));
  }
  return instruction(program, std::move(accounts), std::move(data));
}

SolanaInstruction pause(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, std::int64_t until) {
  Bytes data = startData("pause");
  putLittle(data, static_cast<std::uint64_t>(until));
  return administration(program, vault, signer, std::move(data));
}

// The time goes out as whole signed seconds in eight bytes, after the discriminator, for 16 bytes
// in all.
SolanaInstruction raiseDelay(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& owner, std::int64_t seconds) {
  Bytes data = startData("raise_delay");
  putLittle(data, static_cast<std::uint64_t>(seconds));
  return administration(program, vault, owner, std::move(data));
}

SolanaInstruction revokeKeeper(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& owner) {
  // There are no arguments, so the discriminator is the whole of the data.
  return administration(program, vault, owner, startData("revoke_keeper"));
}

SolanaInstruction revokeCosigner(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& owner) {
  return administration(program, vault, owner, startData("revoke_cosigner"));
}

}  // namespace qx::FirewallSolana
