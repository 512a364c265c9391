// The satellites' inbox drained by the central model, and the commands of notification
// responses.
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include "App/ModelHarness.h"
#include "AppGroup/InboxEvent.h"
#include "Foundation/AtomicFile.h"
#include "Model/AppModelMaker.h"
#include "Model/Day/DayModel.h"
#include "Model/ModelGround.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"

namespace qx::app {
namespace {
namespace inbox_tests {

// kNow is 2026-05-28 20:26:40 UTC.
constexpr Date kNine = 1'779'958'800;  // 09:00 the same day
const std::string kTrip = "base:0xabc:1779950000";

InboxEvent tagged(std::string tag, Date at) { return InboxEvent{InboxEvent::Tag{kTrip, std::move(tag)}, at}; }

InboxEvent gated(GateEvent::Kind kind, Date at, std::string site) {
  return InboxEvent{InboxEvent::Gated{GateEvent{kind, at, std::nullopt, std::nullopt, std::move(site)}}, at};
}

class InboxHarness : public ModelHarness {
 protected:
  std::filesystem::path group() const { return folders_ / "group"; }
  std::filesystem::path inbox() const { return group() / InboxEvent::folder; }
  AppModel& buildOver(const std::vector<Wallet>& list) {
    storeWallets(list);
    AppSetup made = setup();
    made.groupFolder = group();
    build(std::move(made));
    return *model;
  }
  AppModel& buildTraders() { return buildOver({wallet(kAddress)}); }
  void post(const InboxEvent& event) const { event.post(group()); }
  /// The names left in the inbox.
  /// Every path under the group folder, relative to it.
  std::vector<std::string> inGroup() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(group(), error))
      names.push_back(std::filesystem::relative(entry.path(), group()).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(inbox(), error)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(inbox());
    std::ofstream(inbox() / name) << text;
  }
};

// Posted before the start, drained by it: applied in the order of their times whatever the
// files are called; what does not decode is removed too, and other files stay.
TEST_F(InboxHarness, TheStartDrainsTheInboxInTimeOrderAndRemovesWhatDoesNotDecode) {
  clock.set(kNow);
  post(tagged("first", kNine));
  post(tagged("third", kNine + 300));
  post(tagged("second", kNine + 60));
  post(tagged("first", kNine + 900));
  write("00-broken.json", R"({"kind":{"tag":{"trip":"x"}},"at":1})");
  write("zz-not-json.json", "not json");
  write("readme.txt", "kept");
  AppModel& m = buildTraders();
  // A tag the trip has already is added again.
  EXPECT_EQ(notesOf(m).note(kTrip).tags, (std::vector<std::string>{"first", "second", "third", "first"}));
  EXPECT_EQ(left(), std::vector<std::string>{"readme.txt"});

  // Each notice drains what is there then.
  post(tagged("fourth", kNine + 1000));
  readInbox(m);
  EXPECT_EQ(notesOf(m).note(kTrip).tags.back(), "fourth");
  EXPECT_EQ(left(), std::vector<std::string>{"readme.txt"});
}

TEST_F(InboxHarness, AGroupFolderOthersCanWriteInIsRefusedAndSaidOnce) {
  clock.set(kNow);
  post(tagged("theirs", kNine));
  std::filesystem::permissions(group(), std::filesystem::perms::all);
  const std::vector<std::string> planted = inGroup();
  AppModel& m = buildTraders();
  readInbox(m);
  EXPECT_TRUE(notesOf(m).note(kTrip).tags.empty());
  EXPECT_EQ(left().size(), 1u) << "the events stay for the trader to look at";
  // The start writes the snapshot, clears the trader-state readings and posts its notices: in
  // a folder the readers refuse, none of it makes a file, a lock or a folder.
  dayOf(m).stopForToday();
  EXPECT_EQ(inGroup(), planted);
  const auto entries = groundOf(m).problems.entries();
  ASSERT_EQ(entries.size(), 1u) << "said once";
  EXPECT_EQ(entries[0].area, "group folder");
  EXPECT_NE(entries[0].message.find("Other users can write in the folder"), std::string::npos) << entries[0].message;
  ASSERT_TRUE(settingsOf(m).settingsNotice->has_value());
  EXPECT_EQ((*settingsOf(m).settingsNotice)->text, entries[0].message);
}

// What never reached the application (a full inbox refused a browser's event) and what it
// would not read (another user's event file) is told in the problem log at the next drain.
TEST_F(InboxHarness, EventsThatWereDroppedOrRefusedAreNotedAtTheNextDrain) {
  clock.set(kNow);
  for (std::size_t i = 0; i < InboxEvent::countLimit; ++i) write(std::to_string(i) + ".json", "{}");
  EXPECT_THROW(post(tagged("dropped", kNine)), FileError);
  EXPECT_THROW(post(tagged("dropped too", kNine)), FileError);
  AppModel& m = buildTraders();
  auto entries = groundOf(m).problems.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].area, "inbox");
  EXPECT_EQ(entries[0].message,
            "2 events of the browser, the widgets or the intents could not be kept since the last look: the inbox was "
            "full or could not be written.");
  readInbox(m);
  EXPECT_EQ(groundOf(m).problems.entries().size(), 1u) << "the count was taken with the drain that told it";

  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
  post(tagged("theirs", kNine));
  for (const auto& name : left()) ASSERT_EQ(::chown((inbox() / name).c_str(), 65534, 65534), 0);
  readInbox(m);
  EXPECT_TRUE(notesOf(m).note(kTrip).tags.empty());
  entries = groundOf(m).problems.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].area, "group folder");
  EXPECT_EQ(entries[1].message, "1 event file in the inbox of the shared folder did not belong to you and went unread.");
}

