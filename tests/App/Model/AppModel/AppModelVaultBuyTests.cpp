// The central model's side of the trading vault's buys and sales: when a sync reaches the
// vaults, the unwind alerts' remembered readings, the veto of a vault sale and the plan it records, the vault buy
// on offer, the last check before the vault buys, and the card's vault buy control.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <atomic>

#include "App/ModelHarness.h"
#include "FirewallKeys.h"
#include "Model/Day/DayModel.h"
#include "Model/ModelGround.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/FirewallModel.h"
#include "Model/Vault/VaultModel.h"
#include "Positions/ExecutionCard.h"
#include "PreTrade/Check.h"
#include "Sample/Sample.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Unwind/Unwind.h"
#include "Unwind/UnwindBook.h"
#include "Vault/FirewallVault.h"

namespace qx::app {
namespace {
namespace vault_buy_tests {

const AssetID kToken = AssetID::token(Network::base(), "0x3333333333333333333333333333333333333333");
constexpr const char* kVault = "0x00000000000000000000000000000000000000a1";

/// The review object's prices and token facts, counted; the cash coin's price is set by the
/// test (none: no price).
class VaultReviewer final : public QuietReviewer {
 public:
  std::optional<double> price(const AssetID&) override {
    ++priced;
    if (gate) gate->pass({});
    const double value = cash;
    if (value > 0) return value;
    return std::nullopt;
  }
  TokenFacts facts(const AssetID& asset, const PreTrade::Needs&) override {
    ++factReads;
    TokenFacts facts;
    facts.asset = asset;
    return facts;
  }

