/*
 * Checks the Solana message and transaction codec in both directions: known bytes are decoded,
 * compared field by field and encoded back, and broken input must be refused. Legacy and version-0
 * messages start from hex constants, while the version-1 message is built in code and compared
 * with a layout written out by hand. Refusal cases are largely made by copying a good message and
 * changing one spot, so the constants must stay valid.
 */
#include "Solana/SolanaWire.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/Base58.h"

namespace qx {
namespace {
namespace solana_wire_tests {  // the file's own names, apart from its folder's in the unity build

using Bytes = std::vector<std::uint8_t>;

// Takes two digits per step; the bound i + 1 < size leaves out an odd last digit, and std::stoi
// throws when a pair cannot be read as a number.
Bytes fromHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// keyBytes answers 32 zero bytes for text it cannot read instead of failing, so a mistyped key
// passed here would put zeros into the expected layout.
Bytes key32(std::string_view text) { return SolanaWire::keyBytes(text); }

const std::string kPayer = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
const std::string kCosigner = "FsWxN4rYYafFbjRUfEFbYkdZMd6TqbjZTDsojrhnpnAp";
const std::string kReceiver = "8LjUgMjzZuHj8VdyxzkmLLQVmW4C3gd56md1nLd76TNW";
const std::string kSystem = "11111111111111111111111111111111";
const std::string kOrca = "whirLbMiicVdio4qvUfM5KAg6Ct8VwpYzGff3uctyCc";
const std::string kComputeBudget = "ComputeBudget111111111111111111111111111111";
const std::string kBlockhash = "EkSnNWid2cvwEVnVx9aBqawnmiCNiDgp3gUdkDPTKN1N";
const std::string kTableOne = "2qGyrEY1Tw2iK2SbLmLrQBSwDgKwLvu85B3SSmHzJvyE";
const std::string kTableTwo = "HSyr2FQgHBd4cEEJwvqxAVDgu4Lbh3AkFEB2NLnjuUHE";

// Messages compiled and serialised by the published JavaScript SDK: a legacy message with a
// transfer and a two-signer instruction, and a version-0 message that reaches into two
// lookup tables (tables of the keys filled with bytes 7, 8, 9 and 10, 11).
const Bytes kLegacy = fromHex(
    "020102057e8c088760bfde1dddcf32c17f209b8242ee52aaf131facd88d0ea2c6d0b06f2dcf486f1cb58f99b9c450d27345403fe2c2474"
    "85cb9da287a37eba637a2b98f56d0fdf7cdf3d28ccd2d66a0aaf7c43f9e68b8c52c3f7752eeffe9f082868456f000000000000000000000000"
    "00000000000000000000000000000000000000000e03685f8e909053e458121c66f5a76aedc7706aa11c82f8aa952a8f2b7879a9cc490e92"
    "8cd2e3873bb343fc95da33179ca60f4dbf46c2c36e91299d55d4e6b902030200020c0200000088130000000000000402010204010203fa");
// Starts with the prefix 0x80 (version 0 in the low bits), the header 1, 0, 2 and three static
// keys. The two lookups close the message: each is a table key, a counted list of writable indices
// and a counted list of read-only ones.
const Bytes kVersionZero = fromHex(
    "80010002037e8c088760bfde1dddcf32c17f209b8242ee52aaf131facd88d0ea2c6d0b06f20306466fe5211732ffecadba72c39be7bc8ce5"
    "bbc5f7126b2c439b3a400000000e03685f8e909053e458121c66f5a76aedc7706aa11c82f8aa952a8f2b7879a9cc490e928cd2e3873bb343"
    "fc95da33179ca60f4dbf46c2c36e91299d55d4e6b90201000903e8030000000000000205000305040608766f726e61636c65021b39a273b5"
    "f66eae18bad4c5eec2d987e91b72ef59255a1c34472c07f3cce2e901000102f462c93f2238386b5990b7fb13b878f9cd872c6c04c43c2c96"
    "ef47cefc29949901010100");

std::string filledKey(std::uint8_t fill) { return base58Encode(Bytes(32, fill)); }

// Contents for the tables that kVersionZero names; it takes indices 0 and 2 of the first and 1 and
// 0 of the second. Distinct fill bytes show which entry was picked.
SolanaMessage::Tables referenceTables() {
  return {{kTableOne, {filledKey(7), filledKey(8), filledKey(9)}}, {kTableTwo, {filledKey(10), filledKey(11)}}};
}

SolanaMessage versionOneMessage() {
  SolanaMessage message;
  message.version = 1;
  message.header = {2, 1, 1};
  message.keys = {kPayer, kCosigner, kReceiver, kOrca};
  message.blockhash = kBlockhash;
  // Each set mask bit brings four bytes of values, so two bits need exactly eight. They are
  // little-endian: 0x50 + 0xC3 × 256 = 80 + 49,920 = 50,000.
  message.configMask = 0b11;
  message.configValues = {0x50, 0xC3, 0, 0, 0, 0, 0, 0};  // 50,000 lamports
  message.instructions = {{3, {0, 2}, {9, 8, 7}}, {3, {}, {}}, {2, {1, 3, 0}, Bytes(300, 0x5A)}};
  return message;
}

// Seven bits go into each byte, lowest first, with the high bit set while more follow: 128 becomes
// 0x80, 0x01. The table covers the edges where a byte is added, 127/128 and 16383/16384, and goes
// past 65535 to 2097151, the largest value three bytes hold.
TEST(CompactU16Test, WritesAndReadsTheVectors) {
  const std::vector<std::pair<std::uint64_t, Bytes>> table = {
      {0, {0x00}},        {1, {0x01}},           {127, {0x7F}},
      {128, {0x80, 0x01}}, {255, {0xFF, 0x01}},  {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}}, {65535, {0xFF, 0xFF, 0x03}}, {2097151, {0xFF, 0xFF, 0x7F}},
  };
  for (const auto& [value, bytes] : table) {
    EXPECT_EQ(SolanaWire::compactU16(value), bytes) << value;
    // The extra 0xEE shows that the reader stops where the number ends and counts only its own
    // bytes in used.
    auto read = SolanaWire::readCompactU16(concat({bytes, {0xEE}}));
    ASSERT_TRUE(read) << value;
    EXPECT_EQ(read->value, value);
    EXPECT_EQ(read->used, bytes.size());
  }
  // The writer goes on past three bytes; readers stop at three.
  EXPECT_EQ(SolanaWire::compactU16(2097152), (Bytes{0x80, 0x80, 0x80, 0x01}));
  EXPECT_FALSE(SolanaWire::readCompactU16(Bytes{0x80, 0x80, 0x80, 0x01}));
  EXPECT_FALSE(SolanaWire::readCompactU16(Bytes{}));
  EXPECT_FALSE(SolanaWire::readCompactU16(Bytes{0x80}));
  EXPECT_FALSE(SolanaWire::readCompactU16(Bytes{0xFF, 0xFF}));
}

// A legacy message has no version prefix: its first byte is already the signer count, and version
// stays nullopt, not 0. Encoding must give back the reference bytes exactly, because signatures
// are made over those bytes.
TEST(SolanaMessageTest, LegacyMessageOfTheReferenceCompiler) {
  auto decoded = SolanaMessage::decode(kLegacy);
  ASSERT_TRUE(decoded);
  const auto& message = decoded->message;
  EXPECT_EQ(decoded->used, kLegacy.size());
  EXPECT_EQ(message.version, std::nullopt);
  EXPECT_EQ(message.header, (SolanaMessage::Header{2, 1, 2}));
  EXPECT_EQ(message.keys, (std::vector<std::string>{kPayer, kCosigner, kReceiver, kSystem, kOrca}));
  EXPECT_EQ(message.blockhash, kBlockhash);
  ASSERT_EQ(message.instructions.size(), 2u);
  EXPECT_EQ(message.instructions[0],
            (SolanaMessage::Instruction{3, {0, 2}, fromHex("020000008813000000000000")}));
  EXPECT_EQ(message.instructions[1], (SolanaMessage::Instruction{4, {1, 2}, {1, 2, 3, 250}}));
  EXPECT_EQ(message.payer(), kPayer);
  EXPECT_EQ(message.priorityLamports(), std::nullopt);
  EXPECT_EQ(message.encode(), kLegacy);
  EXPECT_EQ(message.encodeForSigning(), kLegacy);

  // Bytes after the message are not read.
  auto longer = SolanaMessage::decode(concat({kLegacy, {1, 2, 3}}));
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->used, kLegacy.size());

