// The gate's decision on a swap or funding request from the browser: what passes because it
// cannot be read, the holds while a stop runs, the funding pages, the check of a buy with
// its amended facts, and the thesis requirement.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AppGroup/Gate.h"
#include "AppGroup/Snapshot.h"
#include "BrowserRequestFakes.h"
#include "Foundation/Calendar.h"
#include "Foundation/Moment.h"
#include "PreTrade/OverrideSlots.h"
#include "Records/RuleProgram.h"
#include "Standings/TripFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace gate_tests {

namespace fs = std::filesystem;
using namespace browser_request_fakes;
using test::TempDir;

// Dates here are counted in seconds, so adding multiples of this to a Date moves it by whole
// hours.
constexpr Date kHour = 3'600;
constexpr Date kDay = kNow - 16 * kHour;  // 2024-11-18 00:00 UTC, a Monday
const Calendar kUTC = Calendar::utc();
const std::string kEvm = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
const std::string kCouldntTell = "Vornacle couldn't tell if this request is a buy or a sell.";
const std::string kFunds = "This request sends funds to the trading app's wallet.";

// This page names a token but not a side, so the gate must look at the trips, the wallet's family
// and the resolver before it treats a visit as a buy. The unknown swap names no token at all, and
// the Base page gives both the chain and the token bought.
const std::string kMintPage = "https://pump.fun/coin/" + std::string(kMint);
const std::string kUnknownSwap = "https://app.uniswap.org/swap";
const std::string kBaseBuy = "https://app.uniswap.org/swap?chain=base&outputCurrency=" + kEvm;
// The address carries the same mint as the token page, yet the gate answers it as a funding page,
// with the reload wait or the stop instead of the check of a buy.
const std::string kTerminal = "https://axiom.trade/meme/" + std::string(kMint);

// The list given replaces the age rule that readSnapshot has by default, so a plain gated() has no
// rules at all. A hold then comes from what the test itself adds, such as a stop or a thesis
// floor.
Snapshot gated(std::vector<AdoptedRule> rules = {}) {
  Snapshot snapshot = readSnapshot(std::move(rules));
  snapshot.gate = true;
  return snapshot;
}

// Leaving out usd means that the size is unknown, which is not the same as zero: the thesis test
// expects it to count as the floor.
GateRequest readRequest(OrderIntent::Side side, AssetID asset, std::optional<double> usd = std::nullopt) {
  GateRequest request;
  request.side = side;
  request.asset = std::move(asset);
  request.usd = usd;
  return request;
}

// An aggregate filled by position, so a case can stop after the last member it cares about. The
// order matters: time, request, family, group and seen follow the snapshot. Without a group the
// gate has no folder in which to count or record tries.
struct Ask {
  std::string url;
  std::optional<Snapshot> snapshot;
  Date now = kNow;
  std::optional<GateRequest> request{};
  std::optional<std::string> family{};
  std::optional<fs::path> group{};
  std::map<std::string, Origin> seen{};
};

// Takes the review from the caller so that its counters and kept arguments can be read after the
// decision. The resolvers point back into that review, which must therefore outlive the call. The
// links lookup is given the snapshot's sellers here, because Gate::decide passes it only the
// token.
Gate::Decision decided(FakeReview& review, const Ask& ask) {
  const auto resolvers = review.resolvers();
  const Gate::Links links = [&](const AssetID& token) {
    return resolvers.links(token, ask.snapshot ? ask.snapshot->sellers : std::nullopt);
  };
  return Gate::decide(ask.url, ask.family, ask.snapshot, ask.request, ask.now, kUTC, ask.group, ask.seen, links,
                      resolvers.resolve, resolvers.facts);
}

// For cases where only the decision matters: the fresh review has empty facts, no link count and
// no token for a pool.
Gate::Decision decided(const Ask& ask) {
  FakeReview review;
  return decided(review, ask);
}

// Builds the title with the same Standings::moment and the time of asking, so the tests pin which
// end is named and not how a moment is written.
std::string dontTradeUntil(Date until, Date now) { return "Don't trade until " + Standings::moment(until, now, kUTC) + "."; }

class Gates : public ::testing::Test {
 protected:
  // Held as a member so that the locale is set before each test body and released after it; the
  // titles and lines compared here contain written times.
  test::LocaleScope locale_{"en_US"};
};

