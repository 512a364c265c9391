#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Sources/ChainSource.h"
#include "Venues/ImportStore.h"

namespace qx {

/// The reader of the "venue" family: the wallet is an imported account's text, and its
/// movements are the trades of the account's stored files, read afresh on every call. Always
/// available; never throws. `since` is not applied: every read returns the whole account. The
/// files' lines read are reported as the transactions fetched.
class ImportSource final : public ChainSource {
 public:
  /// The source over the trader's imports folder.
  ImportSource() = default;
  explicit ImportSource(ImportStore store) : store_(std::move(store)) {}

  const ImportStore& store() const { return store_; }

  SourceStatus status(const Network& network) const override;
  SourceResult movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                         const SourceProgressHandler& progress, std::stop_token stop = {}) const override;
  std::optional<std::string> newest(const std::string& wallet, const Network& network,
                                    std::stop_token stop = {}) const override;
  SourceResult catchUp(const SourceResult& previous, const std::string& wallet, const Network& network,
                       std::stop_token stop = {}) const override;

  /// The row count, "|" and the id of the last row; none without rows. It changes whenever
  /// a file adds rows or a later row arrives.
  static std::optional<std::string> newestMarker(const std::vector<ImportRow>& rows);

 private:
  ImportStore store_{};
};

}  // namespace qx
