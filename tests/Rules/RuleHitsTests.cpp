// The compact list of a rule's hits: whatever mix of effects goes in comes out again, hit
// by hit, in order.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/RuleHits.h"

namespace qx {
namespace {
namespace rule_hits_tests {

using Hit = RuleHits::value_type;
using Effect = Replay::Effect;

// Hits hold pointers to trips, so they are compared by address, and the six trips can all be equal
// default values. The cases vary where the first effect other than a skip appears, since a compact
// list may have to change its storage there.
TEST(RuleHits, GiveBackEveryHitAsItWasAdded) {
  const std::vector<RoundTrip> trips(6);
  const auto at = [&](std::size_t i) { return &trips[i]; };
  // An empty optional is a flag: the rule hit the trip but has no effect on it.
  const std::optional<Effect> none;
  const Effect skip = Replay::Skip{};
  const Effect exit = Replay::ExitAt{-0.2, 100};
  const Effect trimmed = Replay::Trimmed{5, 40, 1};
  const struct {
    const char* what;
    std::vector<Hit> hits;
  } cases[] = {
      {"none", {}},
      {"skips only", {{at(0), skip}, {at(3), skip}, {at(1), skip}}},
      {"flags only", {{at(2), none}, {at(4), none}}},
      {"stored effects only", {{at(0), exit}, {at(1), trimmed}, {at(0), exit}}},
      {"a stored effect after skips", {{at(0), skip}, {at(1), skip}, {at(2), trimmed}, {at(3), skip}}},
      {"flags and skips in turn", {{at(0), none}, {at(1), skip}, {at(2), none}, {at(3), skip}}},
      {"skips after stored effects", {{at(5), exit}, {at(4), skip}, {at(3), trimmed}, {at(2), none}}},
      {"one trip hit twice", {{at(1), skip}, {at(1), Effect{Replay::Scale{0.5}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RuleHits added;
    // Builds the list hit by hit; the constructor below takes the whole vector. Both ways must
    // give equal lists.
    for (const Hit& hit : c.hits) added.emplace_back(hit.first, hit.second);
    const RuleHits listed(c.hits);
    // The cast gives both pointers the type const RuleHits*; without it the braced list would have
    // two element types and its type could not be deduced.
    for (const RuleHits* hits : {static_cast<const RuleHits*>(&added), &listed}) {
      ASSERT_EQ(hits->size(), c.hits.size());
      EXPECT_EQ(hits->empty(), c.hits.empty());
      EXPECT_EQ(std::vector<Hit>(hits->begin(), hits->end()), c.hits);
      ASSERT_EQ(hits->trips().size(), c.hits.size());
      // The list of trips runs parallel to the hits, so a trip hit twice appears twice.
      for (std::size_t k = 0; k < c.hits.size(); ++k) EXPECT_EQ(hits->trips()[k], c.hits[k].first) << k;
    }
    EXPECT_EQ(added, listed);
    const RuleHits copy = added;
    EXPECT_EQ(copy, added) << "a copy reads as the list it was made of";
  }
}

// The first three lists name the same trips in the same order, so only the effects can tell them
// apart.
TEST(RuleHits, ASkipAndAFlagAreDifferentHits) {
  // A rule that only flags a trip changes nothing in its replay; one that skips it does.
  const std::vector<RoundTrip> trips(2);
  const RuleHits flagged{{&trips[0], std::nullopt}, {&trips[1], std::nullopt}};
  const RuleHits skipped{{&trips[0], Replay::Skip{}}, {&trips[1], Replay::Skip{}}};
  const RuleHits mixed{{&trips[0], std::nullopt}, {&trips[1], Replay::Skip{}}};
  EXPECT_NE(flagged, skipped);
  EXPECT_NE(mixed, skipped);
  EXPECT_NE(mixed, flagged);
  EXPECT_EQ(mixed.front(), (Hit{&trips[0], std::nullopt}));
  EXPECT_NE(skipped, (RuleHits{{&trips[0], Replay::Skip{}}})) << "a list one hit shorter";

  // Emptied, a list takes whatever comes first again.
  RuleHits reused = mixed;
  reused.clear();
  EXPECT_TRUE(reused.empty());
  // Trip 1 goes in before trip 0, which shows that hits keep the order of adding, not of the
  // trips. The Floor after a skip checks that a cleared list can again take mixed effects.
  reused.emplace_back(&trips[1], Replay::Skip{});
  reused.emplace_back(&trips[0], Replay::Floor{-3});
  EXPECT_EQ(std::vector<Hit>(reused.begin(), reused.end()),
            (std::vector<Hit>{{&trips[1], Replay::Skip{}}, {&trips[0], Replay::Floor{-3}}}));
}

}  // namespace rule_hits_tests
}  // namespace
}  // namespace qx
