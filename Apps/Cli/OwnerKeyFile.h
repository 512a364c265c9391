#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "FirewallKeys.h"

namespace qx::cli {

/// A key file that cannot be used; the message names the file and what to do.
class OwnerKeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The owner wallet's private key from its file: 64 hexadecimal digits, a leading "0x" and
/// white space around them allowed, nothing else. As SSH does with its keys, a file that
/// anyone but its owner (this user) may read or write is refused before it is read. Throws
/// OwnerKeyError.
FirewallKeys::EVMKeeper readOwnerKey(const std::filesystem::path& file);

}  // namespace qx::cli
