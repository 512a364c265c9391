/* The trading vault on Solana: holds the owner's SOL and the tokens bought with it, and lets the
 * keeper buy only inside the limits, every buy co-signed by the owner's P-256 key, and sell
 * only back to SOL. Tightening takes effect at once; anything looser waits the delay. The rules
 * are those of the EVM vault contract; README.md beside this file says how this program keeps
 * them on Solana. */
#include "sbf.h"

/* The refusals, by their custom error codes 6000 + position; the client reads the name from the
 * log line and the code from the error. */
enum {
  NotAllowed,
  Paused,
  CosignerMissing,
  Expired,
  NonceUsed,
  WrongPolicy,
  NotAToken,
  BadVenue,
  NotThePool,
  WrongAccount,
  RefusedMint,
  OverBuyCap,
  OverDayCap,
  TooManyBuys,
  TooSoon,
  TooManyOpen,
  TooLittle,
  UnderFloor,
  TamperedAccount,
  OwnersItem,
  NothingQueued,
  TooEarly,
  TooLate,
  NotTighter,
  BadValue,
  BelowRent,
  ErrorCount
};

static const char *const error_names[ErrorCount] = {
    "NotAllowed", "Paused",      "CosignerMissing", "Expired",     "NonceUsed",      "WrongPolicy", "NotAToken",
    "BadVenue",   "NotThePool",  "WrongAccount",    "RefusedMint", "OverBuyCap",     "OverDayCap",  "TooManyBuys",
    "TooSoon",    "TooManyOpen", "TooLittle",       "UnderFloor",  "TamperedAccount", "OwnersItem", "NothingQueued",
    "TooEarly",   "TooLate",     "NotTighter",      "BadValue",    "BelowRent"};

static u64 refuse(int error) {
  Line line = {{0}, 0};
  line_add(&line, "AnchorError occurred. Error Code: ");
  line_add(&line, error_names[error]);
  line_add(&line, ". Error Number: ");
  line_number(&line, 6000 + (u64)error);
  line_add(&line, ". Error Message: the vault refuses.");
  sol_log_(line.text, line.len);
  return 6000 + (u64)error;
}

/* Instruction discriminators: the first 8 bytes of SHA-256 of "global:" and the name, read as
 * a little-endian number. */
#define IX_CREATE 0x77071c0528c81e18ULL
#define IX_BUY 0xeaebda01123d0666ULL
#define IX_EXIT 0xa0db057e470c20eaULL
#define IX_TIGHTEN 0x7bbf2c8c0a5a777bULL
#define IX_QUEUE 0xce4355d30ab54070ULL
#define IX_CANCEL 0xbedcecdb29dfdbe8ULL
#define IX_EXECUTE 0x1dbdc10d9af2dd82ULL
#define IX_PAUSE 0x2fc1794afbdd16d3ULL
#define IX_RAISE_DELAY 0xd115f8ed34779ee6ULL
#define IX_REVOKE_KEEPER 0xf2cb04025c8f7e20ULL
#define IX_REVOKE_COSIGNER 0x06f6c451ea6c7b76ULL
#define IX_MARK 0xb8eee623eaab95cbULL
/* What the vault sends the venues, by the same convention. */
#define VENUE_BUY_EXACT_SOL_IN 0x5fcddf9e0874fc38ULL
#define VENUE_SELL 0xad837f01a485e633ULL
#define VENUE_BUY_EXACT_QUOTE_IN 0x70e8d9b452152ec6ULL
#define VENUE_SWAP_BASE_INPUT 0xde331ec4da5abe8fULL
/* The vault account's own: SHA-256 of "account:Vault". */
#define VAULT_ACCOUNT 0x777598022be808d3ULL

/* The vault account's layout; the client decodes it from these offsets. */
#define AT_ID 8
#define AT_OWNER 40
#define AT_KEEPER 72
#define AT_COSIGNER 104
#define AT_GENESIS 137
#define AT_POLICY 169
#define AT_LIMITS 201
#define AT_DELAY 231
#define AT_PAUSE 239
#define AT_DAY 247
#define AT_SPENT 255
#define AT_BUYS 263
#define AT_LAST_BUY 267
#define AT_NONCE 275
#define AT_MINTS 283
#define AT_POOLS 795
#define AT_SLOTS 1307
#define AT_VAULT_BUMP 1550
#define AT_PURSE_BUMP 1551
/* What the vault saw of each held slot's market: the time of the last buy (4), the market's
 * token and SOL reserves after it (8 each), then one reading for each minute of the last
 * eleven, in a ring by minute: the time of the minute's first reading (4) and the token and
 * SOL reserves of its highest price (8 each). */
#define AT_WATCH 1552
#define WATCH_SIZE 240
#define READING_SIZE 20
#define HELD_SLOTS 16
#define VAULT_SIZE (AT_WATCH + HELD_SLOTS * WATCH_SIZE)
#define LIMITS_SIZE 30

/* The queued-change slots: eta (8), queued by the owner (1), tag (1), then the payload of the
 * kind, always written in full so every slot keeps its place. */
static const u16 slot_at[6] = {1307, 1379, 1422, 1464, 1482, 1532};
static const u8 slot_payload[6] = {62, 33, 32, 8, 40, 8};

/* A queued change that is not executed within this long after it came due lapses. */
#define WINDOW 172800
/* The longest delay, so that a raised delay can never lock the owner's funds for good. */
#define LONGEST_DELAY (30 * 86400)
/* The keeper's exits are valued at the highest price the vault read in the last WATCH seconds,
 * read once in each PART of them at least: a price must stand that long to lower the floor. */
#define WATCH 600
#define PART 60
#define PARTS 11 /* the part holding now − WATCH and the ten after it */
/* A market whose depth (the product of its reserves) fell under a quarter of its depth at the
 * buy, its liquidity halved, was emptied: its price sets no floor. */
#define LEAST_DEPTH_SHARE 4
#define BPS 10000
#define DAY 86400

#define ATTESTATION_PREFIX "quarvenix-vault-attestation-v1"

enum { POLICY, COSIGNER, KEEPER, DELAY, WITHDRAW, UNPAUSE };
enum { PUMP_CURVE = 11, PUMP_SWAP = 12, RAYDIUM_CPMM = 13 };

typedef struct {
  u64 per_buy, per_day;
  u32 buys_per_day, gap, open;
  u16 exit_slip_bps;
} Limits;

static void limits_at(const u8 *p, Limits *l) {
  l->per_buy = get_u64(p);
  l->per_day = get_u64(p + 8);
  l->buys_per_day = get_u32(p + 16);
  l->gap = get_u32(p + 20);
  l->open = get_u32(p + 24);
  l->exit_slip_bps = get_u16(p + 28);
}

/* The vault and who signs for it. */
typedef struct {
  Input in;
  Account *vault;
  u8 *v; /* the vault's data */
  i64 now;
  u64 slot;
} Call;

static const Key *stored_key(const Call *c, u64 at) { return (const Key *)(c->v + at); }

