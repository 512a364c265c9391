#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Records/Insight.h"
#include "Records/Review.h"
#include "RuleBooks/ReplayResults.h"

namespace qx {
namespace {

using nlohmann::json;

class InsightTest : public ::testing::Test {
 protected:
  void SetUp() override { l10n::install(std::make_shared<const L10nCatalog>()); }
  void TearDown() override { l10n::install(nullptr); }
};

Insight insight(std::string id) {
  Insight made;
  made.id = std::move(id);
  made.kind = Insight::Kind::leak;
  made.title = "You hold losers too long";
  made.detail = "Your losers lasted twice as long as your winners.";
  return made;
}

TEST_F(InsightTest, ScopingPrefixesTheIdAndBaseIdTakesItOff) {
  const Insight edge = insight("edge");
  EXPECT_EQ(edge.baseID(), "edge");
  EXPECT_TRUE(edge.isOutcome());

  const Insight scoped = edge.scopedToNetwork(Network::base());
  EXPECT_EQ(scoped.id, "base.edge");
  EXPECT_EQ(scoped.network, Network::base());
  EXPECT_EQ(scoped.baseID(), "edge");
  EXPECT_TRUE(scoped.isOutcome());
  EXPECT_FALSE(scoped.advice);

  // An id that starts with another network's id keeps it.
  Insight other = insight("base.edge");
  other.network = Network::solana();
  EXPECT_EQ(other.baseID(), "base.edge");
  EXPECT_FALSE(other.isOutcome());
  EXPECT_FALSE(insight("timestop").isOutcome());
  EXPECT_TRUE(insight("benchmark").isOutcome());
}

TEST_F(InsightTest, ScopingRewritesOnlyTheAdviceRule) {
  Insight found = insight("pricestop");
  found.advice = Advice{"Price stop: sell each position at −15%.", "why", "measure"};
  found.impactUSD = -120;
  const Insight scoped = found.scopedToNetwork(Network::solana());
  ASSERT_TRUE(scoped.advice);
  EXPECT_EQ(scoped.advice->rule, "Price stop on Solana: sell each position at −15%.");
  EXPECT_EQ(scoped.advice->why, "why");
  EXPECT_EQ(scoped.advice->measure, "measure");
  EXPECT_EQ(scoped.impactUSD, -120);
  EXPECT_EQ(scoped.title, found.title);
}

TEST_F(InsightTest, AdviceScopedKeepsShortLabelsAndPrefixesTheRest) {
  const std::string twenty(20, 'L');
  const std::string twentyOne(21, 'L');
  // "e" and a combining acute accent are one character as the trader sees it.
  const std::string twentyWithAccent = std::string(19, 'L') + "e\u0301";
  struct Case {
    std::string rule;
    std::string scoped;
  };
  const std::vector<Case> cases = {
      {"Sell each position after 4 hours.", "On Solana: sell each position after 4 hours."},
      {twenty + ": do it.", twenty + " on Solana: do it."},
      {twentyWithAccent + ": do it.", twentyWithAccent + " on Solana: do it."},
      {twentyOne + ": do it.", "On Solana: l" + std::string(20, 'L') + ": do it."},
      {"Cap\uFF1Asell.", "Cap on Solana\uFF1Asell."},
      {"Stop: one: two", "Stop on Solana: one: two"},
      {"\u00C4ndern: x", "\u00C4ndern on Solana: x"},
      {"\u00C4ndern ohne Doppelpunkt", "On Solana: \u00E4ndern ohne Doppelpunkt"},
      {"", "On Solana: "},
  };
  for (const auto& c : cases) {
    const Advice advice{c.rule, "why", "measure"};
    EXPECT_EQ(advice.scoped(Network::solana()).rule, c.scoped) << c.rule;
  }
}

TEST_F(InsightTest, UnlabelledDropsLabelsOfAtMostFortyCharacters) {
  const std::string forty(40, 'L');
  const std::string fortyOne(41, 'L');
  struct Case {
    std::string text;
    std::string unlabelled;
  };
  const std::vector<Case> cases = {
      {"No colon here.", "No colon here."},
      {"Price stop: sell each position at −15%.", "Sell each position at −15%."},
      {"Price stop:   sell.", "Sell."},
      {"Price stop: ", ""},
      {forty + ": sell.", "Sell."},
      {fortyOne + ": sell.", fortyOne + ": sell."},
      {"Cap\uFF1A\u00E4ndern", "\u00C4ndern"},
      {"Price stop:sell", "Price stop:sell"},  // a colon without its space is no label
  };
  for (const auto& c : cases) EXPECT_EQ(Advice::unlabelled(c.text), c.unlabelled) << c.text;
}

TEST_F(InsightTest, CodingWritesOptionalFieldsOnlyWhenPresent) {
  const Insight bare = insight("timestop");
  const json written = bare;
  EXPECT_EQ(written, (json{{"id", "timestop"},
                           {"kind", "leak"},
                           {"title", bare.title},
                           {"detail", bare.detail}}));
  EXPECT_EQ(written.get<Insight>(), bare);

  Insight full = insight("timestop").scopedToNetwork(Network::base());
  full.kind = Insight::Kind::strength;
  full.impactUSD = 42.5;
  full.advice = Advice{"Time stop on Base: sell after 4 hours.", "why", "measure"};
  full.spec = RuleSpec{RuleSpec::TimeStop{14400}};
  full.replay = ReplayResults::make({}, 14400.0);
  const json fullJson = full;
  EXPECT_EQ(fullJson["kind"], "strength");
  EXPECT_EQ(fullJson["network"], "base");
  EXPECT_EQ(fullJson["spec"], (json{{"timeStop", {{"limit", 14400.0}}}}));
  EXPECT_EQ(fullJson.get<Insight>(), full);
  EXPECT_EQ(std::hash<Insight>{}(fullJson.get<Insight>()), std::hash<Insight>{}(full));
  EXPECT_NE(full, bare);

  json unknownKind = written;
  unknownKind["kind"] = "habit";
  EXPECT_THROW(unknownKind.get<Insight>(), DecodingError);
  EXPECT_FALSE(insightKindFromString("Leak"));
  for (const char* key : {"id", "kind", "title", "detail"}) {
    json missing = written;
    missing.erase(key);
    EXPECT_THROW(missing.get<Insight>(), DecodingError) << key;
  }
  Insight infinite = bare;
  infinite.impactUSD = std::numeric_limits<double>::infinity();
  EXPECT_THROW(json{infinite}, EncodingError);
}

TEST_F(InsightTest, ReviewWarningsAndUnreadEntries) {
  EXPECT_EQ(Review::firstLookWarning(30),
            "This initial scan only covers your last 30 days. Earlier trades won't show up until Vornacle finishes "
            "reading the rest of your history.");
  EXPECT_EQ(Review::skippedWarning(1234), "1234 multi-asset transactions (LP moves, batched swaps) aren't included.");

  const Review::Unread unread{"Main", "0xabc", Network::base(), SourceError::Cause::rateLimited, "Base: slow down."};
  EXPECT_EQ(unread.id(), "base|0xabc");
  Review::Unread other = unread;
  other.cause = SourceError::Cause::offline;
  EXPECT_NE(unread, other);

  const Review empty;
  EXPECT_TRUE(empty.trips.empty() && empty.insights.empty() && empty.excursions.empty() && empty.regimes.empty());
  EXPECT_FALSE(empty.holds || empty.people || empty.capital || empty.book || empty.firstLook || empty.readAt);
  EXPECT_EQ(empty.pathsPending + empty.linePending + empty.poolsPending + empty.sellersPending + empty.attemptsPending, 0);
}

}  // namespace
}  // namespace qx
