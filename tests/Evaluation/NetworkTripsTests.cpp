#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Evaluation/NetworkTrips.h"
#include "EvaluationTrips.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Rules/FactBook.h"
#include "RuleBooks/TripKeys.h"
#include "Rules/TripSets.h"

namespace qx {
namespace {
namespace network_trips_tests {

using namespace test;

// Every other trip of a list skipped, pointing into the list.
std::vector<TripKeys::Hit> everyOtherSkipped(TripView trips) {
  std::vector<TripKeys::Hit> hits;
  for (std::size_t i = 0; i < trips.size(); i += 2) hits.emplace_back(&trips[i], Replay::Effect{Replay::Skip{}});
  return hits;
}

// The keys of one set against keys built afresh from a copy of its list: the same ids by
// place, the same answer for every id and for one no trip has, the same replayed change.
void expectSameKeys(const TripKeys& keys, TripView trips, const std::vector<RoundTrip>& copies) {
  const TripKeys fresh = TripKeys::of(copies);
  ASSERT_EQ(trips.size(), copies.size());
  EXPECT_EQ(keys.distinct(), fresh.distinct());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(keys.id(i), copies[i].id()) << i;
    EXPECT_EQ(keys.find(copies[i].id()), fresh.find(copies[i].id())) << i;
  }
  EXPECT_EQ(keys.find("base:0xnone:1"), std::nullopt);
  EXPECT_EQ(keys.deltaOfHits(everyOtherSkipped(trips), trips), fresh.deltaOfHits(everyOtherSkipped(copies), copies));
  Replay replay;
  for (std::size_t i = 1; i < copies.size(); i += 3) replay.effects[copies[i].id()] = Replay::Skip{};
  EXPECT_EQ(keys.deltaOf(replay, trips), fresh.deltaOf(replay, copies));
  // Placed once: every effect whose id a trip has, at that trip, in the replay's order, and
  // the same change; an id no trip has is left out. Ids that repeat place nothing.
  replay.effects["base:0xnone:1"] = Replay::Skip{};
  const auto placed = keys.placesOf(replay);
  // The same places from the ids numbered once in the table the keys share.
  EXPECT_EQ(keys.placesOf(replay, keys.table().idNosOf(replay)), placed);
  ASSERT_EQ(placed.has_value(), keys.distinct());
  if (!placed) return;
  ASSERT_EQ(placed->size(), replay.effects.size() - 1);
  auto effect = replay.effects.begin();
  for (const auto& [position, placedEffect] : *placed) {
    if (effect->first == "base:0xnone:1") ++effect;
    EXPECT_EQ(keys.id(position), effect->first);
    EXPECT_EQ(placedEffect, &effect->second);
    ++effect;
  }
  EXPECT_EQ(TripKeys::deltaOfPlaced(*placed, trips), fresh.deltaOf(replay, copies));
}

// Each trip of a set at its place among the set's counted trips, or past them.
void expectCountedPlaces(const NetworkTrips::Set& set) {
  ASSERT_EQ(set.countedPlace.size(), set.trips.size());
  std::size_t placedTrips = 0;
  for (std::size_t row = 0; row < set.trips.size(); ++row) {
    const std::uint32_t place = set.countedPlace[row];
    if (place == set.counted.size()) continue;
    ASSERT_LT(place, set.counted.size()) << row;
    EXPECT_EQ(&set.counted[place], &set.trips[row]) << row;
    if (set.keys.distinct()) {
      EXPECT_EQ(set.countedKeys.find(set.keys.id(row)), std::optional<std::size_t>(place)) << row;
    }
    ++placedTrips;
  }
  EXPECT_EQ(placedTrips, set.counted.size());
}

TEST(NetworkTrips, EachNetworksKeysAnswerAsKeysOfItsOwnList) {
  // Base and Solana interleaved, with two Solana trips of one token opened at the same
  // instant (one id for two trips) and an open trip, which is not counted.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 12; ++i) {
    const Network network = i % 3 == 0 ? Network::solana() : Network::base();
    trips.push_back(closed("0x" + std::to_string(i), kStart + (12 - i) * kHour, kHour, i % 2 ? 4.0 : -3.0, 100, network));
  }
  trips.push_back(closed("0x3", kStart + 9 * kHour, 2 * kHour, 7, 100, Network::solana()));
  RoundTrip open = closed("0xopen", kStart, kHour, 0);
  open.closedAt.reset();
  trips.push_back(open);

  NetworkTrips networks(trips);
  for (const std::optional<Network>& network :
       {std::optional(Network::solana()), std::optional(Network::base()), std::optional<Network>(), std::optional(Network::polygon())}) {
    SCOPED_TRACE(network ? network->id() : "all");
    const NetworkTrips::Set& set = networks.on(network);
    const std::vector<RoundTrip> own = tripsOn(trips, network);
    expectSameKeys(set.keys, set.trips, own);
    const std::vector<RoundTrip> counted = TripSets::countedClosedSorted(own);
    expectSameKeys(set.countedKeys, set.counted, counted);
    expectCountedPlaces(set);
    EXPECT_EQ(&networks.on(network), &set);
  }
  EXPECT_FALSE(networks.on(Network::solana()).keys.distinct());
  EXPECT_TRUE(networks.on(Network::base()).keys.distinct());
}

TEST(NetworkTrips, BooksReadTheirOwnListsTripsAndAnswerAsBuiltBooks) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 9; ++i) {
    const Network network = i % 3 == 0 ? Network::solana() : Network::base();
    trips.push_back(closed("0x" + std::to_string(i), kStart + i * kHour, 2 * kHour, i % 2 ? 4.0 : -3.0, 100, network));
  }
  const std::vector<RoundTrip> twin = trips;  // equal trips, in a list of their own
  const Calendar utc = Calendar::utc();
  NetworkTrips first(trips);
  NetworkTrips again(trips);
  NetworkTrips other(twin);
  for (const std::optional<Network>& network : {std::optional(Network::base()), std::optional<Network>()}) {
    SCOPED_TRACE(network ? network->id() : "all");
    const NetworkTrips::Set& set = first.on(network);
    const FactBook& book = set.book(utc);
    // In place: the book's trips are the set's own, one by one.
    ASSERT_EQ(book.all().size(), set.trips.size());
    for (std::size_t i = 0; i < set.trips.size(); ++i) EXPECT_EQ(&book.all()[i], &set.trips[i]) << i;
    const auto built = FactBook::build(tripsOn(trips, network), utc, {}, {});
    EXPECT_EQ(book.events(), built->events());
    EXPECT_EQ(book.boughtCloses(), built->boughtCloses());
    EXPECT_EQ(book.openCount(kStart + 3 * kHour), built->openCount(kStart + 3 * kHour));
    // Sets over the same list share the book; a list of equal trips gets one over its own.
    EXPECT_EQ(&again.on(network).book(utc), &book);
    const NetworkTrips::Set& otherSet = other.on(network);
    const FactBook& otherBook = otherSet.book(utc);
    EXPECT_NE(&otherBook, &book);
    ASSERT_EQ(otherBook.all().size(), otherSet.trips.size());
    for (std::size_t i = 0; i < otherSet.trips.size(); ++i) EXPECT_EQ(&otherBook.all()[i], &otherSet.trips[i]) << i;
  }
  FactBook::forgetBuilt();
}

}  // namespace network_trips_tests
}  // namespace
}  // namespace qx