static bool_t is_party(const Call *c, const Account *signer) {
  if (!signer->is_signer) return 0;
  return (same_key(signer->key, stored_key(c, AT_OWNER))) ||
         (!all_zero(c->v + AT_KEEPER, 32) && same_key(signer->key, stored_key(c, AT_KEEPER)));
}
static bool_t is_owner(const Call *c, const Account *signer) {
  return signer->is_signer && same_key(signer->key, stored_key(c, AT_OWNER));
}

/* Account 0 must be a vault of this program at its own derived address. */
static int load_vault(Call *c) {
  if (c->in.count < 2) return WrongAccount;
  Account *vault = &c->in.accounts[0];
  if (!same_key(vault->owner, c->in.program_id) || vault->data_len != VAULT_SIZE || !vault->is_writable ||
      get_u64(vault->data) != VAULT_ACCOUNT)
    return WrongAccount;
  u8 bump = vault->data[AT_VAULT_BUMP];
  Seed seeds[3] = {{(const u8 *)"vault", 5}, {vault->data + AT_ID, 32}, {&bump, 1}};
  if (!is_address(vault->key, seeds, 3, c->in.program_id)) return WrongAccount;
  c->vault = vault;
  c->v = vault->data;
  c->now = clock_now(&c->slot);
  return -1;
}

static bool_t purse_seeds(const Call *c, Seed seeds[3]) {
  seeds[0].addr = (const u8 *)"purse";
  seeds[0].len = 5;
  seeds[1].addr = c->vault->key->x;
  seeds[1].len = 32;
  seeds[2].addr = c->v + AT_PURSE_BUMP;
  seeds[2].len = 1;
  return 1;
}

static u64 cash_of(const Call *c, u64 *out) {
  u64 rent = rent_minimum(VAULT_SIZE);
  return sub_ok(*c->vault->lamports, rent, out);
}

/* Moves lamports straight between accounts; only the vault, which this program owns, is ever
 * debited this way. */
static void move_lamports(Account *from, Account *to, u64 amount) {
  *from->lamports -= amount;
  *to->lamports += amount;
}

/* create: owner (w, s), vault (w), system. */
static u64 create(Call *c) {
  const u8 *d = c->in.data;
  if (c->in.data_len != 207) return refuse(BadValue);
  if (c->in.count < 3) return refuse(WrongAccount);
  Account *owner = &c->in.accounts[0], *vault = &c->in.accounts[1], *system = &c->in.accounts[2];
  if (!owner->is_signer || !owner->is_writable) return refuse(NotAllowed);
  if (!same_key(system->key, &SYSTEM_PROGRAM) || !vault->is_writable) return refuse(WrongAccount);
  Key derived;
  u8 bump;
  Seed find[2] = {{(const u8 *)"vault", 5}, {d + 8, 32}};
  if (!derive(find, 2, c->in.program_id, &derived, &bump) || !same_key(&derived, vault->key)) return refuse(WrongAccount);
  if (!same_key(vault->owner, &SYSTEM_PROGRAM) || vault->data_len != 0) return refuse(WrongAccount);

  const u8 *cosigner = d + 104;
  Limits limits;
  limits_at(d + 169, &limits);
  i64 delay = (i64)get_u64(d + 199);
  if (!(cosigner[0] == 2 || cosigner[0] == 3 || all_zero(cosigner, 33))) return refuse(BadValue);
  /* A vault without a keeper could never trade; its keeper is replaced only through the delay. */
  if (all_zero(d + 72, 32)) return refuse(BadValue);
  if (delay < 0 || delay > LONGEST_DELAY || limits.exit_slip_bps > BPS) return refuse(BadValue);

  /* Someone may have sent lamports to the address before: top it up, then take it over. */
  u64 rent = rent_minimum(VAULT_SIZE), have = *vault->lamports;
  Seed seeds[3] = {{(const u8 *)"vault", 5}, {d + 8, 32}, {&bump, 1}};
  Seeds signer = {seeds, 3};
  u64 result;
  if (have == 0) {
    u8 data[52];
    put_u32(data, 0);
    put_u64(data + 4, rent);
    put_u64(data + 12, VAULT_SIZE);
    copy(data + 20, c->in.program_id, 32);
    Meta metas[2] = {{owner->key, 1, 1}, {vault->key, 1, 1}};
    Instruction make = {&SYSTEM_PROGRAM, metas, 2, data, sizeof data};
    if ((result = invoke(&c->in, &make, &signer))) return result;
  } else {
    if (have < rent && (result = system_transfer(&c->in, owner->key, vault->key, rent - have, 0))) return result;
    u8 allocate[12];
    put_u32(allocate, 8);
    put_u64(allocate + 4, VAULT_SIZE);
    Meta one[1] = {{vault->key, 1, 1}};
    Instruction grow = {&SYSTEM_PROGRAM, one, 1, allocate, sizeof allocate};
    if ((result = invoke(&c->in, &grow, &signer))) return result;
    u8 assign[36];
    put_u32(assign, 1);
    copy(assign + 4, c->in.program_id, 32);
    Instruction own = {&SYSTEM_PROGRAM, one, 1, assign, sizeof assign};
    if ((result = invoke(&c->in, &own, &signer))) return result;
  }

  u8 *v = vault->data;
  zero(v, VAULT_SIZE);
  put_u64(v, VAULT_ACCOUNT);
  copy(v + AT_ID, d + 8, 32);
  copy(v + AT_OWNER, owner->key, 32);
  copy(v + AT_KEEPER, d + 72, 32);
  copy(v + AT_COSIGNER, cosigner, 33);
  copy(v + AT_GENESIS, d + 40, 32);
  copy(v + AT_POLICY, d + 137, 32);
  copy(v + AT_LIMITS, d + 169, LIMITS_SIZE);
  put_u64(v + AT_DELAY, (u64)delay);
  for (int i = 0; i < 6; ++i) v[slot_at[i] + 9] = (u8)(i + 1);
  v[AT_VAULT_BUMP] = bump;
  Seed purse[2] = {{(const u8 *)"purse", 5}, {vault->key->x, 32}};
  if (!derive(purse, 2, c->in.program_id, &derived, &v[AT_PURSE_BUMP])) return refuse(WrongAccount);
  return 0;
}

/* tighten: vault (w), signer (s); the new limits may only be as tight or tighter. */
static u64 tighten(Call *c) {
  if (c->in.data_len != 8 + LIMITS_SIZE) return refuse(BadValue);
  if (!is_party(c, &c->in.accounts[1])) return refuse(NotAllowed);
  Limits now, next;
  limits_at(c->v + AT_LIMITS, &now);
  limits_at(c->in.data + 8, &next);
  if (next.per_buy > now.per_buy || next.per_day > now.per_day || next.buys_per_day > now.buys_per_day ||
      next.gap < now.gap || next.open > now.open || next.exit_slip_bps > now.exit_slip_bps)
    return refuse(NotTighter);
  copy(c->v + AT_LIMITS, c->in.data + 8, LIMITS_SIZE);
  return 0;
}

