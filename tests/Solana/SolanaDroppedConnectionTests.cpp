// A node whose name resolves and whose port is open, but which cuts every connection it takes:
// the real reader, over the real HTTP client and the system's own waits, tells its read's
// progress of the first dropped connection at once and goes on trying; a name that does not
// resolve still fails the read at once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Records/SourceError.h"
#include "Solana/SolanaSource.h"
#include "support/ConnectionFixture.h"
#include "support/NetworkPath.h"

namespace qx {
namespace {
namespace solana_dropped_connection_tests {

using namespace std::chrono_literals;

const std::string kWallet = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";

/// A read of the wallet on its own thread, with what it reported and how it ended.
class Read {
 public:
  explicit Read(const SolanaSource& reader)
      : thread_([this, reader](std::stop_token stop) {
          std::string ended = "finished";
          try {
            reader.movements(kWallet, Network::solana(), std::nullopt,
                             [this](const SourceProgress& report) {
                               std::lock_guard lock(mutex_);
                               reports_.push_back(report);
                               changed_.notify_all();
                             },
                             stop);
          } catch (const TransportError& error) {
            ended = error.failure() == TransportFailure::cancelled ? "cancelled" : error.what();
          } catch (const std::exception& error) {
            ended = error.what();
          }
          std::lock_guard lock(mutex_);
          ended_ = ended;
          changed_.notify_all();
        }) {}

  /// The first trouble reported within `limit`; none when none came.
  std::optional<std::string> trouble(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, limit, [&] {
      for (const auto& report : reports_)
        if (report.kind == SourceProgress::Kind::retrying) found = report.trouble;
      return found.has_value() || ended_.has_value();
    });
    return found;
  }
  /// How the read ended, waiting up to `limit`; none while it goes on.
  std::optional<std::string> ended(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return ended_.has_value(); });
    return ended_;
  }
  bool reported(SourceProgress::Kind kind) {
    std::lock_guard lock(mutex_);
    for (const auto& report : reports_)
      if (report.kind == kind) return true;
    return false;
  }
  void stop() {
    thread_.request_stop();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SourceProgress> reports_;
  std::optional<std::string> ended_;
  std::jthread thread_;
};

TEST(SolanaDroppedConnection, TheFirstDroppedConnectionIsToldAtOnceWhileTheAttemptsGoOn) {
  struct Case {
    std::string scheme;
    std::string reason;  ///< what the client makes of the cut connection
  };
  for (const Case& c : {Case{"http", "The network connection was lost."},
                        Case{"https", "An SSL error has occurred and a secure connection to the server cannot be made."}}) {
    SCOPED_TRACE(c.scheme);
    test::ConnectionFixture node(test::ConnectionFixture::Manner::cuts);
    const SolanaSource reader(c.scheme + "://127.0.0.1:" + std::to_string(node.port()) + "/", std::nullopt,
                              HttpClient::make(), Sleeper::system());
    const auto started = std::chrono::steady_clock::now();
    Read read(reader);
    const auto trouble = read.trouble(15s);
    ASSERT_TRUE(trouble) << "nothing was told within 15 s: " << read.ended(0ms).value_or("the read goes on");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_EQ(*trouble, "127.0.0.1 dropped the connection: " + c.reason + " Vornacle keeps trying.");
    EXPECT_TRUE(read.reported(SourceProgress::Kind::listing));
    // The attempts go on behind it: the read has not failed, and the node is asked again.
    EXPECT_FALSE(read.ended(0ms)) << *read.ended(0ms);
    EXPECT_TRUE(node.waitFor([](const auto& received) { return received.size() >= 2; }, 10s))
        << node.connections() << " connections";
    EXPECT_FALSE(read.ended(0ms));
    read.stop();
    EXPECT_EQ(read.ended(0ms), "cancelled");
  }
}

TEST(SolanaDroppedConnection, ANameThatDoesNotResolveFailsTheReadAtOnce) {
  const test::NetworkPath online(true);
  const SolanaSource reader(std::string("https://node.invalid/"), std::nullopt, HttpClient::make(), Sleeper::system());
  const auto started = std::chrono::steady_clock::now();
  Read read(reader);
  const auto ended = read.ended(15s);
  ASSERT_TRUE(ended) << "the read still waits";
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "a lookup that failed is not tried again";
  EXPECT_NE(ended->find("can't connect to node.invalid"), std::string::npos) << *ended;
  EXPECT_FALSE(read.reported(SourceProgress::Kind::retrying));
  read.stop();
}

}  // namespace solana_dropped_connection_tests
}  // namespace
}  // namespace qx
