#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"

namespace qx {

/// Numbers by price key and time bucket, looked up without texts of their own: each price key
/// gets a number the first time it is stored, and the numbers sit in one flat table under
/// (key number, bucket). A value type; copying it copies two tables and no text per entry
/// beyond the price keys.
class PriceTable {
 public:
  /// The number under a price key and a bucket, or none.
  std::optional<double> find(std::string_view priceKey, std::int64_t bucket) const;
  /// The number this table gave a price key, 0 for a key never stored. A key keeps its number
  /// for the table's life, so callers that ask about one key many times look it up once.
  std::uint32_t numberOf(std::string_view priceKey) const;
  /// The number under a key's number (`numberOf`) and a bucket, or none.
  std::optional<double> find(std::uint32_t keyNumber, std::int64_t bucket) const;
  /// Stores `value` under a price key and a bucket, over what was there.
  void set(std::string_view priceKey, std::int64_t bucket, double value);
  /// Stores `value` under a cache key (price key, "@", bucket as a decimal integer). A key
  /// without that form, or whose digits are not the bucket's own decimal form ("@0300"),
  /// names no bucket any lookup can ask for, and is left out.
  void set(std::string_view cacheKey, double value);
  /// Takes out what is stored under a price key and a bucket.
  void erase(std::string_view priceKey, std::int64_t bucket);
  /// A number no other table and no other set of keys of this table had: a copy draws a
  /// new one, and so does every key stored for the first time.
  std::uint64_t stamp() const { return stamp_.value; }
  /// How many (price key, bucket) pairs hold a number.
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  /// The same pairs with the same numbers (not the same numbering).
  friend bool operator==(const PriceTable& a, const PriceTable& b);

 private:
  /// Eight bytes at a time: price keys are some forty bytes, and every lookup hashes one.
  static std::uint32_t hashOf(std::string_view text);
  struct Slot {
    std::int64_t bucket = 0;
    /// The price key's number plus one; 0 is a free slot.
    std::uint32_t key = 0;
    /// False once erased: the slot stays taken, so probes for other pairs still pass it.
    bool held = false;
    double value = 0;
  };
  /// A place in the index of the keys: a key's hash, its number (0 for a free place) and
  /// where its text lies in `keyTexts_`, so a probe compares the text it names without
  /// looking up where that text starts and ends.
  struct KeySlot {
    std::uint32_t hash = 0;
    std::uint32_t number = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
  };

  /// The slot of (key, bucket), or the free slot where it would go.
  std::size_t place(std::uint32_t key, std::int64_t bucket) const;
  void grow();
  /// The text of the key numbered `number` (1 for the first key stored).
  std::string_view textOf(std::uint32_t number) const;
  /// The place in `keySlots_` of a key of this hash and text, or the free place where it
  /// would go; none while the index is empty.
  std::size_t keyPlace(std::uint32_t hash, std::string_view priceKey) const;
  /// The number of a key, numbered next when it is new.
  std::uint32_t numberFor(std::string_view priceKey);

  /// The keys by number, kept in one flat index of their hashes with every text in one
  /// block (at most 4 GiB of it): a lookup reads a place of the index and the text it
  /// names, not a chain of nodes each with a text of its own, and a copy of the table
  /// copies three blocks.
  std::vector<KeySlot> keySlots_{};
  std::string keyTexts_{};
  std::vector<std::size_t> keyEnds_{};  ///< by number − 1: where the key's text ends in `keyTexts_`
  std::vector<Slot> slots_{};
  std::size_t taken_ = 0;
  std::size_t count_ = 0;
  /// Drawn anew on construction, copy and assignment, never carried over.
  struct Stamp {
    static std::uint64_t next() noexcept;
    std::uint64_t value = next();
    Stamp() = default;
    Stamp(const Stamp&) noexcept : value(next()) {}
    Stamp& operator=(const Stamp&) noexcept {
      value = next();
      return *this;
    }
  };
  Stamp stamp_{};
};

/// A read-only view of the price book's table, taken after the wanted prices were loaded:
/// USD prices by price key and time bucket. Later changes of the book do not reach it, and
/// snapshots of an unchanged book share one table. Snapshots made by hand (tests, made-up
/// histories) are filled with `set`, which never reaches a table another snapshot shares.
class PriceSnapshot {
 public:
  PriceSnapshot() = default;
  /// A snapshot over a table nobody changes any more.
  explicit PriceSnapshot(std::shared_ptr<const PriceTable> table) : table_(std::move(table)) {}

  /// The time bucket of `time` for a granularity in seconds: the seconds since 1970 divided
  /// by the granularity, rounded to the nearest whole number with halves away from zero,
  /// times the granularity. None when the granularity is not a positive whole number or
  /// the bucket lies outside the 64-bit range (a time that is not finite, for one).
  static std::optional<std::int64_t> bucket(Date time, double granularity);

  /// The asset's price key, "@", and the bucket as a decimal integer: the key of the price
  /// book's file.
  static std::string cacheKey(const AssetID& asset, std::int64_t bucket);
  /// The same from a price key (`AssetID::priceKey`) made earlier.
  static std::string cacheKey(std::string_view priceKey, std::int64_t bucket);

  /// 1 for a stable asset (a dollar network's coin, or one of the network's stablecoins),
  /// never looked up; otherwise the cached price in the time's bucket, or none. There is no
  /// fallback to a nearby bucket or another granularity.
  std::optional<double> price(const AssetID& asset, Date at, double granularity) const;

  /// The cached price under a price key and a bucket, or none; `price` is this after its
  /// stable-asset rule. For callers that ask about the same assets many times: they make
  /// each asset's price key and each time's bucket once.
  std::optional<double> cached(std::string_view priceKey, std::int64_t bucket) const;

  /// An asset's price key as the snapshot's table numbers it, found once for a caller that
  /// prices one asset many times: `price` under it hashes no text. It stands for the table
  /// it was found in; once the snapshot holds another table, or its table has taken a new
  /// key, `price` under it looks the asset up again.
  struct AssetKey {
    bool stable = false;
    std::uint32_t number = 0;
    std::uint64_t stamp = 0;  ///< the table's `PriceTable::stamp`, 0 without a table
  };
  AssetKey keyOf(const AssetID& asset) const;
  /// `price(asset, at, granularity)` for the asset `key` was found for.
  std::optional<double> price(const AssetKey& key, const AssetID& asset, Date at, double granularity) const;
  /// `cached(asset.priceKey(), bucket)` for the asset `key` was found for.
  std::optional<double> cached(const AssetKey& key, const AssetID& asset, std::int64_t bucket) const;

  /// Stores a price under an asset's (or a price key's) bucket, over what was there.
  void set(const AssetID& asset, std::int64_t bucket, double price);
  void set(std::string_view priceKey, std::int64_t bucket, double price);
  /// Takes out the price under an asset's bucket.
  void erase(const AssetID& asset, std::int64_t bucket);

  /// How many prices the snapshot holds.
  std::size_t size() const { return table_ ? table_->size() : 0; }
  bool empty() const { return size() == 0; }

  friend bool operator==(const PriceSnapshot& a, const PriceSnapshot& b);

 private:
  /// The table to change: a copy of its own unless this snapshot made the one it holds and
  /// holds it alone.
  PriceTable& own();

  std::shared_ptr<const PriceTable> table_{};
  /// Whether `table_` was made by this snapshot (or one it was copied from) to be changed.
  bool mine_ = false;
};

}  // namespace qx