/* pause: no buys before `until`; a pause is only ever made longer here. */
static u64 pause(Call *c) {
  if (c->in.data_len != 16) return refuse(BadValue);
  if (!is_party(c, &c->in.accounts[1])) return refuse(NotAllowed);
  i64 until = (i64)get_u64(c->in.data + 8);
  if (until <= (i64)get_u64(c->v + AT_PAUSE) || until <= c->now) return refuse(NotTighter);
  put_u64(c->v + AT_PAUSE, (u64)until);
  return 0;
}

static u64 raise_delay(Call *c) {
  if (c->in.data_len != 16) return refuse(BadValue);
  if (!is_owner(c, &c->in.accounts[1])) return refuse(NotAllowed);
  i64 next = (i64)get_u64(c->in.data + 8);
  if (next <= (i64)get_u64(c->v + AT_DELAY)) return refuse(NotTighter);
  if (next > LONGEST_DELAY) return refuse(BadValue);
  put_u64(c->v + AT_DELAY, (u64)next);
  return 0;
}

static u64 revoke(Call *c, u64 at, u64 size) {
  if (c->in.data_len != 8) return refuse(BadValue);
  if (!is_party(c, &c->in.accounts[1])) return refuse(NotAllowed);
  zero(c->v + at, size);
  return 0;
}

static int check_change(u8 slot, const u8 *p) {
  switch (slot) {
    case POLICY: {
      Limits l;
      limits_at(p + 32, &l);
      return l.exit_slip_bps > BPS ? BadValue : -1;
    }
    case COSIGNER:
      return p[0] == 2 || p[0] == 3 ? -1 : BadValue;
    case KEEPER:
      return all_zero(p, 32) ? BadValue : -1;
    case DELAY: {
      i64 delay = (i64)get_u64(p);
      return delay < 0 || delay > LONGEST_DELAY ? BadValue : -1;
    }
    case WITHDRAW:
      return get_u64(p + 32) == 0 ? BadValue : -1;
    default:
      return (i64)get_u64(p) < 0 ? BadValue : -1;
  }
}

/* queue: the keeper may queue a policy or the end of a pause; everything else is the owner's. */
static u64 queue(Call *c) {
  const u8 *d = c->in.data;
  if (c->in.data_len < 9) return refuse(BadValue);
  Account *signer = &c->in.accounts[1];
  if (!is_party(c, signer)) return refuse(NotAllowed);
  bool_t by_owner = is_owner(c, signer);
  u8 kind = d[8];
  if (kind < 1 || kind > 6) return refuse(BadValue);
  u8 slot = kind - 1;
  if (c->in.data_len != 9 + (u64)slot_payload[slot]) return refuse(BadValue);
  if (!by_owner && slot != POLICY && slot != UNPAUSE) return refuse(NotAllowed);
  u8 *s = c->v + slot_at[slot];
  /* An owner's change that lapsed can never run: it no longer holds the keeper's queue. */
  i64 queued_eta = (i64)get_u64(s);
  if (!by_owner && queued_eta != 0 && s[8] == 1 && c->now <= queued_eta + WINDOW) return refuse(OwnersItem);
  int bad = check_change(slot, d + 9);
  if (bad >= 0) return refuse(bad);
  u64 eta;
  if (c->now < 0 || !add_ok((u64)c->now, get_u64(c->v + AT_DELAY), &eta) || (i64)eta < 0) return refuse(BadValue);
  put_u64(s, eta);
  s[8] = by_owner ? 1 : 0;
  s[9] = kind;
  copy(s + 10, d + 9, slot_payload[slot]);
  return 0;
}

static u64 cancel(Call *c) {
  if (c->in.data_len != 9) return refuse(BadValue);
  Account *signer = &c->in.accounts[1];
  if (!is_party(c, signer)) return refuse(NotAllowed);
  u8 slot = c->in.data[8];
  if (slot > UNPAUSE) return refuse(BadValue);
  u8 *s = c->v + slot_at[slot];
  if (get_u64(s) == 0) return refuse(NothingQueued);
  if (!is_owner(c, signer) && s[8] == 1) return refuse(OwnersItem);
  zero(s, 10 + slot_payload[slot]);
  s[9] = slot + 1;
  return 0;
}

/* The held slot of a mint, or -1. */
static int held_slot(const Call *c, const Key *mint) {
  for (int i = 0; i < HELD_SLOTS; ++i)
    if (same(c->v + AT_MINTS + 32 * i, mint, 32)) return i;
  return -1;
}

static void close_slot(Call *c, const Key *mint) {
  for (int i = 0; i < HELD_SLOTS; ++i) {
    if (same(c->v + AT_MINTS + 32 * i, mint, 32)) {
      zero(c->v + AT_MINTS + 32 * i, 32);
      zero(c->v + AT_POOLS + 32 * i, 32);
      zero(c->v + AT_WATCH + WATCH_SIZE * i, WATCH_SIZE);
    }
  }
}

/* The token program's CloseAccount of an empty purse account: its rent goes to the purse. */
static u64 close_account(Call *c, const Key *account, const Key *program, const Key *purse, const Seeds *signer) {
  u8 data[1] = {9};
  Meta metas[3] = {{account, 1, 0}, {purse, 1, 0}, {purse, 0, 1}};
  Instruction instruction = {program, metas, 3, data, 1};
  return invoke(&c->in, &instruction, signer);
}

static bool_t is_token_program(const Key *key) { return same_key(key, &TOKEN_PROGRAM) || same_key(key, &TOKEN_2022_PROGRAM); }

/* execute: vault (w), signer (s), owner (w), purse (w), system; and for a token withdrawal the
 * mint, the purse's token account (w), the owner's token account (w) and the token program. */
