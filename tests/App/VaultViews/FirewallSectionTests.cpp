// The firewall settings section: what the card shows in each state of the firewall model,
// the copy buttons, the add row, the vault blocks and the unwind block, clicked as a trader
// would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

#include "Foundation/Fmt.h"
#include "Foundation/Keychain.h"
#include "Theme/Display.h"
#include "Model/Vault/FirewallModel.h"
#include "Platform/SecretStoreMemory.h"
#include "Platform/SystemLogMemory.h"
#include "Theme/Components.h"
#include "Theme/Switch.h"
#include "Unwind/Unwind.h"
#include "VaultViews/FirewallSection.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace firewall_section_tests {

// The fixed moment from which the pause, policy and exit times below are offset, so no result
// depends on when the test runs.
constexpr Date kAt = 1'780'000'000;

/// A model that touches nothing: the test sets what it shows.
std::unique_ptr<FirewallModel> idle() {
  FirewallSetup setup;
  setup.vaultsFile = std::nullopt;
  setup.booksFolder = std::nullopt;
  setup.unwindFile = std::nullopt;
  setup.live = false;
  return std::make_unique<FirewallModel>(std::move(setup));
}

// Both keepers are set either way; only the co-signer varies. Its 33 equal bytes make the hex on
// the card easy to find, as "0x020202".
FirewallModel::Keys keys(bool cosigner) {
  FirewallModel::Keys out;
  if (cosigner) out.cosigner = std::vector<std::uint8_t>(33, 0x02);
  out.solanaKeeper = "KeeperKeeperKeeperKeeperKeeperKeeperKeeper11";
  out.evmKeeper = "0xabcdefabcdefabcdefabcdefabcdefabcdefabcd";
  return out;
}

FirewallVault vaultOn(VaultNetwork::Chain chain, std::string address) {
  FirewallVault vault;
  vault.network = VaultNetwork{chain, "http://127.0.0.1:8899"};
  vault.address = std::move(address);
  return vault;
}

/// Every text the trader can see in the section, labels and buttons, in widget order.
std::vector<std::string> shown(const QWidget& section) {
  // A redraw's new parts show once the queued show has run, as on screen.
  QApplication::processEvents();
  std::vector<std::string> out;
  for (const QWidget* child : section.findChildren<QWidget*>()) {
    // Visibility is asked relative to the section, so a child inside a hidden parent is left out
    // even if it was never hidden itself.
    if (!child->isVisibleTo(&section)) continue;
    // Only labels and buttons with text count. What is typed into a line edit is not in the list,
    // so tests read the fields directly.
    if (const auto* label = qobject_cast<const QLabel*>(child)) {
      if (!label->text().isEmpty()) out.push_back(label->text().toStdString());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(child)) {
      if (!button->text().isEmpty()) out.push_back(button->text().toStdString());
    }
  }
  return out;
}

