#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Foundation/Network.h"
#include "Foundation/Wallet.h"
#include "Records/Review.h"
#include "Records/ReviewProgress.h"
#include "Review/Reviewer.h"
#include "Sample/SampleReviewer.h"

namespace qx::app {

/// The model's handle on a review object: what the review loop asks of it. The program's
/// handle is `CoreReviewActor` over the core's `Reviewer`; tests hand the model scripted
/// ones. Calls come from worker threads (reviews) and the GUI thread (the rest).
class ReviewActor {
 public:
  virtual ~ReviewActor() = default;

  /// One review of the wallets; throws what the review object throws (a cancellation
  /// through `cancel` included).
  virtual Review review(const std::vector<Wallet>& wallets, const Reviewer::Request& request,
                        const ReviewProgress::Handler& progress, std::stop_token cancel) = 0;
  /// Drops what was kept from earlier reads, so the next review reads the wallets again.
  virtual void forget() = 0;
  /// Whether the wallets have anything newer than their last read, as far as the probes'
  /// schedule allows at `now`; never throws (a failed check carries its text). It may wait
  /// on the network, so it runs off the GUI thread. A handle without probes finds nothing
  /// and vouches for no time.
  virtual Reviewer::Update update(const std::vector<Wallet>&, Date) { return {}; }
  /// The status of the reader that serves the network.
  virtual SourceStatus status(const Network& network) const = 0;
  /// Sets the reference-population file later reviews compare the trader with.
  virtual void compare(std::optional<std::filesystem::path> file) = 0;
  /// The id of the control query the pulls run; 0 when there is none.
  virtual std::int64_t controlQuery() { return core() ? core()->controlQueryID() : 0; }
  /// Pulls the control trades of the trips' unanswered asks from Dune; the number added.
  /// It waits on the network, so it runs off the GUI thread; throws what the pull throws.
  virtual std::int64_t pullControls(const std::vector<RoundTrip>& trips, const std::string& key,
                                    std::int64_t maxExecutions) {
    return core() ? core()->pullControls(trips, key, maxExecutions, nullptr, {}) : 0;
  }
  /// The recorded prices of each window's token over its span, by window id, as far as
  /// `budget` seconds allow; a window without an entry found none. It waits on the network,
  /// so it runs off the GUI thread. Never throws.
  virtual std::map<std::string, std::vector<PricePath::Sample>> lookSamples(
      const std::vector<Reviewer::LookWindow>& windows, double budget) {
    return core() ? core()->lookSamples(windows, budget) : std::map<std::string, std::vector<PricePath::Sample>>{};
  }
  /// Quick reads about one token for the execution card and the token checks; they may
  /// wait on the network, so they run off the GUI thread. A handle without a core reads
  /// nothing: no token, bare facts, no links, no figures.
  virtual std::optional<AssetID> resolve(const TokenLink& link) { return core() ? core()->resolve(link) : std::nullopt; }
  virtual TokenFacts facts(const AssetID& asset, const PreTrade::Needs& needs) {
    if (core()) return core()->facts(asset, needs);
    TokenFacts bare;
    bare.asset = asset;
    return bare;
  }
  virtual std::optional<std::int64_t> links(const AssetID& asset, const std::optional<KnownSellers::Live>& known) {
    return core() ? core()->links(asset, known) : std::nullopt;
  }
  virtual Reviewer::CardReads cardReads(const AssetID& asset, double usd, std::optional<double> price,
                                        const std::vector<RoundTrip>& trips, const std::vector<Wallet>& wallets,
                                        Date now) {
    return core() ? core()->cardReads(asset, usd, price, trips, wallets, now) : Reviewer::CardReads{};
  }
  /// The USD price of an asset now; none when no source knows it. It may wait on the
  /// network, so it runs off the GUI thread.
  virtual std::optional<double> price(const AssetID& asset) { return core() ? core()->price(asset) : std::nullopt; }
  /// The core's review object behind the handle; none for a scripted one.
  virtual Reviewer* core() { return nullptr; }
};

/// The review object of the core behind the model's handle. For the sample trader it also
/// keeps the sample's own review parts alive.
class CoreReviewActor final : public ReviewActor {
 public:
  explicit CoreReviewActor(std::shared_ptr<Reviewer> reviewer) : reviewer_(std::move(reviewer)) {}
  explicit CoreReviewActor(SampleReviewer sample)
      : sample_(std::make_shared<SampleReviewer>(std::move(sample))),
        reviewer_(std::shared_ptr<Reviewer>(sample_, sample_->reviewer.get())) {}

  Review review(const std::vector<Wallet>& wallets, const Reviewer::Request& request,
                const ReviewProgress::Handler& progress, std::stop_token cancel) override {
    return reviewer_->review(wallets, request, progress, std::move(cancel));
  }
  void forget() override { reviewer_->forget(); }
  Reviewer::Update update(const std::vector<Wallet>& wallets, Date now) override {
    return reviewer_->update(wallets, now);
  }
  SourceStatus status(const Network& network) const override { return reviewer_->status(network); }
  void compare(std::optional<std::filesystem::path> file) override { reviewer_->compare(std::move(file)); }
  Reviewer* core() override { return reviewer_.get(); }

 private:
  std::shared_ptr<SampleReviewer> sample_{};
  std::shared_ptr<Reviewer> reviewer_{};
};

}  // namespace qx::app
