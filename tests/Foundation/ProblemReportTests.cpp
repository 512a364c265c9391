#include "Foundation/ProblemReport.h"

#include <gtest/gtest.h>

#include "Platform/SystemLogMemory.h"
#include "support/Fakes.h"

namespace qx {
namespace {

// 2026-03-01T14:05:09Z
constexpr Date kNow = 1772373909.0;

TEST(ProblemReport, BareReportHasFiveLines) {
  ProblemReport report("1.4 (210)", "Linux 6.8 x86_64, 16 GB");
  EXPECT_EQ(report.details(kNow),
            "Vornacle 1.4 (210)\n"
            "Linux 6.8 x86_64, 16 GB\n"
            "Report made: 2026-03-01T14:05:09Z\n"
            "\n"
            "Errors: none kept\n");
}

TEST(ProblemReport, FullLayout) {
  ProblemReport report("1.4", "Linux");
  report.settings = {{"Menu bar", true}, {"Gate", false}, {"Notifications", true}};
  report.counts = {{"wallets", 3}, {"trips", 12045}, {"delta", -2}};
  report.problems = {{kNow - 60, "review", "read failed"}, {kNow - 0.5, "vault keys", "locked"}};
  report.crashes = {{"Quarvenix-2026-02-27.crash", kNow - 86400 * 2}, {"quarvenix-host.crash", kNow - 3600}};
  EXPECT_EQ(report.details(kNow),
            "Vornacle 1.4\n"
            "Linux\n"
            "Report made: 2026-03-01T14:05:09Z\n"
            "Settings: Menu bar on, Gate off, Notifications on\n"
            "Counts: wallets 3, trips 12045, delta -2\n"
            "\n"
            "Errors, newest last:\n"
            "2026-03-01T14:04:09Z [review] read failed\n"
            "2026-03-01T14:05:08Z [vault keys] locked\n"
            "\n"
            "Crash reports on this computer:\n"
            "Quarvenix-2026-02-27.crash (2026-02-27T14:05:09Z)\n"
            "quarvenix-host.crash (2026-03-01T13:05:09Z)\n");
}

TEST(ProblemReport, ShowsOnlyTheNewestThirtyProblems) {
  ProblemReport report("1", "s");
  for (int i = 0; i < 45; ++i) report.problems.push_back({kNow + i, "area", "problem " + std::to_string(i)});
  std::string text = report.details(kNow);
  EXPECT_EQ(text.find("problem 14\n"), std::string::npos);
  auto first = text.find("[area] problem 15\n");
  auto last = text.find("[area] problem 44\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(first, last);
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), 30);
}

TEST(ProblemReport, AProblemHandedInUnredactedCarriesNoSecret) {
  ProblemReport report("1", "s");
  report.problems = {{kNow, "settings", "node https://rpc.example.com/v1/SECRETKEY failed"}};
  EXPECT_NE(report.details(kNow).find("[settings] node https://rpc.example.com/… failed\n"), std::string::npos);
}

// The report redacts what it quotes once more; the messages the problem log stored are
// already redacted and must show exactly as stored.
TEST(ProblemReport, StoredMessagesShowAsStored) {
  test::TempDir dir;
  SystemLogMemory system;
  ProblemLog log(dir / "problems.json", system);
  log.record("review", "read https://0xabcdef12.example.com/v1/k failed", kNow - 3);
  log.record("review", "node https://abcdefghijklmnopqrstuvwxyz012345.rpc.example.com/x down", kNow - 2);
  log.record("refresh", "GET /v2/api?apikey=ABC123 for vitalik.eth at $5 https://h.example/x", kNow - 1);
  ProblemReport report("1", "s");
  report.problems = log.entries();
  ASSERT_EQ(report.problems.size(), 3u);
  EXPECT_EQ(report.problems[0].message, "read https://0x….example.com/… failed");
  std::string text = report.details(kNow);
  for (const auto& entry : report.problems)
    EXPECT_NE(text.find("[" + entry.area + "] " + entry.message + "\n"), std::string::npos) << entry.message;
}

TEST(ProblemReport, MessageWrapsTheTradersWords) {
  EXPECT_EQ(ProblemReport::message(" \n\t \u2028", "D\n"), "What happened:\n(not written)\n\nD\n");
  EXPECT_EQ(ProblemReport::message("  The list froze.\nThen it closed.\n\n", "D\n"),
            "What happened:\nThe list froze.\nThen it closed.\n\nD\n");
}

}  // namespace
}  // namespace qx
