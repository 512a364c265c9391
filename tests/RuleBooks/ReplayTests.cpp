// The replay record: a trip's result under a rule's effects, the kind of change, the
// sentences about it, and the stored form.

#include "Records/Replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/Fmt.h"
#include "Foundation/JsonCoding.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"
#include "RuleBooks/ReplayResults.h"
#include "RuleBooks/TripKeys.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using nlohmann::json;
using Effects = std::vector<Replay::Effect>;

constexpr Date kOpen = 1'714'564'800;

/// Texts are checked in English.
class ReplayTest : public ::testing::Test {
  test::LocaleScope english_;
};

/// Cost 100, proceeds 60 and fees 2: a closed result of −42 after an hour.
RoundTrip loser(std::string address = "0xa", bool closed = true) {
  RoundTrip t;
  t.asset = AssetID{Network::base(), std::move(address)};
  t.openedAt = kOpen;
  if (closed) t.closedAt = kOpen + 3'600;
  t.invested = 100;
  t.costOfSold = 100;
  t.proceeds = 60;
  t.feeUSD = 2;
  return t;
}

TEST_F(ReplayTest, OutcomeOfATripUnderItsEffects) {
  const Replay::ExitAt early{-0.1, kOpen + 50}, late{0.3, kOpen + 100};
  const struct {
    const char* what;
    Effects effects;
    double outcome;
  } cases[] = {
      {"no effect", {}, -42},
      {"a skip wins wherever it stands", {Replay::Floor{-20}, early, Replay::Trimmed{1, 2, 3}, Replay::Skip{}}, 0},
      {"the earliest exit counts", {late, early}, -12},
      {"at equal times the first exit counts", {Replay::ExitAt{0.3, kOpen + 50}, early}, 28},
      {"an exit decides over an early-exit share", {Replay::ExitEarly{0.5}, Replay::ExitAt{0.1, kOpen + 10}}, 8},
      {"half the hold keeps half the gross", {Replay::ExitEarly{0.5}}, -22},
      {"the smallest share counts", {Replay::ExitEarly{0.5}, Replay::ExitEarly{0.25}}, -12},
      {"the later trim counts", {Replay::Trimmed{-10, 50, 1}, Replay::Trimmed{-20, 80, 1.5}}, -21.5},
      {"the higher floor counts", {Replay::Floor{-30}, Replay::Floor{-20}}, -20},
      {"a floor below the result does nothing", {Replay::Floor{-50}}, -42},
      {"a scale shrinks the floor too", {Replay::Scale{0.5}, Replay::Floor{-20}}, -10},
      {"a floor carries over to the trimmed cost", {Replay::Trimmed{-20, 50, 1}, Replay::Floor{-20}}, -10},
      {"shares above 1 change nothing", {Replay::Scale{1.5}, Replay::ExitEarly{2}}, -42},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ReplayResults::outcome(loser(), c.effects), c.outcome) << c.what;

  auto free = loser();
  free.costOfSold = 0;
  free.proceeds = 0;
  EXPECT_DOUBLE_EQ(ReplayResults::outcome(free, {Replay::Floor{-1}}), -1) << "without a cost the floor stands as given";
  // An open trip counts no fees yet: the outcome adds them back, then takes them again.
  const auto open = loser("0xa", false);
  EXPECT_DOUBLE_EQ(ReplayResults::outcome(open, {}), -40);
  EXPECT_DOUBLE_EQ(ReplayResults::outcome(open, {Replay::ExitEarly{0.5}}), -21);
}

TEST_F(ReplayTest, KindOfChange) {
  const struct {
    Effects effects;
    Replay::Change change;
  } cases[] = {
      {{}, Replay::Change::none},
      {{Replay::Scale{0.5}, Replay::Skip{}}, Replay::Change::notBought},
      {{Replay::ExitEarly{0.5}}, Replay::Change::soldSooner},
      {{Replay::ExitEarly{1}}, Replay::Change::none},
      {{Replay::ExitEarly{2}, Replay::Scale{1.5}}, Replay::Change::none},
      {{Replay::ExitAt{0.9, kOpen}}, Replay::Change::soldSooner},
      {{Replay::Floor{-20}}, Replay::Change::soldSooner},
      {{Replay::Floor{-50}}, Replay::Change::none},
      {{Replay::Floor{-41.996}}, Replay::Change::none},
      {{Replay::Floor{-50}, Replay::Trimmed{-10, 50, 1}}, Replay::Change::fewerBuys},
      {{Replay::Scale{0.5}}, Replay::Change::smaller},
  };
  for (const auto& c : cases) EXPECT_EQ(toString(ReplayResults::change(loser(), c.effects)), toString(c.change));
  for (auto change : {Replay::Change::notBought, Replay::Change::soldSooner, Replay::Change::fewerBuys, Replay::Change::smaller,
                      Replay::Change::none})
    EXPECT_EQ(replayChangeFromString(toString(change)), change);
}