  // Signers writable except the last one; static keys writable up to the read-only tail.
  std::string writable;
  // Header {2, 1, 2} over five keys: key 0 is a writable signer, key 1 the read-only signer, key 2
  // writable, keys 3 and 4 the read-only tail. Index 5 is past the list and answers false.
  for (int i = 0; i < 6; ++i) writable += message.isWritable(i) ? '1' : '0';
  EXPECT_EQ(writable, "101000");

  // Without lookups no tables are needed, so an empty map will do. Account indices come out as key
  // strings and data as base58: the bytes 1, 2, 3, 250 become 2VfYm.
  auto parsed = message.asParsed({});
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["meta"], nlohmann::json::object());
  const auto& instructions = (*parsed)["transaction"]["message"]["instructions"];
  ASSERT_EQ(instructions.size(), 2u);
  EXPECT_EQ(instructions[0]["programId"], kSystem);
  EXPECT_EQ(instructions[0]["accounts"], nlohmann::json::array({kPayer, kReceiver}));
  EXPECT_EQ(instructions[0]["data"], "3Bxs4PckVVt51W8w");  // as the reference SDK writes it
  EXPECT_EQ(instructions[1]["data"], "2VfYm");
}

TEST(SolanaMessageTest, VersionZeroMessageWithTwoLookups) {
  auto decoded = SolanaMessage::decode(kVersionZero);
  ASSERT_TRUE(decoded);
  const auto& message = decoded->message;
  EXPECT_EQ(decoded->used, kVersionZero.size());
  EXPECT_EQ(message.version, 0);
  EXPECT_EQ(message.header, (SolanaMessage::Header{1, 0, 2}));
  EXPECT_EQ(message.keys, (std::vector<std::string>{kPayer, kComputeBudget, kOrca}));
  ASSERT_EQ(message.lookups.size(), 2u);
  EXPECT_EQ(message.lookups[0], (SolanaMessage::Lookup{kTableOne, {0}, {2}}));
  EXPECT_EQ(message.lookups[1], (SolanaMessage::Lookup{kTableTwo, {1}, {0}}));
  // Indices from 3 on reach past the static keys. The full list takes the writable picks of both
  // tables first, then the read-only picks of both, so 3 is key 7, 4 is key 11, 5 is key 9 and 6
  // is key 10. Accounts 0, 3, 5, 4, 6 are therefore the payer, 7, 9, 11 and 10.
  EXPECT_EQ(message.instructions[1], (SolanaMessage::Instruction{2, {0, 3, 5, 4, 6}, fromHex("766f726e61636c65")}));
  EXPECT_EQ(message.encode(), kVersionZero);
  EXPECT_EQ(message.priorityLamports(), std::nullopt);

  // Key list and writability as the reference SDK resolves them.
  EXPECT_EQ(message.allKeys(referenceTables()),
            (std::vector<std::string>{kPayer, kComputeBudget, kOrca, filledKey(7), filledKey(11), filledKey(9),
                                      filledKey(10)}));
  std::string writable;
  // Writability follows from the message alone, without the tables: two writable picks make
  // indices 3 and 4 writable, 5 and 6 are read-only, and 7 is past the seven keys.
  for (int i = 0; i < 8; ++i) writable += message.isWritable(i) ? '1' : '0';
  EXPECT_EQ(writable, "10011000");

  auto parsed = message.asParsed(referenceTables());
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["transaction"]["message"]["instructions"][1]["accounts"],
            nlohmann::json::array({kPayer, filledKey(7), filledKey(9), filledKey(11), filledKey(10)}));
  EXPECT_FALSE(message.asParsed({}));
}

