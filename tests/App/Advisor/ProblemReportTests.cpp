// The problem report: what the model puts in it, the window's handed-over text, its copy
// state, its mail link and the crash files it finds.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QUrlQuery>

#include "Advisor/ProblemReport.h"
#include "App/ModelHarness.h"
#include "Foundation/Redaction.h"
#include "Model/Day/DayModel.h"
#include "Model/Gate/GateModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/ModelGround.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Theme/Components.h"

namespace qx::app {
namespace {

namespace fs = std::filesystem;

const std::string kOther = "0x2222222222222222222222222222222222222222";

// The helpers share the crashes folder, so a file written by crash() is one that a window made by
// window() finds at its fill().
class ProblemReportTest : public ModelHarness {
 protected:
  // Reads the model through its pointer, so build() has to run first. Each call hands the caller a
  // new window that has not been filled or shown; a test calls fill() itself.
  std::unique_ptr<ProblemReportWindow> window(std::optional<std::string> support = std::nullopt) {
    return std::make_unique<ProblemReportWindow>(publishedOf(*model), problemsOf(*model), support, crashes);
  }
  // Writes the file first and dates it second, because a later write would set its time back to
  // the present. An age of 13 dates the file 13 * 86,400 seconds before now, and a negative age
  // puts it in the future. The folder must already exist. A failed ASSERT here leaves this helper
  // only, not the test that called it.
  void crash(const std::string& name, double ageDays) {
    const auto path = crashes / name;
    ::qx::test::writeFileText(path, "crash");
    // Qt changes a file time only through an open file.
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Dates are in seconds and Qt takes milliseconds, hence the factor of 1000.
    const auto at = static_cast<qint64>((now - ageDays * 86'400) * 1000);
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(at), QFileDevice::FileModificationTime));
  }
  // The real time, cut to whole seconds. A file aged exactly 14 days then keeps that exact age,
  // with no fraction lost on the way to the file system to move it across the limit.
  Date now = std::floor(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
  // Only a path. A test that writes crash files creates the folder; for the others it stays
  // missing, which the scan answers with an empty list.
  fs::path crashes = folders_ / "crashes";
};

// Compares the whole text at once, so a change to a label, to the order or to a line break in
// details() fails here and needs the expected text changed with it.
TEST_F(ProblemReportTest, GoldenReportOfEighteenSettingsAndSixCounts) {
  // Both wallets carry the same three networks and the report says "networks 3", not 6: a network
  // shared by wallets counts once.
  const std::vector<Network> three = {Network::ethereum(), Network::base(), Network::arbitrum()};
  storeWallets({*Wallet::create(kAddress, "Main", three), *Wallet::create(kOther, "Second", three)});
  build();
  settle();
  // Every other setting on, so that a label or an order that slips shows.
  int i = 0;
  // The list stands in the order the report prints. Index 0 is even and gives "tray on", index 1
  // gives "notifications off", and index 14 gives "journal on". These 15 flags and the three
  // connection settings below make the 18.
  for (auto* field : {&settingsOf(*model).menuBar, &settingsOf(*model).notify, &notesOf(*model).askTags, &settingsOf(*model).watchClipboard, &settingsOf(*model).sessionHUD,
                      &dayOf(*model).examine, &positionsOf(*model).keepLooks, &gateOf(*model).blockSites, &gateOf(*model).gate, &settingsOf(*model).askThesis,
                      &settingsOf(*model).cardOnPages, &sealsOf(*model).sealOutside, &settingsOf(*model).comparePublic, &settingsOf(*model).nativeIsPosition,
                      &journalOf(*model).journalAuto}) {
    *field = (i++ % 2 == 0);
  }
  settle();
  // The connections are one observed value, so they are copied, changed and assigned back whole. A
  // filled field prints as on and an empty one as off; the key text itself does not appear in the
  // report.
  auto links = *settingsOf(*model).connections;
  links.etherscanKey = "ABCDEF";
  links.solanaRPC.clear();
  links.duneKey.clear();
  settingsOf(*model).connections = links;
  Review review = complete();
  // Setting closedAt is what turns an open trip into a closed one. These 40 and the three left
  // open below give "closed trades 40, open positions 3".
  for (int n = 0; n < 40; ++n) {
    auto trip = openTrip("0xt" + std::to_string(n));
    trip.closedAt = kNow;
    review.trips.push_back(trip);
  }
  for (int n = 0; n < 3; ++n) review.trips.push_back(openTrip("0xo" + std::to_string(n)));
  // Publishes the review directly, with no read, so the counts depend on nothing but the trips
  // added above.
  publishedOf(*model).review = std::make_shared<const Review>(review);

  auto report = problemsOf(*model).problemReport();
  EXPECT_EQ(report.settings.size(), 18u);
  EXPECT_EQ(report.counts.size(), 6u);
  // The model's report carries no crash files; it is the window that looks for them in its folder.
  EXPECT_TRUE(report.crashes.empty());
  // Version, system and problems differ between machines and runs, so fixed values replace them
  // before the text is compared. The problem lies 60 seconds before kNow, which prints as 20:25:40
  // against 20:26:40 for the report.
  report.app = "0.1 (7)";
  report.system = "Linux 6.1.0, Box, x86_64";
  report.problems = {{kNow - 60, "review", "Read failed"}};
  EXPECT_EQ(report.details(kNow),
            "Vornacle 0.1 (7)\n"
            "Linux 6.1.0, Box, x86_64\n"
            "Report made: 2026-05-28T20:26:40Z\n"
            "Settings: tray on, notifications off, ask for tags on, copied tokens off, session panel on, "
            "examine how you trade off, keep examined tokens on, block sites at a stop off, wallet gate on, "
            "thesis before a buy off, card on token pages on, seal outside this computer off, public wallets on, "
            "coin as a position off, journal on, own Etherscan key on, own Solana RPC off, own Dune key off\n"
            "Counts: wallets 2, networks 3, closed trades 40, open positions 3, followed rules 0, vaults 0\n"
            "\n"
            "Errors, newest last:\n"
            "2026-05-28T20:25:40Z [review] Read failed\n");
}

// Checks the two line builders alone and then inside a report, where an empty part must leave no
// stray space, comma or blank line.
TEST_F(ProblemReportTest, VersionAndSystemLines) {
  // What is not known is left out, never written "?" or as an empty field.
  struct Row {
    std::string_view version, build, release, machine;
    std::string app, system, head;
  };
  // Each row drops other parts. A build without a version stands alone as "(212)", and a missing
  // release leaves "Linux" with the comma right behind it. The x86_64 is no input of the row:
  // reportSystem() adds it.
  const Row rows[] = {
      {"1.4", "212", "6.1.0", "Box", "1.4 (212)", "Linux 6.1.0, Box, x86_64", "Vornacle 1.4 (212)\nLinux 6.1.0, Box, x86_64\n"},
      {"1.4", "", "6.1.0", "", "1.4", "Linux 6.1.0, x86_64", "Vornacle 1.4\nLinux 6.1.0, x86_64\n"},
      {"", "212", "", "Box", "(212)", "Linux, Box, x86_64", "Vornacle (212)\nLinux, Box, x86_64\n"},
      {"", "", "", "", "", "Linux, x86_64", "Vornacle\nLinux, x86_64\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.head);
    const std::string app = ProblemsModel::reportVersion(row.version, row.build);
    const std::string system = ProblemsModel::reportSystem(row.release, row.machine);
    EXPECT_EQ(app, row.app);
    EXPECT_EQ(system, row.system);
    // The time line has to follow the head directly, so an empty line left by a missing part would
    // fail here.
    EXPECT_TRUE(ProblemReport(app, system).details(kNow).starts_with(row.head + "Report made: "));
  }
  // A report with no system line at all goes from the product name to the time.
  EXPECT_TRUE(ProblemReport("", "").details(kNow).starts_with("Vornacle\nReport made: "));
  build();
  settle();
  // Without a review the trade counts are 0; the log's problems come in, oldest first.
  groundOf(*model).problems.record("review", "first", kNow - 10);
  // Recorded after the older problem; the report must keep that order, as its heading says "newest
  // last".
  groundOf(*model).problems.record("review", "second", kNow);
  const auto report = problemsOf(*model).problemReport();
  // Places 2 and 3 follow wallets and networks in the fixed order of the counts.
  EXPECT_EQ(report.counts[2], (ProblemReport::Count{"closed trades", 0}));
  EXPECT_EQ(report.counts[3], (ProblemReport::Count{"open positions", 0}));
  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_EQ(report.problems[0].message, "first");
}

// Text goes from the model to the window through reportWhat, which works as a box for one message:
// the window takes the text, redacts it and empties the box.
TEST_F(ProblemReportTest, HandedOverTextComesFirstIsRedactedAndIsTakenOnce) {
  build();
  settle();
  auto report = window();
  report->fill(now);
  EXPECT_EQ(report->what(), "");
  EXPECT_NE(report->details().find("Errors: none kept\n"), std::string::npos);
  EXPECT_TRUE(report->crashLine().empty());

  report->setWhat("It froze.");
  const std::string handed = "The read stopped with this error: no answer for " + kAddress;
  // The window is already filled, so it takes this assignment at once, without another fill().
  // What the user had typed stays, below the new text and a blank line.
  problemsOf(*model).reportWhat = handed;
  // Emptied by the taking, so a later fill() cannot put the same text in a second time.
  EXPECT_EQ(*problemsOf(*model).reportWhat, std::nullopt);
  EXPECT_EQ(report->what(), Redact::text(handed) + "\n\nIt froze.");
  EXPECT_EQ(report->what().find(kAddress), std::string::npos) << report->what();
  // Text waiting before the window opens is taken at its fill.
  problemsOf(*model).reportWhat = std::string("Second");
  auto later = std::make_unique<ProblemReportWindow>(publishedOf(*model), problemsOf(*model), std::nullopt, crashes);
  EXPECT_EQ(later->what(), "");
  // With one part empty, no blank line is added.
  EXPECT_EQ(ProblemReportWindow::joined("A", ""), "A");
}

// Each way back to "Copy" starts from a fresh copy(): an edit of the details, an edit of the
// description, and a fill().
TEST_F(ProblemReportTest, CopiedTurnsBackOnAnyEditAndAtFill) {
  build();
  settle();
  auto report = window();
  report->fill(now);
  // Spaces alone count as nothing written, so the message below says "(not written)".
  report->setWhat("  ");
  report->copy();
  EXPECT_TRUE(report->copied());
  EXPECT_EQ(report->copyButton()->text(), QStringLiteral("Done"));
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // check.
  EXPECT_EQ(report->message().rfind("What happened:\n(not written)\n\n", 0), 0u);
  report->setDetails(report->details() + "edited");
  EXPECT_FALSE(report->copied());
  EXPECT_EQ(report->copyButton()->text(), QStringLiteral("Copy"));
  report->copy();
  report->setWhat("changed");
  EXPECT_FALSE(report->copied());
  report->copy();
  report->fill(now);
  EXPECT_FALSE(report->copied());
}

// The message holds the characters that have a meaning in a link: & parts two items, # starts a
// fragment, % starts an escape and + is read as a space by some programs. Unless they are encoded,
// the body would arrive cut or changed.
TEST_F(ProblemReportTest, MailBodyDecodesToTheCopiedMessage) {
  const std::string message = "What happened:\nA & B + C = 100% #1 · ok?\n\nVornacle 0.1 (?)\n";
  const auto url = ProblemReportWindow::mailto("help@example.com", message);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(url->path(), QStringLiteral("help@example.com"));
  const QUrlQuery query(*url);
  const auto items = query.queryItems(QUrl::FullyDecoded);
  // Two items and no more shows that the & in the body did not split it.
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0], (QPair<QString, QString>{"subject", "Vornacle problem report"}));
  EXPECT_EQ(items[1].first, QStringLiteral("body"));
  EXPECT_EQ(items[1].second.toStdString(), message);
  // An address that could add recipients or headers forms no link.
  for (const char* bad : {"", "help", "a@b@c", "help@example.com?cc=x@y.z", "a b@c.d", "a@b.c&body=x", "a@b.c\n"}) {
    EXPECT_FALSE(ProblemReportWindow::mailto(bad, message)) << bad;
  }
}

// There are three outcomes, not two. A usable address shows the button, no address or an empty one
// shows the hint, and a malformed address shows neither.
TEST_F(ProblemReportTest, EmailButtonAndHintFollowTheSupportAddress) {
  build();
  settle();
  struct Case {
    std::optional<std::string> support;
    bool email;
    bool hint;
  };
  for (const auto& c : std::vector<Case>{{"help@example.com", true, false}, {std::nullopt, false, true},
                                         {"", false, true}, {"not an address", false, false}}) {
    auto report = window(c.support);
    // The window is never shown, so isVisible() would be false for every child. isVisibleTo() asks
    // whether the child would appear once the window does.
    EXPECT_EQ(report->emailButton()->isVisibleTo(report.get()), c.email) << c.support.value_or("none");
    int hints = 0;
    // The hint is found by its exact text, so rewording it in the window has to be matched here.
    for (auto* label : report->findChildren<QLabel*>()) {
      if (label->text() == QStringLiteral("Copy the report, then send it in a message.") &&
          label->isVisibleTo(report.get()))
        ++hints;
    }
    EXPECT_EQ(hints == 1, c.hint) << c.support.value_or("none");
  }
}

// A file is kept for its name and its age together, and the list comes newest first: ages -1, 1,
// 2, 3 and 13.
TEST_F(ProblemReportTest, CrashScanKeepsOnlyOurFilesOfTheLastFourteenDays) {
  fs::create_directories(crashes);
  crash("Quarvenix-2026-05-01.crash", 13);
  crash("Vornacle_2026.ips", 1);
  crash("_usr_bin_Quarvenix.1000.crash", 2);
  crash("Quarvenix-old.crash", 15);
  // Exactly 14 days is already too old: the age has to be below the limit.
  crash("Quarvenix-edge.crash", 14);
  crash("Firefox-2026.crash", 1);
  // The program name has to match in full; a longer name that merely begins with it is another
  // program's file.
  crash("_usr_bin_QuarvenixHelper.1000.crash", 1);
  // A file dated ahead of now, as after a clock change, is kept and sorts first.
  crash("Quarvenix-future.crash", -1);
  crash("quarvenix-host-20260520-101500-4242.crash", 3);
  crash("quarvenix-host-notes.txt", 3);
  const auto found = ProblemReportWindow::crashReports(crashes, now);
  std::vector<std::string> names;
  for (const auto& path : found) names.push_back(path.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"Quarvenix-future.crash", "Vornacle_2026.ips",
                                             "_usr_bin_Quarvenix.1000.crash",
                                             "quarvenix-host-20260520-101500-4242.crash",
                                             "Quarvenix-2026-05-01.crash"}));
  // A folder that does not exist gives an empty list and no exception.
  EXPECT_TRUE(ProblemReportWindow::crashReports(folders_ / "missing", now).empty());