static u64 execute(Call *c) {
  if (c->in.data_len != 9) return refuse(BadValue);
  if (c->in.count < 5) return refuse(WrongAccount);
  Account *a = c->in.accounts;
  if (!is_party(c, &a[1])) return refuse(NotAllowed);
  if (!same_key(a[2].key, stored_key(c, AT_OWNER)) || !a[2].is_writable) return refuse(WrongAccount);
  Seed seeds[3];
  purse_seeds(c, seeds);
  if (!is_address(a[3].key, seeds, 3, c->in.program_id) || !same_key(a[4].key, &SYSTEM_PROGRAM))
    return refuse(WrongAccount);
  u8 slot = c->in.data[8];
  if (slot > UNPAUSE) return refuse(BadValue);
  u8 *s = c->v + slot_at[slot];
  i64 eta = (i64)get_u64(s);
  if (eta == 0) return refuse(NothingQueued);
  if (c->now < eta) return refuse(TooEarly);
  if (c->now - eta > WINDOW) return refuse(TooLate);
  u8 payload[62];
  copy(payload, s + 10, slot_payload[slot]);
  zero(s, 10 + slot_payload[slot]);
  s[9] = slot + 1;

  switch (slot) {
    case POLICY:
      copy(c->v + AT_POLICY, payload, 32);
      copy(c->v + AT_LIMITS, payload + 32, LIMITS_SIZE);
      return 0;
    case COSIGNER:
      copy(c->v + AT_COSIGNER, payload, 33);
      return 0;
    case KEEPER:
      copy(c->v + AT_KEEPER, payload, 32);
      return 0;
    case DELAY:
      copy(c->v + AT_DELAY, payload, 8);
      return 0;
    case UNPAUSE:
      copy(c->v + AT_PAUSE, payload, 8);
      return 0;
    default:
      break;
  }
  u64 amount = get_u64(payload + 32), cash;
  if (all_zero(payload, 32)) {
    if (!cash_of(c, &cash) || cash < amount) return refuse(BelowRent);
    move_lamports(c->vault, &a[2], amount);
    return 0;
  }
  if (c->in.count < 9) return refuse(WrongAccount);
  Account *mint = &a[5], *purse_token = &a[6], *owner_token = &a[7], *program = &a[8];
  if (!same(mint->key, payload, 32) || !is_token_program(program->key) || !same_key(mint->owner, program->key))
    return refuse(WrongAccount);
  Key expected;
  if (!associated_account(a[3].key, program->key, mint->key, &expected) || !same_key(&expected, purse_token->key) ||
      !associated_account(a[2].key, program->key, mint->key, &expected) || !same_key(&expected, owner_token->key))
    return refuse(WrongAccount);
  if (mint->data_len < 82 || token_amount(purse_token) < amount) return refuse(BadValue);
  Seeds signer = {seeds, 3};
  Transfer transfer = {program->key, purse_token->key, mint->key, owner_token->key, a[3].key, amount, mint->data[44]};
  u64 result = token_transfer(&c->in, &transfer, &signer);
  if (result) return result;
  if (token_amount(purse_token) != 0) return 0;
  /* A token the vault no longer holds stops counting as open, and its account's rent comes back. */
  close_slot(c, mint->key);
  if ((result = close_account(c, purse_token->key, program->key, a[3].key, &signer))) return result;
  u64 rent = *a[3].lamports;
  return rent ? system_transfer(&c->in, a[3].key, c->vault->key, rent, &signer) : 0;
}

/* Trading. The accounts of buy and exit: 0 vault (w), 1 keeper or signer (s), 2 purse (w), 3 mint,
 * 4 pool (w), 5 purse token account (w), 6 purse wrapped-SOL account (w), 7 the mint's token
 * program, 8 token program, 9 wrapped-SOL mint, 10 associated-token program, 11 system,
 * 12 venue program, 13 instructions sysvar; then the venue's own accounts, passed on to it. */
#define TRADE_ACCOUNTS 14

typedef struct {
  u8 venue;
  Account *purse, *mint, *pool, *purse_token, *purse_sol, *token_program, *venue_program;
  Account *venue_accounts;
  u64 venue_count;
  Seed seeds[3];
  Seeds signer;
} Trade;

static const Key *venue_program_of(u8 venue) {
  switch (venue) {
    case PUMP_CURVE: return &PUMP_PROGRAM;
    case PUMP_SWAP: return &PUMP_AMM_PROGRAM;
    case RAYDIUM_CPMM: return &RAYDIUM_CPMM_PROGRAM;
    default: return 0;
  }
}

/* Token-2022 extensions that leave the tokens the vault's own to sell; any other one (a fee,
 * a hook, a delegate that can move them, a frozen default) is refused. */
static bool_t harmless_extension(u16 type) {
  return type == 3 || type == 10 || type == 18 || type == 19 || type == 20 || type == 21 || type == 22 || type == 23 ||
         type == 25;
}

static int check_mint(const Account *mint, const Account *token_program) {
  if (same_key(mint->key, &NATIVE_MINT)) return NotAToken;
  if (!is_token_program(mint->owner) || mint->data_len < 82 || mint->data[45] != 1) return NotAToken;
  if (!same_key(token_program->key, mint->owner)) return WrongAccount;
  /* A freeze authority could freeze the vault's tokens so that they can never be sold. */
  if (get_u32(mint->data + 46) != 0) return RefusedMint;
  if (mint->data_len > 82) {
    if (!same_key(mint->owner, &TOKEN_2022_PROGRAM) || mint->data_len < 166 || mint->data[165] != 1) return RefusedMint;
    for (u64 at = 166; at + 4 <= mint->data_len;) {
      u16 type = get_u16(mint->data + at), size = get_u16(mint->data + at + 2);
      if (type == 0) break;
      if (!harmless_extension(type)) return RefusedMint;
      at += 4 + (u64)size;
    }
  }
  return -1;
}

static const Key *key_in(const Account *pool, u64 at) { return (const Key *)(pool->data + at); }

/* The AMM's canonical pool of a mint, the one a completed curve moves its market to: derived
 * from the curve program's own authority, so that only the curve's migration makes it. */
static bool_t canonical_pool(const Key *mint, const Key *pool) {
  Key authority, derived;
  u8 bump;
  Seed by_curve[2] = {{(const u8 *)"pool-authority", 14}, {mint->x, 32}};
  if (!derive(by_curve, 2, &PUMP_PROGRAM, &authority, &bump)) return 0;
  static const u8 index[2] = {0, 0};
  Seed seeds[5] = {{(const u8 *)"pool", 4}, {index, 2}, {authority.x, 32}, {mint->x, 32}, {NATIVE_MINT.x, 32}};
  return derive(seeds, 5, &PUMP_AMM_PROGRAM, &derived, &bump) && same_key(&derived, pool);
}

/* The pool must be the venue's own market of the mint against SOL, with the venue accounts the
 * trade passes on being that market's. */
static int check_pool(const Trade *t, bool_t buying) {
  const Account *pool = t->pool, *v = t->venue_accounts;
  switch (t->venue) {
    case PUMP_CURVE: {
      Key curve;
      u8 bump;
      Seed seeds[2] = {{(const u8 *)"bonding-curve", 13}, {t->mint->key->x, 32}};
      if (!derive(seeds, 2, &PUMP_PROGRAM, &curve, &bump) || !same_key(&curve, pool->key)) return NotThePool;
      if (!same_key(pool->owner, &PUMP_PROGRAM) || pool->data_len <= 48 || pool->data[48] != 0) return NotThePool;
      if (t->venue_count < 17 || !same_key(v[5].key, pool->key) || !same_key(v[8].key, t->purse->key) ||
          !same_key(v[9].key, t->purse_token->key))
        return WrongAccount;
      return -1;
    }
    case PUMP_SWAP:
      if (!same_key(pool->owner, &PUMP_AMM_PROGRAM) || pool->data_len < 203) return NotThePool;
      if (!same_key(key_in(pool, 43), t->mint->key) || !same_key(key_in(pool, 75), &NATIVE_MINT)) return NotThePool;
      /* Anyone can open an AMM pool of a token at any price and empty it again; the vault buys
       * only in the one the curve's migration made. */
      if (buying && !canonical_pool(t->mint->key, pool->key)) return NotThePool;
      if (t->venue_count < 17 || !same_key(v[0].key, pool->key) || !same_key(v[7].key, key_in(pool, 139)) ||
          !same_key(v[8].key, key_in(pool, 171)))
        return NotThePool;
      if (!same_key(v[1].key, t->purse->key) || !same_key(v[5].key, t->purse_token->key) ||
          !same_key(v[6].key, t->purse_sol->key))
        return WrongAccount;
      return -1;
    default: {
      if (!same_key(pool->owner, &RAYDIUM_CPMM_PROGRAM) || pool->data_len < 328) return NotThePool;
      bool_t token_first = same_key(key_in(pool, 168), t->mint->key) && same_key(key_in(pool, 200), &NATIVE_MINT);
      bool_t token_second = same_key(key_in(pool, 200), t->mint->key) && same_key(key_in(pool, 168), &NATIVE_MINT);
      if (!token_first && !token_second) return NotThePool;
      const Key *token_vault = key_in(pool, token_first ? 72 : 104), *sol_vault = key_in(pool, token_first ? 104 : 72);
      if (t->venue_count < 13 || !same_key(v[3].key, pool->key) || !same_key(v[2].key, key_in(pool, 8)) ||
          !same_key(v[12].key, key_in(pool, 296)) || !same_key(v[6].key, buying ? sol_vault : token_vault) ||
          !same_key(v[7].key, buying ? token_vault : sol_vault))
        return NotThePool;
      if (!same_key(v[0].key, t->purse->key) || !same_key(v[4].key, buying ? t->purse_sol->key : t->purse_token->key) ||
          !same_key(v[5].key, buying ? t->purse_token->key : t->purse_sol->key))
        return WrongAccount;
      return -1;
    }
  }
}

