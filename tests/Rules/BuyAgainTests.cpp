#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include "Records/AdoptedRule.h"
#include "Records/PoolTape.h"
#include "Records/RoundTrip.h"
#include "Records/RuleHits.h"
#include "Records/RuleSpec.h"
#include "Rules/BuyAgain.h"
#include "Rules/PreTradeLines.h"
#include "Rules/RuleChecker.h"
#include "support/PathOf.h"

namespace qx {
namespace {
namespace buy_again_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kOpen = 1'699'833'600.0;  // 2023-11-13 00:00 UTC
constexpr double kHour = 3600;
constexpr double kDay = 86400;

using Effect = Replay::Effect;
using State = PreTradeCheck::State::Case;
using test::pathOf;

RuleSpec written(const std::string& text) { return RuleSpec{RuleProgram::read(text)}; }

/// A counted closed trip on "tok" with a market cap of 100k at entry, bought for 100 and
/// closed `hold` seconds later with the path's points (seconds after the open, return).
RoundTrip heldTrip(double hold, const std::vector<std::pair<double, double>>& points, Date open = kOpen,
                   const std::string& token = "tok") {
  RoundTrip t;
  t.asset = AssetID{Network::base(), token};
  t.symbol = "TOK";
  t.openedAt = open;
  t.closedAt = open + hold;
  t.invested = 100;
  t.costOfSold = 100;
  t.proceeds = 90;
  t.peak = 10;
  t.marketCapAtEntry = 100'000;
  t.path = pathOf(open, points);
  return t;
}

/// No buy under a market cap of 60k: with 100k at entry, a fall of more than 40 % blocks.
const RuleSpec kCapRule{RuleSpec::CapLimit{60'000}};

AdoptedRule adoptedRule(const std::string& id, RuleSpec spec, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make(id, std::move(spec), std::move(network), id, Advice{}, kOpen - 30 * kDay);
}

std::vector<std::string> idsOf(const std::vector<AdoptedRule>& rules) {
  std::vector<std::string> ids;
  for (const AdoptedRule& rule : rules) ids.push_back(rule.id);
  return ids;
}

std::vector<std::string> idsOf(const std::vector<PreTradeCheck::Line>& lines) {
  std::vector<std::string> ids;
  for (const auto& line : lines) ids.push_back(line.id());
  return ids;
}

/// Sets the host's time zone (the TZ variable and ICU's default) for the life of the value,
/// then puts both back.
class HostZone {
 public:
  explicit HostZone(const char* zone) : saved_(icu::TimeZone::createDefault()) {
    if (const char* tz = std::getenv("TZ")) savedTZ_ = tz;
    setenv("TZ", zone, 1);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
  }
  ~HostZone() {
    if (savedTZ_) setenv("TZ", savedTZ_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
    icu::TimeZone::adoptDefault(saved_.release());
  }
  HostZone(const HostZone&) = delete;
  HostZone& operator=(const HostZone&) = delete;

 private:
  std::unique_ptr<icu::TimeZone> saved_;
  std::optional<std::string> savedTZ_;
};

TEST(BuyAgain, TokenEntryRulesAreTheFourEntryKindsAndWrittenSkipsOnTokenFacts) {
  struct Case {
    const char* what;
    RuleSpec spec;
    bool entry;
  };
  const Case cases[] = {
      {"run-up", RuleSpec{RuleSpec::EntryFilter{0.5}}, true},
      {"token age", RuleSpec{RuleSpec::TokenAge{kHour}}, true},
      {"market cap", RuleSpec{RuleSpec::CapLimit{50'000}}, true},
      {"place in line", RuleSpec{RuleSpec::LineLimit{100}}, true},
      {"token limit", RuleSpec{RuleSpec::TokenLimit{2}}, false},
      {"try limit", RuleSpec{RuleSpec::TryLimit{2}}, false},
      {"known sellers", RuleSpec{RuleSpec::KnownSeller{1}}, false},
      {"room", RuleSpec{RuleSpec::RoomLeft{0.5}}, false},
      {"buy again of an entry rule", RuleSpec{RuleSpec::BuyAgain{{RuleSpec{RuleSpec::TokenAge{kHour}}}}}, false},
      {"cooldown", RuleSpec{RuleSpec::Cooldown{kHour}}, false},
      {"source", RuleSpec{RuleSpec::SourceMute{"app:x", "X"}}, false},
      {"written skip on token age", written("rule Young when buy and token.age < 1h then skip"), true},
      {"written skip on every entry fact, through or and not",
       written("rule Early when buy and (token.cap < $50k or token.runup >= 50%) and not token.on_curve "
               "or line.rank > 200 then skip"),
       true},
      {"written sell", written("rule Young when buy and token.age < 1h then sell after 1h"), false},
      {"written size limit", written("rule Young when buy and token.age < 1h then size max $100"), false},
      {"written with an hour test", written("rule Young when buy and token.age < 1h and hour >= 20 then skip"),
       false},
      {"written without a condition", written("rule All when buy then skip"), false},
      {"written with a problem",
       RuleSpec{RuleProgram::inert("Young", "rule Young when buy and token.age < 1h then skip", "It broke.")}, false},
  };
  for (const Case& c : cases) {
    if (const auto* program = c.spec.as<RuleProgram>(); program && std::string(c.what) != "written with a problem") {
      ASSERT_FALSE(program->isInert()) << c.what << ": " << *program->problem();
    }
    EXPECT_EQ(c.spec.isTokenEntry(), c.entry) << c.what;
  }

  // A deposit rule on a token fact is no entry rule, however it is written.
  const RuleProgram deposit = RuleProgram::make("Young", std::nullopt, RuleProgram::Event::deposit,
                                                RuleProgram::Expr::test(Fact::plain(Fact::Case::tokenAge),
                                                                        RuleProgram::Op::lt,
                                                                        RuleProgram::Literal{kHour, RuleProgram::Literal::Unit::seconds}),
                                                RuleProgram::Action::skip());
  EXPECT_FALSE(RuleSpec{deposit}.isTokenEntry());
}

TEST(BuyAgain, RulesKeepTheEntryRulesOnTheNetworkInOrder) {
  const std::vector<AdoptedRule> adopted = {
      adoptedRule("age", RuleSpec{RuleSpec::TokenAge{kHour}}),
      adoptedRule("cap-solana", kCapRule, Network::solana()),
      adoptedRule("cooldown", RuleSpec{RuleSpec::Cooldown{kHour}}),
      adoptedRule("line-base", RuleSpec{RuleSpec::LineLimit{100}}, Network::base()),
      adoptedRule("written", written("rule Young when buy and token.age < 1h then skip")),
  };
  EXPECT_EQ(idsOf(BuyAgain::rules(adopted, Network::base())), (std::vector<std::string>{"age", "line-base", "written"}));
  EXPECT_EQ(idsOf(BuyAgain::rules(adopted, Network::solana())), (std::vector<std::string>{"age", "cap-solana", "written"}));
  EXPECT_TRUE(BuyAgain::rules({}, Network::base()).empty());
}

TEST(BuyAgain, AdoptedMakesTemporaryRulesAdoptedInTheDistantPast) {
  const std::vector<AdoptedRule> rules = BuyAgain::adopted({kCapRule, RuleSpec{RuleSpec::TokenAge{kHour}}});
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].id, "again.0");
  EXPECT_EQ(rules[1].id, "again.1");
  EXPECT_EQ(rules[0].spec, kCapRule);
  EXPECT_EQ(rules[1].name, "Token age");
  EXPECT_EQ(rules[0].name, "Market cap");
  for (const AdoptedRule& rule : rules) {
    EXPECT_FALSE(rule.network);
    EXPECT_EQ(rule.advice, Advice{});
    EXPECT_EQ(rule.adoptedAt, -62'135'596'800.0);  // 0001-01-01 00:00 UTC
    EXPECT_FALSE(rule.experiment);
  }
  EXPECT_TRUE(BuyAgain::adopted({}).empty());
}

TEST(BuyAgain, FactsAtRebuildTheTokenFactsFromTheTrip) {
  RoundTrip t = heldTrip(3 * kDay, {{0, 0}, {kHour, 0.5}, {kDay, -0.2}, {kDay + 1, -0.2}});
  t.tokenAgeAtEntry = 2 * kHour;
  t.runUpBeforeEntry = 0.25;
  const PricePath& path = *t.path;

  const TokenFacts atHour = BuyAgain::factsAt(1, path, t);
  EXPECT_EQ(atHour.asset, t.asset);
  EXPECT_EQ(atHour.symbol, "TOK");
  EXPECT_EQ(atHour.firstTraded, kOpen - 2 * kHour);
  EXPECT_EQ(atHour.price, 1.5);
  EXPECT_EQ(atHour.weekAgo, 0.8);  // the entry price over 1 + the run-up
  EXPECT_EQ(atHour.marketCap, 150'000);
  EXPECT_FALSE(atHour.line);  // no tape
  EXPECT_FALSE(atHour.tries);
  EXPECT_FALSE(atHour.origin);
  EXPECT_FALSE(atHour.links);
  EXPECT_FALSE(atHour.size);

  // The week-ago price holds for a day after the entry, the day's end included.
  EXPECT_EQ(BuyAgain::factsAt(2, path, t).weekAgo, 0.8);
  EXPECT_FALSE(BuyAgain::factsAt(3, path, t).weekAgo);
  t.runUpBeforeEntry = -1;  // a price of nothing a week ago
  EXPECT_FALSE(BuyAgain::factsAt(1, path, t).weekAgo);

  RoundTrip bare = heldTrip(kDay, {{0, 0}, {kHour, 0.5}});
  bare.marketCapAtEntry.reset();
  bare.symbol.clear();
  const TokenFacts unknown = BuyAgain::factsAt(1, *bare.path, bare);
  EXPECT_FALSE(unknown.firstTraded);
  EXPECT_FALSE(unknown.weekAgo);
  EXPECT_FALSE(unknown.marketCap);
  EXPECT_FALSE(unknown.symbol);  // the check names the token by its asset then

  // An entry price of nothing scales no market cap.
  const RoundTrip fromZero = heldTrip(kDay, {{0, -1}, {kHour, 1}});
  EXPECT_EQ(BuyAgain::factsAt(1, *fromZero.path, fromZero).marketCap, 100'000);
}

TEST(BuyAgain, FactsAtGrowThePlaceInLineByTheSwapsSinceTheEntry) {
  RoundTrip t = heldTrip(kDay, {{0, 0}, {kHour, 0.1}, {2 * kHour, 0.1}});
  t.lineAtEntry = 40;
  t.lineAtLeast = true;
  PoolTape tape;
  for (double at : {-60.0, 0.0}) tape.swaps.push_back(PoolSwap{.time = kOpen + at});  // at or before the entry
  for (int i = 1; i <= 25; ++i) tape.swaps.push_back(PoolSwap{.time = kOpen + i * 100.0});
  tape.swaps.push_back(PoolSwap{.time = kOpen + kHour});  // exactly at the sample: counted
  tape.swaps.push_back(PoolSwap{.time = kOpen + kHour + 1});
  t.tape = tape;

  const std::optional<LineInfo> entry = BuyAgain::factsAt(0, *t.path, t).line;
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->count, 40);
  const std::optional<LineInfo> later = BuyAgain::factsAt(1, *t.path, t).line;
  ASSERT_TRUE(later);
  EXPECT_EQ(later->count, 66);
  EXPECT_TRUE(later->atLeast);
  EXPECT_FALSE(later->soldNear);
  EXPECT_EQ(BuyAgain::factsAt(2, *t.path, t).line->count, 67);

  t.lineAtEntry.reset();
  EXPECT_FALSE(BuyAgain::factsAt(1, *t.path, t).line);
}

TEST(BuyAgain, ViolationsSellAtTheFirstBlockedSampleAfterTheFirstMinute) {
  const Calendar utc = Calendar::utc();
  // At 60 s exactly the sample is passed over though it would block; at 61 s it blocks.
  EXPECT_EQ(BuyAgain::violations(heldTrip(kHour, {{0, 0}, {60, -0.5}, {120, -0.1}}), {kCapRule}, utc), std::nullopt);
  EXPECT_EQ(BuyAgain::violations(heldTrip(kHour, {{0, 0}, {61, -0.5}, {120, -0.6}}), {kCapRule}, utc),
            (Effect{Replay::ExitAt{-0.5, kOpen + 61}}));
  // A cap of exactly the minimum does not block; the first sample under it does.
  EXPECT_EQ(BuyAgain::violations(heldTrip(kHour, {{0, 0}, {120, -0.4}, {180, -0.45}}), {kCapRule}, utc),
            (Effect{Replay::ExitAt{-0.45, kOpen + 180}}));
  // A sample at the close ends the walk; one before it still counts.
  EXPECT_EQ(BuyAgain::violations(heldTrip(600, {{0, 0}, {120, 0}, {600, -0.5}}), {kCapRule}, utc), std::nullopt);
  EXPECT_EQ(BuyAgain::violations(heldTrip(601, {{0, 0}, {120, 0}, {600, -0.5}}), {kCapRule}, utc),
            (Effect{Replay::ExitAt{-0.5, kOpen + 600}}));
  // A trade held a minute or less is never sold.
  EXPECT_EQ(BuyAgain::violations(heldTrip(60, {{0, -0.5}, {30, -0.5}, {60, -0.5}}), {kCapRule}, utc), std::nullopt);
  // A written entry rule blocks as the built-in one does.
  EXPECT_EQ(BuyAgain::violations(heldTrip(kHour, {{0, 0}, {120, -0.3}, {180, -0.5}}),
                                 {written("rule Small when buy and token.cap < $60k then skip")}, utc),
            (Effect{Replay::ExitAt{-0.5, kOpen + 180}}));
  // Any one rule of the setting blocks.
  EXPECT_EQ(BuyAgain::violations(heldTrip(kHour, {{0, 0}, {120, -0.5}}),
                                 {RuleSpec{RuleSpec::TokenAge{kHour}}, kCapRule}, utc),
            (Effect{Replay::ExitAt{-0.5, kOpen + 120}}));
}

/// The walk as the facts of every sample would be rebuilt from the trip: what `violations`
/// must agree with while it rewrites one set of facts along the path.
std::optional<Effect> walkRebuildingFacts(const RoundTrip& trip, const std::vector<RuleSpec>& rules,
                                          const Calendar& calendar) {
  if (!trip.closedAt || !trip.path || trip.basisFromTransfer || rules.empty()) return std::nullopt;
  const std::vector<AdoptedRule> adopted = BuyAgain::adopted(rules);
  const PricePath& path = *trip.path;
  for (std::size_t i = 0; i < path.samples.size() && i < path.returns.size(); ++i) {
    const Date time = path.samples[i].time;
    if (time <= trip.openedAt + 60) continue;
    if (time >= *trip.closedAt) return std::nullopt;
    const TokenFacts facts = BuyAgain::factsAt(i, path, trip);
    for (const AdoptedRule& rule : adopted)
      if (PreTrade::refuses(rule, time, calendar, facts)) return Replay::ExitAt{path.returns[i], time};
  }
  return std::nullopt;
}

TEST(BuyAgain, TheWalkReadsEachSamplesFactsAfreshAsIfRebuilt) {
  const Calendar utc = Calendar::utc();
  // The run-up is known only in the first day, so a rise after it blocks nothing: a
  // week-ago price kept from an earlier sample would sell at 1d + 1h.
  RoundTrip lateRise = heldTrip(3 * kDay, {{0, 0}, {kHour, 0.2}, {kDay + kHour, 0.9}, {2 * kDay, 0.95}});
  lateRise.runUpBeforeEntry = 0;
  const RuleSpec runUp{RuleSpec::EntryFilter{0.5}};
  EXPECT_EQ(BuyAgain::violations(lateRise, {runUp}, utc), std::nullopt);
  RoundTrip earlyRise = lateRise;
  earlyRise.path = pathOf(kOpen, {{0, 0}, {kHour, 0.6}});
  EXPECT_EQ(BuyAgain::violations(earlyRise, {runUp}, utc), (Effect{Replay::ExitAt{0.6, kOpen + kHour}}));

  // The place in line grows with the tape's swaps sample by sample.
  RoundTrip inLine = heldTrip(kDay, {{0, 0}, {kHour, 0}, {2 * kHour, 0}, {3 * kHour, 0}});
  inLine.lineAtEntry = 90;
  PoolTape tape;
  for (int i = 1; i <= 15; ++i) tape.swaps.push_back(PoolSwap{.time = kOpen + kHour + i * 100.0});
  inLine.tape = tape;
  const RuleSpec line{RuleSpec::LineLimit{100}};
  EXPECT_EQ(BuyAgain::violations(inLine, {line}, utc), (Effect{Replay::ExitAt{0, kOpen + 2 * kHour}}));

  RoundTrip noFacts = heldTrip(kDay, {{0, 0}, {kHour, -0.9}, {2 * kHour, 2}});
  noFacts.marketCapAtEntry.reset();
  noFacts.symbol.clear();
  RoundTrip young = heldTrip(kDay, {{0, 0}, {30, -0.5}, {61, 0.1}, {kHour, -0.5}});
  young.tokenAgeAtEntry = 10;
  RoundTrip zeroEntry = heldTrip(kDay, {{0, -1}, {kHour, -0.9}, {2 * kHour, 0}});
  // A long tape whose swaps come ever further apart, one of them exactly at a sample: the
  // line crosses its limit only many samples on, each a different number of swaps later.
  std::vector<std::pair<double, double>> everyTenMinutes;
  for (int k = 0; k <= 48; ++k) everyTenMinutes.emplace_back(k * 600.0, 0);
  RoundTrip longTape = heldTrip(kDay, everyTenMinutes);
  longTape.lineAtEntry = 10;
  PoolTape spread;
  for (int i = 0; i <= 170; ++i) spread.swaps.push_back(PoolSwap{.time = kOpen + i * i});  // i = 60 at an hour
  longTape.tape = spread;
  const std::vector<RoundTrip> trips = {lateRise, earlyRise, inLine,    noFacts, young,
                                        zeroEntry, longTape, heldTrip(kHour, {{0, 0}, {120, -0.5}})};
  const std::vector<std::vector<RuleSpec>> settings = {
      {runUp}, {line}, {kCapRule}, {RuleSpec{RuleSpec::TokenAge{kHour}}}, {runUp, line, kCapRule},
      {written("rule Small when buy and (token.cap < $60k or token.runup >= 50%) then skip")},
      // Limits just within and just past what the whole tape can add to the place at entry,
      // one passed at entry, and a larger limit that the least one reaches first.
      {RuleSpec{RuleSpec::LineLimit{105}}}, {RuleSpec{RuleSpec::LineLimit{106}}}, {RuleSpec{RuleSpec::LineLimit{180}}},
      {RuleSpec{RuleSpec::LineLimit{181}}}, {RuleSpec{RuleSpec::LineLimit{40}}}, {RuleSpec{RuleSpec::LineLimit{150}}, line}};
  for (std::size_t t = 0; t < trips.size(); ++t)
    for (std::size_t r = 0; r < settings.size(); ++r)
      EXPECT_EQ(BuyAgain::violations(trips[t], settings[r], utc), walkRebuildingFacts(trips[t], settings[r], utc))
          << "trip " << t << ", setting " << r;
}

TEST(BuyAgain, ALargerLineLimitStillRefusesWhileTheLeastSitsOutItsTest) {
  // 90 in line at entry, 15 swaps in the second hour: 105 by the sample at two hours.
  RoundTrip inLine = heldTrip(kDay, {{0, 0}, {kHour, 0}, {2 * kHour, 0}, {3 * kHour, 0}});
  inLine.lineAtEntry = 90;
  PoolTape tape;
  for (int i = 1; i <= 15; ++i) tape.swaps.push_back(PoolSwap{.time = kOpen + kHour + i * 100.0});
  inLine.tape = tape;
  AdoptedRule tested = adoptedRule("least", RuleSpec{RuleSpec::LineLimit{95}});
  tested.experiment = Experiment{kOpen, {false, true}, 1};  // off on the trip's first day
  const std::vector<AdoptedRule> rules = {tested, adoptedRule("larger", RuleSpec{RuleSpec::LineLimit{100}})};
  EXPECT_EQ(BuyAgain::violationsOf(inLine, rules, Calendar::utc()), (Effect{Replay::ExitAt{0, kOpen + 2 * kHour}}));
}

TEST(BuyAgain, AnAgeRuleThatLetTheTokenThroughIsAskedAgainOnlyUnderATest) {
  // A token a day old at entry, falling to a cap under the limit at three hours.
  RoundTrip trip = heldTrip(3 * kDay, {{0, 0}, {kHour, 0}, {2 * kHour, 0}, {3 * kHour, -0.5}, {kDay + kHour, 0}});
  trip.tokenAgeAtEntry = kDay;
  // An age rule it passes from the first sample on leaves the cap rule beside it to sell.
  const std::vector<AdoptedRule> passed = {adoptedRule("age", RuleSpec{RuleSpec::TokenAge{kHour}}),
                                           adoptedRule("cap", kCapRule)};
  EXPECT_EQ(BuyAgain::violationsOf(trip, passed, Calendar::utc()), (Effect{Replay::ExitAt{-0.5, kOpen + 3 * kHour}}));
  // Under a test that sits out the first day, a rule the token is still too young for on
  // the second refuses there, though it let the token through all the first day.
  trip.path = pathOf(kOpen, {{0, 0}, {kHour, 0}, {kDay + kHour, 0.2}});
  AdoptedRule tested = adoptedRule("age", RuleSpec{RuleSpec::TokenAge{3 * kDay}});
  tested.experiment = Experiment{kOpen, {false, true}, 1};
  EXPECT_EQ(BuyAgain::violationsOf(trip, {tested}, Calendar::utc()), (Effect{Replay::ExitAt{0.2, kOpen + kDay + kHour}}));
}

TEST(BuyAgain, ViolationsNeedAClosedOwnBuyWithAPathAndRules) {
  const Calendar utc = Calendar::utc();
  const RoundTrip blocked = heldTrip(kHour, {{0, 0}, {120, -0.5}});
  ASSERT_TRUE(BuyAgain::violations(blocked, {kCapRule}, utc));

  RoundTrip open = blocked;
  open.closedAt.reset();
  RoundTrip transferred = blocked;
  transferred.basisFromTransfer = true;
  RoundTrip noPath = blocked;
  noPath.path.reset();
  EXPECT_FALSE(BuyAgain::violations(open, {kCapRule}, utc));
  EXPECT_FALSE(BuyAgain::violations(transferred, {kCapRule}, utc));
  EXPECT_FALSE(BuyAgain::violations(noPath, {kCapRule}, utc));
  EXPECT_FALSE(BuyAgain::violations(blocked, {}, utc));
  // A fact the trip did not record leaves the rule unable to say no.
  RoundTrip noCap = blocked;
  noCap.marketCapAtEntry.reset();
  EXPECT_FALSE(BuyAgain::violations(noCap, {kCapRule}, utc));
}

TEST(BuyAgain, TheCheckerPairsEveryCountedTripWithItsEffect) {
  const RoundTrip a = heldTrip(kHour, {{0, 0}, {120, -0.5}}, kOpen, "a");
  const RoundTrip b = heldTrip(kHour, {{0, 0}, {120, 0.2}}, kOpen + kHour, "b");
  const RoundTrip c = heldTrip(kHour, {{0, 0}, {300, 0.1}, {600, -0.7}}, kOpen - kHour, "c");
  RoundTrip open = heldTrip(kHour, {{0, 0}, {120, -0.5}}, kOpen, "open");
  open.closedAt.reset();
  const RuleSpec spec{RuleSpec::BuyAgain{{kCapRule}}};

  const RuleSpec::Violations found = RuleChecker::violations(spec, std::vector<RoundTrip>{a, b, c, open}, Calendar::utc(), kOpen + kDay);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].first.asset.address, "c");  // by opening time
  EXPECT_EQ(found[0].second, (Effect{Replay::ExitAt{-0.7, kOpen - kHour + 600}}));
  EXPECT_EQ(found[1].first.asset.address, "a");
  EXPECT_EQ(found[1].second, (Effect{Replay::ExitAt{-0.5, kOpen + 120}}));

  const std::optional<Replay> replay = RuleChecker::replay(spec, std::vector<RoundTrip>{a, b, c, open}, Calendar::utc(), kOpen + kDay);
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->effects.size(), 2u);
  EXPECT_TRUE(replay->effects.contains(a.id()));
  EXPECT_TRUE(RuleChecker::violations(RuleSpec{RuleSpec::BuyAgain{}}, std::vector<RoundTrip>{a, b, c}, Calendar::utc(), kOpen).empty());
}

TEST(BuyAgain, HitsOfAListAreEachTripsViolations) {
  // Trips of every shape the walk meets, in lists of every length up to well past how far
  // ahead it reads: blocked and not, open, without a path, with an empty tape and a full one.
  const Calendar utc = Calendar::utc();
  std::vector<RoundTrip> shapes;
  shapes.push_back(heldTrip(kHour, {{0, 0}, {120, -0.5}}, kOpen, "a"));
  shapes.push_back(heldTrip(kHour, {{0, 0}, {120, 0.2}}, kOpen + kHour, "b"));
  shapes.push_back(heldTrip(kHour, {{0, 0}, {120, -0.5}}, kOpen, "open"));
  shapes.back().closedAt.reset();
  shapes.push_back(heldTrip(kHour, {{0, 0}, {120, -0.5}}, kOpen, "pathless"));
  shapes.back().path.reset();
  shapes.push_back(heldTrip(kHour, {{0, 0}, {120, 0.1}, {600, 0.1}}, kOpen, "emptyTape"));
  shapes.back().lineAtEntry = 5;
  shapes.back().tape = PoolTape{};
  shapes.push_back(heldTrip(kHour, {{0, 0}, {120, 0.1}, {600, 0.1}}, kOpen, "tape"));
  shapes.back().lineAtEntry = 5;
  PoolTape tape;
  for (int i = 0; i < 40; ++i) tape.swaps.push_back(PoolSwap{.time = kOpen - 60 + i * 15.0});
  shapes.back().tape = tape;
  const std::vector<AdoptedRule> rules = BuyAgain::adopted({kCapRule, RuleSpec{RuleSpec::LineLimit{20}}});

  for (std::size_t length = 0; length <= 13; ++length) {
    SCOPED_TRACE(length);
    std::vector<RoundTrip> trips;
    for (std::size_t i = 0; i < length; ++i) trips.push_back(shapes[(i * 5) % shapes.size()]);
    RuleHits each;
    for (const RoundTrip& trip : trips)
      if (auto effect = BuyAgain::violationsOf(trip, rules, utc)) each.emplace_back(&trip, *effect);
    EXPECT_EQ(BuyAgain::hitsOf(trips, rules, utc), each);
    if (length >= shapes.size()) {
      EXPECT_FALSE(each.empty());
      EXPECT_LT(each.size(), length);
    }
  }
}

TEST(BuyAgain, CheckListsTheRefusingLinesOfTheOpenPositionsEntryRules) {
  RoundTrip position = heldTrip(kHour, {{0, 0}});
  position.closedAt.reset();
  TokenFacts facts;
  facts.asset = position.asset;
  facts.symbol = "TOK";
  facts.firstTraded = kOpen - 10 * 60;  // ten minutes old
  facts.marketCap = 40'000;
  facts.line = LineInfo{30, false, std::nullopt};
  const std::vector<AdoptedRule> adopted = {
      adoptedRule("line", RuleSpec{RuleSpec::LineLimit{100}}),                   // ok
      adoptedRule("cap", kCapRule),                                              // no
      adoptedRule("runup", RuleSpec{RuleSpec::EntryFilter{0.5}}),                // unknown: no prices
      adoptedRule("cooldown", RuleSpec{RuleSpec::Cooldown{kHour}}),              // no entry rule
      adoptedRule("age-solana", RuleSpec{RuleSpec::TokenAge{kHour}}, Network::solana()),  // elsewhere
      adoptedRule("age", RuleSpec{RuleSpec::TokenAge{kHour}}),                  // no
      adoptedRule("tiny", written("rule Tiny when buy and token.cap < $10k then skip")),  // ok
      adoptedRule("young", written("rule Young when buy and token.age < 1h then skip")),  // no
  };
  const std::vector<PreTradeCheck::Line> lines = BuyAgain::check(position, facts, adopted, kOpen, Calendar::utc());
  EXPECT_EQ(idsOf(lines), (std::vector<std::string>{"cap", "age", "young"}));
  for (const auto& line : lines) EXPECT_EQ(line.state.kind, State::no) << line.id();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].text.find("TOK"), std::string::npos) << lines[0].text;

  RoundTrip closed = position;
  closed.closedAt = kOpen + kHour;
  EXPECT_TRUE(BuyAgain::check(closed, facts, adopted, kOpen, Calendar::utc()).empty());
  EXPECT_TRUE(BuyAgain::check(position, facts, {adopted[3]}, kOpen, Calendar::utc()).empty());
}

TEST(BuyAgain, CheckCountsTheDaysOfARuleUnderTestInTheGivenCalendar) {
  // A token-age rule under test, off on its first day (UTC) and on the next.
  AdoptedRule tested = adoptedRule("age", RuleSpec{RuleSpec::TokenAge{kHour}});
  tested.experiment = Experiment{kOpen, {false, true}, 1};
  RoundTrip position = heldTrip(kHour, {{0, 0}});
  position.closedAt.reset();
  // A token ten minutes old at the moment asked: the rule refuses it whenever it is on.
  const auto youngAt = [&position](Date now) {
    TokenFacts facts;
    facts.asset = position.asset;
    facts.firstTraded = now - 600;
    return facts;
  };
  const Date lateOnDayOne = kOpen + 23 * kHour;  // 23:00 UTC; already the next day east of UTC+1
  const Date onDayTwo = kOpen + kDay + kHour;

  std::vector<std::vector<std::string>> seen;
  for (const char* zone : {"UTC", "Pacific/Kiritimati"}) {
    const HostZone host(zone);
    ASSERT_EQ(Calendar::current().hour(kOpen), std::string(zone) == "UTC" ? 0 : 14);  // the host's zone took
    for (Date now : {lateOnDayOne, onDayTwo})
      seen.push_back(idsOf(BuyAgain::check(position, youngAt(now), {tested}, now, Calendar::utc())));
  }
  const std::vector<std::string> none;
  const std::vector<std::string> age{"age"};
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{none, age, none, age}));
}

TEST(BuyAgain, ViolationsDoNotDependOnTheHostsTimeZone) {
  // A setting may hold a written rule that also reads the hour: "no small caps in the
  // evening" sells the evening trades only, evenings counted in the caller's calendar.
  const std::vector<RuleSpec> rules{written("rule Evening when buy and token.cap < $60k and hour >= 18 then skip")};
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 8; ++i) trips.push_back(heldTrip(kHour, {{0, 0}, {120, -0.5}}, kOpen + i * 3 * kHour));