// Matches part of one widget's text. A sentence split over two labels would not be found, and a
// short word may match inside a longer text.
bool shows(const QWidget& section, std::string_view text) {
  const auto all = shown(section);
  return std::any_of(all.begin(), all.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

// Unlike shows, this needs the exact title. A click may redraw the card, so callers ask again
// after each click and keep no pointers from before it.
std::vector<AppButton*> buttons(const QWidget& section, const QString& title) {
  QApplication::processEvents();
  std::vector<AppButton*> out;
  for (auto* button : section.findChildren<AppButton*>())
    if (button->isVisibleTo(&section) && button->text() == title) out.push_back(button);
  return out;
}

class FirewallSectionTest : public ::testing::Test {
 protected:
  // Shows the section at a fixed size and runs the queued events, so it is laid out and filled
  // before a test looks at it or clicks. The model has to outlive the section returned.
  std::unique_ptr<FirewallSection> open(FirewallModel& model, bool sample = false) {
    auto section = std::make_unique<FirewallSection>(model, sample);
    section->resize(600, 1200);
    section->show();
    QApplication::processEvents();
    return section;
  }
  std::unique_ptr<FirewallModel> model = idle();
};

TEST_F(FirewallSectionTest, TheCardFollowsTheModelThroughItsStates) {
  const std::string lead = "A vault that buys only with the co-signer on this computer";
  {
    SCOPED_TRACE("the sample trader: no vault, no control, only the firewall's own problem");
    model->keys = std::optional(keys(true));
    // The empty key holds the firewall's own problem. Other entries are keyed by a vault's
    // address, or by the address typed in the add row.
    model->problems = std::map<std::string, std::string>{{"", "The keyring is locked."}};
    auto section = open(*model, true);
    EXPECT_TRUE(shows(*section, lead));
    EXPECT_TRUE(shows(*section, "The sample has no vault."));
    EXPECT_TRUE(shows(*section, "The keyring is locked."));
    const auto all = section->findChildren<AppButton*>();
    // Asks that no button is visible, not that none exists: the section may keep hidden controls.
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [&](AppButton* b) { return b->isVisibleTo(section.get()); }));
    EXPECT_FALSE(section->addressField()->isVisibleTo(section.get()));
  }
  // Replaced only after the block above has destroyed its section, so no section outlives the
  // model it was opened on.
  model = idle();
  {
    SCOPED_TRACE("no keys read: only the button that reads them");
    auto section = open(*model);
    EXPECT_EQ(buttons(*section, "Show the Keys of the Vault").size(), 1U);
    EXPECT_FALSE(shows(*section, "Solana keeper"));
    EXPECT_FALSE(section->addressField()->isVisibleTo(section.get()));
  }
  {
    SCOPED_TRACE("vaults but keys that could not be read: the button and the problem, no vault block");
    // The keys stay unread here. A known vault alone must not bring up its block or the unwind
    // block, since both wait for the keys.
    model->vaults = std::vector<FirewallVault>{vaultOn(VaultNetwork::solanaDevnet(), "VaultOne")};
    model->problems = std::map<std::string, std::string>{{"", "The keyring is locked."}};
    auto section = open(*model);
    EXPECT_EQ(buttons(*section, "Show the Keys of the Vault").size(), 1U);
    EXPECT_TRUE(shows(*section, "The keyring is locked."));
    EXPECT_FALSE(shows(*section, "VaultOne"));
    EXPECT_FALSE(shows(*section, "Unwind"));
  }
  model = idle();
  {
    SCOPED_TRACE("keys without a co-signer: the switch (off: this desktop cannot ask), Make the Co-signer and the keepers, no commands");
    model->keys = std::optional(keys(false));
    auto section = open(*model);
    EXPECT_EQ(buttons(*section, "Make the Co-signer").size(), 1U);
    const auto switches = section->findChildren<Switch*>();
    ASSERT_EQ(switches.size(), 1U);
    // keys(false) leaves presence at its default, and the switch starts from that. The click below
    // shows that the trader can still turn it on and that touchID follows the switch.
    EXPECT_FALSE(switches.front()->isChecked());
    EXPECT_TRUE(shows(*section, "KeeperKeeperKeeper"));
    EXPECT_TRUE(shows(*section, "0xabcdefabcdef"));
    EXPECT_TRUE(buttons(*section, "Copy").empty());
    EXPECT_FALSE(section->addressField()->isVisibleTo(section.get()));
    QTest::mouseClick(switches.front(), Qt::LeftButton);
    EXPECT_TRUE(section->touchID());
  }
  {
    SCOPED_TRACE("a desktop that can ask: the switch starts on");
    auto asking = keys(false);
    // The one difference from the block before, so the switch's starting position must come from
    // this flag.
    asking.presence = true;
    model->keys = std::optional(asking);
    auto section = open(*model);
    const auto switches = section->findChildren<Switch*>();
    ASSERT_EQ(switches.size(), 1U);
    EXPECT_TRUE(switches.front()->isChecked());
    EXPECT_TRUE(section->touchID());
  }
  {
    SCOPED_TRACE("a co-signer: its line, the two command rows and the add row");
    model->keys = std::optional(keys(true));
    QApplication::processEvents();
    auto section = open(*model);
    EXPECT_TRUE(shows(*section, "0x020202"));
    // One button for each create command, Solana and EVM. Both need the co-signer, which is why
    // the earlier state without one shows none.
    EXPECT_EQ(buttons(*section, "Copy").size(), 2U);
    EXPECT_TRUE(section->addressField()->isVisibleTo(section.get()));
    EXPECT_FALSE(shows(*section, "Unwind")) << "no vault, no unwind block";
    EXPECT_TRUE(section->findChildren<Switch*>().empty()) << "no Hard Lock without a vault";
  }
}

