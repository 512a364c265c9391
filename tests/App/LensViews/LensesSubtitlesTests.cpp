/*
 * Checks the one-line subtitle a lens shows, from an empty review up to one with a loss to name. A
 * test edits the fixture's trades, notes or review and asks again; each question builds new slices
 * from them, so an edit counts at once. The reports are copied into the review, so a report edited
 * in a local variable has to be assigned again before the next question.
 */
#include <gtest/gtest.h>

#include "Foundation/Fmt.h"
#include "Ledger/SplitReport.h"
#include "Market/KnownSellers.h"
#include "Model/Slices.h"
#include "Records/AttemptReport.h"
#include "Records/Rotation.h"
#include "Records/SourceReport.h"
#include "Reports/EVReport.h"
#include "Standings/StateReport.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace lenses_subtitles_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::trip;

const Calendar utc = Calendar::utc();
// U+2212, the true minus, then U+2060, a word joiner that keeps a line from breaking between sign
// and amount. An ASCII hyphen would look much the same and fail the comparisons.
const std::string kMinus = "\u2212\u2060";

class LensSubtitles : public ::testing::Test {
 protected:

  Review review;
  std::vector<RoundTrip> trips;
  TripNotes notes;

  // The same trades go into the review and the book, so the two can't disagree. Whatever a test
  // puts into review.trips itself is overwritten here.
  Slices slices() {
    review.trips = trips;
    return Slices(review, bookOf(trips, {}), notes, utc);
  }
  std::string subtitle(Lens lens) { return slices().subtitle(lens); }
};

