// The vault pane clicked as a trader would: setting a vault up, the daily limit with its
// 48-hour wait, the Safe request saved to a file and read back from the chain (a fixture
// explorer on 127.0.0.1), the Squads values, the money from the vault and the sample trader.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

#include "App/ModelHarness.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Fmt.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/Day/DayModel.h"
#include "Model/Gate/GateModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Sample/Sample.h"
#include "Settings/SettingsWindow.h"
#include "Shell/ModelPages.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "VaultViews/VaultPane.h"
#include "VaultViews/VaultPaneRules.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx::app {
namespace {
namespace vault_pane_tests {

using ::qx::test::FixtureReply;
using ::qx::test::FixtureRequest;
using ::qx::test::FixtureServer;

// These addresses carry the form the core asks for, so a test that stores one fails for its own
// reason and not on the address. The two Ethereum wallets differ in their digits, so an
// expectation on the chosen trading wallet tells which one the picker took.
const std::string kSafe = "0x3333333333333333333333333333333333333333";
const std::string kEthOne = "0x5555555555555555555555555555555555555555";
const std::string kEthTwo = "0x6666666666666666666666666666666666666666";
// The digit 1 stands where the words would have a lower-case l, because base58 has no such letter.
// Keep replacements inside that alphabet.
const std::string kSquads = "Squads1Mu1tisigSquads1Mu1tisigSquads1Mu1tis";
const std::string kSolTrader = "So1anaTradingWa11etSo1anaTradingWa11etSo1an";

// Makes one 32-byte ABI word: 64 hex digits, padded with zeros on the left, plus the closing null
// that gives the array its 65th char. The cast drops a fraction and must not get a negative
// number. For $101 the caller passes 101 * 1e6 = 101000000, and the word ends in 6052340.
std::string word(double value) {
  char text[65];
  std::snprintf(text, sizeof text, "%064llx", static_cast<unsigned long long>(value));
  return text;
}
// Wraps a result as a successful JSON-RPC answer. A bare "0x" as the result is what eth_call gives
// for an address with no contract code.
std::string rpc(const std::string& result) {
  return nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}}.dump();
}
// Hex addresses may be written in mixed case for their checksum, so the tests compare them in
// lower case. The lambda takes an unsigned char because tolower is undefined for a negative char.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Holds the model, the fixture explorer and the pane for one test. The order is ready() or
// withSafe() first, then show(), because show() reads the parts of a built model. Clicks and typed
// keys follow, with redraw() before the texts are read again.
class VaultPaneTest : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    VaultPane::savePanel() = [this](QWidget*, std::function<void(std::optional<std::filesystem::path>)> chosen) {
      ++panels;
      chosen(savePath);
    };
  }
  void TearDown() override {
    // The pane holds references to parts of the model, so it has to go before the harness takes
    // the model down.
    pane.reset();
    VaultPane::savePanel() = saved_;
    ModelHarness::TearDown();
  }

  // Builds the model with these wallets already in the store. Both explorer origins point at the
  // local fixture server, so chain reads stay on this machine, and settle() lets the start finish
  // before a test looks at anything.
  AppModel& ready(const std::vector<Wallet>& wallets) {
    storeWallets(wallets);
    AppSetup made = setup();
    made.environment = {{"ETHERSCAN_API_KEY", "K"}};
    made.readers.origins.explorers = EVMExplorerOrigins{server.baseURL(), server.baseURL()};
    made.readers.sleeper = &sleeper;
    build(std::move(made));
    undoOf(*model).undoManager = std::make_shared<UndoManager>();
    settle();
    return *model;
  }
  // Gives a Safe on Base with kAddress as the trading wallet. A limit passed here is the vault's
  // first one, so it is no increase and holds at once, without the 48-hour wait.
  AppModel& withSafe(std::optional<double> limit = std::nullopt) {
    AppModel& m = ready({wallet(kAddress)});
    vaultOf(m).setVault(AllowanceVault::make(Vault::Kind::safe, kSafe, Network::base(), kAddress));
    if (limit) vaultOf(m).setAllowance(*limit);
    return m;
  }
  VaultPane& show() {
    // The new pane is made before the assignment destroys an old one, so both would live for a
    // moment. A test that wants the old pane gone first calls pane.reset().
    pane = std::make_unique<VaultPane>(publishedOf(*model), rulesOf(*model), vaultOf(*model), settingsOf(*model));
    pane->resize(600, 640);
    pane->show();
    redraw();
    return *pane;
  }
  // Handling one event can post another, so a single pass could stop halfway through an update.
  // Three passes cover such chains but do not wait for a network answer; until() does that.
  void redraw() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Matches a part of a text, so a long sentence can be checked by its telling words. A negative
  // check needs a piece that no other text on the pane contains.
  bool shows(const std::string& text) const {
    const auto all = pane->texts();
    return std::any_of(all.begin(), all.end(), [&](const std::string& shown) { return shown.find(text) != std::string::npos; });
  }
  // Looks at the start of a text alone. A search for "2. " anywhere would also hit a sentence that
  // merely has a 2 before its full stop.
  bool startsAny(const std::string& prefix) const {
    const auto all = pane->texts();
    return std::any_of(all.begin(), all.end(), [&](const std::string& shown) { return shown.starts_with(prefix); });
  }
  void type(QLineEdit* field, const std::string& text) {
    // A failed ASSERT in a helper leaves the helper, not the test, so the test goes on with its
    // next line. The same holds for click().
    ASSERT_NE(field, nullptr);
    // Clears what is there and then sends single keys, so the field passes through the same
    // partial texts as under a real keyboard.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QString::fromStdString(text));
  }
  static void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  /// The explorer answers the Safe's module check and the allowance of the trading wallet.
  void chainSays(bool enabled, double perDay, double spent, std::int64_t minutes, bool delegate, double delay = 0) {
    // Forgets earlier requests, so a later count covers the reads made against this state of the
    // chain.
    server.clearRequests();
    // The handler runs after this method has returned, so it captures the arguments by value.
    server.handle("/v2/api", [=](const FixtureRequest& request) {
      FixtureReply reply;
      // The called address tells the two reads apart: the module check goes to the Safe itself and
      // gets one word, and the other read goes elsewhere and gets five.
      if (lower(request.param("to")) == lower(kSafe)) {
        reply = FixtureReply::json(rpc("0x" + word(enabled ? 1 : 0)));
      } else {
        // The order of the words matters: the amount per period, the amount used, the period in
        // minutes, a zero, and a last word that is above zero when the trading wallet is already a
        // delegate. Amounts are multiplied by 1e6 because USDC has six decimals.
        reply = FixtureReply::json(rpc("0x" + word(perDay * 1e6) + word(spent * 1e6) +
                                       word(static_cast<double>(minutes)) + word(0) + word(delegate ? 2 : 0)));
      }
      // A delay keeps the read open long enough for a test to see the pane while it is reading.
      reply.delaySeconds = delay;
      return reply;
    });
  }
  // Clicks and pumps events until the read ends. It counts on reading() being true once the click
  // returns; otherwise the wait could end before the read began.
  void readChain() {
    click(pane->readButton());
    until([&] { return !pane->reading(); });
    redraw();
  }

  FixtureServer server;
  ::qx::test::FakeSleeper sleeper;
  ::qx::test::TempDir files;
  std::optional<std::filesystem::path> savePath;
  int panels = 0;
  std::unique_ptr<VaultPane> pane;

 private:
  ::qx::test::LocaleScope english_;
  VaultPane::SavePanel saved_ = VaultPane::savePanel();
};

