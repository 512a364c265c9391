#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qx {

/// The failure of a Solana key derivation.
class SolanaKeyError : public std::runtime_error {
 public:
  enum class Case { noProgramAddress };

  SolanaKeyError(Case kind, const std::string& message) : std::runtime_error(message), case_(kind) {}
  Case kind() const { return case_; }

 private:
  Case case_;
};

/// True when the first 32 bytes decode to a point of the Ed25519 curve: wallets are on it,
/// program-owned accounts are not. The sign bit of x plays no part, and a y at or above
/// the field prime is reduced rather than refused. Fewer than 32 bytes is a caller error
/// and answers false.
bool isOnCurve(std::span<const std::uint8_t> bytes);

/// The program-derived address of the seeds under the program: SHA-256 of the seeds, one
/// bump byte, the program id and "ProgramDerivedAddress", for the first bump from 255 down
/// whose hash lies off the curve.
std::array<std::uint8_t, 32> findProgramAddress(const std::vector<std::vector<std::uint8_t>>& seeds,
                                                std::span<const std::uint8_t> programId);
/// The same search with the bump it ended at. Both throw SolanaKeyError when every bump
/// lies on the curve.
std::pair<std::array<std::uint8_t, 32>, std::uint8_t> findProgramAddressAndBump(
    const std::vector<std::vector<std::uint8_t>>& seeds, std::span<const std::uint8_t> programId);

}  // namespace qx