// One missing table or one bad index refuses the whole key list; a list with an entry left out
// would shift later indices onto other accounts.
TEST(SolanaMessageTest, KeyListRefusesMissingTablesAndIndicesOutside) {
  auto message = SolanaMessage::decode(kVersionZero)->message;
  auto tables = referenceTables();
  tables.erase(kTableTwo);
  EXPECT_FALSE(message.allKeys(tables));

  message.lookups[0].readonly = {3};  // a table of three addresses
  EXPECT_FALSE(message.allKeys(referenceTables()));
  message.lookups[0].readonly = {2};
  message.lookups[0].writable = {-1};
  EXPECT_FALSE(message.allKeys(referenceTables()));

  // Without lookups the static keys stand, whatever the tables hold.
  auto legacy = SolanaMessage::decode(kLegacy)->message;
  EXPECT_EQ(legacy.allKeys(referenceTables()), legacy.keys);

  // An instruction index past the full key list leaves no parsed shape.
  legacy.instructions[1].accounts.push_back(5);
  EXPECT_FALSE(legacy.asParsed({}));
}

// Version 1 puts the blockhash before the keys, stores the instruction and key counts as two
// neighbouring bytes, and keeps all instruction headers together ahead of the account and data
// bytes. The length 0x2C, 0x01 is 44 + 256 = 300.
TEST(SolanaMessageTest, VersionOneLayoutRoundTrips) {
  const auto message = versionOneMessage();
  const Bytes expected = concat({
      {0x81, 2, 1, 1},
      {0x03, 0, 0, 0},
      key32(kBlockhash),
      {3, 4},
      key32(kPayer), key32(kCosigner), key32(kReceiver), key32(kOrca),
      {0x50, 0xC3, 0, 0, 0, 0, 0, 0},
      {3, 2, 3, 0}, {3, 0, 0, 0}, {2, 3, 0x2C, 0x01},  // headers: program, account count, data length
      {0, 2, 9, 8, 7},
      {1, 3, 0}, Bytes(300, 0x5A),
  });
  auto bytes = message.encode();
  EXPECT_EQ(bytes, expected);
  auto decoded = SolanaMessage::decode(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->message, message);
  EXPECT_EQ(decoded->used, bytes.size());
  EXPECT_EQ(decoded->message.priorityLamports(), 50000.0);

  // Three mask bits: twelve bytes of values before the instruction headers.
  auto three = message;
  three.configMask = 0b10011;
  three.configValues = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  bytes = three.encode();
  const std::size_t valuesAt = 1 + 3 + 4 + 32 + 2 + 4 * 32;
  EXPECT_EQ(Bytes(bytes.begin() + valuesAt, bytes.begin() + valuesAt + 12), three.configValues);
  EXPECT_EQ(bytes[valuesAt + 12], 3);  // the first instruction's program index
  decoded = SolanaMessage::decode(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->message, three);
  // The fee is the first eight value bytes, low byte first; the four bytes of the third mask bit
  // are not part of it. The number is above 2^53, so the cast rounds the expected side to a double
  // too.
  EXPECT_EQ(decoded->message.priorityLamports(), static_cast<double>(0x0807060504030201ULL));

  auto onlyBitZero = message;
  onlyBitZero.configMask = 0b1;
  onlyBitZero.configValues = {1, 0, 0, 0};
  // The fee needs mask bits 0 and 1 together. Bit 0 alone brings only four bytes, and half a fee
  // counts as none.
  EXPECT_EQ(onlyBitZero.priorityLamports(), std::nullopt);
}

