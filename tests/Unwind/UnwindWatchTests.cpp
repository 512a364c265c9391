#include "Unwind/UnwindWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "support/Fakes.h"
#include "support/WebSocketFixture.h"

namespace qx {
namespace {
namespace unwind_watch_tests {

using Kind = UnwindGuard::Kind;
constexpr Date kNow = 1'700'000'000;

bool eventually(const std::function<bool()>& condition) { return test::WebSocketFixture::waitFor(condition, 5); }

class ManualWakeUps final : public UnwindWakeUpSource {
 public:
  UnwindWakeUpStream& stream() override { return stream_; }

 private:
  UnwindWakeUpStream stream_;
};

/// A watch over a temp book whose wake-ups, readings and exits the test plays.
struct Watched {
  test::TempDir dir;
  UnwindBook book{dir / "unwind-v1.json"};
  test::FakeClock clock{kNow};
  test::FakeSleeper sleeper{&clock};
  std::mutex mutex;
  std::map<UUID, UnwindWakeUpStream*> streams;
  std::deque<UnwindReading> readings;
  std::vector<bool> holdersAsked;
  std::vector<std::string> log;
  std::vector<std::pair<std::uint16_t, int>> exits;
  std::function<bool(const ArmedPosition&, const UnwindGuard&, const UnwindReading&)> decide = [](auto&, auto&, auto&) {
    return true;
  };
  UnwindResult exitResult{};
  bool landed = true;
  std::set<std::string> vaultsWithHands{"v"};
  std::unique_ptr<UnwindWatch> watch;

  Watched() {
    UnwindWatch::Options options;
    options.clock = &clock;
    options.sleeper = &sleeper;
    options.wakeUpsFor = [this](const ArmedPosition& position, const FirewallHand&, double) {
      auto source = std::make_unique<ManualWakeUps>();
      std::lock_guard lock(mutex);
      streams[position.id] = &source->stream();
      return source;
    };
    options.read = [this](const ArmedPosition&, const FirewallHand&, bool holders, Date now) {
      std::lock_guard lock(mutex);
      holdersAsked.push_back(holders);
      if (readings.empty()) throw FirewallFailure::node("no reading");
      UnwindReading reading = readings.front();
      readings.pop_front();
      reading.at = now;
      return reading;
    };
    options.exit = [this](const ArmedPosition& position, const FirewallHand&, const UnwindGuard& guard,
                          const UnwindReading& reading, std::uint16_t slip, int tries) {
      std::lock_guard lock(mutex);
      log.push_back("exit");
      exits.emplace_back(slip, tries);
      UnwindResult result;
      result.position = position;
      result.guardTripped = guard;
      result.trippedAt = reading.at;
      result.tries = 1;
      if (landed) {
        result.landedAt = reading.at + 1;
      } else {
        result.failure = "The node: https://node.example/v2/secret-key refused";
      }
      return result;
    };
    watch = std::make_unique<UnwindWatch>(
        book, 10,
        [this](const std::string& vault) -> std::optional<FirewallHand> {
          std::lock_guard lock(mutex);
          if (!vaultsWithHands.contains(vault)) return std::nullopt;
          FirewallVault record;
          record.network = {VaultNetwork::baseSepolia(), "https://node.example/v2/secret-key"};
          record.address = vault;
          return FirewallHand::evm(FirewallEVMClient(record, nullptr), nullptr);
        },
        [this](const ArmedPosition& p, const UnwindGuard& g, const UnwindReading& r) {
          {
            std::lock_guard lock(mutex);
            log.push_back("decide");
          }
          return decide(p, g, r);
        },
        [this](const UnwindWatch::Event& event) {
          std::lock_guard lock(mutex);
          if (std::holds_alternative<UnwindWatch::Event::Tripped>(event.value)) {
            log.push_back("tripped");
          } else {
            // By the time the application hears of it, the result is in the file.
            const auto& result = std::get<UnwindWatch::Event::Finished>(event.value).result;
            auto stored = book.read().results;
            // The follow-up may already have noted a later price in the stored result.
            if (!stored.empty()) {
              stored.back().after5 = result.after5;
              stored.back().after30 = result.after30;
            }
            log.push_back(!stored.empty() && stored.back() == result ? "finished after record" : "finished early");
          }
        },
        options);
  }

