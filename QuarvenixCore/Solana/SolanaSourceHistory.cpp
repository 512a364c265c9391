// A wallet's history: listing newest first down to the mark, fetching what is not cached
// on a pool whose width follows the node's throttling, and assembling the result.

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>

#include <nlohmann/json.hpp>

#include "Records/SourceError.h"
#include "Solana/FeeAccounts.h"
#include "Solana/SolanaJsonRead.h"
#include "Solana/SolanaSource.h"

namespace qx {

namespace sj = solanajson;
using nlohmann::json;

namespace {

// Doubles as the end test: a page with fewer entries than this is taken as the last one.
constexpr int kPageSize = 1000;
constexpr std::size_t kPublicCap = 3000;
constexpr std::size_t kPrivateCap = 25000;
constexpr int kWidenEvery = 50;
constexpr int kReportEvery = 10;
constexpr int kSaveEvery = 50;
constexpr double kReReadAtLeast = 0.01;
constexpr std::string_view kListCall = "getSignaturesForAddress";

void report(const SourceProgressHandler& progress, const SourceProgress& value) {
  if (progress) progress(value);
}

// An empty list passes, since all_of holds over nothing: a wallet without transactions reads as a
// short page, not as a broken reply.
bool isListOfObjects(const std::optional<json>& value) {
  return value && value->is_array() &&
         std::all_of(value->begin(), value->end(), [](const json& e) { return e.is_object(); });
}

/// Fetched entries this read did not replace: another process's newer copy of them wins.
std::set<std::string> untouched(const std::map<std::string, Movement>& cached, const std::set<std::string>& fetched) {
  std::set<std::string> keep;
  for (const auto& [signature, movement] : cached) {
    if (!fetched.contains(signature)) keep.insert(signature);
  }
  return keep;
}

}  // namespace

// Fetches the given signatures and merges their movements into working. Only the calling thread
// changes working, version and the width; workers meet it through the tasks and outcomes queues,
// both guarded by one mutex. firstWidth must be at least 1, or nothing is dispatched and the call
// returns with nothing fetched. On failure, what was merged so far is saved before the first error
// is rethrown. The progress handler is also passed to fetchMovement on the worker threads.
void SolanaSource::fetchAll(const std::vector<std::string>& toFetch, int firstWidth, int largestWidth, int& version,
                            const SourceProgressHandler& progress, std::map<std::string, Movement>& working,
                            const std::string& wallet, const Network& network, std::stop_token stop,
                            const std::set<std::string>& cachedKeys) const {
  struct Outcome {
    std::optional<Fetched> fetched;
    std::exception_ptr error;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::pair<std::string, int>> tasks;
  std::deque<Outcome> outcomes;
  bool closing = false;

  // A stop source of its own lets one failed fetch cancel the others, which the caller's token
  // cannot do; the callback passes the caller's stop on to it.
  std::stop_source group;
  std::stop_callback forward(stop, [&group] { group.request_stop(); });

  auto work = [&] {
    for (;;) {
      std::pair<std::string, int> task;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return closing || !tasks.empty(); });
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      Outcome outcome;
      try {
        outcome.fetched = fetchMovement(task.first, task.second, wallet, network, group.get_token(), &progress);
      } catch (...) {
        // An exception leaving a thread's function would end the process, so it travels to the
        // calling thread as an outcome.
        outcome.error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        outcomes.push_back(std::move(outcome));
      }
      // Workers and the calling thread wait on the same condition variable, so waking just one
      // could wake a worker and leave the outcome lying.
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  // Must run before this function is left: a joinable std::thread ends the process when destroyed,
  // and the workers use these locals by reference.
  auto shutDown = [&] {
    {
      std::lock_guard lock(mutex);
      closing = true;
      tasks.clear();
    }
    changed.notify_all();
    for (auto& worker : workers) worker.join();
  };

  const auto total = static_cast<std::int64_t>(toFetch.size());
  std::size_t next = 0;
  int running = 0;
  int width = firstWidth;
  int base = throttled_->value();
  int quiet = 0;
  std::int64_t done = 0;
  std::set<std::string> fetched;
  std::exception_ptr failure;

  auto dispatch = [&] {
    // running counts tasks whose outcome has not been taken yet, so the width bounds queued and
    // active fetches together. Threads are added one per task up to the width and stay when it
    // shrinks; the surplus just waits.
    while (!failure && running < width && next < toFetch.size()) {
      if (static_cast<int>(workers.size()) < width) workers.emplace_back(work);
      {
        std::lock_guard lock(mutex);
        tasks.emplace_back(toFetch[next], version);
      }
      ++next;
      ++running;
      changed.notify_all();
    }
  };

  try {
    dispatch();
    report(progress, SourceProgress::fetching(0, total));
    while (running > 0) {
      Outcome outcome;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !outcomes.empty(); });
        outcome = std::move(outcomes.front());
        outcomes.pop_front();
      }
      --running;
      if (outcome.error) {
        if (!failure) {
          failure = outcome.error;
          // The remaining fetches still deliver outcomes; the loop takes them without dispatching
          // more until running is 0, and their errors do not replace the first.
          group.request_stop();
        }
        continue;
      }
      if (failure) continue;
      Fetched& result = *outcome.fetched;
      // Later tasks carry the highest version met so far; those already queued keep the one they
      // were made with.
      version = std::max(version, result.version);
      if (result.movement) {
        fetched.insert(result.signature);
        working.insert_or_assign(result.signature, std::move(*result.movement));
      }
      ++done;
      if (done % kReportEvery == 0) report(progress, SourceProgress::fetching(done, total));
      if (done % kSaveEvery == 0) {
        auto keep = untouched(working, fetched);
        std::erase_if(keep, [&](const std::string& s) { return !cachedKeys.contains(s); });
        writeCache(wallet, working, &keep);
      }
      int now = throttled_->value();
      // New throttling halves the width, 16 to 8 or 5 to 2, but never below 1. Moving base up
      // keeps the same throttled replies from halving it again at the next outcome. Otherwise each
      // 50 quiet outcomes in a row add one, so growing from 4 to 16 takes 600.
      if (now > base) {
        width = width < 2 ? 1 : width / 2;
        quiet = 0;
        base = now;
      } else if (++quiet % kWidenEvery == 0) {
        width = std::min(width + 1, largestWidth);
      }
      dispatch();
    }
  } catch (...) {
    // A progress callback that throws ends the read like a failed fetch.
    if (!failure) failure = std::current_exception();
    group.request_stop();
    std::unique_lock lock(mutex);
    // A task removed from the queue gives no outcome, so it leaves the count: with 4 running and 1
    // of them still queued, 3 outcomes are waited for.
    running -= static_cast<int>(tasks.size());
    tasks.clear();
    changed.wait(lock, [&] { return static_cast<int>(outcomes.size()) >= running; });
  }
  shutDown();
  if (failure) {
    auto keep = untouched(working, fetched);
    std::erase_if(keep, [&](const std::string& s) { return !cachedKeys.contains(s); });
    writeCache(wallet, working, &keep);
    std::rethrow_exception(failure);
  }
}

