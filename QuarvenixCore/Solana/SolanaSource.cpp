#include "Solana/SolanaSource.h"

#include "Foundation/L10n.h"
#include "Sources/SourceError.h"

namespace qx {

namespace {
[[noreturn]] void notYet(const Network& network) {
  throw SourceError::unavailable(network, L10n("reading this network is not available in this build"));
}
}  // namespace

SourceStatus SolanaSource::status(const Network&) const { return {true, std::nullopt}; }

SourceResult SolanaSource::movements(const std::string&, const Network& network, std::optional<Date>,
                                     const SourceProgressHandler&, std::stop_token) const {
  notYet(network);
}

std::optional<std::string> SolanaSource::newest(const std::string&, const Network& network, std::stop_token) const {
  notYet(network);
}

SourceResult SolanaSource::catchUp(const SourceResult&, const std::string&, const Network& network,
                                   std::stop_token) const {
  notYet(network);
}

}  // namespace qx