TEST_F(VaultPaneTest, TheFormFollowsTheKindAndTheNetwork) {
  ready({wallet(kEthOne, {Network::ethereum()}), wallet(kEthTwo, {Network::ethereum()}), wallet(kAddress)});
  // The rest of the test expects Ethereum as the starting network, so this is checked first and a
  // changed order fails here with a clear cause.
  ASSERT_EQ(VaultRequests::safeNetworks().front(), Network::ethereum());
  VaultPane& p = show();
  EXPECT_EQ(p.kind(), Vault::Kind::safe);
  EXPECT_EQ(p.network(), Network::ethereum());
  EXPECT_EQ(p.trading(), kEthOne);
  ASSERT_NE(p.walletPicker(), nullptr);
  // Three wallets are stored but two are on Ethereum, so the picker lists the wallets of the
  // chosen network and not the whole store.
  EXPECT_EQ(p.walletPicker()->count(), 2);

  QComboBox* networks = p.networkPicker();
  ASSERT_NE(networks, nullptr);
  const int base = networks->findText(QString::fromStdString(Network::base().name()));
  ASSERT_GE(base, 0);
  networks->setCurrentIndex(base);
  // Qt sends activated for a choice by the user, not for setCurrentIndex, so the test has to send
  // it itself.
  emit networks->activated(base);
  redraw();
  EXPECT_EQ(p.network(), Network::base());
  EXPECT_EQ(p.trading(), kAddress);
  EXPECT_EQ(p.walletPicker()->count(), 1);

  click(p.kindPicker()->tab(1));
  redraw();
  click(p.kindPicker()->tab(0));
  redraw();
  EXPECT_EQ(p.network(), Network::ethereum()) << "switching to Safe takes the first network again";
  EXPECT_EQ(p.trading(), kEthOne);
  click(p.kindPicker()->tab(1));
  redraw();
  EXPECT_EQ(p.kind(), Vault::Kind::squads);
  EXPECT_EQ(p.network(), Network::solana());
  EXPECT_EQ(p.networkPicker(), nullptr);
  EXPECT_EQ(p.walletPicker(), nullptr);
  EXPECT_TRUE(shows("Add a Solana wallet to Vornacle first."));
  // The address is a good one here, so the missing Solana wallet is the one thing left that can
  // keep the button off.
  type(p.addressField(), kSquads);
  EXPECT_FALSE(p.setVaultButton()->isEnabled()) << "no trading wallet";
}

