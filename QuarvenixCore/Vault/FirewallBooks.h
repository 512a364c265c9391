#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "Seals/Seals.h"

namespace qx {

/// The rule books behind the policy hashes vaults carry: one file per hash, named by it,
/// holding the book's canonical bytes whose SHA-256 is that hash.
struct FirewallBooks {
  /// Where the books are kept; absent: books are hashed but neither written nor found.
  std::optional<std::filesystem::path> folder;

  /// "Quarvenix/firewall/books" under the data folder.
  static std::optional<std::filesystem::path> defaultFolder();

  /// The book's policy hash, after writing its file atomically (on every call). Throws the
  /// encoder's error or FileError.
  std::array<std::uint8_t, 32> keep(const Seals::RuleBook& book) const;

  /// The book kept under a hash; none when its file is missing, unreadable, does not hash
  /// to that hash (edited or foreign) or does not decode.
  std::optional<Seals::RuleBook> book(std::span<const std::uint8_t> hash) const;

  /// Lower-case hex, two digits per byte.
  static std::string hex(std::span<const std::uint8_t> bytes);
};

}  // namespace qx