  ~Watched() { stopAndWait(); }

  /// Stops the watch and waits, on this thread, until its last loop and follow-up ended, so
  /// that none outlives the fakes it uses.
  void stopAndWait() {
    std::promise<void> allEnded;
    watch->stop([&] { allEnded.set_value(); });
    allEnded.get_future().wait();
  }

  void wake(const UUID& id, UnwindReading reading) { wake(id, std::vector<UnwindReading>{reading}); }
  void wake(const UUID& id, const std::vector<UnwindReading>& next) {
    UnwindWakeUpStream* stream = nullptr;
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(mutex);
      auto found = streams.find(id);
      if (found == streams.end()) return false;
      stream = found->second;
      return readings.empty();
    }));
    {
      std::lock_guard lock(mutex);
      readings.insert(readings.end(), next.begin(), next.end());
    }
    stream->send();
  }

  void note(const std::string& line) {
    std::lock_guard lock(mutex);
    log.push_back(line);
  }
  std::vector<std::string> logged() {
    std::lock_guard lock(mutex);
    return log;
  }
  std::size_t readsMade() {
    std::lock_guard lock(mutex);
    return holdersAsked.size();
  }
};

ArmedPosition positionIn(const std::string& vault, std::vector<UnwindGuard> guards) {
  return ArmedPosition::make(UUID::random(), vault, "0xtoken", "TKN", "0xpool", Attestation::Venue::uniswapV2, kNow,
                             UnwindReading{kNow, 100, 1000}, std::move(guards));
}

UnwindReading priced(double price, double poolCash = 1000) { return UnwindReading{0, price, poolCash}; }

TEST(UnwindWatch, TripReportsDecidesSellsRecordsAndEnds) {
  Watched w;
  ArmedPosition p = positionIn("v", {{Kind::stop, 0.2, 0, "Stop"}, Unwind::always()[0]});
  w.watch->arm(p);
  EXPECT_EQ(w.watch->watching(), 1);
  // The trip's reading, then the two the follow-up takes.
  w.wake(p.id, {priced(75), priced(70), priced(60)});
  ASSERT_TRUE(eventually([&] { return w.watch->watching() == 0; }));
  EXPECT_EQ(w.logged(), (std::vector<std::string>{"tripped", "decide", "exit", "finished after record"}));
  EXPECT_EQ(w.exits, (std::vector<std::pair<std::uint16_t, int>>{{300, 3}}));
  EXPECT_TRUE(w.watch->armed().empty());  // the sale landed
  ASSERT_EQ(w.watch->results().size(), 1u);
  EXPECT_EQ(w.watch->results()[0].guardTripped, (UnwindGuard{Kind::stop, 0.2, 0, "Stop"}));
  // The follow-up notes the price 5 and 30 minutes on (the sleeper only moves the clock).
  ASSERT_TRUE(eventually([&] { return w.watch->results()[0].after30.has_value(); }));
  EXPECT_EQ(w.watch->results()[0].after5, 70);
  EXPECT_EQ(w.watch->results()[0].after30, 60);
}

TEST(UnwindWatch, AFailedSaleStaysArmedAndItsTextNamesTheHostOnly) {
  Watched w;
  w.landed = false;
  ArmedPosition p = positionIn("v", {{Kind::stop, 0.2, 0}});
  w.watch->arm(p);
  w.wake(p.id, priced(75));
  ASSERT_TRUE(eventually([&] { return w.watch->watching() == 0; }));
  EXPECT_EQ(w.watch->armed().size(), 1u);
  EXPECT_EQ(w.watch->results().at(0).failure, "The node: node.example refused");
  w.watch->sync();
  EXPECT_EQ(w.watch->watching(), 1);
}