TEST_F(VaultPaneTest, SetVaultTakesOnlyAnAddressTheCoreAccepts) {
  AppModel& m = ready({wallet(kAddress, {Network::ethereum()})});
  VaultPane& p = show();
  EXPECT_FALSE(p.setVaultButton()->isEnabled());
  // The first has one digit too many. The second has the right length and is still refused, so the
  // button does not go by length alone.
  for (const std::string& refused : {"0x" + std::string(41, '3'), "0x" + std::string(40, '1'), std::string("abc")}) {
    SCOPED_TRACE(refused);
    type(p.addressField(), refused);
    EXPECT_FALSE(p.setVaultButton()->isEnabled());
  }
  // The spaces around the address are dropped: the stored address below equals kSafe exactly.
  type(p.addressField(), "  " + kSafe + " ");
  EXPECT_TRUE(p.setVaultButton()->isEnabled());
  click(p.setVaultButton());
  redraw();
  ASSERT_TRUE(*vaultOf(m).vault);
  EXPECT_EQ((*vaultOf(m).vault)->address, kSafe);
  EXPECT_EQ((*vaultOf(m).vault)->trading, kAddress);
  EXPECT_TRUE(shows("Safe on Ethereum"));
  // With a vault set, the set-up form gives way and its button no longer exists, so the accessor
  // returns null. Removing the vault brings the form back.
  EXPECT_EQ(p.setVaultButton(), nullptr);
  EXPECT_FALSE(shows("Request for the vault")) << "no limit yet";

  click(p.removeButton());
  redraw();
  EXPECT_FALSE(*vaultOf(m).vault);
  EXPECT_NE(p.setVaultButton(), nullptr);
}

TEST_F(VaultPaneTest, SetLimitTakesTheTypedAmountAndEmptiesTheField) {
  AppModel& m = withSafe();
  VaultPane& p = show();
  // A space inside the number, an amount of 0.5, one dollar over the top and plain letters are all
  // refused. The top itself is allowed, as 10,000,000 shows next, and commas and a dollar sign are
  // accepted.
  for (const char* refused : {"1 500", "0.5", "10000001", "abc"}) {
    SCOPED_TRACE(refused);
    type(p.limitField(), refused);
    EXPECT_FALSE(p.setLimitButton()->isEnabled());
  }
  type(p.limitField(), "10,000,000");
  EXPECT_TRUE(p.setLimitButton()->isEnabled());
  type(p.limitField(), "$1,500");
  click(p.setLimitButton());
  redraw();
  EXPECT_EQ((*vaultOf(m).vault)->limit, 1500);
  EXPECT_TRUE(p.limitField()->text().isEmpty());
  EXPECT_FALSE(p.setLimitButton()->isEnabled());
  EXPECT_TRUE(shows("Limit set in Vornacle: $1,500 each day."));
  EXPECT_TRUE(shows("A decrease starts immediately. An increase starts after 48 hours."));
}

