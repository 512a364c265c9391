// The desktop's intents over a temporary group folder: the events they post (and when they
// post nothing), their answers, their failures, and the command line.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AppGroup/DarwinNotice.h"
#include "AppGroup/GroupFolder.h"
#include "AppGroup/InboxEvent.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Network.h"
#include "Intents.h"
#include "Records/ManualStop.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace intents_program_tests {  // the file's own names, apart from its folder's in the unity build

namespace fs = std::filesystem;
// Handed to the intents as the present moment, so no result depends on when the tests run. Other
// times are offsets in seconds: kNow - 60 is a read one minute old, kNow - 3'600 a close one hour
// old.
constexpr Date kNow = 1'731'945'600;  // 2024-11-18 16:00 UTC

/// A group folder holding a snapshot, read or not, with one close to tag.
struct Group {
  // With `read` false, readAt keeps its default and the intents take the snapshot as not yet read.
  // The close is written either way, so the two kinds of group differ in readAt alone.
  explicit Group(bool read = true) {
    Snapshot snapshot;
    if (read) snapshot.readAt = kNow - 60;
    snapshot.recentCloses = {{"base:0xA:1", "WIF", kNow - 3'600, 5}};
    // The stream is a temporary, flushed and closed at the end of the statement, so the file is
    // complete before an intent opens it.
    std::ofstream(dir / std::string(Snapshot::fileName)) << snapshot.encoded();
  }
  // Draining takes the events out of the inbox: a second call returns what was posted since the
  // first. Tests use this to show that a later step wrote nothing.
  std::vector<InboxEvent> drained() const { return InboxEvent::drain(dir.path()); }
  // The notice is a file of its own that draining leaves in place, so this may be asked before or
  // after drained(). It stays true once a notice is out, whichever run posted it.
  bool notified() const { return fs::exists(dir.path() / "notices" / std::string(InboxEvent::posted)); }
  // Built before the constructor's body runs, which is why the body can already write the snapshot
  // into it.
  test::TempDir dir;
};

TEST(Intents, TheGroupFolderIsTheCoresOneLookup) {
  const auto folder = intents::groupFolder();
  EXPECT_EQ(folder, GroupFolder::url(QX_APP_GROUP_ID));
  // Ends the test here when there is no folder, as the next check dereferences it.
  ASSERT_TRUE(folder.has_value());
  // A test build's group lives apart from the trader's own, for the intents as for the application.
  EXPECT_NE(folder->string().find("Quarvenix-test"), std::string::npos) << *folder;
}

TEST(Intents, TagLastPostsOneEventAndTellsTheApplication) {
  test::LocaleScope locale;
  Group group;
  // The text goes in as " fomo\n" and comes back as "fomo": the space and the line break around a
  // tag are dropped before it is used.
  EXPECT_EQ(intents::tagLast(group.dir.path(), " fomo\n", kNow), "Vornacle will add the tag fomo to your WIF trade.");
  EXPECT_TRUE(group.notified());
  EXPECT_EQ(intents::tagLast(group.dir.path(), "fomo", kNow), "Vornacle will add the tag fomo to your WIF trade.");
  const auto events = group.drained();
  ASSERT_EQ(events.size(), 2u);  // two runs, two files
  // The event carries the close's identifier, while the answer names the trade by its symbol, WIF.
  // The inner parentheses keep the macro from splitting its arguments at the comma between the
  // braces.
  EXPECT_EQ(events[0].kind, InboxEvent::Kind{(InboxEvent::Tag{"base:0xA:1", "fomo"})});
  // Nothing to tag, or no folder: an answer and no file.
  EXPECT_EQ(intents::tagLast(group.dir.path(), "  ", kNow), "Add a tag.");
  EXPECT_EQ(intents::tagLast(std::nullopt, "fomo", kNow), "Open Vornacle and follow a rule first.");
  // The inbox was emptied above, so an event found here could come from the refused runs alone.
  EXPECT_TRUE(group.drained().empty());
}

TEST(Intents, AnInboxThatCannotBeWrittenEndsTheRunWithoutANotice) {
  test::LocaleScope locale;
  Group group;
  // The inbox's place is taken by a file: no event can be written there.
  std::ofstream(group.dir / "inbox") << "not a folder";
  // Called directly, the intents let the write failure through as FileError; the command line
  // below turns the same failure into status 1 and a message on the error stream.
  EXPECT_THROW(intents::tagLast(group.dir.path(), "fomo", kNow), FileError);
  EXPECT_THROW(intents::stopForToday(group.dir.path(), kNow, true), FileError);
  // The event is written first and the notice follows, so a failed write leaves the application
  // untold.
  EXPECT_FALSE(group.notified());
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(intents::run({"tag-last", "fomo"}, out, err, group.dir.path(), kNow, true), 1);
  EXPECT_TRUE(out.str().empty());
  EXPECT_FALSE(err.str().empty());
}

TEST(Intents, StopForTodayOnlyOverARead) {
  test::LocaleScope locale;
  const std::string notSet = "Couldn't set the stop. Open Vornacle to set it.";
  EXPECT_EQ(intents::stopForToday(std::nullopt, kNow, true), notSet);
  Group unread(false);
  EXPECT_EQ(intents::stopForToday(unread.dir.path(), kNow, true), notSet);
  EXPECT_TRUE(unread.drained().empty());
  EXPECT_FALSE(unread.notified());
  test::TempDir empty;  // no snapshot at all
  EXPECT_EQ(intents::stopForToday(empty.path(), kNow, true), notSet);
  // The refusal comes before the inbox folder is even created.
  EXPECT_FALSE(fs::exists(empty / "inbox"));

  Group group;
  // The last argument changes the wording of the answer, not the posting: true says the stop is
  // set, false says it waits until Vornacle is opened, and both runs leave an event.
  EXPECT_EQ(intents::stopForToday(group.dir.path(), kNow, true), "Your stop for today is set.");
  EXPECT_EQ(intents::stopForToday(group.dir.path(), kNow, false),
            "Sets your stop for today as soon as you open Vornacle today.");
  const auto events = group.drained();
  // Must hold before events[0] is touched, since indexing an empty vector is undefined.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, InboxEvent::Kind{InboxEvent::StopForToday{}});
  EXPECT_EQ(events[0].at, kNow);
  EXPECT_TRUE(group.notified());
}

TEST(Intents, FocusStopAsksForAStopOnlyOverAReadButAlwaysEndsIt) {
  Group unread(false);
  intents::focusStop(unread.dir.path(), true, kNow);
  EXPECT_TRUE(unread.drained().empty());
  // Ending a stop needs no read, so this posts from the same unread group where asking for one
  // posted nothing.
  intents::focusStop(unread.dir.path(), false, kNow);
  auto events = unread.drained();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, InboxEvent::Kind{InboxEvent::FocusStop{false}});
  intents::focusStop(std::nullopt, true, kNow);  // no folder: nothing, and no failure

  Group group;
  intents::focusStop(group.dir.path(), true, kNow);
  events = group.drained();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, InboxEvent::Kind{InboxEvent::FocusStop{true}});
}

