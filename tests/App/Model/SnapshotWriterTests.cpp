// The snapshot writer in the group folder and the watch of the inbox notice.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "AppGroup/DarwinNotice.h"
#include "AppGroup/InboxEvent.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/AtomicFile.h"
#include "Model/InboxWatch.h"
#include "Model/SnapshotWriter.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {

constexpr Date kWriteAt = 1'780'000'000;

/// A snapshot read at `kWriteAt` with the given top tags (which change the bytes and not the
/// standing) and, optionally, a manual stop holding all day (which changes the standing).
Snapshot sharedState(std::vector<std::string> tags, bool stopped = false) {
  Snapshot snapshot;
  snapshot.readAt = kWriteAt;
  snapshot.topTags = std::move(tags);
  if (stopped) snapshot.manualStop = ManualStop{kWriteAt - 60, kWriteAt + 86'400};
  return snapshot;
}

class WriterFixture : public ::testing::Test {
 protected:
  std::filesystem::path group() const { return temp_ / "group"; }
  std::filesystem::path file() const { return group() / Snapshot::fileName; }
  std::filesystem::path notice() const { return *DarwinNotice::file(group(), Snapshot::changed); }
  /// Whether the snapshot notice was posted since the last look (it is removed each time).
  bool noticed() {
    std::error_code error;
    return std::filesystem::remove(notice(), error);
  }
  std::string written() const { return AtomicFile::read(file()).value_or("<none>"); }

  ::qx::test::TempDir temp_;
  SnapshotWriter writer{group(), Calendar::utc()};
};

TEST_F(WriterFixture, ALinkInTheSnapshotsPlaceIsReplacedNotFollowed) {
  // Another process of the group planted a link to one of the trader's files.
  std::filesystem::create_directories(group());
  const auto victim = temp_.path() / "precious.txt";
  { std::ofstream(victim) << "precious"; }
  std::filesystem::create_symlink(victim, file());

  const auto state = sharedState({"fomo"});
  writer.write(state, kWriteAt);
  EXPECT_EQ(AtomicFile::read(victim), "precious");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file())));
  EXPECT_EQ(written(), state.encoded());
}

