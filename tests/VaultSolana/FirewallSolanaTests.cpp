/*
 * Checks the instruction bytes and account lists built for the vault program, and the reading of
 * raw pool accounts into markets, all in memory and without a node. The instruction tests compare
 * data sizes, leading bytes and account positions, since the order of both is what a program on
 * the chain reads. The market tests write keys at fixed offsets into a zeroed account, parse it,
 * and then check how a market's keys are ordered for a buy and for a sale.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <set>

#include "VaultSolana/FirewallSolana.h"
#include "VaultSolana/VaultKeys.h"

namespace qx {
namespace {
namespace firewall_solana_tests {

using Bytes = std::vector<std::uint8_t>;

// Overwrites 32 bytes in place and does not grow the buffer, so data must already hold at least at
// + 32 bytes.
void putKey(Bytes& data, std::size_t at, const SolanaKey& key) {
  std::copy(key.bytes.begin(), key.bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(FirewallSolana, DiscriminatorsAndDataSizes) {
  // The expected discriminator is computed here on its own: the first 8 bytes of the SHA-256 of
  // "global:" followed by the instruction's name.
  std::array<std::uint8_t, 32> digest{};
  const std::string text = "global:buy";
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  EXPECT_TRUE(std::equal(digest.begin(), digest.begin() + 8, FirewallSolana::discriminator("buy").begin()));
  EXPECT_NE(FirewallSolana::discriminator("buy"), FirewallSolana::discriminator("exit"));

  // A deployment's own id: every instruction is of the program it is given.
  const SolanaKey program = test::filledKey(0x7E);
  const SolanaKey vault = test::filledKey(1), signer = test::filledKey(2), owner = test::filledKey(3);
  auto market = FirewallSolana::Market::pumpCurve(test::filledKey(4), SolanaKey::token());
  struct Case {
    // Serves as the text the discriminator is made from as well as the failure label, so it must
    // be the program's snake_case name, such as raise_delay.
    const char* name;
    SolanaInstruction instruction;
    std::size_t size;
  };
  // Each size starts with the 8 discriminator bytes, which is all that the two revoke instructions
  // carry. A slot adds 1 byte and a time or delay 8. The limits take 30, so tighten is 38. A
  // queued withdrawal adds 41: a leading byte, a 32-byte mint and an 8-byte amount, with or
  // without a mint. For create, 8 + 32 + 32 + 32 + 33 + 32 + 30 + 8 gives 207.
  const std::vector<Case> cases{
      {"exit", FirewallSolana::exit(program, vault, signer, market, 5, 6), 25},
      {"mark", FirewallSolana::mark(program, vault, signer, market), 9},
      {"cancel", FirewallSolana::cancel(program, vault, signer, 4), 9},
      {"execute", FirewallSolana::execute(program, vault, signer, owner, 0, std::nullopt), 9},
      {"pause", FirewallSolana::pause(program, vault, signer, 1'700'000'000), 16},
      {"raise_delay", FirewallSolana::raiseDelay(program, vault, owner, 86400), 16},
      {"tighten", FirewallSolana::tighten(program, vault, signer, FirewallLimits{}), 38},
      {"revoke_keeper", FirewallSolana::revokeKeeper(program, vault, owner), 8},
      {"revoke_cosigner", FirewallSolana::revokeCosigner(program, vault, owner), 8},
      {"queue", FirewallSolana::queue(program, vault, signer, {FirewallSolana::Change::Withdraw{std::nullopt, 7}}), 49},
      {"queue", FirewallSolana::queue(program, vault, signer, {FirewallSolana::Change::Withdraw{test::filledKey(9), 7}}), 49},
      {"create",
       FirewallSolana::create(program, owner, test::filledKey(5).bytes, test::filledKey(6), signer, std::array<std::uint8_t, 33>{},
                              std::array<std::uint8_t, 32>{}, FirewallLimits{}, 60),
       207},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.instruction.data.size(), c.size) << c.name;
    EXPECT_EQ(c.instruction.program, program) << c.name;
    auto disc = FirewallSolana::discriminator(c.name);
    EXPECT_TRUE(std::equal(disc.begin(), disc.end(), c.instruction.data.begin())) << c.name;
  }

  // The slot and the first encoded byte are separate numbers: this change sits in slot 5 but is
  // encoded with 0x06.
  FirewallSolana::Change unpause{FirewallSolana::Change::Unpause{1'700'000'000}};
  EXPECT_EQ(unpause.slot(), 5);
  EXPECT_EQ(unpause.bytes()[0], 0x06);
  // A withdrawal without a mint keeps the mint's 32 bytes as zeros, so the amount stays at the
  // same offset.
  auto noMint = FirewallSolana::Change{FirewallSolana::Change::Withdraw{std::nullopt, 7}}.bytes();
  EXPECT_EQ(Bytes(noMint.begin() + 1, noMint.begin() + 33), Bytes(32, 0));
}

TEST(FirewallSolana, BuyAccountsAndAmountLimits) {
  const SolanaKey program = test::filledKey(0x7E), vault = test::filledKey(1), keeper = test::filledKey(2);
  auto market = FirewallSolana::Market::pumpCurve(test::filledKey(4), SolanaKey::token2022());
  Attestation attestation;
  attestation.venue = market.venue;
  // The largest amount that fits in 64 bits, although the attestation holds 128.
  attestation.maxIn = (UInt128{1} << 64) - 1;
  attestation.minOut = 10;
  attestation.commit.fill(0x77);
  auto buy = FirewallSolana::buy(program, vault, keeper, market, attestation);
  ASSERT_TRUE(buy);
  EXPECT_EQ(buy->accounts.size(), 31u);  // the 14 trade accounts and the 17 of the curve
  EXPECT_EQ(buy->data.size(), 73u + 32u);
  EXPECT_EQ(buy->data[8], 11);
  // The keeper signs but its account is read-only.
  EXPECT_EQ(buy->accounts[1], SolanaInstruction::Meta::r(keeper, true));
  EXPECT_EQ(buy->accounts[13].key, SolanaKey::instructions());
  std::set<SolanaKey> distinct;
  for (const auto& meta : buy->accounts) distinct.insert(meta.key);
  EXPECT_LT(distinct.size(), buy->accounts.size());  // the purse, mint and programs appear in both parts

  // One more than the largest 64-bit value. Both the instruction and the digest come back empty
  // instead of cutting the amount down to its low 64 bits, which would be zero.
  attestation.maxIn = UInt128{1} << 64;
  EXPECT_FALSE(FirewallSolana::buy(program, vault, keeper, market, attestation));
  EXPECT_FALSE(FirewallSolana::digest(program, attestation, vault, test::filledKey(6)));

  SolanaKey mint = test::filledKey(8), ownerAccount = test::filledKey(9);
  EXPECT_EQ(FirewallSolana::execute(program, vault, keeper, test::filledKey(3), 4, std::nullopt).accounts.size(), 5u);
  // Token accounts add four entries to the five of a plain execute. The vault's side is the
  // purse's associated token account, derived from program, vault, mint and token program; the
  // owner's account is used as given and must be writable.
  auto withToken = FirewallSolana::execute(program, vault, keeper, test::filledKey(3), 4,
                                           FirewallSolana::TokenAccounts{mint, ownerAccount, SolanaKey::token()});
  ASSERT_EQ(withToken.accounts.size(), 9u);
  EXPECT_EQ(withToken.accounts[6].key, SolanaKey::ata(FirewallSolana::purse(program, vault), mint, SolanaKey::token()));
  EXPECT_EQ(withToken.accounts[7], SolanaInstruction::Meta::w(ownerAccount));
  EXPECT_EQ(FirewallSolana::fixedAccounts(program, vault).size(), 23u);
}

TEST(FirewallSolana, MarketsFromPoolAccounts) {
  const SolanaKey pool = test::filledKey(0x50), token = test::filledKey(0x60);
  // The last key read starts at 171 and ends at 203, so this is the shortest account that parses;
  // one byte less is refused below.
  Bytes swap(203, 0);
  putKey(swap, 43, token);
  putKey(swap, 75, SolanaKey::nativeMint());
  putKey(swap, 139, test::filledKey(0x61));
  putKey(swap, 171, test::filledKey(0x62));
  auto swapMarket = FirewallSolana::Market::pumpSwap(pool, swap, SolanaKey::token());
  ASSERT_TRUE(swapMarket);
  EXPECT_EQ(swapMarket->mint, token);
  EXPECT_EQ(swapMarket->extra, (std::vector<SolanaKey>{test::filledKey(0x61), test::filledKey(0x62)}));
  EXPECT_FALSE(FirewallSolana::Market::pumpSwap(pool, Bytes(swap.begin(), swap.end() - 1), SolanaKey::token()));
  Bytes notSol = swap;
  // The mint at offset 75 must be wrapped SOL, or there is no market.
  putKey(notSol, 75, test::filledKey(0x63));
  EXPECT_FALSE(FirewallSolana::Market::pumpSwap(pool, notSol, SolanaKey::token()));

  // Wrapped SOL is placed as token 0 here, so the traded token is token 1 and its mint, vault and
  // token program must come from that side. The last key ends at 296 + 32 = 328, the full length.
  Bytes raydium(328, 0);
  putKey(raydium, 8, test::filledKey(0x70));
  putKey(raydium, 72, test::filledKey(0x71));   // token 0 vault
  putKey(raydium, 104, test::filledKey(0x72));  // token 1 vault
  putKey(raydium, 168, SolanaKey::nativeMint());
  putKey(raydium, 200, token);
  putKey(raydium, 232, SolanaKey::token());
  putKey(raydium, 264, SolanaKey::token2022());
  putKey(raydium, 296, test::filledKey(0x73));
  auto reversed = FirewallSolana::Market::raydium(pool, raydium);
  ASSERT_TRUE(reversed);
  EXPECT_EQ(reversed->mint, token);
  EXPECT_EQ(reversed->tokenProgram, SolanaKey::token2022());
  // The token's vault comes before the wrapped SOL vault, whichever order the pool stores them in.
  EXPECT_EQ(reversed->extra, (std::vector<SolanaKey>{test::filledKey(0x70), test::filledKey(0x72), test::filledKey(0x71), test::filledKey(0x73)}));
  EXPECT_FALSE(FirewallSolana::Market::raydium(pool, Bytes(raydium.begin(), raydium.end() - 1)));
  putKey(raydium, 168, test::filledKey(0x74));
  EXPECT_FALSE(FirewallSolana::Market::raydium(pool, raydium));  // no side is wrapped SOL

  // Buying pays wrapped SOL in; selling pays the token in.
  std::vector<SolanaKey> keys{test::filledKey(0x70), test::filledKey(0x72), test::filledKey(0x71), test::filledKey(0x73)};
  // The keys are in the order the parser gives: 0x72 is the token's vault and 0x71 the wrapped SOL
  // vault.
  FirewallSolana::Market market{Attestation::Venue::raydiumCpmm, token, pool, SolanaKey::token2022(), keys};
  SolanaKey purse = test::filledKey(0x80);
  auto buying = FirewallSolana::venueAccounts(purse, market, true);
  auto selling = FirewallSolana::venueAccounts(purse, market, false);
  ASSERT_EQ(buying.size(), 13u);
  // Position 6 is the vault that receives the payment and position 10 the mint paid in, so both
  // switch with the direction of the trade.
  EXPECT_EQ(buying[6].key, test::filledKey(0x71));
  EXPECT_EQ(selling[6].key, test::filledKey(0x72));
  EXPECT_EQ(buying[10].key, SolanaKey::nativeMint());
  EXPECT_EQ(selling[10].key, token);
}

TEST(FirewallSolana, TransferInstruction) {
  auto transfer = SolanaInstruction::transfer(test::filledKey(1), test::filledKey(2), 1);
  EXPECT_EQ(transfer.program, SolanaKey::system());
  // A 4-byte little-endian instruction number, 2 for a System Program transfer, then the lamports
  // as 8 little-endian bytes.
  EXPECT_EQ(transfer.data, (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(transfer.accounts.size(), 2u);
  // Both balances change, so both accounts are writable, but just the sender signs.
  EXPECT_EQ(transfer.accounts[0], SolanaInstruction::Meta::w(test::filledKey(1), true));
  EXPECT_EQ(transfer.accounts[1], SolanaInstruction::Meta::w(test::filledKey(2)));
}

}  // namespace firewall_solana_tests
}  // namespace
}  // namespace qx