  std::atomic<double> cash{2'000};
  std::atomic<int> priced{0};
  std::atomic<int> factReads{0};
  std::shared_ptr<Gate> gate{};
};

FirewallVault baseVault() {
  FirewallVault vault;
  vault.network = {VaultNetwork::baseSepolia(), "http://127.0.0.1:1/rpc"};
  vault.address = kVault;
  vault.evm = FirewallVault::EVMChain::baseSepolia();
  return vault;
}

/// A vault state whose per-buy cap is `dollars` at the reviewer's 2,000-dollar cash coin.
FirewallState perBuyOf(double dollars) {
  FirewallState state;
  state.limits.perBuy = static_cast<UInt128>(dollars / 2'000 * 1e18);
  return state;
}

AdoptedRule sizeCap(double cap) {
  return AdoptedRule::make("size", RuleSpec{RuleSpec::SizeCap{0, cap}}, std::nullopt, "Size cap", {}, kNow);
}

RoundTrip closedTrip(double invested, int index) {
  RoundTrip trip = openTrip("0x00000000000000000000000000000000000000" + std::to_string(10 + index));
  trip.held = 0;
  trip.closedAt = kNow - 1'000;
  trip.costOfSold = invested;
  trip.invested = invested;
  return trip;
}

class VaultModel : public ModelHarness {
 protected:
  /// The model over the vault reviewer; `live` gives it a firewall model over temporary
  /// files with the one vault stored (its node answers nobody).
  AppModel& start(bool live = false) {
    storeWallets({wallet(kAddress)});
    AppSetup made = setup();
    made.makeReviewer = [this](const Connections&, const Connections::Environment&, std::optional<std::filesystem::path>,
                               const std::shared_ptr<PriceTape>&,
                               const std::shared_ptr<ControlBook>&) { return prices; };
    if (live) {
      FirewallStore(folders_ / "firewall/vaults-v1.json").save(baseVault());
      FirewallSetup firewall;
      firewall.vaultsFile = folders_ / "firewall/vaults-v1.json";
      firewall.booksFolder = folders_ / "firewall/books";
      firewall.unwindFile = unwindFile();
      firewall.keyStore = FirewallKeys::Store::inFolder(folders_ / "keys", &keychain);
      made.firewall = std::make_shared<const FirewallSetup>(std::move(firewall));
    }
    build(std::move(made));
    settle();
    if (!live) vaultOf(*model).firewall->vaults = {baseVault()};
    Review review = complete();
    review.trips = {openTrip(kToken.address)};
    publishedOf(*model).review = std::make_shared<const Review>(review);
    settle();
    return *model;
  }
  std::filesystem::path unwindFile() const { return folders_ / "firewall/unwind-v1.json"; }
  void openCard(std::optional<double> vaultBuy = std::nullopt, const AssetID& asset = kToken) {
    CardState state;
    state.asset = asset;
    state.symbol = "TOK";
    state.vaultBuy = vaultBuy;
    positionsOf(*model).card = state;
  }
  std::optional<double> offered() const { return *positionsOf(*model).card ? (*positionsOf(*model).card)->vaultBuy : std::nullopt; }

  std::shared_ptr<VaultReviewer> prices = std::make_shared<VaultReviewer>();
};

// ---- The sync's gates --------------------------------------------------------------------

ArmedPosition elsewhere(const std::string& token) {
  // Of a vault this computer does not know: armed in the file, but no loop reads its market.
  return ArmedPosition::make(UUID::random(), "0xelsewhere", token, std::nullopt, std::nullopt,
                             Attestation::Venue::uniswapV2, kNow - 600, UnwindReading{kNow - 600, 1.0, 10}, {});
}

TEST_F(VaultModel, ASyncReachesTheVaultsOnlyOnWholeTripsOrUnderAStopAndAtMostOnceAMinuteUnlessForced) {
  AppModel& m = start(true);
  const auto sync = [&](bool force) {
    bool done = false;
    vaultOf(m).syncFirewall(force, [&] { done = true; });
    until([&] { return done; });
  };
  const auto arm = [&](const std::string& token) { UnwindBook(unwindFile()).arm(elsewhere(token)); };

  // Publishing the review may have synced already: count from here, 100 seconds on.
  prices->priced = 0;
  clock.set(kNow + 100);

  // A wallet unread and no stop: no vault is asked, and the watch is not brought up to date.
  Review unread = withUnread("Main", "offline");
  unread.trips = (*publishedOf(m).review)->trips;
  publishedOf(m).review = std::make_shared<const Review>(unread);
  arm("0xa");
  sync(true);
  settle();
  EXPECT_EQ(prices->priced, 0);
  EXPECT_TRUE(vaultOf(m).firewall->armed->empty());

  // The stop for today holds: the partial trips are synced (the price is the vault's first
  // step) and the watch takes the armed position.
  dayOf(m).manualStop = ManualStop::today(kNow + 100, Calendar::utc());
  sync(false);
  settle();
  EXPECT_EQ(prices->priced, 1);
  EXPECT_EQ(vaultOf(m).firewall->armed->size(), 1u);

  // 30 seconds on, unforced: no sync, but the watch still follows the file.
  clock.set(kNow + 130);
  arm("0xb");
  sync(false);
  EXPECT_EQ(prices->priced, 1);
  EXPECT_EQ(vaultOf(m).firewall->armed->size(), 2u);

  // Forced at the same moment: a second sync.
  sync(true);
  EXPECT_EQ(prices->priced, 2);
}

TEST_F(VaultModel, AStopForTodayForcesASyncAtOnce) {
  AppModel& m = start(true);
  bool done = false;
  vaultOf(m).syncFirewall(false, [&] { done = true; });
  until([&] { return done; });
  settle();
  const int before = prices->priced;
  ASSERT_GE(before, 1);
  clock.set(kNow + 5);
  vaultOf(m).syncFirewall(false);  // within the minute: nothing
  settle();
  ASSERT_EQ(prices->priced, before);
  dayOf(m).stopForToday();
  settle();
  EXPECT_EQ(prices->priced, before + 1);
}

// ---- Unwind alerts -----------------------------------------------------------------------

/// Two open positions with pools of 100 and the first one's top holders at 40.
Review twoOpen() {
  Realizable realizable;
  realizable.state.cash = 100;
  Review review = complete();
  review.trips = {openTrip(kToken.address), openTrip("0x5555555555555555555555555555555555555555")};
  for (RoundTrip& trip : review.trips) trip.setRealizable(realizable);
  review.topHolders = {{kToken, 40}};
  return review;
}

TEST_F(VaultModel, UnwindAlertsKeepTheirFirstReadingsOnlyWhileNotificationsAreOnAndLeaveArmedTokensOut) {
  AppModel& m = start();
  const std::map<std::string, UnwindAlerts::First> before{{"stale", UnwindAlerts::First{5, std::nullopt}}};
  groundOf(m).saved->setUnwindFirsts(before);

  const Review review = twoOpen();
  const RoundTrip& outside = review.trips[0];
  const RoundTrip& armedToo = review.trips[1];

  settingsOf(m).notify = false;
  vaultOf(m).alertLines(review);
  EXPECT_EQ(groundOf(m).saved->unwindFirsts(), before);

  settingsOf(m).notify = true;
  vaultOf(m).firewall->armed = {elsewhere(armedToo.asset.address)};
  vaultOf(m).alertLines(review);
  // No alert on a first reading, yet the table is written back: the stale entry goes, only
  // the token outside the vault is remembered.
  EXPECT_EQ(groundOf(m).saved->unwindFirsts(),
            (std::map<std::string, UnwindAlerts::First>{{outside.id(), UnwindAlerts::First{100, 40}}}));
}

TEST_F(VaultModel, TheSampleTradersPositionsNeverReachTheSettings) {
  storeWallets(Sample::wallets());
  AppModel& m = build();
  settle();
  settingsOf(m).notify = true;
  vaultOf(m).alertLines(twoOpen());
  EXPECT_TRUE(groundOf(m).saved->unwindFirsts().empty());
}

// ---- The veto ----------------------------------------------------------------------------

struct Tripped {
  ArmedPosition position;
  UnwindGuard guard{UnwindGuard::Kind::stop, 0.3, 0, std::string("stop")};
  UnwindReading reading;
};

/// Bought 3,000 seconds before a trip at half its entry price.
Tripped halfDown(std::optional<std::string> symbol = std::nullopt) {
  Tripped out;
  out.position = ArmedPosition::make(UUID::random(), kVault, kToken.address, std::move(symbol), std::nullopt,
                                     Attestation::Venue::uniswapV2, kNow - 3'000, UnwindReading{kNow - 3'000, 2.0, 10},
                                     {out.guard});
  out.reading = UnwindReading{kNow, 1.0, 10};
  return out;
}

/// The firewall model counting down to the sale of the tripped position.
UnwindCountdowns countingDown(AppModel& model, const Tripped& trip) {
  UnwindCountdowns running;
  running.start(trip.position, trip.guard, trip.reading, kNow);
  vaultOf(model).firewall->countdowns = running;
  return running;
}

TEST_F(VaultModel, AVetoRecordsThePlanOfThePositionHeldByHandOnce) {
  AppModel& m = start();
  const Tripped trip = halfDown();
  countingDown(m, trip);

  vaultOf(m).vetoUnwind(trip.position.id);
  vaultOf(m).vetoUnwind(trip.position.id);  // the countdown is vetoed already
  settle();
  EXPECT_TRUE((*vaultOf(m).firewall->countdowns)[trip.position.id]->vetoed);
  ASSERT_EQ(sealsOf(m).plans->size(), 1u);
  const TradePlan& plan = sealsOf(m).plans->front();
  EXPECT_EQ(plan.asset, kToken);  // the vault's network, no card open
  EXPECT_EQ(plan.symbol, "");     // no symbol on the position and no card
  EXPECT_DOUBLE_EQ(plan.stop.value(), 0.525);
  EXPECT_DOUBLE_EQ(plan.maxHold.value(), 3'600);
  EXPECT_EQ(plan.madeAt, *publishedOf(m).clock);
  EXPECT_EQ(plan.why, "Held because a vault limit tripped: " + Unwind::reason(trip.guard, trip.position, trip.reading) + ".");
  EXPECT_FALSE(plan.target || plan.size || plan.thesis || plan.anchor);
}

TEST_F(VaultModel, NoVetoUnderTheHardLockWithoutACountdownOrForAnUnknownVault) {
  AppModel& m = start();
  const Tripped trip = halfDown("TOK");
  const UnwindCountdowns running = countingDown(m, trip);

  vaultOf(m).firewall->setHardLock(true);
  vaultOf(m).vetoUnwind(trip.position.id);
  vaultOf(m).firewall->setHardLock(false);
  vaultOf(m).vetoUnwind(UUID::random());
  vaultOf(m).firewall->vaults = std::vector<FirewallVault>{};  // no card and no vault with the position's address
  vaultOf(m).vetoUnwind(trip.position.id);
  settle();
  EXPECT_EQ(*vaultOf(m).firewall->countdowns, running);
  EXPECT_TRUE(sealsOf(m).plans->empty());
}

// ---- The offer ---------------------------------------------------------------------------

TEST_F(VaultModel, TheOfferIsTheSmallerOfThePerBuyLimitAndTheAllowedSizeInWholeCents) {
  AppModel& m = start();
  struct Case {
    double perBuy;
    std::optional<double> cap;
    double offer;
  };
  for (const Case& c : std::vector<Case>{{250.004, std::nullopt, 250.00}, {500, 120.456, 120.45}, {100, 300, 100}}) {
    rulesOf(m).adopted = c.cap ? std::vector<AdoptedRule>{sizeCap(*c.cap)} : std::vector<AdoptedRule>{};
    vaultOf(m).firewall->states = {{kVault, perBuyOf(c.perBuy)}};
    openCard();
    bool done = false;
    vaultOf(m).offerVaultBuy(kToken, 0.5, [&] { done = true; });
    until([&] { return done; });
    EXPECT_EQ(offered(), c.offer) << c.perBuy;
  }
  EXPECT_EQ(qx::app::VaultModel::wholeCents(0.29), 0.29);  // 28.999… cents in binary
}

TEST_F(VaultModel, OpeningTheCardOfATokenOnTheVaultsNetworkOffersTheBuyLast) {
  AppModel& m = start();
  vaultOf(m).firewall->states = {{kVault, perBuyOf(250)}};
  positionsOf(m).showCard(kToken, std::nullopt, false);
  settle();
  ASSERT_TRUE(*positionsOf(m).card);
  EXPECT_EQ(offered(), 250);
}

TEST_F(VaultModel, NoOfferWithoutACashPriceAStateOrAVaultForTheNetwork) {
  AppModel& m = start();
  const auto offerOn = [&](const AssetID& asset) {
    openCard(std::nullopt, asset);
    bool done = false;
    vaultOf(m).offerVaultBuy(asset, 0.5, [&] { done = true; });
    until([&] { return done; });
    return offered();
  };
  EXPECT_FALSE(offerOn(kToken)) << "no state read for the vault";
  vaultOf(m).firewall->states = {{kVault, perBuyOf(250)}};
  EXPECT_FALSE(offerOn(AssetID::token(Network::solana(), "So11111111111111111111111111111111111111112")));
  prices->cash = 0;
  EXPECT_FALSE(offerOn(kToken)) << "no price for the cash coin";
  prices->cash = 2'000;
  EXPECT_EQ(offerOn(kToken), 250);
}

TEST_F(VaultModel, ACardThatMovedOnWhileTheOfferWasWorkedOutKeepsItsOwn) {
  AppModel& m = start();
  vaultOf(m).firewall->states = {{kVault, perBuyOf(250)}};
  openCard();
  prices->gate = std::make_shared<Gate>();
  bool done = false;
  vaultOf(m).offerVaultBuy(kToken, 0.5, [&] { done = true; });
  const AssetID other = AssetID::token(Network::base(), "0x4444444444444444444444444444444444444444");
  openCard(75, other);
  prices->gate->open();
  until([&] { return done; });
  EXPECT_EQ((*positionsOf(m).card)->asset, other);
  EXPECT_EQ(offered(), 75);
}

// ---- The last check -----------------------------------------------------------------------

std::optional<std::string> judged(AppModel& model, const qx::app::VaultModel::VaultTap& tap, const std::vector<AdoptedRule>& live,
                                  const std::function<void(const std::function<bool()>&)>& until) {
  std::optional<std::optional<std::string>> answer;
  vaultOf(model).vaultJudge(tap)(Seals::RuleBook{live, ""}, [&](std::optional<std::string> said) { answer = std::move(said); });
  until([&] { return answer.has_value(); });
  return answer.value_or("no answer");
}

TEST_F(VaultModel, TheJudgeAllowsHalfACentOverTheLiveRulesSize) {
  AppModel& m = start();
  const auto wait = [this](const std::function<bool()>& done) { until(done); };
  for (const auto& [amount, refusal] : std::vector<std::pair<double, std::optional<std::string>>>{
           {100.004, std::nullopt},
           {100.01, "Vault rules allow at most " + Display::usd(100.0, false) + " right now."}}) {
    openCard(amount);
    const auto tap = vaultOf(m).vaultTap();
    ASSERT_TRUE(tap);
    EXPECT_EQ(judged(m, *tap, {sizeCap(100)}, wait), refusal) << amount;
  }
  EXPECT_EQ(prices->factReads, 2) << "the judge reads the token's facts again";
}

TEST_F(VaultModel, TheJudgeRefusesWithTheChecksHeadline) {
  AppModel& m = start();
  const auto wait = [this](const std::function<bool()>& done) { until(done); };
  dayOf(m).manualStop = ManualStop::today(kNow, Calendar::utc());
  openCard(50);
  const auto tap = vaultOf(m).vaultTap();
  ASSERT_TRUE(tap);
  TokenFacts facts;
  facts.asset = kToken;
  const PreTradeCheck check =
      PreTrade::check(facts, {}, tap->trips, Calendar::utc(), kNow, *dayOf(m).manualStop);
  ASSERT_NE(check.verdict, PreTradeCheck::Verdict::allowed());
  EXPECT_EQ(judged(m, *tap, {}, wait), check.headline);
}

TEST_F(VaultModel, AThesisStampIsRequiredFromTheFloorUpAndAlwaysWithoutAFloor) {
  AppModel& m = start();
  const auto wait = [this](const std::function<bool()>& done) { until(done); };
  settingsOf(m).askThesis = true;
  Review scored = complete();
  for (int i = 0; i < 4; ++i) scored.trips.push_back(closedTrip(40 + 10 * i, i));  // floor 50
  publishedOf(m).review = std::make_shared<const Review>(scored);
  ASSERT_EQ(positionsOf(m).thesisFloor(), 50);
  const std::string refused = "Stamp the trade type first.";
  for (const auto& [amount, answer] :
       std::vector<std::pair<double, std::optional<std::string>>>{{50, refused}, {49.99, std::nullopt}}) {
    openCard(amount);
    EXPECT_EQ(judged(m, vaultOf(m).vaultTap().value(), {}, wait), answer) << amount;
  }
  // A stamp with its kind of trade lets the buy at the floor go on.
  openCard(50);
  TradePlan stamp;
  stamp.asset = kToken;
  stamp.thesis = ThesisClass::scalp;
  CardState stamped = **positionsOf(m).card;
  stamped.stamp = stamp;
  positionsOf(m).card = stamped;
  EXPECT_EQ(judged(m, vaultOf(m).vaultTap().value(), {}, wait), std::nullopt);

  // Fewer than four scored trips: no floor, so even a cent needs the stamp.
  Review few = complete();
  few.trips = {closedTrip(40, 0)};
  publishedOf(m).review = std::make_shared<const Review>(few);
  openCard(0.01);
  EXPECT_EQ(judged(m, vaultOf(m).vaultTap().value(), {}, wait), refused);
}

TEST_F(VaultModel, TheCommitmentIsTheSealsDigestOnlyAtExactly32Bytes) {
  AppModel& m = start();
  TradePlan plan;
  plan.id = UUID::random();
  Seal sealed;
  sealed.kind = Seal::Kind::plan;
  sealed.ref = plan.id.text();
  const std::array<std::uint8_t, 32> zero{};
  std::array<std::uint8_t, 32> aa{};
  aa.fill(0xaa);
  const std::string whole(64, 'a');
  for (const auto& [digest, commit] : std::vector<std::pair<std::string, std::array<std::uint8_t, 32>>>{
           {whole, aa},
           {"0x" + whole, aa},
           {whole.substr(2), zero},  // 31 bytes: never padded
           {whole + "aa", zero},     // 33 bytes: never cut
           {whole.substr(1), zero},  // an odd length
           {"zz" + whole.substr(2), zero}}) {
    sealed.digest = digest;
    sealsOf(m).seals = {sealed};
    EXPECT_EQ(qx::app::VaultModel::planCommitment(sealsOf(m).seal(plan)), commit) << digest;
  }
  // A stamped plan that was never sealed commits nothing.
  sealsOf(m).seals = std::vector<Seal>{};
  EXPECT_FALSE(sealsOf(m).seal(plan));
  EXPECT_EQ(qx::app::VaultModel::planCommitment(sealsOf(m).seal(plan)), zero);
}

// ---- The card's control --------------------------------------------------------------------

/// The card the live card shows now; the ones it replaced wait hidden for their deletion.
ExecutionCard* shownCard(LiveCard& live) {
  for (ExecutionCard* card : live.findChildren<ExecutionCard*>())
    if (!card->isHidden()) return card;
  return nullptr;
}

TEST_F(VaultModel, TheCardsVaultBuyShowsTheBuyUnderWayThenTheFirewallsAnswer) {
  AppModel& m = start(true);
  vaultOf(m).firewall->states = {{kVault, perBuyOf(250)}};
  openCard(250);
  LiveCard live(publishedOf(m), positionsOf(m), vaultOf(m), settingsOf(m));
  auto* card = shownCard(live);
  ASSERT_NE(card, nullptr);
  ASSERT_NE(card->vaultButton(), nullptr);
  ASSERT_TRUE(card->vaultButton()->isEnabled());
  settle();  // the publication's own sync asks its price first
  const int before = prices->priced;
  QTest::mouseClick(card->vaultButton(), Qt::LeftButton);
  EXPECT_EQ((*positionsOf(m).card)->vaultLine, std::optional<std::string>("Buying with the vault…"));
  // The vault's node answers nobody: its state cannot be read, and the card says so.
  until([&] { return (*positionsOf(m).card)->vaultLine != std::optional<std::string>("Buying with the vault…"); });
  EXPECT_EQ(prices->priced, before + 1) << "the cash coin's price at the tap";
  EXPECT_TRUE((*positionsOf(m).card)->vaultLine->starts_with("The node did not answer correctly"));
  EXPECT_FALSE(*vaultOf(m).firewall->working);

  // Without a price for the cash coin the buy stops with its own line.
  prices->cash = 0;
  card = shownCard(live);
  QTest::mouseClick(card->vaultButton(), Qt::LeftButton);
  until([&] { return (*positionsOf(m).card)->vaultLine == std::optional<std::string>("No price data for the vault's cash."); });
}

TEST_F(VaultModel, TheCardShowsTheCountdownOfItsTokenAndItsHoldButtonVetoes) {
  AppModel& m = start();
  const Tripped trip = halfDown("TOK");
  countingDown(m, trip);
  openCard();
  LiveCard live(publishedOf(m), positionsOf(m), vaultOf(m), settingsOf(m));
  auto* card = shownCard(live);
  ASSERT_NE(card, nullptr);
  ASSERT_NE(card->countdown(), nullptr);
  ASSERT_NE(card->countdown()->holdButton(), nullptr);
  QTest::mouseClick(card->countdown()->holdButton(), Qt::LeftButton);
  settle();
  EXPECT_TRUE((*vaultOf(m).firewall->countdowns)[trip.position.id]->vetoed);
  ASSERT_EQ(sealsOf(m).plans->size(), 1u);
  EXPECT_EQ(sealsOf(m).plans->front().symbol, "TOK");
  card = shownCard(live);
  EXPECT_EQ(card->countdown()->holdButton(), nullptr) << "the vetoed countdown is drawn again";

  vaultOf(m).firewall->setHardLock(true);
  countingDown(m, trip);  // a new trip, running again
  card = shownCard(live);
  EXPECT_EQ(card->countdown()->holdButton(), nullptr);
  EXPECT_NE(card->countdown()->lockNote(), nullptr);
}

}  // namespace vault_buy_tests
}  // namespace
}  // namespace qx::app