TEST(UnwindWatch, AVetoReArmsWithTighterLinesAndTheLoopGoesOn) {
  Watched w;
  ArmedPosition p = positionIn("v", {{Kind::stop, 0.2, 0, "Stop"},
                                     {Kind::stop, 0.1, 0, "Tight"},
                                     {Kind::stop, 0.5, 0, "Loose"},
                                     {Kind::target, 0.5, 0, "Target"},
                                     {Kind::time, 86'400, 0, "Hold"},
                                     Unwind::always()[0]});
  std::atomic<int> asked{0};
  w.decide = [&](const ArmedPosition& position, const UnwindGuard& guard, const UnwindReading& reading) {
    if (++asked == 1) w.watch->veto(position.id, guard, reading);
    return false;
  };
  w.watch->arm(p);
  w.clock.advance(60);
  w.wake(p.id, priced(75, 640));
  ASSERT_TRUE(eventually([&] { return asked.load() == 1; }));
  ASSERT_TRUE(eventually([&] { return w.watch->armed().at(0).guards.size() == 5; }));
  ArmedPosition stored = w.watch->armed().at(0);
  EXPECT_EQ(stored.guards, (std::vector<UnwindGuard>{{Kind::stop, 0.1, 0, "Tight"},
                                                     {Kind::target, 0.5, 0, "Target"},
                                                     {Kind::stop, 1 - 0.95 * 75.0 / 100.0, 0, "veto"},
                                                     {Kind::time, 660, 0, "veto"},
                                                     Unwind::always()[0]}));
  EXPECT_EQ(stored.entry.poolCash, 640);
  EXPECT_EQ(stored.entry.price, 100);
  // Still under the tight stop's line: it trips at the next wake-up and asks again.
  w.wake(p.id, priced(75, 640));
  ASSERT_TRUE(eventually([&] { return asked.load() == 2; }));
  EXPECT_EQ(w.watch->watching(), 1);
  EXPECT_FALSE(w.watch->veto(UUID::random(), {Kind::stop, 0.2, 0}, priced(75)));
}

TEST(UnwindWatch, AVetoAtAPriceOfZeroAddsNoStop) {
  Watched w;
  ArmedPosition p = positionIn("v", {{Kind::stop, 0.2, 0, "Stop"}, {Kind::stop, 0.9, 0, "Wide"}});
  w.book.arm(p);
  auto vetoed = w.watch->veto(p.id, {Kind::stop, 0.2, 0, "Stop"}, UnwindReading{kNow + 30, 0, 10});
  ASSERT_TRUE(vetoed);
  // A stop measured from a price of 0 would be 100 % and sell nothing; the wide stop stays.
  EXPECT_EQ(vetoed->guards,
            (std::vector<UnwindGuard>{{Kind::stop, 0.9, 0, "Wide"}, {Kind::time, 630, 0, "veto"}, Unwind::always()[0]}));
}

TEST(UnwindWatch, LoopsFollowTheFileAndTheHands) {
  Watched w;
  ArmedPosition here = positionIn("v", {}), elsewhere = positionIn("w", {});
  w.book.arm(here);
  w.book.arm(elsewhere);
  w.watch->sync();
  EXPECT_EQ(w.watch->watching(), 1);
  w.watch->sync();
  EXPECT_EQ(w.watch->watching(), 1);
  {
    std::lock_guard lock(w.mutex);
    w.vaultsWithHands.insert("w");
  }
  w.watch->sync();
  EXPECT_EQ(w.watch->watching(), 2);
  UnwindBook::File file = w.book.read();
  file.armed.erase(file.armed.begin());
  w.book.write(file);
  w.watch->sync();
  EXPECT_EQ(w.watch->watching(), 1);
  w.watch->stop();
  EXPECT_EQ(w.watch->watching(), 0);
}

TEST(UnwindWatch, FullReadsOncePerBeatAndWritesOnlyMovesMergedIntoTheFile) {
  Watched w;
  ArmedPosition p = positionIn("v", {{Kind::stop, 0.5, 0, "Stop"}});
  w.watch->arm(p);
  w.wake(p.id, priced(100));  // first: full; nothing moved
  ASSERT_TRUE(eventually([&] { return w.readsMade() == 1; }));
  w.clock.advance(3);
  // Re-armed meanwhile with other lines (same id): the running loop keeps its copy, and
  // what it writes leaves the new lines alone.
  ArmedPosition rearmed = p;
  rearmed.guards = {{Kind::stop, 0.4, 0, "New"}};
  w.watch->arm(rearmed);
  w.wake(p.id, priced(120));  // 3 s on: price only; raises the peak
  ASSERT_TRUE(eventually([&] { return w.watch->armed().at(0).peak == 120; }));
  EXPECT_EQ(w.watch->armed().at(0).guards, rearmed.guards);
  w.clock.advance(10);
  w.wake(p.id, priced(110));
  ASSERT_TRUE(eventually([&] { return w.readsMade() == 3; }));
  EXPECT_EQ(w.holdersAsked, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(w.watch->armed().at(0).peak, 120);
}

/// A `decide` that asks the test's own thread, as the application asks its GUI thread, and
/// waits for the answer. The wait gives up after a long while, so that a watch which waits
/// for that same thread shows up as a wrong order of events rather than a test that hangs.
struct AskingThisThread {
  Watched& w;
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false;
  std::optional<bool> answer;

  explicit AskingThisThread(Watched& watched) : w(watched) {
    w.decide = [this](const ArmedPosition&, const UnwindGuard&, const UnwindReading&) {
      std::unique_lock lock(mutex);
      asked = true;
      changed.notify_all();
      if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return answer.has_value(); })) {
        w.note("decide gave up");
        return false;
      }
      return *answer;
    };
  }
  void waitForQuestion() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return asked; });
  }
  void give(bool sell) {
    w.note("answered");
    std::lock_guard lock(mutex);
    answer = sell;
    changed.notify_all();
  }
};