TEST_F(InboxHarness, AStopAskedForOnAnEarlierDayIsDroppedAndTodaysStops) {
  clock.set(kNow);
  post(InboxEvent{InboxEvent::StopForToday{}, kNow - 86'400});
  AppModel& m = buildTraders();
  EXPECT_FALSE(dayOf(m).manualStop->has_value());
  EXPECT_TRUE(left().empty());

  post(InboxEvent{InboxEvent::StopForToday{}, kNow - 600});
  readInbox(m);
  ASSERT_TRUE(dayOf(m).manualStop->has_value());
  EXPECT_EQ((*dayOf(m).manualStop)->setAt, kNow);
  EXPECT_TRUE(dayOf(m).stopHolds());
}

TEST_F(InboxHarness, GateAndSiteEventsAreLoggedWithTheirSitesCleanedAndPublishOnce) {
  AppModel& m = buildTraders();
  Badge::shared().show(-1);
  post(InboxEvent{InboxEvent::Continued{"app.example.com\n" + std::string(300, 'x')}, kNow - 30});
  readInbox(m);
  EXPECT_EQ(Badge::shared().count(), -1) << "a drain without a gate event publishes nothing";

  post(gated(GateEvent::Kind::overrode, kNow - 20, "swap.example"));
  post(gated(GateEvent::Kind::held, kNow - 10, "swap.example"));
  readInbox(m);
  EXPECT_EQ(Badge::shared().count(), 0) << "the snapshot is published after the drain";
  const auto gates = SavedState(*defaults).gateLog();
  ASSERT_EQ(gates.size(), 2U);
  EXPECT_EQ(gates[0].kind, GateEvent::Kind::overrode);
  EXPECT_EQ(gates[1].kind, GateEvent::Kind::held);
  const auto bumps = SavedState(*defaults).bumpLog();
  ASSERT_EQ(bumps.size(), 3U);
  EXPECT_EQ(bumps[0].kind, BumpEvent::Kind::continued);
  EXPECT_EQ(bumps[0].what, "app.example.com\xEF\xBF\xBD" + std::string(253 - 18, 'x'));
  EXPECT_EQ(bumps[1], (BumpEvent{BumpEvent::Kind::overrode, kNow - 20, "swap.example", true}));
  EXPECT_EQ(bumps[2], (BumpEvent{BumpEvent::Kind::held, kNow - 10, "swap.example", true}));
}

// Looks are kept only while the setting is on; a drain's looks are recorded in their time
// order, so a second look of a token soon after the first folds into it.
TEST_F(InboxHarness, LooksAreRecordedOnlyWhenKeptAndInTheirOrder) {
  const AssetID token = AssetID::token(Network::base(), "0x4200000000000000000000000000000000000006");
  const auto looked = [&](std::string id, Date at) {
    return InboxEvent{InboxEvent::Looked{Look(std::move(id), token, at, Look::Source::browser, "WETH", std::nullopt, {},
                                              std::nullopt)},
                      at};
  };
  clock.set(kNow);
  AppModel& m = buildTraders();
  positionsOf(m).keepLooks = false;
  post(looked("off", kNine));
  readInbox(m);
  settle();
  EXPECT_TRUE(positionsOf(m).lookBook->all(kNow).empty());

  positionsOf(m).keepLooks = true;
  post(looked("later", kNine + 600));
  post(looked("first", kNine));
  readInbox(m);
  settle();
  const auto looks = positionsOf(m).lookBook->all(kNow);
  ASSERT_EQ(looks.size(), 1U);
  EXPECT_EQ(looks[0].id, "first");
  EXPECT_TRUE(left().empty());
}

TEST_F(InboxHarness, TheSampleTraderAppliesOnlyTheTradersOwnStopsAndEmptiesTheInbox) {
  clock.set(kNow);
  post(tagged("first", kNine));
  post(InboxEvent{InboxEvent::StopForToday{}, kNow});
  post(gated(GateEvent::Kind::held, kNow, "swap.example"));
  AppModel& m = buildOver(Sample::wallets());
  EXPECT_TRUE(left().empty());
  EXPECT_TRUE(notesOf(m).note(kTrip).tags.empty());
  EXPECT_TRUE(SavedState(*defaults).gateLog().empty());
  EXPECT_TRUE(SavedState(*defaults).bumpLog().empty());
  // The stop a satellite said was set is kept for the trader's wallets, not dropped.
  ASSERT_TRUE(dayOf(m).manualStop->has_value());
  EXPECT_EQ((*dayOf(m).manualStop)->setAt, kNow);
  EXPECT_EQ(SavedState(*defaults).manualStop(), *dayOf(m).manualStop);
  EXPECT_FALSE(dayOf(m).stopHolds()) << "the sample's own day is not stopped";
  // An earlier day's stop is dropped here too.
  AppModel& again = buildOver(Sample::wallets());
  dayOf(again).manualStop = std::nullopt;
  post(InboxEvent{InboxEvent::StopForToday{}, kNow - 86'400});
  readInbox(again);
  EXPECT_FALSE(dayOf(again).manualStop->has_value());
}

TEST_F(InboxHarness, AFocusStopsTodayAndItsEndEndsOnlyItsOwnStop) {
  clock.set(kNow);
  AppModel& m = buildTraders();
  // Begun on an earlier day: nothing today.
  post(InboxEvent{InboxEvent::FocusStop{true}, kNow - 86'400});
  readInbox(m);
  EXPECT_FALSE(dayOf(m).manualStop->has_value());

  post(InboxEvent{InboxEvent::FocusStop{true}, kNow - 60});
  readInbox(m);
  ASSERT_TRUE(dayOf(m).stopHolds());
  EXPECT_EQ(SavedState(*defaults).focusStopSet(), kNow);
  clock.set(kNow + 600);
  post(InboxEvent{InboxEvent::FocusStop{false}, kNow + 600});
  readInbox(m);
  EXPECT_FALSE(dayOf(m).stopHolds());
  EXPECT_EQ((*dayOf(m).manualStop)->until, kNow + 600);
  EXPECT_FALSE(SavedState(*defaults).focusStopSet().has_value());

  // The trader's own stop stands through a Focus that begins and ends over it.
  clock.set(kNow + 1'200);
  dayOf(m).stopForToday();
  const ManualStop own = **dayOf(m).manualStop;
  post(InboxEvent{InboxEvent::FocusStop{true}, kNow + 1'200});
  readInbox(m);
  post(InboxEvent{InboxEvent::FocusStop{false}, kNow + 1'300});
  readInbox(m);
  EXPECT_EQ(**dayOf(m).manualStop, own);
  EXPECT_TRUE(dayOf(m).stopHolds());
}

TEST_F(InboxHarness, ANoteResponseJoinsWithOneSpaceExceptDuringAFirstLook) {
  AppModel& m = buildTraders();
  const auto note = [](std::string text) { return NotificationCommand{NotificationCommand::Note{kTrip, std::move(text)}}; };
  runCommand(m, note("B"));
  EXPECT_EQ(notesOf(m).note(kTrip).note, "B");
  // The notifier's callback reaches the same command.
  Notifier::shared().command(note("C"));
  EXPECT_EQ(notesOf(m).note(kTrip).note, "B C");
  runCommand(m, NotificationCommand{NotificationCommand::Tag{kTrip, {"late", "late"}}});
  EXPECT_EQ(notesOf(m).note(kTrip), (TripNote{{"late"}, "B C"}));

  publishedOf(m).review = std::make_shared<const Review>(firstLook(kNow - 86'400));
  runCommand(m, note("D"));
  EXPECT_EQ(notesOf(m).note(kTrip).note, "B C");
}

TEST_F(InboxHarness, AReviewResponseBringsTheWindowForwardAndOpeningChangesNothing) {
  AppModel& m = buildTraders();
  int shown = 0;
  QObject::connect(&navigatorOf(m), &Navigator::mainWindowRequested, [&] { ++shown; });
  const auto notes = *notesOf(m).notes;
  runCommand(m, NotificationCommand{NotificationCommand::StartReview{}});
  EXPECT_EQ(shown, 1);
  runCommand(m, NotificationCommand{NotificationCommand::Open{}});
  runCommand(m, NotificationCommand{NotificationCommand::None{}});
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(*notesOf(m).notes, notes);
  EXPECT_FALSE(dayOf(m).manualStop->has_value());

  // A clicked notification brings the window forward too.
  Notifier::shared().opened("read|done", "Read");
  EXPECT_EQ(shown, 2);
  runCommand(m, NotificationCommand{NotificationCommand::StopForToday{}});
  EXPECT_TRUE(dayOf(m).stopHolds());
}

}  // namespace inbox_tests
}  // namespace
}  // namespace qx::app