TEST_F(ReplayTest, SentencesAboutOneTrip) {
  auto withPath = loser();
  withPath.path = PricePath{};
  const struct {
    Replay::Effect effect;
    RoundTrip trip;
    const char* sentence;
  } cases[] = {
      {Replay::Skip{}, loser(), "not opened: $0, not \u2212$42.00."},
      {Replay::Floor{-20}, loser(), "sold at \u221218%: up to \u2212$20.00, not \u2212$42.00."},
      {Replay::Floor{-20}, withPath, "sold at \u221218%: \u2212$20.00, not \u2212$42.00."},
      {Replay::Floor{-50}, loser(), "sold at \u221248%: \u2212$42.00, not \u2212$42.00."},
      {Replay::ExitEarly{0.5}, loser(), "sold after 30 minutes: about \u2212$22.00, not \u2212$42.00."},
      {Replay::ExitEarly{0.5}, loser("0xa", false), "sold after 0 seconds: about \u2212$21.00, not \u2212$40.00."},
      {Replay::ExitAt{0.1, kOpen + 3'600}, loser(), "sold after 1 hour at +10%: +$8.00, not \u2212$42.00."},
      {Replay::Scale{0.5}, loser(), "a $50.00 position, not $100: \u2212$21.00, not \u2212$42.00."},
      {Replay::Trimmed{-10, 50, 1}, loser(), "without averaging down: \u2212$11.00, not \u2212$42.00."},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplayResults::sentence(c.effect, c.trip), c.sentence);
  EXPECT_EQ(ReplayResults::together({Replay::ExitEarly{0.5}, Replay::ExitAt{0.1, kOpen}}, loser()), "Together: +$8.00, not \u2212$42.00.");
  auto even = loser();
  even.proceeds = 102.004;
  EXPECT_EQ(ReplayResults::together({}, even), "Together: $0, not $0.") << "amounts under half a cent show without sign";
}

TEST_F(ReplayTest, ReplaysOverManyTrips) {
  const auto a = loser("0xa"), b = loser("0xb"), c = loser("0xc");
  const Replay first = ReplayResults::make({{a, Replay::Skip{}}, {a, Replay::Floor{-1}}, {b, Replay::Scale{0.5}}}, 3'600.0, std::nullopt);
  EXPECT_EQ(first.effects.at(a.id()), Replay::Effect{Replay::Skip{}}) << "a trip's first effect stays";
  EXPECT_EQ(first.holdLimit, 3'600.0);
  EXPECT_FALSE(first.isUpperBound());
  const Replay second = ReplayResults::make({{b, Replay::Floor{-50}}});
  EXPECT_TRUE(second.isUpperBound()) << "a floor makes the saving an upper bound even when it binds nothing";

  const std::vector<RoundTrip> all{a, b, c}, onlyC{c};
  const auto results = ReplayResults::apply({first, second}, all);
  EXPECT_EQ(results, (std::map<std::string, double>{{a.id(), 0}, {b.id(), -21}}));
  EXPECT_DOUBLE_EQ(ReplayResults::delta({first, second}, all), 42 + 21);
  EXPECT_TRUE(ReplayResults::apply({first}, onlyC).empty());
  EXPECT_EQ(ReplayResults::delta({first}, onlyC), 0);
}

TEST_F(ReplayTest, TripKeysWeighAsThePlainCalls) {
  const auto a = loser("0xa"), b = loser("0xb"), c = loser("0xc");
  const Replay first = ReplayResults::make({{a, Replay::Skip{}}, {b, Replay::Scale{0.5}}});
  const Replay second = ReplayResults::make({{b, Replay::Floor{-50}}, {loser("0xz"), Replay::Skip{}}});

  const std::vector<RoundTrip> trips{c, b, a};
  const TripKeys keys = TripKeys::of(trips);
  EXPECT_TRUE(keys.distinct());
  EXPECT_EQ(keys.find(b.id()), 1u);
  EXPECT_EQ(keys.find(loser("0xz").id()), std::nullopt) << "an effect on a trip not in the list";
  EXPECT_EQ(keys.id(2), a.id());
  const std::map<std::string, double> results{{a.id(), 0}, {b.id(), -21}};
  EXPECT_EQ(keys.apply({first, second}, trips), results);
  EXPECT_EQ(ReplayResults::apply({first, second}, trips), results);
  EXPECT_EQ(keys.delta({first, second}, trips), 42 + 21);
  EXPECT_EQ(ReplayResults::delta({first, second}, trips), 42 + 21);
  EXPECT_EQ(keys.delta({}, trips), 0);

  // Two trips with one id: the last gives the id its result, and each is weighed against it.
  auto twin = loser("0xa");
  twin.proceeds = 80;  // −22 as it was, −11 at half the size
  const std::vector<RoundTrip> shared{a, twin};
  const TripKeys sharedKeys = TripKeys::of(shared);
  EXPECT_FALSE(sharedKeys.distinct());
  EXPECT_EQ(sharedKeys.find(a.id()), std::nullopt);
  const Replay half = ReplayResults::make({{a, Replay::Scale{0.5}}});
  EXPECT_EQ(sharedKeys.apply({half}, shared), (std::map<std::string, double>{{a.id(), -11}}));
  EXPECT_EQ(sharedKeys.delta({half}, shared), (-11 + 42) + (-11 + 22));
  EXPECT_EQ(ReplayResults::delta({half}, shared), (-11 + 42) + (-11 + 22));
}

TEST_F(ReplayTest, OneOffWeighingsAgreeWithTheKeptKeys) {
  // Lists with and without two trips of one id, weighed under one and several replays that
  // touch them in different orders; the plain calls go over the list without keys.
  auto a = loser("0xa"), b = loser("0xb"), c = loser("0xc");
  b.proceeds = 90;
  auto twin = a;
  twin.proceeds = 80;
  const Replay first = ReplayResults::make({{a, Replay::Skip{}}, {b, Replay::Scale{0.5}}});
  const Replay second = ReplayResults::make({{c, Replay::Floor{-10}}, {b, Replay::Floor{-50}}, {a, Replay::ExitEarly{0.5}}});
  const Replay third = ReplayResults::make({{b, Replay::ExitEarly{0.25}}, {loser("0xz"), Replay::Skip{}}});
  const std::vector<std::vector<RoundTrip>> lists{{c, b, a}, {a, c, twin, b}, {twin, a}, {}};
  const std::vector<std::vector<Replay>> sets{{first}, {second}, {first, second}, {third, second, first}, {Replay{}}};
  for (const auto& trips : lists) {
    const TripKeys keys = TripKeys::of(trips);
    for (const auto& replays : sets) {
      SCOPED_TRACE(::testing::Message() << trips.size() << " trips, " << replays.size() << " replays");
      EXPECT_EQ(ReplayResults::apply(replays, trips), keys.apply(replays, trips));
      EXPECT_EQ(ReplayResults::delta(replays, trips), keys.delta(replays, trips));
      EXPECT_EQ(ReplayResults::applyOf(replays.front(), trips), keys.applyOf(replays.front(), trips));
      EXPECT_EQ(ReplayResults::deltaOf(replays.front(), trips), keys.deltaOf(replays.front(), trips));
    }
  }
  // The last of two trips of one id gives the id its result, and both are weighed against it.
  const std::vector<RoundTrip> shared{a, c, twin};
  // Half the hold keeps half the gross: −12 for the twin (−22 as it was), which a takes too.
  EXPECT_EQ(ReplayResults::applyOf(second, shared), (std::map<std::string, double>{{a.id(), -12}, {c.id(), -10}}));
  EXPECT_EQ(ReplayResults::deltaOf(second, shared), (-12 + 42) + (-10 + 42) + (-12 + 22));
}

TEST_F(ReplayTest, HitsWeighAsTheReplayTheyMake) {
  const auto a = loser("0xa"), b = loser("0xb"), c = loser("0xc");
  const std::vector<RoundTrip> trips{c, b, a};
  // A copy of b from another list (the counted trips), met after b itself with another effect,
  // an effect-less hit, and a trip the list does not hold.
  const std::vector<RoundTrip> elsewhere{b, loser("0xz")};
  const std::vector<TripKeys::Hit> hits{{&trips[2], Replay::Skip{}},
                                        {&elsewhere[0], Replay::Scale{0.5}},
                                        {&trips[1], Replay::Skip{}},
                                        {&trips[0], std::nullopt},
                                        {&elsewhere[1], Replay::Skip{}}};
  Replay made;
  for (const auto& [trip, effect] : hits)
    if (effect) made.effects.emplace(trip->id(), *effect);

  const TripKeys keys = TripKeys::of(trips);
  EXPECT_EQ(keys.deltaOfHits(hits, trips), keys.deltaOf(made, trips));
  EXPECT_EQ(keys.deltaOfHits(hits, trips), 42 + 21) << "b keeps the first of its two effects";
  EXPECT_EQ(keys.deltaOfHits({}, trips), 0);
  // Hits in the list's own order, b twice: its first effect still holds.
  const std::vector<TripKeys::Hit> inOrder{{&trips[0], Replay::Scale{0.5}},
                                           {&trips[1], Replay::Scale{0.5}},
                                           {&elsewhere[0], Replay::Skip{}},
                                           {&trips[2], Replay::Skip{}}};
  Replay madeInOrder;
  for (const auto& [trip, effect] : inOrder) madeInOrder.effects.emplace(trip->id(), *effect);
  EXPECT_EQ(keys.deltaOfHits(inOrder, trips), keys.deltaOf(madeInOrder, trips));
  EXPECT_EQ(keys.deltaOfHits(inOrder, trips), 21 + 21 + 42);

  // The same list pointed at rather than held: hits into it are placed by their ids.
  TripRefs pointed;
  for (const RoundTrip& trip : trips) pointed.push_back(trip);
  const TripKeys pointedKeys = TripKeys::of(pointed);
  EXPECT_EQ(pointedKeys.deltaOfHits(hits, pointed), 42 + 21);
  EXPECT_EQ(pointedKeys.applyOf(made, pointed), keys.applyOf(made, trips));
  EXPECT_EQ(ReplayResults::deltaOf(made, pointed), 42 + 21);
  TripRefs backwards;  // out of address order: the hits are placed by id
  for (auto trip = trips.rbegin(); trip != trips.rend(); ++trip) backwards.push_back(*trip);
  EXPECT_EQ(TripKeys::of(backwards).deltaOfHits(hits, backwards), 42 + 21);

  // Two trips with one id weigh the same replay as the plain call does.
  auto twin = loser("0xa");
  twin.proceeds = 80;
  const std::vector<RoundTrip> shared{a, twin};
  const TripKeys sharedKeys = TripKeys::of(shared);
  const std::vector<TripKeys::Hit> half{{&shared[1], Replay::Scale{0.5}}};
  EXPECT_EQ(sharedKeys.deltaOfHits(half, shared), (-11 + 42) + (-11 + 22));
}

TEST_F(ReplayTest, HitsIntoAPointedSubsetWeighAsTheReplayTheyMake) {
  // A network's trips pointed at inside the whole list (every third trip is another
  // network's), and hits in the orders a rule's come in: ascending with gaps, backwards,
  // jumping back and forth, into trips the subset does not hold, one trip twice.
  std::vector<RoundTrip> whole;
  for (int i = 0; i < 40; ++i) {
    RoundTrip trip = loser("0x" + std::to_string(i));
    trip.proceeds = 50 + 0.37 * i;
    whole.push_back(std::move(trip));
  }
  TripRefs own;
  for (std::size_t i = 0; i < whole.size(); ++i)
    if (i % 3 != 2) own.push_back(whole[i]);
  const TripKeys keys = TripKeys::of(own);
  const std::vector<std::vector<std::size_t>> orders{
      {},
      {0, 1, 3, 4, 6, 30, 31, 39},
      {39, 37, 30, 12, 1, 0},
      {5, 2, 8, 33, 7, 36, 0, 38, 14, 17, 16},
      {0, 0, 1, 1, 39, 39},
      {2, 5, 8, 11},
  };
  for (const auto& order : orders) {
    std::vector<TripKeys::Hit> hits;
    Replay made;
    for (std::size_t k = 0; k < order.size(); ++k) {
      const RoundTrip& trip = whole[order[k]];
      const Replay::Effect effect = k % 2 ? Replay::Effect{Replay::Skip{}} : Replay::Effect{Replay::Scale{0.5}};
      hits.emplace_back(&trip, effect);
      if (order[k] % 3 != 2) made.effects.emplace(trip.id(), effect);
    }
    SCOPED_TRACE(::testing::Message() << hits.size() << " hits");
    // A hit into the whole list's other trips is still placed by its id where the subset
    // has it (it has none of them here), so it weighs nothing.
    EXPECT_EQ(keys.deltaOfHits(hits, own), keys.deltaOf(made, own));
  }
}

TEST_F(ReplayTest, KeysOfASubsetComeFromTheWholeList) {
  // A list of copies in another order (as the counted trips are), with only some of the trips.
  auto a = loser("0xa"), b = loser("0xb"), c = loser("0xc");
  b.proceeds = 90;  // −12 as it was
  c.proceeds = 70;  // −32
  const std::vector<RoundTrip> trips{c, a, b};
  const std::vector<std::size_t> rows{1, 2};
  const std::vector<RoundTrip> copies{a, b};

  const TripKeys keys = TripKeys::of(trips);
  const TripKeys sub = TripKeys::subset(keys, rows);
  const TripKeys made = TripKeys::of(copies);
  ASSERT_TRUE(sub.distinct());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(sub.id(i), made.id(i));
    EXPECT_EQ(sub.find(copies[i].id()), made.find(copies[i].id()));
  }
  EXPECT_EQ(sub.find(c.id()), std::nullopt) << "a trip left out of the subset";

  // Hits into the copies weigh each copy's own original.
  const std::vector<TripKeys::Hit> hits{{&copies[1], Replay::Skip{}}, {&copies[0], Replay::Scale{0.5}}};
  EXPECT_EQ(keys.deltaOfHits(hits, trips), 12 + 21);

  // Trips that share an id stay apart in a subset that holds only one of them.
  auto twin = loser("0xa");
  twin.proceeds = 80;
  const std::vector<RoundTrip> shared{a, b, twin};
  const TripKeys sharedKeys = TripKeys::of(shared);
  ASSERT_FALSE(sharedKeys.distinct());
  const std::vector<std::size_t> one{2, 1};
  const TripKeys oneTwin = TripKeys::subset(sharedKeys, one);
  EXPECT_TRUE(oneTwin.distinct());
  EXPECT_EQ(oneTwin.find(a.id()), 0u);
  const std::vector<std::size_t> both{0, 2};
  EXPECT_FALSE(TripKeys::subset(sharedKeys, both).distinct());
}

TEST_F(ReplayTest, StoredForm) {
  const auto trip = loser();
  Replay replay = ReplayResults::make({{trip, Replay::ExitAt{0.031, kOpen + 90}}}, std::nullopt, 0.15);
  replay.effects["base:0xb:1.0"] = Replay::Trimmed{1, 2, 3};
  replay.effects["base:0xc:1.0"] = Replay::Skip{};
  replay.effects["base:0xd:1.0"] = Replay::ExitEarly{0.5};
  DateFormScope dates(DateForm::since1970);
  const json stored = replay;
  EXPECT_EQ(stored.dump(),
            R"({"effects":{"base:0xa:1714564800.0":{"exitAt":{"ret":0.031,"time":1714564890.0}},"base:0xb:1.0":{"trimmed":{"cost":2.0,"fee":3.0,"gross":1.0}},)"
            R"("base:0xc:1.0":{"skip":{}},"base:0xd:1.0":{"exitEarly":{"_0":0.5}}},"lossLimit":0.15})");
  EXPECT_EQ(stored.get<Replay>(), replay);
  EXPECT_EQ(std::hash<Replay>{}(stored.get<Replay>()), std::hash<Replay>{}(replay));
  EXPECT_EQ(json::parse(R"({"effects":{},"holdLimit":null})").get<Replay>(), Replay{});

  for (const char* bad : {"{}", R"({"stop":{}})", R"({"skip":{},"floor":{"_0":1}})"}) {
    try {
      json::parse(bad).get<Replay::Effect>();
      ADD_FAILURE() << bad;
    } catch (const DecodingError& error) {
      EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.") << bad;
    }
  }
  EXPECT_EQ(json::parse(R"({"note":1,"scale":{"_0":0.5}})").get<Replay::Effect>(), Replay::Effect{Replay::Scale{0.5}});
  for (const char* bad : {R"({"exitAt":{"ret":1}})", R"({"floor":{}})", R"({"floor":3})"})
    EXPECT_THROW(json::parse(bad).get<Replay::Effect>(), DecodingError) << bad;
  EXPECT_THROW(json::parse(R"({"holdLimit":1})").get<Replay>(), DecodingError);

  Replay broken;
  broken.effects["x"] = Replay::Floor{NAN};
  EXPECT_THROW(json{broken}, EncodingError);
}

}  // namespace
}  // namespace qx
