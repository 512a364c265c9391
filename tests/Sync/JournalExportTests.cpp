// The journal export: which days get a page (the 14-day window, stop- and bump-only days),
// pages rewritten only when their section changed, the trader's text and the page's mode
// kept, pages that cannot be read left alone, and a failed write ending the export.

#include "Sync/JournalExport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/AtomicFile.h"
#include "Sync/Journal.h"
#include "Standings/TripFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace journal_export_tests {

// A fixed calendar keeps page names and day bounds the same whatever time zone the machine is in.
const Calendar kUTC = Calendar::utc();
constexpr Date kToday = 1'773'057'600;  // 2026-03-09 13:00 UTC
constexpr Date kDay = 86400;

// Takes the closing time, which decides the page a trip belongs to. The open time is set 600
// seconds earlier so that the fixture, which adds the held time, arrives back at closedAt.
RoundTrip closed(std::string address, Date closedAt, double pnl = 10) {
  RoundTrip t = test::closedTrip(closedAt - 600, pnl, 600, std::move(address));
  t.symbol = "TOK";
  return t;
}

std::string page(const std::filesystem::path& folder, Date day) {
  // The placeholder stands for a page with nothing to read, so a test can tell that from an empty
  // page.
  return AtomicFile::read(folder / Journal::fileName(day, kUTC)).value_or("<missing>");
}

// Keeps the permission bits alone and drops the file type. If stat fails, the expectation fails
// and the zeroed struct gives 0.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return static_cast<unsigned>(info.st_mode) & 0777u;
}

// Each test gets its own folder, a clock set to kToday and a fixed locale, since page text is
// formatted by locale. Tests fill in inputs and then call run, as often as they need.
class JournalExportTest : public ::testing::Test {
 protected:
  JournalExport::Outcome run(bool all) {
    return JournalExport::run(inputs, dir.path(), all, kUTC, [this] { return clock.now(); });
  }
  test::LocaleScope locale{"en_US"};
  test::TempDir dir;
  test::FakeClock clock{kToday};
  JournalExport::Inputs inputs;
};

TEST_F(JournalExportTest, RecentDaysThenAllDaysAndNothingWhenUnchanged) {
  // Closing times fall today, 14 days back and 15 days back. The bump and the stop below fall on
  // days of their own, which get a page without any trade.
  inputs.trips = {closed("0xa", kToday - 3600), closed("0xb", kToday - 14 * kDay), closed("0xc", kToday - 15 * kDay),
                  test::openTrip(kToday - 2 * kDay)};
  inputs.bumps = {{BumpEvent::Kind::reload, kToday - 3 * kDay, "Lock", true}};
  inputs.stops = {{StopEvent::Kind::ended, kToday - 5 * kDay, ManualStop{kToday - 5 * kDay, kToday - 4 * kDay}}};

  // The days come back as starts of day, oldest first, and each appears once.
  EXPECT_EQ(JournalExport::days(inputs, false, kUTC, kToday),
            (std::vector<Date>{kUTC.startOfDay(kToday - 14 * kDay), kUTC.startOfDay(kToday - 5 * kDay),
                               kUTC.startOfDay(kToday - 3 * kDay), kUTC.startOfDay(kToday)}))
      << "open trips add no day; 15 days back is outside";

  auto first = run(false);
  ASSERT_EQ(first.written, 4) << first.failure;
  EXPECT_EQ(page(dir.path(), kToday - 15 * kDay), "<missing>");
  EXPECT_NE(page(dir.path(), kToday - 14 * kDay).find(Journal::begin), std::string::npos);
  EXPECT_NE(page(dir.path(), kToday - 3 * kDay).find("Vornacle ran Lock"), std::string::npos);
  EXPECT_NE(page(dir.path(), kToday - 5 * kDay).find("you ended your stop"), std::string::npos);

  EXPECT_EQ(run(false).written, 0) << "unchanged data writes nothing";
  // The four pages from the first run are unchanged and aren't counted again.
  EXPECT_EQ(run(true).written, 1) << "all days adds the one 15 days back";
  EXPECT_EQ(run(true).written, 0);
}