// Most cases keep a running stop, which would hold a swap if the gate got that far. The zero count
// of lookups shows that each pass is decided from the URL, the request and the snapshot alone.
TEST_F(Gates, PassesWhatItCannotReadAndAskNoOne) {
  Snapshot stopped = gated();
  stopped.manualStop = ManualStop{kNow - kHour, kNow + kHour};
  // Copied from the stopped snapshot, so the pass can only come from the gate being off, not from
  // a lack of anything to hold for.
  Snapshot off = stopped;
  off.gate = false;
  Snapshot unread = stopped;
  unread.readAt.reset();
  const struct {
    const char* name;
    Ask ask;
  } cases[] = {
      {"no snapshot", {kBaseBuy, std::nullopt}},
      {"the gate off, even during a stop", {kUnknownSwap, off}},
      {"the gate setting absent", {kUnknownSwap, [&] { Snapshot s = stopped; s.gate.reset(); return s; }()}},
      {"never read", {kUnknownSwap, unread}},
      {"no URL", {"swap now", stopped}},
      {"no host", {"file:///swap", stopped}},
      {"a request read as a sell, during a stop", {kBaseBuy, stopped, kNow, readRequest(OrderIntent::Side::sell, mintToken())}},
      {"a page naming a sell, during a stop", {"https://jup.ag/swap/" + std::string(kMint) + "-USDC", stopped}},
      {"a site on neither list, during a stop", {"https://example.com/swap", stopped}},
      {"an unknown swap with no stop", {kUnknownSwap, gated()}},
      {"a funding page with no rule and no stop", {kTerminal, gated()}},
  };
  for (const auto& c : cases) {
    // A new review for each case keeps a lookup made in one from being counted in the next.
    FakeReview review;
    EXPECT_EQ(decided(review, c.ask), Gate::Decision::pass()) << c.name;
    EXPECT_EQ(review.calls(), 0) << c.name;
  }
}

