/*
 * Checks how a review is condensed into a ReviewMark and what is later read off that mark.
 * reviewMark takes a review and, if given, its rule book; ReviewKey builds the text that names a
 * wallet set. RuleChange::build then compares a base's rule marks with the rules of a newer book,
 * and SinceLast::build picks the trades closed after the base's last close. The last test sends
 * marks through SavedState and the Defaults text behind it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BookSupport.h"
#include "RuleBooks/KeepsMarks.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "SavedState/SavedState.h"
#include "support/Fakes.h"
#include "Trades/ReviewMarks.h"
#include "TripSupport.h"

namespace qx {
namespace {

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;
using Json = nlohmann::json;
using Grade = Trust::Grade;

Wallet wallet(std::string address, std::vector<Network> networks) {
  Wallet w;
  w.address = std::move(address);
  w.networks = std::move(networks);
  return w;
}

TEST(ReviewKeys, SortedWalletKeysWithNetworksInCatalogueOrder) {
  const auto eth = Network::ethereum(), base = Network::base(), sol = Network::solana();
  // Both orders differ from the expected one: B stands before A, and base before ethereum. An
  // alphabetical sort would also put base first, so the networks must follow the catalogue.
  std::vector<Wallet> wallets{wallet("B", {sol}), wallet("A", {base, eth})};
  EXPECT_EQ(ReviewKey::walletsKey(wallets, false), "A:ethereum+base,B:solana");
  std::reverse(wallets.begin(), wallets.end());
  EXPECT_EQ(ReviewKey::walletsKey(wallets, true), "A:ethereum+base,B:solana|native");
  EXPECT_EQ(ReviewKey::walletsKey({}, false), "");
  EXPECT_EQ(ReviewKey::walletsKey({}, true), "|native");
  // A wallet without networks keeps its colon, and equal wallets are not merged: each adds an
  // entry.
  EXPECT_EQ(ReviewKey::walletsKey({wallet("a", {}), wallet("a", {})}, false), "a:,a:");
  EXPECT_NE(ReviewKey::walletsKey({wallet("0xAb", {eth})}, false), ReviewKey::walletsKey({wallet("0xab", {eth})}, false));

  Review review;
  review.policy.nativeIsPosition = true;
  review.firstLook = Review::FirstLook{};
  EXPECT_EQ(ReviewKey::alerts({wallet("A", {sol})}, review), "A:solana|native|first look");
  LedgerPolicy policy;
  EXPECT_EQ(ReviewKey::of({wallet("A", {sol})}, policy), "A:solana");
}

TEST(ReviewMarks, MadeFromTheReviewAndItsBook) {
  Review review;
  review.generatedAt = 1000;
  review.stats.scored = 7;
  review.stats.realizedPnL = -12.5;
  review.trips = {trip("OPEN", 1, std::nullopt, 3)};
  auto alone = reviewMark(review);
  EXPECT_EQ(alone, (ReviewMark{1000, std::nullopt, 7, -12.5, std::nullopt, std::nullopt}));
  DateFormScope iso(DateForm::iso8601);
  // Date 1000 is 16 minutes and 40 seconds after the epoch. Unset optionals leave no key at all,
  // not a null.
  EXPECT_EQ(Json(alone).dump(), R"({"date":"1970-01-01T00:16:40Z","realizedPnL":-12.5,"scored":7})");

  review.trips.push_back(trip("A", 1, 50, 4));
  review.trips.push_back(trip("B", 2, 40, 4));
  auto empty = reviewMark(review, bookOf(review.trips, {}), std::nullopt);
  EXPECT_EQ(empty.lastClosed, 50);
  // A book without rules gives an empty object, not a missing key: RuleChange::build below tells
  // an empty set of marks from an absent one.
  EXPECT_EQ(Json(empty)["rules"], Json::object());
  EXPECT_FALSE(Json(empty).contains("keeps"));

  auto rule = floorRule("cut", {review.trips[1].id()}, 10, RuleSpec{RuleSpec::TimeStop{3600}});
  rule.trust = Trust{};
  rule.trust->grade = Grade::shaky;
  rule.keeps = 6;
  auto twice = rule;
  twice.insight.title = "later copy";
  auto book = bookOf(review.trips, {rule, twice});
  auto full = reviewMark(review, book, RuleBook::RuleIDs{"cut"});
  ASSERT_EQ(full.rules->size(), 1u);
  const auto& mark = full.rules->at("cut");
  EXPECT_EQ(mark.grade, Grade::shaky);
  EXPECT_EQ(mark.setting, rule.insight.spec->setting());
  EXPECT_EQ(mark.key, Json(*rule.insight.spec).dump());
  EXPECT_EQ(mark.keeps, 6);
  ASSERT_TRUE(full.keeps);
  EXPECT_EQ(full.keeps->keeps.at(markKey(review.trips[1].id())), 6);  // floored from +4 to +10
  EXPECT_EQ(Json(full).get<ReviewMark>(), full);
}

TEST(RuleChanges, GradesAndSettingsAgainstTheBaseMarks) {
  auto ruleWith = [](std::string id, std::optional<Grade> grade, double limit) {
    auto rule = floorRule(std::move(id), {}, 0, RuleSpec{RuleSpec::TimeStop{limit}});
    if (grade) {
      rule.trust = Trust{};
      rule.trust->grade = *grade;
    }
    return rule;
  };
  auto book = bookOf({}, {ruleWith("moved", Grade::solid, 7200), ruleWith("fresh", Grade::solid, 60),
                          ruleWith("better", Grade::solid, 3600), ruleWith("worse", Grade::luck, 3600),
                          ruleWith("lost", std::nullopt, 3600), ruleWith("lostMoved", std::nullopt, 7200),
                          ruleWith("same", Grade::shaky, 3600), ruleWith("betterMoved", Grade::solid, 7200)});
  auto was = [](std::optional<Grade> grade, double limit) {
    auto mark = ruleMark(floorRule("x", {}, 0, RuleSpec{RuleSpec::TimeStop{limit}}));
    mark.grade = grade;
    return mark;
  };
  // Three entries must not show up as changes: same is unaltered, lost has merely lost its grade,
  // and gone is no longer in the book.
  std::map<std::string, RuleMark> base{
      {"moved", was(Grade::solid, 3600)},   {"better", was(Grade::shaky, 3600)},
      {"worse", was(Grade::shaky, 3600)},   {"lost", was(Grade::shaky, 3600)},
      {"lostMoved", was(Grade::shaky, 3600)}, {"same", was(Grade::shaky, 3600)},
      {"betterMoved", was(Grade::shaky, 3600)}, {"gone", was(Grade::luck, 60)},
  };
  auto changes = RuleChange::build(book, base);
  std::vector<std::pair<std::string, RuleChange::Kind>> seen;
  for (const auto& change : changes) seen.emplace_back(change.id, change.kind);
  using K = RuleChange::Kind;
  // Weaker comes first, then stronger, fresh and moved; inside a kind the book's order holds.
  // Shaky to luck is weaker, shaky to solid stronger, even if the limit moved too. A missing grade
  // is not a weaker one: lostMoved counts as moved because its limit went from 3600 to 7200.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, K>>{{"worse", K::weaker},
                                                          {"better", K::stronger},
                                                          {"betterMoved", K::stronger},
                                                          {"fresh", K::fresh},
                                                          {"moved", K::moved},
                                                          {"lostMoved", K::moved}}));
  const auto& betterMoved = changes[2];
  EXPECT_EQ(betterMoved.wasSetting, base["betterMoved"].setting);
  EXPECT_EQ(betterMoved.wasGrade, Grade::shaky);
  EXPECT_EQ(betterMoved.grade, Grade::solid);
  EXPECT_FALSE(changes[1].wasSetting) << "the setting of 'better' did not move";
  EXPECT_EQ(changes[5].wasGrade, Grade::shaky);
  EXPECT_FALSE(changes[5].grade);

  // Only one side with a key: the settings decide.
  auto keyless = base;
  keyless["same"].key.reset();
  keyless["same"].setting = "another";
  EXPECT_EQ(RuleChange::build(book, keyless).back().id, "same");

  // Without base marks there is nothing to compare, so no changes; an empty map is a base that had
  // no rules, so each of the eight counts.
  EXPECT_TRUE(RuleChange::build(book, std::nullopt).empty());
  EXPECT_EQ(RuleChange::build(book, std::map<std::string, RuleMark>{}).size(), book.rules.size());
}

TEST(SinceLast, TradesClosedAfterTheBaseOnceAnHourHasPassed) {
  // The waiting time runs from the mark's date, 10,000; the choice of trades starts from its last
  // close, 5,000.
  ReviewMark base{10'000, 5'000, 3, 0, std::nullopt, std::nullopt};
  RoundTrip unscored = trip("U", 1, 9'000, 5);
  unscored.endedByTransfer = true;
  std::vector<RoundTrip> trips{trip("LATE", 1, 8'000, -3), trip("AT", 1, 5'000, 9), trip("EARLY", 1, 6'000, 0),
                               trip("OPEN", 1, std::nullopt, 2), unscored, trip("WIN", 2, 6'000, 7)};
  // 13,599 is 3,599 seconds after the mark, one short of the hour; 13,600 is just enough.
  EXPECT_FALSE(SinceLast::build(trips, base, 13'599));
  EXPECT_FALSE(SinceLast::build(trips, std::nullopt, 99'999));
  auto since = SinceLast::build(trips, base, 13'600);
  ASSERT_TRUE(since);
  std::vector<std::string> order;
  for (const auto& t : since->trades) order.push_back(t.symbol);
  // Sorted by close: 6,000, 6,000, 8,000. AT closed exactly at 5,000 and is out, so the bound is
  // strict; U is out because a transfer ended it. The sum is 0 + 7 − 3 = 4, and EARLY's zero
  // result counts among the losses.
  EXPECT_EQ(order, (std::vector<std::string>{"EARLY", "WIN", "LATE"}));
  EXPECT_EQ(since->pnl, 4);
  EXPECT_EQ(since->wins, 1);
  EXPECT_EQ(since->losses(), 2);
  EXPECT_EQ(since->since, 10'000);
  auto book = bookOf(trips, {floorRule("on", {trips[0].id()}), floorRule("off", {trips[2].id(), trips[5].id()})});
  EXPECT_EQ(since->countBroken(book, {"on"}), 1);
  EXPECT_EQ(since->countBroken(book, {"on", "off"}), 3);
  EXPECT_EQ(since->countBroken(book, {}), 0);

  base.lastClosed.reset();
  // Without a last close there is no lower bound, so AT joins the other three, though all four
  // closed before the mark's date.
  EXPECT_EQ(SinceLast::build(trips, base, 20'000)->trades.size(), 4u);
  EXPECT_FALSE(SinceLast::build({trip("OPEN", 1, std::nullopt, 1)}, base, 20'000));
}

// A damaged mark (or one a newer version wrote) costs only its own wallet set's base: the
// marks of the other wallet sets still read, and the damaged one stays saved.
TEST(SavedReviewMarks, ReadMarkByMark) {
  // Locals are destroyed in reverse order, so the store goes before the log, clock and defaults it
  // was given, and the directory goes last.
  test::TempDir dir;
  SystemLogMemory log;
  ProblemLog problems{dir / "problems.json", log};
  test::FakeClock clock{1714564800.0};
  Defaults defaults{dir / "config"};
  SavedState store{defaults, &problems, &clock};
  defaults.set("reviewMarks", std::string(R"({"A:base":{"date":"2024-05-01T12:00:00Z","scored":3,"realizedPnL":1},)"
                                          R"("B:base":{"date":"2024-05-01T12:00:00Z","scored":"three","realizedPnL":1},)"
                                          R"("C:base":{"date":"2024-05-01T12:00:00Z","scored":1,"realizedPnL":2,"lastClosed":"2024-05-01T11:00:00Z"}})"));
  auto marks = store.reviewMarks();
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks.at("C:base").lastClosed, 1714561200.0);
  EXPECT_EQ(problems.entries().size(), 1u);

  // The map handed back lacks B:base, which could not be read. Saving must carry that entry over
  // from the stored text, or the damaged mark would be lost.
  marks.at("A:base").scored = 4;
  store.setReviewMarks(marks);
  auto saved = Json::parse(defaults.text("reviewMarks").value());
  EXPECT_EQ(saved["B:base"]["scored"], "three");
  EXPECT_EQ(saved["A:base"]["scored"], 4);
}

}  // namespace
}  // namespace qx
