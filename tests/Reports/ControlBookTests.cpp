/*
 * Drives a ControlBook against a fake Dune service, fake clocks and temporary folders, and checks
 * the answers, pending executions and stops it holds. A pull first settles the executions left
 * pending, then groups the missing asks into batches, newest first, starts an execution for each
 * batch up to a limit and looks again until it has a result. An execution is on file as pending
 * while it is waited for, so a later book can pick it up. Noted stops reach the file only with a
 * save, which merges them with what other books wrote.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/Date.h"
#include "Reports/ControlBook.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "support/Fakes.h"
#include "support/StoreFiles.h"
#include "support/FakeDune.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {

using nlohmann::json;
using Controls::Ask;
using Controls::Control;
using test::FixtureReply;
using test::FixtureRequest;
using test::FakeDune;

constexpr std::int64_t kQuery = 7;
constexpr double kDay = 86'400;

// Fixes the hold at 60 seconds and leaves the four age and line bounds empty, so two asks made
// here differ in key only by chain, entry or minUSD.
Ask ask(const std::string& chain, std::int64_t entry, std::int64_t minUSD = 100) {
  return Ask{chain, entry, 60, {}, {}, {}, {}, minUSD};
}

json readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

/// Result rows answering the asks at these positions with one control each.
std::vector<json> rowsFor(std::vector<int> positions) {
  std::vector<json> rows;
  for (int position : positions) {
    // The key is a position within one batch, not within the list given to pull, so token "T0" can
    // turn up under an ask of each batch.
    rows.push_back({{"key", position}, {"token", "T" + std::to_string(position)}, {"entry_price", 1}, {"exit_price", 2}});
  }
  return rows;
}

// The order of the members matters, because they are initialised as declared: the sleeper takes
// the address of continuous, dune uses the service's address, the sleeper and the clock, and path
// needs dir.
class ControlBookTest : public ::testing::Test {
 protected:
  FakeDune service;
  test::FakeClock clock{1'700'000'000};
  // Deadlines of a pull are measured on this clock, apart from the calendar clock that dates the
  // stops. The sleeper holds it too, so pretended waits bring a deadline nearer.
  test::FakeClock continuous{0};
  test::FakeSleeper sleeper{&continuous};
  Dune dune{"dune-key-5f2a0c9e", HttpClient::make(), service.server.baseURL() + "/api/v1/", sleeper, continuous};
  test::TempDir dir;
  std::filesystem::path path = dir / "controls-v1.json";
  std::vector<std::string> lines;
  ControlBook::Progress progress = [this](const std::string& line) { lines.push_back(line); };

  // The temporary stream closes at the end of the statement, so the text is on disk before a book
  // opens the file.
  void writeFile(const json& value) { std::ofstream(path) << value.dump(); }
  static json pending(const std::string& execution, const std::vector<Ask>& batch) {
    return json{{"execution", execution}, {"batch", batch}};
  }
};

TEST_F(ControlBookTest, TheFileKeepsAnswersPendingExecutionsAndStops) {
  const Ask answered = ask("solana", 960), empty = ask("solana", 1020), waiting = ask("base", 960), fresh = ask("base", 1020);
  // An empty list under a key means the ask was answered without controls. It must stay distinct
  // from an absent key, which means the ask has no answer yet.
  writeFile(json{{"controls", {{answered.key(), {{{"token", "T"}, {"entryPrice", 1.5}, {"exitPrice", 2}}}}, {empty.key(), json::array()}}},
                 {"pending", {pending("01HX", {waiting})}}});
  ControlBook book(path, clock);
  // This file has no "stopped" member and is still accepted: stops are optional, while a file
  // lacking "controls" or "pending" is refused further down.
  EXPECT_EQ(book.stored().stopped, std::nullopt);
  EXPECT_EQ(book.cached({answered, empty, waiting, fresh}),
            (Controls::Map{{answered.key(), {Control{"T", 1.5, 2}}}, {empty.key(), {}}}));
  EXPECT_TRUE(book.cached({fresh}).empty());
  // An ask of a pending batch is not missing, however old its execution.
  EXPECT_EQ(book.missing({answered, fresh, waiting, fresh}), (std::vector<Ask>{fresh, fresh}));

  book.noteStops({fresh});
  book.save();
  const json saved = readFile(path);
  // The time of a stop is written less kReferenceDateOffset, not as the clock gives it. Reading
  // has to add the offset back, which the comparison with a freshly opened book covers.
  EXPECT_EQ(saved["stopped"][fresh.key()], (json{{"count", 1}, {"last", clock.now() - kReferenceDateOffset}}));
  EXPECT_EQ(ControlBook(path, clock).stored(), book.stored());

  // Without "pending", or with a control priced at 0, the file reads as empty.
  for (const json& broken : {json{{"controls", json::object()}}, json{{"pending", json::array()}},
                             json{{"controls", {{"k", {{{"token", "T"}, {"entryPrice", 0}}}}}}, {"pending", json::array()}}}) {
    writeFile(broken);
    // One bad control discards the whole file, not just that control, so the result equals a
    // default Stored.
    EXPECT_EQ(ControlBook(path, clock).stored(), ControlBook::Stored{}) << broken.dump();
  }

  // A book without a file works from memory and writes nothing.
  ControlBook memory(std::nullopt, clock);
  memory.noteStops({fresh});
  memory.save();
  // The ask is still missing after its stop, since a single stop does not hold it back.
  EXPECT_EQ(memory.missing({fresh}).size(), 1u);
}

TEST_F(ControlBookTest, AnUnreadableFileIsKeptAsideAndNotedNeverWrittenOver) {
  const Ask answered = ask("solana", 960), fresh = ask("base", 1020);
  // Valid content that bad.make can use to build its broken file. Its answer must not show up in
  // the book or in the new file, only in the copy set aside.
  const std::string good =
      json{{"controls", {{answered.key(), {{{"token", "T"}, {"entryPrice", 1.5}, {"exitPrice", 2}}}}}},
           {"pending", {pending("01HX", {answered})}}}
          .dump();
  for (const auto& bad : test::badFiles()) {
    SCOPED_TRACE(bad.name);
    test::TempDir folder;
    const auto file = folder / "controls-v1.json";
    const auto aside = folder / "controls-v1.json.unreadable";
    bad.make(file, good);
    // Taken before the book opens the file, so that later comparisons catch a change made by
    // reading as well as by saving.
    const std::string before = test::fingerprint(file);
    SystemLogMemory system;
    ProblemLog problems(folder / "problems.json", system);

    ControlBook book(file, clock, &problems);
    EXPECT_EQ(book.stored(), ControlBook::Stored{});
    // Nothing to write: the file stays where and as it is, and nothing is noted yet.
    book.save();
    EXPECT_EQ(test::fingerprint(file), before);
    EXPECT_FALSE(std::filesystem::exists(aside));
    EXPECT_TRUE(problems.entries().empty());

    // The first real change makes the save write, and only then is the unreadable file moved to
    // the aside name and the problem noted.
    book.noteStops({fresh});
    book.save();
    EXPECT_EQ(test::fingerprint(aside), before) << "the stored results survive beside the new file";
    const auto noted = problems.entries();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].area, "controls");
    EXPECT_NE(noted[0].message.find("controls-v1.json.unreadable"), std::string::npos) << noted[0].message;
    const json written = readFile(file);
    // The new file starts from the empty state plus the one stop; nothing is salvaged from the
    // unreadable content.
    EXPECT_EQ(written["controls"], json::object());
    EXPECT_EQ(written["stopped"][fresh.key()]["count"], 1);
  }

  // A bad file that cannot be moved aside is left as it is, and noted once.
  test::TempDir folder;
  const auto file = folder / "controls-v1.json";
  test::writeFileText(file, "{\"controls\":");
  // The plain name and the suffixes -2 to -9 are all occupied, nine in total, which leaves the
  // book no name to move the bad file to.
  for (const char* taken : {"", "-2", "-3", "-4", "-5", "-6", "-7", "-8", "-9"})
    test::writeFileText(folder / (std::string("controls-v1.json.unreadable") + taken), "taken");
  SystemLogMemory system;
  ProblemLog problems(folder / "problems.json", system);
  ControlBook book(file, clock, &problems);
  book.noteStops({fresh});
  book.save();
  // A second change gives save() another reason to write. It fails the same way, yet the list of
  // problems stays at one entry.
  book.noteStops({answered});
  book.save();
  EXPECT_EQ(test::fileText(file), "{\"controls\":");
  EXPECT_EQ(problems.entries().size(), 1u);
}

// Apart from the fixture: no server thread runs while the test forks.
TEST(ControlBookFile, TwoProcessesEachSavingTwentyChangesKeepAllForty) {
  test::TempDir dir;
  const auto path = dir / "controls-v1.json";
  test::FakeClock clock(1'700'000'000);
  ControlBook(path, clock).save();  // nothing to write yet: no file
  EXPECT_FALSE(std::filesystem::exists(path));
  // Both processes open the book and save in turns of their own. If a save wrote only its own
  // memory, the later writer would erase the other's stops and fewer than 40 would remain.
  const bool ran = test::inProcesses(2, [&path](int writer) {
    test::FakeClock own(1'700'000'000);
    ControlBook book(path, own);
    for (int i = 0; i < 20; ++i) {
      // The chain depends on the writer and the entry on i, so the keys never collide: i = 0 gives
      // "solana|0|60|||||100" in one process and "base|0|60|||||100" in the other.
      book.noteStops({ask(writer == 0 ? "solana" : "base", 60 * i)});
      book.save();
    }
  });
  ASSERT_TRUE(ran);
  const auto stopped = ControlBook(path, clock).stored().stopped;
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->size(), 40u);

  // Two books in one process: each one's answers and pending executions are kept, and a
  // settled execution of one goes for good.
  std::filesystem::remove(path);
  // Both books are opened before either saves, so the second does not know the first's stop from
  // opening and can only get it while saving.
  ControlBook first(path, clock), second(path, clock);
  first.noteStops({ask("solana", 1)});
  first.save();
  second.noteStops({ask("base", 2)});
  second.save();
  EXPECT_EQ(second.stored().stopped->size(), 2u) << "a save takes in what the other book wrote";
  EXPECT_EQ(ControlBook(path, clock).stored().stopped->size(), 2u);
}

TEST_F(ControlBookTest, ASecondStopWithinAWeekHoldsAnAskBackForAWeek) {
  const Ask stopped = ask("solana", 960);
  ControlBook book(std::nullopt, clock);
  const Date start = clock.now();
  struct Step {
    double at;  // days from the start
    bool stop;  // a stop is noted then
    bool missing;
    std::int64_t count;
  };
  // The steps build on each other in one book. The stop of day 3 is the last one until day 18: day
  // 9.99 is 6.99 days after it and still held, day 10 is exactly 7 and free. The count stays 2
  // until the next stop, which on day 18 comes 15 days later and starts again at 1.
  const Step steps[] = {
      {0, true, true, 1},       // one stop never holds an ask back
      {3, true, false, 2},      // a second within the week does
      {9.99, false, false, 2},  // until 7 days after that second stop
      {10, false, true, 2},
      {18, true, true, 1},      // 8 days after the last stop: the first again
  };
  for (const auto& step : steps) {
    // The clock is set before the stop is noted, because noteStops takes the time from the book's
    // clock.
    clock.set(start + step.at * kDay);
    if (step.stop) book.noteStops({stopped});
    EXPECT_EQ(book.missing({stopped}).size(), step.missing ? 1u : 0u) << step.at;
    EXPECT_EQ(book.stored().stopped->at(stopped.key()).count, step.count) << step.at;
  }
}

TEST_F(ControlBookTest, APullAnswersTheNewestBatchesAndSavesEachStep) {
  // The newest entry decides the order of the batches: bnb at 1,000,000, then solana at 100,060,
  // then base at 500. With a limit of 2, base is left out.
  const std::vector<Ask> asks{ask("solana", 100'000), ask("solana", 100'060, 200), ask("base", 500), ask("bnb", 1'000'000)};
  service.finishes("E1", rowsFor({0}), 2);       // bnb, the newest: one look finds it running twice
  // Position 1 appears twice, so the second solana ask gets two controls and the first gets one.
  service.finishes("E2", rowsFor({1, 1, 0}));    // solana
  ControlBook book(path, clock);
  // The result counts asks answered, 1 for bnb and 2 for solana, not the 4 controls that came with
  // them.
  EXPECT_EQ(book.pull(asks, dune, kQuery, 2, "ev", 5, progress), 3);
  EXPECT_EQ(lines, (std::vector<std::string>{"1 trades: 1 controls", "2 trades: 3 controls"}));
  // Both waits belong to E1, one for each look that found it running; E2 was finished at the first
  // look and cost none.
  EXPECT_EQ(sleeper.waits(), (std::vector<double>{5, 5}));

  const auto starts = service.starts();
  ASSERT_EQ(starts.size(), 2u);
  const json body = json::parse(starts[1].body);
  EXPECT_EQ(body["performance"], "medium");
  // The windows follow from entries 100,000 and 100,060 with a hold of 60: lo is 100,000 - 25,200,
  // hi is 100,060 + 600, lo2 is the first exit 100,060 - 600 and hi2 the last exit 100,120 + 600.
  // Numbers are sent as text too.
  EXPECT_EQ(body["query_parameters"], (json{{"chain", "solana"}, {"asks", "0|100000|60|||||100;1|100060|60|||||200"},
                                            {"lo", "74800"}, {"hi", "100660"}, {"lo2", "99460"}, {"hi2", "100720"},
                                            {"per_ask", "30"}, {"seed", "ev"}}));

  // Reads through a new book, so the answers come from the file and not from the memory of the one
  // that pulled.
  const auto saved = ControlBook(path, clock).stored();
  EXPECT_TRUE(saved.pending.empty());
  EXPECT_EQ(saved.controls, (Controls::Map{{asks[3].key(), {Control{"T0", 1, 2}}},
                                           {asks[0].key(), {Control{"T0", 1, 2}}},
                                           {asks[1].key(), {Control{"T1", 1, 2}, Control{"T1", 1, 2}}}}));
  // What is answered is no longer missing; the base ask waits for the next pull.
  EXPECT_EQ(book.missing(asks), (std::vector<Ask>{asks[2]}));
  // With a limit of 0 no execution may start, although the base ask is still missing.
  EXPECT_EQ(book.pull(asks, dune, kQuery, 0, "ev", 5, progress), 0);
  EXPECT_EQ(service.starts().size(), 2u);
}

TEST_F(ControlBookTest, PendingExecutionsAreSettledBeforeNewOnesStart) {
  // The entry 5000 puts the base batch ahead of the solana one at 2000, which fixes which of them
  // becomes E1 and which E2.
  const Ask running = ask("solana", 960), cancelled = ask("solana", 2000), gone = ask("base", 960), fresh = ask("base", 5000);
  writeFile(json{{"controls", json::object()},
                 {"pending", {pending("P1", {running}), pending("P2", {cancelled}), pending("P3", {gone})}}});
  // The three pending executions end in three ways: P1 finishes after one running look, P2 is
  // reported cancelled and P3 is unknown to the service.
  service.finishes("P1", rowsFor({0}), 1);
  service.state("P2", "QUERY_STATE_CANCELLED");
  service.status("P3", 404);
  service.finishes("E1", {});
  service.finishes("E2", {});
  ControlBook book(path, clock);
  EXPECT_EQ(book.pull({running, cancelled, gone, fresh}, dune, kQuery, 8, "ev", 5, progress), 4);

  // P1 answered after one more look (1); P2's ask got a stop and P3's was dropped without
  // one, so both were asked anew: the newer base batch first (E1: the dropped and the fresh
  // ask, 2), then the solana one (E2: the stopped ask, 1), both answered with nothing.
  const auto starts = service.starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(json::parse(starts[0].body)["query_parameters"]["chain"], "base");
  EXPECT_EQ(json::parse(starts[1].body)["query_parameters"]["chain"], "solana");
  const auto stored = book.stored();
  EXPECT_TRUE(stored.pending.empty());
  EXPECT_EQ(stored.stopped->at(cancelled.key()).count, 1);
  EXPECT_FALSE(stored.stopped->contains(gone.key()));
  EXPECT_EQ(stored.controls.at(running.key()), (std::vector<Control>{Control{"T0", 1, 2}}));
  // Answered with no rows is stored as an empty list, so these asks do not come back as missing.
  for (const Ask& asked : {cancelled, gone, fresh}) EXPECT_EQ(stored.controls.at(asked.key()), std::vector<Control>{});
  EXPECT_EQ(sleeper.waits(), (std::vector<double>{5}));
  EXPECT_EQ(lines.size(), 2u) << "phase 1 sends no progress lines";
  EXPECT_EQ(readFile(path)["pending"], json::array());
}

TEST_F(ControlBookTest, ABusyServiceOrAFailedStartEndsThePull) {
  const Ask waiting = ask("solana", 960), fresh = ask("base", 5000);
  writeFile(json{{"controls", json::object()}, {"pending", {pending("P1", {waiting})}}});
  // A 429 says nothing about the execution itself, so the pull must throw and keep P1 pending
  // rather than drop it or note a stop.
  service.status("P1", 429);
  ControlBook book(path, clock);
  try {
    book.pull({waiting, fresh}, dune, kQuery, 8, "ev", 5, progress);
    ADD_FAILURE() << "no failure";
  } catch (const Dune::Failure& failure) {
    EXPECT_EQ(failure.status(), 429);
  }
  EXPECT_EQ(book.stored().pending.size(), 1u);
  EXPECT_EQ(readFile(path)["pending"].size(), 1u);
  // The missing ask for base was not started either: settling comes first, and its failure ends
  // the whole pull.
  EXPECT_TRUE(service.starts().empty());

  // A start that fails ends the pull before anything is pending.
  service.finishes("P1", {});
  service.server.reply(service.executePath(), FixtureReply::json(R"({"error": "bad query"})", 400));
  EXPECT_THROW(book.pull({fresh}, dune, kQuery, 8, "ev", 5, progress), Dune::Failure);
  EXPECT_TRUE(book.stored().pending.empty());
  // The one answer is P1's empty one. It was settled although this pull asked only for the fresh
  // ask, and the failed start did not undo it.
  EXPECT_EQ(book.stored().controls.size(), 1u);
}

TEST_F(ControlBookTest, AStoppedExecutionNotesStopsAndThePullGoesOn) {
  // The entries lie 399,040 seconds apart, more than the two days a batch may span, so there are
  // two executions, the newer ask's first.
  const Ask older = ask("solana", 960), newer = ask("solana", 400'000);
  service.state("E1", "QUERY_STATE_FAILED");
  service.finishes("E2", rowsFor({0}));
  ControlBook book(path, clock);
  EXPECT_EQ(book.pull({older, newer}, dune, kQuery, 8, "ev", 5, progress), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"1 trades: Execution E1 stopped on Dune (QUERY_STATE_FAILED).",
                                             "1 trades: 1 controls"}));
  // A failed execution costs its asks a stop instead of throwing, and the pull moves on to the
  // next batch. After one stop the ask remains missing for a later pull.
  EXPECT_EQ(book.stored().stopped->at(newer.key()).count, 1);
  EXPECT_TRUE(book.stored().controls.contains(older.key()));
  EXPECT_EQ(book.missing({older, newer}), (std::vector<Ask>{newer}));
}

TEST_F(ControlBookTest, APullCancelledWhileWaitingResumesWithItsExecution) {
  const Ask first = ask("solana", 960), second = ask("solana", 400'000);
  service.finishes("E1", rowsFor({0}), 3);
  std::stop_source source;
  // The sleeper and the bounds of the pull share one stop source, so the cancellation can arrive
  // during the wait between two looks.
  const test::StoppingSleeper stopping(source);
  const Dune stoppable("dune-key-5f2a0c9e", HttpClient::make(), service.server.baseURL() + "/api/v1/", stopping, continuous);
  {
    ControlBook book(path, clock);
    try {
      book.pull({first, second}, stoppable, kQuery, 1, "ev", 5, progress, {source.get_token(), std::nullopt});
      ADD_FAILURE() << "not cancelled";
    } catch (const TransportError& error) {
      EXPECT_EQ(error.failure(), TransportFailure::cancelled);
    }
  }
  // The execution was saved as pending before the wait, so it outlives both the exception and the
  // book.
  EXPECT_EQ(readFile(path)["pending"], (json::array({pending("E1", {second})})));

  // The next book reads the execution the cancelled pull left, then starts the next one.
  service.finishes("E2", rowsFor({0}));
  ControlBook book(path, clock);
  // The limit of 1 applies to new executions only: E1 is settled without counting, then E2 starts,
  // and each answers one ask.
  EXPECT_EQ(book.pull({first, second}, dune, kQuery, 1, "ev", 5, progress), 2);
  EXPECT_EQ(service.starts().size(), 2u);
  EXPECT_EQ(book.cached({first, second}).size(), 2u);
}

TEST_F(ControlBookTest, AnExecutionThatNeverFinishesEndsThePullAtItsDeadline) {
  const Ask waiting = ask("solana", 960);
  service.finishes("E1", {}, 1'000'000);
  // Opens a new book on the same file each time, so the second call finds the execution the first
  // left pending. An empty result means the pull returned without a transport error.
  const auto endsWith = [&](const Dune::Bounds& bounds) {
    ControlBook book(path, clock);
    try {
      book.pull({waiting}, dune, kQuery, 8, "ev", 300, progress, bounds);
    } catch (const TransportError& error) {
      return std::optional(error.failure());
    }
    return std::optional<TransportFailure>();
  };
  // Without a deadline of the caller's, half an hour of looks; the execution stays pending.
  EXPECT_EQ(endsWith({}), TransportFailure::timedOut);
  // Half an hour is 1,800 seconds, which makes six waits of 300.
  EXPECT_EQ(sleeper.waits(), std::vector<double>(6, 300));
  EXPECT_EQ(readFile(path)["pending"], json::array({pending("E1", {waiting})}));

  // An earlier deadline of the caller's holds.
  const auto before = sleeper.waits().size();
  // The deadline is a point on the continuous clock, not a duration: 600 seconds ahead leaves room
  // for two waits of 300.
  EXPECT_EQ(endsWith({{}, continuous.now() + 600}), TransportFailure::timedOut);
  EXPECT_EQ(sleeper.waits().size(), before + 2);
  EXPECT_EQ(service.starts().size(), 1u) << "the second pull waited for the pending execution";
}

TEST_F(ControlBookTest, AsksOfAChainDuneDoesNotKnowAreNeverSent) {
  ControlBook book(std::nullopt, clock);
  // The chain must be a known name as a whole; beginning with "solana" is not enough. Such asks
  // are passed over without an error and count as unanswered.
  EXPECT_EQ(book.pull({ask("solana'; drop", 960), ask("", 960)}, dune, kQuery, 8, "ev", 5, progress), 0);
  EXPECT_TRUE(service.starts().empty());
}

}  // namespace
}  // namespace qx