  build();
  settle();
  auto report = window();
  report->fill(now);
  EXPECT_EQ(report->crashLine(), "5 crash reports from the last 14 days. Attach them to your message.");
  EXPECT_NE(report->details().find("Crash reports on this computer:\nQuarvenix-future.crash ("), std::string::npos);
  EXPECT_EQ(report->details().find("Firefox"), std::string::npos);
}

TEST_F(ProblemReportTest, OpeningShowsOneWindowThatTakesTheWaitingText) {
  build();
  settle();
  problemsOf(*model).reportWhat = std::string("The read stopped with this error: timed out");
  // Opening also fills and shows the window, so unlike the tests above this one does not call
  // fill().
  auto* first = openProblemReport(publishedOf(*model), problemsOf(*model));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->what(), "The read stopped with this error: timed out");
  EXPECT_FALSE(problemsOf(*model).reportWhat->has_value());
  EXPECT_NE(first->details().find("Counts: wallets 0"), std::string::npos);
  // While the window is open a second call returns the same one.
  EXPECT_EQ(openProblemReport(publishedOf(*model), problemsOf(*model)), first);
  first->close();
  // Deferred deletions wait for an event loop. Sending them here lets a window that deletes itself
  // on close go before the model it reads from; the pointer must not be used afterwards.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace qx::app