TEST_F(VaultPaneTest, AnIncreaseWaitsFortyEightHoursAndShowsWhenItStarts) {
  AppModel& m = withSafe(200);
  VaultPane& p = show();
  type(p.limitField(), "300");
  click(p.setLimitButton());
  redraw();
  // The increase is kept beside the limit as a pending raise, so the shown limit stays at $200
  // until the wait is over.
  ASSERT_TRUE((*vaultOf(m).vault)->raise);
  const std::string warning = VaultPaneRules::raiseText(*(*vaultOf(m).vault)->raise, Calendar::utc());
  EXPECT_TRUE(shows(warning));
  // The request is made at kNow, on May 28, so 48 hours later is May 30.
  EXPECT_NE(warning.find("May 30"), std::string::npos) << warning;
  EXPECT_TRUE(shows("Limit set in Vornacle: $200 each day."));

  // Asking for the limit already in force withdraws the pending increase, so its warning goes. The
  // $100 that follows is a decrease and holds at once.
  type(p.limitField(), "200");
  click(p.setLimitButton());
  redraw();
  EXPECT_FALSE(shows("You requested"));
  type(p.limitField(), "100");
  click(p.setLimitButton());
  redraw();
  EXPECT_TRUE(shows("Limit set in Vornacle: $100 each day."));

  // An increase asked more than 48 hours ago shows as the limit at once.
  type(p.limitField(), "300");
  click(p.setLimitButton());
  // One minute beyond the wait puts the time clearly past the start. The pane is then made anew,
  // so it reads the limit at the new time.
  clock.set(kNow + AllowanceVault::raiseWait + 60);
  pane.reset();
  show();
  EXPECT_TRUE(shows("Limit set in Vornacle: $300 each day."));
  EXPECT_FALSE(shows("You requested"));
}

TEST_F(VaultPaneTest, ThePlanButtonSetsTheSuggestedLimitAndGoes) {
  AppModel& m = withSafe();
  // A daily stop of 200 is where the suggested limit comes from; the vault itself has none yet.
  rulesOf(m).adopted = {AdoptedRule::make("dailystop", RuleSpec{RuleSpec::DailyStop{200}}, std::nullopt, "Daily stop", {}, kNow)};
  VaultPane& p = show();
  EXPECT_TRUE(shows("Your daily stop gives a limit of $200 each day."));
  ASSERT_NE(p.usePlanButton(), nullptr);
  EXPECT_EQ(p.usePlanButton()->text(), "Use $200");
  click(p.usePlanButton());
  redraw();
  EXPECT_EQ((*vaultOf(m).vault)->limit, 200);
  EXPECT_TRUE(shows("Limit set in Vornacle: $200 each day."));
  // The limit now equals the suggestion, so there is nothing left to offer and the button is gone.
  EXPECT_EQ(p.usePlanButton(), nullptr);
}

TEST_F(VaultPaneTest, TheSafeRequestIsSavedAtomicallyAndAFailedWriteIsShown) {
  withSafe(250);
  VaultPane& p = show();
  // Nothing has been read from the chain yet, so the request takes no step for granted and lists
  // all three calls.
  EXPECT_TRUE(shows("1. enableModule("));
  EXPECT_TRUE(shows("2. addDelegate(" + kAddress + ")"));
  EXPECT_TRUE(shows("3. setAllowance(" + kAddress));
  EXPECT_TRUE(shows("In the Safe app, open Transaction Builder and import the file. The limit is in USDC."));

  savePath = std::nullopt;  // cancelled
  click(p.saveButton());
  redraw();
  // The count proves that the panel did open, so saved() is false because of the cancel and not
  // because the click was lost.
  EXPECT_EQ(panels, 1);
  EXPECT_FALSE(p.saved());

  savePath = files.path() / "quarvenix-allowance.json";
  click(p.saveButton());
  redraw();
  EXPECT_TRUE(p.saved());
  const auto written = AtomicFile::read(*savePath);
  ASSERT_TRUE(written);
  // The two empty values stand for a chain not yet read. The expected bytes also need kNow, since
  // the time is an input of the file.
  const auto calls = VaultRequests::safeCalls(**vaultOf(*model).vault, 250, std::nullopt, std::nullopt);
  EXPECT_EQ(*written, VaultRequests::safeFile(*calls, **vaultOf(*model).vault, 250, kNow));
  // The mask leaves the nine permission bits: the owner may write and everyone may read.
  EXPECT_EQ(std::filesystem::status(*savePath).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));
  EXPECT_TRUE(shows("Saved. In the Safe app, open Transaction Builder and import the file."));

  // A folder that cannot be made: the write fails, and the trader is told why.
  AtomicFile::write(files.path() / "plain", "x");
  savePath = files.path() / "plain" / "quarvenix-allowance.json";
  click(p.saveButton());
  redraw();
  // A failed save also takes back the "Saved" state of the earlier good one, so the pane does not
  // vouch for a file it did not write.
  EXPECT_FALSE(p.saved());
  EXPECT_TRUE(shows("Vornacle cannot save the file."));
  EXPECT_TRUE(shows("In the Safe app, open Transaction Builder and import the file. The limit is in USDC."));
}

