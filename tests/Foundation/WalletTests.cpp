/*
 * Checks how a wallet is made from typed text and a list of networks, and how it goes to JSON and
 * back. `Wallet::create` is the strict way in: it trims, normalises and sorts, and answers nullopt
 * when the address does not suit the networks. Decoding keeps the stored values as they are, but
 * throws `DecodingError` on a missing key, an unknown network or a malformed id. The UUID behind
 * each wallet's identity is tested last, on its own.
 */
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/Wallet.h"

namespace qx {
namespace {

// The same address twice, differing only in the case of its hex digits, so that a test can pass in
// one and expect the other.
const std::string kUpper = "0xA0B86991C6218B36C1D19D4A2E9EB0CE3606EB48";
const std::string kLower = "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48";
// Solana addresses are base58, where upper and lower case are different digits: lowering this one
// would name another address.
const std::string kSolana = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";

TEST(WalletCreation, RefusesAddressesThatDoNotFitTheirNetworks) {
  struct Case {
    std::string address;
    std::vector<Network> networks;
  };
  // The `import:` text is refused here only for its network, as Coinbase accepts it in the next
  // test; empty text is refused even for Coinbase.
  const std::vector<Case> refused = {
      {kLower, {Network::solana()}},
      {kLower, {Network::ethereum(), Network::solana()}},  // every network must accept it
      {kLower, {}},
      {"import:coinbase:Main", {Network::ethereum()}},
      {kLower + "\n", {Network::ethereum()}},  // a line break is not trimmed
      {"not an address", {Network::ethereum()}},
      {"", {Network::coinbase()}},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Wallet::create(c.address, "", c.networks), std::nullopt) << c.address;
  }
}

TEST(WalletCreation, NormalisesAndSortsNetworks) {
  auto wallet = Wallet::create(kUpper, "Main", {Network::base(), Network::ethereum()});
  ASSERT_TRUE(wallet);
  EXPECT_EQ(wallet->address, kLower);
  // Given as base, ethereum and returned as ethereum, base: the order is not alphabetical.
  EXPECT_EQ(wallet->networks, (std::vector<Network>{Network::ethereum(), Network::base()}));
  EXPECT_EQ(wallet->family(), Network::Family::evm);
  EXPECT_EQ(wallet->label, "Main");

  auto trimmed = Wallet::create(" \t" + kSolana + "  ", "", {Network::solana()});
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->address, kSolana);  // case kept

  auto venue = Wallet::create("import:coinbase:Main", "", {Network::coinbase()});
  ASSERT_TRUE(venue);
  EXPECT_EQ(venue->address, "import:coinbase:Main");
  EXPECT_EQ(venue->family(), Network::Family::venue);
}

TEST(WalletCreation, FamilyComesFromTheNetworksNotTheAddress) {
  auto wallet = Wallet::create(kLower, "", {Network::hyperliquid()});
  ASSERT_TRUE(wallet);
  // The same `0x` text has the family evm when its network is Ethereum or Base.
  EXPECT_EQ(wallet->family(), Network::Family::hyperliquid);
  EXPECT_EQ(wallet->address, kLower);
}

TEST(WalletCreation, FreshIdentityEachTime) {
  auto a = Wallet::create(kLower, "", {Network::ethereum()});
  auto b = Wallet::create(kLower, "", {Network::ethereum()});
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->id, b->id);
  // Address, label and networks are equal here, so only the id can make the two wallets differ.
  EXPECT_NE(*a, *b);
  std::string text = a->id.text();
  EXPECT_EQ(text.size(), 36u);
  // The groups are 8-4-4-4-12 digits, so index 14 (8 + 1 + 4 + 1) is the first digit of the third
  // group, which holds the version.
  EXPECT_EQ(text[14], '4');  // version 4
}

TEST(WalletNames, ShortFormAndTitle) {
  auto wallet = *Wallet::create(kLower, "", {Network::ethereum()});
  EXPECT_EQ(wallet.shortForm(), "0xa0b8\u2026eb48");
  EXPECT_EQ(wallet.title(), "0xa0b8\u2026eb48");
  // Only an empty label gives way to the short form; a blank one is shown as it is.
  wallet.label = " ";
  EXPECT_EQ(wallet.title(), " ");
  wallet.label = "Trading";
  EXPECT_EQ(wallet.title(), "Trading");
}

TEST(WalletCoding, RoundTripAndStrictKeys) {
  auto wallet = *Wallet::create(kLower, "Main", {Network::base(), Network::ethereum()});
  nlohmann::json j = wallet;
  EXPECT_EQ(j["id"], wallet.id.text());
  EXPECT_EQ(j["networks"], nlohmann::json::parse(R"(["ethereum","base"])"));
  EXPECT_EQ(j.get<Wallet>(), wallet);
  // Equal wallets must also hash alike, or the set could keep both copies.
  std::unordered_set<Wallet> set = {wallet, j.get<Wallet>()};
  EXPECT_EQ(set.size(), 1u);

  // Decoded values are taken as stored: not re-normalised, not re-sorted.
  auto stored = nlohmann::json::parse(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","address":"0xABC",
      "label":"","networks":["base","ethereum"]})");
  auto decoded = stored.get<Wallet>();
  EXPECT_EQ(decoded.address, "0xABC");
  EXPECT_EQ(decoded.networks, (std::vector<Network>{Network::base(), Network::ethereum()}));
  EXPECT_EQ(decoded.id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

  // `create` refuses an empty list of networks, but decoding accepts one, and the family then
  // falls back to evm.
  stored["networks"] = nlohmann::json::array();
  EXPECT_EQ(stored.get<Wallet>().family(), Network::Family::evm);

  stored["networks"] = {"ethereum", "fantom"};
  try {
    (void)stored.get<Wallet>();
    FAIL() << "an unknown network decoded";
  } catch (const DecodingError& error) {
    EXPECT_STREQ(error.what(), "unknown network fantom");
  }
  for (const char* key : {"id", "address", "label", "networks"}) {
    // A fresh copy each round, so that exactly one key is missing. Parentheses matter: braces
    // could wrap the object in an array.
    auto missing = nlohmann::json(wallet);
    missing.erase(key);
    EXPECT_THROW((void)missing.get<Wallet>(), DecodingError) << key;
  }
  auto badID = nlohmann::json(wallet);
  badID["id"] = "not-a-uuid";
  EXPECT_THROW((void)badID.get<Wallet>(), DecodingError);
}

TEST(UUIDText, ParsesEitherCaseAndRefusesMalformedText) {
  auto lower = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), lower);
  // Still 36 characters, with the first hyphen gone and a digit added at the end, so a check of
  // the length alone would let it through.
  EXPECT_EQ(UUID::parse("E621E1F8C36C-495A-93FC-0C247A3E6E5F0"), std::nullopt);
  EXPECT_EQ(UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5"), std::nullopt);
  EXPECT_EQ(UUID::parse("G621E1F8-C36C-495A-93FC-0C247A3E6E5F"), std::nullopt);
}

}  // namespace
}  // namespace qx
