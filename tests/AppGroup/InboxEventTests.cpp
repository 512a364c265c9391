/*
 * Follows an inbox event from its JSON text into a file and back out. The coding tests fix the
 * written form and how strictly it is read; the drain tests settle which files are taken, in what
 * order, and what is removed without giving an event; the post tests cover file names, modes, the
 * limit on waiting files and arrival by rename. post writes a file into the inbox below the group
 * folder and drain reads and removes it, so both must agree on the ".json" ending and on which
 * folders they refuse. Some ownership checks need root.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppGroup/InboxEvent.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/JsonCoding.h"
#include "support/Fakes.h"
#include "support/Inotify.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::fileText;
using test::TempDir;
using test::writeFileText;

constexpr Date kNoon = 1714564800.0;  // 2024-05-01 12:00 UTC

AssetID weth() { return AssetID::token(Network::base(), "0x4200000000000000000000000000000000000006"); }

Look sampleLook() {
  Look look("L1", weth(), kNoon, Look::Source::browser, "WETH", 2.5e9, {"r1"}, std::nullopt);
  // Adds a second time inside the record, kNoon + 60, so the round trip also covers a list nested
  // in it.
  look.samples = std::vector<PricePath::Sample>{{kNoon + 60, 3100.25}};
  return look;
}

/// One event of every kind, with the path in the file of a date inside a nested record.
struct KindCase {
  // The name that the encoder writes under "kind" for this event; the round trip looks the case up
  // by it.
  const char* key;
  InboxEvent event;
  const char* nestedDate;  // JSON pointer below the case's value, or nullptr
};

// A new kind is covered by the round trip and the command test once it has a row here. The times,
// such as 3.25 and kNoon + 0.5, are exact in binary, so comparing them with plain equality is
// fair.
std::vector<KindCase> everyKind() {
  // A value without a name of its own is coded under "_0". So "/_0/at" is the date of a single
  // record, and "/_0/0/at" that of the first pulse in a list.
  return {
      {"tag", {InboxEvent::Tag{"base:0xabc:1714564800", "fomo/chase"}, 1.0}, nullptr},
      {"stopForToday", {InboxEvent::StopForToday{}, 2.0}, nullptr},
      {"continued", {InboxEvent::Continued{"app.example.com"}, 3.25}, nullptr},
      {"looked", {InboxEvent::Looked{sampleLook()}, kNoon}, "/_0/at"},
      {"gated",
       {InboxEvent::Gated{GateEvent{GateEvent::Kind::overrode, kNoon, "r1", weth(), "app.example.com"}}, kNoon},
       "/_0/at"},
      {"pulses",
       {InboxEvent::Pulses{{Pulse{kNoon, Pulse::Kind::tabSwitch, 3.0, "app.example.com"},
                            Pulse{kNoon + 0.5, Pulse::Kind::heartRate, 88.0, std::nullopt}}},
        kNoon + 0.5},
       "/_0/0/at"},
      {"focus", {InboxEvent::Focus{AssetID::native(Network::solana()), true}, 7.0}, nullptr},
      {"focusStop", {InboxEvent::FocusStop{false}, 8.0}, nullptr},
  };
}

// The written text is fixed to the byte, with "kind" before "at", while reading takes the two in
// either order.
TEST(InboxEventCoding, GoldenStopForTodayReadsBackEqual) {
  const InboxEvent stop{InboxEvent::StopForToday{}, 1000.5};
  EXPECT_EQ(stop.encoded(), R"({"kind":{"stopForToday":{}},"at":1000.5})");
  EXPECT_EQ(InboxEvent::decoded(R"({"at":1000.5,"kind":{"stopForToday":{}}})"), stop) << "key order is free";
}

TEST(InboxEventCoding, EveryKindRoundTripsWithDatesSince1970) {
  for (const auto& c : everyKind()) {
    SCOPED_TRACE(c.key);
    const std::string text = c.event.encoded();
    // The text is also read with the plain JSON library, since a mistake shared by encoder and
    // decoder would cancel out in the round trip below.
    const Json parsed = Json::parse(text);
    ASSERT_EQ(parsed["kind"].size(), 1u);
    ASSERT_TRUE(parsed["kind"].contains(c.key));
    EXPECT_EQ(parsed["at"].get<double>(), c.event.at);
    // Dates inside a record must count from 1970 like the outer "at": for "looked" the number at
    // /_0/at is 1714564800, not that less kReferenceDateOffset.
    if (c.nestedDate) { EXPECT_EQ(parsed["kind"][c.key].at(Json::json_pointer(c.nestedDate)).get<double>(), kNoon); }
    EXPECT_EQ(InboxEvent::decoded(text), c.event);
  }
  // The writer's date form does not leak: a record coded afterwards counts from 2001 again.
  const Json settingsForm = GateEvent{GateEvent::Kind::held, kNoon, {}, {}, "x"};
  // Belongs after the loop, because the encoding and decoding there is what could leave the 1970
  // form switched on. Converted directly and not through encoded(), the record gives kNoon less
  // the offset.
  EXPECT_EQ(settingsForm["at"].get<double>(), kNoon - kReferenceDateOffset);
}

// Names the reader does not know are passed over, but exactly one known case must be present, with
// its required values in the right types.
TEST(InboxEventCoding, DecodingIsStrictAboutCasesAndRequiredValues) {
  const InboxEvent tag{InboxEvent::Tag{"t", "g"}, 5};
  struct Case {
    const char* text;
    // nullopt stands for refused text. decoded must return it without throwing, even for a lone
    // "{".
    std::optional<InboxEvent> expected;
  };
  // "tag" beside the unknown "later" reads as a tag, while "tag" beside the known "gated" is
  // refused. A case's value must be an object even when it carries nothing: stopForToday takes
  // {"any":[1]} but not true. An empty list of pulses is a valid event, an object in its place is
  // not. "at" must be a number, so "5" in quotes and null both fail.
  const std::vector<Case> cases = {
      {R"({"kind":{"tag":{"trip":"t","tag":"g"},"gated":{"_0":{}}},"at":5})", std::nullopt},
      {R"({"kind":{"tagged":{"trip":"t","tag":"g"}},"at":5})", std::nullopt},
      {R"({"kind":{},"at":5})", std::nullopt},
      {R"({"kind":{"tag":{"trip":"t","tag":"g"},"later":{}},"at":5,"from":"widget"})", tag},
      {R"({"kind":{"tag":{"trip":"t","tag":"g","note":1}},"at":5})", tag},
      {R"({"kind":{"tag":{"trip":"t"}},"at":5})", std::nullopt},
      {R"({"kind":{"tag":{"trip":"t","tag":7}},"at":5})", std::nullopt},
      {R"({"kind":{"stopForToday":{"any":[1]}},"at":5})", InboxEvent{InboxEvent::StopForToday{}, 5}},
      {R"({"kind":{"stopForToday":true},"at":5})", std::nullopt},
      {R"({"kind":{"stopForToday":{}}})", std::nullopt},
      {R"({"kind":{"stopForToday":{}},"at":"5"})", std::nullopt},
      {R"({"kind":{"stopForToday":{}},"at":null})", std::nullopt},
      {R"({"kind":{"focus":{"_0":{"network":"solana","address":"native"}}},"at":5})", std::nullopt},
      {R"({"kind":{"focus":{"_0":{"network":"nowhere","address":"x"},"held":true}},"at":5})", std::nullopt},
      {R"({"kind":{"focus":{"_0":{"network":"solana","address":"native"},"held":true}},"at":5})",
       InboxEvent{InboxEvent::Focus{AssetID::native(Network::solana()), true}, 5}},
      {R"({"kind":{"focusStop":{"_0":1}},"at":5})", std::nullopt},
      {R"({"kind":{"pulses":{"_0":{}}},"at":5})", std::nullopt},
      {R"({"kind":{"pulses":{"_0":[]}},"at":5})", InboxEvent{InboxEvent::Pulses{}, 5}},
      {R"({"kind":{"looked":{}},"at":5})", std::nullopt},
      {R"([{"kind":{"stopForToday":{}},"at":5}])", std::nullopt},
      {"{", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(InboxEvent::decoded(c.text), c.expected) << c.text;
}

// The trip and tag of the event reach the command unchanged. Other kinds give nullopt, which the
// loop checks for the rest of the table.
TEST(InboxEventCoding, CommandOnlyForTagAndStop) {
  const NotificationCommand tag{NotificationCommand::Tag{"base:0xabc:17", {"revenge"}}};
  EXPECT_EQ(InboxEvent({InboxEvent::Tag{"base:0xabc:17", "revenge"}, 1}).command(), tag);
  const NotificationCommand stop{NotificationCommand::StopForToday{}};
  EXPECT_EQ(InboxEvent({InboxEvent::StopForToday{}, 1}).command(), stop);
  for (const auto& c : everyKind()) {
    // Wrapped in string_view to compare the characters; == on two const char* would compare
    // addresses.
    if (std::string_view(c.key) == "tag" || std::string_view(c.key) == "stopForToday") continue;
    EXPECT_EQ(c.event.command(), std::nullopt) << c.key;
  }
}

// Takes the folder name from the class, so the tests look where post and drain do.
fs::path inboxOf(const TempDir& group) { return group.path() / std::string(InboxEvent::folder); }

// Keeps the order of the list, and is enough to tell events apart where a test gives its files
// different times.
std::vector<Date> timesOf(const std::vector<InboxEvent>& events) {
  std::vector<Date> out;
  for (const auto& event : events) out.push_back(event.at);
  return out;
}

TEST(InboxDrain, ReadsAndRemovesJsonEntriesInTimeOrder) {
  TempDir group;
  const fs::path inbox = inboxOf(group);
  // By name the good files come as 30, 10, 20, so the expected 10, 20, 30 cannot come from sorting
  // names. The two files with times 1 and 2 are valid JSON without exactly one known case; had
  // they been accepted, they would lead the list.
  const std::map<std::string, std::string> files = {
      {"A.json", R"({"kind":{"stopForToday":{}},"at":30})"},
      {"B.json", R"({"kind":{"stopForToday":{}},"at":10})"},
      {"C.json", R"({"kind":{"tag":{"trip":"t","tag":"g"},"extra":{}},"at":20})"},
      {"two cases.json", R"({"kind":{"tag":{"trip":"t","tag":"g"},"gated":{}},"at":1})"},
      {"no case.json", R"({"kind":{"newer":{}},"at":2})"},
      {"brace.json", "{"},
      {"empty.json", ""},
  };
  for (const auto& [name, text] : files) writeFileText(inbox / name, text);
  // Both hold a valid event, so their names alone keep them out: the ending must be ".json" in
  // small letters.
  writeFileText(inbox / "note.txt", R"({"kind":{"stopForToday":{}},"at":3})");
  writeFileText(inbox / "LOUD.JSON", R"({"kind":{"stopForToday":{}},"at":4})");

  const auto events = InboxEvent::drain(group.path());
  EXPECT_EQ(timesOf(events), (std::vector<Date>{10, 20, 30}));
  // Guards the index below, since the EXPECT above lets the test run on with a shorter list.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, (InboxEvent::Kind{InboxEvent::Tag{"t", "g"}}));

  // The files that could not be decoded are gone along with the good ones, so a broken file is not
  // met again at the next drain.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(inbox)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"LOUD.JSON", "note.txt"}));
  EXPECT_EQ(fileText(inbox / "note.txt"), R"({"kind":{"stopForToday":{}},"at":3})");
  EXPECT_EQ(fileText(inbox / "LOUD.JSON"), R"({"kind":{"stopForToday":{}},"at":4})");
  EXPECT_TRUE(InboxEvent::drain(group.path()).empty()) << "each event is drained once";
}

TEST(InboxDrain, MissingOrLinkedInboxGivesNothing) {
  TempDir group;
  // Neither a missing inbox nor a missing group folder is an error, and a drain makes neither of
  // them.
  EXPECT_TRUE(InboxEvent::drain(group.path()).empty());
  EXPECT_FALSE(fs::exists(inboxOf(group)));
  EXPECT_TRUE(InboxEvent::drain(group.path() / "not there").empty());
  EXPECT_FALSE(fs::exists(group.path() / "not there"));

  // A link in the inbox's place leads the drain nowhere: the files it points at stay.
  const std::string stop = R"({"kind":{"stopForToday":{}},"at":1})";
  writeFileText(group / "documents" / "kept.json", stop);
  fs::create_directory_symlink(group / "documents", inboxOf(group));
  EXPECT_TRUE(InboxEvent::drain(group.path()).empty());
  EXPECT_EQ(fileText(group / "documents" / "kept.json"), stop);
}

TEST(InboxDrain, ReadsOnlyRegularFilesUpToTheCap) {
  TempDir group;
  const fs::path inbox = inboxOf(group);
  const std::string stop = R"({"kind":{"stopForToday":{}},"at":1})";
  // A link to an event outside the inbox is not followed: removed unread, its target kept.
  writeFileText(group / "elsewhere.json", stop);
  fs::create_directories(inbox);
  fs::create_symlink(group / "elsewhere.json", inbox / "link.json");
  // Padding keeps the event valid JSON: exactly at the cap it is read, one byte over it is not.
  const auto padded = [&](std::size_t size, Date at) {
    // For time 2 the event is 35 characters, so size - 35 spaces follow. size must not be below
    // the length of the event, or the unsigned subtraction wraps to a huge count.
    std::string text = R"({"kind":{"stopForToday":{}},"at":)" + std::to_string(static_cast<int>(at)) + "}";
    return text + std::string(size - text.size(), ' ');
  };
  writeFileText(inbox / "at cap.json", padded(InboxEvent::readLimit, 2));
  writeFileText(inbox / "over cap.json", padded(InboxEvent::readLimit + 1, 3));
  // A pipe is never waited on; a folder is left where it is.
  ASSERT_EQ(::mkfifo((inbox / "pipe.json").c_str(), 0600), 0);
  fs::create_directories(inbox / "folder.json");

  // Five entries end in ".json" and one of them gives an event. The link, the file over the cap
  // and the pipe are removed without giving one.
  EXPECT_EQ(timesOf(InboxEvent::drain(group.path())), (std::vector<Date>{2}));
  // symlink_status asks about the link itself. A plain exists would follow it to a target that is
  // still there, and could not tell whether the link was removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(inbox / "link.json")));
  EXPECT_EQ(fileText(group / "elsewhere.json"), stop);
  EXPECT_FALSE(fs::exists(inbox / "at cap.json"));
  EXPECT_FALSE(fs::exists(inbox / "over cap.json"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(inbox / "pipe.json")));
  EXPECT_TRUE(fs::is_directory(inbox / "folder.json"));
}

TEST(InboxDrain, AFolderOthersCanWriteInIsNeitherDrainedNorPostedTo) {
  // Whatever lies in a folder another user can write in may be that user's: none of its
  // events is taken, and they stay for the trader to look at.
  const InboxEvent stop{InboxEvent::StopForToday{}, 5};
  struct Case {
    const char* name;
    fs::perms group;
    fs::perms inbox;
  };
  const Case cases[] = {
      {"group folder writable by all", fs::perms::all, fs::perms::owner_all},
      {"group folder writable by its group", fs::perms::owner_all | fs::perms::group_all, fs::perms::owner_all},
      {"inbox writable by all", fs::perms::owner_all, fs::perms::all},
  };
  for (const Case& c : cases) {
    TempDir group;
    // The event has to be posted while the folders are still private, because post refuses them
    // once the modes below are set.
    stop.post(group.path());
    fs::permissions(group.path(), c.group);
    fs::permissions(inboxOf(group), c.inbox);
    EXPECT_TRUE(InboxEvent::drain(group.path()).empty()) << c.name;
    EXPECT_FALSE(fs::is_empty(inboxOf(group))) << c.name;
    // Where a drain quietly returns nothing, a post throws, so that the poster learns its event
    // was not stored.
    EXPECT_THROW(stop.post(group.path()), FileError) << c.name;
    fs::permissions(group.path(), fs::perms::owner_all);
    fs::permissions(inboxOf(group), fs::perms::owner_all);
    // With the modes private again the event comes out exactly once: the drain left it whole and
    // the refused post added nothing.
    EXPECT_EQ(InboxEvent::drain(group.path()), std::vector<InboxEvent>{stop}) << c.name;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
  TempDir group;
  stop.post(group.path());
  EXPECT_EQ(::chown(group.path().c_str(), 65534, 65534), 0);
  EXPECT_TRUE(InboxEvent::drain(group.path()).empty()) << "a folder of another user";
  // The folder goes back to the caller, so that the owner of the event file is the one obstacle
  // left in the next step.
  EXPECT_EQ(::chown(group.path().c_str(), ::geteuid(), ::getegid()), 0);
  // The event posted earlier is still waiting, as the drain above refused the folder. This file
  // holds an equal event, so accepting it by mistake would show as two in the list.
  writeFileText(inboxOf(group) / "theirs.json", stop.encoded());
  EXPECT_EQ(::chown((inboxOf(group) / "theirs.json").c_str(), 65534, 65534), 0);
  // drainAll gives the events together with a count of refused files, where drain gives the events
  // alone.
  const auto drained = InboxEvent::drainAll(group.path());
  EXPECT_EQ(drained.events, std::vector<InboxEvent>{stop}) << "another user's event file is not applied";
  EXPECT_EQ(drained.refused, 1) << "and the application hears of it";
  // The other user's file is removed as well, so it is not counted again at the next drain.
  EXPECT_TRUE(fs::is_empty(inboxOf(group)));
}

TEST(InboxDrain, APostersTemporaryFileLeftByACrashIsRemovedOnceSettled) {
  TempDir group;
  const fs::path inbox = inboxOf(group);
  fs::create_directories(inbox);
  // Moves the access and modification times back by the given seconds, since a file just written
  // would count as fresh.
  const auto aged = [](const fs::path& file, std::time_t seconds) {
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  // The temporary name is a dot, the event's file name and six more characters. It does not end in
  // ".json", so a drain does not read it as an event.
  const fs::path orphan = inbox / ".0B1C2D3E-0000-4000-8000-000000000000.json.a1B2c3";
  const fs::path writing = inbox / ".0B1C2D3E-0000-4000-8000-000000000001.json.Zz9Yy8";
  const fs::path oldNote = inbox / ".notes.txt";
  for (const auto& file : {orphan, writing, oldNote}) writeFileText(file, R"({"kind":{"stopForToday":{}},"at":1})");
  aged(orphan, 3600);
  // As old as the orphan, this note survives by its name alone, while the second poster file has a
  // fitting name and survives by its age.
  aged(oldNote, 3600);
  EXPECT_TRUE(InboxEvent::drain(group.path()).empty());
  EXPECT_FALSE(fs::exists(orphan)) << "a crashed poster's file";
  EXPECT_TRUE(fs::exists(writing)) << "a poster may still be writing a fresh one";
  EXPECT_TRUE(fs::exists(oldNote)) << "not a poster's file";

  // A poster that holds its file's lock is writing it still, however old the file looks.
  aged(writing, 3600);
  // An flock lock belongs to the open file and not to the process, so it can hold off a drain in
  // this same process. A descriptor opened for reading is enough to take LOCK_EX.
  const int held = ::open(writing.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  InboxEvent::drain(group.path());
  EXPECT_TRUE(fs::exists(writing));
  ::close(held);
  // Closing the descriptor released the lock, so the file's age of an hour decides and it is
  // removed.
  InboxEvent::drain(group.path());
  EXPECT_FALSE(fs::exists(writing));
}

TEST(InboxPost, EachPostIsOnePrivateFileUnderAFreshName) {
  TempDir top;
  const fs::path group = top / "group";
  const InboxEvent stop{InboxEvent::StopForToday{}, 1000.5};
  // Neither group folder nor inbox exists yet; the first post makes both. The two events are
  // equal, so a file name drawn from the content would let the second replace the first.
  stop.post(group);
  stop.post(group);

  const fs::path inbox = group / std::string(InboxEvent::folder);
  EXPECT_EQ(fs::symlink_status(group).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::symlink_status(inbox).permissions(), fs::perms::owner_all);
  // The form of a random (version 4) UUID in capitals: the third group starts with 4, the fourth
  // with 8, 9, A or B.
  const std::regex uuidName("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.json");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(inbox)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(std::regex_match(name, uuidName)) << name;
    EXPECT_EQ(fs::symlink_status(entry.path()).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
    EXPECT_EQ(fileText(entry.path()), R"({"kind":{"stopForToday":{}},"at":1000.5})");
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 2u);
  // Equal events with the same time both come back; a drain does not merge them.
  EXPECT_EQ(InboxEvent::drain(group), (std::vector<InboxEvent>{stop, stop}));
}

TEST(InboxPost, FailuresThrowAndLeaveNoEventFile) {
  TempDir top;
  // JSON has no number for NaN or infinity, so encoding must fail, both for a value inside the
  // event and for its own time.
  const InboxEvent nan{InboxEvent::Pulses{{Pulse{1, Pulse::Kind::slippage, std::nan(""), std::nullopt}}}, 1};
  EXPECT_THROW(nan.post(top.path()), EncodingError);
  const InboxEvent never{InboxEvent::StopForToday{}, std::numeric_limits<double>::infinity()};
  EXPECT_THROW(never.post(top.path()), EncodingError);
  // The event is encoded before any folder is made, so one that cannot be written leaves no inbox
  // behind.
  EXPECT_FALSE(fs::exists(inboxOf(top)));

  writeFileText(top / "plain", "a file where the group folder should be");
  // A different exception from the one for bad values, so a caller can tell a folder it cannot use
  // from an event it cannot encode.
  EXPECT_THROW(InboxEvent({InboxEvent::StopForToday{}, 1}).post(top / "plain"), FileError);

  // An inbox that is a link is never drained, so nothing is posted through it.
  const fs::path group = top / "linked";
  const fs::path elsewhere = top / "elsewhere";
  fs::create_directories(group);
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, group / std::string(InboxEvent::folder));
  EXPECT_THROW(InboxEvent({InboxEvent::StopForToday{}, 1}).post(group), FileError);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(InboxPost, AFullInboxRefusesTheNextEventUntilItIsDrained) {
  // Ten thousand browser requests must not become ten thousand files: past 1,000 waiting
  // events a post fails (and its poster says so) while the inbox keeps what it holds.
  TempDir group;
  const fs::path inbox = inboxOf(group);
  fs::create_directories(inbox);
  const InboxEvent stop{InboxEvent::StopForToday{}, 5};
  // The limit counts files by name and does not ask whether they decode. These 999 and the one
  // event posted below make 1,000, and the post after that is refused.
  for (int i = 0; i < 999; ++i) writeFileText(inbox / (std::to_string(i) + ".json"), "{}");
  writeFileText(inbox / "notes.txt", "not an event: not counted");
  stop.post(group.path());
  EXPECT_THROW(stop.post(group.path()), FileError);
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(inbox)) count += entry.path().extension() == ".json";
  EXPECT_EQ(count, 1000u);
  // The 999 fillers are not events, so the drain removes them and returns the one real event. That
  // empties the inbox, and the next post goes through.
  EXPECT_EQ(InboxEvent::drain(group.path()), std::vector<InboxEvent>{stop});
  stop.post(group.path());
  EXPECT_EQ(InboxEvent::drain(group.path()), std::vector<InboxEvent>{stop});
}

TEST(InboxPost, EventFileAppearsOnlyWhole) {
  TempDir group;
  // A folder must exist before it can be watched, so the inbox is made here and not left to post.
  fs::create_directories(inboxOf(group));
  test::Inotify watch(inboxOf(group), IN_CREATE | IN_MOVED_TO);
  InboxEvent({InboxEvent::Continued{"app.example.com"}, 1}).post(group.path());
  // The bytes go to a name a drain passes over; the ".json" name only ever arrives by rename.
  std::vector<std::uint32_t> jsonArrivals;
  for (const auto& event : watch.events()) {
    // The mask is cut down to the two flags of interest, so that another bit in it cannot upset
    // the comparison.
    if (event.name.ends_with(".json")) jsonArrivals.push_back(event.mask & (IN_CREATE | IN_MOVED_TO));
  }
  // One rename and no creation under the ".json" name: a drain running at the same moment finds
  // the whole event or none.
  EXPECT_EQ(jsonArrivals, (std::vector<std::uint32_t>{IN_MOVED_TO}));
}

}  // namespace
}  // namespace qx
