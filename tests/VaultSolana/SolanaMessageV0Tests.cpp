/*
 * Checks the bytes that Solana messages and instructions are built into, from key derivation up to
 * a signed transaction. SolanaInstruction supplies programs, account flags and data;
 * SolanaMessageV0 merges the accounts of all its instructions, orders them, moves what it can into
 * lookup tables and writes the wire form. Expected values are spelled out as hex or key indexes,
 * so a change of layout shows at the exact field. The index lists depend on the order of the keys,
 * and must be worked out again when a key or flag changes.
 */
#include <gtest/gtest.h>

#include "Foundation/Hex.h"
#include "Solana/SolanaWire.h"
#include "VaultSolana/SolanaInstruction.h"
#include "VaultSolana/SolanaMessageV0.h"

namespace qx {
namespace {
namespace message_v0_tests {

// A key made of one repeated byte sorts by that byte, so key(0x01) comes before key(0x02) and the
// expected order can be read from the fill values.
SolanaKey key(std::uint8_t fill) {
  SolanaKey k;
  k.bytes.fill(fill);
  return k;
}

std::vector<std::uint8_t> blockhash() { return std::vector<std::uint8_t>(32, 0xBB); }
std::string hex(std::span<const std::uint8_t> b) { return hexLower(b); }

TEST(SolanaKeys, WellKnownKeysAndAddresses) {
  EXPECT_EQ(SolanaKey::system().bytes, SolanaKey{}.bytes);
  EXPECT_EQ(SolanaKey::nativeMint().description(), "So11111111111111111111111111111111111111112");
  EXPECT_EQ(SolanaKey::computeBudget().description(), "ComputeBudget111111111111111111111111111111");
  // A published associated token account: the wrapped-SOL account of a known wallet.
  auto owner = *SolanaKey::fromText("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM");
  auto ata = SolanaKey::ata(owner, SolanaKey::nativeMint(), SolanaKey::token());
  // The seeds are owner, token program and mint, in this order. Swapping two of them would give
  // another valid-looking address.
  EXPECT_EQ(ata, SolanaKey::pda({owner.data(), SolanaKey::token().data(), SolanaKey::nativeMint().data()},
                                SolanaKey::ata()));
  // A derived address must lie off the curve, so that no private key can sign for it.
  EXPECT_FALSE(SolanaKey::isOnCurve(ata.bytes));
  // The token program is one of the seeds, so the same owner and mint have a different account
  // under Token-2022.
  EXPECT_NE(ata, SolanaKey::ata(owner, SolanaKey::nativeMint(), SolanaKey::token2022()));
}

TEST(SolanaInstruction, BudgetAndP256Checks) {
  // Byte 02 selects the limit, then 400,000 = 0x061a80 follows as four little-endian bytes, 80 1a
  // 06 00. The price uses 03 and eight bytes.
  EXPECT_EQ(hex(SolanaInstruction::computeLimit(400000).data), "02801a0600");
  EXPECT_EQ(hex(SolanaInstruction::computePrice(0).data), "030000000000000000");
  EXPECT_TRUE(SolanaInstruction::computeLimit(1).accounts.empty());
  EXPECT_EQ(SolanaInstruction::computePrice(1).program, SolanaKey::computeBudget());

  std::vector<std::uint8_t> publicKey(33, 0x02), signature(64, 0x05), message(32, 0x09);
  auto check = SolanaInstruction::secp256r1(publicKey, signature, message);
  ASSERT_EQ(check.data.size(), 145u);
  // One signature and a padding byte, then seven 16-bit little-endian fields: signature at 0x31 =
  // 49, key at 0x10 = 16, message at 0x71 = 113 with length 0x20 = 32. Each ffff says that the
  // data lies in this same instruction. The parts follow without gaps: 16 + 33 = 49, 49 + 64 =
  // 113, 113 + 32 = 145.
  EXPECT_EQ(hex(std::span(check.data).first(16)), "01003100ffff1000ffff71002000ffff");
  EXPECT_EQ(check.data[16], 0x02);
  EXPECT_EQ(check.data[49], 0x05);
  EXPECT_EQ(check.data[113], 0x09);
  EXPECT_EQ(check.program, SolanaKey::secp256r1());
  EXPECT_THROW(SolanaInstruction::secp256r1(std::vector<std::uint8_t>(32), signature, message), WireError);
  EXPECT_THROW(SolanaInstruction::secp256r1(publicKey, std::vector<std::uint8_t>(63), message), WireError);
}

TEST(SolanaMessageV0, OneInstructionPayerAndProgram) {
  SolanaKey payer = key(0x10), program = key(0x20);
  SolanaMessageV0 m(payer, {{program, {SolanaInstruction::Meta::w(payer, true)}, {0xAA}}}, blockhash(), {});
  // 80 marks version 0. The header 01 00 01 means one signer, no read-only signer and one
  // read-only key without signature, the program. After the two keys and the blockhash comes one
  // instruction: program index 1, one account with index 0, one data byte. The closing 00 counts
  // the lookups.
  std::string expected = "80" "010001" "02" + hex(payer.bytes) + hex(program.bytes) + hex(blockhash()) +
                         "01" "01" "01" "00" "01" "aa" "00";
  EXPECT_EQ(hex(m.bytes), expected);
  EXPECT_EQ(m.signers, std::vector<SolanaKey>{payer});
  EXPECT_EQ(SolanaMessage::decode(m.bytes)->message, m.message);
}

TEST(SolanaMessageV0, CompilerTable) {
  SolanaKey payer = key(0x50), program = key(0x60), a = key(0x01), b = key(0x02), c = key(0x03), d = key(0x04),
            signer = key(0x05);
  SolanaInstruction first{program, {SolanaInstruction::Meta::r(c), SolanaInstruction::Meta::r(a)}, {}};
  SolanaInstruction second{program, {SolanaInstruction::Meta::w(a), SolanaInstruction::Meta::r(signer, true),
                                     SolanaInstruction::Meta::r(b)}, {}};
  // Flags merge: a is read-only in one and writable in the other, listed once as writable.
  SolanaMessageV0 m(payer, {first, second}, blockhash(), {});
  std::vector<std::string> keys;
  for (auto& k : m.message.keys) keys.push_back(k);
  // Signers come first, with the payer leading, then writable keys, then read-only ones. The
  // header {2, 1, 3} follows from that: two signers, one of them read-only, and b, c and the
  // program as read-only keys without signature. The first instruction names c and a, now at
  // places 4 and 2.
  std::vector<std::string> expected{payer.description(), signer.description(), a.description(),
                                    b.description(), c.description(), program.description()};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(m.message.header, (SolanaMessage::Header{2, 1, 3}));
  EXPECT_EQ(m.signers, (std::vector<SolanaKey>{payer, signer}));
  EXPECT_EQ(m.message.instructions[0].accounts, (std::vector<int>{4, 2}));

  // Ordered by bytes, not by the order of the instructions.
  SolanaMessageV0 swapped(payer, {second, first}, blockhash(), {});
  EXPECT_EQ(swapped.message.keys, m.message.keys);

  // Tables: the first table holding a key loads it, at its first place; invoked programs,
  // signers and the payer stay static; a table that gives nothing is left out.
  SolanaMessageV0::Table empty{key(0x70), {d}};
  // a is taken from place 3 and b from place 2, not from its repeat at 4. The second table then
  // supplies c alone, since a is already loaded. With three static keys, a becomes index 3, b 4
  // and c 5.
  SolanaMessageV0::Table table1{key(0x71), {payer, program, b, a, b, signer}};
  SolanaMessageV0::Table table2{key(0x72), {c, a}};
  SolanaMessageV0 loaded(payer, {first, second}, blockhash(), {empty, table1, table2});
  ASSERT_EQ(loaded.message.lookups.size(), 2u);
  EXPECT_EQ(loaded.message.lookups[0].table, table1.key.description());
  EXPECT_EQ(loaded.message.lookups[0].writable, std::vector<int>{3});
  EXPECT_EQ(loaded.message.lookups[0].readonly, std::vector<int>{2});
  EXPECT_EQ(loaded.message.lookups[1].writable, std::vector<int>{});
  EXPECT_EQ(loaded.message.lookups[1].readonly, std::vector<int>{0});
  EXPECT_EQ(loaded.message.keys,
            (std::vector<std::string>{payer.description(), signer.description(), program.description()}));
  EXPECT_EQ(loaded.message.header, (SolanaMessage::Header{2, 1, 1}));
  // Loaded writable keys follow the static keys, then the loaded read-only ones table by table.
  EXPECT_EQ(loaded.message.instructions[1].accounts, (std::vector<int>{3, 1, 4}));
  EXPECT_EQ(loaded.message.instructions[0].accounts, (std::vector<int>{5, 3}));

  SolanaMessageV0 noTables(payer, {first}, blockhash(), {});
  EXPECT_EQ(noTables.bytes.back(), 0x00);  // a single 0x00 lookup count
}

TEST(SolanaMessageV0, KeysAreCheckedAndTransactionsJoined) {
  SolanaKey payer = key(0x10), program = key(0x20);
  std::vector<SolanaInstruction> ix{{program, {}, {}}};
  EXPECT_THROW(SolanaMessageV0(payer, ix, std::vector<std::uint8_t>(31, 1), {}), WireError);

  std::vector<SolanaInstruction> many{{program, {}, {}}};
  // The first byte differs each time, so no two accounts merge. With payer and program that makes
  // 258 keys, more than a one-byte index can address.
  for (int i = 0; i < 256; ++i) {
    SolanaKey k;
    k.bytes[0] = static_cast<std::uint8_t>(i);
    k.bytes[1] = 0x77;
    many[0].accounts.push_back(SolanaInstruction::Meta::r(k));
  }
  EXPECT_THROW(SolanaMessageV0(payer, many, blockhash(), {}), WireError);

  SolanaMessageV0 m(payer, ix, blockhash(), {});
  std::vector<std::uint8_t> signature(64, 0x33);
  // The wire form is a count byte, 64 bytes of signature and then the message, which therefore
  // starts at byte 65. A signature of the wrong length, or one by a key that does not have to
  // sign, gives no transaction instead of an exception.
  auto tx = m.transaction({{payer, signature}});
  ASSERT_TRUE(tx);
  EXPECT_EQ((*tx)[0], 0x01);
  EXPECT_EQ(std::vector<std::uint8_t>(tx->begin() + 1, tx->begin() + 65), signature);
  EXPECT_EQ(std::vector<std::uint8_t>(tx->begin() + 65, tx->end()), m.bytes);
  EXPECT_FALSE(m.transaction({{payer, std::vector<std::uint8_t>(63, 0x33)}}));
  EXPECT_FALSE(m.transaction({{program, signature}}));
  // Seven bits go into each byte, lowest first, with the top bit set while more follow: 127 still
  // fits in 7f, and 128 becomes 80 01.
  EXPECT_EQ(hex(SolanaWire::compactU16(0)), "00");
  EXPECT_EQ(hex(SolanaWire::compactU16(127)), "7f");
  EXPECT_EQ(hex(SolanaWire::compactU16(128)), "8001");
}

}  // namespace message_v0_tests
}  // namespace
}  // namespace qx
