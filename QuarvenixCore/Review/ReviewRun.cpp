// The review run's entry and its first stage: the wallet reads, the live balances, the
// first-look mark, the run's transactions and the layer-1 fee fill.

#include "Review/ReviewRun.h"

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "DataSources/DataSources.h"
#include "Foundation/Http.h"
#include "Foundation/L10n.h"
#include "Foundation/Redaction.h"
#include "Ledger/OrderFillMatching.h"
#include "Platform/HeapSetup.h"
#include "Records/SourceError.h"
#include "Rules/FactBook.h"
#include "Review/MadeUpReadings.h"
#include "Review/ProgressRelay.h"
#include "Review/ReviewRunHelpers.h"
#include "Sources/ActivityBuilder.h"
#include "Sources/EVMCosts.h"

namespace qx {

namespace {

bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TransportError& transport) {
    return transport.failure() == TransportFailure::cancelled;
  } catch (...) {
    return false;
  }
}

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

ReviewRun::ReviewRun(Reviewer& reviewer, std::vector<Wallet> wallets, Reviewer::Request request,
                     ReviewProgress::Handler progress, std::stop_token cancel)
    : reviewer(reviewer),
      wallets(std::move(wallets)),
      request(std::move(request)),
      progress(progress ? std::move(progress) : ReviewProgress::Handler([](const ReviewProgress&) {})),
      cancel(std::move(cancel)),
      readStop(ReadStop::following(this->request.stop, this->cancel)) {}

Review ReviewRun::review() {
  using Stage = void (ReviewRun::*)();
  // The stages in the order they run. A cancelled run ends before the next one starts, so
  // it never hands on a review built from reads its cancellation cut short.
  static constexpr Stage stages[] = {
      // Wallet reads, live balances, first look, transactions, fees.
      &ReviewRun::readWallets, &ReviewRun::readCashNow, &ReviewRun::markFirstLook, &ReviewRun::buildTransactions,
      &ReviewRun::fillFees,
      // Prices, trips, names and supplies.
      &ReviewRun::priceTransactions, &ReviewRun::nameTokens, &ReviewRun::buildTrips, &ReviewRun::loadContextPrices,
      &ReviewRun::loadCurrentPrices, &ReviewRun::addAgesAndSupplies,
      // Context reads under budgets, with the checks among them.
      &ReviewRun::readPaths, &ReviewRun::readPools,
      // The lines, tries, sellers, book, open facts and regimes, the trader's states beside
      // them; then the checks, with the order notes, capital-flow prices, contract checks and
      // capital flows beside them; the EV report beside both.
      &ReviewRun::readAndCheckBesideEV,
  };
  for (const Stage stage : stages) {
    checkCancelled();
    (this->*stage)();
  }
  checkCancelled();
  Review review = finish();
  // A cancellation that came while the reports were made still ends the run without one.
  checkCancelled();
  return review;
}

bool ReviewRun::standIn() const { return reviewer.sources_->standIn != nullptr; }

const MadeUpReadings* ReviewRun::sample() const {
  return dynamic_cast<const MadeUpReadings*>(reviewer.sources_->standIn.get());
}

void ReviewRun::report(ReviewProgress::Step step) const { progress(ReviewProgress{reads, std::move(step)}); }

void ReviewRun::checkCancelled() const {
  if (cancel.stop_requested()) throw TransportError(TransportFailure::cancelled);
}

bool ReviewRun::unlessOffline(Review::Waiting part, const std::function<void()>& read) {
  try {
    read();
    return true;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (isCancellation(error) || cancel.stop_requested() || SourceError::cause(error) != SourceError::Cause::offline) {
      throw;
    }
    waiting.insert(part);
    return false;
  }
}

ReviewProgress::Read& ReviewRun::line(const std::string& key) {
  for (auto& read : reads) {
    if (read.id() == key) return read;
  }
  // The lines are made for every pair before the loop; a missing one is a fault of the run.
  throw std::logic_error("review run: no read line for " + key);
}

// ---- Wallet reads ----------------------------------------------------------------------