TEST(SolanaMessageTest, DecoderRefusals) {
  // In a legacy message byte 0 is the signer count and byte 3 the key count. Version 1 begins with
  // its prefix, so there the three header counts sit at 1, 2 and 3.
  auto legacyWith = [](std::size_t at, std::uint8_t value) {
    Bytes bytes = kLegacy;
    bytes[at] = value;
    return bytes;
  };
  const Bytes versionOne = versionOneMessage().encode();
  auto versionOneWith = [&](std::size_t at, std::uint8_t value) {
    Bytes bytes = versionOne;
    bytes[at] = value;
    return bytes;
  };
  // The first instruction header is at 178. Three headers of four bytes follow, so v1Headers + 12
  // is the first instruction's first account index. With four keys, 4 is the lowest index out of
  // range in either place.
  const std::size_t v1Headers = 1 + 3 + 4 + 32 + 2 + 4 * 32 + 8;
  // Setting version 1's byte 3 to 3 asks for 2 signers + 3 read-only accounts = 5 keys where 4
  // exist. A key count of 0x7F would need 127 × 32 = 4,064 bytes, more than the message has.
  const std::vector<std::pair<std::string, Bytes>> refused = {
      {"empty", {}},
      {"prefix 0x82", concat({{0x82}, Bytes(kVersionZero.begin() + 1, kVersionZero.end())})},
      {"prefix 0xFF", concat({{0xFF}, kLegacy})},
      {"no signers", legacyWith(0, 0)},
      {"fewer keys than signers", legacyWith(3, 1)},
      {"header only", {1, 0, 0}},
      {"key count past three bytes", {1, 0, 0, 0x80, 0x80, 0x80, 0x01}},
      {"more keys than bytes", legacyWith(3, 0x7F)},
      {"v1 no signers", versionOneWith(1, 0)},
      {"v1 every signer read-only", versionOneWith(2, 2)},
      {"v1 keys short of signers and read-only accounts", versionOneWith(3, 3)},
      {"v1 program index equal to key count", versionOneWith(v1Headers, 4)},
      {"v1 account index equal to key count", versionOneWith(v1Headers + 12, 4)},
  };
  for (const auto& [name, bytes] : refused) EXPECT_FALSE(SolanaMessage::decode(bytes)) << name;

  // A legacy program index past the keys still decodes: users of the key list check it.
  EXPECT_TRUE(SolanaMessage::decode(legacyWith(4 + 5 * 32 + 32 + 1, 5)));

  // Every cut of a valid message runs out of bytes somewhere and is refused.
  for (const Bytes* whole : {&kLegacy, &kVersionZero, &versionOne}) {
    for (std::size_t length = 0; length < whole->size(); ++length) {
      EXPECT_FALSE(SolanaMessage::decode(std::span(*whole).first(length))) << length;
    }
  }
}

