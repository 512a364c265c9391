/* The Solana runtime as a freestanding C program sees it: the serialized input, the runtime's
 * functions (syscalls) and their C structures, a bump heap, and the few helpers every program
 * here needs (key comparison, little-endian fields, 64-bit arithmetic that reports overflow,
 * cross-program calls to the system and token programs). No C library is linked: everything a
 * program calls is in this file or in the runtime. */
#ifndef QX_SBF_H
#define QX_SBF_H

typedef unsigned long long u64;
typedef long long i64;
typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;
typedef int bool_t;

typedef struct {
  u8 x[32];
} Key;

/* One account as the runtime hands it over; the pointers point into the input, which the
 * runtime reads back after the program and after each cross-program call. */
typedef struct {
  Key *key;
  u64 *lamports;
  u64 data_len;
  u8 *data;
  Key *owner;
  u64 rent_epoch;
  u8 is_signer;
  u8 is_writable;
  u8 executable;
} Account;

typedef struct {
  const Key *pubkey;
  u8 is_writable;
  u8 is_signer;
} Meta;

typedef struct {
  const Key *program_id;
  const Meta *accounts;
  u64 account_len;
  const u8 *data;
  u64 data_len;
} Instruction;

typedef struct {
  const u8 *addr;
  u64 len;
} Seed;

typedef struct {
  const Seed *addr;
  u64 len;
} Seeds;

typedef struct {
  const u8 *addr;
  u64 len;
} Bytes;

extern void sol_log_(const char *text, u64 len);
extern void sol_log_64_(u64, u64, u64, u64, u64);
extern u64 sol_invoke_signed_c(const Instruction *instruction, const Account *accounts, int account_count,
                               const Seeds *signers, int signer_count);
extern u64 sol_create_program_address(const Seed *seeds, int count, const Key *program, Key *out);
extern u64 sol_try_find_program_address(const Seed *seeds, int count, const Key *program, Key *out, u8 *bump);
extern u64 sol_sha256(const Bytes *parts, u64 count, u8 *out);
extern u64 sol_get_clock_sysvar(void *out);
extern u64 sol_get_rent_sysvar(void *out);
extern u64 sol_get_stack_height(void);
extern void sol_memcpy_(void *to, const void *from, u64 len);
extern void sol_memset_(void *to, int value, u64 len);

/* The compiler may call these for a struct copy; they go to the runtime's own. */
void *memcpy(void *to, const void *from, unsigned long len) {
  sol_memcpy_(to, from, len);
  return to;
}
void *memset(void *to, int value, unsigned long len) {
  sol_memset_(to, value, len);
  return to;
}

#define MAX_ACCOUNTS 40
#define REALLOC_ROOM 10240
#define NOT_DUPLICATE 0xFF

/* The runtime's error for an account whose data it cannot read, shifted as builtin errors are. */
#define ERROR_INVALID_ACCOUNT_DATA (4ULL << 32)
#define ERROR_NOT_ENOUGH_KEYS (11ULL << 32)

/* The heap the runtime gives every program: 32 KiB from this address, never freed. */
#define HEAP_START 0x300000000ULL
#define HEAP_SIZE (32 * 1024)

static inline u8 *heap_take(u64 size) {
  /* The first word of the heap counts what is taken; the runtime zeroes the heap. */
  u64 *used = (u64 *)HEAP_START;
  u64 at = (*used + 8 + 7) & ~7ULL;
  if (at + size > HEAP_SIZE) return 0;
  *used = at + size - 8;
  return (u8 *)(HEAP_START + at);
}

typedef struct {
  Account *accounts;
  u64 count;
  const u8 *data;
  u64 data_len;
  const Key *program_id;
} Input;

/* Reads the runtime's serialized input: the accounts (a duplicate stands for the account it
 * repeats), the instruction data and the program's id. Nonzero when there are too many
 * accounts or no heap. */
