// Whole reviews of the sample trader and of a synthetic trader through the sample's own
// review object: nothing may leave the process and no file may be written.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Http.h"
#include "Market/KnownSellers.h"
#include "Records/BookReport.h"
#include "Records/People.h"
#include "Records/PricePath.h"
#include "Regimes/PopulationFile.h"
#include "Regimes/PopulationNeighbours.h"
#include "Reports/EVReport.h"
#include "Review/ReviewRunHelpers.h"
#include "Review/Reviewer.h"
#include "Review/StopPoints.h"
#include "RuleBooks/RuleBook.h"
#include "Sample/SampleReviewer.h"
#include "Sample/SampleSource.h"
#include "SampleTrips.h"
#include "support/Fakes.h"
#include "support/SyntheticPopulation.h"

namespace qx {
namespace {

using namespace sample_test;
namespace fs = std::filesystem;

/// A listening socket on 127.0.0.1 that counts every connection made to it. Made the proxy
/// of every HTTP transport of the process, it catches any request that would leave it.
class Tripwire {
 public:
  Tripwire() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(socket_, 16) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "the tripwire cannot listen";
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!done_) {
        pollfd waiting{socket_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int peer = ::accept(socket_, nullptr, nullptr);
        if (peer >= 0) {
          ++connections_;
          ::close(peer);
        }
      }
    });
  }
  ~Tripwire() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
  }
  Tripwire(const Tripwire&) = delete;
  Tripwire& operator=(const Tripwire&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }

 private:
  int socket_{-1};
  int port_{};
  std::atomic<bool> done_{};
  std::atomic<int> connections_{};
  std::thread thread_;
};

/// Sets environment variables for its life and puts back what was there.
class EnvScope {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~EnvScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/// Every path under a folder with its size (0 for folders).
std::map<std::string, std::uintmax_t> treeOf(const fs::path& root) {
  std::map<std::string, std::uintmax_t> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    tree[fs::relative(entry.path(), root).string()] = entry.is_regular_file() ? entry.file_size() : 0;
  }
  return tree;
}

/// A review of a made-up trader with every home of files in a temp tree and every HTTP
/// transport of the process sent to a tripwire.
class SampleReviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"cache", "data", "config", "home", "tmp"}) fs::create_directories(tree_ / folder);
    env_.set("XDG_CACHE_HOME", (tree_ / "cache").string());
    env_.set("XDG_DATA_HOME", (tree_ / "data").string());
    env_.set("XDG_CONFIG_HOME", (tree_ / "config").string());
    env_.set("HOME", (tree_ / "home").string());
    env_.set("TMPDIR", (tree_ / "tmp").string());
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
      env_.set(name, tripwire_.url());
    }
    env_.set("no_proxy", std::nullopt);
    env_.set("NO_PROXY", std::nullopt);
    before_ = treeOf(tree_.path());
  }

  /// A full review (a 90-second path budget) at `clock`'s time.
  Review review(SampleReviewer& made) {
    Reviewer::Request request;
    request.pathBudget = 90;
    request.now = clock_.now();
    return made.reviewer->review(Sample::wallets(), request);
  }

  void expectNothingLeft() {
    EXPECT_EQ(tripwire_.connections(), 0) << "a request left the process";
    EXPECT_EQ(treeOf(tree_.path()), before_) << "the review wrote a file";
  }

  test::LocaleScope locale_;
  test::TempDir tree_;
  Tripwire tripwire_;
  EnvScope env_;
  std::map<std::string, std::uintmax_t> before_;
  test::FakeClock clock_{kToday + 9 * 3'600};
};

TEST_F(SampleReviewTest, TheTripwireCatchesARealTransport) {
  // Without this the checks below could not fail: a request of the real transport must
  // reach the tripwire.
  HttpRequest request;
  request.url = "https://example.invalid/";
  request.timeoutSeconds = 5;
  EXPECT_ANY_THROW((void)HttpClient::make()->send(request));
  EXPECT_GE(tripwire_.connections(), 1);
}