TEST(Intents, ExamineKeepsTheLookOnlyWhenTheTraderKeepsLooks) {
  test::LocaleScope locale;
  const std::string address = "0x4200000000000000000000000000000000000006";
  int reads = 0;
  // Stands in for the network lookup: it ignores the link, counts the call and gives a fixed
  // asset, so `reads` shows whether examine got as far as resolving.
  const IntentAnswers::Resolve resolve = [&](const TokenLink&) -> std::optional<AssetID> {
    ++reads;
    return AssetID{Network::ethereum(), address};
  };
  const IntentAnswers::Facts facts = [](const AssetID& asset, const PreTrade::Needs&) {
    TokenFacts read;
    read.asset = asset;
    return read;
  };
  // Looks not kept, and no rule: nothing is read and no file written.
  Group quiet;
  EXPECT_EQ(intents::examine(quiet.dir.path(), address, kNow, resolve, facts), "Open Vornacle and follow a rule first.");
  EXPECT_EQ(reads, 0);
  EXPECT_FALSE(fs::exists(quiet.dir / "inbox"));
  EXPECT_FALSE(quiet.notified());

  // Looks kept: one looked event, then the notice.
  Group keeping;
  // Starts from the snapshot the group wrote, so keepLooks is the one field that differs from the
  // quiet case.
  Snapshot snapshot = *Snapshot::read(keeping.dir.path());
  snapshot.keepLooks = true;
  std::ofstream(keeping.dir / std::string(Snapshot::fileName)) << snapshot.encoded();
  EXPECT_EQ(intents::examine(keeping.dir.path(), address, kNow, resolve, facts),
            "Vornacle added the token to your checked tokens.");
  const auto events = keeping.drained();
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<InboxEvent::Looked>(events[0].kind));
  EXPECT_EQ(std::get<InboxEvent::Looked>(events[0].kind).look.asset, (AssetID{Network::ethereum(), address}));
  EXPECT_TRUE(keeping.notified());

  // An inbox that cannot be written loses the look, not the answer; the notice still goes out.
  fs::remove(keeping.dir.path() / "notices" / std::string(InboxEvent::posted));
  std::ofstream(keeping.dir / "inbox") << "not a folder";
  EXPECT_EQ(intents::examine(keeping.dir.path(), address, kNow, resolve, facts),
            "Vornacle added the token to your checked tokens.");
  // The earlier notice was removed before this run, so the one found here is new.
  EXPECT_TRUE(keeping.notified());
}