// The mark is written last, after the cache, because the next listing stops there and relies on
// the history below it being cached. A stop or a failed fetch leaves by exception before that, so
// the old mark stays while the movements already saved can be reused.
SourceResult SolanaSource::movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                                     const SourceProgressHandler& progress, std::stop_token stop) const {
  // 1. Start. The mark stands for what the movements file holds: when that file did not
  // read, the mark would end the listing above history that is no longer cached.
  CacheState cacheState;
  const std::map<std::string, Movement> cached = readCache(wallet, &cacheState);
  std::map<std::string, Movement> working = cached;
  std::set<std::string> cachedKeys;
  for (const auto& [signature, movement] : cached) cachedKeys.insert(signature);
  std::optional<Mark> mark = cacheDirectory_ && cacheState.whole ? readMark(wallet) : std::nullopt;
  report(progress, SourceProgress::listing());

  // 2. The wallet's own signatures, newest first, down to the mark.
  const std::size_t cap = isPublic_ ? kPublicCap : kPrivateCap;
  std::vector<Listed> listed;
  std::set<std::string> listedSet;
  std::optional<std::string> newest;
  bool truncated = false;
  std::optional<std::string> before;
  std::set<std::string> cursors;
  for (bool firstPage = true;; firstPage = false) {
    json options{{"limit", kPageSize}};
    if (before) options["before"] = *before;
    int version = 1;
    auto result = post(kListCall, json::array({wallet, options}), network, version, stop, &progress);
    if (!isListOfObjects(result)) {
      // A first page that is not a list means no history; a later one is a broken reply,
      // which must not pass for the start of the history.
      if (firstPage) break;
      throw SourceError::unreadable(network, kListCall);
    }
    const json& page = *result;
    // Taken before failed entries are skipped, so the mark may name a failed transaction; the loop
    // below therefore compares with the mark before it looks at err.
    if (!newest && !page.empty()) {
      if (const std::string* first = sj::text(&page.front(), "signature")) newest = *first;
    }
    bool metMark = false;
    for (const json& entry : page) {
      const std::string* signature = sj::text(&entry, "signature");
      if (signature == nullptr) continue;
      if (mark && *signature == mark->newest) {
        // Nothing below the mark is listed again, so the history is cut short exactly when it was
        // at the time the mark was written.
        truncated = mark->truncated;
        metMark = true;
        break;
      }
      const json* err = sj::member(&entry, "err");
      if (err != nullptr && !err->is_null()) continue;
      if (!listedSet.insert(*signature).second) continue;
      listed.push_back({*signature, sj::number(&entry, "blockTime")});
    }
    if (metMark) break;
    if (page.size() < static_cast<std::size_t>(kPageSize)) {
      truncated = false;
      break;
    }
    if (listed.size() >= cap) {
      truncated = true;
      break;
    }
    const std::string* last = sj::text(&page.back(), "signature");
    if (last == nullptr || !cursors.insert(*last).second) {
      // No cursor for the next page, or one already asked for (a node that ignores it
      // repeats its pages, and pages of failed entries alone never reach the cap): the
      // listing stops here, short of the start.
      truncated = true;
      break;
    }
    before = *last;
  }

  // 3. Planning.
  auto planning = toFetch(listed, cachedKeys, since);
  std::vector<std::string>& toFetchList = planning.first;
  const std::int64_t olderUnread = planning.second;
  std::set<std::string> planned(toFetchList.begin(), toFetchList.end());
  // Several steps below may name the same signature. The planned set keeps it from being fetched
  // twice, and later tells which cached entries this read set out to replace.
  auto plan = [&](const std::string& signature) {
    if (planned.insert(signature).second) toFetchList.push_back(signature);
  };
  // Cached entries that did not decode are known to be the wallet's: fetch them again.
  for (const std::string& signature : cacheState.unreadable) plan(signature);

  // 4. Full-read extras.
  std::map<std::string, std::string> accounts;
  // Maps each token account to the newest signature already read for it, which bounds its next
  // listing from below.
  if (mark && mark->accounts) accounts = *mark->accounts;
  struct AccountRead {
    std::string address;
    std::string newest;
    std::vector<std::string> listed;
  };
  std::vector<AccountRead> accountReads;
  if (!since) {
    for (const auto& [signature, movement] : cached) {
      // A lone native movement not recorded as having its peers read is fetched again if it is
      // large enough: a delta of -0.02 is, one of 0.005 is not.
      if (movement.peersRead == true || movement.deltas.size() != 1) continue;
      auto native = movement.deltas.find("native");
      if (native != movement.deltas.end() && std::fabs(native->second) >= kReReadAtLeast) plan(signature);
    }
    for (std::string_view program : {tokenProgram, token2022Program}) {
      std::vector<TokenAccount> owned;
      try {
        owned = tokenAccounts(wallet, program, stop, &progress);
      } catch (const SourceError&) {
        // Failing to list one program's accounts leaves the other program's and the wallet's own
        // history readable; a cancelled transport error still ends the read.
        continue;
      } catch (const TransportError& error) {
        if (error.failure() == TransportFailure::cancelled) throw;
        continue;
      }
      for (const TokenAccount& account : owned) {
        if (!network.stablecoins().contains(account.mint)) continue;
        auto earlier = accounts.find(account.address);
        std::optional<std::string> until;
        if (earlier != accounts.end() && !earlier->second.empty()) until = earlier->second;
        std::optional<std::string> cursor;
        std::size_t count = 0;
        AccountRead read{account.address, {}, {}};
        bool complete = true;
        for (;;) {
          std::vector<Signature> page;
          try {
            page = signatures(account.address, cursor, until, kPageSize, stop, &progress);
          } catch (const SourceError&) {
            // A failed page ends this account's listing and leaves its position where it was,
            // though signatures from earlier pages stay planned.
            complete = false;
          } catch (const TransportError& error) {
            if (error.failure() == TransportFailure::cancelled) throw;
            complete = false;
          }
          if (!complete) break;
          if (read.newest.empty() && !page.empty()) read.newest = page.front().signature;
          for (const Signature& entry : page) {
            if (entry.failed) continue;
            read.listed.push_back(entry.signature);
            if (!cachedKeys.contains(entry.signature)) plan(entry.signature);
          }
          count += page.size();
          if (page.size() == static_cast<std::size_t>(kPageSize) && count < cap) {
            cursor = page.back().signature;
            continue;
          }
          break;
        }
        // The entry exists from now on; it moves forward only once its signatures are read.
        accounts.try_emplace(account.address, "");
        if (complete && !read.newest.empty()) accountReads.push_back(std::move(read));
      }
    }
  }

  // 5. Fetching.
  if (!toFetchList.empty()) {
    int version = 1;
    // A public node is read one transaction at a time throughout; a private one starts at 4 and
    // may grow to 16.
    fetchAll(toFetchList, isPublic_ ? 1 : 4, isPublic_ ? 1 : 16, version, progress, working, wallet, network, stop,
             cachedKeys);
  }

  // 6. Assembly.
  std::set<std::string> keep;
  for (const std::string& signature : cachedKeys) {
    if (!planned.contains(signature)) keep.insert(signature);
  }
  const bool saved = writeCache(wallet, working, &keep);

  for (const AccountRead& read : accountReads) {
    // A fetch that gave no movement leaves its signature out of working, so the account's position
    // stays and the next full read lists it again. An empty list counts as read: a page of failed
    // entries alone moves the position.
    bool allRead = std::all_of(read.listed.begin(), read.listed.end(),
                               [&](const std::string& signature) { return working.contains(signature); });
    if (allRead) accounts[read.address] = read.newest;
  }

  SourceResult result;
  for (const auto& [signature, stored] : working) {
    if (stored.deltas.empty() && !(stored.fee > 0)) continue;
    Movement movement = stored;
    // The split into named and unnamed accounts is redone at every assembly, so cached movements
    // follow the FeeAccounts table as it stands now. Unnamed amounts stored with the movement
    // replace those derived from paidTo.
    if (movement.costs) {
      Costs& costs = *movement.costs;
      std::map<std::string, double> named;
      std::map<std::string, double> unnamed;
      for (const auto& [account, amount] : costs.paidTo) {
        if (FeeAccounts::kind(account)) named[account] = amount;
        else if (!costs.unnamed) unnamed[account] = amount;
      }
      if (costs.unnamed) unnamed = *costs.unnamed;
      costs.paidTo = paidTo(named, unnamed, movement.deltas.toMap<std::string>(), costs.rentPaid + costs.rentOther - costs.rentRefunded);
    }
    result.movements.push_back(std::move(movement));
  }

  // Some older transactions are known to be unread, so movements before the since date are dropped
  // even when cached, as the list would have gaps there. The mark is not moved either: the next
  // listing must still reach those unread entries.
  if (since && olderUnread > 0) {
    std::erase_if(result.movements, [&](const Movement& movement) { return movement.time < *since; });
    result.olderUnread = olderUnread;
  } else {
    result.olderUnread = 0;
    // One listed signature without a movement holds the mark back, and the next read lists down to
    // the old mark again.
    bool allListed = std::all_of(listed.begin(), listed.end(),
                                 [&](const Listed& entry) { return working.contains(entry.signature); });
    // The mark moves only past what is safely on disk.
    if (newest && allListed && saved) {
      writeMark(wallet, *newest, truncated,
                accounts.empty() && !(mark && mark->accounts) ? std::nullopt : std::optional(accounts));
    }
  }
  result.truncated = truncated;
  result.newest = fingerprint(newest, accounts);
  return result;
}