TEST_F(SampleReviewTest, TheSampleTraderReviewsEndToEndFromItsOwnData) {
  const auto sample = std::make_shared<const Sample>(todaysSample());
  auto made = SampleReviewer::make(sample, std::nullopt, {}, clock_);
  const Review review = this->review(made);
  expectNothingLeft();

  // The trips are those the sample's movements make through the ledger: the same trips,
  // fills and quantities.
  const auto& expected = todaysTrips();
  ASSERT_EQ(review.trips.size(), expected.size());
  std::map<std::string, const RoundTrip*> byID;
  for (const auto& trip : review.trips) byID[trip.id()] = &trip;
  for (const auto& want : expected) {
    const auto found = byID.find(want.id());
    ASSERT_NE(found, byID.end()) << want.id();
    EXPECT_EQ(found->second->closedAt, want.closedAt) << want.id();
    EXPECT_EQ(found->second->fills.size(), want.fills.size()) << want.id();
    EXPECT_DOUBLE_EQ(found->second->peak, want.peak) << want.id();
    EXPECT_DOUBLE_EQ(found->second->held, want.held) << want.id();
  }

  // The two positions the sample leaves open: $420 on Solana 40 days ago at 15:05, $600 on
  // Base yesterday at 19:30.
  const auto calendar = Calendar::utc();
  std::set<std::pair<std::string, Date>> open;
  for (const auto& trip : review.trips) {
    if (!trip.closedAt && trip.invested > 300) open.emplace(trip.asset.network.id(), trip.openedAt);
  }
  EXPECT_TRUE(open.contains({"solana", Sample::daysAgoAt(kToday, 40, 15, 5, calendar)}));
  EXPECT_TRUE(open.contains({"base", Sample::daysAgoAt(kToday, 1, 19, 30, calendar)}));

  // Statistics over the same trips.
  std::int64_t scored = 0;
  std::int64_t wins = 0;
  for (const auto& trip : review.trips) {
    if (!trip.isScored()) continue;
    ++scored;
    if (trip.realizedPnL() > 0) ++wins;
  }
  EXPECT_EQ(review.stats.scored, scored);
  EXPECT_EQ(review.stats.wins, wins);
  EXPECT_GT(scored, 60);

  // The habits the sample is shaped to show, and the habits only its made-up readings can
  // show: pool tapes (sandwiches, app tolls), failed tries, looks (where tokens were
  // seen), makers (linked sellers), lines, pulses and nights (drift).
  std::set<std::string> ids;
  for (const auto& insight : review.insights) ids.insert(insight.id);
  for (const char* id : {"solana.pricestop", "base.tilt", "base.bigsize", "base.cooldown", "sandwich", "apptoll",
                         "solana.tries", "source", "solana.sellers", "solana.line", "drift"}) {
    EXPECT_TRUE(ids.contains(id)) << id << " missing from " << ::testing::PrintToString(ids);
  }

  // The made-up readings reached the review's reports.
  ASSERT_TRUE(review.knownSellers);
  EXPECT_TRUE(std::any_of(review.knownSellers->wallets.begin(), review.knownSellers->wallets.end(),
                          [](const auto& wallet) { return wallet.address == Sample::kFunder; }));
  EXPECT_TRUE(std::any_of(review.trips.begin(), review.trips.end(), [](const RoundTrip& trip) { return trip.path; }));
  ASSERT_TRUE(review.book);
  EXPECT_FALSE(review.book->positions.empty());
  ASSERT_TRUE(review.ev);
  EXPECT_FALSE(review.ev->trades.empty());
  // The sample's year of market hours gives both families a regime now and stamps trips.
  EXPECT_TRUE(review.regimes.contains(MarketFamily::solana));
  EXPECT_TRUE(review.regimes.contains(MarketFamily::evm));
  EXPECT_TRUE(std::any_of(review.trips.begin(), review.trips.end(), [](const RoundTrip& trip) { return trip.regime; }));

  // The sample's execution card reads the same made-up book: its bets now are the book's,
  // and nothing is read for the planned buy.
  const auto card =
      made.reviewer->cardReads(review.trips.front().asset, 250, std::nullopt, review.trips, Sample::wallets(), clock_.now());
  ASSERT_TRUE(card.betsNow);
  EXPECT_EQ(card.betsNow, review.book->effectiveBets);
  EXPECT_FALSE(card.betsAfter);
  EXPECT_FALSE(card.exitImpact);
  expectNothingLeft();

  // Only the made-up market was asked, and only for token pairs.
  const auto asked = made.parts.market->asked();
  EXPECT_FALSE(asked.empty());
  for (const auto& url : asked) EXPECT_NE(url.find("/tokens/v1/"), std::string::npos) << url;
}

TEST_F(SampleReviewTest, ASyntheticTraderOf200TradesReviewsEndToEnd) {
  const auto sample =
      std::make_shared<const Sample>(Sample::synthetic(200, 0x5eed, 30, clock_.now(), Calendar::utc()));
  auto made = SampleReviewer::make(sample, std::nullopt, {}, clock_);
  const Review review = this->review(made);
  expectNothingLeft();

  const auto expected = tripsOf(*sample);
  std::set<std::string> want;
  std::set<std::string> got;
  for (const auto& trip : expected) want.insert(trip.id());
  for (const auto& trip : review.trips) got.insert(trip.id());
  EXPECT_EQ(got, want);
  EXPECT_GE(review.trips.size(), 190U);
  EXPECT_GT(review.stats.scored, 150);
}

