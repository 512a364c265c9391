/*
 * Checks the Data tab of the settings window at two levels. The DataTabRules tests call plain
 * functions with a draft, an environment passed in as a value and, where time matters, a given
 * moment, and compare exact results. The DataTabTest tests first build a harness model, then a
 * real tab on its published, review, wallets and settings parts, and drive it with key presses and
 * clicks. They read back pills, meters and result lines as well as the model's own values, so both
 * directions between tab and model are covered. Work that ends later is waited for with until or
 * settle before the next expectation.
 */
#include "Settings/DataTab.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "App/ModelHarness.h"
#include "Model/ModelGround.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Settings/SettingsWindow.h"
#include "Theme/Components.h"
#include "support/FakeSolanaNode.h"

namespace qx::app {
namespace {

using Env = Connections::Environment;

// Keeps the order of the networks, so one comparison of the result checks both which networks a
// tier holds and how they are sorted.
std::vector<std::string> ids(const std::vector<Network>& networks) {
  std::vector<std::string> out;
  for (const auto& network : networks) out.push_back(network.id());
  return out;
}

// Sets the explorer key alone and leaves the rest of the draft at its defaults, so the tiers found
// depend only on this key and the environment given beside it.
Connections withKey(std::string key) {
  Connections draft;
  draft.etherscanKey = std::move(key);
  return draft;
}

// Without a key the networks split into tiers of 2, 2 and 3: the first tier gives readNow = 2, the
// sum gives evmCount = 7, and the placeholder names the remaining 7 - 2 = 5. With a key from
// either source the tiers collapse into a single one, numbered 0, that holds all 7.
TEST(DataTabRules, TierRowsFollowTheExplorerKey) {
  const Env none;
  const Env variable = {{"ETHERSCAN_API_KEY", "FROMENV123"}};

  // No key anywhere, and a key of blanks (trimmed away, no environment either).
  for (const auto& typed : {std::string(), std::string("   ")}) {
    const auto reading = DataTabRules::reading(withKey(typed), none);
    // Stops the test here if the count is off, because the next lines index the tiers directly.
    ASSERT_EQ(reading.tiers.size(), 3u) << "[" << typed << "]";
    EXPECT_EQ(ids(reading.tiers[0].networks), (std::vector<std::string>{"ethereum", "avalanche"}));
    EXPECT_EQ(ids(reading.tiers[1].networks), (std::vector<std::string>{"arbitrum", "polygon"}));
    EXPECT_EQ(ids(reading.tiers[2].networks), (std::vector<std::string>{"base", "optimism", "bsc"}));
    EXPECT_EQ(reading.readNow, 2);
    EXPECT_EQ(reading.evmCount, 7);
    EXPECT_EQ(DataTabRules::keyPlaceholder(reading), "Paste a key to read the other 5");
  }
  // The notice asks for a truly empty field. Blanks suppress it even with the variable set,
  // although they count as no key when the tiers are worked out.
  EXPECT_FALSE(DataTabRules::environmentNotice("   ", "ETHERSCAN_API_KEY", variable));

  // Any typed key, or an empty field with the variable set: everything reads now.
  for (const auto& [typed, env] : {std::pair{std::string("whatever"), none}, std::pair{std::string(), variable}}) {
    const auto reading = DataTabRules::reading(withKey(typed), env);
    ASSERT_EQ(reading.tiers.size(), 1u);
    EXPECT_EQ(reading.tiers[0].tier, 0);
    EXPECT_EQ(reading.tiers[0].networks.size(), 7u);
    EXPECT_EQ(reading.readNow, 7);
    EXPECT_EQ(DataTabRules::keyPlaceholder(reading), "Not set");
  }
  EXPECT_TRUE(DataTabRules::environmentNotice("", "ETHERSCAN_API_KEY", variable));
  EXPECT_FALSE(DataTabRules::environmentNotice("", "ETHERSCAN_API_KEY", none));
  // The variable's presence is enough, even when it is empty.
  EXPECT_TRUE(DataTabRules::environmentNotice("", "ETHERSCAN_API_KEY", {{"ETHERSCAN_API_KEY", ""}}));
}

// Either source alone ends the public state: the variable with an empty draft, or a typed address
// with an empty environment.
TEST(DataTabRules, SolanaIsPublicUntilANodeIsNamed) {
  Connections draft;
  EXPECT_TRUE(DataTabRules::reading(draft, {}).solanaPublic);
  EXPECT_FALSE(DataTabRules::reading(draft, {{"SOLANA_RPC_URL", "https://node.example/k"}}).solanaPublic);
  draft.solanaRPC = "https://node.example/key";
  EXPECT_FALSE(DataTabRules::reading(draft, {}).solanaPublic);
}

// A rate of 2.5 must give 3, where rounding halves to even would give 2; 57.14 gives 57. The
// singular is chosen after rounding, so 0.9 becomes "1 transaction". Without a provider name the
// text starts with "This URL", and a failed connection drops the name, the rate of 40 and the
// history altogether.
TEST(DataTabRules, DescribeRoundsHalvesAwayAndNamesTheProvider) {
  struct Case {
    EndpointCheck check;
    std::string text;
  };
  // The values of a check are given by position: the provider's name or none, whether the
  // connection worked, a number that no text shows, whether the history is full, and the rate per
  // second.
  const std::vector<Case> cases = {
      {{std::nullopt, true, 0.2, true, 0.9}, "This URL: OK. Reads ~1 transaction/sec with full history."},
      {{std::string("Helius"), true, 0.1, true, 57.14}, "Helius: OK. Reads ~57 transactions/sec with full history."},
      {{std::string("Helius"), true, 0.1, false, 2.5}, "Helius: OK. Reads ~3 transactions/sec. Recent history only."},
      {{std::string("Helius"), false, 15, true, 40}, "Vornacle can't connect to this URL."},
  };
  for (const auto& c : cases) EXPECT_EQ(DataTabRules::describe(c.check), c.text);
}

// An empty optional means the text is refused. The scheme is matched without regard to case, yet
// the address comes back spelled as typed, with only the outer blanks removed. A scheme without a
// host and a blank inside the host are refused too.
TEST(DataTabRules, ExamineTakesOnlyWebAddresses) {
  const std::string publicURL = "https://public.example/";
  struct Case {
    std::string field;
    std::optional<std::string> url;
  };
  const std::vector<Case> cases = {
      {"", publicURL},
      {" \t\n", publicURL},  // only blanks: the public endpoint
      {"  https://node.example/abc  ", "https://node.example/abc"},
      {"HTTP://node.example", "HTTP://node.example"},
      {"ftp://node.example", std::nullopt},
      {"not a url", std::nullopt},
      {"httpx://node.example", std::nullopt},  // begins with "http" but is no web address
      {"http://", std::nullopt},
      {"https://no de.example", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto target = DataTabRules::examineTarget(c.field, publicURL);
    EXPECT_EQ(target.url, c.url) << "[" << c.field << "]";
  }
  // The trimmed text is returned even for a refused address. In this form resultLine receives it
  // as the refused text in the next test.
  EXPECT_EQ(DataTabRules::examineTarget("  ftp://x  ", publicURL).trimmed, "ftp://x");
}

// The arguments are the field's present text, the last check paired with the text it was made for,
// and the last refused text. The line appears only while the field matches one of the two texts,
// so a result can't be read as belonging to another address.
TEST(DataTabRules, ResultLineShowsOnlyForTheExaminedText) {
  const auto check = std::optional{std::pair{std::string("https://a.example"), EndpointCheck{std::nullopt, true, 0.1, true, 5}}};
  EXPECT_TRUE(DataTabRules::resultLine("https://a.example", check, std::nullopt));
  EXPECT_TRUE(DataTabRules::resultLine("  https://a.example ", check, std::nullopt));
  // Only outer blanks are forgiven. One more slash makes a different text, even if it would lead
  // to the same server.
  EXPECT_FALSE(DataTabRules::resultLine("https://a.example/", check, std::nullopt));
  // The refusal wins for its own text although a successful check of another address is still
  // held.
  const auto refused = DataTabRules::resultLine("ftp://x", check, std::string("ftp://x"));
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->text, "Vornacle can't connect to this URL.");
}

TEST(DataTabRules, PublicWalletsAndDunePills) {
  EXPECT_EQ(DataTabRules::publicWalletsPill(true), "On");
  EXPECT_EQ(DataTabRules::publicWalletsPill(false), "Off");
  // The second argument is true in both calls, so the first one decides. This is the case of a
  // stored "on" without the population file, which the widget test further down goes through.
  EXPECT_FALSE(DataTabRules::publicSwitchOn(false, true));
  EXPECT_TRUE(DataTabRules::publicSwitchOn(true, true));

  const Env none;
  // The variable is present but empty, and its presence alone is what the pill and the notice go
  // by.
  const Env variable = {{"DUNE_API_KEY", ""}};
  struct Case {
    std::string typed;
    Env env;
    std::string pill;
    bool notice;
  };
  // The pill and the notice judge the field differently. For the pill, blanks count as nothing
  // typed, so blanks plus the variable give "Your Dune key"; the notice wants the field truly
  // empty, so the same row expects none.
  const std::vector<Case> cases = {
      {"", none, "Off", false},
      {" \t ", none, "Off", false},
      {" \n", none, "Off", false},  // line breaks are blanks too, as the key is stored
      {" \t ", variable, "Your Dune key", false},
      {"", variable, "Your Dune key", true},
      {"dune-key", none, "Your Dune key", false},
  };
  for (const auto& c : cases) {
    Connections draft;
    draft.duneKey = c.typed;
    EXPECT_EQ(DataTabRules::dunePill(draft, c.env), c.pill) << "[" << c.typed << "]";
    EXPECT_EQ(DataTabRules::environmentNotice(c.typed, "DUNE_API_KEY", c.env), c.notice) << "[" << c.typed << "]";
  }
}

// A pull of 300 seconds ago reads as 5 minutes, 7,300 seconds as 2 hours and 90,000 seconds (25
// hours) as "yesterday". Only a count of 1 takes the singular, so 0 gives "0 trades". The running
// line has neither time nor count, and the last value of a line is true for the failed pull alone.
TEST(DataTabRules, PullLineSaysWhenAndHowManyWithAgreement) {
  using Pull = DataTabRules::ControlsPull;
  constexpr Date now = 1'780'000'000;
  struct Case {
    Pull pull;
    DataTabRules::PullLine line;
  };
  const std::vector<Case> cases = {
      {{Pull::State::running, 0, "", now}, {"arrow.down.circle", "Fetching comparable tokens from Dune…", false}},
      {{Pull::State::added, 1, "", now - 300}, {"checkmark.circle", "Last pull 5 minutes ago: 1 trade added.", false}},
      {{Pull::State::added, 0, "", now - 90'000}, {"checkmark.circle", "Last pull yesterday: 0 trades added.", false}},
      {{Pull::State::added, 12, "", now - 7'300}, {"checkmark.circle", "Last pull 2 hours ago: 12 trades added.", false}},
      {{Pull::State::failed, 0, "Dune refused the key [key]", now - 30},
       {"xmark.circle", "Last pull 30 seconds ago: Dune refused the key [key]", true}},
  };
  // The moment and the locale are passed in, so the wording depends neither on the clock nor on
  // the language of the machine.
  for (const auto& c : cases) EXPECT_EQ(DataTabRules::pullLine(c.pull, now, "en_US"), c.line) << c.line.text;
}

// The map is ordered by key, so the expected order by name has to come from a sort of its own.
// Names compare by character code: "Odd", "PEPE", "SOL", then "pepe", since capitals come before
// small letters. The two tokens named "PEPE" are told apart by their keys, 0xaa before 0xbb.
TEST(DataTabRules, RemovedTokensByNameThenKey) {
  const std::map<std::string, std::string> leftOut = {
      {"solana:native", "SOL"},
      {"base:0xbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "PEPE"},
      {"base:0xaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "PEPE"},
      {"nowhere:thing", "Odd"},
      {"base:0xcccccccccccccccccccccccccccccccccccccccc", "pepe"},  // lower case after upper
  };
  const auto rows = DataTabRules::removedRows(leftOut);
  std::vector<std::string> keys;
  for (const auto& row : rows) keys.push_back(row.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"nowhere:thing", "base:0xaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                            "base:0xbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "solana:native",
                                            "base:0xcccccccccccccccccccccccccccccccccccccccc"}));
  // A key whose network isn't known has no detail, but its row stays in the list.
  EXPECT_EQ(rows[0].detail, std::nullopt);
  // The detail shortens an address to four characters at each end, unlike shortAddress in the next
  // test, which keeps six. A native coin has no address, so its symbol takes that place.
  EXPECT_EQ(rows[1].detail, "Base · 0xaa…aaaa");
  EXPECT_EQ(rows[3].detail, "Solana · SOL");
}

// Both ends are cut without a check of the length: eight characters give the first six and the
// last six with four of them repeated, and a text shorter than six appears whole on both sides.
TEST(DataTabRules, ShortAddressKeepsSixAtEachEnd) {
  EXPECT_EQ(DataTabRules::shortAddress("0x1234567890abcdef1234567890abcdef12345678"), "0x1234…345678");
  EXPECT_EQ(DataTabRules::shortAddress("abcdefghijkl"), "abcdef…ghijkl");
  EXPECT_EQ(DataTabRules::shortAddress("abcdefgh"), "abcdef…cdefgh");  // overlapping halves
  EXPECT_EQ(DataTabRules::shortAddress("ab"), "ab…ab");
}

// Feeds fields with key events instead of setText. A QLineEdit emits textEdited only for edits
// made by the user, while setText emits textChanged alone.
class DataTabTest : public ModelHarness {
 protected:
  // sendEvent delivers at once and doesn't take ownership, so the event can live on the stack and
  // the field has changed when this returns. The field inserts the event's text, not its key code.
  void type(QWidget* field, Qt::Key key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
  }
  // Sends one press per byte, so the field passes through each partial text and the tab reacts to
  // every step. This suits ASCII only: a character of several bytes would arrive as several
  // characters. The key code can stay unknown because the text carries the input.
  void typeText(QLineEdit* field, const std::string& text) {
    for (const char c : text) type(field, Qt::Key_unknown, QString(QChar(c)));
  }
};

TEST_F(DataTabTest, ExamineAskTheNodeAndShowsTheResultOnlyForItsText) {
  ::qx::test::FakeSolanaNode node;
  node.setResult("getHealth", "ok");
  node.setResult("getSlot", 250000000);
  node.setResult("getFirstAvailableBlock", 0);
  auto& model = build();
  DataTab tab(publishedOf(model), reviewOf(model), walletsOf(model), settingsOf(model), {}, false);
  // Puts the fixture node in the place of the public endpoint, so it has to come before the first
  // examine.
  tab.setExaminer({node.url(), SolanaEndpoint::checkSession()});

  // An empty field examines the public endpoint (here the fixture node).
  tab.examine();
  // The check is still under way when examine returns, which is what lets the button's busy state
  // be seen before until waits for the end.
  EXPECT_TRUE(tab.examining());
  EXPECT_FALSE(tab.examineButton()->isEnabled());
  EXPECT_EQ(tab.examineButton()->text(), "Examining…");
  until([&] { return !tab.examining(); });
  EXPECT_TRUE(tab.examineButton()->isEnabled());
  EXPECT_EQ(tab.examineButton()->text(), "Examine");
  EXPECT_TRUE(tab.resultText().contains("This URL: OK."));
  // Kept as the baseline for the refused address below: an unchanged count then proves that no
  // request went out.
  const auto asked = node.count("getHealth");
  EXPECT_EQ(asked, 1u);

  // Another scheme is refused without a request; editing hides the line, restoring shows it.
  auto* field = tab.rpcField();
  typeText(field, "ftp://node.example");
  EXPECT_TRUE(tab.resultText().isEmpty());
  tab.examine();
  // A refusal is decided from the text alone, so it is there at once and nothing has to be waited
  // for.
  EXPECT_FALSE(tab.examining());
  EXPECT_TRUE(tab.resultText().contains("can't connect"));
  EXPECT_EQ(node.count("getHealth"), asked);
  // The earlier check of the empty text must have outlived the refusal in between, because nothing
  // is examined again here.
  field->clear();
  type(field, Qt::Key_Space, " ");
  EXPECT_TRUE(tab.resultText().contains("This URL: OK.")) << "blanks count as the empty text examined before";

  // The node address typed by the trader reaches no log line.
  const std::string secret = node.url() + "?api-key=SECRETKEY99";
  field->clear();
  typeText(field, secret);
  tab.examine();
  until([&] { return !tab.examining(); });
  EXPECT_FALSE(logged("SECRETKEY99"));
  EXPECT_FALSE(tab.resultText().contains("SECRETKEY99"));
}

TEST_F(DataTabTest, PublicWalletsAreLeftOutWithoutThePopulationFile) {
  // Stored before the model is built, so that the model starts with the setting on and the tab
  // alone has to show it as off.
  defaults->set("comparePublic", true);
  auto& model = build();  // the harness ships no population file
  ASSERT_FALSE(groundOf(model).setup().populationFile);
  DataTab tab(publishedOf(model), reviewOf(model), walletsOf(model), settingsOf(model), {}, false);
  // The section is found but hidden. This differs from "Removed tokens" and "Not your wallets",
  // which section no longer finds once their lists are empty.
  auto* section = tab.section("Public wallets");
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(section->isHidden());
  EXPECT_FALSE(tab.publicToggle()->control()->isChecked());
  EXPECT_TRUE(*settingsOf(model).comparePublic);  // the stored setting is kept for a build that has the file
}

TEST_F(DataTabTest, PublicWalletsSwitchWritesTheSettingWithTheFile) {
  AppSetup made = setup();
  // The path alone brings the section up: the test names the file in the setup but never writes
  // it.
  made.populationFile = folders_ / "Population.qpop";
  build(made);
  DataTab tab(publishedOf(*model), reviewOf(*model), walletsOf(*model), settingsOf(*model), {}, false);
  EXPECT_FALSE(tab.section("Public wallets")->isHidden());
  EXPECT_EQ(tab.section("Public wallets")->pill()->text(), "On");
  EXPECT_TRUE(tab.publicToggle()->control()->isChecked());
  tab.publicToggle()->control()->click();
  settle();
  EXPECT_FALSE(*settingsOf(*model).comparePublic);
  EXPECT_EQ(tab.section("Public wallets")->pill()->text(), "Off");
}

// Follows one tab through typing, pull states and the two lists taken from the wallets model. The
// steps build on each other: the text typed at the start is still in the fields when the later
// sections come and go.
TEST_F(DataTabTest, SectionsFollowTheDraftAndTheModelLists) {
  auto& model = build();
  auto undo = std::make_shared<UndoManager>();
  // Attached before the wallet change at the end, which is expected to leave an undo toast. The
  // local pointer keeps the manager alive for the whole test.
  undoOf(model).undoManager = undo;
  std::vector<Connections> edits;
  DataTab tab(
      publishedOf(model), reviewOf(model), walletsOf(model), settingsOf(model),
      [&](const Connections& draft) { edits.push_back(draft); }, true);
  // "Public wallets" is among the titles although this model has no population file, so the list
  // counts hidden sections as well.
  EXPECT_EQ(tab.sectionTitles(),
            (std::vector<std::string>{"Ethereum-style networks", "Solana", "Public wallets", "Tokens like yours"}));
  EXPECT_EQ(tab.section("Solana")->pill()->text(), "Public endpoint · slow");
  EXPECT_EQ(tab.section("Ethereum-style networks")->meterText()->text(), "2 of 7 read");

  // A single letter moves the meter from 2 to 7, as the key is not checked while typing.
  typeText(tab.keyField(), "k");
  typeText(tab.rpcField(), "https://n.example");
  typeText(tab.duneField(), "d");
  EXPECT_EQ(tab.section("Ethereum-style networks")->meterText()->text(), "7 of 7 read");
  EXPECT_EQ(tab.section("Solana")->pill()->text(), "Your RPC URL");
  EXPECT_EQ(tab.section("Tokens like yours")->pill()->text(), "Your Dune key");
  ASSERT_FALSE(edits.empty());
  // The callback hands over the whole draft, not just the field edited, so the last draft holds
  // the Dune key together with the URL typed before it.
  EXPECT_EQ(edits.back().duneKey, "d");
  EXPECT_EQ(edits.back().solanaRPC, "https://n.example");
  EXPECT_TRUE(tab.pullText().isEmpty());
  tab.showPull(DataTabRules::ControlsPull{DataTabRules::ControlsPull::State::running});
  EXPECT_TRUE(tab.pullText().contains("Fetching comparable tokens"));
  tab.showPull(std::nullopt);
  EXPECT_TRUE(tab.pullText().isEmpty());
  // The model's pull state is followed.
  reviewOf(model).controlsPull = ReviewModel::ControlsPull{ReviewModel::ControlsPull::State::running};
  EXPECT_TRUE(tab.pullText().contains("Fetching comparable tokens"));
  reviewOf(model).controlsPull = std::nullopt;
  EXPECT_TRUE(tab.pullText().isEmpty());

  // Removed tokens: Show Again takes the token back in; the section goes with the last one.
  walletsOf(model).removeToken(*AssetID::fromSavedKey("solana:native"), "SOL");
  ASSERT_NE(tab.section("Removed tokens"), nullptr);
  EXPECT_EQ(tab.sectionTitles().back(), "Removed tokens");
  // One button stands for one row, so the count also shows that a single token is listed.
  auto buttons = tab.section("Removed tokens")->findChildren<AppButton*>();
  ASSERT_EQ(buttons.size(), 1);
  buttons.front()->click();
  settle();
  EXPECT_TRUE(walletsOf(model).leftOut->empty());
  EXPECT_EQ(tab.section("Removed tokens"), nullptr);

  // Not your wallets: the only address goes back with an undo toast.
  walletsOf(model).setNotMine(kAddress, true);
  ASSERT_NE(tab.section("Not your wallets"), nullptr);
  // Looked up anew, because the pointers found before belonged to a section that is gone by now.
  buttons = tab.section("Not your wallets")->findChildren<AppButton*>();
  ASSERT_EQ(buttons.size(), 1);
  buttons.front()->click();
  EXPECT_TRUE(walletsOf(model).notMine->empty());
  EXPECT_EQ(tab.section("Not your wallets"), nullptr);
  // The toast is an optional inside an observed value. It is asserted first because the next line
  // opens both.
  ASSERT_TRUE(undoOf(model).toast->has_value());
  EXPECT_EQ((*undoOf(model).toast)->text, "0x11…1111 can show again");
}

}  // namespace
}  // namespace qx::app