static inline u64 read_input(const u8 *input, Input *out) {
  u64 count = *(const u64 *)input;
  const u8 *at = input + 8;
  if (count > MAX_ACCOUNTS) return ERROR_NOT_ENOUGH_KEYS;
  Account *accounts = (Account *)heap_take(sizeof(Account) * (count ? count : 1));
  if (!accounts) return ERROR_INVALID_ACCOUNT_DATA;
  for (u64 i = 0; i < count; ++i) {
    u8 duplicate = at[0];
    if (duplicate != NOT_DUPLICATE) {
      if (duplicate >= i) return ERROR_INVALID_ACCOUNT_DATA;
      accounts[i] = accounts[duplicate];
      at += 8;
      continue;
    }
    Account *a = &accounts[i];
    a->is_signer = at[1];
    a->is_writable = at[2];
    a->executable = at[3];
    at += 8;
    a->key = (Key *)at;
    at += 32;
    a->owner = (Key *)at;
    at += 32;
    a->lamports = (u64 *)at;
    at += 8;
    a->data_len = *(const u64 *)at;
    at += 8;
    a->data = (u8 *)at;
    at += a->data_len + REALLOC_ROOM;
    at = (const u8 *)(((u64)at + 7) & ~7ULL);
    a->rent_epoch = *(const u64 *)at;
    at += 8;
  }
  out->accounts = accounts;
  out->count = count;
  out->data_len = *(const u64 *)at;
  out->data = at + 8;
  out->program_id = (const Key *)(at + 8 + out->data_len);
  return 0;
}

/* Little-endian fields of account and instruction data (the machine is little-endian, but
 * data need not be aligned). */