TEST_F(SampleReviewTest, TheNextReviewFindsThePathsOfTheTapesWithoutTheKeptPathsTheyReplaced) {
  // A trip whose pool tape prices it holds the tape's path; the made-up path it was given
  // first is not kept for the next review, which gives it the tape's path again: the two
  // reviews find the same trips.
  const auto sample =
      std::make_shared<const Sample>(Sample::synthetic(200, 0x5eed, 30, clock_.now(), Calendar::utc()));
  auto made = SampleReviewer::make(sample, std::nullopt, {}, clock_);
  const Review first = this->review(made);
  const auto& source = dynamic_cast<const SampleSource&>(*made.parts.sources.standIn);
  const auto context = ReviewRunHelpers::contextTrips(first.trips);
  const auto kept = source.madeUpPaths(context);
  const auto whole = sample->paths(context);
  std::set<const PricePath*> held;
  std::size_t priced = 0;
  for (const auto& trip : first.trips) {
    held.insert(trip.path.get());
    if (const auto path = whole.find(trip.id()); trip.tape && trip.path && path != whole.end() && !(*trip.path == path->second))
      ++priced;
  }
  EXPECT_GT(priced, 20U) << "trips priced from their tapes";
  EXPECT_EQ(kept->size(), whole.size() - priced);
  for (const auto& [id, path] : *kept) EXPECT_TRUE(held.contains(path.get())) << id << ": kept, and read by no trip";

  const Review second = this->review(made);
  EXPECT_EQ(second.trips, first.trips);
  EXPECT_EQ(source.madeUpPaths(context), kept) << "nothing more to leave out";
  expectNothingLeft();
}

TEST_F(SampleReviewTest, AReferencePopulationGivesWalletsLikeTheTradersAndBlendedRules) {
  // A population of 100 rows in every age bucket and chain family, each fitting every rule
  // kind at code 5 over 40 trades.
  Population population{testpop::header(), {}};
  for (std::uint8_t bucket = 0; bucket < 4; ++bucket) {
    for (std::uint8_t family = 0; family < 3; ++family) {
      for (int i = 0; i < 100; ++i) {
        auto row = testpop::row(static_cast<float>(i % 7) * 0.1f, bucket, family, static_cast<std::uint8_t>(i % 9));
        for (auto& fit : row.fits) fit = Population::Fit{5, 2, static_cast<std::int8_t>(i % 2 ? 6 : 2), 40};
        population.rows.push_back(row);
      }
    }
  }
  test::TempDir elsewhere;
  const auto file = elsewhere.path() / "Population.qpop";
  const auto image = population.encoded();
  test::writeFileText(file, std::string(image.begin(), image.end()));
  before_ = treeOf(tree_.path());  // the review itself must write nothing

  const auto sample =
      std::make_shared<const Sample>(Sample::synthetic(200, 0x5eed, 30, clock_.now(), Calendar::utc()));
  auto made = SampleReviewer::make(sample, file, {}, clock_);
  const Review review = this->review(made);
  expectNothingLeft();
  ASSERT_TRUE(review.people);
  EXPECT_EQ(review.people->twins.count, 100);
  EXPECT_EQ(review.people->priors.size(), Population::kinds().size());
  // Every proposed rule of a kind with a code is blended; the rule book carries the blend.
  std::size_t coded = 0;
  for (const auto& insight : review.insights) {
    if (!insight.spec || !PopulationNeighbours::index(*insight.spec, 1)) continue;
    ++coded;
    EXPECT_TRUE(review.people->blends.contains(insight.id)) << insight.id;
  }
  EXPECT_GT(coded, 0u);
  EXPECT_EQ(review.people->blends.size(), coded);
  const RuleBook book(review, Calendar::utc());
  std::size_t blended = 0;
  for (const auto& rule : book.rules) {
    const auto found = review.people->blends.find(rule.id());
    EXPECT_EQ(rule.blend, found == review.people->blends.end() ? std::nullopt : std::optional<Blend>(found->second))
        << rule.id();
    if (rule.blend) ++blended;
  }
  EXPECT_GT(blended, 0u);

  // Another file that does not read, or none: no comparison.
  made.reviewer->compare(elsewhere.path() / "missing.qpop");
  EXPECT_FALSE(this->review(made).people);
  made.reviewer->compare(std::nullopt);
  EXPECT_FALSE(this->review(made).people);
}