void ReviewRun::readWallets() {
  reads = ProgressRelay::readsFor(wallets);
  const DataSources& sources = *reviewer.sources_;

  for (const auto& wallet : wallets) {
    const std::string title = wallet.title();
    for (const auto& network : wallet.networks) {
      const std::string key = ReviewRunHelpers::pairKey(network, wallet.address);
      const SourceStatus status = sources.status(network);
      if (!status.available) {
        auto skipped = ReviewProgress::Read::unavailable(status.note);
        if (seenPairs.insert(key).second) {
          // A wallet's name, a network's name, then why it is not read.
          warnings.push_back(L10n("%@ on %@ isn't included: %@.", {title, network.name(), skipped.reason}));
        }
        line(key).state = std::move(skipped);
        continue;
      }
      const bool failedBefore = std::any_of(unreadPairs.begin(), unreadPairs.end(),
                                            [&](const UnreadPair& unread) { return unread.first.id() == key; });
      if (failedBefore || !seenPairs.insert(key).second) continue;

      // A kept history is shared and never changed in place: only taking it needs the lock.
      std::shared_ptr<const SourceResult> kept;
      {
        std::lock_guard lock(reviewer.state_);
        if (auto found = reviewer.history_.find(key); found != reviewer.history_.end()) {
          const auto look = reviewer.firstLooks_.find(key);
          const bool readAgain = found->second->olderUnread > 0 &&
                                 (look == reviewer.firstLooks_.end() || !request.since || *request.since < look->second);
          if (!readAgain) kept = found->second;
        }
      }
      // An exchange's files are read where they lie: one added to the account since the kept
      // read changes its newest marker, and the account is read again.
      if (kept && network.family() == Network::Family::venue && !standIn() &&
          sources.source(network).newest(wallet.address, network, cancel) != kept->newest) {
        kept.reset();
      }
      if (kept) {
        useResult(wallet, network, key, kept);
        line(key).state = ReviewProgress::Read::Cached{};
        continue;
      }

      line(key).state = ReviewProgress::Read::Started{};
      report(ReviewProgress::Reading{});
      const std::size_t index = static_cast<std::size_t>(&line(key) - reads.data());
      const auto relay = ProgressRelay::relay(ReviewProgress{reads, ReviewProgress::Reading{}}, index, progress);
      const Date start = reviewer.settings_.clock->now();
      try {
        SourceResult result = sources.source(network).movements(wallet.address, network, request.since, relay, cancel);
        const auto movementCount = static_cast<std::int64_t>(result.size());
        const std::int64_t olderUnread = result.olderUnread;
        const bool firstLook = result.olderUnread > 0 && request.since;
        const auto stored = std::make_shared<const SourceResult>(std::move(result));
        {
          std::lock_guard lock(reviewer.state_);
          if (firstLook) {
            reviewer.firstLooks_[key] = *request.since;
          } else {
            reviewer.firstLooks_.erase(key);
          }
          reviewer.readAt_[key] = start;
          reviewer.history_[key] = stored;
        }
        useResult(wallet, network, key, stored);
        line(key).state = ReviewProgress::Read::Finished{movementCount, olderUnread};
        // A reader that finished without looking at the cancellation still ends the run
        // here, before the next pair is read; what it read stays kept for the next run.
        checkCancelled();
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (isCancellation(error) || cancel.stop_requested()) throw;
        // A reader's sentence may carry the address it asked, key and all: the trader sees
        // the host only.
        const std::string why = Redact::withoutURLs(describe(error));
        unreadPairs.emplace_back(Review::Unread{title, wallet.address, network, SourceError::cause(error), why}, error);
        line(key).state = ReviewProgress::Read::Skipped{why};
        report(ReviewProgress::Reading{});
        std::shared_ptr<const SourceResult> earlier;
        {
          std::lock_guard lock(reviewer.state_);
          if (auto found = reviewer.history_.find(key); found != reviewer.history_.end()) earlier = found->second;
        }
        if (earlier) {
          useResult(wallet, network, key, earlier);
        } else {
          seenPairs.erase(key);
        }
      }
    }
  }

  if (!ProgressRelay::holdsData(reads) && !unreadPairs.empty()) std::rethrow_exception(unreadPairs.front().second);
}

void ReviewRun::useResult(const Wallet& wallet, const Network& network, const std::string& key,
                          std::shared_ptr<const SourceResult> result) {
  if (result->olderUnread > 0) olderKeys.push_back(key);
  if (result->truncated) {
    // A wallet's name, then a network's name.
    warnings.push_back(
        L10n("%@ on %@: Vornacle only read the recent end of a long history.", {wallet.title(), network.name()}));
  }
  // Read in place: a kept result is never changed, and the run holds it while it reads.
  movements.reserve(movements.size() + result->size());
  result->forEach([&](const Movement& movement) { movements.push_back(&movement); });
  usedReads.push_back(std::move(result));
}

// ---- Live balances ---------------------------------------------------------------------