TEST(Intents, CommandLine) {
  test::LocaleScope locale;
  Group group;
  std::ostringstream out;
  std::ostringstream err;
  // Read, but no rule and no stop: no answer, and a status that says so.
  EXPECT_EQ(intents::run({"can-i-trade"}, out, err, group.dir.path(), kNow, false), intents::notDoneStatus);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "Open Vornacle and follow a rule first.\n");
  // In turn: no command, a command without its text, a value that is neither on nor off, and an
  // unknown command. The missing text counts as a usage error because no input stream is passed
  // from which to ask for it.
  for (const auto& wrong : std::vector<std::vector<std::string>>{{}, {"tag-last"}, {"focus-stop", "maybe"}, {"fly"}}) {
    std::ostringstream quiet;
    std::ostringstream told;
    EXPECT_EQ(intents::run(wrong, quiet, told, group.dir.path(), kNow, false), intents::usageStatus);
    EXPECT_NE(told.str().find("usage"), std::string::npos);
  }
  EXPECT_EQ(intents::run({"focus-stop", "off"}, out, err, group.dir.path(), kNow, false), intents::answeredStatus);
  // The one event is from focus-stop off; neither can-i-trade nor the four rejected lines posted
  // anything.
  EXPECT_EQ(group.drained().size(), 1u);
}

TEST(Intents, ExamineAsksTheReadersItIsGivenAndSaysWhenThereIsNoAnswer) {
  test::LocaleScope locale;
  Group group;
  Snapshot snapshot = *Snapshot::read(group.dir.path());
  snapshot.manualStop = ManualStop{kNow - 7'200, kNow - 3'600};  // over: a snapshot that is not empty
  std::ofstream(group.dir / std::string(Snapshot::fileName)) << snapshot.encoded();
  bool found = true;
  int made = 0;
  // Captures `found` and `made` by reference, so changing `found` later in the test alters what
  // the next run resolves.
  const intents::MakeReaders readers = [&] {
    ++made;
    return intents::ExamineReaders{
        [&](const TokenLink&) -> std::optional<AssetID> {
          if (!found) return std::nullopt;
          return AssetID{Network::ethereum(), "0x4200000000000000000000000000000000000006"};
        },
        [](const AssetID& asset, const PreTrade::Needs&) {
          TokenFacts facts;
          facts.asset = asset;
          return facts;
        }};
  };
  // Runs one examine and returns its status. `said` receives the answer on status 0 and the error
  // text otherwise, and the stream not used must be empty.
  const auto examined = [&](const std::string& text, std::string* said = nullptr) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = intents::run({"examine", text}, out, err, group.dir.path(), kNow, true, nullptr, readers);
    if (said) *said = status == 0 ? out.str() : err.str();
    EXPECT_TRUE(status == 0 ? err.str().empty() : out.str().empty()) << text;
    return status;
  };
  std::string said;
  EXPECT_EQ(examined("0x4200000000000000000000000000000000000006", &said), intents::answeredStatus);
  EXPECT_FALSE(said.empty());
  EXPECT_EQ(made, 1);
  // An empty text, one of 131,072 characters and plain words all end in the same sentence. The
  // empty one is still an argument that was given, so it is an unreadable address and not a usage
  // error.
  for (const std::string& unread : {std::string(), std::string(128 * 1024, 'x'), std::string("not a token")}) {
    EXPECT_EQ(examined(unread, &said), intents::notDoneStatus) << unread.size();
    EXPECT_EQ(said, "Vornacle couldn't read this token address.\n");
  }
  // The address can now be read but resolves to nothing, which has its own sentence under the same
  // status.
  found = false;
  EXPECT_EQ(examined("0x4200000000000000000000000000000000000006", &said), intents::notDoneStatus);
  EXPECT_EQ(said, "Vornacle couldn't find the token for this pool.\n");
}

TEST(Intents, ExamineRefusesAReaderSettingThatIsNoWebAddress) {
  // The variable is this process's for the test only; nothing is built over it.
  setenv("QUARVENIX_GECKOTERMINAL_URL", "geckoterminal.test", 1);
  Group read;
  std::ostringstream out;
  std::ostringstream err;
  // No readers are passed, so the run has to set up its own and meets the variable, whose value
  // has no scheme. The error must name the variable.
  const int status = intents::run({"examine", "0x6982508145454ce325ddbe47a25d4ec3d2311933"}, out, err, read.dir.path(),
                                  kNow, true);
  unsetenv("QUARVENIX_GECKOTERMINAL_URL");
  EXPECT_EQ(status, intents::notDoneStatus);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("QUARVENIX_GECKOTERMINAL_URL"), std::string::npos) << err.str();
  EXPECT_TRUE(read.drained().empty());
}

TEST(Intents, TheApplicationRunsWhenItsProcessIsListed) {
  test::TempDir processes;
  // Lays out a process as Linux does under /proc: a folder named by its number, with the program's
  // name and a line break in `comm`.
  const auto process = [&](const std::string& id, const std::string& program) {
    fs::create_directories(processes / id);
    std::ofstream(processes / id / "comm") << program << "\n";
  };
  // A numbered process with another name, then the right name under a folder that is no number:
  // neither is enough alone.
  process("12", "bash");
  process("self", "Quarvenix");  // not a process number
  EXPECT_FALSE(intents::applicationRuns(processes.path()));
  process("345", "Quarvenix");
  EXPECT_TRUE(intents::applicationRuns(processes.path()));
  // A process folder that does not exist answers false and does not throw.
  EXPECT_FALSE(intents::applicationRuns(processes / "missing"));
}

}  // namespace intents_program_tests
}  // namespace
}  // namespace qx