static int load_trade(Call *c, Trade *t, u8 venue, bool_t buying) {
  Account *a = c->in.accounts;
  if (c->in.count < TRADE_ACCOUNTS) return WrongAccount;
  t->venue = venue;
  t->purse = &a[2];
  t->mint = &a[3];
  t->pool = &a[4];
  t->purse_token = &a[5];
  t->purse_sol = &a[6];
  t->token_program = &a[7];
  t->venue_program = &a[12];
  t->venue_accounts = &a[TRADE_ACCOUNTS];
  t->venue_count = c->in.count - TRADE_ACCOUNTS;
  const Key *program = venue_program_of(venue);
  if (!program || !same_key(a[12].key, program)) return BadVenue;
  int mint = check_mint(t->mint, t->token_program);
  if (mint >= 0) return mint;
  if (!same_key(a[8].key, &TOKEN_PROGRAM) || !same_key(a[9].key, &NATIVE_MINT) || !same_key(a[10].key, &ATA_PROGRAM) ||
      !same_key(a[11].key, &SYSTEM_PROGRAM) || !same_key(a[13].key, &INSTRUCTIONS_SYSVAR))
    return WrongAccount;
  purse_seeds(c, t->seeds);
  t->signer.addr = t->seeds;
  t->signer.len = 3;
  if (!is_address(t->purse->key, t->seeds, 3, c->in.program_id) || !t->purse->is_writable) return WrongAccount;
  Key expected;
  if (!associated_account(t->purse->key, t->token_program->key, t->mint->key, &expected) ||
      !same_key(&expected, t->purse_token->key) || !t->purse_token->is_writable)
    return WrongAccount;
  if (!associated_account(t->purse->key, &TOKEN_PROGRAM, &NATIVE_MINT, &expected) || !same_key(&expected, t->purse_sol->key) ||
      !t->purse_sol->is_writable)
    return WrongAccount;
  /* An existing token account of the purse must still be the purse's, with nobody else able to
   * move or close it. */
  if (t->purse_token->data_len >= 165 &&
      (!same_key(key_in(t->purse_token, 32), t->purse->key) || get_u32(t->purse_token->data + 72) != 0 ||
       t->purse_token->data[108] != 1 || get_u32(t->purse_token->data + 129) != 0))
    return TamperedAccount;
  return check_pool(t, buying);
}

/* The associated-token program's idempotent creation of a purse account, paid by the purse. */
static u64 open_account(Call *c, Trade *t, const Key *account, const Key *mint, const Key *program) {
  u8 data[1] = {1};
  Meta metas[6] = {{t->purse->key, 1, 1}, {account, 1, 0}, {t->purse->key, 0, 0},
                   {mint, 0, 0},          {&SYSTEM_PROGRAM, 0, 0}, {program, 0, 0}};
  Instruction instruction = {&ATA_PROGRAM, metas, 6, data, 1};
  return invoke(&c->in, &instruction, &t->signer);
}

static u64 close_sol_account(Call *c, Trade *t) {
  return close_account(c, t->purse_sol->key, &TOKEN_PROGRAM, t->purse->key, &t->signer);
}

/* The venue's instruction, with the purse signing for itself. */
static u64 call_venue(Call *c, Trade *t, u64 discriminator, u64 amount, u64 limit) {
  Meta *metas = (Meta *)heap_take(sizeof(Meta) * t->venue_count);
  if (!metas) return ERROR_NOT_ENOUGH_KEYS;
  for (u64 i = 0; i < t->venue_count; ++i) {
    const Account *a = &t->venue_accounts[i];
    metas[i].pubkey = a->key;
    metas[i].is_writable = a->is_writable;
    metas[i].is_signer = a->is_signer || same_key(a->key, t->purse->key);
  }
  u8 data[24];
  put_u64(data, discriminator);
  put_u64(data + 8, amount);
  put_u64(data + 16, limit);
  Instruction instruction = {t->venue_program->key, metas, t->venue_count, data, sizeof data};
  return invoke(&c->in, &instruction, &t->signer);
}

/* Lamports from the vault to the purse for a trade. A cross-program call brings the runtime only
 * the accounts it names up to date, and refuses one whose accounts' lamports no longer add up:
 * a transfer of nothing from the purse to the vault names both. */
static u64 fund_purse(Call *c, Trade *t, u64 amount) {
  move_lamports(c->vault, t->purse, amount);
  return system_transfer(&c->in, t->purse->key, c->vault->key, 0, &t->signer);
}

/* Everything the purse holds in lamports goes back to the vault account. */
static u64 sweep(Call *c, Trade *t) {
  u64 left = *t->purse->lamports;
  return left ? system_transfer(&c->in, t->purse->key, c->vault->key, left, &t->signer) : 0;
}

/* The digest the co-signer signed: the prefix, this program, the vault, the network and the
 * attestation's fields. */
static void attestation_digest(const Call *c, const u8 *d, u64 len, u8 out[32]) {
  Bytes parts[13] = {{(const u8 *)ATTESTATION_PREFIX, 30},
                     {c->in.program_id->x, 32},
                     {c->vault->key->x, 32},
                     {c->v + AT_GENESIS, 32},
                     {c->in.accounts[3].key->x, 32},
                     {d + 8, 1},
                     {c->in.accounts[4].key->x, 32},
                     {d + 9, 8},
                     {d + 17, 8},
                     {d + 25, 8},
                     {d + 33, 8},
                     {d + 41, 32},
                     {d + 73, len - 73}};
  sol_sha256(parts, 13, out);
}

/* The secp256r1 check right before this instruction must be one signature, held in itself, by
 * the vault's co-signer, over this attestation's digest. */
