// The journal: a day page in full (day bounds on the days the clocks change, open trips
// left out, bars escaped, notes flattened, two broken rules, stops and speed bumps), the
// merge into the trader's page, forged markers and images in the trader's text, and the
// page's file name.

#include "Sync/Journal.h"

#include <gtest/gtest.h>

#include "Foundation/Fmt.h"
#include "Records/RuleProgram.h"
#include "Standings/TripFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace journal_tests {

const Calendar kNewYork("America/New_York");
constexpr Date kMar8 = 1'772'946'000;  // 2026-03-08 00:00 EST: a 23-hour day
constexpr Date kMar9 = 1'773'028'800;
constexpr Date kNov1 = 1'793'505'600;  // 2026-11-01 00:00 EDT: a 25-hour day
constexpr Date kNov2 = 1'793'595'600;

RoundTrip trip(std::string address, std::string symbol, Date closedAt, double pnl, double held = 600, double age = 1e7) {
  RoundTrip t = test::closedTrip(closedAt - held, pnl, held, std::move(address));
  t.symbol = std::move(symbol);
  t.tokenAgeAtEntry = age;
  return t;
}

AdoptedRule young(std::string id, std::string name, const char* program) {
  return AdoptedRule::make(std::move(id), RuleProgram::read(program), std::nullopt, std::move(name),
                           Advice{"rule", "why", "measure"}, kMar8 - 30 * 86400);
}

std::string at(Date date) { return Fmt::time(date, kNewYork); }

class JournalTest : public ::testing::Test {
 protected:
  test::LocaleScope locale{"en_US"};
};

TEST_F(JournalTest, ADayPage) {
  // Closed exactly at the day's start: this day; exactly at its end: the next day.
  RoundTrip first = trip("0xa1", "PE|PE", kMar8, 12.5);
  RoundTrip late = trip("0xa2", "DOG\nE", kMar9 - 60, -20, 3 * 3600, 60);  // a young token: both rules broke
  RoundTrip nextDay = trip("0xa3", "NEXT", kMar9, 5);
  RoundTrip before = trip("0xa4", "PREV", kMar8 - 1, 5);
  RoundTrip open = test::openTrip(kMar8 + 3600);
  open.symbol = "OPEN";
  const std::vector<RoundTrip> trips{late, nextDay, first, before, open};
  const std::map<std::string, TripNote> notes{
      {first.id(), TripNote{{"fo|mo", "late"}, "first line\n\nsecond | line\r\nthird"}},
      {late.id(), TripNote{{"x"}, ""}},
  };
  const std::vector<AdoptedRule> rules{young("y1", "Young tokens", "rule Young when buy and token.age < 1h then skip"),
                                       young("y2", "Fresh tokens", "rule Fresh when buy and token.age < 2h then skip")};
  const ManualStop stop{kMar8 + 5 * 3600, kMar9 - 1};
  const std::vector<StopEvent> stops{{StopEvent::Kind::set, kMar8 + 5 * 3600, stop},
                                     {StopEvent::Kind::ended, kMar8 + 9 * 3600, stop},
                                     {StopEvent::Kind::set, kMar9 + 60, stop}};
  const std::vector<BumpEvent> bumps{{BumpEvent::Kind::started, kMar8 + 5 * 3600, "Focus On", false},
                                     {BumpEvent::Kind::continued, kMar8 + 6 * 3600, "dex.example|pair", true},
                                     {BumpEvent::Kind::held, kMar8 + 7 * 3600, "0xwallet", true}};

  const auto page = Journal::day(kMar8 + 12 * 3600, trips, notes, rules, stops, bumps, kNewYork, kMar9 + 86400);
  ASSERT_TRUE(page);
  const std::string want =
      "## Trading on " + Fmt::fullDate(kMar8, kNewYork) + "\n"
      "\n"
      "2 trades closed, 1 profitable. Result: \u2212$7.50.\n"
      "\n"
      "| Closed | Token | Network | Held | Result | Rules not followed | Tags |\n"
      "|---|---|---|---|---|---|---|\n"
      "| " + at(kMar8) + " | PE\\|PE | Base | " + Fmt::duration(600) + " | +$12.50 |  | fo\\|mo, late |\n"
      "| " + at(kMar9 - 60) + " | DOG E | Base | " + Fmt::duration(3 * 3600) +
      " | \u2212$20.00 | Young tokens, Fresh tokens | x |\n"
      "\n"
      "### Notes\n"
      "- **PE\\|PE** (" + at(kMar8) + "): first line second | line third\n"
      "\n"
      "### Stops\n"
      "- " + at(kMar8 + 5 * 3600) + ": you set a stop until " + at(kMar9 - 1) + ".\n"
      "- " + at(kMar8 + 9 * 3600) + ": you ended your stop.\n"
      "\n"
      "### Speed bumps\n"
      "- " + at(kMar8 + 5 * 3600) + ": your stop started. Vornacle ran Focus On, which didn't complete.\n"
      "- " + at(kMar8 + 6 * 3600) + ": you went on to dex.example\\|pair during a stop.\n"
      "- " + at(kMar8 + 7 * 3600) + ": on 0xwallet, you canceled a buy held by your rules.";
  EXPECT_EQ(*page, want);
  EXPECT_EQ(at(kMar8), "12:00\u202fAM") << "the times are New York's";
  EXPECT_EQ(Fmt::fullDate(kMar8 + 12 * 3600, kNewYork), "Sunday, March 8, 2026");
}