// These transactions put a compact signature count and 64-byte signatures before the message.
// transaction reads when given one argument and joins when given two; messageBytes keeps the raw
// message, so joining needs no new encoding.
TEST(SolanaWireTest, LegacyAndVersionZeroTransactions) {
  const Bytes signature(64, 0xAB);
  // Serialised by the reference SDK with one signature of 0xAB bytes.
  const Bytes transactionBytes = concat({{0x01}, signature, kVersionZero});
  auto read = SolanaWire::transaction(transactionBytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->signatures, std::vector<Bytes>{signature});
  EXPECT_EQ(read->messageBytes, kVersionZero);
  EXPECT_EQ(read->message.version, 0);
  EXPECT_EQ(SolanaWire::transaction(read->signatures, read->messageBytes), transactionBytes);

  const Bytes legacyTransaction = concat({{0x02}, Bytes(64, 1), Bytes(64, 2), kLegacy});
  read = SolanaWire::readTransaction(legacyTransaction);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->signatures.size(), 2u);
  EXPECT_EQ(read->signatures[1], Bytes(64, 2));
  EXPECT_EQ(SolanaWire::transaction(read->signatures, read->messageBytes), legacyTransaction);

  Bytes thirteen = {13};
  for (int i = 0; i < 13; ++i) thirteen.insert(thirteen.end(), 64, 0);
  // The signature count must equal the message's signers, two for kLegacy, and the message must
  // end exactly where the input does, although SolanaMessage::decode by itself accepts bytes after
  // it.
  const std::vector<std::pair<std::string, Bytes>> refused = {
      {"empty", {}},
      {"thirteen signatures", concat({thirteen, kLegacy})},
      {"signature count unlike signers", concat({{0x01}, Bytes(64, 1), kLegacy})},
      {"one byte after the message", concat({legacyTransaction, {0}})},
      {"short signatures", concat({{0x02}, Bytes(100, 1)})},
      {"message cut short", Bytes(legacyTransaction.begin(), legacyTransaction.end() - 1)},
  };
  for (const auto& [name, bytes] : refused) EXPECT_FALSE(SolanaWire::readTransaction(bytes)) << name;
}

