// The widget host: what it shows for the group folder's snapshot, the stop button by state,
// the stop control's event and answer, and its next look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "AppGroup/InboxEvent.h"
#include "AppGroup/Snapshot.h"
#include "RuleBooks/RuleRecord.h"
#include "OwnRules/WidgetViews.h"
#include "WidgetHost.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace widget_host_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kNow = 1'731'945'600;  // 2024-11-18 16:00 UTC

/// One application object for the suite, offscreen.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_WidgetHost";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

void writeSnapshot(const test::TempDir& group, std::optional<ManualStop> stop) {
  Snapshot snapshot;
  snapshot.readAt = kNow - 60;
  snapshot.manualStop = stop;
  std::ofstream(group / std::string(Snapshot::fileName)) << snapshot.encoded();
}

TEST(WidgetHostView, AStopHidesTheButtonAndTheNextLookIsItsEnd) {
  test::LocaleScope locale;
  test::TempDir group;
  const ManualStop stop{kNow - 600, kNow + 7'200};
  writeSnapshot(group, stop);
  WidgetHost host(group.path(), [] { return kNow; }, [] { return true; });
  EXPECT_EQ(host.stopButton(), nullptr);
  EXPECT_EQ(host.nextLook(), stop.until + 1);
  ASSERT_NE(host.record(), nullptr);
  EXPECT_TRUE(host.record()->rows().empty());
}

TEST(WidgetHostView, TheControlAsksForAStopThroughTheInbox) {
  test::LocaleScope locale;
  test::TempDir group;
  writeSnapshot(group, ManualStop{kNow - 7'200, kNow - 3'600});  // over: trading is open
  bool runs = false;
  WidgetHost host(group.path(), [] { return kNow; }, [&runs] { return runs; });
  host.show();
  ASSERT_NE(host.stopButton(), nullptr);
  QTest::mouseClick(host.stopButton(), Qt::LeftButton);
  EXPECT_EQ(host.answer(), "Sets your stop for today as soon as you open Vornacle today.");
  runs = true;
  QTest::mouseClick(host.control(), Qt::LeftButton);
  EXPECT_EQ(host.answer(), "Your stop for today is set.");
  const auto events = InboxEvent::drain(group.path());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, InboxEvent::Kind{InboxEvent::StopForToday{}});

  // Without a read snapshot the control writes nothing and says so.
  test::TempDir empty;
  WidgetHost bare(empty.path(), [] { return kNow; }, [] { return true; });
  bare.show();
  QTest::mouseClick(bare.control(), Qt::LeftButton);
  EXPECT_EQ(bare.answer(), "Couldn't set the stop. Open Vornacle to set it.");
  EXPECT_TRUE(InboxEvent::drain(empty.path()).empty());
  EXPECT_EQ(bare.nextLook(), kNow + 3'600);  // nothing changes: an hour on
}

TEST(WidgetHostView, AFolderOthersCanWriteInShowsNoStopOfTheirsAndSaysWhy) {
  // Another user's snapshot showing a stop, planted where everyone may write: the widgets show
  // no snapshot, the control writes nothing, and the answer line says why.
  test::LocaleScope locale;
  test::TempDir group;
  writeSnapshot(group, ManualStop{kNow - 600, kNow + 7'200});
  std::filesystem::permissions(group.path(), std::filesystem::perms::all);
  WidgetHost host(group.path(), [] { return kNow; }, [] { return true; });
  host.show();
  EXPECT_EQ(host.nextLook(), kNow + 3'600) << "the planted stop is not shown, nor looked at again at its end";
  EXPECT_EQ(host.answer().toStdString().rfind("Vornacle does not use the shared folder of its widgets and browser: Other "
                                              "users can write in the folder",
                                              0),
            0u)
      << host.answer().toStdString();
  QTest::mouseClick(host.control(), Qt::LeftButton);
  EXPECT_FALSE(std::filesystem::exists(group / "inbox"));
  // The trader's alone again: the next look shows the snapshot and the line clears.
  std::filesystem::permissions(group.path(), std::filesystem::perms::owner_all);
  host.refresh();
  EXPECT_EQ(host.nextLook(), kNow + 7'200 + 1);
  EXPECT_EQ(host.answer(), "");
}

TEST(WidgetHostView, TheSmallFamily) {
  test::LocaleScope locale;
  test::TempDir group;
  Snapshot snapshot;
  snapshot.readAt = kNow - 60;
  // Trading is open, so the medium family would offer the stop button.
  snapshot.manualStop = ManualStop{kNow - 7'200, kNow - 3'600};
  std::vector<RuleRecord::Mark> days(14, RuleRecord::Mark::kept);
  snapshot.records.emplace();
  for (const char* id : {"a", "b", "c"}) {
    snapshot.records->emplace_back(id, std::string("Rule ") + id, kNow - 13 * 86'400, days, kNow, 3, kNow - 86'400);
  }
  std::ofstream(group / std::string(Snapshot::fileName)) << snapshot.encoded();

  WidgetHost medium(group.path(), [] { return kNow; }, [] { return true; });
  EXPECT_NE(medium.stopButton(), nullptr);
  EXPECT_EQ(medium.record()->rows().size(), 3u);

  WidgetHost small(group.path(), [] { return kNow; }, [] { return true; }, false);
  small.show();
  EXPECT_FALSE(small.medium());
  EXPECT_EQ(small.stopButton(), nullptr);  // never in the small family
  EXPECT_FALSE(small.standing()->showsRules());
  ASSERT_EQ(small.record()->rows().size(), 1u);
  ASSERT_EQ(small.record()->lines().size(), 1u);
  EXPECT_EQ(small.record()->lines().front()->lineLimit(), 2);
  EXPECT_EQ(small.standing()->parentWidget()->size(), widgetFamilySize(false));
  EXPECT_EQ(small.record()->parentWidget()->size(), widgetFamilySize(false));
  // The control stays: it is the family's one way to stop.
  QTest::mouseClick(small.control(), Qt::LeftButton);
  EXPECT_EQ(small.answer(), "Your stop for today is set.");
  EXPECT_EQ(InboxEvent::drain(group.path()).size(), 1u);
}

}  // namespace widget_host_tests
}  // namespace
}  // namespace qx::app
