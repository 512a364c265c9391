#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Base58.h"
#include "Sample/Sample.h"

namespace qx {
namespace {

Wallet walletAt(std::string address, const Network& network) {
  Wallet wallet;
  wallet.address = std::move(address);
  wallet.label = "mine";
  wallet.networks = {network};
  return wallet;
}

TEST(SampleIdentity, TheTwoWalletsPassTheirNetworksChecks) {
  const auto& wallets = Sample::wallets();
  ASSERT_EQ(wallets.size(), 2u);
  EXPECT_EQ(wallets[0].address, "QuarvenixSamp1eTrader1111111111111111111111");
  EXPECT_EQ(wallets[0].networks, std::vector<Network>{Network::solana()});
  EXPECT_EQ(wallets[1].address, "0x7175617276656e69782d73616d706c652d65766d");
  EXPECT_EQ(wallets[1].networks, std::vector<Network>{Network::base()});
  EXPECT_EQ(wallets[0].label, "Sample trader");
  EXPECT_EQ(wallets[1].label, "Sample trader");
  const auto key = base58Decode(wallets[0].address);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
  EXPECT_EQ(&Sample::wallets(), &wallets);  // built once
}

TEST(SampleIdentity, OnlyListsOfSampleAddressesAreTheSample) {
  const Network solana = Network::solana();
  const Network base = Network::base();
  const Wallet sol = walletAt(std::string(Sample::kSolanaWallet), solana);
  const Wallet evm = walletAt(std::string(Sample::kBaseWallet), base);
  const Wallet real = walletAt("0x1111111111111111111111111111111111111111", base);
  std::string upper(Sample::kBaseWallet);
  upper[2] = 'A';  // "0xA1…": the same address to a chain, not to the sample test
  struct Case {
    const char* name;
    std::vector<Wallet> wallets;
    bool sample;
  };
  const Case cases[] = {
      {"empty", {}, false},
      {"Solana wallet alone", {sol}, true},
      {"both, Base first", {evm, sol}, true},
      {"one twice", {sol, sol}, true},
      {"other label and network", {walletAt(std::string(Sample::kSolanaWallet), base)}, true},
      {"both and a real one", {sol, evm, real}, false},
      {"a real one alone", {real}, false},
      {"letter case", {walletAt("0x7175617276656E69782D73616D706C652D65766D", base)}, false},
      {"one letter's case", {sol, walletAt(upper, base)}, false},
      {"surrounding spaces", {walletAt(" " + std::string(Sample::kSolanaWallet), solana)}, false},
      {"trailing space", {walletAt(std::string(Sample::kBaseWallet) + " ", base)}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Sample::isSample(c.wallets), c.sample) << c.name;
  EXPECT_TRUE(Sample::isSample(Sample::wallets()));
}

TEST(SampleIdentity, CurvesInterpolateTheLogarithm) {
  const Sample::Curve empty;
  EXPECT_FALSE(empty.value(100));

  const Sample::Curve one{{100}, {std::log(3.0)}};
  EXPECT_FALSE(one.value(99.999));
  EXPECT_DOUBLE_EQ(*one.value(100), 3);
  EXPECT_DOUBLE_EQ(*one.value(1e9), 3);

  const Sample::Curve curve{{0, 100, 200, 300, 400}, {0, std::log(4.0), std::log(2.0), std::log(8.0), 0}};
  EXPECT_DOUBLE_EQ(*curve.value(50), 2);  // halfway between 1 and 4: geometric
  EXPECT_DOUBLE_EQ(*curve.value(100), 4);
  EXPECT_DOUBLE_EQ(*curve.value(300), 8);
  EXPECT_DOUBLE_EQ(*curve.value(250), 4);
  EXPECT_DOUBLE_EQ(*curve.value(375), std::pow(8.0, 0.25));
  EXPECT_DOUBLE_EQ(*curve.value(400), 1);
  EXPECT_DOUBLE_EQ(*curve.value(401), 1);
  EXPECT_FALSE(curve.value(-1));
  EXPECT_FALSE(curve.value(std::nan("")));
}

TEST(SampleIdentity, PricesStopAtTheSampleDay) {
  Sample sample;
  sample.day = 1'000'000;
  const std::string token = AssetID::token(Network::solana(), "Tok1111111111111111111111111111111111111111").priceKey();
  sample.curves[token] = Sample::Curve{{500'000, 1'000'000}, {0, std::log(10.0)}};

  EXPECT_DOUBLE_EQ(*sample.price(token, 750'000), std::sqrt(10.0));
  EXPECT_DOUBLE_EQ(*sample.price(token, 5'000'000), 10);
  EXPECT_FALSE(sample.price(token, 400'000));
  EXPECT_FALSE(sample.price("solana:Unknown", 750'000));

  const std::string sol = AssetID::native(Network::solana()).priceKey();
  const std::string eth = AssetID::native(Network::base()).priceKey();
  EXPECT_EQ(sample.price(sol, 9e9), sample.price(sol, sample.day));
  EXPECT_EQ(*sample.price(sol, 700'000), Sample::nativePrice(700'000, 165, 0.7));
  EXPECT_EQ(*sample.price(eth, 700'000), Sample::nativePrice(700'000, 3'300, 2.3));

  EXPECT_NEAR(Sample::nativePrice(0, 165, 0.7), 184.9607692020873, 1e-9);
  // Seconds become days of 2π each: 37 days later the slowest wave is back where it began.
  EXPECT_NEAR(Sample::nativePrice(37 * 86'400, 1, 0), std::exp(0.04 * std::sin(2 * std::numbers::pi * 37 / 8.5) +
                                                              0.012 * std::sin(2 * std::numbers::pi * 37 / 1.3)),
              1e-12);
}

TEST(SampleIdentity, OneReadGivesWhatAKeysReaderGives) {
  // `price` reads once what `prices` makes a reader for; every kind of key at every kind
  // of time gives the same answer, bit for bit.
  Sample sample;
  sample.day = 1'000'000;
  const std::string token = AssetID::token(Network::solana(), "Tok1111111111111111111111111111111111111111").priceKey();
  sample.curves[token] = Sample::Curve{{500'000, 600'000, 1'000'000}, {0, std::log(3.0), std::log(10.0)}};
  sample.curves["solana:Empty"] = Sample::Curve{};
  const std::vector<std::string> keys = {token, AssetID::native(Network::solana()).priceKey(),
                                         AssetID::native(Network::base()).priceKey(), "solana:Unknown",
                                         "solana:Empty", ""};
  for (const auto& key : keys) {
    const auto reader = sample.prices(key);
    for (const double at : {std::nan(""), -1.0, 499'999.0, 500'000.0, 550'000.0, 600'000.0, 999'999.5, 1'000'000.0,
                            5'000'000.0}) {
      const auto read = sample.price(key, at);
      const auto expected = reader(at);
      ASSERT_EQ(read.has_value(), expected.has_value()) << key << " at " << at;
      if (read) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(*expected)) << key << " at " << at;
      }
    }
  }
}

TEST(SampleIdentity, CurvesFindWhatTheirTreeHoldsThroughEveryChange) {
  // The look-ups go through an index beside the tree: after each kind of change every key
  // the tree holds is found with its own curve, and a key it lacks is found nowhere.
  const auto curveOf = [](double price) { return Sample::Curve{{1'000}, {std::log(price)}}; };
  const auto agrees = [](const Sample::Curves& curves, const std::vector<std::string>& absent) {
    for (const auto& [key, curve] : curves) {
      const auto found = curves.find(key);
      if (found == curves.end() || &found->second != &curve || !curves.contains(key) || &curves.at(key) != &curve)
        return ::testing::AssertionFailure() << key << " is not found at its own place";
    }
    for (const auto& key : absent) {
      if (curves.find(key) != curves.end() || curves.contains(key))
        return ::testing::AssertionFailure() << key << " is found without a curve";
    }
    return ::testing::AssertionSuccess();
  };

  Sample::Curves first;
  first["solana:A"] = curveOf(1);
  first["solana:B"] = curveOf(2);
  first["solana:A"] = curveOf(3);  // over the earlier curve, in the same place
  EXPECT_EQ(first.size(), 2u);
  EXPECT_DOUBLE_EQ(*first.at("solana:A").value(1'000), 3);
  EXPECT_TRUE(agrees(first, {"solana:C", "solana:", ""}));
  EXPECT_THROW(static_cast<void>(first.at("solana:C")), std::out_of_range);

  // Merging moves only the keys the target lacks; both sides are found afresh.
  Sample::Curves second;
  second["solana:B"] = curveOf(20);
  second["solana:C"] = curveOf(30);
  first.merge(second);
  EXPECT_EQ(first.size(), 3u);
  EXPECT_DOUBLE_EQ(*first.at("solana:B").value(1'000), 2);
  EXPECT_TRUE(agrees(first, {"solana:D"}));
  EXPECT_EQ(second.size(), 1u);
  EXPECT_DOUBLE_EQ(*second.at("solana:B").value(1'000), 20);
  EXPECT_TRUE(agrees(second, {"solana:A", "solana:C"}));

  // A copy finds its own nodes, not those of what it was copied from.
  Sample::Curves copy = first;
  EXPECT_TRUE(agrees(copy, {"solana:D"}));
  EXPECT_EQ(copy, first);
  copy = second;
  EXPECT_TRUE(agrees(copy, {"solana:A", "solana:C"}));

  // A move leaves the source empty and finding nothing.
  Sample::Curves moved = std::move(first);
  EXPECT_TRUE(agrees(moved, {"solana:D"}));
  EXPECT_TRUE(first.empty());  // a moved-from book is emptied
  EXPECT_TRUE(agrees(first, {"solana:A", "solana:B", "solana:C"}));
  first = std::move(moved);
  EXPECT_TRUE(agrees(first, {"solana:D"}));
  EXPECT_TRUE(agrees(moved, {"solana:A", "solana:B", "solana:C"}));

  first.clear();
  EXPECT_TRUE(agrees(first, {"solana:A", "solana:B", "solana:C"}));
  first["solana:A"] = curveOf(4);
  EXPECT_TRUE(agrees(first, {"solana:B"}));

  // Keys of one length that share their first and last eight letters, as addresses of one
  // stem can: told apart by their whole text, each with its own curve, in one table that
  // grows past its first room.
  Sample::Curves alike;
  std::vector<std::string> keys;
  for (char middle = 'a'; middle <= 'z'; ++middle) keys.push_back(std::string("solana:Stem") + middle + "Tail0000");
  for (std::size_t k = 0; k < keys.size(); ++k) alike[keys[k]] = curveOf(static_cast<double>(k + 1));
  EXPECT_TRUE(agrees(alike, {"solana:StemATail0000", "solana:StemTail0000", "solana:Stemaa Tail0000"}));
  for (std::size_t k = 0; k < keys.size(); ++k) EXPECT_DOUBLE_EQ(*alike.at(keys[k]).value(1'000), static_cast<double>(k + 1));
}

}  // namespace
}  // namespace qx