TEST_F(Gates, AnUnreadableRequestIsHeldUntilTheLaterOfTheStops) {
  const Date five = kDay + 17 * kHour;
  const Date eight = kDay + 20 * kHour;
  const Date nine = kDay + 21 * kHour;
  // The rules stop trading from 16:00 to 20:00; asked at 17:00.
  const auto stoppedUntilEight = [](std::optional<ManualStop> manual) {
    Snapshot snapshot = gated({adoptedRule("hours", RuleSpec::TradingHours{4})});
    snapshot.manualStop = manual;
    return snapshot;
  };
  // With the trader's stop 09:00–18:00 the rules' stop is the later.
  const Gate::Decision held = decided({kUnknownSwap, stoppedUntilEight(ManualStop{kDay + 9 * kHour, kDay + 18 * kHour}), five});
  // The rule stays empty although a rule's hours supply the end: a request that can't be read is
  // held by the stop as a whole, and no single rule is named.
  EXPECT_EQ(held, Gate::Decision(true, dontTradeUntil(eight, five), {kCouldntTell}, std::nullopt, eight));
  EXPECT_TRUE(held.title.starts_with("Don't trade until "));
  // A stop until 21:00 outlasts it; one that has not begun does not count.
  EXPECT_EQ(decided({kUnknownSwap, stoppedUntilEight(ManualStop{kDay + 9 * kHour, nine}), five}).until, nine);
  // At 17:00 a stop from 18:00 to 21:00 lies wholly ahead, so the answer is still 20:00. Taking
  // the latest end without looking at the start would give 21:00.
  EXPECT_EQ(decided({kUnknownSwap, stoppedUntilEight(ManualStop{kDay + 18 * kHour, nine}), five}).until, eight);
  // A wait of the rules holds as a stop does: a loss at 07:30 and a 12.5-hour cooldown.
  Snapshot waiting = gated({adoptedRule("cool", RuleSpec::Cooldown{12.5 * kHour})});
  // The trip opens at 07:00 and lasts 1,800 seconds, so it closes at 07:30; 12.5 hours later is
  // 20:00. The question is asked at 10:00, well inside that wait.
  waiting.trips = {TripRecord(test::closedTrip(kDay + 7 * kHour, -50, 1'800))};
  EXPECT_EQ(decided({kUnknownSwap, waiting, kDay + 10 * kHour}).until, eight);
}

TEST_F(Gates, APageOfAHeldTokenCannotBeToldFromASell) {
  Snapshot snapshot = gated();
  RoundTrip open = test::openTrip(kNow - kHour);
  // The fixture's own asset is replaced so that the open trip is in the very token the page names;
  // that match is what makes the visit ambiguous.
  open.asset = mintToken();
  snapshot.trips = {TripRecord(open)};
  FakeReview review;
  // With no stop running, ambiguity passes. One resolve and no facts show that the gate learned
  // the token, found it held and went no further.
  EXPECT_EQ(decided(review, {kMintPage, snapshot}), Gate::Decision::pass());
  EXPECT_EQ(review.resolveCalls, 1);
  EXPECT_EQ(review.factsCalls, 0) << "not checked as a buy";

  snapshot.manualStop = ManualStop{kNow - kHour, kNow + kHour};
  EXPECT_EQ(decided({kMintPage, snapshot}).lines, std::vector<std::string>{kCouldntTell});

  // Held only in closed trips: checked as a buy (and held by the stop through the check).
  RoundTrip closed = test::closedTrip(kNow - 2 * kHour, 10);
  closed.asset = mintToken();
  // Replaces the whole list, so the open trip is gone, while the stop set above still runs. The
  // hold that follows must come out of the check, which is why its lines have to differ from the
  // "couldn't tell" text.
  snapshot.trips = {TripRecord(closed)};
  FakeReview checked;
  const Gate::Decision decision = decided(checked, {kMintPage, snapshot});
  EXPECT_EQ(checked.factsCalls, 1);
  EXPECT_TRUE(decision.hold);
  EXPECT_NE(decision.lines, std::vector<std::string>{kCouldntTell});

  // A page whose token cannot be resolved cannot be told either.
  FakeReview unresolved;
  // The link is not a token by itself and the fake has no pool token, so resolving gives nothing.
  // The stop then holds the request without any facts being read.
  EXPECT_EQ(decided(unresolved, {"https://dexscreener.com/solana/" + std::string(kMint), snapshot}).lines,
            std::vector<std::string>{kCouldntTell});
  EXPECT_EQ(unresolved.factsCalls, 0);
}

TEST_F(Gates, AWalletOfAnotherFamilyThanTheTokenCannotBeTold) {
  Snapshot snapshot = gated();
  // With a stop running, every row is held, whether it is understood or not. The lines and the
  // number of facts lookups are what tell the two paths apart.
  snapshot.manualStop = ManualStop{kNow - kHour, kNow + kHour};
  const struct {
    const char* name;
    std::string url;
    std::optional<std::string> family;
    bool told;
  } cases[] = {
      {"solana wallet, Base token", kBaseBuy, "solana", false},
      {"evm wallet, Solana token", kMintPage, "evm", false},
      {"solana wallet, Solana token", kMintPage, "solana", true},
      {"evm wallet, Base token", kBaseBuy, "evm", true},
      {"no family", kBaseBuy, std::nullopt, true},
  };
  for (const auto& c : cases) {
    FakeReview review;
    const Gate::Decision decision = decided(review, {c.url, snapshot, kNow, std::nullopt, c.family});
    EXPECT_TRUE(decision.hold) << c.name;
    // Both sides are booleans: the "couldn't tell" line must appear exactly when the row says the
    // request can't be told.
    EXPECT_EQ(decision.lines == std::vector<std::string>{kCouldntTell}, !c.told) << c.name;
    EXPECT_EQ(review.factsCalls, c.told ? 1 : 0) << c.name;
  }
}

TEST_F(Gates, FundingPagesAnswerTheReloadWaitThenTheStop) {
  const ManualStop stop{kNow - 2 * kHour, kNow + 6 * kHour};
  const AdoptedRule reload = adoptedRule("reload", RuleSpec::ReloadWait{24 * kHour, 200});
  Snapshot snapshot = gated({adoptedRule("age", RuleSpec::TokenAge{86'400}), reload});
  snapshot.manualStop = stop;
  // The expected line comes from Standings itself, given the same stop and time, so the test
  // checks that the gate hands on the rule's standing without fixing its wording.
  const Standing standing = Standings::standing(reload, {}, kUTC, kNow, stop);
  ASSERT_TRUE(std::holds_alternative<Standing::Caution>(standing.state));
  // The reload rule wins over the stop, which also runs: the answer names the rule and carries no
  // end, though the stop would end in six hours.
  EXPECT_EQ(decided({kTerminal, snapshot}), Gate::Decision(true, "Don't add funds right now.", {standing.line}, "reload"));
  // A terminal's sub-domain is a funding page too.
  EXPECT_EQ(decided({"https://photon-sol.tinyastro.io/en/lp/x", snapshot}).rule, "reload");

  // Without such a rule the stop holds it.
  snapshot.adopted = {adoptedRule("age", RuleSpec::TokenAge{86'400})};
  EXPECT_EQ(decided({kTerminal, snapshot}),
            Gate::Decision(true, dontTradeUntil(stop.until, kNow), {kFunds}, std::nullopt, stop.until));

  // A written deposit rule counts with one comparison, not with two joined by "and".
  const auto written = [](std::string id, std::string_view text) {
    return adoptedRule(std::move(id), RuleSpec{RuleProgram::read(text)});
  };
  // The rule with two comparisons is put first on purpose. If it counted, its id would be the
  // answer, so getting "one" shows that it was passed over.
  snapshot.adopted = {written("two", "rule Two when deposit and since.stop < 24h and since.stop < 48h then block"),
                      written("one", "rule One when deposit and since.stop < 24h then block")};
  EXPECT_EQ(decided({kTerminal, snapshot}).rule, "one");
  // Removes the last rule, "one". Only the joined rule remains, and the page falls back to the
  // stop's own line about funds.
  snapshot.adopted.pop_back();
  EXPECT_EQ(decided({kTerminal, snapshot}).lines, std::vector<std::string>{kFunds});
}

TEST_F(Gates, AHeldBuyShowsTheBlockingLinesInTheChecksOrder) {
  // Two cooldowns wait, the age rule is fine: both waits, labelled, the first one's id.
  Snapshot snapshot = gated({adoptedRule("age", RuleSpec::TokenAge{86'400}),
                             adoptedRule("long", RuleSpec::Cooldown{6 * kHour}),
                             adoptedRule("short", RuleSpec::Cooldown{2 * kHour})});
  // Opened 30 minutes ago and held for 10, the losing trip closed 20 minutes ago, at 15:40. The
  // six-hour cooldown therefore runs until 21:40 and the two-hour one until 17:40.
  snapshot.trips = {TripRecord(test::closedTrip(kNow - 1'800, -50, 600))};
  FakeReview review;
  // Thirty days is far beyond the one day the age rule asks for, so that rule adds no line and
  // exactly two remain.
  review.facts.firstTraded = kNow - 30 * 86'400;
  const Gate::Decision decision = decided(review, {kBaseBuy, snapshot});
  ASSERT_TRUE(decision.hold);
  ASSERT_EQ(decision.lines.size(), 2U);
  EXPECT_TRUE(decision.lines[0].starts_with("Rule long: ")) << decision.lines[0];
  EXPECT_TRUE(decision.lines[1].starts_with("Rule short: ")) << decision.lines[1];
  EXPECT_EQ(decision.rule, "long");
  EXPECT_EQ(decision.until, kNow - 1'200 + 6 * kHour);
  EXPECT_FALSE(decision.thesis);
  EXPECT_FALSE(decision.title.empty());

  // A "no" holds without an end.
  snapshot = gated({adoptedRule("cap", RuleSpec::SizeCap{0, 100})});
  // The request is for $250 against a cap of $100. Waiting doesn't make the order smaller, so
  // there is no end to report.
  const Gate::Decision no = decided({kBaseBuy, snapshot, kNow, readRequest(OrderIntent::Side::buy,
                                                                           AssetID{Network::base(), kEvm}, 250)});
  ASSERT_TRUE(no.hold);
  EXPECT_EQ(no.rule, "cap");
  EXPECT_EQ(no.until, std::nullopt);
}

TEST_F(Gates, TheFactsAreAmendedWithTriesSizeOriginAndLinks) {
  TempDir group;
  const AssetID token = mintToken();
  const std::string tries = "tries";
  // Two tries in the last minute: the third buy breaks a limit of two.
  Snapshot snapshot = gated({adoptedRule("tries", RuleSpec::TryLimit{2})});
  // A try is an empty file whose name holds the network, the mint and the time in milliseconds: 20
  // seconds before kNow becomes 1731945580000. The cast to an integer keeps the name to plain
  // digits.
  for (const Date ago : {20.0, 50.0})
    test::writeFileText(group / tries / ("solana_" + std::string(kMint) + "_" + std::to_string(static_cast<long long>((kNow - ago) * 1000))), "");
  FakeReview review;
  // The group is passed here, so asking also records a try of its own. The two files and this one
  // make three, over the limit of two, and the folder then holds three files.
  EXPECT_EQ(decided(review, {kMintPage, snapshot, kNow, std::nullopt, std::nullopt, group.path()}).rule, "tries");
  const auto count = [&] {
    // directory_iterator throws if the folder is missing, so this may only be called once the
    // tries above have been written.
    return std::distance(fs::directory_iterator(group / tries), fs::directory_iterator());
  };
  EXPECT_EQ(count(), 3);
  // A repeat (no group) adds no try and keeps the count the facts gave.
  review.facts.tries = 0;
  EXPECT_EQ(decided(review, {kMintPage, snapshot, kNow + 1}), Gate::Decision::pass());
  EXPECT_EQ(count(), 3);

  // The origin: where the extension saw the token, else where the snapshot says.
  snapshot = gated({adoptedRule("mute", RuleSpec::SourceMute{"site:muted.example", "Muted"})});
  snapshot.sources = std::map<std::string, Origin>{{token.savedKey(), Origin(Origin::Kind::site, "muted.example")}};
  EXPECT_EQ(decided({kMintPage, snapshot}).rule, "mute");
  // The key is the same as in the snapshot's sources but the site differs. The buy passes although
  // the snapshot still names the muted site, so what was seen replaces the snapshot's origin.
  const std::map<std::string, Origin> seen{{token.savedKey(), Origin(Origin::Kind::site, "friend.example")}};
  EXPECT_EQ(decided({kMintPage, snapshot, kNow, std::nullopt, std::nullopt, std::nullopt, seen}),
            Gate::Decision::pass());
  // What the facts reader said of the origin does not count.
  snapshot.sources.reset();
  FakeReview claimed;
  // The sources are cleared and nothing was seen, so this claim is the only origin left. The pass
  // shows that it is dropped instead of used as a fallback.
  claimed.facts.origin = Origin(Origin::Kind::site, "muted.example");
  EXPECT_EQ(decided(claimed, {kMintPage, snapshot}), Gate::Decision::pass());

  // The size is the request's, for the same token only.
  snapshot = gated({adoptedRule("cap", RuleSpec::SizeCap{0, 100})});
  const AssetID base{Network::base(), kEvm};
  EXPECT_TRUE(decided({kBaseBuy, snapshot, kNow, readRequest(OrderIntent::Side::buy, base, 250)}).hold);
  EXPECT_FALSE(decided({kBaseBuy, snapshot, kNow, readRequest(OrderIntent::Side::buy, base, 50)}).hold);
  FakeReview sized;
  // Over the cap of 100 if it were believed. No request comes with this ask, so the size becomes
  // unknown and the cap has nothing to hold against.
  sized.facts.size = 250;
  EXPECT_FALSE(decided(sized, {kBaseBuy, snapshot}).hold) << "the reader's size is replaced by none";

  // The linked wallets are asked for only when a rule reads them.
  snapshot = gated({adoptedRule("seller", RuleSpec::KnownSeller{2})});
  FakeReview linked;
  linked.linkCount = 3;
  EXPECT_EQ(decided(linked, {kMintPage, snapshot}).rule, "seller");
  EXPECT_EQ(linked.linksCalls, 1);
  FakeReview unlinked;
  // With no rules, the links lookup isn't made at all; the zero below guards against asking for it
  // on every buy.
  EXPECT_EQ(decided(unlinked, {kMintPage, gated()}), Gate::Decision::pass());
  EXPECT_EQ(unlinked.linksCalls, 0);
}

TEST_F(Gates, ABuyFromTheThesisFloorOnNeedsAFreshStamp) {
  const AssetID token = mintToken();
  Snapshot snapshot = gated();
  snapshot.thesisFloor = 500;
  // The whole decision is compared, including the token in its last member, which an ordinary hold
  // leaves empty. There is no end, since a stamp and not time lifts it.
  const Gate::Decision stamp(true, "Stamp a thesis first.",
                             {"In the Vornacle card, press Ctrl+Alt+1–Ctrl+Alt+4 to pick the trade type, and the buy "
                              "goes through."},
                             "thesis", std::nullopt, token);
  // Captures the snapshot by reference and copies it into each Ask, so the changes made to floor
  // and stamps further down take effect in later calls.
  const auto buying = [&](std::optional<double> usd) {
    return Ask{kMintPage, snapshot, kNow, readRequest(OrderIntent::Side::buy, token, usd)};
  };
  EXPECT_EQ(decided(buying(std::nullopt)), stamp) << "an unknown size counts as the floor";
  EXPECT_EQ(decided(buying(499)), Gate::Decision::pass());
  // The floor itself is included: 499 passes and 500 needs a stamp.
  EXPECT_EQ(decided(buying(500)), stamp);
  const struct {
    const char* name;
    Date stampedAt;
    bool passes;
  } stamps[] = {
      {"600 s old", kNow - 600, true},
      {"601 s old", kNow - 601, false},
      {"stamped in the future", kNow + 3'600, true},
  };
  // Every row buys for 900, above the floor, so only the stamp's age decides. An age of 600
  // seconds still counts and 601 doesn't; a stamp an hour ahead has a negative age and counts too.
  for (const auto& s : stamps) {
    snapshot.stamps = std::map<std::string, Date>{{token.savedKey(), s.stampedAt}};
    EXPECT_EQ(decided(buying(900)), s.passes ? Gate::Decision::pass() : stamp) << s.name;
  }
  snapshot.thesisFloor.reset();
  snapshot.stamps.reset();
  EXPECT_EQ(decided(buying(900)), Gate::Decision::pass()) << "no floor, no thesis asked";
}

TEST(GateDecision, AHoldAloneDiffersFromThePassOnlyInHold) {
  const Gate::Decision held(true);
  EXPECT_TRUE(held.title.empty());
  EXPECT_TRUE(held.lines.empty());
  EXPECT_FALSE(held.rule || held.until || held.thesis);
  Gate::Decision passLike = held;
  passLike.hold = false;
  // Once hold is cleared the two are equal, so a pass carries no title, lines, rule, end or
  // thesis. Comparing with pass() elsewhere therefore checks all of these.
  EXPECT_EQ(passLike, Gate::Decision::pass());
  // Equality takes the order of the lines into account, which the tests of held buys rely on.
  EXPECT_NE(Gate::Decision(true, "t", {"a", "b"}), Gate::Decision(true, "t", {"b", "a"}));
}

TEST(Gate, ResolveIntentNamesTheSwapsOrThePagesToken) {
  const Snapshot snapshot = gated();
  FakeReview review;
  // Copies the function out of a temporary set of resolvers. It still counts into review, which
  // has to stay alive as long as it is used.
  const auto resolve = review.resolvers().resolve;
  EXPECT_EQ(Gate::resolveIntent(kBaseBuy, snapshot, resolve), (AssetID{Network::base(), kEvm}));
  EXPECT_EQ(Gate::resolveIntent("https://jup.ag/swap/" + std::string(kMint) + "-SOL", snapshot, resolve), mintToken());
  // Swap addresses name their token in full, so neither call above needed the resolver; the token
  // page below is the first to use it.
  EXPECT_EQ(review.resolveCalls, 0);
  EXPECT_EQ(Gate::resolveIntent(kMintPage, snapshot, resolve), mintToken());
  EXPECT_EQ(review.resolveCalls, 1);
  EXPECT_EQ(Gate::resolveIntent(kUnknownSwap, snapshot, resolve), std::nullopt);
  EXPECT_EQ(Gate::resolveIntent("https://example.com/x", snapshot, resolve), std::nullopt);
  // A bare EVM token page is read on the snapshot's default network.
  EXPECT_EQ(Gate::resolveIntent("https://birdeye.so/unnamed/token/" + kEvm, snapshot, resolve),
            (AssetID{Network::base(), kEvm}));
}

TEST(Gate, OverridesLeftClampAtZero) {
  TempDir group;
  Snapshot snapshot = gated();
  // The pair is what is left and the budget. With no budget set in the snapshot, it is two.
  EXPECT_EQ(Gate::overrides(snapshot, group.path(), kNow, kUTC), (Gate::Overrides{2, 2}));
  const std::string key = *OverrideSlots::weekKey(kNow, kUTC);
  // A used override is a file named by the week's key followed directly by its slot number. Three
  // files against a budget of two would leave -1, which is reported as 0; against five they leave
  // 2.
  for (int slot = 1; slot <= 3; ++slot) test::writeFileText(group / "overrides" / (key + std::to_string(slot)), "");
  EXPECT_EQ(Gate::overrides(snapshot, group.path(), kNow, kUTC), (Gate::Overrides{0, 2}));
  snapshot.overrideBudget = 5;
  EXPECT_EQ(Gate::overrides(snapshot, group.path(), kNow, kUTC), (Gate::Overrides{2, 5}));
  // Without a group no used slots can be counted, so the full budget is left even though the three
  // files still exist.
  EXPECT_EQ(Gate::overrides(snapshot, std::nullopt, kNow, kUTC), (Gate::Overrides{5, 5}));
}

}  // namespace gate_tests
}  // namespace
}  // namespace qx
