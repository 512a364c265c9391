/*
 * Checks base58 coding, the parsing of 32-byte keys, the curve test and program address derivation
 * against tables of known answers. Expected addresses are written as base58 text and turned into
 * bytes by small helpers, so a broken decoder also shows up in the curve and derivation tests. The
 * derivation tests rest in turn on the curve test, because an address is accepted only when it
 * lies off the curve.
 */
#include "Records/SolanaKey.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace qx {
namespace {

// Takes two digits at a time, so "0001" gives the bytes 0 and 1. The bound i + 1 < size drops an
// odd last digit and also covers empty input, and std::stoi throws on a pair such as "zz".
std::vector<std::uint8_t> fromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

std::vector<std::uint8_t> textBytes(std::string_view text) { return {text.begin(), text.end()}; }

// A text that does not decode is reported as a non-fatal failure, and a default key is returned so
// that the rest of the test still runs.
SolanaKey key(std::string_view text) {
  auto decoded = SolanaKey::fromText(text);
  EXPECT_TRUE(decoded.has_value()) << text;
  return decoded.value_or(SolanaKey{});
}

std::vector<std::uint8_t> keyBytes(std::string_view text) {
  auto k = key(text);
  return {k.bytes.begin(), k.bytes.end()};
}

// Reference values computed with the published JavaScript SDK's bs58 encoder.
TEST(Base58Test, MatchesTheReferenceEncoder) {
  // Leading zero bytes are not part of the number: each one becomes a single '1'. In "0000ff01"
  // the two zero bytes give "11", and 0xff01 = 65281 = 19*58*58 + 23*58 + 31 gives the digits L, Q
  // and Y.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"", ""},
      {"00", "1"},
      {"0000", "11"},
      {"0001", "12"},
      {"61", "2g"},
      {"626262", "a3gV"},
      {"00000000000000000000", "1111111111"},
      {"ff", "5Q"},
      {"0000ff01", "11LQY"},
      {"516b6fcd0f", "ABnLTmg"},
      {"ffffffffffffffffffffffffffffffff", "YcVfxkQb6JRzqk5kF2tNLv"},
  };
  for (const auto& [hex, text] : table) {
    auto bytes = fromHex(hex);
    EXPECT_EQ(base58Encode(bytes), text) << hex;
    EXPECT_EQ(base58Decode(text), bytes) << text;
  }
}

TEST(Base58Test, RefusesCharactersOutsideTheAlphabet) {
  for (std::string_view text : {"10", "1O", "I1", "abcl", "ab c", " 1", "1\n", "Tökén", "abc\xC3\xA9"}) {
    EXPECT_EQ(base58Decode(text), std::nullopt) << text;
  }
  // Empty text is valid and gives an empty vector, which callers can tell apart from nullopt.
  EXPECT_EQ(base58Decode(""), std::vector<std::uint8_t>{});
}

TEST(Base58Test, WellKnownKeysAndRoundTrips) {
  for (std::string_view text : {"TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", "So11111111111111111111111111111111111111112",
                                "ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL", "ComputeBudget111111111111111111111111111111"}) {
    auto decoded = base58Decode(text);
    // Must be fatal, because the lines below dereference the result.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 32u) << text;
    EXPECT_EQ(base58Encode(*decoded), text);
    EXPECT_EQ(key(text).description(), text);
  }
  EXPECT_EQ(base58Encode(std::vector<std::uint8_t>(32, 0)), std::string(32, '1'));
  EXPECT_EQ(SolanaKey{}.description(), "11111111111111111111111111111111");

  // Zeros at the front, in the middle and at the end must all survive the round trip. The loop
  // brings the length to 49 bytes, so the codec is not tied to the size of a key; its values wrap
  // at 256, as i = 7 gives 270, stored as 14.
  std::vector<std::uint8_t> bytes = {0, 0, 0, 7, 255, 0, 128, 1, 0};
  for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  EXPECT_EQ(base58Decode(base58Encode(bytes)), bytes);
}

TEST(SolanaKeyTest, FromTextNeedsExactly32Bytes) {
  EXPECT_FALSE(SolanaKey::fromText(""));
  EXPECT_FALSE(SolanaKey::fromText("1111111111111111111111111111111"));   // 31 zero bytes
  EXPECT_FALSE(SolanaKey::fromText("111111111111111111111111111111111"));  // 33
  // Fails on its last character, '0', and not on its length.
  EXPECT_FALSE(SolanaKey::fromText("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5D0"));
  EXPECT_TRUE(SolanaKey::fromText("11111111111111111111111111111111"));
  EXPECT_LT(key("11111111111111111111111111111111"), key("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA"));
}

TEST(CurveTest, MatchesTheReferenceCurveCheck) {
  // SHA-256 of "curve-0" ... "curve-11", classified by the JavaScript SDK's isOnCurve.
  const std::vector<std::pair<std::string, bool>> table = {
      {"e35387039eabad1e667a5a3a4588ba76c185557129a07769034fdf1fe4ded510", true},
      {"bf7e66f428893c2a66fe80faba05b7811e97cbba9a9377540db45dc7344cd18e", true},
      {"db3b4b37e2301def6a10cc66d0f09a739fcea0691a30fc5ff06beacbe1857676", true},
      {"141560462eb67898b5d52e82b4d878054321acf21871e33ec6da3e10da442aa8", false},
      {"10f0c17e0a5a34a300d449a3d485048e66ed6ad7c3f939cb9cad9b0c576b7518", false},
      {"0eb96ee1622dda69e3b83df73c2d6449dc14bcba57672c6be3a8eb054f500be9", false},
      {"0cbfb9545eb73983efa1fc07fe112a853ecd7e0007647b8290edfceb2b129683", false},
      {"04b184018272b9fcae78e4491324316527f00fa5d66ac6518d2f11d0a0053829", true},
      {"97ee77628ec24f4b4a8415195d488c36d3545647693dc1f98273ee518cd2127f", true},
      {"36447bebe0bb9d072a0dd88a290048df5e97be33056abe7a0ada36aa107add34", false},
      {"5a981fa80a30ebd0587b9cdaeb4e05ec09b2f1576634fb4b3afe5f5cb7612c2f", true},
      {"c533ac6e97c000d85d819e4979c7f645fdee21b02b0c9931d186df5259c6f592", true},
  };
  for (const auto& [hex, onCurve] : table) EXPECT_EQ(isOnCurve(fromHex(hex)), onCurve) << hex;
}