TEST_F(LensSubtitles, HourNamesTheRuleBlockOrTheWorstHour) {
  EXPECT_EQ(subtitle(Lens::hour), "no bad hour");
  // A and B lose the same $50, and the tie goes to the earlier hour. All three close at 03:46 the
  // next day, so the hour has to come from the opening: grouped by close they would add up to a
  // loss of $20.
  trips = {trip("A", 3 * 3600 + 5, 100'000, -50), trip("B", 14 * 3600, 100'001, -50), trip("C", 15 * 3600, 100'002, 80)};
  EXPECT_EQ(subtitle(Lens::hour), "03:00 " + kMinus + "$50.00");

  Insight hours;
  hours.id = "hours";
  // Block 5 of four hours each starts at 5 × 4 = 20:00 and ends at midnight.
  hours.spec = RuleSpec{RuleSpec::TradingHours{5}};
  review.insights = {hours};
  EXPECT_EQ(subtitle(Lens::hour), "03:00 " + kMinus + "$50.00") << "without an impact the buckets speak";
  review.insights[0].impactUSD = -230;
  EXPECT_EQ(subtitle(Lens::hour), "20:00\u201300:00 " + kMinus + "$230");
}

TEST_F(LensSubtitles, BucketLensesNameTheWorstRowWithTrades) {
  EXPECT_EQ(subtitle(Lens::tokenAge), "no bad age");
  auto young = trip("Y", 1, 10, -20), old = trip("O", 2, 20, 30), capped = trip("C", 3, 30, -5);
  young.tokenAgeAtEntry = 60;
  old.tokenAgeAtEntry = 90 * 86'400;
  young.marketCapAtEntry = 50'000;
  old.marketCapAtEntry = 5e6;
  capped.marketCapAtEntry = 2e7;
  // Only this trade has a place in line, and it gained $30, so that lens has no loss to name.
  old.lineAtEntry = 4'000;
  trips = {young, old, capped};
  EXPECT_EQ(subtitle(Lens::tokenAge), "less than 1 hour " + kMinus + "$20.00");
  EXPECT_EQ(subtitle(Lens::marketCap), "below $100k " + kMinus + "$20.00");
  EXPECT_EQ(subtitle(Lens::line), "no bad place in line") << "rows without trades never count as the worst";
  // The vector holds copies, so the edit goes to trips[0] and not to young. The one trade left
  // with an age is a gain.
  trips[0].tokenAgeAtEntry.reset();
  EXPECT_EQ(subtitle(Lens::tokenAge), "no bad age");
}

TEST_F(LensSubtitles, ReportsOfTheReview) {
  EXPECT_EQ(subtitle(Lens::attempts), "");
  AttemptReport attempts;
  attempts.failed = 4;
  // A row with three tries but no loss isn't named; the count of failed buys stands in for it.
  attempts.rows = {{3, {"t"}, 0, 0}};
  review.attempts = attempts;
  EXPECT_EQ(subtitle(Lens::attempts), "4 buys didn't complete");
  attempts.rows[0].pnl = -12;
  review.attempts = attempts;
  EXPECT_EQ(subtitle(Lens::attempts), "3 or more tries " + kMinus + "$12.00");

  EXPECT_EQ(subtitle(Lens::sources), "no bad source");
  SourceReport sources;
  SourceReport::Row source;
  source.origin = Origin(Origin::Kind::site, "pump.example");
  source.pnl = -3;
  sources.rows = {source};
  review.sources = sources;
  EXPECT_EQ(subtitle(Lens::sources), "pump.example " + kMinus + "$3.00");

  EXPECT_EQ(subtitle(Lens::sellers), "no known seller");
  KnownSellers sellers;
  sellers.wallets = {KnownSellers::Wallet{}};
  sellers.flaggedLost = -40;
  review.knownSellers = sellers;
  EXPECT_EQ(subtitle(Lens::sellers), "1 wallet " + kMinus + "$40.00");

  // The pair loses $100 and is still passed over. A chain is named only once the one of three
  // trades turns to a loss.
  Chain two, three;
  two.trips = {"a", "b"};
  two.pnl = -100;
  three.trips = {"a", "b", "c"};
  three.pnl = 5;
  review.chains = std::vector<Chain>{two, three};
  EXPECT_EQ(subtitle(Lens::chains), "no chain at a loss");
  three.pnl = -5;
  review.chains = std::vector<Chain>{two, three};
  EXPECT_EQ(subtitle(Lens::chains), "3 trades " + kMinus + "$5.00");

  EXPECT_EQ(subtitle(Lens::state), "no trade with high drift");
  StateReport state;
  state.rows = {{StateReport::Band::calm, {}, 0, {}}, {StateReport::Band::restless, {}, 0, {}},
                {StateReport::Band::drifting, {"x"}, -8, {}}};
  review.state = state;
  EXPECT_EQ(subtitle(Lens::state), "high drift " + kMinus + "$8.00");

  EXPECT_EQ(subtitle(Lens::network), "");
  // The lowest result is named whatever its sign: 10 is below 20, so Solana stands here with a
  // gain.
  review.byNetwork = {NetworkStats{Network::solana(), {}}, NetworkStats{Network::base(), {}}};
  review.byNetwork[0].stats.closedPnL = 10;
  review.byNetwork[1].stats.closedPnL = 20;
  EXPECT_EQ(subtitle(Lens::network), "Solana +\u2060$10.00") << "named even when every network made money";

  EXPECT_EQ(subtitle(Lens::hold), "all closed trades");
  // Half a day is shown in hours: 0.5 × 24 = 12.0.
  review.stats.medianHoldLossDays = 0.5;
  EXPECT_EQ(subtitle(Lens::hold), "losers held 12.0h");
  EXPECT_EQ(subtitle(Lens::inside), "price history");
  Excursions excursions;
  excursions.winnerKept = 0.42;
  review.excursions = {excursions};
  EXPECT_EQ(subtitle(Lens::inside), "sold at 42% of peak profit");

  EXPECT_EQ(subtitle(Lens::holds), "no costly hold");
  HoldReport holds;
  // The subtitle adds both costs: 30 + 12.5 = 42.50.
  holds.holdCost = 30;
  holds.earlySaleCost = 12.5;
  review.holds = holds;
  EXPECT_EQ(subtitle(Lens::holds), "cost $42.50");

  EXPECT_EQ(subtitle(Lens::ev), "");
  EVReport ev;
  ev.realized = 100;
  ev.ev = 100;
  ev.z = 1.42;
  review.ev = ev;
  EXPECT_EQ(subtitle(Lens::ev), "$0.00 against EV \u00b7 +1.4\u03c3");

  EXPECT_EQ(subtitle(Lens::sealed), "");
  // The seal belongs to the slices and not to the review. The subtitle helper would build new
  // slices without it, so this case keeps its own and asks them directly.
  auto withSeal = slices();
  withSeal.sealed = SealReport{};
  withSeal.sealed->kept = 3;
  withSeal.sealed->parts = 4;
  EXPECT_EQ(withSeal.subtitle(Lens::sealed), "3 of 4 parts kept");
}

TEST_F(LensSubtitles, SplitTypesFeesTagsAndTape) {
  EXPECT_EQ(subtitle(Lens::split), "no bad part");
  SplitReport split;
  // Exit and size tie at −7, and the one listed first is named.
  split.parts = {{qx::Split::Part::pick, 5}, {qx::Split::Part::exit, -7}, {qx::Split::Part::size, -7}};
  review.split = split;
  EXPECT_EQ(subtitle(Lens::split), "exit times " + kMinus + "$7.00");

  EXPECT_EQ(subtitle(Lens::types), "no bad type");
  TypeStats a, b;
  a.type.letter = "A";
  a.pnl = -3;
  b.type.letter = "B";
  b.network = Network::solana();
  b.pnl = -9;
  review.byType = std::vector<TypeStats>{a, b};
  EXPECT_EQ(subtitle(Lens::types), "type b \u00b7 solana " + kMinus + "$9.00");

  // With nothing invested there is no share to work out, so a dash takes its place.
  EXPECT_EQ(subtitle(Lens::fees), "$0.00 \u00b7 \u2014 of invested value");
  auto paid = trip("F", 1, 10, -2);
  // The fee is also added to the proceeds, and the tape below still sees F as a $2 loss. A share
  // of 1.0% means the two trades put in about $200 together.
  paid.feeUSD = 2;
  paid.proceeds += 2;
  Fill fill;
  fill.feeUSD = 2;  // a fill without a bill counts its fee as a network fee
  paid.fills.edit().push_back(fill);
  trips = {paid, trip("G", 2, 20, 10)};
  EXPECT_EQ(subtitle(Lens::fees), "$2.00 \u00b7 1.0% of invested value");

  EXPECT_EQ(subtitle(Lens::tags), "");
  notes[trips[1].id()] = TripNote::make({"^[2 x](inflect: true) %@"}, "");
  EXPECT_EQ(subtitle(Lens::tags), "^[2 x](inflect: true) %@ +\u2060$10.00") << "a tag is shown as written";
  // F closes first and takes the running total from 0 to −2; G's gain of 10 comes after, so the
  // deepest fall stays at $2.
  EXPECT_EQ(subtitle(Lens::tape), "drawdown " + kMinus + "$2.00");
}

}  // namespace lenses_subtitles_tests
}  // namespace
}  // namespace qx::app
