#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Foundation/SplitMix64.h"

namespace qx {

/// The reference population of public traders: anonymous 60-day trading windows of public
/// wallets, each with the wallet's habit fingerprint as z-scores, how the wallet fared
/// afterwards and how each of fourteen rule kinds fitted it. The application ships one file
/// of it; the review engine reads it once per location and the coaching code compares the
/// trader with it.
///
/// The file: the magic "QPOP1\n", a little-endian 32-bit header length, the header as
/// compact JSON with sorted keys, then the row records compressed with LZFSE. Each record
/// is 4 bytes (bucket, family, still trading, result), one quantised byte per feature and
/// 14 six-byte fit cells.
struct Population {
  /// How one rule kind fitted the wallet in its habit window.
  struct Fit {
    /// The fitted setting as a threshold code (see PopulationNeighbours::index).
    std::int8_t threshold{};
    /// The rule's effect on the window's result, in quarters of the median position size.
    std::int8_t effect{};
    /// The same over the 60 days after the window; none when unknown (−128 cannot be stored).
    std::optional<std::int8_t> effectNext{};
    /// Trades in the habit window, capped at 65,535.
    std::uint16_t trades{};
    bool operator==(const Fit&) const = default;
  };

  /// One window of one public wallet.
  struct Row {
    std::uint8_t bucket{};  ///< age bucket 0 to 3
    std::uint8_t family{};  ///< chain family 0 to 2
    /// One z-score per header feature, NaN where missing (a NaN never equals another).
    std::vector<float> z{};
    /// The wallet still opened trades near the end of the outcome period.
    bool stillTrading{};
    /// Result bucket 0 to 8 of what the wallet made after the window.
    std::uint8_t result{};
    /// One slot per kind, in `Population::kinds()` order.
    std::vector<std::optional<Fit>> fits{};

    /// The result lay above the zero edge (bucket 5 or more).
    bool profitable() const { return result > 4; }
    bool operator==(const Row&) const = default;
  };

  /// What the file says about itself: one JSON object whose keys are the field names.
  struct Header {
    static constexpr std::int64_t currentSchema = 1;

    std::int64_t schema{currentSchema};
    std::string from{};  ///< first month of the swaps ("2024-01")
    std::string to{};    ///< last month of the swaps
    std::int64_t rows{};
    std::vector<std::int64_t> counts{};  ///< rows per age bucket
    std::vector<std::string> features{};
    std::vector<double> centers{};  ///< per feature, subtracted before scaling
    std::vector<double> scales{};   ///< per feature; 0 or less: the feature has no z
    std::vector<std::string> kinds{};
    std::vector<double> s2{};  ///< per kind, the noise of a threshold code between windows
    std::vector<double> n0{};  ///< per kind, the typical trades behind that noise
    double radius{};           ///< neighbour radius in z units
    bool effectPrior{};        ///< rows carry effects the builder found worth using
    std::string sha256{};      ///< lower-case hex digest of the compressed body
    bool operator==(const Header&) const = default;
  };

  Header header{};
  std::vector<Row> rows{};

  bool operator==(const Population&) const = default;

  /// The rule keys of the fit slots, 14 entries; index k is fit slot k of every row.
  static const std::vector<std::string>& kinds();
  /// "QPOP1" and a line feed.
  static const std::array<std::uint8_t, 6>& magic();
  /// The record length for `features` z columns: the four leading bytes, one byte per
  /// feature and the 14 fit cells.
  static constexpr std::size_t recordLength(std::size_t features) { return features + 88; }

  /// The file image. The header written carries the real row count and the digest of the
  /// compressed body, whatever this header says. Throws EncodingError for a header that
  /// JSON cannot carry (a number that is not finite, text that is not UTF-8) or one longer
  /// than a 32-bit length.
  std::vector<std::uint8_t> encoded() const;
  /// The population of a file image; none on any defect (magic, header, schema, features,
  /// kinds, per-feature and per-kind lists shorter than their features and kinds, digest,
  /// compression, length), with no reason given.
  static std::optional<Population> decode(std::span<const std::uint8_t> image);
  /// The whole file at `location` decoded; none when it cannot be read or decoded.
  static std::optional<Population> load(const std::filesystem::path& location);

  /// The header length word of an image (bytes 6 to 9), or 0 under 10 bytes; the magic is
  /// not compared.
  static std::uint32_t headerLength(std::span<const std::uint8_t> image);
  /// A digest as two lower-case hex digits per byte.
  static std::string hexDigest(std::span<const std::uint8_t> digest);

  /// The stored byte of a z value: 63 for NaN or infinite, 62 from 4 up, else the nearest
  /// of 63 steps over −4 to 4 (values below −4 as −4).
  static std::uint8_t quantised(float z);
  /// The z value of a stored byte: NaN from 63 up.
  static float restored(std::uint8_t q);

  // ---- For the person who builds the file (PopulationCheck.cpp) ------------------------
  /// What `check` found: report lines, problems, and the mean time of one neighbour search.
  struct Check {
    std::vector<std::string> lines{};
    std::vector<std::string> problems{};
    double match{};  ///< seconds
    bool operator==(const Check&) const = default;
  };
  /// The smallest cell the check accepts.
  static constexpr std::size_t fewestInCell = 5;
  /// Reads a file image and reports on it without changing it: the header, the fits of each
  /// kind, wallet addresses that leaked into it, a cell too small to stay anonymous, and
  /// how long one neighbour search takes. An image that does not decode gives one problem.
  static Check check(std::span<const std::uint8_t> image);
  /// The address-like texts of an image (EVM hex addresses, Solana base58 keys) in the raw
  /// bytes and in the decompressed rows, in scan order with repeats.
  static std::vector<std::string> scan(std::span<const std::uint8_t> image);
  /// A seeded made-up population of the shape of a real one, for previews and the render
  /// harness; the same rows and seed give the same population. Throws
  /// std::invalid_argument for a negative row count.
  static Population synthetic(std::int64_t rows, std::uint64_t seed);
  /// The rows by cell: "bucket|family|result|stillTrading" ("2|0|5|true").
  static std::map<std::string, std::vector<Row>> cells(const std::vector<Row>& rows);
  /// One standard normal value (Box–Muller over two uniform draws).
  static double gaussian(SplitMix64& random);
};

}  // namespace qx
