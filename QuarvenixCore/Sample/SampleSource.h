#pragma once

#include <vector>

#include "Sources/ChainSource.h"

namespace qx {

/// The made-up reader of the sample trader: it answers from the movements it was given and
/// never touches the network.
class SampleSource final : public ChainSource {
 public:
  explicit SampleSource(std::vector<Movement> movements = {});

  SourceStatus status(const Network& network) const override;
  /// The given movements of that wallet and network, at or after `since` when given.
  SourceResult movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                         const SourceProgressHandler& progress, std::stop_token stop = {}) const override;
  /// The id of the pair's latest movement.
  std::optional<std::string> newest(const std::string& wallet, const Network& network,
                                    std::stop_token stop = {}) const override;
  /// The made-up history does not grow: the pair read again.
  SourceResult catchUp(const SourceResult& previous, const std::string& wallet, const Network& network,
                       std::stop_token stop = {}) const override;

 private:
  std::vector<Movement> movements_;
};

}  // namespace qx