static inline u64 get_u64(const u8 *p) {
  u64 v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
static inline u32 get_u32(const u8 *p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }
static inline u16 get_u16(const u8 *p) { return (u16)(p[0] | p[1] << 8); }
static inline void put_u64(u8 *p, u64 v) {
  for (int i = 0; i < 8; ++i) p[i] = (u8)(v >> (8 * i));
}
static inline void put_u32(u8 *p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = (u8)(v >> (8 * i));
}

static inline bool_t same(const void *a, const void *b, u64 len) {
  const u8 *x = (const u8 *)a, *y = (const u8 *)b;
  for (u64 i = 0; i < len; ++i)
    if (x[i] != y[i]) return 0;
  return 1;
}
static inline bool_t same_key(const Key *a, const Key *b) { return same(a, b, 32); }
static inline bool_t all_zero(const u8 *p, u64 len) {
  for (u64 i = 0; i < len; ++i)
    if (p[i]) return 0;
  return 1;
}
static inline void copy(void *to, const void *from, u64 len) { sol_memcpy_(to, from, len); }
static inline void zero(void *to, u64 len) { sol_memset_(to, 0, len); }

/* Arithmetic that says when it leaves 64 bits. */
static inline bool_t add_ok(u64 a, u64 b, u64 *out) {
  *out = a + b;
  return *out >= a;
}
static inline bool_t sub_ok(u64 a, u64 b, u64 *out) {
  *out = a - b;
  return a >= b;
}

/* a × b at 128 bits, as its high and low words. */
static inline void mul_wide(u64 a, u64 b, u64 *high, u64 *low) {
  u64 a0 = a & 0xFFFFFFFFULL, a1 = a >> 32, b0 = b & 0xFFFFFFFFULL, b1 = b >> 32;
  u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  u64 middle = (p00 >> 32) + (p01 & 0xFFFFFFFFULL) + (p10 & 0xFFFFFFFFULL);
  *low = (p00 & 0xFFFFFFFFULL) | (middle << 32);
  *high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

/* Whether a × b < c × d, the products taken at 128 bits. */
static inline bool_t products_below(u64 a, u64 b, u64 c, u64 d) {
  u64 high, low, other_high, other_low;
  mul_wide(a, b, &high, &low);
  mul_wide(c, d, &other_high, &other_low);
  return high < other_high || (high == other_high && low < other_low);
}

/* a × b ÷ c, rounded down, the product taken at 128 bits; false when c is 0 or the quotient
 * does not fit in 64 bits. */
static inline bool_t mul_div(u64 a, u64 b, u64 c, u64 *out) {
  if (c == 0) return 0;
  u64 high, low;
  mul_wide(a, b, &high, &low);
  if (high >= c) return 0;
  /* Long division of (high, low) by c, one bit at a time; the remainder stays below c. */
  u64 rest = high, quotient = 0;
  for (int i = 63; i >= 0; --i) {
    u64 carry = rest >> 63;
    rest = (rest << 1) | ((low >> i) & 1);
    quotient <<= 1;
    if (carry || rest >= c) {
      rest -= c;
      quotient |= 1;
    }
  }
  *out = quotient;
  return 1;
}

typedef struct {
  u64 slot;
  i64 epoch_start_timestamp;
  u64 epoch;
  u64 leader_schedule_epoch;
  i64 unix_timestamp;
} Clock;

/* The chain's time and slot, from one reading of the clock. */
static inline i64 clock_now(u64 *slot) {
  Clock clock;
  sol_get_clock_sysvar(&clock);
  *slot = clock.slot;
  return clock.unix_timestamp;
}

/* The rent-exempt minimum of an account of `size` bytes: two years of rent on the data and the
 * account's fixed 128 bytes. The runtime's factor is a double, which this machine cannot
 * compute with; its whole part is taken from its bits (the factor has always been 2). */
static inline u64 rent_minimum(u64 size) {
  u64 rent[3]; /* the runtime writes the sysvar only to memory aligned as its numbers */
  sol_get_rent_sysvar(rent);
  u64 per_byte_year = rent[0];
  u64 bits = rent[1];
  i64 exponent = (i64)((bits >> 52) & 0x7FF) - 1023;
  u64 factor = 0;
  if (exponent >= 0 && exponent < 11) factor = ((bits & 0xFFFFFFFFFFFFFULL) | (1ULL << 52)) >> (52 - exponent);
  return (size + 128) * per_byte_year * factor;
}

/* Logging. */
static inline u64 text_length(const char *text) {
  u64 n = 0;
  while (text[n]) ++n;
  return n;
}
static inline void log_text(const char *text) { sol_log_(text, text_length(text)); }

typedef struct {
  char text[200];
  u64 len;
} Line;

static inline void line_add(Line *line, const char *text) {
  for (u64 i = 0; text[i] && line->len < sizeof line->text; ++i) line->text[line->len++] = text[i];
}
static inline void line_number(Line *line, u64 value) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  while (n && line->len < sizeof line->text) line->text[line->len++] = digits[--n];
}

/* Derived addresses. */
static inline bool_t derive(const Seed *seeds, int count, const Key *program, Key *out, u8 *bump) {
  return sol_try_find_program_address(seeds, count, program, out, bump) == 0;
}
static inline bool_t is_address(const Key *key, const Seed *seeds, int count, const Key *program) {
  Key derived;
  return sol_create_program_address(seeds, count, program, &derived) == 0 && same_key(&derived, key);
}

/* The associated token account of a wallet for a mint under a token program. */
static inline bool_t associated_account(const Key *wallet, const Key *token_program, const Key *mint, Key *out) {
  static const Key ata_program = {{0x8c, 0x97, 0x25, 0x8f, 0x4e, 0x24, 0x89, 0xf1, 0xbb, 0x3d, 0x10, 0x29, 0x14, 0x8e, 0x0d,
                                   0x83, 0x0b, 0x5a, 0x13, 0x99, 0xda, 0xff, 0x10, 0x84, 0x04, 0x8e, 0x7b, 0xd8, 0xdb, 0xe9,
                                   0xf8, 0x59}};
  Seed seeds[3] = {{wallet->x, 32}, {token_program->x, 32}, {mint->x, 32}};
  u8 bump;
  return derive(seeds, 3, &ata_program, out, &bump);
}

/* Well-known programs and accounts. */
static const Key SYSTEM_PROGRAM = {{0}};
static const Key TOKEN_PROGRAM = {{0x06, 0xdd, 0xf6, 0xe1, 0xd7, 0x65, 0xa1, 0x93, 0xd9, 0xcb, 0xe1, 0x46, 0xce, 0xeb, 0x79, 0xac,
                                   0x1c, 0xb4, 0x85, 0xed, 0x5f, 0x5b, 0x37, 0x91, 0x3a, 0x8c, 0xf5, 0x85, 0x7e, 0xff, 0x00, 0xa9}};
static const Key TOKEN_2022_PROGRAM = {{0x06, 0xdd, 0xf6, 0xe1, 0xee, 0x75, 0x8f, 0xde, 0x18, 0x42, 0x5d, 0xbc, 0xe4, 0x6c, 0xcd,
                                        0xda, 0xb6, 0x1a, 0xfc, 0x4d, 0x83, 0xb9, 0x0d, 0x27, 0xfe, 0xbd, 0xf9, 0x28, 0xd8, 0xa1,
                                        0x8b, 0xfc}};
static const Key ATA_PROGRAM = {{0x8c, 0x97, 0x25, 0x8f, 0x4e, 0x24, 0x89, 0xf1, 0xbb, 0x3d, 0x10, 0x29, 0x14, 0x8e, 0x0d, 0x83,
                                 0x0b, 0x5a, 0x13, 0x99, 0xda, 0xff, 0x10, 0x84, 0x04, 0x8e, 0x7b, 0xd8, 0xdb, 0xe9, 0xf8, 0x59}};
static const Key NATIVE_MINT = {{0x06, 0x9b, 0x88, 0x57, 0xfe, 0xab, 0x81, 0x84, 0xfb, 0x68, 0x7f, 0x63, 0x46, 0x18, 0xc0, 0x35,
                                 0xda, 0xc4, 0x39, 0xdc, 0x1a, 0xeb, 0x3b, 0x55, 0x98, 0xa0, 0xf0, 0x00, 0x00, 0x00, 0x00, 0x01}};
static const Key SECP256R1_PROGRAM = {{0x06, 0x92, 0x0d, 0xec, 0x2f, 0xea, 0x71, 0xb5, 0xb7, 0x23, 0x81, 0x4d, 0x74, 0x2d, 0xa9,
                                       0x03, 0x1c, 0x83, 0xe7, 0x5f, 0xdb, 0x79, 0x5d, 0x56, 0x8e, 0x75, 0x47, 0x80, 0x20, 0x00,
                                       0x00, 0x00}};
static const Key INSTRUCTIONS_SYSVAR = {{0x06, 0xa7, 0xd5, 0x17, 0x18, 0x7b, 0xd1, 0x66, 0x35, 0xda, 0xd4, 0x04, 0x55, 0xfd, 0xc2,
                                         0xc0, 0xc1, 0x24, 0xc6, 0x8f, 0x21, 0x56, 0x75, 0xa5, 0xdb, 0xba, 0xcb, 0x5f, 0x08, 0x00,
                                         0x00, 0x00}};
static const Key PUMP_PROGRAM = {{0x01, 0x56, 0xe0, 0xf6, 0x93, 0x66, 0x5a, 0xcf, 0x44, 0xdb, 0x15, 0x68, 0xbf, 0x17, 0x5b, 0xaa,
                                  0x51, 0x89, 0xcb, 0x97, 0xf5, 0xd2, 0xff, 0x3b, 0x65, 0x5d, 0x2b, 0xb6, 0xfd, 0x6d, 0x18, 0xb0}};
static const Key PUMP_AMM_PROGRAM = {{0x0c, 0x14, 0xde, 0xfc, 0x82, 0x5e, 0xc6, 0x76, 0x94, 0x25, 0x08, 0x18, 0xbb, 0x65, 0x40,
                                      0x65, 0xf4, 0x29, 0x8d, 0x31, 0x56, 0xd5, 0x71, 0xb4, 0xd4, 0xf8, 0x09, 0x0c, 0x18, 0xe9,
                                      0xa8, 0x63}};
static const Key RAYDIUM_CPMM_PROGRAM = {{0xa9, 0x2a, 0x5a, 0x8b, 0x4f, 0x29, 0x59, 0x52, 0x84, 0x25, 0x50, 0xaa, 0x93, 0xfd,
                                          0x5b, 0x95, 0xb5, 0xac, 0xe6, 0xa8, 0xeb, 0x92, 0x0c, 0x93, 0x94, 0x2e, 0x43, 0x69,
                                          0x0c, 0x20, 0xec, 0x73}};

/* Cross-program calls. Every call passes all of the instruction's accounts; the runtime picks
 * the ones the callee names. */
static inline u64 invoke(const Input *in, const Instruction *instruction, const Seeds *signer) {
  return sol_invoke_signed_c(instruction, in->accounts, (int)in->count, signer, signer ? 1 : 0);
}

static inline u64 system_transfer(const Input *in, const Key *from, const Key *to, u64 lamports, const Seeds *signer) {
  u8 data[12];
  put_u32(data, 2);
  put_u64(data + 4, lamports);
  Meta metas[2] = {{from, 1, 1}, {to, 1, 0}};
  Instruction instruction = {&SYSTEM_PROGRAM, metas, 2, data, sizeof data};
  return invoke(in, &instruction, signer);
}

/* A token account's amount, 0 for an account that is no token account (yet). */
static inline u64 token_amount(const Account *a) {
  if (a->data_len < 72 || !(same_key(a->owner, &TOKEN_PROGRAM) || same_key(a->owner, &TOKEN_2022_PROGRAM))) return 0;
  return get_u64(a->data + 64);
}

typedef struct {
  const Key *program, *from, *mint, *to, *authority;
  u64 amount;
  u8 decimals;
} Transfer;

static inline u64 token_transfer(const Input *in, const Transfer *t, const Seeds *signer) {
  u8 data[10];
  data[0] = 12; /* TransferChecked */
  put_u64(data + 1, t->amount);
  data[9] = t->decimals;
  Meta metas[4] = {{t->from, 1, 0}, {t->mint, 0, 0}, {t->to, 1, 0}, {t->authority, 0, 1}};
  Instruction instruction = {t->program, metas, 4, data, sizeof data};
  return invoke(in, &instruction, signer);
}

/* The account of the input with this key, or none. */
static inline Account *find_account(const Input *in, const Key *key) {
  for (u64 i = 0; i < in->count; ++i)
    if (same_key(in->accounts[i].key, key)) return &in->accounts[i];
  return 0;
}

#endif
