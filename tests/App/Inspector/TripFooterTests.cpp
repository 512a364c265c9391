// The trip pane's plan block with its seal line, the footer (the replay of the buy's day, the
// "More" menu by what the trade holds) and saving a sealed plan with its proof.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Inspector/TripFooter.h"
#include "Inspector/TripInspector.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Seals/Seals.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Trades/RowMenus.h"

namespace qx::app {
namespace {
namespace trip_footer_tests {

// Separators come back as "---", so an expected list fixes where the dividing line stands as well
// as the titles and their order.
std::vector<std::string> itemTitles(const QMenu& menu) {
  std::vector<std::string> titles;
  for (const QAction* action : menu.actions()) titles.push_back(action->isSeparator() ? "---" : action->text().toStdString());
  return titles;
}

// Reads in binary mode so that the bytes compare exactly, without line-end translation. A file
// that can't be opened gives an empty string, so a missing file fails the comparison instead of
// throwing.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// A plan seal whose proof reads, so that it has a detached proof file.
Seal provenSeal(const TradePlan& plan) {
  // The seal starts as a rules seal over an empty rule book, and only its kind and ref are then
  // turned into those of a plan. Its content stays the text made here, which is what the saving
  // tests compare with the written file.
  Seal seal = Seals::make(Seal::Kind::rules, "rules", Seals::RuleBook{{}, "x"}, plan.madeAt);
  seal.kind = Seal::Kind::plan;
  seal.ref = plan.id.text();
  // The digest is taken after kind and ref are set, so the proof is built from the seal as it is
  // returned.
  OTS::Timestamp proof(Seals::digestBytes(seal));
  // One pending attestation is all this proof holds. The tests need a proof that can be read back,
  // not a confirmed one.
  proof.attestations.insert(OTS::Attestation::pending("https://a.cal.test"));
  seal.proof = proof.serialized();
  return seal;
}

// Runs footers and panes against a model whose published review holds just the trips a test names.
// Plans and seals are written straight into the seals model, so no test goes through the sealing
// itself.
class Footer : public ModelHarness {
 protected:
  // The wallet is stored and the calendar set before the build, since the model takes both at its
  // start. The first settle lets the start-up work finish, and only then is the review replaced;
  // the second lets the replacement take effect.
  AppModel& start(const std::vector<RoundTrip>& trips, const std::string& zone = "UTC") {
    storeWallets({wallet(kAddress)});
    AppSetup made = setup();
    made.calendar = Calendar(zone);
    build(std::move(made));
    settle();
    Review review = complete();
    review.trips = trips;
    // The review is published as a new const object, so a changed list of trips means a new
    // pointer and not an edit in place.
    publishedOf(*model).review = std::make_shared<const Review>(review);
    settle();
    return *model;
  }
  // The trade closes ten minutes before the fixed now, while its buy keeps the time that openTrip
  // gave it.
  static RoundTrip closedOn(std::string token) {
    RoundTrip trip = openTrip(std::move(token));
    trip.closedAt = kNow - 600;
    return trip;
  }
  /// Keeps a plan for the trip and, when asked, a seal of it with or without a proof.
  void plan(AppModel& m, const RoundTrip& trip, bool sealed, bool proven) {
    // The plan takes the trip's asset and symbol and is made one minute before the buy, so it
    // counts as a plan for this trade.
    TradePlan kept;
    kept.id = UUID::random();
    kept.asset = trip.asset;
    kept.symbol = trip.symbol;
    kept.madeAt = trip.openedAt - 60;
    // The whole list is replaced, so one plan is left after each call. Without sealing, the seals
    // of an earlier call stay in the model, but they refer to an earlier random plan id and so
    // don't match this plan.
    sealsOf(m).plans = {kept};
    if (!sealed) return;
    Seal seal = provenSeal(kept);
    // Only the proof is taken away. The seal still refers to the plan, which gives the state
    // "sealed, nothing to save yet".
    if (!proven) seal.proof.reset();
    sealsOf(m).seals = {seal};
  }
};

TEST_F(Footer, TheMoreMenuHoldsWhatTheTradeAllows) {
  const RoundTrip coin = closedOn(std::string(AssetID::kNative));
  const RoundTrip token = closedOn("0x3333333333333333333333333333333333333333");
  // The trip is held by reference, so coin and token must outlive the table; both are locals of
  // this test.
  struct Case {
    const char* what;
    const RoundTrip& trip;
    bool sealed, proven;
    std::vector<std::string> items;  // empty: no menu at all
  };
  // These three stand for a token whatever its plan. The network's own coin has no address to copy
  // and can't be removed, so a proof is the only thing that gives it a menu.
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
    // A new footer is built after the plan and seal are in place, so each case reads the menu as
    // it is made from that state. The empty last argument is the callback that closes the pane,
    // which no case here sets off.
    TripFooter footer(c.trip, publishedOf(m), sealsOf(m), TripMenu::Hooks::of(walletsOf(m), navigatorOf(m)), {});
    if (c.items.empty()) {
      // Without items the button itself is absent, not merely disabled, so the case ends before
      // the menu is asked for.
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
  // Local midnight plus 300 seconds is 00:05 in Berlin. The review already holds its own copy of
  // the trip with the earlier buy time, so the moved time reaches the footer only through the trip
  // passed to it.
  trip.openedAt = publishedOf(m).calendar().startOfDay(kNow) + 300;
  std::vector<std::string> played;
  // This footer is built before anything listens to dayPlayRequested, so its button is disabled.
  // The same arguments after the connection give a button that works.
  TripFooter unset(trip, publishedOf(m), sealsOf(m), TripMenu::Hooks::of(walletsOf(m), navigatorOf(m)), {});
  EXPECT_FALSE(unset.playButton()->isEnabled());
  QObject::connect(&navigatorOf(m), &Navigator::dayPlayRequested,
                   [&](const std::string& day) { played.push_back(day); });
  TripFooter footer(trip, publishedOf(m), sealsOf(m), TripMenu::Hooks::of(walletsOf(m), navigatorOf(m)), {});
  // A disabled button ignores the click, so the recorded day also shows that the button was
  // enabled. A day taken in UTC would come out as the 27th.
  QTest::mouseClick(footer.playButton(), Qt::LeftButton);
  EXPECT_EQ(played, std::vector<std::string>{"2026-05-28"});
}

// A day whose bought trades are all still held has nothing to replay: the film room would open
// empty.
TEST_F(Footer, PlayThisDayWaitsForADayWithAClosedTrade) {
  const RoundTrip held = openTrip("0x5555555555555555555555555555555555555555");
  RoundTrip alongside = openTrip("0x6666666666666666666666666666666666666666");
  alongside.openedAt = kNow - 3 * 86'400;
  RoundTrip closedThatDay = closedOn("0x7777777777777777777777777777777777777777");
  // Bought ten minutes after the other trade but closed only ten minutes before now, almost three
  // days later. The replay therefore goes by the day of the buy and not by that of the close.
  closedThatDay.openedAt = alongside.openedAt + 600;
  AppModel& m = start({held, alongside, closedThatDay});
  // The listener does nothing but has to be there: without one the button is disabled for every
  // trade, and the first check would pass for the wrong reason.
  QObject::connect(&navigatorOf(m), &Navigator::dayPlayRequested, [](const std::string&) {});
  TripFooter empty(held, publishedOf(m), sealsOf(m), TripMenu::Hooks::of(walletsOf(m), navigatorOf(m)), {});
  EXPECT_FALSE(empty.playButton()->isEnabled());
  EXPECT_EQ(empty.playButton()->toolTip().toStdString(), "No trades on this day");
  // This trade is itself still open. Its button is enabled because another trade bought on the
  // same day has closed.
  EXPECT_TRUE(TripFooter(alongside, publishedOf(m), sealsOf(m), TripMenu::Hooks::of(walletsOf(m), navigatorOf(m)), {})
                  .playButton()
                  ->isEnabled());
  EXPECT_TRUE(
      TripFooter(closedThatDay, publishedOf(m), sealsOf(m), TripMenu::Hooks::of(walletsOf(m), navigatorOf(m)), {})
          .playButton()
          ->isEnabled());
}

TEST_F(Footer, CopyTheAddressAndRemoveTokenThatClosesThePane) {
  const RoundTrip trip = closedOn("0x3333333333333333333333333333333333333333");
  AppModel& m = start({trip});
  int closed = 0;
  TripFooter footer(trip, publishedOf(m), sealsOf(m), TripMenu::Hooks::of(walletsOf(m), navigatorOf(m)),
                    [&] { ++closed; });
  // Finds an entry by the title a user sees and triggers it. The return leaves the loop at once,
  // so the menu isn't walked any further after an action that may change things; a missing title
  // is reported as a failure.
  const auto act = [&](const char* title) {
    for (QAction* action : footer.moreMenu()->actions())
      if (action->text() == QString::fromUtf8(title)) return action->trigger();
    ADD_FAILURE() << title;
  };
  act("Copy the Address");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), trip.asset.address);
  act("Remove Token");
  // The count is read after both actions, so one means that copying the address left the pane open
  // and removing the token closed it once.
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(walletsOf(m).leftOut->count(trip.asset.savedKey())) << "the token is left out of the report";
}

// ---- The plan block and its seal line ------------------------------------------------------

TEST(TripPlanTexts, TheSealLineCountsFromTheBuyEitherWay) {
  ::qx::test::LocaleScope english;
  RoundTrip trip = openTrip("0x3333333333333333333333333333333333333333");
  TradePlan plan;
  plan.madeAt = trip.openedAt - 7'200;
  Seal seal = provenSeal(plan);
  seal.state = Seal::State::local();
  struct Case {
    // Seconds from the buy, not a time of day: negative is before it and positive after. For
    // example, 5,400 gives "1.5 hours after the buy".
    double sealedAt;  // against the buy
    std::string text;
  } cases[] = {
      {-7'200, "Sealed 2 hours before the buy, on this computer only"},
      // Sealed at the buy's own second: before it, by nothing.
      {0, "Sealed " + Fmt::duration(0) + " before the buy, on this computer only"},
      {5'400, "Sealed 1.5 hours after the buy, on this computer only"},
  };
  for (const Case& c : cases) {
    seal.madeAt = trip.openedAt + c.sealedAt;
    EXPECT_EQ(TripView::sealText(trip, seal), c.text) << c.sealedAt;
  }
  // The help depends on the proof alone. The state is local in both checks, and only taking the
  // proof away empties the text.
  EXPECT_EQ(TripView::sealHelp(seal), "Save the proof from the More menu at the bottom of the pane.");
  seal.proof.reset();
  EXPECT_EQ(TripView::sealHelp(seal), "");
}

TEST_F(Footer, ThePlanBlockShowsTheReasonTheSealAndHowTheClosedTradeKeptThePlan) {
  ::qx::test::LocaleScope english;
  const RoundTrip open = openTrip("0x3333333333333333333333333333333333333333");
  RoundTrip closed = closedOn("0x4444444444444444444444444444444444444444");
  // Sold for 90 against a cost of 100, so the trade closes at a loss. The plan rows below are
  // still judged by the plan's own limits.
  closed.costOfSold = 100;
  closed.proceeds = 90;
  AppModel& m = start({open, closed});
  const auto labelText = [](QWidget* box, const char* name) -> std::string {
    auto* label = box->findChild<QLabel*>(name);
    return label ? label->text().toStdString() : std::string("(none)");
  };

  // No plan: no block.
  EXPECT_EQ(TripInspector(open, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                          TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), *publishedOf(m).review, nullptr, {}, {})
                .plan(),
            nullptr);

  // An open trade: the reason in quotes, not sealed, and the wait for the close.
  plan(m, open, false, false);
  // A copy is edited and put back as a new list. The id stays the same, so a seal that refers to
  // this plan would still find it.
  TradePlan written = sealsOf(m).plans->front();
  written.why = "Volume came back";
  sealsOf(m).plans = {written};
  {
    // The pane lives only inside this block, so it is gone before the plans it shows are replaced
    // for the closed trade.
    TripInspector pane(open, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                       TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), *publishedOf(m).review, nullptr, {}, {});
    ASSERT_NE(pane.plan(), nullptr);
    EXPECT_EQ(labelText(pane.plan(), "why"), "\u201cVolume came back\u201d");
    EXPECT_EQ(labelText(pane.plan(), "seal"), "Not sealed");
    EXPECT_EQ(labelText(pane.plan(), "plan-waiting"), "Vornacle checks the trade against your plan once it closes.");
    // No limit is marked as kept or broken while the trade is open.
    EXPECT_EQ(pane.plan()->findChild<QWidget*>("plan-line:0"), nullptr);
  }

  // A closed trade under a sealed plan without a proof yet: a held too long, kept in size; no
  // reason line, and a seal line without help.
  plan(m, closed, true, false);
  written = sealsOf(m).plans->front();
  // The limit is 600 seconds, which this trade outlasts, and the size of 200 is not exceeded. With
  // only these two limits set the block has two rows and no plan-line:2.
  written.maxHold = 600;
  written.size = 200;
  sealsOf(m).plans = {written};
  TripInspector pane(closed, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                     TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), *publishedOf(m).review, nullptr, {}, {});
  ASSERT_NE(pane.plan(), nullptr);
  EXPECT_EQ(pane.plan()->findChild<QLabel*>("why"), nullptr);
  EXPECT_EQ(pane.plan()->findChild<QLabel*>("plan-waiting"), nullptr);
  auto* seal = pane.plan()->findChild<QWidget*>("seal");
  ASSERT_NE(seal, nullptr);
  EXPECT_NE(labelText(seal, "text").find("before the buy"), std::string::npos);
  EXPECT_TRUE(seal->toolTip().isEmpty());
  const std::pair<const char*, bool> rows[] = {{"plan-line:0", false}, {"plan-line:1", true}};
  for (const auto& [name, kept] : rows) {
    auto* row = pane.plan()->findChild<QWidget*>(name);
    ASSERT_NE(row, nullptr) << name;
    auto* icon = row->findChild<QLabel*>("symbol");
    ASSERT_NE(icon, nullptr);
    // An unknown symbol name would compare against an empty text here, instead of reading an empty
    // optional.
    EXPECT_EQ(icon->text(), symbolGlyph(kept ? "checkmark" : "xmark").value_or(QString())) << name;
    EXPECT_EQ(icon->palette().color(QPalette::WindowText), Theme::color(kept ? PaletteColor::gain : PaletteColor::loss));
  }
  EXPECT_EQ(pane.plan()->findChild<QWidget*>("plan-line:2"), nullptr);