static bool_t cosigned(const Call *c, const u8 digest[32]) {
  const Account *sysvar = &c->in.accounts[13];
  const u8 *s = sysvar->data;
  u64 len = sysvar->data_len;
  if (len < 4) return 0;
  u16 count = get_u16(s), current = get_u16(s + len - 2);
  if (current == 0 || current >= count || 2 + 2 * (u64)count > len) return 0;
  u64 at = get_u16(s + 2 + 2 * (u64)(current - 1));
  if (at + 2 > len) return 0;
  u64 accounts = get_u16(s + at);
  at += 2 + 33 * accounts;
  if (at + 34 > len) return 0;
  if (!same(s + at, &SECP256R1_PROGRAM, 32)) return 0;
  at += 32;
  u64 size = get_u16(s + at);
  at += 2;
  if (size != 145 || at + size > len) return 0;
  static const u8 header[16] = {1, 0, 49, 0, 0xFF, 0xFF, 16, 0, 0xFF, 0xFF, 113, 0, 32, 0, 0xFF, 0xFF};
  const u8 *check = s + at;
  return same(check, header, 16) && same(check + 16, c->v + AT_COSIGNER, 33) && same(check + 113, digest, 32);
}

/* The market's reserves now, in the accounts of a trade: its token and SOL sides (a CPMM pool's
 * less the fees it has accrued, which are not the traders'); false for a market without both. */
static bool_t reserves_of(const Trade *t, bool_t buying, u64 *token, u64 *sol) {
  const Account *pool = t->pool, *v = t->venue_accounts;
  switch (t->venue) {
    case PUMP_CURVE:
      if (pool->data_len < 24) return 0;
      *token = get_u64(pool->data + 8);
      *sol = get_u64(pool->data + 16);
      break;
    case PUMP_SWAP:
      *token = token_amount(&v[7]);
      *sol = token_amount(&v[8]);
      break;
    default: {
      /* The input vault holds what the trade pays in: SOL on a buy, the token on a sale. */
      if (pool->data_len < 413) return 0;
      bool_t token_first = same_key(key_in(pool, 168), t->mint->key);
      u64 fees0, fees1;
      if (!add_ok(get_u64(pool->data + 341), get_u64(pool->data + 357), &fees0) ||
          !add_ok(fees0, get_u64(pool->data + 397), &fees0) ||
          !add_ok(get_u64(pool->data + 349), get_u64(pool->data + 365), &fees1) ||
          !add_ok(fees1, get_u64(pool->data + 405), &fees1))
        return 0;
      u64 held_token = token_amount(&v[buying ? 7 : 6]), held_sol = token_amount(&v[buying ? 6 : 7]);
      u64 token_fees = token_first ? fees0 : fees1, sol_fees = token_first ? fees1 : fees0;
      *token = held_token > token_fees ? held_token - token_fees : 0;
      *sol = held_sol > sol_fees ? held_sol - sol_fees : 0;
      break;
    }
  }
  return *token != 0 && *sol != 0;
}

/* The market's own token account, which a sale pays the tokens into. */
static const Account *market_token_account(const Trade *t) { return &t->venue_accounts[t->venue == PUMP_SWAP ? 7 : 6]; }

/* Whether the trade's pool is the market the held slot trades in: the one the token was bought
 * in, or, for a token bought on a bonding curve that has since completed, the AMM's canonical
 * pool of the mint, which only the curve's migration makes. */
static bool_t slot_market(const Call *c, int slot, const Trade *t, bool_t *moved) {
  const u8 *pool = c->v + AT_POOLS + 32 * slot;
  *moved = 0;
  if (same(pool, t->pool->key, 32)) return 1;
  Key curve;
  u8 bump;
  Seed seeds[2] = {{(const u8 *)"bonding-curve", 13}, {t->mint->key->x, 32}};
  if (t->venue != PUMP_SWAP || !derive(seeds, 2, &PUMP_PROGRAM, &curve, &bump) || !same(pool, &curve, 32) ||
      !canonical_pool(t->mint->key, t->pool->key))
    return 0;
  *moved = 1;
  return 1;
}

/* What the vault saw of a held slot's market. */
static u8 *watch_of(const Call *c, int slot) { return c->v + AT_WATCH + WATCH_SIZE * slot; }

/* Whether sol ÷ token is a higher price than other_sol ÷ other_token. */
static bool_t higher_price(u64 token, u64 sol, u64 other_token, u64 other_sol) {
  return products_below(other_sol, token, sol, other_token);
}

/* A reading of the market, in its minute's place: the minute's first reading keeps its time, the
 * minute keeps its highest price. */
static void record_reading(u8 *w, i64 now, u64 token, u64 sol) {
  u64 minute = (u64)now / PART;
  u8 *r = w + 20 + READING_SIZE * (minute % PARTS);
  u32 at = get_u32(r);
  if (at == 0 || at / PART != minute) put_u32(r, (u32)now);
  else if (!higher_price(token, sol, get_u64(r + 4), get_u64(r + 12))) return;
  put_u64(r + 4, token);
  put_u64(r + 12, sol);
}

/* What `amount` tokens bring at these reserves by the constant product, with the sale's own
 * price impact and no fee: amount × sol ÷ (token + amount). */
static bool_t sale_value(u64 amount, u64 token, u64 sol, u64 *out) {
  u64 total;
  return add_ok(token, amount, &total) && mul_div(amount, sol, total, out);
}

/* The keeper's value of a sale: the most it brings at the vault's readings of the last WATCH
 * seconds. The readings must cover them, one in every minute and the oldest taken WATCH ago or
 * earlier, unless the token was bought within them, whose buy's own reading is among them. So
 * no price that stood for less than WATCH, however often it was read, lowers the value. */
static int keeper_value(const u8 *w, i64 now, u64 amount, u64 *value) {
  u64 minute = (u64)now / PART, first = (u64)(now - WATCH) / PART, best = 0;
  bool_t covered = 1;
  for (u64 m = first; m <= minute; ++m) {
    const u8 *r = w + 20 + READING_SIZE * (m % PARTS);
    u32 at = get_u32(r);
    if (at == 0 || at / PART != m) {
      covered = 0;
      continue;
    }
    if (m == first && (i64)at > now - WATCH) covered = 0;
    u64 worth;
    if (sale_value(amount, get_u64(r + 4), get_u64(r + 12), &worth) && worth > best) best = worth;
  }
  bool_t bought_within = now - (i64)get_u32(w) < WATCH;
  if ((!covered && !bought_within) || best == 0) return TooEarly;
  *value = best;
  return -1;
}

/* The vault's clock as its readings keep it: seconds after WATCH that fit 32 bits. */
static bool_t watchable_time(i64 now) { return now > WATCH && now <= 0xFFFFFFFFLL; }

