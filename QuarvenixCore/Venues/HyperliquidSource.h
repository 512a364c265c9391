#pragma once

#include "Sources/ChainSource.h"

namespace qx {

/// The reader of the "hyperliquid" family. Its reading of the venue's info API comes with
/// the venue reader; until then it reports itself available and fails every read with a clear
/// `unavailable` error instead of returning an empty history.
class HyperliquidSource final : public ChainSource {
 public:
  SourceStatus status(const Network& network) const override;
  SourceResult movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                         const SourceProgressHandler& progress, std::stop_token stop = {}) const override;
  std::optional<std::string> newest(const std::string& wallet, const Network& network,
                                    std::stop_token stop = {}) const override;
  SourceResult catchUp(const SourceResult& previous, const std::string& wallet, const Network& network,
                       std::stop_token stop = {}) const override;

  /// Whether the address has trade fills on the venue; none when that cannot be told (which,
  /// until the venue reader comes, is always).
  std::optional<bool> hasActivity(const std::string& wallet, const Network& network, std::stop_token stop = {}) const;
};

}  // namespace qx