// No signature count is stored here: the reader has to find the end of the message and take the
// number of signatures from its header. Two signers mean exactly 128 bytes after the message,
// neither one more nor one less.
TEST(SolanaWireTest, VersionOneTransactionCarriesSignersSignaturesAfterTheMessage) {
  const auto messageBytes = versionOneMessage().encode();
  const std::vector<Bytes> signatures = {Bytes(64, 0x11), Bytes(64, 0x22)};
  const auto bytes = SolanaWire::transaction(signatures, messageBytes);
  EXPECT_EQ(bytes, concat({messageBytes, signatures[0], signatures[1]}));
  auto read = SolanaWire::readTransaction(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->signatures, signatures);
  EXPECT_EQ(read->messageBytes, messageBytes);
  EXPECT_EQ(read->message, versionOneMessage());

  EXPECT_FALSE(SolanaWire::readTransaction(concat({messageBytes, signatures[0]})));
  EXPECT_FALSE(SolanaWire::readTransaction(concat({bytes, {0}})));
  EXPECT_FALSE(SolanaWire::readTransaction(Bytes(bytes.begin(), bytes.end() - 1)));
}

// Addresses start at byte 56 and take 32 bytes each. Data of 56 bytes or fewer gives an empty
// list, and an incomplete last address is dropped: 56 + 32 + 12 bytes hold one address.
TEST(SolanaWireTest, LookupTableAddresses) {
  EXPECT_TRUE(SolanaWire::tableAddresses(Bytes(55, 1)).empty());
  EXPECT_TRUE(SolanaWire::tableAddresses(Bytes(56, 1)).empty());
  auto data = concat({Bytes(56, 0xEE), Bytes(32, 7), Bytes(12, 9)});
  EXPECT_EQ(SolanaWire::tableAddresses(data), std::vector<std::string>{filledKey(7)});
  data = concat({Bytes(56, 0), key32(kPayer), key32(kOrca)});
  EXPECT_EQ(SolanaWire::tableAddresses(data), (std::vector<std::string>{kPayer, kOrca}));
}

TEST(SolanaWireTest, BadKeysBecomeZerosButAreRefusedForSigning) {
  // In base58 each leading 1 stands for one zero byte, so the text of 31 ones decodes to 31 bytes,
  // one short of a key.
  for (std::string_view text : {"", "not base58 0OIl", "1111111111111111111111111111111", "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA1"}) {
    EXPECT_EQ(SolanaWire::keyBytes(text), Bytes(32, 0)) << text;
  }
  auto message = SolanaMessage::decode(kLegacy)->message;
  // The last character becomes 0, which base58 does not use. Encoding writes 32 zero bytes in the
  // key's place, so the fields around it keep their offsets.
  message.keys[2] = "8LjUgMjzZuHj8VdyxzkmLLQVmW4C3gd56md1nLd76TN0";
  auto bytes = message.encode();
  EXPECT_EQ(Bytes(bytes.begin() + 4 + 64, bytes.begin() + 4 + 96), Bytes(32, 0));
  EXPECT_EQ(Bytes(bytes.begin() + 4 + 32, bytes.begin() + 4 + 64), key32(kCosigner));

  // True only for a WireError of kind badKey. A normal return or another kind gives false; other
  // exception types pass through and fail the test.
  auto refusedFor = [](const SolanaMessage& bad) {
    try {
      bad.encodeForSigning();
    } catch (const WireError& error) {
      return error.kind() == WireError::Case::badKey;
    }
    return false;
  };
  // encodeForSigning throws where encode fills in zeros, since a signature would otherwise cover
  // an account nobody named. Static keys, the blockhash and the lookup tables are all checked.
  EXPECT_TRUE(refusedFor(message));
  auto shortKey = SolanaMessage::decode(kLegacy)->message;
  shortKey.keys[4] = "1111111111111111111111111111111";  // 31 bytes
  EXPECT_TRUE(refusedFor(shortKey));
  auto badBlockhash = SolanaMessage::decode(kLegacy)->message;
  badBlockhash.blockhash = "0";
  EXPECT_TRUE(refusedFor(badBlockhash));
  auto badTable = SolanaMessage::decode(kVersionZero)->message;
  badTable.lookups[1].table = kTableTwo + "x";
  EXPECT_TRUE(refusedFor(badTable));
  // A legacy message writes no lookups, so their tables are not its keys.
  auto legacy = SolanaMessage::decode(kLegacy)->message;
  legacy.lookups = {{"bad", {0}, {}}};
  EXPECT_EQ(legacy.encodeForSigning(), kLegacy);
}

