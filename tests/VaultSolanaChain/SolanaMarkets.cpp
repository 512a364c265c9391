/*
 * Builds raw account bytes by hand and writes them into a local Solana node, so that trades can
 * run against markets whose reserves are known in advance. Two byte builders, for mints and token
 * accounts, feed both the market layout and the wallet funding. Integers go in little-endian at
 * fixed offsets, and bytes not written stay zero. Markets must be laid and the wallet funded
 * before an instruction built here can find its accounts on the node.
 */
#include "VaultSolanaChain/SolanaMarkets.h"

#include "Vault/FirewallSolanaKeys.h"
#include "VaultSolana/FirewallSolana.h"

namespace qx::test::solana_markets {

// Follows the SPL Token mint layout of 82 bytes: supply at 36, decimals at 44, the initialized
// flag at 45. The mint authority's option tag at 0 stays zero, so there is none. With 6 decimals
// the supply is 1,000,000,000 whole tokens.
Bytes mintData(std::uint8_t decimals, bool freezable) {
  Bytes data(82, 0);
  put64(data, 36, 1'000'000'000'000'000);
  data[44] = decimals;
  data[45] = 1;
  // The freeze authority is an option: a four-byte tag at 46, then the key at 50. Left zero, the
  // mint cannot freeze accounts.
  if (freezable) {
    data[46] = 1;
    putKey(data, 50, SolanaKey::system());
  }
  return data;
}

Bytes tokenAccount(const SolanaKey& mint, const SolanaKey& owner, std::uint64_t amount, std::uint64_t nativeRent) {
  Bytes data(165, 0);
  putKey(data, 0, mint);
  putKey(data, 32, owner);
  put64(data, 64, amount);
  // State 1 means initialized; 2 would be frozen.
  data[108] = 1;
  // A nonzero rent marks the account as wrapped SOL: the tag at 109 is set and the rent reserve
  // follows at 113.
  if (nativeRent) {
    data[109] = 1;
    put64(data, 113, nativeRent);
  }
  return data;
}

Markets layMarkets(const SolanaNode& node, const Depths& depths) {
  // `extra` is lamports on top of the rent for the data's size; accounts that hold SOL need it to
  // match the balance in their bytes.
  auto account = [&node](const SolanaKey& key, const Bytes& data, const SolanaKey& owner, std::uint64_t extra = 0) {
    node.setAccount(key, node.rent(data.size()) + extra, data, owner);
  };
  Markets m{randomKey(), randomKey(), randomKey(), randomKey(), randomKey()};
  for (const SolanaKey& mint : {m.curveMint, m.swapMint, m.cpmmMint}) account(mint, mintData(6), SolanaKey::token());
  account(m.frozenMint, mintData(6, true), SolanaKey::token());
  const std::uint64_t tokens = 800'000'000'000'000;

  // The curve: virtual reserves of 1,073,000,000 tokens against its SOL, and the SOL it pays out.
  const SolanaKey curve = SolanaKey::pda({seedOf("bonding-curve"), m.curveMint.data()}, FirewallSolana::pump());
  Bytes curveData(166, 0);
  put64(curveData, 8, 1'073'000'000'000'000);
  put64(curveData, 16, depths.curve);
  put64(curveData, 24, tokens);
  put64(curveData, 32, depths.curveReal);
  // The lamports above rent equal the real reserve written at 32, so the curve can pay out what it
  // records.
  account(curve, curveData, FirewallSolana::pump(), depths.curveReal);
  account(SolanaKey::ata(curve, m.curveMint, SolanaKey::token()), tokenAccount(m.curveMint, curve, tokens), SolanaKey::token());
  // A finished curve leaves the AMM's canonical pool as the market of the second mint.
  const SolanaKey pool = FirewallSolana::canonicalPumpSwapPool(m.swapMint);
  const SolanaKey& authority = pool;  // the pool owns its token accounts
  const SolanaKey base = randomKey(), quote = randomKey();
  Bytes poolData(300, 0);
  putKey(poolData, 43, m.swapMint);
  putKey(poolData, 75, SolanaKey::nativeMint());
  putKey(poolData, 139, base);
  putKey(poolData, 171, quote);
  if (depths.swapCreator) putKey(poolData, 211, *depths.swapCreator);
  account(pool, poolData, FirewallSolana::pumpAMM());
  account(base, tokenAccount(m.swapMint, authority, tokens), SolanaKey::token());
  const std::uint64_t tokenRent = node.rent(165);
  // For wrapped SOL the lamports must be rent plus amount: with the default depth, `tokenRent` and
  // 50 SOL.
  account(quote, tokenAccount(SolanaKey::nativeMint(), authority, depths.swap, tokenRent), SolanaKey::token(), depths.swap);
  // The CPMM pool pairs its token (first) with wrapped SOL, at a fee of 0.25 %.
  const SolanaKey config = randomKey(), observation = randomKey(), tokenVault = randomKey(), solVault = randomKey();
  const SolanaKey raydium = SolanaKey::pda({seedOf("vault_and_lp_mint_auth_seed")}, FirewallSolana::raydiumCPMM());
  Bytes configData(24, 0);
  // The rate is in millionths: 2500 / 1,000,000 = 0.25 %.
  put64(configData, 12, 2500);
  account(config, configData, FirewallSolana::raydiumCPMM());
  account(observation, Bytes(8, 0), FirewallSolana::raydiumCPMM());
  Bytes state(420, 0);
  putKey(state, 8, config);
  putKey(state, 72, tokenVault);
  putKey(state, 104, solVault);
  putKey(state, 168, m.cpmmMint);
  putKey(state, 200, SolanaKey::nativeMint());
  putKey(state, 232, SolanaKey::token());
  putKey(state, 264, SolanaKey::token());
  putKey(state, 296, observation);
  account(m.cpmmPool, state, FirewallSolana::raydiumCPMM());
  account(tokenVault, tokenAccount(m.cpmmMint, raydium, tokens), SolanaKey::token());
  account(solVault, tokenAccount(SolanaKey::nativeMint(), raydium, depths.cpmm, tokenRent), SolanaKey::token(), depths.cpmm);
  return m;
}

void fundWallet(const SolanaNode& node, const SolanaKey& wallet, const SolanaKey& mint, std::uint64_t tokens) {
  node.setAccount(SolanaKey::ata(wallet, mint, SolanaKey::token()), node.rent(165), tokenAccount(mint, wallet, tokens),
                  SolanaKey::token());
  node.setAccount(SolanaKey::ata(wallet, SolanaKey::nativeMint(), SolanaKey::token()), node.rent(165) + 40 * kSol,
                  tokenAccount(SolanaKey::nativeMint(), wallet, 40 * kSol, node.rent(165)), SolanaKey::token());
}

SolanaInstruction trade(const SolanaKey& trader, const FirewallSolana::Market& market, bool buying, std::uint64_t amount) {
  // The CPMM swap has one name for both directions, so there `buying` matters just through the
  // account list.
  const char* name = market.venue == Attestation::Venue::raydiumCpmm ? "swap_base_input"
                     : !buying                                       ? "sell"
                     : market.venue == Attestation::Venue::pumpCurve ? "buy_exact_sol_in"
                                                                     : "buy_exact_quote_in";
  const auto disc = FirewallSolana::discriminator(name);
  SolanaInstruction out{FirewallSolana::venueProgram(market.venue), FirewallSolana::venueAccounts(trader, market, buying),
                        Bytes(disc.begin(), disc.end())};
  for (auto& meta : out.accounts)
    if (meta.key == trader) meta.signer = true;
  // The amount sits at 8, after the discriminator; the zeros left at 16 are the least amount out,
  // so any price is accepted.
  out.data.resize(24, 0);
  put64(out.data, 8, amount);
  return out;
}

}  // namespace qx::test::solana_markets