void ReviewRun::readCashNow() {
  if (!full() || standIn()) return;
  std::set<Network> incomplete;
  // The pair's kept balances when they were read at its kept newest transaction, copied
  // under one lock: a forget() between two looks must not leave a stale or missing entry.
  const auto current = [&](const std::string& key) -> std::optional<std::map<AssetID, double>> {
    std::lock_guard lock(reviewer.state_);
    const auto kept = reviewer.history_.find(key);
    const auto cash = reviewer.cash_.find(key);
    if (kept == reviewer.history_.end() || cash == reviewer.cash_.end() || cash->second.newest != kept->second->newest) {
      return std::nullopt;
    }
    return cash->second.held;
  };

  // Each pair is read and counted once, however often its address is listed.
  std::set<std::string> counted;
  for (const auto& wallet : wallets) {
    for (const auto& network : wallet.networks) {
      const std::string key = ReviewRunHelpers::pairKey(network, wallet.address);
      if (!seenPairs.contains(key) || !counted.insert(key).second) continue;
      if (network.family() != Network::Family::evm && network.family() != Network::Family::solana) continue;
      std::shared_ptr<const SourceResult> kept;
      {
        std::lock_guard lock(reviewer.state_);
        if (auto found = reviewer.history_.find(key); found != reviewer.history_.end()) kept = found->second;
      }
      if (!kept) continue;

      if (!current(key)) {
        // A reader that lends its movements is a made-up one; its lent movements are copied
        // for the count here alone.
        std::vector<Movement> whole;
        if (!kept->lent.empty()) {
          whole.reserve(kept->size());
          kept->forEach([&](const Movement& movement) { whole.push_back(movement); });
        }
        const auto held = reviewer.readCash(wallet.address, network, kept->lent.empty() ? kept->movements : whole, cancel);
        if (!held) {
          std::lock_guard lock(reviewer.state_);
          reviewer.cash_.erase(key);
        } else {
          std::optional<std::string> newest;
          try {
            newest = reviewer.sources_->source(network).newest(wallet.address, network, cancel);
          } catch (...) {
            newest.reset();
          }
          std::lock_guard lock(reviewer.state_);
          const auto now = reviewer.history_.find(key);
          if (now != reviewer.history_.end() && newest == now->second->newest) {
            reviewer.cash_[key] = Reviewer::Cash{newest, *held};
          } else {
            reviewer.cash_.erase(key);
          }
        }
      }

      if (const auto held = current(key)) {
        ReviewRunHelpers::addCash(cashNow, network, *held);
      } else {
        incomplete.insert(network);
      }
    }
  }
  for (const auto& network : incomplete) cashNow.erase(network);
}

// ---- First look ------------------------------------------------------------------------

void ReviewRun::markFirstLook() {
  std::optional<Date> latest;
  std::int64_t olderUnread = 0;
  {
    std::lock_guard lock(reviewer.state_);
    for (const auto& key : olderKeys) {
      if (auto look = reviewer.firstLooks_.find(key); look != reviewer.firstLooks_.end()) {
        if (!latest || look->second > *latest) latest = look->second;
      }
      // A pair forgotten while the run waited counts nothing.
      if (auto kept = reviewer.history_.find(key); kept != reviewer.history_.end()) olderUnread += kept->second->olderUnread;
    }
  }
  if (!latest) return;
  firstLook = Review::FirstLook{*latest, olderUnread};
  const double days = std::round((request.now - *latest) / 86'400);
  const auto whole = std::isfinite(days) && std::abs(days) < 1e15 ? static_cast<std::int64_t>(days) : 0;
  warnings.insert(warnings.begin(), Review::firstLookWarning(whole));
}

// ---- Transactions and fees -------------------------------------------------------------

void ReviewRun::buildTransactions() {
  report(ReviewProgress::Matching{});
  orderFills = OrderFills::match(ActivityBuilder::buildOver(movements, request.policy.leftOut));
  // The matched activities are the run's own from here on; nothing reads them from the
  // match result again.
  activities = std::move(orderFills.activity);
}

void ReviewRun::fillFees() {
  EVMCosts& costs = *reviewer.evmCosts_;
  if (full()) {
    costs.apply(activities, reviewer.sources_->evm, EVMCosts::budget, readStop.get(),
                [&](std::size_t wanted) { report(ReviewProgress::Fees{static_cast<std::int64_t>(wanted)}); });
  } else {
    costs.apply(activities, reviewer.sources_->evm, 0, readStop.get());
  }
}

// ---- The review object's entry ---------------------------------------------------------

Review Reviewer::review(const std::vector<Wallet>& wallets, const Request& request,
                        const ReviewProgress::Handler& progress, std::stop_token cancel) {
  Review review = ReviewRun(*this, wallets, request, progress, std::move(cancel)).review();
  // The fact books kept for the run's checks hold copies of its trips; the next review
  // builds its own.
  FactBook::forgetBuilt();
  // The run's reads, tables and report scratch are gone by now; spread over the arenas of
  // the report tasks, their room would otherwise stay resident and the next review's
  // peak would sit on top of it.
  releaseFreeHeap();
  return review;
}

}  // namespace qx
