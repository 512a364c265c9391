// The trip pane's footer: the replay of the buy's day, the "More" menu by what the trade
// holds, and saving a sealed plan with its proof.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "App/ModelHarness.h"
#include "Inspector/TripFooter.h"
#include "Seals/Seals.h"

namespace qx::app {
namespace {
namespace trip_footer_tests {

// Flattens the menu into text in menu order, a separator becoming "---", so that one vector
// comparison checks the titles, their order and where the divider stands.
std::vector<std::string> itemTitles(const QMenu& menu) {
  std::vector<std::string> titles;
  for (const QAction* action : menu.actions()) titles.push_back(action->isSeparator() ? "---" : action->text().toStdString());
  return titles;
}

// Binary mode keeps the bytes exactly as they are on disk, which the proof comparison needs. A
// file that cannot be opened reads as an empty string, so a test that cares whether the file is
// there must ask for that separately.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// A plan seal whose proof reads, so that it has a detached proof file.
Seal provenSeal(const TradePlan& plan) {
  // Made as a rules seal and then turned into a plan seal. Kind and ref are set before the digest
  // is taken, so the proof starts from the seal in the form the caller gets.
  Seal seal = Seals::make(Seal::Kind::rules, "rules", Seals::RuleBook{{}, "x"}, plan.madeAt);
  seal.kind = Seal::Kind::plan;
  seal.ref = plan.id.text();
  OTS::Timestamp proof(Seals::digestBytes(seal));
  // A pending attestation is enough here: the proof has to serialize and read back, not to be
  // confirmed.
  proof.attestations.insert(OTS::Attestation::pending("https://a.cal.test"));
  seal.proof = proof.serialized();
  return seal;
}

class Footer : public ModelHarness {
 protected:
  // Starts the model on one stored wallet, then swaps the given trips into an otherwise complete
  // review. The zone goes into the setup before the model is built, so day boundaries come from
  // the test and not from the machine.
  AppModel& start(const std::vector<RoundTrip>& trips, const std::string& zone = "UTC") {
    storeWallets({wallet(kAddress)});
    AppSetup made = setup();
    made.calendar = Calendar(zone);
    model = std::make_unique<AppModel>(std::move(made));
    settle();
    Review review = complete();
    review.trips = trips;
    // The model holds a shared const review, so the copy is edited first and then put in whole.
    model->review = std::make_shared<const Review>(review);
    settle();
    return *model;
  }
  static RoundTrip closedOn(std::string token) {
    RoundTrip trip = openTrip(std::move(token));
    // Ten minutes before kNow, which makes the open trip from the harness a closed one.
    trip.closedAt = kNow - 600;
    return trip;
  }
  /// Keeps a plan for the trip and, when asked, a seal of it with or without a proof.
  void plan(AppModel& m, const RoundTrip& trip, bool sealed, bool proven) {
    TradePlan kept;
    kept.id = UUID::random();
    kept.asset = trip.asset;
    kept.symbol = trip.symbol;
    kept.madeAt = trip.openedAt - 60;
    // Assigning replaces the whole list, so a case in a loop does not keep the plan of the case
    // before it.
    m.plans = {kept};
    // Returning here leaves m.seals as it was. A seal from an earlier case names that case's
    // random plan id, so it does not belong to the plan just kept.
    if (!sealed) return;
    Seal seal = provenSeal(kept);
    if (!proven) seal.proof.reset();
    m.seals = {seal};
  }
};

TEST_F(Footer, TheMoreMenuHoldsWhatTheTradeAllows) {
  const RoundTrip coin = closedOn(std::string(AssetID::kNative));
  const RoundTrip token = closedOn("0x3333333333333333333333333333333333333333");
  struct Case {
    const char* what;
    // Held by reference: the trips must be declared before the table and outlive it.
    const RoundTrip& trip;
    bool sealed, proven;
    std::vector<std::string> items;  // empty: no menu at all
  };
  // The same three entries serve every token case without a proof. A seal alone adds nothing to
  // the menu; its proof does.
  const std::vector<std::string> tokenItems{"Copy the Address", "---", "Remove Token"};
  const Case cases[] = {
      {"coin, no plan", coin, false, false, {}},
      {"coin, sealed without proof", coin, true, false, {}},
      {"coin with proof", coin, true, true, {"Save Proof…"}},
      {"token, no plan", token, false, false, tokenItems},
      {"token, plan not sealed", token, false, false, tokenItems},
      {"token, sealed without proof", token, true, false, tokenItems},
      {"token with proof", token, true, true, {"Save Proof…", "Copy the Address", "---", "Remove Token"}},
  };
  AppModel& m = start({coin, token});
  for (const Case& c : cases) {
    plan(m, c.trip, c.sealed, c.proven);
    // Built after the plan and seal are in the model, and anew for each case, so each footer
    // starts from that case's state.
    TripFooter footer(c.trip, m, {});
    // With nothing to offer there is no button at all, not an empty menu, and the checks below
    // would dereference null.
    if (c.items.empty()) {
      EXPECT_EQ(footer.moreButton(), nullptr) << c.what;
      continue;
    }
    ASSERT_NE(footer.moreButton(), nullptr) << c.what;
    EXPECT_EQ(itemTitles(*footer.moreMenu()), c.items) << c.what;
    EXPECT_EQ(footer.moreButton()->accessibleName(), "More");
  }
}

TEST_F(Footer, PlayThisDayJustAfterMidnightOpensTheLocalDayOfTheBuy) {
  // 00:05 on 28 May in Berlin is 22:05 on 27 May in UTC.
  RoundTrip trip = closedOn("0x3333333333333333333333333333333333333333");
  AppModel& m = start({trip}, "Europe/Berlin");
  // Taken from the model's own Berlin calendar: 300 seconds after local midnight is 00:05. The
  // change comes after start, so only the trip handed to the footer carries this time.
  trip.openedAt = m.setup().calendar.startOfDay(kNow) + 300;
  std::vector<std::string> played;
  // No playDay handler is set yet, so the button must be disabled. The footer that gets clicked is
  // built after the handler is in place.
  TripFooter unset(trip, m, {});
  EXPECT_FALSE(unset.playButton()->isEnabled());
  m.playDay = [&](const std::string& day) { played.push_back(day); };
  TripFooter footer(trip, m, {});
  QTest::mouseClick(footer.playButton(), Qt::LeftButton);
  // A day taken in UTC would give 2026-05-27 here.
  EXPECT_EQ(played, std::vector<std::string>{"2026-05-28"});
}

TEST_F(Footer, CopyTheAddressAndRemoveTokenThatClosesThePane) {
  const RoundTrip trip = closedOn("0x3333333333333333333333333333333333333333");
  AppModel& m = start({trip});
  int closed = 0;
  TripFooter footer(trip, m, [&] { ++closed; });
  // Triggers the first entry with this title and returns. If none matches, the failure names the
  // title and the test goes on.
  const auto act = [&](const char* title) {
    for (QAction* action : footer.moreMenu()->actions())
      if (action->text() == QString::fromUtf8(title)) return action->trigger();
    ADD_FAILURE() << title;
  };
  act("Copy the Address");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), trip.asset.address);
  act("Remove Token");
  // The count covers both actions, so it also shows that copying leaves the pane open.
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(m.leftOut->count(trip.asset.savedKey())) << "the token is left out of the report";
}

// ---- Saving the proof ------------------------------------------------------------------------

TEST(ProofSave, TheSuggestedNameKeepsNoWayOutOfTheFolderNorHiddenMarks) {
  // Slashes, control characters, direction marks and leading dots go, while inner dots and blanks
  // stay. "..\..\x plan" loses its separators and then its leading dots, leaving "x plan"; "//.."
  // leaves nothing and falls back to "plan". The ending .json is added even after .exe. The NUL
  // case needs its length of 9, or the string would end at "NU".
  const std::pair<std::string, std::string> cases[] = {
      {"BONK plan May 28", "BONK plan May 28.json"},
      {"A/B plan May 28", "AB plan May 28.json"},
      {"..\\..\\x plan", "x plan.json"},
      {std::string("NU\0L plan", 9), "NUL plan.json"},
      {"...hidden", "hidden.json"},
      {"tab\there\nline", "tabhereline.json"},
      {"evil\u202Egpj.exe", "evilgpj.exe.json"},
      {"\u2066iso\u2069 \u200Fmark", "iso mark.json"},
      {"//..", "plan.json"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ProofSave::suggestedName(name), expected) << name;
}

class ProofFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random name gives each test its own folder, so the checks for an empty folder see only
    // what that test wrote.
    folder = std::filesystem::temp_directory_path() / ("qx-proof-" + UUID::random().text());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // Stands in for the file dialog: records the suggested name and answers with a path fixed
  // beforehand, where nullopt means the trader cancelled. The path is captured by value because
  // the returned function outlives this call.
  ProofSave::Chooser choosing(std::optional<std::filesystem::path> path) {
    return [this, path](QWidget*, const QString& suggested) {
      suggestions.push_back(suggested.toStdString());
      return path;
    };
  }
  ProofSave::Alert alerting() {
    return [this](QWidget*, const std::string& message) { alerts.push_back(message); };
  }
  std::filesystem::path folder;
  std::vector<std::string> suggestions, alerts;
  // Must stay declared above seal: members are initialized in declaration order, and the seal is
  // made from this plan.
  TradePlan plan = [] {
    TradePlan made;
    made.id = UUID::random();
    made.madeAt = kNow;
    return made;
  }();
  Seal seal = provenSeal(plan);
};

TEST_F(ProofFiles, CancellingWritesNothing) {
  ProofSave::save(seal, "A/B plan May 28", nullptr, choosing(std::nullopt), alerting());
  EXPECT_EQ(suggestions, std::vector<std::string>{"AB plan May 28.json"});
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ProofFiles, TheSealedTextAndItsProofReplaceFilesOfTheirNames) {
  const auto json = folder / "BONK plan.json";
  const auto ots = folder / "BONK plan.json.ots";
  // The temporary stream closes at the end of the statement, so the old text is on disk before the
  // save. The exact comparison below would catch text appended to it or a tail left behind.
  std::ofstream(json) << "old text that is longer than nothing";
  std::ofstream(ots) << "old proof";
  ProofSave::save(seal, "BONK plan", nullptr, choosing(json), alerting());
  EXPECT_EQ(readAll(json), seal.content);
  // The proof goes beside the text under the full name plus .ots, and its bytes must be those that
  // Seals makes for this seal.
  const auto file = Seals::otsFile(seal);
  ASSERT_TRUE(file);
  EXPECT_EQ(readAll(ots), std::string(file->begin(), file->end()));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ProofFiles, ASealWithoutAReadableProofSavesOnlyTheText) {
  // A proof is present but does not parse. That is no error for the trader: the text is saved, no
  // .ots file appears and no alert is raised.
  seal.proof = std::vector<std::uint8_t>{0xff, 0xff};
  const auto json = folder / "p.json";
  ProofSave::save(seal, "p", nullptr, choosing(json), alerting());
  EXPECT_EQ(readAll(json), seal.content);
  EXPECT_FALSE(std::filesystem::exists(folder / "p.json.ots"));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ProofFiles, AFailedTextWriteAlertsAndWritesNoProof) {
  // The parent folder does not exist and the save must not create it, so writing the text fails.
  // One alert names the file, and the proof is not tried on its own.
  const auto json = folder / "missing folder" / "p.json";
  ProofSave::save(seal, "p", nullptr, choosing(json), alerting());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("p.json"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing folder"));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace trip_footer_tests
}  // namespace
}  // namespace qx::app