TEST_F(VaultPaneTest, AReadFromTheChainShrinksTheRequestAndComparesTheLimit) {
  withSafe(100);
  VaultPane& p = show();
  // The module is on and the wallet is a delegate. The chain's 101 differs from the limit of 100
  // on purpose, to show that a small gap still agrees.
  chainSays(true, 101, 40, 1440, true, 0.3);
  click(p.readButton());
  redraw();
  EXPECT_TRUE(p.reading());
  EXPECT_EQ(p.readButton()->text(), "Reading\u2026");
  EXPECT_FALSE(p.readButton()->isEnabled()) << "one read at a time";
  until([&] { return !p.reading(); });
  redraw();

  const auto asked = server.requests("/v2/api");
  // One read makes two calls, the module check and then the allowance.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].param("module"), "proxy");
  EXPECT_EQ(asked[0].param("action"), "eth_call");
  EXPECT_EQ(asked[0].param("chainid"), "8453");
  EXPECT_EQ(lower(asked[0].param("to")), lower(kSafe));

  EXPECT_EQ(p.readButton()->text(), "Read the Limit from the Chain");
  // Two of the three steps are already done on the chain, so setAllowance is left and the
  // numbering starts again at 1.
  EXPECT_TRUE(shows("1. setAllowance(" + kAddress));
  EXPECT_FALSE(shows("enableModule"));
  EXPECT_FALSE(startsAny("2. ")) << "one call left";
  EXPECT_TRUE(shows("The request has no step to add your trading wallet"));
  EXPECT_TRUE(shows("The Safe gives $101 each day. This agrees with your limit. Used in this period: $40.00."));

  // A later read that fails keeps the comparison and says why below it.
  server.reply("/v2/api", FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"execution reverted"}})"));
  readChain();
  EXPECT_TRUE(shows("The Safe gives $101 each day. This agrees with your limit."));
  EXPECT_TRUE(shows("Vornacle cannot read the Safe at this time. "));
  EXPECT_TRUE(shows("execution reverted"));

  // A Safe that gives more than the limit without the wait.
  chainSays(true, 101.5, 0, 1440, true);
  // 101 agreed with the limit of 100 and 101.5 does not, so the margin ends somewhere between
  // them. A good read also clears the failure text.
  readChain();
  EXPECT_TRUE(shows("This is more than your limit: the increase did not wait 48 hours."));
  EXPECT_FALSE(shows("Vornacle cannot read the Safe at this time."));
}

TEST_F(VaultPaneTest, AnAddressWithoutASafeLeavesOnlyThatSentenceUntilTheVaultIsSetAgain) {
  AppModel& m = withSafe(100);
  VaultPane& p = show();
  server.reply("/v2/api", FixtureReply::json(rpc("0x")));
  readChain();
  EXPECT_TRUE(shows("This address is not a Safe."));
  EXPECT_EQ(p.saveButton(), nullptr);
  EXPECT_EQ(p.readButton(), nullptr);
  EXPECT_FALSE(shows("Transaction Builder"));

  click(p.removeButton());
  redraw();
  // Removing the vault resets the read state, so the verdict on one address cannot stick to the
  // next vault.
  EXPECT_EQ(p.readState(), VaultPane::ReadState{});
  vaultOf(m).setVault(AllowanceVault::make(Vault::Kind::safe, kSafe, Network::base(), kAddress));
  redraw();
  EXPECT_TRUE(shows("Limit set in Vornacle: $100 each day.")) << "the remembered limit";
  EXPECT_NE(p.saveButton(), nullptr);
  EXPECT_FALSE(shows("This address is not a Safe."));
}

