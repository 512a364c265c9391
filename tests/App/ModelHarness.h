#pragma once

// The central model over temporary folders, a fake clock and scripted review objects: the
// fixture of the model's tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "App/FakePathMonitors.h"
#include "Foundation/Defaults.h"
#include "Model/AppModelMaker.h"
#include "Model/AppSetup.h"
#include "Model/Async.h"
#include "Model/Notifier.h"
#include "Model/ReviewActor.h"
#include "Platform/SecretStoreMemory.h"
#include "Platform/SystemLogMemory.h"
#include "Records/LedgerPolicy.h"
#include "Records/MarketFamily.h"
#include "Records/NotificationCommand.h"
#include "Records/Regime.h"
#include "SavedState/SavedState.h"
#include "support/Fakes.h"

namespace qx::app {

class AppModel;

inline constexpr Date kNow = 1'780'000'000;

/// A gate a scripted read waits at until the test opens it (or the read is cancelled).
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  /// True when opened, false when the read was cancelled first.
  bool pass(std::stop_token stop) {
    // Registered before the lock is taken: a stop requested already runs the callback here.
    std::stop_callback wake(stop, [this] {
      std::lock_guard inner(mutex_);
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_ || stop.stop_requested(); });
    return open_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_{};
};

/// A review object that answers each review from a script, in order, and records what it
/// was asked. Without a script entry left it answers an empty complete review.
class ScriptedReviewer final : public ReviewActor {
 public:
  using Answer = std::function<Review(const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token)>;

  void then(Answer answer) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(answer));
  }
  void then(Review review) {
    then([review](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token) { return review; });
  }

  Review review(const std::vector<Wallet>&, const Reviewer::Request& request, const ReviewProgress::Handler& progress,
                std::stop_token cancel) override {
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (!script_.empty()) {
        answer = std::move(script_.front());
        script_.pop_front();
      }
    }
    if (!answer) return Review{};
    return answer(request, progress, cancel);
  }
  void forget() override { ++forgets; }
  /// Checks for new trades answer from their own script, in order; without an entry left
  /// a check finds nothing.
  using Check = std::function<Reviewer::Update(const std::vector<Wallet>&, Date)>;
  void thenCheck(Check check) {
    std::lock_guard lock(mutex_);
    checks_.push_back(std::move(check));
  }
  void thenCheck(Reviewer::Update answer) {
    thenCheck([answer](const std::vector<Wallet>&, Date) { return answer; });
  }
  Reviewer::Update update(const std::vector<Wallet>& wallets, Date now) override {
    Check check;
    {
      std::lock_guard lock(mutex_);
      ++checked_;
      if (!checks_.empty()) {
        check = std::move(checks_.front());
        checks_.pop_front();
      }
    }
    if (!check) return {};
    return check(wallets, now);
  }
  /// The checks for new trades asked so far.
  int checked() const {
    std::lock_guard lock(mutex_);
    return checked_;
  }
  SourceStatus status(const Network& network) const override {
    SourceStatus status{true, std::nullopt};
    if (network == Network::solana()) status.note = solanaNote;
    return status;
  }
  void compare(std::optional<std::filesystem::path> file) override { compared.push_back(std::move(file)); }
  std::int64_t controlQuery() override { return query; }
  /// Answers each pull of control trades; without an answer a pull adds none.
  std::int64_t pullControls(const std::vector<RoundTrip>& trips, const std::string& key,
                            std::int64_t maxExecutions) override {
    ++pulls;
    return pull ? pull(trips, key, maxExecutions) : 0;
  }

  /// Answers each fetch of looked-at tokens' prices; without an answer a fetch finds none.
  using LookAnswer = std::function<std::map<std::string, std::vector<PricePath::Sample>>(
      const std::vector<Reviewer::LookWindow>&, double)>;
  std::map<std::string, std::vector<PricePath::Sample>> lookSamples(const std::vector<Reviewer::LookWindow>& windows,
                                                                    double budget) override {
    LookAnswer answer;
    {
      std::lock_guard lock(mutex_);
      lookFetches_.push_back(windows);
      answer = looksAnswer;
    }
    return answer ? answer(windows, budget) : std::map<std::string, std::vector<PricePath::Sample>>{};
  }
  /// The windows of every fetch so far, in order.
  std::vector<std::vector<Reviewer::LookWindow>> lookFetches() const {
    std::lock_guard lock(mutex_);
    return lookFetches_;
  }

  std::vector<Reviewer::Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::atomic<int> forgets{0};
  std::optional<std::string> solanaNote{};
  std::vector<std::optional<std::filesystem::path>> compared{};
  std::atomic<std::int64_t> query{0};
  std::function<std::int64_t(const std::vector<RoundTrip>&, const std::string&, std::int64_t)> pull{};
  std::atomic<int> pulls{0};
  /// Set before the model asks (read under the lock on the asking thread).
  LookAnswer looksAnswer{};

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<Reviewer::LookWindow>> lookFetches_;
  std::deque<Answer> script_;
  std::vector<Reviewer::Request> requests_;
  std::deque<Check> checks_;
  int checked_{};
};

