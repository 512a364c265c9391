/*
 * Drives SolanaSource against a scripted node and a temporary folder, and checks both the answers
 * and the requests it took to get them. A read lists signatures from the newest down to a stored
 * mark, fetches the transactions missing from the movements file, saves them, and then moves the
 * mark. The two files depend on that order: a mark ahead of the saved movements would hide
 * transactions from later reads. The first group of tests covers listing, fetching and catching
 * up; the second covers the files themselves, including damaged ones and failing writes.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Platform/SystemLogMemory.h"
#include "Records/SourceError.h"
#include "Solana/SolanaSource.h"
#include "SolanaTxBuilder.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace solana_history_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using test::address;
using test::FakeSleeper;
using test::FakeSolanaNode;
using test::FixtureReply;
using test::TempDir;

const std::string W = address(21);
const std::string Sender = address(22);

std::string sig(int i) { return "sig" + std::to_string(i); }

/// A receipt of `sol` from Sender at `time`.
json receipt(double time, double sol = 0.5) {
  // Amounts are in lamports, 1e9 to one SOL, and the sender also pays a 5000 lamport fee. With 0.5
  // SOL the sender drops from 10e9 to 9,499,995,000 and W rises from 1e9 to 1.5e9.
  test::TxBuilder tx(time);
  tx.key(Sender, 10e9, 10e9 - sol * 1e9 - 5000, true);
  tx.key(W, 1e9, 1e9 + sol * 1e9);
  tx.transfer(Sender, W, sol * 1e9);
  return tx.json();
}

// An absent file gives nullopt, while malformed JSON throws, so a test that expects a readable
// file fails loudly on a damaged one.
std::optional<json> fileJSON(const std::filesystem::path& path) {
  auto bytes = AtomicFile::read(path);
  if (!bytes) return std::nullopt;
  return json::parse(*bytes);
}

// The surroundings of one test. Readers made from the same History share its node and folder, so a
// second reader finds what the first one saved.
struct History {
  FakeSolanaNode node;
  FakeSleeper sleeper;
  TempDir dir;

  SolanaSource reader(bool isPublic = false, bool cached = true) {
    std::optional<std::filesystem::path> folder;
    if (cached) folder = dir.path() / "solana-v3";
    // Without an endpoint of its own the reader falls back to the public one, and the last
    // argument puts the fake node in that place.
    if (isPublic) return SolanaSource(std::nullopt, folder, HttpClient::make(), sleeper, node.url());
    return SolanaSource(node.url(), folder, HttpClient::make(), sleeper);
  }
  std::filesystem::path cachePath() const { return dir.path() / "solana-v3" / (W + ".json"); }
  std::filesystem::path markPath() const { return dir.path() / "solana-v3" / (W + ".mark.json"); }

  /// `count` successful transactions, newest first, with times counting down from 1,700,000,000.
  void history(int count, bool withTransactions = true) {
    // The highest index is the newest. For a count of 50, sig(49) is at 1,700,000,000 and sig(0)
    // is 49 seconds earlier. Tests that fill the cache with placeholders pass false, as their
    // transactions need no receipts.
    std::vector<json> entries;
    for (int i = count - 1; i >= 0; --i) {
      entries.push_back(FakeSolanaNode::entry(sig(i), 1700000000.0 - (count - 1 - i)));
      if (withTransactions) node.setTransaction(sig(i), receipt(1700000000.0 - (count - 1 - i)));
    }
    node.setSignatures(W, std::move(entries));
  }
  /// Placeholders for every signature, as if an earlier read had fetched them.
  void cacheAll(SolanaSource& reader, int count) {
    std::map<std::string, Movement> table;
    for (int i = 0; i < count; ++i) {
      // No time or deltas are set. Such an entry is enough to stop a fetch, but it is left out of
      // the movements a read returns.
      Movement m;
      m.network = Network::solana();
      m.txID = sig(i);
      m.wallet = W;
      table[sig(i)] = m;
    }
    reader.writeCache(W, table);
  }
};

TEST(SolanaHistory, EmptyWalletWritesNothing) {
  History h;
  auto result = h.reader().movements(W, Network::solana(), std::nullopt, {});
  EXPECT_TRUE(result.movements.empty());
  EXPECT_FALSE(result.newest);
  EXPECT_FALSE(result.truncated);
  EXPECT_EQ(h.node.count("getTransaction"), 0u);
  // With no newest signature there is nothing a mark could point to, so none is written.
  EXPECT_FALSE(std::filesystem::exists(h.markPath()));
}

TEST(SolanaHistory, ReadsOnceThenOnlyWhatIsNew) {
  History h;
  h.node.setSignatures(W, {FakeSolanaNode::entry("failedHead", 1700000300, true), FakeSolanaNode::entry("b", 1700000200),
                           FakeSolanaNode::entry("a", 1700000100)});
  h.node.setTransaction("a", receipt(1700000100));
  h.node.setTransaction("b", receipt(1700000200, 2));
  auto reader = h.reader();
  std::vector<SourceProgress> progress;
  auto result = reader.movements(W, Network::solana(), std::nullopt, [&](const SourceProgress& p) { progress.push_back(p); });
  ASSERT_EQ(result.movements.size(), 2u);
  // The newest signature is the head of the listing even when that transaction failed. Otherwise
  // the next read would list the failed entry again.
  EXPECT_EQ(result.newest, "failedHead");
  EXPECT_EQ(h.node.count("getTransaction"), 2u);  // the failed head is never fetched
  EXPECT_EQ(progress, (std::vector<SourceProgress>{SourceProgress::listing(), SourceProgress::fetching(0, 2)}));
  EXPECT_EQ(fileJSON(h.markPath()), (json{{"newest", "failedHead"}, {"truncated", false}}));

  // The movements file: one member per signature; times count from 2001.
  auto cache = fileJSON(h.cachePath());
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->size(), 2u);
  // The offset between the two epochs is 978,307,200 seconds, so 1,700,000,100 is stored as
  // 721,792,900.
  EXPECT_DOUBLE_EQ((*cache)["a"]["time"].get<double>(), 1700000100 - 978307200.0);
  EXPECT_EQ((*cache)["a"]["network"], "solana");
  EXPECT_EQ((*cache)["a"]["deltas"]["native"], 0.5);

  // Nothing new: one listing request, nothing fetched, the same answer.
  h.node.server().clearRequests();
  auto again = reader.movements(W, Network::solana(), std::nullopt, {});
  // The counts run on from the first read: still 2 fetches means that none were added, and 2
  // listings means one for each read.
  EXPECT_EQ(h.node.count("getTransaction"), 2u);
  EXPECT_EQ(h.node.count("getSignaturesForAddress"), 2u);
  EXPECT_EQ(again.movements.size(), 2u);
  EXPECT_EQ(again.newest, "failedHead");
  // A result with no older unread entries has nothing to catch up on, so it comes back with the
  // same movements and newest signature.
  auto caught = reader.catchUp(again, W, Network::solana());
  EXPECT_EQ(caught.movements, again.movements);
  EXPECT_EQ(caught.newest, again.newest);

  // A new transaction on top: only it is fetched.
  h.node.setSignatures(W, {FakeSolanaNode::entry("c", 1700000400), FakeSolanaNode::entry("failedHead", 1700000300, true)});
  h.node.setTransaction("c", receipt(1700000400));
  auto third = reader.movements(W, Network::solana(), std::nullopt, {});
  // The new listing does not name "a" or "b" at all; both come from the movements file and join
  // the fetched "c".
  EXPECT_EQ(third.movements.size(), 3u);
  EXPECT_EQ(third.newest, "c");
  EXPECT_EQ(h.node.calls("getTransaction").back()[0], "c");
}

TEST(SolanaHistory, PageOfExactlyAThousandAsksOnceMore) {
  History h;
  // The page is exactly as long as the limit, so its length alone cannot tell whether more
  // follows. The reader must ask again from the last signature, and the empty second page proves
  // the end was reached.
  h.history(1000, false);
  auto reader = h.reader();
  h.cacheAll(reader, 1000);
  auto result = reader.movements(W, Network::solana(), std::nullopt, {});
  auto calls = h.node.calls("getSignaturesForAddress");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0][1], (json{{"limit", 1000}}));
  EXPECT_EQ(calls[1][1], (json{{"limit", 1000}, {"before", sig(0)}}));
  EXPECT_FALSE(result.truncated);
  EXPECT_TRUE(result.movements.empty());  // placeholders carry no value
  EXPECT_EQ(h.node.count("getTransaction"), 0u);
}

TEST(SolanaHistory, PublicCapCutsTheListingAndLaterReadsKeepSayingSo) {
  History h;
  h.history(3500, false);
  auto reader = h.reader(true);
  h.cacheAll(reader, 3500);
  auto result = reader.movements(W, Network::solana(), std::nullopt, {});
  // Three pages of 1000 are read and the oldest 500 entries are left out, which is what makes the
  // result truncated.
  EXPECT_EQ(h.node.count("getSignaturesForAddress"), 3u);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(fileJSON(h.markPath()), (json{{"newest", sig(3499)}, {"truncated", true}}));

  auto entries = std::vector<json>{FakeSolanaNode::entry("new", 1700000001), FakeSolanaNode::entry(sig(3499), 1700000000)};
  h.node.setSignatures(W, entries);
  h.node.setTransaction("new", receipt(1700000001));
  auto later = reader.movements(W, Network::solana(), std::nullopt, {});
  // This listing is short and complete in itself, but the gap below the old mark is still there.
  // The flag is therefore carried over from the mark file instead of being worked out from the
  // latest listing alone.
  EXPECT_TRUE(later.truncated);
  // Only "new" counts here, because the cached placeholders carry no value.
  EXPECT_EQ(later.movements.size(), 1u);
  EXPECT_EQ(fileJSON(h.markPath()), (json{{"newest", "new"}, {"truncated", true}}));
}

TEST(SolanaHistory, FirstLookLeavesOlderHistoryForTheCatchUp) {
  History h;
  h.history(50);
  // Two older entries without a block time count as older unread too.
  h.node.setSignatures(W, [&] {
    std::vector<json> entries;
    // Indexes 0 and 1 get no block time; the others keep the times that history() gave them.
    for (int i = 49; i >= 0; --i) entries.push_back(FakeSolanaNode::entry(sig(i), i < 2 ? std::nullopt : std::optional<double>(1700000000.0 - (49 - i))));
    return entries;
  }());
  auto reader = h.reader(true);
  const Date since = 1700000000.0 - 19;  // the 20 newest lie at or after it
  auto look = reader.movements(W, Network::solana(), since, {});
  EXPECT_EQ(look.movements.size(), 20u);
  // sig(49) down to sig(30) fall within the 19 seconds, which makes 20. The 30 left are 28 with
  // earlier times and 2 with none.
  EXPECT_EQ(look.olderUnread, 30);
  EXPECT_EQ(h.node.count("getTransaction"), 20u);
  EXPECT_EQ(h.node.count("getTokenAccountsByOwner"), 0u);
  for (const auto& m : look.movements) EXPECT_GE(m.time, since);
  // A mark written now would make the next listing stop at the newest signature, and the 30 older
  // entries would never be reached.
  EXPECT_FALSE(std::filesystem::exists(h.markPath()));

  auto caught = reader.catchUp(look, W, Network::solana());
  EXPECT_EQ(caught.olderUnread, 0);
  EXPECT_EQ(caught.movements.size(), 50u);
  // The catch-up adds 30 requests to the first 20, so nothing from the first look is fetched
  // twice.
  EXPECT_EQ(h.node.count("getTransaction"), 50u);
  EXPECT_TRUE(std::filesystem::exists(h.markPath()));

  // Everything older is cached now: a first look returns it all.
  auto next = reader.movements(W, Network::solana(), since, {});
  EXPECT_EQ(next.olderUnread, 0);
  EXPECT_EQ(next.movements.size(), 50u);
}

// Builds one entry in the parsed JSON form of a token account, where the mint and the balance sit
// under data.parsed.info.
json tokenAccount(const std::string& address, const std::string& mint) {
  return {{"pubkey", address},
          {"account", {{"lamports", 2039280}, {"data", {{"parsed", {{"info", {{"mint", mint}, {"tokenAmount", {{"uiAmountString", "10"}}}}}}}}}}}};
}

TEST(SolanaHistory, StablecoinTokenAccountsAreListedAndMarked) {
  History h;
  const std::string usdcAccount = address(30, false);
  const std::string otherAccount = address(31, false);
  h.node.setSignatures(W, {FakeSolanaNode::entry("w1", 1700000100)});
  h.node.setTransaction("w1", receipt(1700000100));
  h.node.setTokenAccounts(W, std::string(SolanaSource::tokenProgram),
                          {tokenAccount(usdcAccount, test::kSolanaUSDC), tokenAccount(otherAccount, address(32, false))});
  h.node.setSignatures(usdcAccount, {FakeSolanaNode::entry("u2", 1700000050), FakeSolanaNode::entry("u1", 1700000040)});
  h.node.setSignatures(otherAccount, {FakeSolanaNode::entry("n1", 1700000030)});
  h.node.setTransaction("u2", receipt(1700000050));
  h.node.setTransaction("u1", receipt(1700000040));
  h.node.setTransaction("n1", receipt(1700000030));
  auto reader = h.reader();
  auto result = reader.movements(W, Network::solana(), std::nullopt, {});
  EXPECT_EQ(result.movements.size(), 3u);
  // The result's newest value joins the wallet's head and the account's head, so activity on
  // either one changes it.
  EXPECT_EQ(result.newest, "w1|u2");
  EXPECT_EQ(h.node.count("getTokenAccountsByOwner"), 2u);  // both token programs
  for (const auto& call : h.node.calls("getTransaction")) EXPECT_NE(call[0], "n1");
  EXPECT_EQ(fileJSON(h.markPath()), (json{{"newest", "w1"}, {"truncated", false}, {"accounts", {{usdcAccount, "u2"}}}}));
  EXPECT_EQ(reader.newest(W, Network::solana()), "w1|u2");
  // A reader without a folder has no mark to tell it which token accounts to look at, so its
  // answer covers the wallet's own head alone.
  EXPECT_EQ(h.reader(false, false).newest(W, Network::solana()), "w1");

  // A new signature on the account that the node cannot give yet: the account's mark stays.
  h.node.setSignatures(usdcAccount, {FakeSolanaNode::entry("u3", 1700000060), FakeSolanaNode::entry("u2", 1700000050)});
  auto second = reader.movements(W, Network::solana(), std::nullopt, {});
  EXPECT_EQ(second.newest, "w1|u2");
  EXPECT_EQ((*fileJSON(h.markPath()))["accounts"][usdcAccount], "u2");
  EXPECT_EQ(h.node.calls("getSignaturesForAddress").back()[1], (json{{"limit", 1000}, {"until", "u2"}}));
  EXPECT_EQ(reader.newest(W, Network::solana()), "w1|u3");  // the live head differs: something is new

  h.node.setTransaction("u3", receipt(1700000060));
  auto third = reader.movements(W, Network::solana(), std::nullopt, {});
  EXPECT_EQ(third.newest, "w1|u3");
  // Once "u3" is read, the stored and live values agree again, which is how a caller can tell that
  // nothing is new.
  EXPECT_EQ(third.newest, reader.newest(W, Network::solana()));
}

TEST(SolanaHistory, ProgressAndCacheSavesEveryFifty) {
  History h;
  h.history(95);
  auto reader = h.reader();
  std::vector<std::int64_t> reports;
  std::optional<std::size_t> cachedAtSixty;
  auto result = reader.movements(W, Network::solana(), std::nullopt, [&](const SourceProgress& p) {
    if (p.kind != SourceProgress::Kind::fetching) return;
    EXPECT_EQ(p.of, 95);
    reports.push_back(p.done);
    // Looks at the file from inside the callback. At 60 done it holds the 50 entries of the last
    // periodic save, not the 10 fetched since.
    if (p.done == 60) cachedAtSixty = fileJSON(h.cachePath()).value_or(json::object()).size();
  });
  EXPECT_EQ(reports, (std::vector<std::int64_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
  EXPECT_EQ(cachedAtSixty, 50u);
  EXPECT_EQ(result.movements.size(), 95u);
  // The last 45 entries do not fill another batch of 50, so a closing save has to write them.
  EXPECT_EQ(fileJSON(h.cachePath())->size(), 95u);
}

TEST(SolanaHistory, FailedFetchSavesWhatWasReadAndWritesNoMark) {
  History h;
  h.history(130);
  h.node.override("getTransaction", [&](const json& params) {
    // With 130 entries the newest is sig(129), so sig(9) is number 129 - 9 + 1 = 121 and 120
    // fetches succeed before it.
    if (params[0] == sig(9)) return FixtureReply::json("no", 403);  // the 121st newest
    return FixtureReply::json(FakeSolanaNode::resultBody(receipt(1700000000)));
  });
  auto reader = h.reader(true);
  try {
    reader.movements(W, Network::solana(), std::nullopt, {});
    ADD_FAILURE() << "the read should fail";
  } catch (const SourceError& error) {
    EXPECT_EQ(error.kind(), SourceError::Case::keyRefused);
  }
  // Periodic saves alone would leave 100 entries here. The other 20 are on disk because the
  // failing read saves what it has before it throws.
  EXPECT_EQ(fileJSON(h.cachePath())->size(), 120u);
  // Without a mark the next read lists from the top again, and the saved entries keep it from
  // fetching those 120 a second time.
  EXPECT_FALSE(std::filesystem::exists(h.markPath()));

  h.node.override("getTransaction", [&](const json&) { return FixtureReply::json(FakeSolanaNode::resultBody(receipt(1700000000))); });
  auto result = reader.movements(W, Network::solana(), std::nullopt, {});
  EXPECT_EQ(result.movements.size(), 130u);
  // 121 requests by the failed read, then only the 10 it left.
  EXPECT_EQ(h.node.count("getTransaction"), 121u + 10u);
}

TEST(SolanaHistory, BrokenListingPagesNeverPassForTheStartOfTheHistory) {
  History h;
  h.history(1500, false);
  auto reader = h.reader();
  h.cacheAll(reader, 1500);
  int listing = 0;
  h.node.override("getSignaturesForAddress", [&](const json& params) {
    if (++listing == 1) {
      json page = json::array();
      // Indexes 1499 down to 500 make exactly 1000 entries, a full page, so the reader has to ask
      // for a second one.
      for (int i = 1499; i >= 500; --i) page.push_back(FakeSolanaNode::entry(sig(i), 1));
      return FixtureReply::json(FakeSolanaNode::resultBody(page));
    }
    (void)params;
    // An object where a list belongs must raise an error. Read as an empty page it would look like
    // the end of the history, and a mark would then hide the 500 entries still unlisted.
    return FixtureReply::json(FakeSolanaNode::resultBody({{"oops", true}}));
  });
  try {
    reader.movements(W, Network::solana(), std::nullopt, {});
    ADD_FAILURE() << "the read should fail";
  } catch (const SourceError& error) {
    EXPECT_EQ(error.detail(), "can't read the response to getSignaturesForAddress");
  }
  EXPECT_FALSE(std::filesystem::exists(h.markPath()));

  // A full page whose last entry has no signature ends the listing, cut short.
  listing = 0;
  h.node.override("getSignaturesForAddress", [&](const json&) {
    ++listing;
    json page = json::array();
    for (int i = 1499; i > 500; --i) page.push_back(FakeSolanaNode::entry(sig(i), 1));
    // This entry brings the page to 1000, so more may follow, but it offers no signature to
    // continue from. The listing ends after one request and says it is truncated.
    page.push_back(json{{"blockTime", 1}});
    return FixtureReply::json(FakeSolanaNode::resultBody(page));
  });
  auto result = reader.movements(W, Network::solana(), std::nullopt, {});
  EXPECT_EQ(listing, 1);
  EXPECT_TRUE(result.truncated);
}

TEST(SolanaHistory, AListingWhoseCursorDoesNotMoveEndsCutShort) {
  // A node that ignores "before" answers every page with the first one again. With only
  // failed entries nothing is listed, so the listing cap never ends the loop.
  for (int succeeded : {0, 3}) {
    History h;
    int listing = 0;
    h.node.override("getSignaturesForAddress", [&](const json&) {
      json page = json::array();
      if (++listing > 20) return FixtureReply::json(FakeSolanaNode::resultBody(page));  // keeps a broken read finite
      // The third argument marks an entry as failed. With 3 succeeded, only sig(0) to sig(2) are
      // worth fetching; with 0, none are.
      for (int i = 999; i >= 0; --i) page.push_back(FakeSolanaNode::entry(sig(i), 1700000000.0 - (999 - i), i >= succeeded));
      return FixtureReply::json(FakeSolanaNode::resultBody(page));
    });
    h.node.override("getTransaction", [](const json&) { return FixtureReply::json(FakeSolanaNode::resultBody(receipt(1700000000))); });
    auto result = h.reader().movements(W, Network::solana(), std::nullopt, {});
    // The second page ends on the same signature as the first, so the cursor has not moved and
    // asking again could not help.
    EXPECT_EQ(listing, 2) << succeeded;
    EXPECT_TRUE(result.truncated) << succeeded;
    // The repeated page lists nothing twice.
    EXPECT_EQ(h.node.count("getTransaction"), static_cast<std::size_t>(succeeded));
    EXPECT_EQ(result.movements.size(), static_cast<std::size_t>(succeeded));
  }
}

TEST(SolanaHistory, ThrottlingNarrowsTheFetchWidth) {
  // Runs one read of 40 transactions and returns the number of requests in flight as each one
  // arrived, together with the reader's count of throttled answers.
  auto run = [](bool throttle) {
    History h;
    h.history(40);
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<std::string> seen;
    int inFlight = 0;
    std::vector<int> observed;
    h.node.override("getTransaction", [&](const json& params) {
      const std::string s = params[0];
      bool first;
      std::unique_lock lock(mutex);
      first = seen.insert(s).second;
      observed.push_back(++inFlight);
      arrived.notify_all();
      if (throttle) {
        // The lock is released during the pause so that an overlapping request can arrive and be
        // counted. Holding it would make the width look like 1 whatever the reader did.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        lock.lock();
      } else {
        // Hold each answer until the pool's full width is in flight (or it plainly never
        // will be), so a busy machine cannot hide the width.
        arrived.wait_for(lock, std::chrono::milliseconds(500), [&] { return inFlight >= 4; });
      }
      --inFlight;
      lock.unlock();
      // Only the first request for a signature is refused and its retry succeeds, so 40
      // transactions give exactly 40 throttled answers.
      if (throttle && first) return FixtureReply::json("{}", 429);
      return FixtureReply::json(FakeSolanaNode::resultBody(receipt(1700000000)));
    });
    auto reader = h.reader();
    auto result = reader.movements(W, Network::solana(), std::nullopt, {});
    EXPECT_EQ(result.movements.size(), 40u);
    return std::make_pair(observed, reader.throttled());
  };
  auto [quiet, quietCount] = run(false);
  EXPECT_EQ(quietCount, 0);
  EXPECT_EQ(*std::max_element(quiet.begin(), quiet.end()), 4);

  auto [throttled, count] = run(true);
  EXPECT_EQ(count, 40);
  // Once the first fetches came back throttled, the pool runs one fetch at a time.
  std::vector<int> tail(throttled.end() - 30, throttled.end());
  EXPECT_EQ(*std::max_element(tail.begin(), tail.end()), 1);
}

TEST(SolanaHistory, ReReadsPlainTransfersWhosePeersWereNeverRead) {
  History h;
  h.node.setSignatures(W, {FakeSolanaNode::entry("t", 1700000000), FakeSolanaNode::entry("small", 1699999999)});
  auto reader = h.reader();
  Movement old;
  old.network = Network::solana();
  old.txID = "t";
  old.wallet = W;
  // An outgoing amount with peersRead unset looks like an entry saved before peers were read,
  // which makes it due for another fetch.
  old.deltas = {{"native", -0.5}};
  Movement small = old;
  small.txID = "small";
  // The same kind of entry with a tiny amount is not worth a request and stays as it is.
  small.deltas = {{"native", -0.001}};
  reader.writeCache(W, {{"t", old}, {"small", small}});
  h.node.setTransaction("t", receipt(1700000000));
  auto result = reader.movements(W, Network::solana(), std::nullopt, {});
  ASSERT_EQ(h.node.count("getTransaction"), 1u);
  EXPECT_EQ(h.node.calls("getTransaction")[0][0], "t");
  // The flag is saved with the entry, so the repeat fetch happens once and the read after it makes
  // no request.
  EXPECT_EQ(reader.readCache(W).at("t").peersRead, true);
  reader.movements(W, Network::solana(), std::nullopt, {});
  EXPECT_EQ(h.node.count("getTransaction"), 1u);
}

TEST(SolanaHistory, WithoutACacheFolderEveryReadFetchesEverything) {
  History h;
  h.history(3);
  auto reader = h.reader(false, false);
  reader.movements(W, Network::solana(), std::nullopt, {});
  reader.movements(W, Network::solana(), std::nullopt, {});
  // Neither movements nor a mark outlive a read here, so both reads fetch all 3 transactions.
  EXPECT_EQ(h.node.count("getTransaction"), 6u);
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "solana-v3"));
}

// ---- The cache files ---------------------------------------------------------------------

TEST(SolanaCache, OnlyAddressesNameFiles) {
  History h;
  auto reader = h.reader();
  EXPECT_EQ(reader.cacheFile(W), h.dir.path() / "solana-v3" / (W + ".json"));
  EXPECT_EQ(reader.markFile(W), h.dir.path() / "solana-v3" / (W + ".mark.json"));
  // The wallet string becomes part of a path, so anything that is not a Solana address gets no
  // file name. That covers relative and absolute paths, a valid address with more text after it,
  // and a 0x address from another chain.
  for (std::string bad : std::vector<std::string>{"", "../../etc/passwd", "abc", "/tmp/x", W + "/..", "0x52908400098527886E0F7030069857D2E4169EE7"}) {
    EXPECT_FALSE(reader.cacheFile(bad)) << bad;
    // The write is dropped without an error, and the check after the loop shows that not even the
    // folder was created.
    reader.writeCache(bad, {{"s", Movement{}}});
  }
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "solana-v3"));
  EXPECT_FALSE(h.reader(false, false).cacheFile(W));
}

TEST(SolanaCache, WritersMergeUnderTheLock) {
  History h;
  // Two readers on one folder stand for two processes that share the files.
  auto app = h.reader();
  auto satellite = h.reader();
  Movement a;
  a.network = Network::solana();
  a.txID = "a";
  a.wallet = W;
  Movement b = a;
  b.txID = "b";
  app.writeCache(W, {{"a", a}});
  // The second writer passes only "b", yet "a" survives, because a write merges its table into
  // what the file holds at that moment.
  satellite.writeCache(W, {{"b", b}});
  auto table = app.readCache(W);
  EXPECT_EQ(table.size(), 2u);

  // An entry this process only read does not overwrite another's fresher copy.
  Movement fresher = a;
  fresher.peersRead = true;
  satellite.writeCache(W, {{"a", fresher}});
  // Names in this set were only read by the writer. They yield to a copy already in the file,
  // whereas a plain write of the same entry replaces it, as the last write here shows.
  std::set<std::string> keep{"a"};
  app.writeCache(W, {{"a", a}}, &keep);
  EXPECT_EQ(app.readCache(W).at("a").peersRead, true);
  app.writeCache(W, {{"a", a}});
  EXPECT_FALSE(app.readCache(W).at("a").peersRead);
  EXPECT_TRUE(std::filesystem::exists(h.dir.path() / "solana-v3" / (W + ".lock")));
}

TEST(SolanaCache, UnreadableFilesCountAsAbsentAndAreReplaced) {
  History h;
  h.history(2);
  std::filesystem::create_directories(h.dir.path() / "solana-v3");
  { std::ofstream(h.cachePath()) << "{not json"; }
  { std::ofstream(h.markPath()) << R"({"newest":"x"})"; }
  auto reader = h.reader();
  EXPECT_TRUE(reader.readCache(W).empty());
  EXPECT_FALSE(reader.readMark(W));
  reader.movements(W, Network::solana(), std::nullopt, {});
  EXPECT_EQ(fileJSON(h.cachePath())->size(), 2u);
  EXPECT_EQ(reader.readMark(W), (SolanaSource::Mark{sig(1), false, std::nullopt}));

  // A mark with extra keys still reads; its accounts are optional.
  { std::ofstream(h.markPath()) << R"({"newest":"x","truncated":true,"accounts":{"A":"s1","B":""},"extra":1})"; }
  // An empty string is a valid account mark and is kept as it stands; fingerprint() skips it when
  // joining.
  EXPECT_EQ(reader.readMark(W), (SolanaSource::Mark{"x", true, std::map<std::string, std::string>{{"A", "s1"}, {"B", ""}}}));
}

TEST(SolanaCache, AnEntryThatDoesNotDecodeCostsOnlyItself) {
  History h;
  h.history(3);
  auto reader = h.reader();
  reader.movements(W, Network::solana(), std::nullopt, {});
  ASSERT_EQ(reader.readMark(W)->newest, sig(2));

  // One damaged entry, and one of a signature the node no longer gives.
  json file = *fileJSON(h.cachePath());
  // Text where a number belongs makes this single entry undecodable, while the file as a whole is
  // still valid JSON.
  file[sig(0)]["fee"] = "lots";
  file["stray"] = {{"written", "by a newer build"}};
  { std::ofstream(h.cachePath()) << file.dump(); }
  EXPECT_EQ(reader.readCache(W).size(), 2u);

  // The mark still stands, so the listing stops at once: the damaged entry is fetched
  // again by its name, and what cannot be read again stays in the file as it was.
  auto result = reader.movements(W, Network::solana(), std::nullopt, {});
  EXPECT_EQ(result.movements.size(), 3u);
  EXPECT_EQ(h.node.count("getSignaturesForAddress"), 2u);
  // The two extra requests are for sig(0) and "stray". The node knows only the first, so "stray"
  // yields no movement but keeps its place in the file.
  EXPECT_EQ(h.node.count("getTransaction"), 3u + 2u);
  auto after = *fileJSON(h.cachePath());
  EXPECT_EQ(after.size(), 4u);
  EXPECT_EQ(after["stray"], file["stray"]);
  EXPECT_EQ(reader.readCache(W).size(), 3u);

  // A movements file that does not read at all takes the mark with it: the next read lists
  // the whole history again rather than only what is newer than the mark.
  { std::ofstream(h.cachePath()) << "{not json"; }
  auto again = reader.movements(W, Network::solana(), std::nullopt, {});
  EXPECT_EQ(again.movements.size(), 3u);
  EXPECT_EQ(fileJSON(h.cachePath())->size(), 3u);
  // The mark is written again after the full listing, on the same newest signature as before.
  EXPECT_EQ(reader.readMark(W)->newest, sig(2));
}

/// Files written while this lives may grow to `bytes` only, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignoring it makes
    // the write fail with an error that the code under test can handle.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
    // the soft one again without extra rights.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // The limit is restored before the handler, so the signal cannot end the process while the small
  // limit is still in force. Both settings belong to the whole process, so the object should live
  // only around the write being tested.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  // A copy would restore the limit and the handler at its own end, while the original still relies
  // on them.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(SolanaCache, TheMarkMovesOnlyAfterTheCacheIsOnDisk) {
  History h;
  h.node.setSignatures(W, {FakeSolanaNode::entry("a", 1700000100)});
  h.node.setTransaction("a", receipt(1700000100));
  auto reader = h.reader();
  reader.movements(W, Network::solana(), std::nullopt, {});
  ASSERT_EQ(reader.readMark(W)->newest, "a");

  h.node.setSignatures(W, {FakeSolanaNode::entry("b", 1700000200), FakeSolanaNode::entry("a", 1700000100)});
  h.node.setTransaction("b", receipt(1700000200));
  const auto sizeBefore = std::filesystem::file_size(h.cachePath());
  SourceResult full;
  {
    // Room for a mark, not for the movements.
    FileSizeLimit disk(128);
    full = reader.movements(W, Network::solana(), std::nullopt, {});
  }
  EXPECT_EQ(full.movements.size(), 2u);  // the read itself still answers
  // The unchanged size shows that a failed save leaves the earlier file whole instead of cutting
  // it short.
  EXPECT_EQ(std::filesystem::file_size(h.cachePath()), sizeBefore);
  // A mark fits within 128 bytes, so it stays at "a" because the reader held it back, not for lack
  // of room. Moved to "b", it would hide a transaction that was never saved.
  EXPECT_EQ(reader.readMark(W)->newest, "a");

  // With room again, the next read lists "b" once more and keeps it.
  auto later = reader.movements(W, Network::solana(), std::nullopt, {});
  EXPECT_EQ(later.movements.size(), 2u);
  // One fetch for "a" and two for "b", whose first copy was never saved.
  EXPECT_EQ(h.node.count("getTransaction"), 3u);
  EXPECT_EQ(reader.readCache(W).size(), 2u);
  EXPECT_EQ(reader.readMark(W)->newest, "b");
}

TEST(SolanaCache, AFailingWriteIsLoggedOnceAStreakAndAFailedMarkIsToldToo) {
  SystemLogMemory log;
  SystemLogCapture capture(log);
  History h;
  auto reader = h.reader();
  // Counts the error lines in this category that begin with the given text, so the rest of the
  // message, such as the system's reason, does not matter.
  auto lines = [&](std::string_view start) {
    std::size_t count = 0;
    for (const auto& line : log.lines())
      if (line.category == "solana" && line.level == LogLevel::error && line.message.starts_with(start)) ++count;
    return count;
  };
  const std::map<std::string, Movement> table{{"a", Movement{}}};
  // The first write also creates the folder, which the steps below need, as create_directory makes
  // only the last level of a path.
  ASSERT_TRUE(reader.writeCache(W, table));

  // A folder where the file goes fails every write, even one made as root.
  std::filesystem::remove(h.cachePath());
  std::filesystem::create_directory(h.cachePath());
  for (int save = 0; save < 3; ++save) EXPECT_FALSE(reader.writeCache(W, table));
  // Three failures in a row give one line. A successful write ends the streak, so the next failure
  // is logged again.
  EXPECT_EQ(lines("Solana read cache not written: "), 1u);
  std::filesystem::remove(h.cachePath());
  EXPECT_TRUE(reader.writeCache(W, table));
  // Failing again after a write that worked is a streak of its own.
  std::filesystem::remove(h.cachePath());
  std::filesystem::create_directory(h.cachePath());
  EXPECT_FALSE(reader.writeCache(W, table));
  EXPECT_EQ(lines("Solana read cache not written: "), 2u);

  std::filesystem::create_directory(h.markPath());
  EXPECT_FALSE(reader.writeMark(W, "a", false, std::nullopt));
  EXPECT_FALSE(reader.writeMark(W, "a", false, std::nullopt));
  EXPECT_EQ(lines("Solana read cache mark not written: "), 1u);
  std::filesystem::remove(h.markPath());
  EXPECT_TRUE(reader.writeMark(W, "a", false, std::nullopt));
  EXPECT_EQ(reader.readMark(W)->newest, "a");
  // Its folder taken away under the read: the mark is not written into a new one.
  std::filesystem::remove_all(h.dir.path() / "solana-v3");
  EXPECT_FALSE(reader.writeMark(W, "a", false, std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "solana-v3"));
  // The successful mark write above ended the earlier streak, so this failure adds a second line.
  EXPECT_EQ(lines("Solana read cache mark not written: "), 2u);
}

TEST(SolanaCache, FingerprintAndSelection) {
  // Account heads follow the wallet's in order of account name, not the order given here, and an
  // account with an empty head adds nothing.
  EXPECT_EQ(SolanaSource::fingerprint(std::string("s0"), {{"B", "s2"}, {"A", "s1"}, {"C", ""}}), "s0|s1|s2");
  EXPECT_EQ(SolanaSource::fingerprint(std::string("s0"), {}), "s0");
  // Without a wallet head there is no value at all, even though an account has one.
  EXPECT_FALSE(SolanaSource::fingerprint(std::nullopt, {{"A", "s1"}}));

  std::vector<SolanaSource::Listed> listed{{"d", 400.0}, {"c", 300.0}, {"b", std::nullopt}, {"a", 100.0}};
  // The second value counts entries left for later. Without a start date nothing is left: "c" is
  // cached and the rest are fetched, including "b" with no time.
  EXPECT_EQ(SolanaSource::toFetch(listed, {"c"}, std::nullopt), (std::pair<std::vector<std::string>, std::int64_t>{{"d", "b", "a"}, 0}));
  // With a start of 300 only "d" is fetched. "b" has no time and "a" is older, so both are counted
  // as unread.
  EXPECT_EQ(SolanaSource::toFetch(listed, {"c"}, 300.0), (std::pair<std::vector<std::string>, std::int64_t>{{"d"}, 2}));
  // "c" lies exactly on the start date and is fetched, so the bound is inclusive.
  EXPECT_EQ(SolanaSource::toFetch(listed, {}, 300.0), (std::pair<std::vector<std::string>, std::int64_t>{{"d", "c"}, 2}));
}

}  // namespace solana_history_tests
}  // namespace
}  // namespace qx