/* buy: the keeper's co-signed purchase of at least `minOut` tokens for at most `maxIn`. */
static u64 buy(Call *c) {
  const u8 *d = c->in.data;
  u64 len = c->in.data_len;
  if (len != 105) return refuse(BadValue);
  Account *keeper = &c->in.accounts[1];
  if (!keeper->is_signer || all_zero(c->v + AT_KEEPER, 32) || !same_key(keeper->key, stored_key(c, AT_KEEPER)))
    return refuse(NotAllowed);
  /* The co-signature is read by position in the transaction, which only a top-level call has. */
  if (sol_get_stack_height() != 1) return refuse(NotAllowed);
  u64 max_in = get_u64(d + 9), min_out = get_u64(d + 17), expiry = get_u64(d + 25), nonce = get_u64(d + 33);
  if (c->now < (i64)get_u64(c->v + AT_PAUSE)) return refuse(Paused);
  if (all_zero(c->v + AT_COSIGNER, 33)) return refuse(CosignerMissing);
  if (!watchable_time(c->now) || (u64)c->now > expiry) return refuse(Expired);
  if (nonce <= get_u64(c->v + AT_NONCE)) return refuse(NonceUsed);
  if (!same(d + 41, c->v + AT_POLICY, 32)) return refuse(WrongPolicy);
  Trade t;
  int bad = load_trade(c, &t, d[8], 1);
  if (bad >= 0) return refuse(bad);

  Limits l;
  limits_at(c->v + AT_LIMITS, &l);
  if (max_in == 0) return refuse(BadValue);
  if (max_in > l.per_buy) return refuse(OverBuyCap);
  u64 today = (u64)c->now / DAY;
  bool_t same_day = get_u64(c->v + AT_DAY) == today;
  u64 spent = same_day ? get_u64(c->v + AT_SPENT) : 0, total;
  u32 buys = same_day ? get_u32(c->v + AT_BUYS) : 0;
  if (!add_ok(spent, max_in, &total) || total > l.per_day) return refuse(OverDayCap);
  if (buys >= l.buys_per_day) return refuse(TooManyBuys);
  i64 last = (i64)get_u64(c->v + AT_LAST_BUY);
  if (last != 0 && c->now < last + (i64)l.gap) return refuse(TooSoon);
  int held = -1, free_slot = -1;
  u32 open = 0;
  for (int i = 0; i < HELD_SLOTS; ++i) {
    const u8 *mint = c->v + AT_MINTS + 32 * i;
    if (all_zero(mint, 32)) {
      if (free_slot < 0) free_slot = i;
    } else {
      ++open;
      if (same(mint, t.mint->key, 32)) held = i;
    }
  }
  if (held < 0 && (open >= l.open || free_slot < 0)) return refuse(TooManyOpen);
  /* A token held is bought again only in its market: a small buy elsewhere must not move the
   * whole holding's market to a pool of anyone's making. */
  bool_t moved = 0;
  if (held >= 0 && !slot_market(c, held, &t, &moved)) return refuse(NotThePool);
  u64 cash;
  if (!cash_of(c, &cash) || cash < max_in) return refuse(BelowRent);

  u8 digest[32];
  attestation_digest(c, d, len, digest);
  if (!cosigned(c, digest)) return refuse(CosignerMissing);

  /* Every counter and the nonce are written before anything leaves the vault. */
  int slot = held >= 0 ? held : free_slot;
  put_u64(c->v + AT_NONCE, nonce);
  put_u64(c->v + AT_DAY, today);
  put_u32(c->v + AT_BUYS, buys + 1);
  put_u64(c->v + AT_LAST_BUY, (u64)c->now);
  copy(c->v + AT_MINTS + 32 * slot, t.mint->key, 32);
  copy(c->v + AT_POOLS + 32 * slot, t.pool->key, 32);

  u64 before = *c->vault->lamports, result;
  if ((result = fund_purse(c, &t, max_in))) return result;
  if ((result = open_account(c, &t, t.purse_token->key, t.mint->key, t.token_program->key))) return result;
  u64 held_before = token_amount(t.purse_token);
  if (t.venue == PUMP_CURVE) {
    if ((result = call_venue(c, &t, VENUE_BUY_EXACT_SOL_IN, *t.purse->lamports, min_out))) return result;
  } else {
    if ((result = open_account(c, &t, t.purse_sol->key, &NATIVE_MINT, &TOKEN_PROGRAM))) return result;
    u64 wrapping = *t.purse->lamports;
    if ((result = system_transfer(&c->in, t.purse->key, t.purse_sol->key, wrapping, &t.signer))) return result;
    u8 sync[1] = {17};
    Meta one[1] = {{t.purse_sol->key, 1, 0}};
    Instruction synced = {&TOKEN_PROGRAM, one, 1, sync, 1};
    if ((result = invoke(&c->in, &synced, 0))) return result;
    u64 paying = token_amount(t.purse_sol);
    u64 ix = t.venue == PUMP_SWAP ? VENUE_BUY_EXACT_QUOTE_IN : VENUE_SWAP_BASE_INPUT;
    if ((result = call_venue(c, &t, ix, paying, min_out))) return result;
    if ((result = close_sol_account(c, &t))) return result;
  }
  /* What arrived is counted here, never taken from the venue's word. */
  u64 got;
  if (!sub_ok(token_amount(t.purse_token), held_before, &got) || got < min_out) return refuse(TooLittle);
  if ((result = sweep(c, &t))) return result;
  u64 paid;
  if (!sub_ok(before, *c->vault->lamports, &paid) || paid > max_in) return refuse(TamperedAccount);
  put_u64(c->v + AT_SPENT, spent + paid);
  /* The market after the buy is the first reading of the holding, and its depth the one a later
   * reading must keep. */
  u64 token, sol;
  if (!reserves_of(&t, 1, &token, &sol)) return refuse(NotThePool);
  u8 *w = watch_of(c, slot);
  put_u32(w, (u32)c->now);
  put_u64(w + 4, token);
  put_u64(w + 12, sol);
  record_reading(w, c->now, token, sol);
  return 0;
}

/* The accounts whose contents are the market's price: a trade through the market writes them. */
static int price_accounts(const Trade *t, const Key *out[3]) {
  out[0] = t->pool->key;
  if (t->venue == PUMP_CURVE) return 1;
  const Account *v = t->venue_accounts;
  out[1] = t->venue == PUMP_SWAP ? v[7].key : v[6].key;
  out[2] = t->venue == PUMP_SWAP ? v[8].key : v[7].key;
  return 3;
}

/* Whether an instruction of this transaction other than the current one names one of the keys.
 * A program can reach only the accounts its instruction names, so no other instruction of a
 * transaction in which none names them can have moved them. */
static bool_t others_name(const Account *sysvar, const Key *const *keys, int count) {
  const u8 *s = sysvar->data;
  u64 len = sysvar->data_len;
  if (len < 4) return 1;
  u64 total = get_u16(s), current = get_u16(s + len - 2);
  if (2 + 2 * total > len) return 1;
  for (u64 i = 0; i < total; ++i) {
    if (i == current) continue;
    u64 at = get_u16(s + 2 + 2 * i);
    if (at + 2 > len) return 1;
    u64 accounts = get_u16(s + at);
    at += 2;
    if (at + 33 * accounts > len) return 1;
    for (u64 j = 0; j < accounts; ++j, at += 33)
      for (int k = 0; k < count; ++k)
        if (same(s + at + 1, keys[k], 32)) return 1;
  }
  return 0;
}

