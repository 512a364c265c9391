// One written rule's replay card and the syntax card of the rules editor: what each change
// and the total come to, which five changes are listed, the colours at the half-cent line,
// the parts left out for missing inputs, and the facts line following the core's vocabulary.
#include <gtest/gtest.h>

#include <QLabel>

#include "OwnRules/OwnRuleResult.h"
#include "OwnRules/RulesReference.h"
#include "Records/Fact.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {
namespace {
namespace own_rule_result_tests {

/// A closed trip on Base that made `pnl` dollars, opened `n` hours into the test's day.
RoundTrip madeTrip(int n, double pnl) {
  RoundTrip trip;
  // The address ends in the last digit of `n`, so trips 0 and 10 share a token and differ by
  // symbol and opening time.
  trip.asset = AssetID::token(Network::base(), "0x" + std::string(39, '0') + std::to_string(n % 10));
  trip.symbol = "T" + std::to_string(n);
  trip.openedAt = 1'780'000'000 + n * 3600.0;
  trip.closedAt = trip.openedAt + 600;
  trip.costOfSold = 100;
  trip.invested = 100;
  // Proceeds less the 100 paid give the wanted result: a `pnl` of -40 leaves proceeds of 60.
  trip.proceeds = 100 + pnl;
  return trip;
}

/// An insight whose replay skips each of the trips.
Insight skipping(const std::vector<RoundTrip>& trips, std::vector<std::string> extraKeys = {}) {
  Insight insight;
  insight.id = "own.calm";
  insight.title = "Calm";
  insight.detail = "Skips trades after a loss.";
  // The optional is filled before the loops write through it. With no trips and no extra keys the
  // insight still has a replay, an empty one, which is a different case from a replay that was
  // reset.
  insight.replay = Replay{};
  for (const auto& trip : trips) insight.replay->effects[trip.id()] = Replay::Skip{};
  for (const auto& key : extraKeys) insight.replay->effects[key] = Replay::Skip{};
  return insight;
}

double sumOf(const std::vector<OwnRuleResult::Change>& changes) { return OwnRuleResult::total(changes); }

// Skipping a trip undoes its result: the trip that lost 40 adds 40, and the one that made 25 takes
// 25 away, so the total is 15.
TEST(OwnRuleResult, ASkippedTripChangesByItsResultReversedAndUnknownKeysCountNothing) {
  const std::vector<RoundTrip> trips{madeTrip(1, -40), madeTrip(2, 25)};
  const auto byId = OwnRuleResult::tripsById(trips);
  const auto changes = OwnRuleResult::changes(skipping(trips, {"base:0xgone:1.0"}), byId);
  ASSERT_EQ(changes.size(), 2u) << "a key with no trip is skipped";
  EXPECT_DOUBLE_EQ(sumOf(changes), 40 - 25);
  // Found by symbol, so the test does not depend on the order of the changes before they are
  // ranked.
  const auto lost = std::find_if(changes.begin(), changes.end(), [](const auto& c) { return c.trip->symbol == "T1"; });
  EXPECT_DOUBLE_EQ(lost->delta, 40);

  // Keys that match no trip: a zero total and no rows; no replay: no rows either.
  EXPECT_TRUE(OwnRuleResult::changes(skipping({}, {"base:0xgone:1.0"}), byId).empty());
  Insight plain = skipping(trips);
  plain.replay.reset();
  EXPECT_TRUE(OwnRuleResult::changes(plain, byId).empty());
}

TEST(OwnRuleResult, TheFiveLargestChangesEitherSignAreListedAndTheTotalSumsThemAll) {
  std::vector<RoundTrip> trips;
  // Trip `i` loses `i + 1` dollars, so skipping gives changes of +1 to +12. The list then holds
  // 12, 11, 10, 9 and 8, while the total still counts the seven smaller ones.
  for (int i = 0; i < 12; ++i) trips.push_back(madeTrip(i, -(i + 1)));
  const auto changes = OwnRuleResult::changes(skipping(trips), OwnRuleResult::tripsById(trips));
  const auto listed = OwnRuleResult::largest(changes);
  ASSERT_EQ(listed.size(), 5u);
  for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_DOUBLE_EQ(listed[i].delta, 12.0 - i);
  EXPECT_DOUBLE_EQ(sumOf(changes), 78) << "1 + 2 + … + 12";

  // +30 and −30 rank together above +20.
  const RoundTrip a = madeTrip(1, -30), b = madeTrip(2, 30), c = madeTrip(3, -20);
  // A change holds a pointer to its trip, so the three trips are named locals that outlive the
  // ranking. They go in smallest first, so an unsorted list would fail.
  const auto ranked = OwnRuleResult::largest({{&c, 20}, {&a, 30}, {&b, -30}});
  // Only the size is compared, because +30 and -30 tie and either may come first.
  EXPECT_DOUBLE_EQ(std::abs(ranked[0].delta), 30);
  EXPECT_DOUBLE_EQ(std::abs(ranked[1].delta), 30);
  EXPECT_DOUBLE_EQ(ranked[2].delta, 20);
}

// The limit itself is not a loss: -0.005 keeps the normal colour and -0.006 turns to loss. The
// total and the rows share that limit but differ above it, accent for the total and body for a
// row.
TEST(OwnRuleResult, ALossColourStartsBelowHalfACentUnderZero) {
  struct Case {
    double amount;
    PaletteColor total;
    PaletteColor delta;
  };
  for (const Case& c : {Case{-0.005, PaletteColor::accent, PaletteColor::body},
                        Case{-0.006, PaletteColor::loss, PaletteColor::loss},
                        Case{0, PaletteColor::accent, PaletteColor::body},
                        Case{12, PaletteColor::accent, PaletteColor::body}}) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(OwnRuleResult::totalTint(c.amount), c.total);
    EXPECT_EQ(OwnRuleResult::deltaTint(c.amount), c.delta);
  }
}

TEST(OwnRuleResult, TheCardLeavesOutEachPartWhoseInputIsMissing) {
  const std::vector<RoundTrip> trips{madeTrip(1, -40), madeTrip(2, 5)};
  const auto byId = OwnRuleResult::tripsById(trips);
  const Calendar utc = Calendar::utc();

  // Everything given: the total, the range, each check's line, the strip and the rows.
  Trust trust;
  trust.grade = Trust::Grade::shaky;
  trust.checks = {{Trust::Mark::pass, "Held up on later trades."}, {Trust::Mark::luck, "Few trades."}};
  Sensitivity sensitivity;
  sensitivity.points = {{"10m", 4, false}, {"20m", 9, true}};
  // An estimate with its default values is enough, since the card shows the range when one is
  // given, whatever its numbers.
  Estimate range;
  OwnRuleResult full(skipping(trips), trust, sensitivity, range, byId, utc);
  ASSERT_NE(full.totalLabel(), nullptr);
  // Skipping the two trips gives +40 and -5, so the card shows +35.
  EXPECT_EQ(full.totalLabel()->text().toStdString(), Display::usd(35, true));
  EXPECT_EQ(full.meter()->grade(), Trust::Grade::shaky);
  ASSERT_EQ(full.checkLines().size(), 2u);
  // The expected text goes through `Display::prose` as well, so the test follows whatever that
  // function does to the wording.
  EXPECT_EQ(full.checkLines()[1]->text().toStdString(), Display::prose("Few trades."));
  EXPECT_TRUE(full.showsRange());
  EXPECT_TRUE(full.showsSensitivity());
  ASSERT_EQ(full.changeFigures().size(), 2u);
  EXPECT_EQ(full.changeFigures()[0]->text().toStdString(), Display::usd(40, true)) << "the larger change first";

  // Nothing but the insight, without a replay: no figure, no checks, no strip, no rows.
  Insight bare = skipping(trips);
  bare.replay.reset();
  OwnRuleResult empty(bare, std::nullopt, std::nullopt, std::nullopt, byId, utc);
  EXPECT_EQ(empty.totalLabel(), nullptr);
  // The meter is there even without trust and then holds no grade, so callers can read `meter()`
  // without a null check, unlike `totalLabel()`.
  EXPECT_EQ(empty.meter()->grade(), std::nullopt);
  EXPECT_TRUE(empty.checkLines().empty());
  EXPECT_FALSE(empty.showsRange());
  EXPECT_FALSE(empty.showsSensitivity());
  EXPECT_TRUE(empty.changeFigures().empty());

  // Trust without checks shows the meter and no lines.
  Trust unchecked;
  OwnRuleResult meterOnly(skipping(trips), unchecked, std::nullopt, std::nullopt, byId, utc);
  // The grade comes from the default `Trust`, which is solid. The meter depends on trust being
  // given, not on its having checks.
  EXPECT_EQ(meterOnly.meter()->grade(), Trust::Grade::solid);
  EXPECT_TRUE(meterOnly.checkLines().empty());
}

TEST(OwnRuleResult, EachCheckMarkHasItsGlyphColourAndWords) {
  struct Case {
    Trust::Mark level;
    PaletteColor tint;
    const char* spoken;
  };
  for (const Case& c : {Case{Trust::Mark::pass, PaletteColor::gain, "Passes"},
                        Case{Trust::Mark::neutral, PaletteColor::muted, "No test"},
                        Case{Trust::Mark::shaky, PaletteColor::ink, "Weak"},
                        Case{Trust::Mark::luck, PaletteColor::loss, "Unsatisfactory"}}) {
    const auto mark = OwnRuleResult::mark(c.level);
    EXPECT_EQ(mark.tint, c.tint) << c.spoken;
    EXPECT_EQ(mark.spoken, c.spoken);
    // The glyph itself is left open and must merely exist, so it can be changed without touching
    // this table.
    EXPECT_FALSE(mark.glyph.isEmpty()) << c.spoken;
  }
}

TEST(RulesReference, TheFactsLineNamesEveryKnownFactInOrderAndOnlyTheExamplesAreSelectable) {
  const std::string line = RulesReference::factsLine();
  std::size_t from = 0;
  for (const auto& key : Fact::known()) {
    // The search starts where the previous fact ended, so a fact that is present but out of order
    // is not found and the test fails on it.
    const auto at = line.find(key, from);
    ASSERT_NE(at, std::string::npos) << key;
    from = at + key.size();
  }
  EXPECT_NE(line.find("session(2h).trades \u00B7 session(2h).length"), std::string::npos);
  // After the loop `from` is the end of the last fact, so a trailing separator or an extra word
  // would make the line longer than this.
  EXPECT_EQ(line.size(), from) << "nothing after the last fact";

  RulesReference card;
  ASSERT_EQ(card.examples().size(), 5u);
  // The fourth example is the facts line itself, so the card cannot drift from the vocabulary
  // checked above.
  EXPECT_EQ(card.examples()[3]->text().toStdString(), line);
  for (QLabel* example : card.examples()) {
    EXPECT_TRUE(example->textInteractionFlags() & Qt::TextSelectableByMouse) << example->text().toStdString();
  }
  for (QLabel* label : card.findChildren<QLabel*>()) {
    if (label->text() == "How to write a rule" || label->text() == "Facts") {
      EXPECT_FALSE(label->textInteractionFlags() & Qt::TextSelectableByMouse) << label->text().toStdString();
    }
  }
}

}  // namespace own_rule_result_tests
}  // namespace
}  // namespace qx::app
