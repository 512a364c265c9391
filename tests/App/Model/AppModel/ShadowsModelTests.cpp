// The model's shadow books, drift search, control trades' pull and the figures derived from
// the current review.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "App/ModelHarness.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Week/WeekModel.h"
#include "Reports/EVReport.h"
#include "Sample/Sample.h"

namespace qx::app {
namespace {
namespace shadows_model_tests {

// Rules made here differ only in id and network. No network means the rule covers every network,
// which decides where its regime comes from further down.
AdoptedRule rule(std::string id, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make(std::move(id), RuleSpec{RuleSpec::TimeStop{3600}}, std::move(network), "Time stop", {}, kNow);
}

// Builds on the harness's open trade but replaces its token, so the trade's market follows
// `network`. Every network except Solana, Hyperliquid included, gets the hex address.
RoundTrip tripOn(const Network& network, Date open) {
  RoundTrip trip = openTrip("0xabc");
  trip.asset = AssetID::token(network, network == Network::solana() ? "So11111111111111111111111111111111111111112"
                                                                     : "0x00000000000000000000000000000000000000aa");
  trip.openedAt = open;
  return trip;
}

// A report whose only mark is the regime it carries for the EVM market.
ShadowReport reportMarked(Regime regime) {
  ShadowReport report;
  report.regimes[MarketFamily::evm] = regime;
  return report;
}

class ShadowsModel : public ModelHarness {
 protected:
  // Each call publishes a newly allocated review, so even equal content arrives as a change and
  // can set off the model's follow-up work.
  void withReview(Review review = complete()) {
    publishedOf(*model).review = std::make_shared<const Review>(std::move(review));
  }
};

TEST_F(ShadowsModel, TheNewestShadowRunWinsWhenAnOlderOneEndsLast) {
  Gate first;
  std::atomic<int> calls{0};
  AppSetup made = setup();
  made.makeShadows = [&](const std::vector<AdoptedRule>&, const std::vector<std::pair<std::string, RuleFile>>&,
                         const std::vector<RoundTrip>&, const std::optional<CapitalFlows>&,
                         const std::map<MarketFamily, Regime>&, const Calendar&, Date) -> std::optional<ShadowReport> {
    // fetch_add returns the count before adding, so only the first run sees 0 and waits at the
    // gate. Later runs skip the branch and return chop at once, which lets the second run finish
    // before the first.
    if (calls.fetch_add(1) == 0) {
      first.pass({});
      return reportMarked(Regime::expansion);
    }
    return reportMarked(Regime::chop);
  };
  build(made);
  AppModel& m = *model;
  withReview();  // the first run, held at the gate
  // The first run must have started before the rules change. Otherwise the second could take the
  // gated branch and the two results would swap roles.
  until([&] { return calls == 1; });
  rulesOf(m).adopted = std::vector<AdoptedRule>{rule("a")};  // the second, which ends at once
  // The first run is still held, so a report that appears now can only come from the second.
  until([&] { return *rulesOf(m).shadows != nullptr; });
  EXPECT_EQ((*rulesOf(m).shadows)->regimes.at(MarketFamily::evm), Regime::chop);
  first.open();
  // Settling lets the released first run deliver its expansion report. If results were taken in
  // the order they end, chop would be overwritten here.
  settle();
  EXPECT_EQ((*rulesOf(m).shadows)->regimes.at(MarketFamily::evm), Regime::chop) << "the older result is dropped";
  EXPECT_EQ(followUps().running(), 0u);

  // No review: no shadows at once, without a run.
  publishedOf(m).review = nullptr;
  // Read before settling on purpose: the shadows must be gone as soon as the assignment returns,
  // not after some later run.
  EXPECT_EQ(*rulesOf(m).shadows, nullptr);
  settle();
  EXPECT_EQ(calls, 2) << "none for the review's removal";
}

TEST_F(ShadowsModel, TheNewestDriftSearchWinsAndNoRuleMeansNoSearch) {
  Gate first;
  std::atomic<int> calls{0};
  AppSetup made = setup();
  made.findDrift = [&](const AdoptedRule& adopted, const std::vector<RoundTrip>&, const Calendar&,
                       Date) -> std::optional<Drift> {
    // The first search waits whatever its rule is. The early return for "none" comes after the
    // count, so a search that finds no drift still counts as a call.
    if (calls.fetch_add(1) == 0) first.pass({});
    if (adopted.id == "none") return std::nullopt;
    return Drift{adopted, RuleSpec{RuleSpec::TimeStop{1800}}, 1.5, 30};
  };
  build(made);
  AppModel& m = *model;
  withReview();
  settle();
  // A review alone starts no search, which also leaves call 0, the gated one, for the rule "old"
  // below.
  EXPECT_EQ(calls, 0) << "nothing followed: no search";
  EXPECT_TRUE(rulesOf(m).drifts->empty());

  rulesOf(m).adopted = std::vector<AdoptedRule>{rule("old")};  // held
  until([&] { return calls == 1; });
  // Two rules are searched while "old" is still held. "new" yields a drift and "none" yields
  // nothing, so the finished map should hold one key.
  rulesOf(m).adopted = std::vector<AdoptedRule>{rule("new"), rule("none")};
  until([&] { return !rulesOf(m).drifts->empty(); });
  first.open();
  settle();
  // A size of one rules out both leftovers: an entry for "old" from the released search and an
  // empty entry for "none".
  ASSERT_EQ(rulesOf(m).drifts->size(), 1u);
  EXPECT_TRUE(rulesOf(m).drifts->contains("new")) << "the older search is dropped; a rule without drift has no key";

  rulesOf(m).adopted = std::vector<AdoptedRule>{};
  // Without rules the drifts clear within the assignment; nothing is awaited in between.
  EXPECT_TRUE(rulesOf(m).drifts->empty());
}

TEST_F(ShadowsModel, RegimeNowAndARulesRegimeValue) {
  AppModel& m = build();
  EXPECT_EQ(regimeNow(), std::nullopt);
  Review review = complete();
  // The Base trade was opened 3,600 s ago and the Solana one 7,200 s ago. The newer one decides,
  // so the regime now is the EVM market's chop although Solana has a regime too.
  review.trips = {tripOn(Network::solana(), kNow - 7200), tripOn(Network::base(), kNow - 3600)};
  review.regimes = {{MarketFamily::solana, Regime::riskOff}, {MarketFamily::evm, Regime::chop}};
  withReview(review);
  EXPECT_EQ(regimeNow(), (std::pair{MarketFamily::evm, Regime::chop}));

  ShadowReport report;
  ShadowReport::RuleValue value{"r", "Time stop", true, {}};
  // Six windows come out, 7 and 30 days for each of three regimes. Those for expansion hold 0
  // trades and the others 4, which the last check of this test relies on.
  for (const int days : {7, 30}) {
    for (const Regime regime : {Regime::expansion, Regime::riskOff, Regime::chop}) {
      value.windows.push_back({days, regime, regime == Regime::expansion ? 0 : 4, 10, 2, std::nullopt});
    }
  }
  report.rules = {value};
  rulesOf(m).shadows = std::make_shared<const ShadowReport>(report);

  // Its own market's regime; Hyperliquid and every-network rules take the regime now.
  EXPECT_EQ(rulesOf(m).regimeValue(rule("r", Network::solana()))->first, Regime::riskOff);
  // Hyperliquid has no regime of its own in this review, so its rule falls back to chop, the
  // regime of the newest trade's market.
  EXPECT_EQ(rulesOf(m).regimeValue(rule("r", Network::hyperliquid()))->first, Regime::chop);
  // The value shown is the 30-day window's; the report also has a 7-day window for chop that must
  // not be picked.
  EXPECT_EQ(rulesOf(m).regimeValue(rule("r"))->second, value.window(30, Regime::chop));
  EXPECT_EQ(rulesOf(m).regimeValue(rule("other")), std::nullopt) << "not in the report";

  // The newest trade on Hyperliquid: no regime now, even with older Solana trades.
  review.trips.push_back(tripOn(Network::hyperliquid(), kNow - 60));
  withReview(review);
  // The newest trade alone decides. Its market has no regime, and the search does not move on to
  // the Base or Solana trades behind it.
  EXPECT_EQ(regimeNow(), std::nullopt);
  EXPECT_EQ(rulesOf(m).regimeValue(rule("r")), std::nullopt);
  // A window without trades gives no value.
  review.regimes[MarketFamily::solana] = Regime::expansion;
  withReview(review);
  // A Solana rule reads its own market, so the Hyperliquid trade does not matter to it. It finds
  // expansion, whose windows hold 0 trades, and so gives none.
  EXPECT_EQ(rulesOf(m).regimeValue(rule("r", Network::solana())), std::nullopt);
}

TEST_F(ShadowsModel, WalletSizeReloadDepositsAndAccountSize) {
  AppModel& m = build();
  // One capital reading and the wallet size expected from it, where nullopt means that no size is
  // given.
  struct Row {
    double nav;
    bool gap;
    std::optional<double> size;
  };
  // The rows fix both conditions: 0.99 is too small, exactly 1 is enough, and 500 is refused
  // because a single gap in the flows makes the total unreliable.
  for (const Row row : {Row{0.99, false, std::nullopt}, Row{1, false, 1.0}, Row{500, true, std::nullopt}}) {
    Review review = complete();
    CapitalFlows capital;
    capital.navNow = row.nav;
    if (row.gap) capital.gaps.push_back(CashFlow{});
    review.capital = capital;
    withReview(review);
    EXPECT_EQ(reviewOf(m).walletSize(), row.size) << row.nav;
  }

  withReview();
  EXPECT_EQ(rulesOf(m).reloadDeposits(rule("t")), std::nullopt) << "no reload settings";
  const auto reload =
      AdoptedRule::make("rw", RuleSpec{RuleSpec::ReloadWait{86'400, 100}}, std::nullopt, "Reload wait", {}, kNow);
  // An empty list differs from nullopt above: this rule does have reload settings, but the review
  // has no flows to list deposits from.
  EXPECT_EQ(rulesOf(m).reloadDeposits(reload), std::vector<Tranche>{}) << "no capital flows";

  // Only a size above zero is stored. Zero writes no key, 2,500 writes one, and -1 removes the key
  // that 2,500 left behind.
  settingsOf(m).accountSize = 0.0;
  EXPECT_FALSE(defaults->contains("accountSize"));
  settingsOf(m).accountSize = 2500.0;
  EXPECT_TRUE(defaults->contains("accountSize"));
  settingsOf(m).accountSize = -1.0;
  EXPECT_FALSE(defaults->contains("accountSize"));
  model.reset();
  // The rebuilt model reads the saved defaults, so this shows that neither -1 nor the earlier
  // 2,500 survives a restart.
  EXPECT_EQ(*settingsOf(build()).accountSize, std::nullopt);
  // A value a damaged file holds below zero reads as none too.
  defaults->set("accountSize", -5.0);
  EXPECT_EQ(SavedState(*defaults).accountSize(), std::nullopt);
}

class ControlsModel : public ShadowsModel {
 protected:
  // Gives the model all a pull needs except missing controls: a query number, a wallet and a key.
  // Settling before the key is set keeps the start-up read out of the request counts that the
  // tests take later.
  AppModel& withDune() {
    reviewer->query = 4242;
    storeWallets({wallet(kAddress)});
    AppModel& m = build();
    settle();  // the start-up read
    Connections next = *settingsOf(m).connections;
    next.duneKey = "DUNE-SECRET";
    settingsOf(m).connections = next;
    return m;
  }
  // Publishes a review whose EV report lacks `missing` controls. Zero asks for no pull, and any
  // test that wants another pull calls this again.
  void reviewMissing(std::int64_t missing = 2) {
    Review review = complete();
    EVReport ev;
    ev.missing = missing;
    review.ev = ev;
    withReview(review);
  }
};

TEST_F(ControlsModel, APullThatAddsNoneEndsThereOneThatAddsRunsAQuietReview) {
  AppModel& m = withDune();
  reviewMissing(0);
  settle();
  EXPECT_EQ(reviewer->pulls, 0) << "nothing missing";

  const auto reviews = reviewer->requests().size();
  reviewMissing();
  // The state must already read running when the assignment returns, before the pull itself has
  // had a chance to finish.
  EXPECT_EQ(*reviewOf(m).controlsPull, (ReviewModel::ControlsPull{ReviewModel::ControlsPull::State::running}));
  settle();
  EXPECT_EQ(reviewer->pulls, 1);
  // Finding nothing is still a success: the state is added with count 0, stamped with the time it
  // ended.
  EXPECT_EQ(*reviewOf(m).controlsPull, (ReviewModel::ControlsPull{ReviewModel::ControlsPull::State::added, 0, {}, kNow}));
  EXPECT_EQ(reviewer->requests().size(), reviews) << "no review after none added";

  reviewer->pull = [](const std::vector<RoundTrip>&, const std::string& key, std::int64_t executions) {
    EXPECT_EQ(key, "DUNE-SECRET");
    EXPECT_EQ(executions, 8);
    return std::int64_t{3};
  };
  // The clock has not moved since the last pull, so a pull that ended without an error does not
  // hold back the next one.
  reviewMissing();
  until([&] { return reviewer->requests().size() > reviews; });
  settle();
  EXPECT_EQ((*reviewOf(m).controlsPull)->count, 3);
  // Compared with the count taken before either pull, so exactly one request may come from the
  // three added controls.
  ASSERT_EQ(reviewer->requests().size(), reviews + 1) << "one quiet review";
}

TEST_F(ControlsModel, AFailureBlocksPullsForAnHourAndNeverShowsTheKey) {
  AppModel& m = withDune();
  // The error text carries the key on purpose, as a service's reply might. The model has to
  // replace it with "[key]" before the message reaches the state that the interface can show.
  reviewer->pull = [](const std::vector<RoundTrip>&, const std::string& key, std::int64_t) -> std::int64_t {
    throw std::runtime_error("Dune refused the key " + key);
  };
  reviewMissing();
  settle();
  ASSERT_EQ((*reviewOf(m).controlsPull)->state, ReviewModel::ControlsPull::State::failed);
  EXPECT_EQ((*reviewOf(m).controlsPull)->message.find("DUNE-SECRET"), std::string::npos) << (*reviewOf(m).controlsPull)->message;
  EXPECT_NE((*reviewOf(m).controlsPull)->message.find("[key]"), std::string::npos) << (*reviewOf(m).controlsPull)->message;

  // The block lasts exactly 3,600 s: a review at 3,599 s starts no pull, and one at 3,600 s does.
  // A new review follows each step to give the model an occasion to pull.
  clock.advance(3599);  // 10:59 after a failure at 10:00
  reviewMissing();
  settle();
  EXPECT_EQ(reviewer->pulls, 1);
  clock.advance(1);  // 11:00
  reviewMissing();
  settle();
  EXPECT_EQ(reviewer->pulls, 2);
}

TEST_F(ControlsModel, ANewDuneKeyCancelsTheRunningPullAndStartsAgain) {
  Gate held;
  std::atomic<int> calls{0};
  reviewer->pull = [&](const std::vector<RoundTrip>&, const std::string&, std::int64_t) {
    // Only the first pull waits; it would report 5. Later ones report 0 at once, so the count in
    // the state tells which pull wrote it.
    if (calls.fetch_add(1) > 0) return std::int64_t{0};
    held.pass({});
    return std::int64_t{5};
  };
  AppModel& m = withDune();
  reviewMissing();
  until([&] { return calls == 1; });
  const auto reviews = reviewer->requests().size();
  Connections next = *settingsOf(m).connections;
  next.duneKey = "OTHER-KEY";
  settingsOf(m).apply(next);
  until([&] { return calls == 2; });  // the new key pulls again at once
  // The optional is tested before its state is read, because it may be empty while one pull gives
  // way to the next.
  until([&] { return *reviewOf(m).controlsPull && (*reviewOf(m).controlsPull)->state == ReviewModel::ControlsPull::State::added; });
  EXPECT_EQ((*reviewOf(m).controlsPull)->count, 0);
  held.open();
  // The first pull now returns its 5. Those controls were added although the pull was cancelled,
  // so a review must follow even while the visible state keeps the second pull's 0.
  until([&] { return reviewer->requests().size() > reviews; });
  settle();
  EXPECT_EQ((*reviewOf(m).controlsPull)->count, 0) << "the cancelled pull changes no state";
  EXPECT_GT(reviewer->requests().size(), reviews) << "but its controls get a quiet review";
}

// Tries each missing half in turn: a query without a key, then a key with query 0. Both must leave
// the state empty, and the final pull count covers the two together.
TEST_F(ControlsModel, WithoutKeyOrQueryNothingHappens) {
  AppModel& m = build();
  reviewer->query = 4242;
  reviewMissing();
  settle();
  EXPECT_EQ(*reviewOf(m).controlsPull, std::nullopt);
  reviewer->query = 0;
  Connections next = *settingsOf(m).connections;
  next.duneKey = "DUNE-SECRET";
  settingsOf(m).connections = next;
  reviewMissing();
  settle();
  EXPECT_EQ(*reviewOf(m).controlsPull, std::nullopt);
  EXPECT_EQ(reviewer->pulls, 0);
}

/// Ten counted trades, one a day from `daysBack` days before kNow back, in a book.
std::shared_ptr<const RuleBook> yearBook(double daysBack) {
  RuleBook book;
  for (int i = 0; i < 10; ++i) {
    RoundTrip trip = openTrip("0xabc");
    // yearBook(1) opens trades 1 to 10 days before kNow, and yearBook(400) 400 to 409 days before.
    trip.openedAt = kNow - (daysBack + i) * 86'400;
    trip.closedAt = trip.openedAt + 600;
    // Each trade is sold completely for a gain of 10, with nothing still held, so it counts as
    // closed.
    trip.costOfSold = 100;
    trip.proceeds = 110;
    trip.held = 0;
    book.closed.push_back(trip);
  }
  return std::make_shared<const RuleBook>(std::move(book));
}

TEST_F(ShadowsModel, ThisYearNeedsAReviewAndABook) {
  // kNow lies in 2026 in the harness's UTC calendar.
  AppModel& m = build();
  publishedOf(m).book = yearBook(1);
  EXPECT_FALSE(weekOf(m).thisYear()) << "no review";
  withReview();
  publishedOf(m).book = nullptr;
  EXPECT_FALSE(weekOf(m).thisYear()) << "no rule book";
  publishedOf(m).book = yearBook(1);
  const auto summary = weekOf(m).thisYear();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->year, 2026);
  EXPECT_EQ(summary->trades, 10);
  EXPECT_FALSE(summary->complete);
  publishedOf(m).book = yearBook(400);
  // A year has at most 366 days, so trades at least 400 days old cannot fall in the year of kNow.
  EXPECT_FALSE(weekOf(m).thisYear()) << "only last year's trades";
}

// Uses the same review and book that give a summary in the test above, which leaves the sample
// wallets as the only reason for none.
TEST_F(ShadowsModel, ThisYearIsNoneForTheSampleTrader) {
  storeWallets(Sample::wallets());
  AppModel& m = build();
  withReview();
  publishedOf(m).book = yearBook(1);
  EXPECT_FALSE(weekOf(m).thisYear());
}

}  // namespace shadows_model_tests
}  // namespace
}  // namespace qx::app
