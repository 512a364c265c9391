#pragma once

#include "Sources/ChainSource.h"

namespace qx {

/// What the venue readers share until their reading comes with the venue subsystem: each
/// reports itself available and fails every read with a clear `unavailable` error instead of
/// returning an empty history.
class UnreadVenueSource : public ChainSource {
 public:
  SourceStatus status(const Network& network) const override;
  SourceResult movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                         const SourceProgressHandler& progress, std::stop_token stop = {}) const override;
  std::optional<std::string> newest(const std::string& wallet, const Network& network,
                                    std::stop_token stop = {}) const override;
  SourceResult catchUp(const SourceResult& previous, const std::string& wallet, const Network& network,
                       std::stop_token stop = {}) const override;
};

}  // namespace qx