TEST_F(VaultPaneTest, ASquadsVaultListsTheFormValuesAndOffersNoButtons) {
  AppModel& m = ready({wallet(kSolTrader, {Network::solana()})});
  vaultOf(m).setVault(AllowanceVault::make(Vault::Kind::squads, kSquads, Network::solana(), kSolTrader));
  // A limit with a fraction shows how the form value is made: 250.5 appears below as 251.
  vaultOf(m).setAllowance(250.5);
  VaultPane& p = show();
  EXPECT_TRUE(shows("Squads on Solana"));
  const auto values = VaultRequests::squadsValues(**vaultOf(m).vault, 250.5);
  ASSERT_TRUE(values);
  EXPECT_EQ(values->size(), 6u);
  for (const auto& [field, value] : *values) {
    EXPECT_TRUE(shows(field)) << field;
    EXPECT_TRUE(shows(value)) << value;
  }
  EXPECT_TRUE(shows("251"));
  EXPECT_TRUE(shows("Vornacle cannot read a Squads limit from the chain."));
  EXPECT_EQ(p.saveButton(), nullptr);
  EXPECT_EQ(p.readButton(), nullptr);
}

TEST_F(VaultPaneTest, TheMoneyFromTheVaultShowsTodayAndTheDaysOverTheLimit) {
  AppModel& m = withSafe(100);
  VaultPane& p = show();
  EXPECT_FALSE(shows("Money from the vault")) << "no review yet";

  const auto fromVault = [&](Date time, double usd) {
    CashFlow flow;
    flow.kind = CashFlow::Kind::deposit;
    flow.network = Network::base();
    flow.counterparty = kSafe;
    flow.time = time;
    flow.usd = usd;
    return flow;
  };
  Review review = complete();
  CapitalFlows capital;
  // The limit was set at kNow (May 28); a day of 150 on that day does not count.
  capital.flows = {fromVault(kNow + 60, 150), fromVault(kNow + 86'400, 80), fromVault(kNow + 2 * 86'400, 101),
                   fromVault(kNow + 3 * 86'400, 150), fromVault(kNow + 4 * 86'400 - 60, 20)};
  review.capital = capital;
  // Now is one minute after the last flow, so its 20 dollars count as today's.
  clock.set(kNow + 4 * 86'400);
  publishedOf(m).review = std::make_shared<const Review>(review);
  redraw();
  EXPECT_TRUE(shows("Money from the vault"));
  EXPECT_TRUE(shows("Today: $20.00."));
  EXPECT_TRUE(shows("1 day went over the limit. Last: May 31, $150."));
  ASSERT_TRUE(vaultOf(m).topUps());
  // Days under the limit and the day of the setting are listed too, so five flows give five days
  // although one is over.
  EXPECT_EQ(vaultOf(m).topUps()->days.size(), 5u);
  (void)p;
}

TEST_F(VaultPaneTest, TheSampleTraderSeesTheVaultButChangesNothing) {
  AppModel& m = ready({*Wallet::create(Sample::kBaseWallet, "Sample", {Network::base()})});
  ASSERT_TRUE(publishedOf(m).showsSample());
  Vault vault = *AllowanceVault::make(Vault::Kind::safe, kSafe, Network::base(), std::string(Sample::kBaseWallet));
  vault.limit = 200;
  // Written straight into the model, not through setVault, so the test does not hang on what the
  // sample trader is allowed to set.
  vaultOf(m).vault = vault;
  VaultPane& p = show();
  EXPECT_TRUE(shows("Limit set in Vornacle: $200 each day."));
  EXPECT_EQ(p.removeButton(), nullptr);
  EXPECT_EQ(p.limitField(), nullptr);
  EXPECT_EQ(p.setLimitButton(), nullptr);
  EXPECT_FALSE(shows("A decrease starts immediately."));
  ASSERT_NE(p.readButton(), nullptr);
  // The read button stays visible but cannot be used, unlike the editing controls, which are
  // absent.
  EXPECT_FALSE(p.readButton()->isEnabled());
}

TEST_F(VaultPaneTest, TheSettingsWindowOffersThePaneAfterItsRememberedTabs) {
  ready({wallet(kAddress)});
  SettingsWindow window(settingsOf(*model), ModelSettingsTabs(*model), 560, std::nullopt);
  auto* tabs = window.findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  // The vault tab comes on top of the list in SettingsRules::tabs, so the window has one tab more
  // than that list.
  ASSERT_EQ(tabs->count(), static_cast<int>(SettingsRules::tabs.size()) + 1);
  EXPECT_EQ(tabs->tabText(tabs->count() - 1), "Vault");
  EXPECT_NE(qobject_cast<VaultPane*>(tabs->widget(tabs->count() - 1)), nullptr);
}

}  // namespace vault_pane_tests
}  // namespace
}  // namespace qx::app
