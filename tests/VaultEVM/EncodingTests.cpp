/*
 * Checks the byte encoders behind the vault's Ethereum transactions without a node: RLP items, the
 * EIP-1559 signing hash and signed bytes, ABI words, firewall call data, and addresses derived
 * from a sender or public key. Results are compared as lower-case hex with fixed vectors or with
 * strings put together word by word, so a failure shows which part of the layout moved. The sample
 * transaction and limits are returned by value, so a test may alter its copy without touching
 * another test.
 */
#include <gtest/gtest.h>

#include "Foundation/Hex.h"
#include "Foundation/Keccak.h"
#include "Sources/CallData.h"
#include "VaultEVM/EIP1559.h"
#include "VaultEVM/FirewallEVM.h"
#include "VaultEVM/RLP.h"

namespace qx {
namespace {
namespace encoding_tests {

std::vector<std::uint8_t> text(std::string_view s) { return {s.begin(), s.end()}; }
std::string hex(std::span<const std::uint8_t> b) { return hexLower(b); }

// A single byte below 0x80 is its own encoding. Other strings of up to 55 bytes get 0x80 plus
// their length in front, and lists get 0xc0 plus the length of their encoded items.
TEST(RLP, PublishedVectors) {
  struct Case {
    RLP value;
    std::string expected;
  };
  // Integers are written as big-endian bytes without leading zeros, so `uint(0)` is the empty
  // string, 80, while the one-byte string 0x00 stays 00. 1024 is 04 00, hence 82 04 00. The list
  // of "cat" and "dog" holds 4 + 4 encoded bytes, hence c8. The last string is 56 bytes, one more
  // than the short form can hold, so its length moves to a byte of its own: b8 38.
  std::vector<Case> cases{
      {RLP::uint(0), "80"},
      {RLP::uint(127), "7f"},
      {RLP::uint(128), "8180"},
      {RLP::uint(1024), "820400"},
      {RLP::bytes(text("dog")), "83646f67"},
      {RLP::list({RLP::bytes(text("cat")), RLP::bytes(text("dog"))}), "c88363617483646f67"},
      {RLP::bytes({}), "80"},
      {RLP::list({}), "c0"},
      {RLP::bytes(std::vector<std::uint8_t>{0x00}), "00"},
      {RLP::bytes(std::vector<std::uint8_t>{0x0f}), "0f"},
      // the set-theoretic representation of three
      {RLP::list({RLP::list({}), RLP::list({RLP::list({})}), RLP::list({RLP::list({}), RLP::list({RLP::list({})})})}),
       "c7c0c1c0c3c0c1c0"},
      {RLP::bytes(text("Lorem ipsum dolor sit amet, consectetur adipisicing elit")),
       "b8384c6f72656d20697073756d20646f6c6f722073697420616d65742c20636f6e7365637465747572206164697069736963696e6720656c6974"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.value.encoded()), c.expected);

  // In the long form the prefix counts the length bytes: 1024 needs two, so b7 + 2 = b9, then
  // 0400.
  std::vector<std::uint8_t> long1024(1024, 0xAA);
  EXPECT_EQ(hex(RLP::bytes(long1024).encoded()).substr(0, 6), "b90400");
  // Sixty one-byte items make a payload of 60 bytes, past the 55 of the short list form: f7 + 1 =
  // f8, then 3c.
  RLP::List many(60, RLP::uint(1));
  EXPECT_EQ(hex(RLP::list(many).encoded()).substr(0, 4), "f83c");
}

EIP1559 sampleTransaction() {
  EIP1559 tx;
  tx.chainId = 11155111;
  tx.nonce = 7;
  tx.maxPriorityFee = 1'000'000'000;
  tx.maxFee = 30'000'000'000;
  tx.gas = 21000;
  tx.to = std::array<std::uint8_t, 20>{};
  (*tx.to)[19] = 0x42;
  tx.value = 1;
  tx.data = {0xde, 0xad};
  return tx;
}

TEST(EIP1559, SigningHashAndSignedBytes) {
  EIP1559 tx = sampleTransaction();
  // The fields in signing order, as RLP items without the list header. Their sizes are 4 + 1 + 5 +
  // 6 + 3 + 21 + 1 + 3 + 1 = 45 bytes, so the unsigned list starts with c0 + 45 = ed.
  std::string fields =
      "83aa36a7"          // chain id 11155111
      "07"                // nonce
      "843b9aca00"        // tip
      "8506fc23ac00"      // fee cap
      "825208"            // gas 21000
      "94" "0000000000000000000000000000000000000042"
      "01"                // value
      "82dead"            // data
      "c0";               // no access list
  // The type byte 02 stands before the list, not in it, and is part of what is hashed.
  std::string unsignedBytes = "02" "ed" + fields;  // 45 bytes of fields
  EXPECT_EQ(hex(tx.signingHash()), hex(Keccak::hash256(*bytesFromHex(unsignedBytes))));

  std::array<std::uint8_t, 32> r{}, s{};
  r.fill(0x11);
  s.fill(0x22);
  s[0] = 0x00;  // a leading zero is dropped
  s[1] = 0x00;
  auto signedTx = tx.signedBytes(1, r, s);
  // The signature adds the parity (1 byte), r (a0 and 32 bytes) and s, which without its two zero
  // bytes is 9e and 30 bytes. That is 65 more bytes: 45 + 65 = 110 = 0x6e, which needs the long
  // list header f8 6e.
  std::string expectedTail = "01" "a0" + std::string(64, '1') + "9e" + std::string(60, '2');
  EXPECT_EQ(hex(signedTx), "02f86e" + fields + expectedTail);
  // The first 6 digits are the type byte and the two header bytes, so this reads the item right
  // after the fields. Parity 0 is an RLP integer and thus 80, not 00.
  EXPECT_EQ(hex(tx.signedBytes(0, r, s)).substr(6 + fields.size(), 2), "80");
  EXPECT_EQ(signedTx[0], 0x02);

  tx.to.reset();
  auto creation = hex(tx.signedBytes(1, r, s));
  EXPECT_NE(creation.find("82520880" "01" "82dead"), std::string::npos);  // receiver is the empty string
}

TEST(ABIWords, Writers) {
  // A 128-bit value fills only the low half of the 256-bit word.
  EXPECT_EQ(hex(ABI::uintWord(kUInt128Max)), std::string(32, '0') + std::string(32, 'f'));
  EXPECT_EQ(hex(ABI::padWord({})), std::string(64, '0'));
  std::vector<std::uint8_t> full(32, 0x07);
  EXPECT_EQ(ABI::padWord(full), full);
  std::vector<std::uint8_t> address(20, 0x01);
  auto padded = ABI::padWord(address);
  EXPECT_EQ(hex(std::span(padded).first(12)), std::string(24, '0'));
  EXPECT_EQ(std::vector<std::uint8_t>(padded.begin() + 12, padded.end()), address);
  // Dynamic bytes are a length word and then the data padded to whole words: 33 bytes take two
  // words. Empty data leaves the length word alone.
  EXPECT_EQ(ABI::dynamicBytes(std::vector<std::uint8_t>(33, 1)).size(), 32u + 64u);
  EXPECT_EQ(hex(ABI::dynamicBytes({})), std::string(64, '0'));
}

FirewallLimits sampleLimits() { return {666'666'666, 13'333'333'333, 20, 0, 10, 1500}; }

TEST(FirewallEVMCalldata, SelectorsAndWords) {
  EXPECT_EQ(hex(FirewallEVM::selector("transfer(address,uint256)")), "a9059cbb");
  auto execute = FirewallEVM::execute(FirewallKind::unpause);
  // The argument is the kind's number, 5 for `unpause`, in a full word although the parameter is a
  // uint8.
  EXPECT_EQ(hex(execute), hex(FirewallEVM::selector("execute(uint8)")) + std::string(62, '0') + "05");

  std::array<std::uint8_t, 32> hash{};
  hash.fill(0xAB);
  auto queued = FirewallEVM::queue(FirewallKind::policy, FirewallEVM::policy(hash, sampleLimits()));
  // 4 for the selector, three words for kind, offset and length, then 224 bytes of payload: the
  // policy hash and six limit words. The offset of 64 counts from the first argument, not from the
  // selector.
  ASSERT_EQ(queued.size(), 324u);
  std::span<const std::uint8_t> body(queued);
  EXPECT_EQ(hex(body.subspan(4, 32)), std::string(64, '0'));                     // kind policy
  EXPECT_EQ(hex(body.subspan(36, 32)), std::string(62, '0') + "40");              // offset 64
  EXPECT_EQ(hex(body.subspan(68, 32)), std::string(62, '0') + "e0");              // length 224
  EXPECT_EQ(hex(body.subspan(100, 32)), hex(hash));
  EXPECT_EQ(hex(body.subspan(132)), hex(sampleLimits().abiWords()));

  // 33 bytes are padded on the right to 64, so the last 31 bytes must be zero, while the length
  // word still tells 33.
  auto odd = FirewallEVM::queue(FirewallKind::keeper, std::vector<std::uint8_t>(33, 0x01));
  EXPECT_EQ(odd.size(), 4u + 32 + 32 + 32 + 64);
  EXPECT_EQ(hex(std::span(odd).last(31)), std::string(62, '0'));
  EXPECT_EQ(FirewallEVM::queue(FirewallKind::keeper, {}).size(), 4u + 96);

  EXPECT_EQ(FirewallEVM::delay(77), FirewallEVM::unpause(77));
  // Tightening sends the six limit words alone, with no hash before them and no dynamic header.
  EXPECT_EQ(FirewallEVM::tighten(sampleLimits()).size(), 4u + 192);
  EXPECT_EQ(hex(FirewallEVM::policyHash()), hex(FirewallEVM::selector("policyHash()")));
  EXPECT_EQ(hex(FirewallEVM::keeperRead()), hex(FirewallEVM::selector("keeper()")));
  std::string seventies;
  for (int i = 0; i < 20; ++i) seventies += "70";
  const std::vector<std::uint8_t> token(20, 0x70);
  EXPECT_EQ(hex(FirewallEVM::mark(token)), hex(FirewallEVM::selector("mark(address)")) + std::string(24, '0') + seventies);
  EXPECT_EQ(hex(FirewallEVM::markedAt(token, true)),
            hex(FirewallEVM::selector("markedAt(address,bool)")) + std::string(24, '0') + seventies + std::string(63, '0') + "1");
  EXPECT_EQ(hex(FirewallEVM::exitValue(token, 5, false)), hex(FirewallEVM::selector("exitValue(address,uint256,bool)")) +
                                                              std::string(24, '0') + seventies + std::string(63, '0') +
                                                              "5" + std::string(64, '0'));
}

TEST(FirewallEVMCalldata, BuyWritesTheSignatureHalvesInOrder) {
  Attestation a;
  a.token = std::vector<std::uint8_t>(20, 0x01);
  a.venue = Attestation::Venue::pumpSwap;
  a.pool = std::vector<std::uint8_t>(20, 0x02);
  a.maxIn = 5;
  a.minOut = 6;
  a.expiry = 7;
  a.nonce = 8;
  std::array<std::uint8_t, 64> signature{};
  // Different bytes in the two halves make a swap or a wrong split point visible.
  for (std::size_t i = 0; i < 64; ++i) signature[i] = static_cast<std::uint8_t>(i < 32 ? 0xAA : 0xBB);
  auto data = FirewallEVM::buy(a, signature);
  // Nine words come before the two signature halves. The venue is the second word, so `pumpSwap`
  // shows there as 0c.
  ASSERT_EQ(data.size(), 4u + 11 * 32);
  std::span<const std::uint8_t> body(data);
  EXPECT_EQ(hex(body.subspan(4 + 32, 32)), std::string(62, '0') + "0c");
  EXPECT_EQ(hex(body.subspan(4 + 9 * 32, 32)), std::string(64, 'a'));
  EXPECT_EQ(hex(body.subspan(4 + 10 * 32, 32)), std::string(64, 'b'));
}

TEST(FirewallEVMCalldata, CreationAndAddresses) {
  // The address of the first contract a well-known sender creates.
  auto sender = *bytesFromHex("6ac7ea33f8831ea9dcc53393aaa88b25a785dbf0");
  // A created address is the last 20 bytes of the Keccak hash of the RLP list of sender and nonce,
  // so nonce 0 enters the hash as 80 and nonce 1 as 01.
  EXPECT_EQ(hex(FirewallEVM::createdAddress(sender, 0)), "cd234a471b72ba2f1ccf0a70fcaba648a5eecd8d");
  EXPECT_EQ(hex(FirewallEVM::createdAddress(sender, 1)), "343c43a37d37dff08ae8c4a11544c718abb4fcf8");

  // The public key of private key 1 is the generator; its address is published.
  auto generator = *bytesFromHex(
      "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
      "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8");
  // The hash covers the 64 bytes of the two coordinates. The leading format byte is left out
  // whatever its value, and a key given without it yields the same address.
  EXPECT_EQ(hex(FirewallEVM::address(generator)), "7e5f4552091a69125d5dfcb7b8c2659029395bdf");
  auto otherPrefix = generator;
  otherPrefix[0] = 0x99;
  EXPECT_EQ(FirewallEVM::address(otherPrefix), FirewallEVM::address(generator));
  EXPECT_EQ(FirewallEVM::address(std::span(generator).subspan(1)), FirewallEVM::address(generator));

  // Space around the text and a "0x" in front of either piece are dropped. An odd number of
  // digits, a line break between digits or blank text gives no code at all.
  EXPECT_EQ(FirewallEVM::creationCodeFromText(" 0x60010x6002 \n"), (std::vector<std::uint8_t>{0x60, 0x01, 0x60, 0x02}));
  EXPECT_FALSE(FirewallEVM::creationCodeFromText("0x600"));
  EXPECT_FALSE(FirewallEVM::creationCodeFromText("6001\n6002"));
  EXPECT_FALSE(FirewallEVM::creationCodeFromText("  \n"));
  std::array<std::uint8_t, 32> word{};
  FirewallEVM::Chain chain{std::vector<std::uint8_t>(20, 1), std::vector<std::uint8_t>(20, 2),
                           std::vector<std::uint8_t>(20, 3), std::vector<std::uint8_t>(20, 4)};
  // The build ships no creation code of its own, so deploying gives nothing, never partial bytes.
  if (!FirewallEVM::creationCode()) {
    EXPECT_FALSE(FirewallEVM::deploy(sender, chain, sender, word, word, word, sampleLimits(), 86400));
  }
}

}  // namespace encoding_tests
}  // namespace
}  // namespace qx