TEST_F(SampleReviewTest, AFailingSampleWalletIsReportedUnreadAndTheOtherStillReviewed) {
  const auto sample = std::make_shared<const Sample>(todaysSample());
  auto made = SampleReviewer::make(sample, std::nullopt, {std::string(Sample::kBaseWallet)}, clock_);
  const Review review = this->review(made);
  expectNothingLeft();

  ASSERT_EQ(review.unread.size(), 1U);
  EXPECT_EQ(review.unread.front().address, Sample::kBaseWallet);
  EXPECT_FALSE(review.trips.empty());
  EXPECT_TRUE(std::all_of(review.trips.begin(), review.trips.end(),
                          [](const RoundTrip& trip) { return trip.asset.network == Network::solana(); }));
}

TEST_F(SampleReviewTest, AStoppedReviewEndsWithTheCancellationWhereverItIsStopped) {
  const auto sample = std::make_shared<const Sample>(todaysSample());
  const auto wallets = Sample::wallets();
  Reviewer::Request request;
  request.pathBudget = 90;
  request.now = clock_.now();
  const auto files = [this] { return test::listing(tree_.path()); };

  // Two runs that are not stopped: they give the whole review, start every lazily made
  // worker of the process, and time a run so the delays below fall inside one.
  std::chrono::steady_clock::duration shortest = std::chrono::hours(1);
  for (int i = 0; i < 2; ++i) {
    auto made = SampleReviewer::make(sample, std::nullopt, {}, clock_);
    const auto start = std::chrono::steady_clock::now();
    const Review review = made.reviewer->review(wallets, request);
    shortest = std::min(shortest, std::chrono::steady_clock::now() - start);
    EXPECT_EQ(review.trips.size(), todaysTrips().size());
  }

  struct Point {
    std::string name;
    int order{};  // stop at the nth report of the step of this order; 0: by time
    int nth{};
    std::optional<std::chrono::steady_clock::duration> after{};  // none with `order`; zero: before the call
  };
  using std::chrono::milliseconds;
  const std::vector<Point> points{
      {"before the call", 0, 0, std::chrono::steady_clock::duration::zero()},
      {"reading", 1, 1, std::nullopt},
      {"matching", 2, 1, std::nullopt},
      {"pricing", 4, 1, std::nullopt},
      {"context", 6, 1, std::nullopt},
      {"token ages", 7, 1, std::nullopt},
      {"paths", 8, 1, std::nullopt},
      {"market", 9, 1, std::nullopt},
      {"checking", 10, 1, std::nullopt},
      {"testing", 12, 1, std::nullopt},
      {"after 1 ms", 0, 0, milliseconds(1)},
      {"after 20 ms", 0, 0, milliseconds(20)},
      {"after a tenth of a run", 0, 0, shortest / 10},
      {"after a third of a run", 0, 0, shortest / 3},
      {"after half a run", 0, 0, shortest / 2},
  };
  for (const auto& point : points) {
    SCOPED_TRACE(point.name);
    auto made = SampleReviewer::make(sample, std::nullopt, {}, clock_);
    test::Stopper stopper(point.order, point.nth, files);
    const bool beforeTheCall = point.after && *point.after == std::chrono::steady_clock::duration::zero();
    if (beforeTheCall) stopper.stopNow();
    const auto threads = test::threadCount();

    bool cancelled = false;
    bool finishedFirst = false;
    std::string failure;
    std::thread running([&] {
      try {
        cancelled = test::endsCancelled(
            [&] { (void)made.reviewer->review(wallets, request, stopper.handler(), stopper.token()); });
        // A review came back: it is a fault unless no stop had come before it.
        if (!cancelled) finishedFirst = stopper.stopNow();
      } catch (const std::exception& error) {
        failure = error.what();
      }
    });
    if (point.after && !beforeTheCall) {
      std::this_thread::sleep_for(*point.after);
      stopper.stopNow();
    }
    running.join();

    ASSERT_TRUE(failure.empty()) << failure;
    if (finishedFirst) {
      // Only a stop by time may come too late, on a machine much faster than the timed runs.
      EXPECT_TRUE(point.after) << "the run never reached the point";
      continue;
    }
    EXPECT_TRUE(cancelled) << "a stopped review returned a review";
    EXPECT_LE(stopper.laterStepsAfter(), 1u) << "the run went on past the next step";
    EXPECT_EQ(test::threadCountSettled(threads), threads) << "a worker outlived the run";
    EXPECT_EQ(files(), stopper.filesAtStop()) << "a file was written after the stop";
  }
  expectNothingLeft();
}

}  // namespace
}  // namespace qx