// Over a real model and an in-folder key store: the buttons read and make the keys.
TEST_F(FirewallSectionTest, ShowingTheKeysAndMakingTheCosignerChangeTheCard) {
  ::qx::test::TempDir dir;
  // The order of these locals matters: the keychain refers to this store, and the setup holds the
  // keychain's address. Locals are destroyed in reverse, so the section goes first, then the
  // model, then the keychain and the store.
  SecretStoreMemory memory;
  Keychain keychain{memory, "app.quarvenix.test"};
  FirewallSetup setup;
  setup.vaultsFile = dir / "firewall/vaults-v1.json";
  setup.booksFolder = dir / "firewall/books";
  setup.unwindFile = dir / "firewall/unwind-v1.json";
  setup.keyStore = FirewallKeys::Store::inFolder(dir / "keys", &keychain);
  setup.defaults = std::make_shared<Defaults>(dir / "config");
  FirewallModel live(std::move(setup));
  auto section = open(live);
  // The arrow reaches into the model's field, which itself holds an optional. Empty means the keys
  // were not read, which is not the same as keys without a co-signer.
  EXPECT_FALSE(live.keys->has_value()) << "no vault: appearing reads no keys";

  // at(0) throws if the button is missing, so the test fails there instead of clicking through a
  // bad pointer.
  QTest::mouseClick(buttons(*section, "Show the Keys of the Vault").at(0), Qt::LeftButton);
  ASSERT_TRUE(live.keys->has_value());
  EXPECT_TRUE(shows(*section, (*live.keys)->solanaKeeper));
  ASSERT_EQ(buttons(*section, "Make the Co-signer").size(), 1U);
  QApplication::processEvents();
  // The in-folder store cannot ask for authentication: the switch stands off, as made.
  EXPECT_FALSE(section->findChildren<Switch*>().at(0)->isChecked());
  // The buttons are looked up again because reading the keys changed the card. The co-signer is
  // made with the switch as it stands, off, and that is why touchID is false below.
  QTest::mouseClick(buttons(*section, "Make the Co-signer").at(0), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(live.keys->has_value() && (*live.keys)->cosigner);
  EXPECT_FALSE((*live.keys)->touchID);
  // The first 12 characters are enough to recognize the key, so the check does not depend on the
  // card showing it in full.
  EXPECT_TRUE(shows(*section, FirewallModel::hex(*(*live.keys)->cosigner).substr(0, 12)));
  EXPECT_TRUE(shows(*section, "It signs without asking for your authentication."));
  EXPECT_TRUE(shows(*section, "kept in a keyring of its own")) << "where the co-signer lives, apart from the keepers";
  EXPECT_EQ(buttons(*section, "Copy").size(), 2U);
}

TEST_F(FirewallSectionTest, CopyPutsTheCommandOnTheClipboardAndSaysDone) {
  model->keys = std::optional(keys(true));
  auto section = open(*model);
  // createCommand gives an optional. It can be dereferenced here because the keys above include a
  // co-signer.
  const auto solana = *model->createCommand(true);
  const auto evm = *model->createCommand(false);
  // Both buttons read "Copy", so a row is told apart by its accessible description, which holds
  // the whole command. The search runs afresh on each call, as the title and the widget itself may
  // change after a click.
  const auto rowOf = [&](const std::string& command) -> AppButton* {
    QApplication::processEvents();
    for (auto* button : section->findChildren<AppButton*>())
      if (button->isVisibleTo(section.get()) && button->accessibleDescription().toStdString() == command) return button;
    return nullptr;
  };
  ASSERT_TRUE(rowOf(solana) && rowOf(evm));
  EXPECT_EQ(rowOf(solana)->text(), "Copy");

  QTest::mouseClick(rowOf(solana), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), solana);
  EXPECT_EQ(section->copied(), solana);
  EXPECT_EQ(rowOf(solana)->text(), "Done");
  EXPECT_EQ(rowOf(evm)->text(), "Copy");

  QTest::mouseClick(rowOf(evm), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), evm);
  // The section remembers one copied command, so copying the second turns the first row back from
  // "Done" to "Copy".
  EXPECT_EQ(rowOf(solana)->text(), "Copy");
  EXPECT_EQ(rowOf(evm)->text(), "Done");
}

