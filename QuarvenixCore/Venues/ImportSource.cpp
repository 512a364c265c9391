/*
 * Serves an imported account's stored rows as a chain source. Each call loads the rows from the
 * store again, turns them into movements and derives the marker from the same rows, so both always
 * describe one state of the files.
 */
#include "Venues/ImportSource.h"

namespace qx {

SourceStatus ImportSource::status(const Network&) const { return {true, std::nullopt}; }

SourceResult ImportSource::movements(const std::string& wallet, const Network& network, std::optional<Date>,
                                     const SourceProgressHandler& progress, std::stop_token) const {
  // The files' lines count as the transactions of the read, so a long file shows its share.
  const auto rows = store_.rows(wallet, [&](std::int64_t done, std::int64_t of) {
    // The handler may be empty, as it is when the catch-up calls this.
    if (progress) progress(SourceProgress::fetching(done, of));
  });
  SourceResult result;
  result.movements = ImportParser::movements(rows, wallet, network);
  result.newest = newestMarker(rows);
  return result;
}

std::optional<std::string> ImportSource::newest(const std::string& wallet, const Network&, std::stop_token) const {
  return newestMarker(store_.rows(wallet));
}

SourceResult ImportSource::catchUp(const SourceResult&, const std::string& wallet, const Network& network,
                                   std::stop_token stop) const {
  // The previous result is not merged in: the fresh read already holds the whole account.
  return movements(wallet, network, std::nullopt, {}, stop);
}

std::optional<std::string> ImportSource::newestMarker(const std::vector<ImportRow>& rows) {
  if (rows.empty()) return std::nullopt;
  return std::to_string(rows.size()) + "|" + rows.back().id;
}

}  // namespace qx
