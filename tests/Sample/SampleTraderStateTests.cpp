/*
 * Checks what the sample derives from a list of round trips: looks before and between trades, body
 * and phone readings, token makers with their funders, and nights of sleep. The tests share one
 * sample and its trips, built once on first use and read as constants; a test that needs a
 * variation copies them first. Ranges are tested rather than exact values, while counts taken
 * along the way make sure that the loops really met the cases they are about.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Base58.h"
#include "Foundation/Stats.h"
#include "Records/DayLog.h"
#include "Rules/TripSets.h"
#include "Sample/Sample.h"
#include "SampleTrips.h"

namespace qx {
namespace {

using sample_test::kDay;
using sample_test::kToday;
using sample_test::todaysSample;
using sample_test::todaysTrips;

TEST(SampleLooks, OnePickBeforeEachCountedTradeAndPassesAwayFromTrades) {
  const auto& sample = todaysSample();
  const auto& trips = todaysTrips();
  const auto looks = sample.looks(trips);
  const auto counted = TripSets::countedClosedSorted(trips);
  std::map<std::string, const RoundTrip*> byID;
  // The map points into counted, which must stay alive and unchanged while the looks are checked.
  for (const auto& trip : counted) byID[trip.id()] = &trip;

  std::set<std::string> ids;
  std::size_t picks = 0, passes = 0;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    const auto& look = looks[i];
    SCOPED_TRACE(look.id);
    EXPECT_TRUE(ids.insert(look.id).second);
    if (i > 0) {
      EXPECT_LE(looks[i - 1].at, look.at);
    }
    if (look.id.starts_with("sample-pick-")) {
      ++picks;
      // Both prefixes are 12 characters long, and the rest is the trip's id. An id that is not
      // among the counted trips makes at() throw and so fails the test.
      const auto* trip = byID.at(look.id.substr(12));
      EXPECT_GE(trip->openedAt - look.at, 60);
      EXPECT_LE(trip->openedAt - look.at, 720);
      EXPECT_EQ(look.asset, trip->asset);
      ASSERT_TRUE(look.origin);
      EXPECT_EQ(look.origin->kind, Origin::Kind::site);
      continue;
    }
    ASSERT_TRUE(look.id.starts_with("sample-pass-"));
    ++passes;
    EXPECT_TRUE(byID.contains(look.id.substr(12)));
    EXPECT_EQ(look.sources, std::vector<Look::Source>{Look::Source::browser});
    EXPECT_LE(look.at, sample.day - 7'200);
    // The token must have been listed for more than ten minutes when it was passed on, otherwise
    // the look would show something that barely existed.
    EXPECT_LT(sample.listed.at(look.asset.priceKey()), look.at - 600);
    EXPECT_FALSE(look.origin);
    for (const auto& trip : trips) {
      if (trip.asset == look.asset) {
        // A pass keeps two hours away from each opening of the same token, on both sides, so it
        // cannot be taken for the look that led to a trade.
        EXPECT_GE(std::abs(trip.openedAt - look.at), 7'200);
      }
    }
  }
  // Look ids are unique and each pick names a counted trip, so equal totals mean one pick for each
  // of them.
  EXPECT_EQ(picks, counted.size());
  EXPECT_GT(passes, picks / 2);
  EXPECT_EQ(sample.looks(trips), looks);

  EXPECT_TRUE(sample.looks({}).empty());
  Sample bare = sample;
  // Passes need the price curves, picks do not: without curves only picks may remain.
  bare.curves.clear();
  for (const auto& look : bare.looks(trips)) EXPECT_TRUE(look.id.starts_with("sample-pick-"));
}

TEST(SampleLooks, PricesAfterALookComeEveryMinute) {
  const auto& sample = todaysSample();
  const auto looks = sample.looks(todaysTrips());
  ASSERT_FALSE(looks.empty());
  const auto samples = sample.lookSamples(looks.back(), 180);
  // Six prices at one-minute steps cover 0 to 300 seconds after the look, both ends included.
  ASSERT_EQ(samples.size(), 6u);
  EXPECT_EQ(samples.front().time, looks.back().at);
  EXPECT_EQ(samples.back().time, looks.back().at + 300);
  Look unknown = looks.back();
  unknown.asset = AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa");
  EXPECT_TRUE(sample.lookSamples(unknown, 180).empty());
}

TEST(SamplePulses, HeatedTradesLookAndSwitchMoreAndReadingsStopAtTheDay) {
  const auto& sample = todaysSample();
  const auto utc = Calendar::utc();
  const auto& trips = todaysTrips();
  std::size_t heated = 0, calm = 0;
  // Each trip is passed alone, so the counts belong to one trade; every third one is enough to
  // meet both moods.
  for (std::size_t i = 0; i < trips.size(); i += 3) {
    const auto pulses = sample.pulses({trips[i]}, utc);
    std::map<Pulse::Kind, int> counts;
    for (const auto& pulse : pulses) ++counts[pulse.kind];
    const int looks = counts[Pulse::Kind::look];
    // The two ranges leave a gap from 5 to 7, so the number of looks alone tells a heated trade
    // from a calm one.
    EXPECT_TRUE((looks >= 2 && looks <= 4) || (looks >= 8 && looks <= 14)) << looks;
    if (looks >= 8) {
      ++heated;
      EXPECT_GE(counts[Pulse::Kind::appSwitch], 15);
    } else {
      ++calm;
      EXPECT_LE(counts[Pulse::Kind::appSwitch], 8);
    }
    EXPECT_EQ(counts[Pulse::Kind::restingHeartRate], 1);
  }
  EXPECT_GT(heated, 0u);
  EXPECT_GT(calm, 0u);

  const auto all = sample.pulses(trips, utc);
  // Passed together, trips of one day must share a single resting heart rate, although each gave
  // one when passed alone.
  std::map<std::string, int> resting;
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_LT(all[i].at, sample.day);
    if (i > 0) {
      EXPECT_LE(all[i - 1].at, all[i].at);
    }
    if (all[i].kind == Pulse::Kind::restingHeartRate) ++resting[DayLog::key(all[i].at, utc)];
  }
  for (const auto& [day, count] : resting) EXPECT_EQ(count, 1) << day;

  // A trade after the day gives nothing; one just before it is cut at the day.
  const AssetID token = AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa");
  EXPECT_TRUE(sample.pulses({sample_test::trip(token, sample.day + 60, 600)}, utc).empty());
  // The trade opens ten seconds before the day and would run 590 seconds into it.
  const auto late = sample.pulses({sample_test::trip(token, sample.day - 10, 600)}, utc);
  ASSERT_FALSE(late.empty());
  EXPECT_LT(late.back().at, sample.day);
}

TEST(SamplePulses, TripsOfOneIdShareTheirSessionsAnswer) {
  // A trip still open under the id of a counted one reads that trip's session, as the id
  // says, rather than drawing a mood of its own: its readings are the counted trip's,
  // less the day's first readings, which only the day's first trip gets.
  const auto& sample = todaysSample();
  const auto utc = Calendar::utc();
  const auto counted = TripSets::countedClosedSorted(todaysTrips());
  ASSERT_FALSE(counted.empty());
  std::size_t tried = 0;
  for (std::size_t i = 0; i < counted.size(); i += 7) {
    const RoundTrip& closed = counted[i];
    if (closed.basisFromTransfer) continue;
    ++tried;
    RoundTrip open = closed;
    open.closedAt.reset();
    // The id must not depend on the close, or the two trips would not share a session and the test
    // would compare nothing.
    ASSERT_EQ(open.id(), closed.id());
    SCOPED_TRACE(closed.id());
    std::map<std::tuple<Date, Pulse::Kind, double, std::optional<std::string>>, int> seen;
    // Both trips go in together, so a reading they share appears twice under the same time, kind,
    // value and key. A count of 1 would mean that the open trip drew its own.
    for (const auto& pulse : sample.pulses({closed, open}, utc)) {
      if (pulse.kind == Pulse::Kind::restingHeartRate || pulse.kind == Pulse::Kind::hrv) continue;
      ++seen[{pulse.at, pulse.kind, pulse.value, pulse.key}];
    }
    ASSERT_FALSE(seen.empty());
    for (const auto& [pulse, count] : seen) EXPECT_EQ(count, 2) << std::get<0>(pulse);
  }
  EXPECT_GT(tried, 3u);
}

/// Output 33 of a token's maker generator: its parity picks the shared funder.
bool sharedFunderDraw(const std::string& address) {
  // The seed is the address alone, so the draw can be repeated here without calling makers. It has
  // to skip as many outputs as makers uses before the funder; a changed draw order there must be
  // followed here.
  SplitMix64 generator(Stats::seed("maker." + address));
  for (int i = 0; i < 32; ++i) generator.next();
  return generator.next() % 2 == 0;
}

TEST(SampleMakers, LosingTokensOftenShareOneFunder) {
  const auto& sample = todaysSample();
  std::vector<std::string> even, odd;
  // Keys have the form "solana:" plus the address, hence the cut after 7 characters. Sorting the
  // addresses by parity gives one that picks the shared funder and one that does not.
  for (const auto& [key, symbol] : sample.symbols) {
    if (!key.starts_with("solana:")) continue;
    (sharedFunderDraw(key.substr(7)) ? even : odd).push_back(key.substr(7));
  }
  ASSERT_FALSE(even.empty());
  ASSERT_FALSE(odd.empty());
  const auto curveTrip = [](const std::string& address, Date open, double ret) {
    auto trip = sample_test::trip(AssetID::token(Network::solana(), address), open, 600, 100, ret);
    trip.fills.edit()[0].venue = Venue::pumpCurve;
    return trip;
  };
  const Date open = kToday - 10 * kDay;
  // The first token loses on its first trip and gains 50% on a later one. The shared funder is
  // still expected, since only the first trip counts.
  const auto lost = Sample::makers({curveTrip(even[0], open, -0.3), curveTrip(even[0], open + 900, 0.5),
                                    curveTrip(odd[0], open, -0.3)});
  ASSERT_EQ(lost.creators.size(), 2u);  // one per token, from its first trip
  EXPECT_EQ(lost.funders.at(lost.creators.at(even[0])), Sample::kFunder);
  const auto& ownFunder = lost.funders.at(lost.creators.at(odd[0]));
  EXPECT_NE(ownFunder, Sample::kFunder);
  const auto won = Sample::makers({curveTrip(odd[0], open, 0.3)});
  // The creator follows from the address and stays the same after a win, while the funder changes
  // with the result.
  EXPECT_EQ(won.creators, (std::map<std::string, std::string>{{odd[0], lost.creators.at(odd[0])}}));
  EXPECT_NE(won.funders.at(won.creators.at(odd[0])), ownFunder);
  for (const auto& [token, creator] : lost.creators) {
    const auto bytes = base58Decode(creator);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 32u);
    EXPECT_LE(creator.size(), 44u);
  }

  // Base trips and trips bought outside a line have no maker.
  auto onBase = sample_test::trip(AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa"), open,
                                  600);
  onBase.fills.edit()[0].block = 1;
  auto noLine = curveTrip(odd[0], open, 0.3);
  noLine.fills.edit()[0].venue = Venue::orca;
  EXPECT_TRUE(Sample::makers({onBase, noLine}).creators.empty());

  // On the sample's own trips the shared funder stands behind several losing tokens.
  const auto all = Sample::makers(todaysTrips());
  const auto shared = std::count_if(all.funders.begin(), all.funders.end(),
                                    [](const auto& entry) { return entry.second == Sample::kFunder; });
  EXPECT_GE(shared, 2);
}

TEST(SampleNights, EveryDayFromTheFirstTradeHasANightShortAfterLosingSessions) {
  const auto& sample = todaysSample();
  const auto utc = Calendar::utc();
  const auto& trips = todaysTrips();
  const auto nights = sample.nights(trips, utc);
  // The list need not be ordered by opening, so the earliest one is searched for.
  Date first = trips.front().openedAt;
  for (const auto& trip : trips) first = std::min(first, trip.openedAt);
  const auto days = static_cast<std::size_t>((sample.day - utc.startOfDay(first)) / kDay);
  ASSERT_EQ(nights.size(), days);
  EXPECT_EQ(nights.begin()->first, DayLog::key(first, utc));
  EXPECT_EQ(nights.rbegin()->first, DayLog::key(sample.day - 1, utc));

  std::set<std::string> bad;
  for (const auto& session : TripSets::sessions(TripSets::countedClosedSorted(trips), 7'200)) {
    double result = 0;
    for (const auto& trip : session) result += trip.realizedPnL();
    // A losing session marks the day on which its first trade opened, even if it ran past
    // midnight.
    if (result < 0) bad.insert(DayLog::key(session.front().openedAt, utc));
  }
  ASSERT_FALSE(bad.empty());
  std::size_t short_ = 0;
  for (const auto& [key, hours] : nights) {
    // The bounds fit a single draw u from 0 to 1 that settles both the choice and the length:
    // below 0.8 the night is short, 4.5 + 1.7u, so under 5.86 hours; from 0.8 on it is 6.6 + 1.4u,
    // so at least 7.72. A bad day's night between those two is an error.
    const bool inShortRange = hours >= 4.5 && hours < 4.5 + 1.7 * 0.8;
    if (!bad.contains(key)) {
      EXPECT_GE(hours, 6.6) << key;
    } else {
      EXPECT_TRUE(inShortRange || hours >= 6.6 + 1.4 * 0.8) << key;
      short_ += inShortRange ? 1 : 0;
    }
    EXPECT_LT(hours, 8.0) << key;
  }
  // Around 80% should be short; asking for more than half leaves room for chance in a small number
  // of days.
  EXPECT_GT(short_, bad.size() / 2);
  EXPECT_TRUE(sample.nights({}, utc).empty());
}

}  // namespace
}  // namespace qx