TEST_F(FirewallSectionTest, TheAddButtonWaitsForAnAddressAndANodeURL) {
  model->keys = std::optional(keys(true));
  auto section = open(*model);
  QLineEdit* address = section->addressField();
  QLineEdit* node = section->nodeField();
  struct Row {
    const char* address;
    const char* node;
    bool enabled;
  };
  // Blanks alone do not count as an address, and blanks around a node URL do not spoil it. The
  // valid row comes last on purpose: its values stay in the fields, and the steps after the loop
  // need the button enabled.
  for (const Row& row : std::vector<Row>{{"", "http://127.0.0.1:8899", false},
                                         {" \t ", "http://127.0.0.1:8899", false},
                                         {"VaultOne", "", false},
                                         {"VaultOne", "not a url", false},
                                         {"VaultOne", "  http://127.0.0.1:8899\t", true}}) {
    address->setText(row.address);
    node->setText(row.node);
    EXPECT_EQ(section->addButton()->isEnabled(), row.enabled) << row.address << " | " << row.node;
  }
  // While the model works, the button is disabled although both fields are still valid, and its
  // title tells why. The flag has to be cleared again before the clicks below, since a disabled
  // button ignores them.
  model->working = true;
  EXPECT_FALSE(section->addButton()->isEnabled());
  EXPECT_EQ(section->addButton()->text(), "Reading…");
  model->working = false;

  // A failed add keeps the typed address (found under its trimmed text) with the sentence.
  model->problems = std::map<std::string, std::string>{{"VaultOne", "This vault's keeper is not this computer's."}};
  // The problem is stored under "VaultOne" while the field holds blanks around it, so the sentence
  // appears only if the lookup trims the text. The field itself must keep what was typed.
  address->setText("  VaultOne ");
  EXPECT_TRUE(shows(*section, "This vault's keeper is not this computer's."));
  QTest::mouseClick(section->addButton(), Qt::LeftButton);
  EXPECT_EQ(address->text(), "  VaultOne ");
  // Without a problem the field empties and the node stays for the next vault.
  model->problems = std::map<std::string, std::string>{};
  QTest::mouseClick(section->addButton(), Qt::LeftButton);
  EXPECT_EQ(address->text(), "");
  EXPECT_EQ(node->text(), "  http://127.0.0.1:8899\t");
}

