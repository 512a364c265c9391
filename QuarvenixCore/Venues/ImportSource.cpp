#include "Venues/ImportSource.h"

#include "Foundation/L10n.h"
#include "Sources/SourceError.h"

namespace qx {

namespace {
[[noreturn]] void notYet(const Network& network) {
  throw SourceError::unavailable(network, L10n("reading this network is not available in this build"));
}
}  // namespace

SourceStatus ImportSource::status(const Network&) const { return {true, std::nullopt}; }

SourceResult ImportSource::movements(const std::string&, const Network& network, std::optional<Date>,
                                     const SourceProgressHandler&, std::stop_token) const {
  notYet(network);
}

std::optional<std::string> ImportSource::newest(const std::string&, const Network& network, std::stop_token) const {
  notYet(network);
}

SourceResult ImportSource::catchUp(const SourceResult&, const std::string&, const Network& network,
                                   std::stop_token) const {
  notYet(network);
}

}  // namespace qx