/// The refresh loop's timers in the model's tests: a wait never ends by itself; the test
/// moves the fake clock and ends the pending wait with `fire`.
class FakeLoopTimers {
 public:
  /// The seconds of the pending wait; none when no loop waits.
  std::optional<double> waiting() const { return state_->owner ? std::optional(state_->seconds) : std::nullopt; }
  /// Ends the pending wait; false when none was pending.
  bool fire() {
    if (!state_->owner) return false;
    state_->owner = nullptr;
    auto fire = std::exchange(state_->fire, nullptr);
    fire();
    return true;
  }
  /// The timers made so far, one per loop started.
  int made() const { return state_->made; }
  std::function<std::unique_ptr<LoopTimer>()> factory() {
    return [state = state_] {
      ++state->made;
      return std::make_unique<Timer>(state);
    };
  }

 private:
  struct State {
    const void* owner{};
    double seconds{};
    std::function<void()> fire{};
    int made{};
  };
  class Timer final : public LoopTimer {
   public:
    explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~Timer() override { stop(); }
    void start(double seconds, std::function<void()> fire) override {
      state_->owner = this;
      state_->seconds = seconds;
      state_->fire = std::move(fire);
    }
    void stop() override {
      if (state_->owner != this) return;
      state_->owner = nullptr;
      state_->fire = nullptr;
    }

   private:
    std::shared_ptr<State> state_;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline Wallet wallet(std::string address, std::vector<Network> networks = {Network::base()}) {
  auto made = Wallet::create(address, "Main", std::move(networks));
  EXPECT_TRUE(made.has_value()) << address;
  return made.value_or(Wallet{});
}

inline const std::string kAddress = "0x1111111111111111111111111111111111111111";
inline const std::string kOther = "0x2222222222222222222222222222222222222222";

inline Review complete(std::int64_t pathsPending = 0) {
  Review review;
  review.generatedAt = kNow;
  review.pathsPending = pathsPending;
  return review;
}

/// A review object for tests of everything but the review itself: each review is an empty
/// complete one and every reader is fine.
class QuietReviewer : public ReviewActor {
 public:
  Review review(const std::vector<Wallet>&, const Reviewer::Request&, const ReviewProgress::Handler&,
                std::stop_token) override {
    return complete();
  }
  void forget() override {}
  SourceStatus status(const Network&) const override { return {true, std::nullopt}; }
  void compare(std::optional<std::filesystem::path>) override {}
};

inline Review firstLook(Date since) {
  Review review = complete();
  review.firstLook = Review::FirstLook{since, 500};
  return review;
}

inline Review withUnread(std::string walletTitle, std::string why, SourceError::Cause cause = SourceError::Cause::offline) {
  Review review = complete();
  Review::Unread unread;
  unread.wallet = std::move(walletTitle);
  unread.address = kAddress;
  unread.network = Network::base();
  unread.cause = cause;
  unread.why = std::move(why);
  review.unread.push_back(unread);
  return review;
}

inline RoundTrip openTrip(std::string token) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::base(), std::move(token));
  trip.symbol = "TOK";
  trip.openedAt = kNow - 3600;
  trip.held = 10;
  trip.peak = 10;
  trip.invested = 100;
  return trip;
}

