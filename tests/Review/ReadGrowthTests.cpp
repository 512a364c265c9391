/*
 * Pins down what a reader is told when a newer review replaces an older one: how far back it
 * reached, how many more trades it holds, which rules changed and which rule now costs most. Small
 * builders make reviews and rule books that differ in one respect at a time, and growth() feeds
 * two of each into ReadGrowth, whose fields, title() and line() are then compared with exact
 * English text. The last two tests check the notices from Alerts in the same way. All of it
 * depends on the process-wide catalogue that the fixture installs, since texts are looked up
 * there.
 */
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Calendar.h"
#include "Foundation/L10n.h"
#include "Foundation/Network.h"
#include "Records/RuleSpec.h"
#include "Review/ReadGrowth.h"
#include "Trades/ReviewMarks.h"

namespace qx {
namespace {
namespace read_growth_tests {  // the file's own names, apart from its folder's in the unity build

using Grade = Trust::Grade;

// 2025-03-10 23:00 and 2025-04-09 01:00 in Berlin: 30 local days apart, across the change to
// summer time, with less than 30 whole days between them.
constexpr Date kSinceBerlin = 1741644000;
// The gap is 2,509,200 seconds, or 29 days and one hour. Dividing by 86,400 would give 29, while
// the Berlin dates, March 10 and April 9, give 30. In UTC the same instants fall on March 10 and
// April 8, which is 29.
constexpr Date kGeneratedBerlin = 1744153200;

// Scored and unscored trips are alike except for endedByTransfer, so a count that differs between
// them can come from that flag alone.
RoundTrip trip(bool scored) {
  RoundTrip t;
  t.closedAt = 1'700'000'000;
  t.costOfSold = 100;
  t.peak = 10;
  t.endedByTransfer = !scored;
  return t;
}

// Leaves firstLook unset, which stands for a review of the full history; a test that wants a
// limited reach sets it afterwards.
Review review(std::size_t scored, std::size_t unscored = 0) {
  Review r;
  for (std::size_t i = 0; i < scored; ++i) r.trips.push_back(trip(true));
  for (std::size_t i = 0; i < unscored; ++i) r.trips.push_back(trip(false));
  r.generatedAt = kGeneratedBerlin;
  return r;
}

// Without a grade the rule has no trust at all, which is different from having a low one. The
// limit exists so that two rules can share an id and grade and still differ in their setting.
RuleBook::Rule rule(std::string id, std::optional<Grade> grade, double limit = 3600) {
  RuleBook::Rule r;
  r.insight.id = id;
  r.name = "Rule " + id;
  r.insight.spec = RuleSpec{RuleSpec::TimeStop{limit}};
  if (grade) {
    r.trust = Trust{};
    r.trust->grade = *grade;
  }
  return r;
}

RuleBook book(std::vector<RuleBook::Rule> rules) {
  RuleBook b;
  b.rules = std::move(rules);
  return b;
}

// Passes nullopt for the set of rule ids that goes into the replaced review's mark; a test that
// needs the set has to call the constructor itself.
ReadGrowth growth(const Review& replaced, const RuleBook& replacedBook, const Review& with, const RuleBook& newBook,
                  ReadGrowth::Costliest costliest = {}, const Calendar& calendar = Calendar("Europe/Berlin")) {
  return ReadGrowth(replaced, replacedBook, std::nullopt, with, newBook, std::move(costliest), calendar);
}

class ReadGrowthTest : public ::testing::Test {
 protected:
  // The English keys are the texts.
  void SetUp() override { l10n::install(std::make_shared<const L10nCatalog>()); }
  // Also drops a catalogue that a test installed over the empty one, so a translation cannot leak
  // into the next test.
  void TearDown() override { l10n::install(nullptr); }
};

// Days are counted between calendar dates in the given calendar, not as elapsed time. The same-day
// case starts 3,600 seconds before the review, at exactly 00:00 in Berlin, the earliest instant
// that still gives 0 days.
TEST_F(ReadGrowthTest, ReachCountsLocalDaysFromTheFirstLookToTheReview) {
  struct Case {
    const char* name;
    std::optional<Date> since;
    Calendar calendar;
    ReadGrowth::Reach reach;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"no first look", std::nullopt, Calendar("Europe/Berlin"), ReadGrowth::Reach::all(),
       "Vornacle read your full history"},
      {"30 local days, other times of day", kSinceBerlin, Calendar("Europe/Berlin"), ReadGrowth::Reach::days(30),
       "Vornacle read your last 30 days"},
      {"the same instants in UTC", kSinceBerlin, Calendar::utc(), ReadGrowth::Reach::days(29),
       "Vornacle read your last 29 days"},
      {"the same day", kGeneratedBerlin - 3600, Calendar("Europe/Berlin"), ReadGrowth::Reach::days(0),
       "Vornacle read your last 0 days"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Review with = review(0);
    if (c.since) with.firstLook = Review::FirstLook{*c.since, 40};
    const auto read = growth(review(0), book({}), with, book({}), {}, c.calendar);
    EXPECT_EQ(read.reach, c.reach);
    EXPECT_EQ(read.title(), c.title);
    EXPECT_EQ(read.at, kGeneratedBerlin);
  }
  // Zero days is a reach of its own and must not double as the mark for the full history.
  EXPECT_NE(ReadGrowth::Reach::days(0), ReadGrowth::Reach::all());
}

// The count is the difference of scored trips, held at zero. In the second case 3 - 2 gives 1,
// where counting all trips would give 12 - 3 = 9; in the third, 2 - 5 gives 0 rather than -3.
TEST_F(ReadGrowthTest, MoreTradesCountOnlyScoredTripsAndNeverGoNegative) {
  struct Case {
    const char* name;
    Review replaced, with;
    std::int64_t trades;
  };
  const std::vector<Case> cases = {
      {"three more", review(2), review(5), 3},
      {"unscored trips do not count", review(2, 1), review(3, 9), 1},
      {"fewer", review(5), review(2), 0},
      {"as many", review(4, 2), review(4), 0},
  };
  for (const auto& c : cases) {
    const auto read = growth(c.replaced, book({}), c.with, book({}));
    EXPECT_EQ(read.trades, c.trades) << c.name;
    // Both books are empty, so with no added trades nothing is left to say, and the line is absent
    // rather than an empty string.
    if (c.trades == 0) {
      EXPECT_EQ(read.line(), std::nullopt) << c.name;
    }
  }
}

TEST_F(ReadGrowthTest, BaseIsTheMarkOfTheReplacedReviewAndChangesRunAgainstIt) {
  const Review replaced = review(2);
  const RuleBook before = book({rule("a", Grade::shaky)});
  const RuleBook after = book({rule("a", Grade::solid), rule("b", Grade::solid)});
  const RuleBook::RuleIDs on{"a"};
  // Built directly, because the set of ids must reach the mark and growth() has no parameter for
  // it.
  const ReadGrowth read(replaced, before, on, review(2), after, {}, Calendar("Europe/Berlin"));
  EXPECT_EQ(read.base, reviewMark(replaced, before, on));
  // Changes are worked out from the rules kept in the mark, not from the old book, so the mark has
  // to hold all that the comparison needs.
  EXPECT_EQ(read.changes, RuleChange::build(after, read.base.rules));
  ASSERT_EQ(read.changes.size(), 2u);
  // Rule b is missing from the mark and counts as new; rule a went from shaky to solid and counts
  // as stronger. New rules come first although a stands before b in the book.
  EXPECT_EQ(read.line(), "1 new rule · 1 rule is stronger");
}

TEST_F(ReadGrowthTest, LineJoinsTheRuleChangesThatCount) {
  struct Case {
    const char* name;
    std::size_t replacedTrades, newTrades;
    std::vector<RuleBook::Rule> before, after;
    std::optional<std::string> line;
  };
  // A rule without a grade still counts as new. A fall to luck is reported, but a fall from solid
  // to shaky is not, nor is a time stop moved from 3600 to 7200. The last case lists its rules in
  // a different order before and after, so they have to be matched by id: 13 - 1 gives 12 trades,
  // luck1 and luck2 fell to luck, up rose from luck to shaky, and down adds nothing.
  const std::vector<Case> cases = {
      {"nothing changed", 3, 3, {rule("a", Grade::solid)}, {rule("a", Grade::solid)}, std::nullopt},
      {"more trades and new rules", 2, 5, {}, {rule("a", Grade::solid), rule("b", std::nullopt)},
       "3 more trades · 2 new rules"},
      {"shaky to luck counts", 1, 1, {rule("a", Grade::shaky)}, {rule("a", Grade::luck)}, "1 rule is now Luck"},
      {"solid to shaky counts nowhere", 1, 1, {rule("a", Grade::solid)}, {rule("a", Grade::shaky)}, std::nullopt},
      {"a moved setting counts nowhere", 1, 1, {rule("a", Grade::solid, 3600)}, {rule("a", Grade::solid, 7200)},
       std::nullopt},
      {"every part, in order", 1, 13,
       {rule("luck1", Grade::solid), rule("luck2", Grade::shaky), rule("up", Grade::luck), rule("down", Grade::solid)},
       {rule("up", Grade::shaky), rule("luck1", Grade::luck), rule("new", Grade::solid), rule("down", Grade::shaky),
        rule("luck2", Grade::luck)},
       "12 more trades · 1 new rule · 2 rules are now Luck · 1 rule is stronger"},
  };
  for (const auto& c : cases) {
    const auto read = growth(review(c.replacedTrades), book(c.before), review(c.newTrades), book(c.after));
    EXPECT_EQ(read.line(), c.line) << c.name;
  }
}

// Costliest pairs the id of the habit shown before with the rule that costs most now. A name comes
// out when there is such a rule and its id differs from the earlier one; no earlier id counts as
// different.
TEST_F(ReadGrowthTest, CostliestNamesTheNewRuleOnlyWhenTheHabitChanged) {
  RuleBook::Rule costly = rule("habit.late", Grade::solid);
  // The network supplies the "on Base" part of the expected name.
  costly.insight.network = Network::base();
  struct Case {
    const char* name;
    ReadGrowth::Costliest costliest;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no costliest rule now", {"habit.late", std::nullopt}, std::nullopt},
      {"none was shown", {std::nullopt, costly}, "Rule habit.late on Base"},
      {"the same habit", {"habit.late", costly}, std::nullopt},
      {"another habit", {"habit.early", costly}, "Rule habit.late on Base"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(growth(review(1), book({}), review(1), book({}), c.costliest).costliest, c.expected) << c.name;
}

// The id depends on the kind of notice and not on its numbers, so reports with different counts
// share "read|first". Zero takes the plural, 1234 is written without a separator, and a report
// without a day count speaks of the entire history and drops the sentence about still reading.
TEST_F(ReadGrowthTest, NoticesHaveFixedIdsAndAgreeInNumber) {
  struct Case {
    Alert alert;
    std::string id, title, body;
  };
  const std::vector<Case> cases = {
      {Alerts::reportReady(1, 30), "read|first", "Your report is ready",
       "1 trade in the last 30 days. Vornacle is still reading your history."},
      {Alerts::reportReady(2, 1), "read|first", "Your report is ready",
       "2 trades in the last 1 day. Vornacle is still reading your history."},
      {Alerts::reportReady(1234, 30), "read|first", "Your report is ready",
       "1234 trades in the last 30 days. Vornacle is still reading your history."},
      {Alerts::reportReady(0, std::nullopt), "read|first", "Your report is ready",
       "0 trades across your entire history."},
      {Alerts::reportReady(1, std::nullopt), "read|first", "Your report is ready",
       "1 trade across your entire history."},
      {Alerts::historyRead(1), "read|all", "Vornacle read your full history", "Your report has 1 trade."},
      {Alerts::historyRead(5000), "read|all", "Vornacle read your full history", "Your report has 5000 trades."},
      {Alerts::historyRead(0), "read|all", "Vornacle read your full history", "Your report has 0 trades."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(c.alert.id, c.id);
    EXPECT_EQ(c.alert.title, c.title);
    EXPECT_EQ(c.alert.body, c.body);
    EXPECT_EQ(c.alert.kind, Alert::Kind::read);
    EXPECT_EQ(c.alert.level, Alert::Level::active);
    EXPECT_TRUE(c.alert.actions);
    EXPECT_FALSE(c.alert.tripID);
  }
}

TEST_F(ReadGrowthTest, AgreementFollowsTheTradeCountInATranslationThatReordersIt) {
  // The key has to match the English text character for character, markup included, or the lookup
  // falls back to English. The numbered placeholders let the translation put the days, argument 2,
  // ahead of the trades, argument 1.
  l10n::install(std::make_shared<const L10nCatalog>(std::map<std::string, std::string, std::less<>>{
      {"^[%lld trade](inflect: true) in the last ^[%lld day](inflect: true). Vornacle is still reading your history.",
       "Last ^[%2$lld day](inflect: true): ^[%1$lld trade](inflect: true)."}}));
  // The two counts differ in number on purpose: if agreement went by position in the sentence
  // instead of by argument, this would read "Last 7 day: 1 trades."
  EXPECT_EQ(Alerts::reportReady(1, 7).body, "Last 7 days: 1 trade.");
  EXPECT_EQ(Alerts::reportReady(3, 1).body, "Last 1 day: 3 trades.");
}

}  // namespace read_growth_tests
}  // namespace
}  // namespace qx