// Asks for a single entry per list instead of reading history, and feeds fingerprint the same two
// kinds of input as movements does. The accounts to ask about come from the mark; without one,
// only the wallet's head counts.
std::optional<std::string> SolanaSource::newest(const std::string& wallet, const Network& network,
                                                std::stop_token stop) const {
  int version = 1;
  auto result = post(kListCall, json::array({wallet, json{{"limit", 1}}}), network, version, stop);
  std::optional<std::string> head;
  if (isListOfObjects(result) && !result->empty()) {
    if (const std::string* signature = sj::text(&result->front(), "signature")) head = *signature;
  }
  std::map<std::string, std::string> accounts;
  if (cacheDirectory_) {
    if (auto mark = readMark(wallet); mark && mark->accounts) {
      for (const auto& [account, earlier] : *mark->accounts) {
        auto page = signatures(account, std::nullopt, std::nullopt, 1, stop);
        accounts[account] = page.empty() ? std::string() : page.front().signature;
      }
    }
  }
  return fingerprint(head, accounts);
}

// The earlier result is not used: the mark and the cache on disk are what shorten the work.
// Passing no since date makes this a full read, token accounts included.
SourceResult SolanaSource::catchUp(const SourceResult&, const std::string& wallet, const Network& network,
                                   std::stop_token stop) const {
  return movements(wallet, network, std::nullopt, [](const SourceProgress&) {}, stop);
}

}  // namespace qx