/// The price tape loop's recordings in the model's tests: what each recording was asked, kept
/// apart from the tape so no test asks a price service. Recordings run on workers.
class TapeRecordings {
 public:
  using Taken = std::pair<std::vector<AssetID>, Date>;
  std::vector<Taken> taken() const {
    std::lock_guard lock(state_->mutex);
    return state_->taken;
  }
  std::function<void(const std::vector<AssetID>&, Date)> recorder() {
    return [state = state_](const std::vector<AssetID>& assets, Date now) {
      std::lock_guard lock(state->mutex);
      state->taken.emplace_back(assets, now);
    };
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::vector<Taken> taken;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

/// Everything a model is built over, in temporary folders, with scripted review objects.
class ModelHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      savedEnv_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      const auto folder = folders_ / name;
      std::filesystem::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
    defaults = std::make_shared<Defaults>();
    // The desktop grants notifications unless a test answers for it otherwise.
    Notifier::shared().setAsker([] { return Notifier::Permission::granted; });
    Notifier::shared().clear();
    Announcer::shared().clear();
  }
  void TearDown() override {
    model.reset();
    settle();
    Notifier::shared().setAsker({});
    for (const auto& [name, value] : savedEnv_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

  AppSetup setup() {
    AppSetup setup;
    setup.defaults = defaults;
    setup.keychain = &keychain;
    setup.log = &log;
    setup.clock = &clock;
    setup.continuous = &clock;
    setup.calendar = Calendar::utc();
    setup.problemsFile = folders_ / "problems.json";
    setup.pulseFile = folders_ / "pulse-v1.jsonl";
    setup.pathMonitors = monitors.factory();
    setup.loopTimer = loopTimers.factory();
    setup.tapeRecorder = tapeRecordings.recorder();
    setup.tapeTimer = tapeTimers.factory();
    // The in-memory keyring answers at once; waiting long keeps a busy machine from making
    // the stored values come late.
    setup.keyringWait = std::chrono::seconds(30);
    setup.makeReviewer = [this](const Connections&, const Connections::Environment&,
                                std::optional<std::filesystem::path>, const std::shared_ptr<PriceTape>&,
                                const std::shared_ptr<ControlBook>&) { return reviewer; };
    setup.makeSampleReviewer = [this](std::shared_ptr<const Sample>, std::optional<std::filesystem::path>) {
      return sampleReviewer;
    };
    return setup;
  }

  /// The model over `setup()`, or over a setup of the test's own; it replaces any model built before.
  AppModel& build();
  AppModel& build(AppSetup made);
  void storeWallets(const std::vector<Wallet>& list) { SavedState(*defaults).setWallets(list); }

  /// Runs GUI-thread work until no read is going and nothing is queued.
  void settle();
  /// What the built model itself holds beside its capabilities, for tests of one capability
  /// that need no more of the whole (ModelHarness.cpp).
  InFlight& followUps();
  LedgerPolicy policy() const;
  std::optional<std::pair<MarketFamily, Regime>> regimeNow() const;
  void run(const NotificationCommand& command);
  /// Runs GUI-thread work until `done`.
  void until(const std::function<bool()>& done) { ASSERT_TRUE(MainQueue::runUntil(done)); }

  bool logged(std::string_view text) const {
    for (const auto& line : log.lines()) {
      if (line.message.find(text) != std::string::npos) return true;
    }
    return false;
  }

  ::qx::test::TempDir folders_;
  std::vector<std::pair<const char*, std::optional<std::string>>> savedEnv_;
  std::shared_ptr<Defaults> defaults;
  SecretStoreMemory secrets;
  Keychain keychain{secrets, "app.quarvenix.test"};
  SystemLogMemory log;
  ::qx::test::FakeClock clock{kNow};
  std::shared_ptr<ScriptedReviewer> reviewer = std::make_shared<ScriptedReviewer>();
  std::shared_ptr<ScriptedReviewer> sampleReviewer = std::make_shared<ScriptedReviewer>();
  test::FakeMonitors monitors;
  FakeLoopTimers loopTimers;
  TapeRecordings tapeRecordings;
  FakeLoopTimers tapeTimers;
  /// Made and deleted through the maker, so a test that shows one capability does not build
  /// the whole model.
  AppModelPtr model;
};

}  // namespace qx::app