/* mark: a party's reading of the market a held token trades in (the accounts of an exit), one of
 * those the keeper's exits are valued by. The reading is the transaction's own: the mark is one
 * of its instructions, not a call from a program, and no other instruction of it names the
 * market's accounts. A market that lost most of its depth since the buy gives no reading. The
 * sender may give the market's token and SOL reserves as it saw them before sending: the reading
 * is then of no higher a price than that, so that a buy and a sale placed around it in its slot
 * raise no floor. */
static u64 mark(Call *c) {
  if (c->in.data_len != 9 && c->in.data_len != 25) return refuse(BadValue);
  u64 seen_token = 0, seen_sol = 0;
  if (c->in.data_len == 25) {
    seen_token = get_u64(c->in.data + 9);
    seen_sol = get_u64(c->in.data + 17);
    if (seen_token == 0) return refuse(BadValue);
  }
  if (!is_party(c, &c->in.accounts[1])) return refuse(NotAllowed);
  if (sol_get_stack_height() != 1) return refuse(NotAllowed);
  if (!watchable_time(c->now)) return refuse(TooEarly);
  Trade t;
  int bad = load_trade(c, &t, c->in.data[8], 0);
  if (bad >= 0) return refuse(bad);
  int slot = held_slot(c, t.mint->key);
  bool_t moved = 0;
  if (slot < 0 || !slot_market(c, slot, &t, &moved)) return refuse(NotThePool);
  const Key *watched[3];
  int count = price_accounts(&t, watched);
  if (others_name(&c->in.accounts[13], watched, count)) return refuse(NotAllowed);
  u64 token, sol;
  if (!reserves_of(&t, 0, &token, &sol)) return refuse(NotThePool);
  u8 *w = watch_of(c, slot);
  if (moved) {
    /* The curve's readings stand; the depth to keep is the new market's. */
    copy(c->v + AT_POOLS + 32 * slot, t.pool->key, 32);
    put_u64(w + 4, token);
    put_u64(w + 12, sol);
  } else if (products_below(token, sol, get_u64(w + 4) / 2, get_u64(w + 12) / 2)) {
    return refuse(NotThePool);
  }
  /* At the price seen, with the market's own token reserve. */
  if (seen_token && higher_price(token, sol, seen_token, seen_sol) && !mul_div(token, seen_sol, seen_token, &sol))
    return refuse(BadValue);
  record_reading(w, c->now, token, sol);
  return 0;
}

/* exit: sells `amount` tokens back to SOL for at least `minOut`. The keeper sells only through
 * the market the token was bought in, for no less than the exit slippage allows under the most
 * the sale brings at the vault's readings of the last WATCH seconds. The owner sells through any
 * market of the venue for the owner's own `minOut`, which neither the keeper's tightening nor
 * its readings bind, or takes the tokens out after the delay. */
static u64 exit_position(Call *c) {
  const u8 *d = c->in.data;
  if (c->in.data_len != 25) return refuse(BadValue);
  Account *signer = &c->in.accounts[1];
  if (!is_party(c, signer)) return refuse(NotAllowed);
  Trade t;
  int bad = load_trade(c, &t, d[8], 0);
  if (bad >= 0) return refuse(bad);
  u64 amount = get_u64(d + 9), min_out = get_u64(d + 17);
  u64 held = token_amount(t.purse_token);
  if (amount == 0 || amount > held) return refuse(BadValue);
  u64 floor = 0;
  if (!is_owner(c, signer)) {
    int slot = held_slot(c, t.mint->key);
    if (slot < 0 || !same(c->v + AT_POOLS + 32 * slot, t.pool->key, 32)) return refuse(NotThePool);
    if (!watchable_time(c->now)) return refuse(TooEarly);
    u64 value;
    if ((bad = keeper_value(watch_of(c, slot), c->now, amount, &value)) >= 0) return refuse(bad);
    Limits l;
    limits_at(c->v + AT_LIMITS, &l);
    if (!mul_div(value, BPS - l.exit_slip_bps, BPS, &floor)) return refuse(BadValue);
  }

  u64 before = *c->vault->lamports, result;
  if (t.venue == PUMP_CURVE) {
    if ((result = call_venue(c, &t, VENUE_SELL, amount, min_out))) return result;
  } else {
    /* The proceeds arrive as wrapped SOL: the purse borrows the account's rent from the vault. */
    u64 rent = rent_minimum(165), cash;
    if (!cash_of(c, &cash) || cash < rent) return refuse(BelowRent);
    if ((result = fund_purse(c, &t, rent))) return result;
    if ((result = open_account(c, &t, t.purse_sol->key, &NATIVE_MINT, &TOKEN_PROGRAM))) return result;
    u64 ix = t.venue == PUMP_SWAP ? VENUE_SELL : VENUE_SWAP_BASE_INPUT;
    if ((result = call_venue(c, &t, ix, amount, min_out))) return result;
    if ((result = close_sol_account(c, &t))) return result;
  }
  u64 sold;
  if (!sub_ok(held, token_amount(t.purse_token), &sold) || sold > amount) return refuse(TamperedAccount);
  if ((result = sweep(c, &t))) return result;
  u64 got;
  if (!sub_ok(*c->vault->lamports, before, &got)) got = 0;
  if (got < min_out) return refuse(TooLittle);
  if (got < floor) return refuse(UnderFloor);
  /* A rest the market would give nothing for counts as none: dust sent in by anyone must not
   * hold the token's open slot. It goes to the market, and the emptied account's rent back to
   * the vault. */
  u64 left = token_amount(t.purse_token), token, sol, rest;
  if (left != 0 && !(reserves_of(&t, 0, &token, &sol) && mul_div(left, sol, token, &rest) && rest == 0)) return 0;
  close_slot(c, t.mint->key);
  if (left) {
    Transfer dust = {t.token_program->key, t.purse_token->key, t.mint->key, market_token_account(&t)->key,
                     t.purse->key,          left,              t.mint->data[44]};
    if ((result = token_transfer(&c->in, &dust, &t.signer))) return result;
  }
  if ((result = close_account(c, t.purse_token->key, t.token_program->key, t.purse->key, &t.signer))) return result;
  return sweep(c, &t);
}

u64 entrypoint(const u8 *input) {
  Call c;
  u64 failed = read_input(input, &c.in);
  if (failed) return failed;
  if (c.in.data_len < 8) return refuse(BadValue);
  u64 which = get_u64(c.in.data);
  if (which == IX_CREATE) return create(&c);
  int bad = load_vault(&c);
  if (bad >= 0) return refuse(bad);
  switch (which) {
    case IX_BUY: return buy(&c);
    case IX_EXIT: return exit_position(&c);
    case IX_MARK: return mark(&c);
    case IX_TIGHTEN: return tighten(&c);
    case IX_QUEUE: return queue(&c);
    case IX_CANCEL: return cancel(&c);
    case IX_EXECUTE: return execute(&c);
    case IX_PAUSE: return pause(&c);
    case IX_RAISE_DELAY: return raise_delay(&c);
    case IX_REVOKE_KEEPER: return revoke(&c, AT_KEEPER, 32);
    case IX_REVOKE_COSIGNER: return revoke(&c, AT_COSIGNER, 33);
    default: return refuse(BadValue);
  }
}
