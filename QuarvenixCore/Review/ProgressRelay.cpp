/*
 * Builds the progress values a review reports: a starting list of waiting reads, then callbacks
 * that turn the counts of lower layers into whole ReviewProgress values. Each callback owns the
 * reads it was given and sends them complete every time, so a receiver needs no earlier report to
 * understand the latest.
 */
#include "Review/ProgressRelay.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace qx::ProgressRelay {

using Read = ReviewProgress::Read;

std::vector<Read> readsFor(const std::vector<Wallet>& wallets) {
  std::vector<Read> reads;
  for (const Wallet& wallet : wallets) {
    for (const Network& network : wallet.networks) {
      Read read{wallet.title(), wallet.address, network, Read::Waiting{}};
      // Taken before the push below, which moves the read away. On a repeated id the first
      // wallet's entry, with its title, stays.
      const std::string id = read.id();
      const bool known = std::any_of(reads.begin(), reads.end(), [&](const Read& each) { return each.id() == id; });
      if (!known) reads.push_back(std::move(read));
    }
  }
  return reads;
}

bool holdsData(const std::vector<Read>& reads) {
  return std::any_of(reads.begin(), reads.end(), [](const Read& read) {
    return std::holds_alternative<Read::Finished>(read.state) || std::holds_alternative<Read::Cached>(read.state);
  });
}

SourceProgressHandler relay(ReviewProgress started, std::size_t index, ReviewProgress::Handler progress) {
  // The reader reports from its workers too: a trouble keeps the state reached so far, which
  // the workers' reports and the reader's own share under one lock.
  struct Last {
    std::mutex mutex;
    Read::State state{Read::Started{}};
  };
  // Held by pointer because a mutex cannot be copied while the handler can; all copies of the
  // handler then share one state.
  auto last = std::make_shared<Last>();
  return [started = std::move(started), index, progress = std::move(progress), last](const SourceProgress& report) {
    if (index >= started.reads.size() || !progress) return;
    ReviewProgress copy = started;
    Read& read = copy.reads[index];
    {
      std::lock_guard lock(last->mutex);
      switch (report.kind) {
        case SourceProgress::Kind::listing: last->state = Read::Listing{}; break;
        case SourceProgress::Kind::fetching: last->state = Read::Fetching{report.done, report.of}; break;
        // Set on this report's copy only: a retry after 3 of 10 shows 3 of 10 with the trouble,
        // and the next fetching report no longer carries that trouble.
        case SourceProgress::Kind::retrying: read.trouble = report.trouble; break;
      }
      read.state = last->state;
    }
    // Called after the lock is released, so a handler that sets off another report does not
    // deadlock; calls from several workers may overlap.
    progress(copy);
  };
}

std::function<void(std::int64_t, std::int64_t)> pathsRelay(std::vector<Read> reads, std::int64_t trades,
                                                          ReviewProgress::Handler progress) {
  return [reads = std::move(reads), trades, progress = std::move(progress)](std::int64_t done, std::int64_t of) {
    if (progress) progress(ReviewProgress{reads, ReviewProgress::Paths{trades, done, of}});
  };
}

}  // namespace qx::ProgressRelay