TEST_F(WriterFixture, ANoticesFolderThatIsALinkGetsNoNoticeWhereItPoints) {
  // Planted as the notices folder, a link would have every publication make the notice files
  // wherever it points.
  std::filesystem::create_directories(group());
  const auto elsewhere = temp_.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, group() / "notices");
  writer.write(sharedState({"fomo"}), kWriteAt);
  EXPECT_EQ(written(), sharedState({"fomo"}).encoded());
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(WriterFixture, WritesOnlyChangedBytesAndReloadsOnStateOrAfter900Seconds) {
  // The first write makes the folder, private to the user, posts and reloads.
  const auto first = sharedState({"fomo"});
  writer.write(first, kWriteAt);
  EXPECT_EQ(written(), first.encoded());
  EXPECT_EQ(std::filesystem::status(group()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(noticed());
  EXPECT_EQ(writer.reloads(), 1);

  // Equal bytes: nothing written (a removed file stays away), posted or reloaded.
  std::filesystem::remove(file());
  writer.write(sharedState({"fomo"}), kWriteAt + 5'000);
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_FALSE(noticed());
  EXPECT_EQ(writer.reloads(), 1);

  // New bytes with the same standing, 900 s after the reload: written and posted, no reload.
  const auto second = sharedState({"fomo", "late"});
  writer.write(second, kWriteAt + 900);
  EXPECT_EQ(written(), second.encoded());
  EXPECT_TRUE(noticed());
  EXPECT_EQ(writer.reloads(), 1);

  // 901 s after it: reloaded.
  writer.write(sharedState({"late"}), kWriteAt + 901);
  EXPECT_TRUE(noticed());
  EXPECT_EQ(writer.reloads(), 2);

  // A changed standing reloads at once.
  writer.write(sharedState({"late"}, true), kWriteAt + 902);
  EXPECT_EQ(writer.reloads(), 3);
  EXPECT_TRUE(std::filesystem::exists(*DarwinNotice::file(group(), SnapshotWriter::widgetsReload)));
}

TEST_F(WriterFixture, SnapshotsWithoutASummaryShareTheKeyEmpty) {
  Snapshot unread;  // no read time: no standing
  EXPECT_EQ(SnapshotWriter::stateKey(unread, kWriteAt, Calendar::utc()), "empty");
  EXPECT_EQ(SnapshotWriter::stateKey(sharedState({}), kWriteAt, Calendar::utc()), "clear");
  EXPECT_EQ(SnapshotWriter::stateKey(sharedState({}, true), kWriteAt, Calendar::utc()).rfind("stop(until: ", 0), 0u);

  writer.write(unread, kWriteAt);
  unread.topTags = {"a"};
  writer.write(unread, kWriteAt + 900);
  EXPECT_EQ(writer.reloads(), 1);
  unread.topTags = {"b"};
  writer.write(unread, kWriteAt + 1'801);
  EXPECT_EQ(writer.reloads(), 2);
}

TEST_F(WriterFixture, AFailedWriteNeitherPostsNorCountsAndTheNextCallRetries) {
  // The group folder's place is taken by a file: the write fails.
  std::ofstream(group()) << "in the way";
  const auto snapshot = sharedState({"fomo"});
  writer.write(snapshot, kWriteAt);
  EXPECT_EQ(writer.reloads(), 0);
  std::error_code error;
  EXPECT_FALSE(std::filesystem::exists(group() / DarwinNotice::kFolder, error));

  // Once the way is clear, the same snapshot is written.
  std::filesystem::remove(group());
  writer.write(snapshot, kWriteAt + 1);
  EXPECT_EQ(written(), snapshot.encoded());
  EXPECT_TRUE(noticed());
  EXPECT_EQ(writer.reloads(), 1);
}

TEST(SnapshotWriterWithoutFolder, WritesNothing) {
  SnapshotWriter writer(std::nullopt, Calendar::utc());
  writer.write(sharedState({"fomo"}), kWriteAt);
  EXPECT_EQ(writer.reloads(), 0);
}

TEST(InboxWatch, APostOfTheInboxNoticeCallsTheHandlerOnTheGuiThread) {
  ::qx::test::TempDir temp;
  const auto group = temp / "group";
  int calls = 0;
  bool onGuiThread = true;
  const auto handler = [&] {
    ++calls;
    onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
  };
  // The handler holds this test's locals: it goes with them, even when an assertion ends the test.
  struct Forget {
    ~Forget() { InboxWatch::start({}, std::nullopt); }
  } forget;
  // The notice file is made so the watch can be set; making it calls nobody.
  ASSERT_TRUE(InboxWatch::start(handler, group));
  const auto file = *DarwinNotice::file(group, InboxEvent::posted);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);

  ASSERT_TRUE(DarwinNotice::post(group, InboxEvent::posted));
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls >= 1; }, 5000));
  EXPECT_TRUE(onGuiThread);

  // Other notices in the same folder do not wake it. Negative, so a bounded look: first
  // the post's late events go by, then nothing more may come.
  QTest::qWait(200);
  const int settled = calls;
  ASSERT_TRUE(DarwinNotice::post(group, Snapshot::changed));
  QTest::qWait(200);
  EXPECT_EQ(calls, settled);

  // A notice file replaced whole (removed and made anew) wakes it and is watched again.
  EXPECT_TRUE(InboxWatch::watching());
  std::filesystem::remove(file);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !InboxWatch::watching(); }, 5000));
  ASSERT_TRUE(DarwinNotice::post(group, InboxEvent::posted));
  ASSERT_TRUE(QTest::qWaitFor([&] { return InboxWatch::watching(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > settled; }, 5000));
  const int replaced = calls;
  ASSERT_TRUE(DarwinNotice::post(group, InboxEvent::posted));
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > replaced; }, 5000));
}

}  // namespace
}  // namespace qx::app
