/*
 * Reads a pasted address as a token, narrows the EVM networks such a token may be on, and lists
 * the tokens of recent trips. A hex address does not name its network, so it takes the one passed
 * in; tokenNetworks draws the candidates from the watched wallets and defaultTokenNetwork picks
 * among them by the trips made there. A Solana address settles its network by its form, whatever
 * was passed. The helpers build wallets and trips with just the fields these choices are tested
 * on.
 */
#include "PreTrade/TokenChoice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qx {
namespace {

TEST(PreTradeToken, ReadsPastedAddresses) {
  const Network base = Network::base();
  // The newline is trimmed and the hex lowered, so one contract pasted in different case gives
  // equal AssetIDs.
  EXPECT_EQ(PreTrade::token("0x6982508145454CE325DDBE47A25D4EC3D2311933\n", base),
            (AssetID{base, "0x6982508145454ce325ddbe47a25d4ec3d2311933"}));
  // The address of the wrapped coin stands for the coin itself, on Base and, below, on Solana.
  EXPECT_EQ(PreTrade::token("0x4200000000000000000000000000000000000006", base), AssetID::native(base));
  EXPECT_EQ(PreTrade::token("7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV", base),
            (AssetID{Network::solana(), "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV"}));
  EXPECT_EQ(PreTrade::token("So11111111111111111111111111111111111111112", base), AssetID::native(Network::solana()));
  // One digit short, one digit too many, a letter outside hex, an id that is no address, and blank
  // text.
  for (const char* none : {"0x698250814545ce325ddbe47a25d4ec3d2311933", "0x6982508145454ce325ddbe47a25d4ec3d23119331",
                           "0x6982508145454ce325ddbe47a25d4ec3d231193g", "import:kraken:PEPE", "", " \n "}) {
    EXPECT_EQ(PreTrade::token(none, base), std::nullopt) << none;
  }
}

Wallet watching(std::vector<Network> networks, std::string address = "0x1111111111111111111111111111111111111111") {
  Wallet wallet;
  wallet.address = std::move(address);
  wallet.networks = std::move(networks);
  return wallet;
}

// The id goes into symbol, where the tests read it back to tell two trips in one token apart.
RoundTrip tripIn(const AssetID& asset, Date opened, std::optional<Date> closed, std::string id = "") {
  RoundTrip trip;
  trip.asset = asset;
  trip.openedAt = opened;
  trip.closedAt = closed;
  trip.symbol = id;
  return trip;
}

AssetID tokenOn(const Network& network, int n) {
  // "0x", 40 digits and the closing null make 43 characters. Decimal digits are valid hex, so a
  // small n that is not negative gives a well-formed address.
  char address[43];
  std::snprintf(address, sizeof address, "0x%040d", n);
  return AssetID{network, address};
}

TEST(PreTradeTokenNetworks, WatchedEVMNetworksInCatalogueOrder) {
  const auto networks =
      PreTrade::tokenNetworks({watching({Network::base()}), watching({Network::ethereum(), Network::base()})});
  // Base is watched twice and named first, yet appears once and after Ethereum.
  EXPECT_EQ(networks, (std::vector<Network>{Network::ethereum(), Network::base()}));
  const std::vector<Wallet> solanaOnly = {watching({Network::solana()}, "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV")};
  // With no EVM network watched, the whole EVM family is offered instead of an empty list.
  EXPECT_EQ(PreTrade::tokenNetworks(solanaOnly), Network::of(Network::Family::evm));
  EXPECT_EQ(PreTrade::tokenNetworks({}), Network::of(Network::Family::evm));
}

TEST(PreTradeTokenNetworks, DefaultIsTheCandidateWithMostTrips) {
  const std::vector<Wallet> wallets = {watching({Network::base(), Network::ethereum(), Network::arbitrum()})};
  std::vector<RoundTrip> trips;
  // Without trips the candidates tie at zero and the first in catalogue order wins.
  EXPECT_EQ(PreTrade::defaultTokenNetwork(wallets, trips), Network::ethereum());
  for (int i = 0; i < 3; ++i) trips.push_back(tripIn(tokenOn(Network::base(), i), 0, 1));
  // Five trips outnumber the three on Base, but Solana is no candidate here and they do not count.
  for (int i = 0; i < 5; ++i) trips.push_back(tripIn(AssetID{Network::solana(), "So1"}, 0, 1));
  EXPECT_EQ(PreTrade::defaultTokenNetwork(wallets, trips), Network::base());
  for (int i = 0; i < 3; ++i) trips.push_back(tripIn(tokenOn(Network::arbitrum(), i), 0, 1));
  // A tie goes to the earlier candidate in catalogue order.
  EXPECT_EQ(PreTrade::defaultTokenNetwork(wallets, trips),
            Network::base().order() < Network::arbitrum().order() ? Network::base() : Network::arbitrum());
  for (int i = 0; i < 3; ++i) trips.push_back(tripIn(tokenOn(Network::ethereum(), i), 0, 1));
  EXPECT_EQ(PreTrade::defaultTokenNetwork(wallets, trips), Network::ethereum());
}

TEST(PreTradeRecentTokens, NewestTripPerTokenUpToEight) {
  const Network base = Network::base();
  std::vector<RoundTrip> trips;
  // Ten trips in nine tokens; token 4 twice, its newer trip (closed at 4,500) stays.
  for (int i = 0; i < 9; ++i) trips.push_back(tripIn(tokenOn(base, i), 0, 1000.0 * i, "t" + std::to_string(i)));
  trips.push_back(tripIn(tokenOn(base, 4), 0, 4500, "t4 newer"));
  // Closed last of them all, so it would lead the list if the native coin were not left out.
  trips.push_back(tripIn(AssetID::native(base), 0, 99'000, "coin"));
  const auto recent = PreTrade::recentTokens(trips);
  std::vector<std::string> names;
  for (const auto& trip : recent) names.push_back(trip.symbol);
  // 4,500 falls between t5 at 5,000 and t3 at 3,000. The ninth token, t0, is the oldest and falls
  // off the end.
  EXPECT_EQ(names, (std::vector<std::string>{"t8", "t7", "t6", "t5", "t4 newer", "t3", "t2", "t1"}));

  // A trip still open sorts by its opening: opened an hour ago beats closed two hours ago.
  const Date now = 1'800'000'000;
  const auto order = PreTrade::recentTokens(
      {tripIn(tokenOn(base, 1), now - 9000, now - 7200, "closed"), tripIn(tokenOn(base, 2), now - 3600, std::nullopt, "open")});
  ASSERT_EQ(order.size(), 2U);
  EXPECT_EQ(order[0].symbol, "open");
  EXPECT_TRUE(PreTrade::recentTokens({tripIn(AssetID::native(base), 0, 1)}).empty());
}

}  // namespace
}  // namespace qx
