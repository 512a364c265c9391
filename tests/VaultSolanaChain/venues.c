/* The suite's own trading venues: one program, loaded at the ids of the bonding curve, the AMM
 * and the CPMM, that answers each id's instructions with a constant-product market over SPL
 * token accounts, with the account lists and instruction data the vault program sends. The
 * accounts of a market (curve, pool, vaults, token accounts) are laid down by the test
 * fixture; a test byte in the curve (at 81) makes the curve short-change a buyer (1) or take
 * twice the tokens from a seller (2), so that the vault's own counting is proved. */
#include "../../OnChain/SolanaVault/sbf.h"

#define BUY_EXACT_SOL_IN 0x5fcddf9e0874fc38ULL
#define SELL 0xad837f01a485e633ULL
#define BUY_EXACT_QUOTE_IN 0x70e8d9b452152ec6ULL
#define SWAP_BASE_INPUT 0xde331ec4da5abe8fULL

#define FEE_PPM 12500
#define CURVE_MOOD 81

enum { Refused = 1, Slipped = 2, Malformed = 3 };

/* A constant-product swap of `amount` into the side holding `from`, after the fee. */
static u64 swap_out(u64 amount, u64 from, u64 to, u64 fee_ppm) {
  u64 after_fee, out, total;
  if (!mul_div(amount, 1000000 - fee_ppm, 1000000, &after_fee) || !add_ok(from, after_fee, &total)) return 0;
  if (!mul_div(after_fee, to, total, &out)) return 0;
  return out;
}

static u8 decimals_of(const Account *mint) { return mint->data_len >= 82 ? mint->data[44] : 0; }

/* Curve: 0 global, 1 mint, 2 wrapped-SOL mint, 3 token program, 4 token, 5 curve (w), 6 curve's
 * token account (w), 7 curve's wrapped-SOL account, 8 user (w, s), 9 user's token account (w),
 * 10 user's wrapped-SOL account, 11 volume, 12 fee configuration, 13 fee recipient, 14 system,
 * 15 event authority, 16 program. Virtual token reserve at 8, virtual SOL at 16, real SOL at 32. */
__attribute__((noinline)) static u64 curve(const Input *in, u64 which, u64 amount, u64 limit) {
  if (in->count < 17) return Malformed;
  Account *a = in->accounts, *mint = &a[1], *curve = &a[5], *pool_token = &a[6], *user = &a[8], *user_token = &a[9];
  Key expected;
  u8 bump;
  Seed find[2] = {{(const u8 *)"bonding-curve", 13}, {mint->key->x, 32}};
  if (!same_key(curve->owner, in->program_id) || curve->data_len < 82 ||
      !derive(find, 2, in->program_id, &expected, &bump) || !same_key(&expected, curve->key) || !user->is_signer)
    return Malformed;
  u64 tokens = get_u64(curve->data + 8), sol = get_u64(curve->data + 16), real = get_u64(curve->data + 32);
  u8 mood = curve->data[CURVE_MOOD];
  Seed seeds[3] = {{(const u8 *)"bonding-curve", 13}, {mint->key->x, 32}, {&bump, 1}};
  Seeds signer = {seeds, 3};
  u64 result;
  if (which == BUY_EXACT_SOL_IN) {
    u64 out = swap_out(amount, sol, tokens, FEE_PPM);
    if (out < limit) return Slipped;
    if ((result = system_transfer(in, user->key, curve->key, amount, 0))) return result;
    u64 sending = mood == 1 ? out / 2 : out;
    Transfer transfer = {a[3].key, pool_token->key, mint->key, user_token->key, curve->key, sending, decimals_of(mint)};
    if ((result = token_transfer(in, &transfer, &signer))) return result;
    put_u64(curve->data + 8, tokens - out);
    put_u64(curve->data + 16, sol + amount);
    put_u64(curve->data + 32, real + amount);
    return 0;
  }
  if (which == SELL) {
    u64 out = swap_out(amount, tokens, sol, FEE_PPM);
    if (out < limit) return Slipped;
    if (out > real || out > *curve->lamports) return Refused;
    u64 taking = mood == 2 ? amount * 2 : amount;
    Transfer transfer = {a[3].key, user_token->key, mint->key, pool_token->key, user->key, taking, decimals_of(mint)};
    if ((result = token_transfer(in, &transfer, 0))) return result;
    *curve->lamports -= out;
    *user->lamports += out;
    put_u64(curve->data + 8, tokens + amount);
    put_u64(curve->data + 16, sol - out);
    put_u64(curve->data + 32, real - out);
    return 0;
  }
  return Malformed;
}

/* AMM: 0 pool (w), 1 user (w, s), 2 global configuration, 3 base mint, 4 quote mint, 5 user base
 * (w), 6 user quote (w), 7 pool base (w), 8 pool quote (w), 9 base token program, 10 quote token
 * program, 11 system, 12 volume, 13 fee configuration, 14 fee account, 15 event authority,
 * 16 program. */