  std::vector<std::vector<std::optional<Effect>>> seen;
  for (const char* zone : {"America/Los_Angeles", "Asia/Kolkata"}) {
    const HostZone host(zone);
    std::vector<std::optional<Effect>> effects;
    for (const RoundTrip& trip : trips) effects.push_back(BuyAgain::violations(trip, rules, Calendar::utc()));
    seen.push_back(effects);
  }
  // Only the trades opened at 18:00 and 21:00 UTC are sold.
  std::vector<std::optional<Effect>> expected(8);
  expected[6] = Effect{Replay::ExitAt{-0.5, kOpen + 18 * kHour + 120}};
  expected[7] = Effect{Replay::ExitAt{-0.5, kOpen + 21 * kHour + 120}};
  EXPECT_EQ(seen[0], expected);
  EXPECT_EQ(seen[1], expected);
}

// The walk decides at every sample without writing sentences; its answer is the line's.
TEST(BuyAgain, TheWordlessDecisionIsTheLinesState) {
  const Calendar utc = Calendar::utc();
  const Date now = kOpen + kDay;
  std::vector<TokenFacts> tokens(4);
  for (TokenFacts& facts : tokens) {
    facts.asset = AssetID{Network::base(), "tok"};
    facts.symbol = "TOK";
  }
  // Young, small, late and run up; old, large, early and flat; each fact at its bound; and
  // nothing known.
  tokens[0].firstTraded = now - 600, tokens[0].marketCap = 10'000, tokens[0].line = LineInfo{60, true, {}};
  tokens[0].price = 3, tokens[0].weekAgo = 1;
  tokens[1].firstTraded = now - 30 * kDay, tokens[1].marketCap = 5e6, tokens[1].line = LineInfo{10, false, {}};
  tokens[1].price = 1, tokens[1].weekAgo = 1;
  tokens[2].firstTraded = now - kDay, tokens[2].marketCap = 60'000, tokens[2].line = LineInfo{49, true, {}};
  tokens[2].price = 1.5, tokens[2].weekAgo = 1;
  AdoptedRule offDay = adoptedRule("off", RuleSpec{RuleSpec::TokenAge{7 * kDay}});
  offDay.experiment = Experiment{now - kDay, {true, false}, 1};
  const std::vector<AdoptedRule> rules{adoptedRule("age", RuleSpec{RuleSpec::TokenAge{kDay}}),
                                       adoptedRule("cap", kCapRule),
                                       adoptedRule("line", RuleSpec{RuleSpec::LineLimit{50}}),
                                       adoptedRule("runup", RuleSpec{RuleSpec::EntryFilter{0.5}}),
                                       adoptedRule("written", written("rule W when buy and token.age < 2h then skip")),
                                       offDay};
  int refusals = 0;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    for (const AdoptedRule& rule : rules) {
      const auto line = PreTrade::factLine(rule, now, utc, {}, std::nullopt, tokens[t], "TOK");
      ASSERT_TRUE(line.has_value()) << rule.id;
      const bool no = line->state.kind == State::no;
      EXPECT_EQ(PreTrade::refuses(rule, now, utc, tokens[t]), no) << "token " << t << ", " << rule.id;
      refusals += no;
    }
  }
  // Token 0 by the age, cap, line, run-up and written rules (never on the off day); token 2
  // by its run-up exactly at the limit.
  EXPECT_EQ(refusals, 6);
}

}  // namespace buy_again_tests
}  // namespace
}  // namespace qx
