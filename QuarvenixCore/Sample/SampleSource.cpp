/*
 * Answers wallet reads from a shared, unchanging sample by filtering its movement list on wallet
 * and network. The results point into that list instead of copying it, and they carry shared
 * ownership of the sample so the pointers stay valid. Both ways of finding the newest movement
 * rely on the list being in time order, oldest first.
 */
#include "Sample/SampleSource.h"

#include <algorithm>

#include "Foundation/Http.h"

namespace qx {

namespace {

bool ofPair(const Movement& movement, const std::string& wallet, const Network& network) {
  return movement.wallet == wallet && movement.network.id() == network.id();
}

}  // namespace

SampleSource::SampleSource(Sample sample, std::set<std::string, std::less<>> failing)
    : SampleSource(std::make_shared<const Sample>(std::move(sample)), std::move(failing)) {}

// A null sample is replaced by an empty one, so the reads can use sample_ without checking it.
SampleSource::SampleSource(std::shared_ptr<const Sample> sample, std::set<std::string, std::less<>> failing)
    : sample_(sample ? std::move(sample) : std::make_shared<const Sample>()), failing_(std::move(failing)) {}

SourceStatus SampleSource::status(const Network&) const { return {true, std::nullopt}; }

SourceResult SampleSource::movements(const std::string& wallet, const Network& network, std::optional<Date>,
                                     const SourceProgressHandler&, std::stop_token) const {
  // Thrown before anything is gathered, so a failing wallet never gives a partial result.
  if (failing_.contains(wallet)) throw TransportError(TransportFailure::notConnectedToInternet);
  SourceResult result;
  // Lent in place: the reviewer keeps what is read here, and copies would hold the sample's
  // movements twice. Counted first, as a list grown by doubling would keep up to twice the
  // room it needs.
  const auto& all = sample_->movements;
  result.lent.reserve(static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [&](const Movement& movement) { return ofPair(movement, wallet, network); })));
  for (const auto& movement : all) {
    if (ofPair(movement, wallet, network)) result.lent.push_back(&movement);
  }
  // Keeps the sample alive for as long as the result is, even after this source is gone.
  result.lender = sample_;
  // The last match is the same movement newest() finds from the other end. With no match the field
  // keeps its default.
  if (!result.lent.empty()) result.newest = result.lent.back()->txID;
  return result;
}

std::optional<std::string> SampleSource::newest(const std::string& wallet, const Network& network,
                                                std::stop_token) const {
  const auto& list = sample_->movements;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (ofPair(*it, wallet, network)) return it->txID;
  }
  return std::nullopt;
}

SourceResult SampleSource::catchUp(const SourceResult& previous, const std::string&, const Network&,
                                   std::stop_token) const {
  // The copy takes the lender along with the lent pointers, so it can outlive `previous`.
  return previous;
}

}  // namespace qx