TEST_F(JournalExportTest, TheTradersTextAndThePagesModeSurviveARewrite) {
  inputs.trips = {closed("0xa", kToday - 3600)};
  ASSERT_EQ(run(false).written, 1);
  const auto path = dir.path() / Journal::fileName(kToday, kUTC);
  EXPECT_EQ(modeOf(path), 0644u);

  const std::string section = page(dir.path(), kToday);
  const std::string mine = "# My day\nfelt tired\n\n" + section + "\nafter the bell: ok\n";
  // Mode 0600 differs from the 0644 a new page gets, so the last check can tell a kept mode from a
  // fresh one.
  AtomicFile::write(path, mine, 0600);
  // Merging the same section into this text gives the same text back, so there is nothing to
  // write.
  EXPECT_EQ(run(false).written, 0) << "the same section is not rewritten";

  // A second trade on the same day changes the section and forces a rewrite of the page.
  inputs.trips.push_back(closed("0xb", kToday - 1800, -5));
  ASSERT_EQ(run(false).written, 1);
  const auto after = page(dir.path(), kToday);
  EXPECT_TRUE(after.starts_with("# My day\nfelt tired\n\n<!-- quarvenix:begin -->")) << after;
  EXPECT_TRUE(after.ends_with("<!-- quarvenix:end -->\n\nafter the bell: ok\n")) << after;
  EXPECT_NE(after, mine);
  EXPECT_EQ(modeOf(path), 0600u) << "a rewrite keeps the trader's permissions";
}

TEST_F(JournalExportTest, PagesThatCannotBeReadAreLeftAloneAndReported) {
  // One trade on each of three days: today's page will hold bad text, yesterday's name will be
  // taken by a directory, and the third day is free to be written.
  inputs.trips = {closed("0xa", kToday - 3600), closed("0xb", kToday - kDay), closed("0xc", kToday - 2 * kDay)};
  // The bytes ff and fe never occur in UTF-8, so the page can't be read as text.
  const std::string broken = "my notes \xff\xfe not text";
  AtomicFile::write(dir.path() / Journal::fileName(kToday, kUTC), broken, 0644);
  std::filesystem::create_directory(dir.path() / Journal::fileName(kToday - kDay, kUTC));

  const auto outcome = run(false);
  EXPECT_EQ(outcome.written, 1) << outcome.failure;
  auto unreadable = outcome.unreadable;
  // Sorted first, so the check doesn't depend on the order in which pages are reported.
  std::sort(unreadable.begin(), unreadable.end());
  EXPECT_EQ(unreadable, (std::vector<std::string>{"2026-03-08.md", "2026-03-09.md"}));
  EXPECT_EQ(page(dir.path(), kToday), broken) << "never written over";
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "2026-03-08.md"));
  EXPECT_NE(page(dir.path(), kToday - 2 * kDay).find(Journal::begin), std::string::npos);
}

TEST_F(JournalExportTest, AFailedWriteEndsTheExportWithNone) {
  // Yesterday's page is written before today's, whatever the order of the trips, so one page is
  // done when today's write fails.
  inputs.trips = {closed("0xa", kToday - kDay), closed("0xb", kToday - 3600)};
  // Today's page leads where no file can be made, even for root.
  std::filesystem::create_symlink("/proc/quarvenix-none/page.md", dir.path() / Journal::fileName(kToday, kUTC));
  const auto outcome = run(false);
  // The count is empty rather than 1 after a failure, even though a page was written; callers must
  // test it before use.
  EXPECT_FALSE(outcome.written);
  EXPECT_FALSE(outcome.failure.empty());
  EXPECT_NE(page(dir.path(), kToday - kDay).find(Journal::begin), std::string::npos)
      << "pages written before the failure stay written";

  // A folder that is gone is not made again.
  const auto missing = dir.path() / "gone";
  // All days are asked for, so there are pages to write and the missing folder is what stops the
  // export.
  const auto none = JournalExport::run(inputs, missing, true, kUTC, [this] { return clock.now(); });
  EXPECT_FALSE(none.written);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace journal_export_tests
}  // namespace
}  // namespace qx
