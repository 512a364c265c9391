#pragma once

#include <stdexcept>
#include <string>

#include "Vault/FirewallVault.h"

namespace qx::cli {

/// A markets file that cannot be used; the message names the file and what it must hold.
class MarketsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The chain's WETH, factories and quoter from the file the local chain's owner wrote
/// (`--markets`): a JSON object naming "weth", "v2Factory", "v3Factory" and "quoter", each as
/// a "0x" address of 20 bytes, written back in lower case. A folder, a pipe or a file over
/// 64 KiB is refused unread. Throws MarketsFileError.
FirewallVault::EVMChain readMarketsFile(const std::string& file);

}  // namespace qx::cli