__attribute__((noinline)) static u64 amm(const Input *in, u64 which, u64 amount, u64 limit) {
  if (in->count < 17) return Malformed;
  Account *a = in->accounts, *pool = &a[0], *user = &a[1];
  if (!same_key(pool->owner, in->program_id) || pool->data_len < 203 || !user->is_signer ||
      !same_key(a[7].key, (const Key *)(pool->data + 139)) || !same_key(a[8].key, (const Key *)(pool->data + 171)))
    return Malformed;
  /* The pool owns its token accounts and signs as the canonical pool of its mint. */
  Key creator, derived;
  u8 creator_bump, bump;
  static const u8 index[2] = {0, 0};
  Seed by_curve[2] = {{(const u8 *)"pool-authority", 14}, {a[3].key->x, 32}};
  if (!derive(by_curve, 2, &PUMP_PROGRAM, &creator, &creator_bump)) return Malformed;
  Seed find[5] = {{(const u8 *)"pool", 4}, {index, 2}, {creator.x, 32}, {a[3].key->x, 32}, {a[4].key->x, 32}};
  if (!derive(find, 5, in->program_id, &derived, &bump) || !same_key(&derived, pool->key)) return Malformed;
  Seed seeds[6] = {{(const u8 *)"pool", 4}, {index, 2}, {creator.x, 32}, {a[3].key->x, 32}, {a[4].key->x, 32}, {&bump, 1}};
  Seeds signer = {seeds, 6};
  const Key *signer_key = pool->key;
  u64 base = token_amount(&a[7]), quote = token_amount(&a[8]), result;
  if (which == BUY_EXACT_QUOTE_IN) {
    u64 out = swap_out(amount, quote, base, FEE_PPM);
    if (out < limit) return Slipped;
    Transfer in_ = {a[10].key, a[6].key, a[4].key, a[8].key, user->key, amount, 9};
    if ((result = token_transfer(in, &in_, 0))) return result;
    Transfer out_ = {a[9].key, a[7].key, a[3].key, a[5].key, signer_key, out, decimals_of(&a[3])};
    return token_transfer(in, &out_, &signer);
  }
  if (which == SELL) {
    u64 out = swap_out(amount, base, quote, FEE_PPM);
    if (out < limit) return Slipped;
    Transfer in_ = {a[9].key, a[5].key, a[3].key, a[7].key, user->key, amount, decimals_of(&a[3])};
    if ((result = token_transfer(in, &in_, 0))) return result;
    Transfer out_ = {a[10].key, a[8].key, a[4].key, a[6].key, signer_key, out, 9};
    return token_transfer(in, &out_, &signer);
  }
  return Malformed;
}

/* CPMM: 0 payer (s), 1 authority, 2 configuration, 3 pool state (w), 4 input account (w), 5 output
 * account (w), 6 input vault (w), 7 output vault (w), 8 input token program, 9 output token
 * program, 10 input mint, 11 output mint, 12 observation (w). The fee rate (parts per million)
 * is at 12 of the configuration. */
__attribute__((noinline)) static u64 cpmm(const Input *in, u64 which, u64 amount, u64 limit) {
  if (in->count < 13 || which != SWAP_BASE_INPUT) return Malformed;
  Account *a = in->accounts, *pool = &a[3], *config = &a[2];
  if (!same_key(pool->owner, in->program_id) || pool->data_len < 328 || !a[0].is_signer ||
      !same_key(config->key, (const Key *)(pool->data + 8)) || config->data_len < 20)
    return Malformed;
  const Key *vault0 = (const Key *)(pool->data + 72), *vault1 = (const Key *)(pool->data + 104);
  if (!((same_key(a[6].key, vault0) && same_key(a[7].key, vault1)) || (same_key(a[6].key, vault1) && same_key(a[7].key, vault0))))
    return Malformed;
  Key authority;
  u8 bump;
  Seed find[1] = {{(const u8 *)"vault_and_lp_mint_auth_seed", 27}};
  if (!derive(find, 1, in->program_id, &authority, &bump) || !same_key(&authority, a[1].key)) return Malformed;
  Seed seeds[2] = {{(const u8 *)"vault_and_lp_mint_auth_seed", 27}, {&bump, 1}};
  Seeds signer = {seeds, 2};
  u64 out = swap_out(amount, token_amount(&a[6]), token_amount(&a[7]), get_u64(config->data + 12)), result;
  if (out < limit) return Slipped;
  Transfer in_ = {a[8].key, a[4].key, a[10].key, a[6].key, a[0].key, amount, decimals_of(&a[10])};
  if ((result = token_transfer(in, &in_, 0))) return result;
  Transfer out_ = {a[9].key, a[7].key, a[11].key, a[5].key, a[1].key, out, decimals_of(&a[11])};
  return token_transfer(in, &out_, &signer);
}

u64 entrypoint(const u8 *input) {
  Input in;
  u64 failed = read_input(input, &in);
  if (failed) return failed;
  if (in.data_len != 24) return Malformed;
  u64 which = get_u64(in.data), amount = get_u64(in.data + 8), limit = get_u64(in.data + 16);
  if (same_key(in.program_id, &PUMP_PROGRAM)) return curve(&in, which, amount, limit);
  if (same_key(in.program_id, &PUMP_AMM_PROGRAM)) return amm(&in, which, amount, limit);
  if (same_key(in.program_id, &RAYDIUM_CPMM_PROGRAM)) return cpmm(&in, which, amount, limit);
  return Malformed;
}