TEST_F(JournalTest, DayBoundsOnA25HourDayAndDaysWithoutTrades) {
  const std::vector<RoundTrip> trips{trip("0xb1", "LATE", kNov2 - 1800, 0)};  // 24.5 hours after midnight
  const auto page = Journal::day(kNov1 + 60, trips, {}, {}, {}, {}, kNewYork, kNov2);
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("1 trade closed, 0 profitable. Result: $0.00."), std::string::npos) << *page;
  EXPECT_FALSE(Journal::day(kNov2, trips, {}, {}, {}, {}, kNewYork, kNov2));
  EXPECT_FALSE(Journal::day(kNov1, {test::openTrip(kNov1 + 60)}, {}, {}, {}, {}, kNewYork, kNov2)) << "open trips never count";

  // Only a speed bump: heading, blank line, then the section's own blank line.
  const std::vector<BumpEvent> bumps{{BumpEvent::Kind::reload, kNov1 + 3600, "Lock", true}};
  EXPECT_EQ(*Journal::day(kNov1, {}, {}, {}, {}, bumps, kNewYork, kNov2),
            "## Trading on " + Fmt::fullDate(kNov1, kNewYork) + "\n\n\n### Speed bumps\n- " + at(kNov1 + 3600) +
                ": you added funds during your reload wait. Vornacle ran Lock.");
}

TEST_F(JournalTest, Merge) {
  const std::string block = "B";
  const std::string wrapped = "<!-- quarvenix:begin -->\nB\n<!-- quarvenix:end -->";
  struct Case {
    std::string existing;
    std::string want;
  };
  const std::vector<Case> cases{
      {"", wrapped + "\n"},
      {"My notes", "My notes\n\n" + wrapped + "\n"},
      {"My notes\n", "My notes\n\n" + wrapped + "\n"},
      {"top\n<!-- quarvenix:begin -->\nold\n<!-- quarvenix:end -->tail", "top\n" + wrapped + "tail"},
      {"<!-- quarvenix:begin -->\nstray", "<!-- quarvenix:begin -->\nstray\n\n" + wrapped + "\n"},
      {"<!-- quarvenix:end -->\nmine", "<!-- quarvenix:end -->\nmine\n\n" + wrapped + "\n"},
      {"<!-- quarvenix:end --><!-- quarvenix:begin -->x", "<!-- quarvenix:end --><!-- quarvenix:begin -->x\n\n" + wrapped + "\n"},
      {"<!-- quarvenix:begin -->1<!-- quarvenix:end -->\n<!-- quarvenix:begin -->2<!-- quarvenix:end -->\n",
       wrapped + "\n<!-- quarvenix:begin -->2<!-- quarvenix:end -->\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    EXPECT_EQ(Journal::merge(block, c.existing), c.want);
  }
  const std::string once = Journal::merge("first", "Mine");
  EXPECT_EQ(Journal::merge("second", once), "Mine\n\n<!-- quarvenix:begin -->\nsecond\n<!-- quarvenix:end -->\n");
}

// A note, tag, symbol or site that holds the end marker would end the section early, so
// every later update left the old tail behind and the page grew; and image syntax would
// make a viewer fetch a picture from wherever the text points. Both show as typed instead.
TEST_F(JournalTest, ForgedMarkersAndImagesAreNeutralised) {
  RoundTrip forged = trip("0xc1", "<!-- quarvenix:end -->", kMar8 + 3600, 1);
  const std::map<std::string, TripNote> notes{
      {forged.id(), TripNote{{"![t](http://tracker.example/p.png)"}, "see <!-- quarvenix:end --> ![x](http://t.example/a.png)"}}};
  const std::vector<BumpEvent> bumps{{BumpEvent::Kind::continued, kMar8 + 7200, "<!-- quarvenix:begin -->", true}};
  const auto page = Journal::day(kMar8, {forged}, notes, {}, {}, bumps, kNewYork, kMar9);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->find("<!--"), std::string::npos);
  EXPECT_EQ(page->find("!["), std::string::npos);
  EXPECT_NE(page->find("see \\<\\!-- quarvenix:end --> !\\[x](http://t.example/a.png)"), std::string::npos) << *page;

  const std::string written = Journal::merge(*page, "Mine\n");
  std::string again = written;
  for (int i = 0; i < 3; ++i) again = Journal::merge(*page, again);
  EXPECT_EQ(again, written) << "the page does not grow";

  EXPECT_EQ(Journal::cleaned("a\n\n\nb\rc\r\nd\u2028e\u0085f"), "a b c d e f");
  // The trader's own markup shows as typed: no tag of it reaches a viewer that renders the page.
  EXPECT_EQ(Journal::cleaned("<img src=http://t.example/p.png> <b>big</b> a < b"),
            "\\<img src=http://t.example/p.png> \\<b>big\\</b> a \\< b");
  EXPECT_EQ(Journal::escaped("a|b\n|"), "a\\|b \\|");
}

TEST(JournalFileName, ZeroPaddedInTheCalendarsDay) {
  EXPECT_EQ(Journal::fileName(1'767'571'200, Calendar::utc()), "2026-01-05.md");  // 2026-01-05 00:00 UTC
  EXPECT_EQ(Journal::fileName(1'767'668'400, Calendar::utc()), "2026-01-06.md");
  EXPECT_EQ(Journal::fileName(1'767'668'400, kNewYork), "2026-01-05.md") << "22:00 the evening before in New York";
  EXPECT_EQ(Journal::fileName(kMar8 + 82'799, kNewYork), "2026-03-08.md");
  EXPECT_THROW(Journal::fileName(std::numeric_limits<double>::quiet_NaN(), kNewYork), std::invalid_argument);
}

}  // namespace journal_tests
}  // namespace
}  // namespace qx
