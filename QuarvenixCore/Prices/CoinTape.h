#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

/// The compact price history of the major coins, one series of USD prices per coin price
/// key ("coingecko:bitcoin"), small enough to keep years of feed rounds in memory: 32-bit
/// times, 32-bit prices, and a new price kept only when it moved at least `band` from the
/// last kept one. A plain value; the coin prices store owns one and is its only writer.
///
/// Its file ("coin-prices.bin", and the bundled "CoinPrices.bin") is an LZFSE stream of the
/// "VNCP" payload, version 1: all integers little-endian; per coin, in ascending key order,
/// the key, `checked`, `phase`, `next`, `latest`, the sample count, then the times as
/// varint deltas and the prices as zigzag varint steps of their quantised logarithms
/// (steps of 0.0001 in ln(price), about 0.01 %).
struct CoinTape {
  /// One sample as a feed round gives it.
  struct Sample {
    std::uint32_t time = 0;
    double price = 0;
    bool operator==(const Sample&) const = default;
  };

  /// The newest sample seen, whether or not the band kept it; (0, 0) = none.
  struct Latest {
    std::uint32_t time = 0;
    double price = 0;
    bool operator==(const Latest&) const = default;
  };

  /// One coin's history. `times` never decreases; `prices` is as long and every price is
  /// finite and above zero.
  struct Series {
    std::vector<std::uint32_t> times{};
    std::vector<float> prices{};
    /// When the series was last brought up to date from its feed; 0 = never.
    std::uint32_t checked = 0;
    /// The feed phase in which `next` counts; 0 = no reading position yet.
    std::uint16_t phase = 0;
    /// The next aggregator round to read within `phase`.
    std::uint64_t next = 0;
    Latest latest{};

    /// The last stored price at or before `at`, however old; none before the first sample.
    std::optional<double> price(std::uint32_t at) const;

    /// Adds samples in order. A price that is not a finite number above zero is skipped
    /// whole (`latest` included); a sample older than the last stored time first cuts off
    /// every stored sample at or after its time; a price is stored only when the series is
    /// empty or it moved at least `band` from the last stored price. `latest` becomes each
    /// accepted sample.
    void append(std::span<const Sample> samples, double band);

    bool operator==(const Series&) const = default;
  };

  /// The file does not hold a tape: wrong magic or version, a record cut short, a key that
  /// is not UTF-8, a time past 32 bits, a price that is not a finite number above zero, an
  /// overlong varint, or bytes after the last record.
  class FileError : public std::exception {
   public:
    const char* what() const noexcept override { return "The coin price tape file does not decode."; }
  };

  /// Price key → series.
  std::map<std::string, Series> coins{};

  /// The relative move below which a new price is not stored.
  static constexpr double band = 0.002;
  static constexpr std::string_view magic = "VNCP";
  static constexpr std::uint16_t version = 1;
  /// The largest payload a file may decode to (far above years of six coins' rounds).
  static constexpr std::size_t payloadLimit = std::size_t{64} << 20;

  /// The tape of the core's resource "CoinPrices.bin", read once per process on first use;
  /// empty when the resource is missing or does not decode.
  static const CoinTape& bundled();

  /// Decodes a tape file. Throws `FileError`, or `LZFSE::Error` when the stream itself does
  /// not decompress. A failed decode yields no partial tape.
  static CoinTape fromFile(std::span<const std::uint8_t> file);
  /// Encodes the tape as a tape file. Throws std::invalid_argument for a tape that breaks
  /// the series' invariants (which `append` keeps) or the format's limits, so that no file
  /// is written that would not read back.
  std::vector<std::uint8_t> file() const;

  /// The payload inside the file, before compression (the two halves of the coding).
  static CoinTape fromPayload(std::span<const std::uint8_t> payload);
  std::vector<std::uint8_t> payload() const;

  bool operator==(const CoinTape&) const = default;
};

}  // namespace qx