  // Once the seal has its proof, the line says where to save it.
  plan(m, closed, true, true);
  sealsOf(m).plans = {written};
  Seal proven = sealsOf(m).seals->front();
  // The call above drew a new plan with a new random id and sealed that one. With the written plan
  // back in the list, the seal has to be pointed at its id, or the block would find no seal for
  // it.
  proven.ref = written.id.text();
  sealsOf(m).seals = {proven};
  TripInspector sealed(closed, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                       TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), *publishedOf(m).review, nullptr, {}, {});
  ASSERT_NE(sealed.plan(), nullptr);
  EXPECT_NE(sealed.plan()->findChild<QWidget*>("seal")->toolTip().toStdString().find("More menu"), std::string::npos);
}

// ---- Saving the proof ------------------------------------------------------------------------

TEST(ProofSave, TheSuggestedNameKeepsNoWayOutOfTheFolderNorHiddenMarks) {
  // Separators must go before leading dots: "..\..\x plan" first becomes "....x plan" and then "x
  // plan". In the other order the inner dots would be left at the front. A dot further on stays,
  // as in "evilgpj.exe.json", and a name with nothing left becomes "plan". The length 9 keeps the
  // text behind the NUL, where a plain literal would end at "NU".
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
    // The random part gives each test its own folder, so the checks for an empty folder aren't
    // disturbed by another run.
    folder = std::filesystem::temp_directory_path() / ("qx-proof-" + UUID::random().text());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // Takes the place of the file dialog: it notes the suggested name and answers with a fixed path,
  // where no value means that the user cancelled. The path is captured by value, so the chooser
  // stays valid after this call returns.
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
  // Must stay declared before the seal, whose initializer reads it; members are initialized in the
  // order of their declaration.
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
  // The dialog gets the cleaned name, although the caller passed one with a slash in it.
  EXPECT_EQ(suggestions, std::vector<std::string>{"AB plan May 28.json"});
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ProofFiles, TheSealedTextAndItsProofReplaceFilesOfTheirNames) {
  const auto json = folder / "BONK plan.json";
  // The proof's name is the full chosen name with ".ots" added, so ".json" stays in it.
  const auto ots = folder / "BONK plan.json.ots";
  // Each stream is a temporary that closes at the end of its statement, so the old bytes are on
  // disk before the save begins.
  std::ofstream(json) << "old text that is longer than nothing";
  std::ofstream(ots) << "old proof";
  ProofSave::save(seal, "BONK plan", nullptr, choosing(json), alerting());
  EXPECT_EQ(readAll(json), seal.content);
  const auto file = Seals::otsFile(seal);
  ASSERT_TRUE(file);
  EXPECT_EQ(readAll(ots), std::string(file->begin(), file->end()));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ProofFiles, ASealWithoutAReadableProofSavesOnlyTheText) {
  // The proof is present but doesn't parse. Having a value is therefore not enough for a second
  // file, and the unreadable proof raises no alert.
  seal.proof = std::vector<std::uint8_t>{0xff, 0xff};
  const auto json = folder / "p.json";
  ProofSave::save(seal, "p", nullptr, choosing(json), alerting());
  EXPECT_EQ(readAll(json), seal.content);
  EXPECT_FALSE(std::filesystem::exists(folder / "p.json.ots"));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ProofFiles, AFailedTextWriteAlertsAndWritesNoProof) {
  // The parent folder doesn't exist, so the text file can't be opened. The save doesn't create the
  // folder, and the alert names the file.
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