TEST(UnwindWatch, StopAndSyncReturnAtOnceWhileDecideWaitsForTheCallingThread) {
  {
    // Stopped during the question: stop returns before the answer, and the sale the answer
    // lets go ahead is still made, recorded and told.
    Watched w;
    AskingThisThread asking(w);
    ArmedPosition p = positionIn("v", {{Kind::stop, 0.2, 0, "Stop"}});
    w.watch->arm(p);
    w.wake(p.id, priced(75));
    asking.waitForQuestion();
    std::promise<void> allEnded;
    w.watch->stop([&] {
      w.note("all ended");
      allEnded.set_value();
    });
    w.note("stop returned");
    EXPECT_EQ(w.watch->watching(), 0);
    asking.give(true);
    allEnded.get_future().wait();
    EXPECT_EQ(w.logged(), (std::vector<std::string>{"tripped", "decide", "stop returned", "answered", "exit",
                                                    "finished after record", "all ended"}));
    EXPECT_TRUE(w.watch->armed().empty());
    EXPECT_EQ(w.watch->results().size(), 1u);
  }
  {
    // Taken out of the file during the question: sync returns before the answer, and a
    // "keep" then ends the loop instead of watching on.
    Watched w;
    AskingThisThread asking(w);
    ArmedPosition p = positionIn("v", {{Kind::stop, 0.2, 0, "Stop"}});
    w.watch->arm(p);
    w.wake(p.id, priced(75));
    asking.waitForQuestion();
    w.book.write(UnwindBook::File{});
    w.watch->sync();
    w.note("sync returned");
    EXPECT_EQ(w.watch->watching(), 0);
    asking.give(false);
    w.stopAndWait();
    EXPECT_EQ(w.logged(), (std::vector<std::string>{"tripped", "decide", "sync returned", "answered"}));
    EXPECT_TRUE(w.watch->results().empty());
  }
}

}  // namespace unwind_watch_tests
}  // namespace
}  // namespace qx