TEST_F(FirewallSectionTest, AmountsAreInTheCoinOfTheVaultsChain) {
  // The locale is shared by the whole process, so it is saved here and put back on the last line.
  // The checks in between are EXPECTs, which do not leave the test; an ASSERT that failed would
  // skip the restore.
  const std::string locale = Fmt::currentLocale();
  Fmt::setCurrentLocale("en_US");
  // Amounts come in the chain's smallest unit. 1,500,000,000 over 10^9 is 1.5 SOL;
  // 123,456,789,000,000,000 over 10^18 is 0.123456789, rounded to four decimals as 0.1235 WETH.
  // Trailing zeros are dropped, so 2,000,000,000 reads "2 SOL".
  EXPECT_EQ(FirewallSection::coins(1'500'000'000, VaultNetwork{VaultNetwork::solanaDevnet(), ""}), "1.5 SOL");
  EXPECT_EQ(FirewallSection::coins(123'456'789'000'000'000ULL, VaultNetwork{VaultNetwork::sepolia(), ""}), "0.1235 WETH");
  EXPECT_EQ(FirewallSection::coins(2'000'000'000, "SOL", 9), "2 SOL");
  EXPECT_EQ(FirewallSection::coins(UInt128(1'234'500'000'000), "SOL", 9), "1,234.5 SOL");
  Fmt::setCurrentLocale(locale);
}

TEST_F(FirewallSectionTest, AVaultBlockShowsItsStateAndThePauseByTheVaultsClock) {
  const std::string locale = Fmt::currentLocale();
  Fmt::setCurrentLocale("en_US");
  model->keys = std::optional(keys(true));
  // Three vaults, three states: one whose pause is over, one still paused, and one with a problem
  // but no state at all.
  const FirewallVault sol = vaultOn(VaultNetwork::solanaDevnet(), "VaultSol");
  const FirewallVault evm = vaultOn(VaultNetwork::sepolia(), "0xvaultevm");
  const FirewallVault unread = vaultOn(VaultNetwork::baseSepolia(), "0xunread");
  FirewallState state;
  // 4,991,249,000 over 10^9 is 4.991249, shown as 4.9912 SOL.
  state.cash = 4'991'249'000;
  // Filled by position. The second and third values appear as "2 SOL, 10 ×", and the fifth is the
  // maximum in "1 / 3", where the 1 is openCount.
  state.limits = FirewallLimits{200'000'000, 2'000'000'000, 10, 0, 3, 1'500};
  state.openCount = 1;
  state.chainTime = kAt;
  state.pausedUntil = kAt;  // ends exactly at the vault's time: over
  // The two changes are alike but for the third value, so that flag alone must decide between the
  // owner's sentence and this computer's.
  state.pending = {FirewallState::Pending{FirewallKind::policy, kAt + 60, true, std::nullopt, ""},
                   FirewallState::Pending{FirewallKind::policy, kAt + 60, false, std::nullopt, ""}};
  FirewallState paused = state;
  paused.limits.perBuy = 123'456'789'000'000'000ULL;
  // One hour before the pause ends by the vault's clock, so this block must still say that buys
  // stop.
  paused.chainTime = kAt - 3'600;  // the computer's clock is long past the end; the vault's is not
  paused.pausedUntil = kAt;
  paused.pending.clear();
  model->vaults = std::vector<FirewallVault>{sol, evm, unread};
  // Keyed by address. The third vault has no entry, so its block has to manage with its network,
  // its problem and its Remove button.
  model->states = std::map<std::string, FirewallState>{{sol.address, state}, {evm.address, paused}};
  model->problems = std::map<std::string, std::string>{{unread.address, "The node did not answer."}};
  auto section = open(*model);

  EXPECT_TRUE(shows(*section, "4.9912 SOL"));
  EXPECT_TRUE(shows(*section, "2 SOL, 10 \u00D7"));
  EXPECT_TRUE(shows(*section, "1 / 3"));
  EXPECT_TRUE(shows(*section, "0.1235 WETH"));
  // The expected time goes through the same formatter and the current calendar, so the check holds
  // in any time zone of the machine.
  EXPECT_TRUE(shows(*section, "New rules from the owner start at " + Fmt::dayTime(kAt + 60, Calendar::current()) + "."));
  EXPECT_TRUE(shows(*section, "New rules from this computer start at "));
  EXPECT_TRUE(shows(*section, "Buys stop until " + Fmt::dayTime(kAt, Calendar::current()) + "."));
  // Here pausedUntil equals chainTime, and the button is back: a pause ends at its last second,
  // not after it. The paused vault and the unread one do not offer it.
  EXPECT_EQ(buttons(*section, "Stop Buys for 24 Hours").size(), 1U) << "only the vault whose pause is over";
  EXPECT_TRUE(shows(*section, "The node did not answer."));
  EXPECT_TRUE(shows(*section, "Base Sepolia"));
  EXPECT_EQ(buttons(*section, "Remove").size(), 3U);
  EXPECT_TRUE(shows(*section, "The rules in the vault are not on this computer."));
  Fmt::setCurrentLocale(locale);
}

TEST_F(FirewallSectionTest, TheUnwindBlockListsArmedPositionsAndTheLastFiveExits) {
  model->keys = std::optional(keys(true));
  model->vaults = std::vector<FirewallVault>{vaultOn(VaultNetwork::solanaDevnet(), "VaultSol")};
  // Made without a symbol, so the block has to name the position by its token.
  ArmedPosition armed = ArmedPosition::make(UUID::random(), "VaultSol", "TokenWithoutSymbol111", std::nullopt, std::nullopt,
                                            Attestation::Venue::pumpCurve, kAt, {}, Unwind::always());
  model->armed = std::vector<ArmedPosition>{armed};
  std::vector<UnwindResult> results;
  // Seven exits, stored oldest first, for a list that shows five. None has a landing time, so each
  // reads "Not sold after", which is how the loop below picks them out.
  for (int i = 1; i <= 7; ++i) {
    UnwindResult r;
    r.position = armed;
    r.position.symbol = "T" + std::to_string(i);
    r.guardTripped = Unwind::always().front();
    r.tries = i;
    results.push_back(r);
  }
  model->unwinds = results;
  auto section = open(*model);
  EXPECT_TRUE(shows(*section, "TokenWithoutSymbol111"));
  std::string guards;
  // Joined with a middle dot between the guards, as the block writes them, so the whole line is
  // checked at once.
  for (const auto& guard : Unwind::always()) guards += (guards.empty() ? "" : " \u00B7 ") + Unwind::text(guard);
  EXPECT_TRUE(shows(*section, guards));
  std::vector<std::string> exits;
  // The symbols T1 to T7 are two characters long and open the sentence, so the first two
  // characters identify the exit. The newest comes first, and T2 and T1 drop out.
  for (const auto& text : shown(*section))
    if (text.find("Not sold after") != std::string::npos) exits.push_back(text.substr(0, 2));
  EXPECT_EQ(exits, (std::vector<std::string>{"T7", "T6", "T5", "T4", "T3"}));

  // Hard Lock writes through to the model.
  const auto switches = section->findChildren<Switch*>();
  // With a co-signer present, the authentication switch is gone and the one switch left is Hard
  // Lock.
  ASSERT_EQ(switches.size(), 1U);
  QTest::mouseClick(switches.front(), Qt::LeftButton);
  EXPECT_TRUE(model->hardLock());
}

TEST(FirewallSectionResult, ExitSentences) {
  const std::string locale = Fmt::currentLocale();
  Fmt::setCurrentLocale("en_US");
  UnwindResult r;
  // No symbol is set, so the sentence uses the first six characters of the token, "ABCDEF".
  r.position.token = "ABCDEFGHIJ";
  r.guardTripped = Unwind::always().front();
  const std::string guard = Unwind::text(r.guardTripped);
  r.tries = 3;
  // Quote, proceeds and prices are filled in although nothing landed. The sentence must ignore
  // them until landedAt is set.
  r.quote = 100;
  r.got = 99;
  r.tripPrice = 1;
  r.after5 = 0.5;
  EXPECT_EQ(FirewallSection::result(r), "ABCDEF: " + guard + ". Not sold after 3 tries.") << "nothing more when unsold";
  r.trippedAt = kAt;
  // 4.26 seconds rounds to "4.3s". The other parts are ratios less one: 99 got against a quote of
  // 100 is -0.01, a price of 0.5 against the trip price of 1 is -0.5, and 1.1 against 1 is 0.1.
  r.landedAt = kAt + 4.26;
  r.after30 = 1.1;
  EXPECT_EQ(FirewallSection::result(r), "ABCDEF: " + guard + ". Sold 4.3s after trigger. " + Display::pct(-0.01, true) +
                                            " against the quote. 5 minutes later: " + Display::pct(-0.5, true) +
                                            ". 30 minutes later: " + Display::pct(0.1, true) + ".");
  // A quote of zero cannot be divided by, so the part about the quote goes. Without the trip price
  // both later prices go too, although after5 and after30 still hold values. A symbol replaces the
  // shortened token.
  r.quote = 0;
  r.tripPrice.reset();
  r.position.symbol = "POP";
  EXPECT_EQ(FirewallSection::result(r), "POP: " + guard + ". Sold 4.3s after trigger.");
  r.tripPrice = 1;
  // Each later price stands on its own: with the trip price back and after5 gone, the 30 minute
  // part still appears. The quote is still zero and got is now empty, so the quote part stays out.
  r.after5.reset();
  r.got.reset();
  EXPECT_EQ(FirewallSection::result(r), "POP: " + guard + ". Sold 4.3s after trigger. 30 minutes later: " +
                                            Display::pct(0.1, true) + ".");
  Fmt::setCurrentLocale(locale);
}

}  // namespace firewall_section_tests
}  // namespace
}  // namespace qx::app