TEST(CurveTest, WalletsAreOnAndDerivedAddressesOffTheCurve) {
  // Program-derived accounts (an associated token account, derived by the reference SDK).
  EXPECT_FALSE(isOnCurve(keyBytes("8LjUgMjzZuHj8VdyxzkmLLQVmW4C3gd56md1nLd76TNW")));
  // ProgramAddressTest derives this same address from the seed "vornacle-3".
  EXPECT_FALSE(isOnCurve(keyBytes("FsWxN4rYYafFbjRUfEFbYkdZMd6TqbjZTDsojrhnpnAp")));
  // A published wallet address.
  EXPECT_TRUE(isOnCurve(keyBytes("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM")));

  // Every public key that OpenSSL makes is a curve point.
  for (int i = 0; i < 8; ++i) {
    // The unique_ptr owns the key and frees it with EVP_PKEY_free, also when an assertion leaves
    // the test early.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                             EVP_PKEY_free);
    ASSERT_TRUE(pkey);
    std::array<std::uint8_t, 32> pub{};
    // In and out: OpenSSL reads the buffer size from it and writes back the number of bytes
    // stored.
    std::size_t length = pub.size();
    ASSERT_EQ(EVP_PKEY_get_raw_public_key(pkey.get(), pub.data(), &length), 1);
    EXPECT_TRUE(isOnCurve(pub));
  }
}

// The chain's own decompression ignores the sign bit and reduces y; the JavaScript SDK's
// stricter check refuses both cases, so these follow the chain.
TEST(CurveTest, YOfOneIsOnTheCurveWhateverTheSignAndEncoding) {
  // The coordinate is little-endian, so byte 0 is the lowest and the top bit of byte 31 holds the
  // sign of x. With y = 1 the curve equation gives x = 0.
  std::vector<std::uint8_t> y(32, 0);
  y[0] = 1;
  EXPECT_TRUE(isOnCurve(y));
  y[31] = 0x80;  // the sign bit of x
  EXPECT_TRUE(isOnCurve(y));
  // p + 1 is a non-canonical 1: reduced, not refused.
  std::vector<std::uint8_t> primePlusOne(32, 0xFF);
  // p is 2^255 - 19, whose lowest byte is 0xED and highest 0x7F with 0xFF between them, so 0xEE
  // here makes p + 1.
  primePlusOne[0] = 0xEE;
  primePlusOne[31] = 0x7F;
  EXPECT_TRUE(isOnCurve(primePlusOne));
  // y = 0 gives x^2 = -1, a square because p = 1 (mod 4).
  EXPECT_TRUE(isOnCurve(std::vector<std::uint8_t>(32, 0)));
  // Bytes past the 32nd are not read; fewer than 32 are refused.
  y.push_back(0xAB);
  EXPECT_TRUE(isOnCurve(y));
  // Refused for its length alone, since 32 zero bytes pass above.
  EXPECT_FALSE(isOnCurve(std::vector<std::uint8_t>(31, 0)));
}

// Addresses derived by the reference SDK's findProgramAddressSync.
TEST(ProgramAddressTest, MatchesTheReferenceDerivation) {
  // The seeds are hashed in the order given, together with a bump byte and the program's key, so
  // swapping two seeds gives another address. The search starts at bump 255 and takes the first
  // hash that is off the curve.
  const auto owner = keyBytes("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM");
  const auto tokenProgram = keyBytes("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA");
  const auto wrappedSol = keyBytes("So11111111111111111111111111111111111111112");
  const auto ataProgram = keyBytes("ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL");
  const auto orca = keyBytes("whirLbMiicVdio4qvUfM5KAg6Ct8VwpYzGff3uctyCc");

  // The wrapped-SOL associated token account of a wallet (bump 255).
  EXPECT_EQ(base58Encode(findProgramAddress({owner, tokenProgram, wrappedSol}, ataProgram)),
            "8LjUgMjzZuHj8VdyxzkmLLQVmW4C3gd56md1nLd76TNW");
  EXPECT_EQ(base58Encode(findProgramAddress({textBytes("vornacle-0"), owner}, orca)),
            "DDuZDVe6fkgEdM8vG8fvc4hzZ7LgqA8jW8T2f663QJU9");
  // Bumps 255 and 254 hash onto the curve here: the search must walk down to 253.
  EXPECT_EQ(base58Encode(findProgramAddress({textBytes("vornacle-3")}, orca)),
            "FsWxN4rYYafFbjRUfEFbYkdZMd6TqbjZTDsojrhnpnAp");
  // The class's own function must agree with the free function for the same seed and program.
  EXPECT_EQ(SolanaKey::fromBytes(SolanaKey::findProgramAddress({textBytes("vornacle-3")}, orca)).description(),
            "FsWxN4rYYafFbjRUfEFbYkdZMd6TqbjZTDsojrhnpnAp");
}

}  // namespace
}  // namespace qx
