#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/SourceProgress.h"
#include "Sources/SourceResult.h"
#include "Sources/SourceStatus.h"

namespace qx {

/// What every reader of wallet history offers. Reads block and may run on any thread at
/// once for different pairs; they throw SourceError, TransportError, or TransportError
/// (cancelled) when `stop` is requested.
class ChainSource {
 public:
  virtual ~ChainSource() = default;

  /// Whether the network can be read now; never fails, sends nothing.
  virtual SourceStatus status(const Network& network) const = 0;

  /// The wallet's movements: with `since`, only those at or after it (where the reader
  /// applies it); without, the whole history within the reader's caps.
  virtual SourceResult movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                                 const SourceProgressHandler& progress, std::stop_token stop = {}) const = 0;

  /// The marker of the newest transaction, in the form of `SourceResult::newest`.
  virtual std::optional<std::string> newest(const std::string& wallet, const Network& network,
                                            std::stop_token stop = {}) const = 0;

  /// An earlier result of the same pair brought up to date.
  virtual SourceResult catchUp(const SourceResult& previous, const std::string& wallet, const Network& network,
                               std::stop_token stop = {}) const = 0;
};

}  // namespace qx
