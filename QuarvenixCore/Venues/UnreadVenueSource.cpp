/*
 * Each read goes straight to one helper that throws with the network asked for, so no caller can
 * take a result from here.
 */
#include "Venues/UnreadVenueSource.h"

#include "Foundation/L10n.h"
#include "Records/SourceError.h"

namespace qx {

namespace {
// Being noreturn lets the methods below end in this call without a return statement.
[[noreturn]] void notYet(const Network& network) {
  throw SourceError::unavailable(network, L10n("reading this network is not available in this build"));
}
}  // namespace

// True for every network, so it does not promise that a read will succeed.
SourceStatus UnreadVenueSource::status(const Network&) const { return {true, std::nullopt}; }

SourceResult UnreadVenueSource::movements(const std::string&, const Network& network, std::optional<Date>,
                                          const SourceProgressHandler&, std::stop_token) const {
  notYet(network);
}

std::optional<std::string> UnreadVenueSource::newest(const std::string&, const Network& network,
                                                     std::stop_token) const {
  notYet(network);
}

SourceResult UnreadVenueSource::catchUp(const SourceResult&, const std::string&, const Network& network,
                                        std::stop_token) const {
  notYet(network);
}

}  // namespace qx
