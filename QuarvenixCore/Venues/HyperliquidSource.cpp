#include "Venues/HyperliquidSource.h"

#include "Foundation/L10n.h"
#include "Sources/SourceError.h"

namespace qx {

namespace {
[[noreturn]] void notYet(const Network& network) {
  throw SourceError::unavailable(network, L10n("reading this network is not available in this build"));
}
}  // namespace

SourceStatus HyperliquidSource::status(const Network&) const { return {true, std::nullopt}; }

SourceResult HyperliquidSource::movements(const std::string&, const Network& network, std::optional<Date>,
                                     const SourceProgressHandler&, std::stop_token) const {
  notYet(network);
}

std::optional<std::string> HyperliquidSource::newest(const std::string&, const Network& network, std::stop_token) const {
  notYet(network);
}

SourceResult HyperliquidSource::catchUp(const SourceResult&, const std::string&, const Network& network,
                                   std::stop_token) const {
  notYet(network);
}

std::optional<bool> HyperliquidSource::hasActivity(const std::string&, const Network&, std::stop_token) const {
  return std::nullopt;
}

}  // namespace qx