// The message's fields hold wider numbers than the wire does, so the encoder has to throw instead
// of cutting: 256 cut to one byte would be written as 0, a different index.
TEST(SolanaWireTest, EncoderRefusesValuesBeyondTheirFields) {
  auto outOfRange = [](const SolanaMessage& message) {
    try {
      message.encode();
    } catch (const WireError& error) {
      return error.kind() == WireError::Case::outOfRange;
    }
    return false;
  };
  const auto legacy = SolanaMessage::decode(kLegacy)->message;
  const auto versionZero = SolanaMessage::decode(kVersionZero)->message;
  const auto versionOne = versionOneMessage();
  std::vector<std::pair<std::string, SolanaMessage>> cases;
  // message is taken by value, so each change works on a copy and the three base messages stay
  // valid for the next case.
  auto add = [&](std::string name, SolanaMessage message, auto change) {
    change(message);
    cases.emplace_back(std::move(name), std::move(message));
  };
  add("signers 256", legacy, [](auto& m) { m.header.signers = 256; });
  add("negative read-only count", legacy, [](auto& m) { m.header.readonlyUnsigned = -1; });
  add("program index 256", legacy, [](auto& m) { m.instructions[0].program = 256; });
  add("account index 300", legacy, [](auto& m) { m.instructions[1].accounts.push_back(300); });
  add("lookup index 256", versionZero, [](auto& m) { m.lookups[0].readonly.push_back(256); });
  // The prefix byte is 0x80 plus the version, which leaves seven bits: 127 is the largest that
  // fits.
  add("version 128", versionZero, [](auto& m) { m.version = 128; });
  add("v1 data of 65536 bytes", versionOne, [](auto& m) { m.instructions[0].data.resize(65536); });
  add("v1 256 keys", versionOne, [](auto& m) { m.keys.resize(256, kOrca); });
  add("v1 256 instructions", versionOne, [](auto& m) { m.instructions.resize(256); });
  add("v1 256 accounts", versionOne, [](auto& m) { m.instructions[0].accounts.resize(256); });
  for (const auto& [name, message] : cases) EXPECT_TRUE(outOfRange(message)) << name;

  // Lengths written as compact numbers have no one-byte limit.
  auto wide = legacy;
  // 70,000 is written as 0xF0, 0xA2, 0x04 and 300 as 0xAC, 0x02. The account indices themselves
  // still have to fit in one byte.
  wide.instructions[0].data.resize(70000, 1);
  wide.instructions[0].accounts.resize(300, 2);
  auto decoded = SolanaMessage::decode(wide.encode());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->message, wide);
}

TEST(SolanaWireTest, FuzzEntryHoldsOnValidAndMangledInput) {
  std::vector<Bytes> inputs = {kLegacy, kVersionZero, versionOneMessage().encode(),
                               concat({{0x01}, Bytes(64, 0xAB), kVersionZero})};
  // The fixed start value makes each run mangle the same bytes, so a failure can be repeated.
  std::uint32_t state = 12345;
  for (std::size_t n = 0, count = inputs.size(); n < count; ++n) {
    for (int round = 0; round < 200; ++round) {
      Bytes mangled = inputs[n];
      state = state * 1664525u + 1013904223u;
      // The shift binds tighter than the |, so the mask is (state >> 24) | 1. It is never zero,
      // and the XOR always changes the chosen byte.
      mangled[state % mangled.size()] ^= static_cast<std::uint8_t>(state >> 24 | 1);
      EXPECT_TRUE(SolanaWire::exerciseDecoders(mangled));
    }
    for (std::size_t length = 0; length <= inputs[n].size(); length += 7)
      EXPECT_TRUE(SolanaWire::exerciseDecoders(std::span(inputs[n]).first(length)));
  }
}

}  // namespace solana_wire_tests
}  // namespace
}  // namespace qx
