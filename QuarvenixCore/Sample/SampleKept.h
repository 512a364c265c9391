#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Records/Look.h"
#include "Records/Origin.h"
#include "Records/Pulse.h"
#include "Records/TripRefs.h"
#include "Reports/Controls.h"
#include "Standings/Seismograph.h"

namespace qx {

/// A digest of the trips a made-up reading is made from, in their order: each trip's token,
/// times, amounts, flags and fills (every field a made-up reading reads). Two lists with
/// the same digest get the same readings; `extra` folds in any other argument (a calendar's
/// time zone, say).
std::uint64_t madeUpDigest(TripView trips, std::string_view extra = {});
/// `madeUpDigest` of `trips` and of `part` (no extra text), in one pass over `trips` when
/// `part` is some of those very trips (where they live in `trips`) in their order, as a
/// review's counted trips are: each trip is read once for both. Any other `part` is
/// digested on its own.
std::pair<std::uint64_t, std::uint64_t> madeUpDigests(TripView trips, TripView part);

/// Made-up pulses as they are kept from one review to the next: a review of a made-up
/// trader holds hundreds of thousands, and their keys are a few dozen texts, so each is
/// kept as its time, value, kind and the number of its key, and made whole when asked.
class KeptPulses {
 public:
  /// One pulse as it is kept: its key a place in the keys, 0 for none. The trader-state
  /// log is made from these as they are.
  using Entry = Seismograph::Log::NumberedPulse;
  /// Pulses made in this very form, in their order: `keys[n]` is the key of number n, and
  /// `keys[0]` is none.
  KeptPulses(std::vector<Entry> entries, std::vector<std::optional<std::string>> keys);
  /// The pulses as they were given, in their order.
  std::vector<Pulse> pulses() const;
  /// The same pulses as they are kept, and the keys they name.
  std::span<const Entry> entries() const { return entries_; }
  const std::vector<std::optional<std::string>>& keys() const { return keys_; }

 private:
  std::vector<Entry> entries_;
  std::vector<std::optional<std::string>> keys_;
};

/// Made-up looks as they are kept from one review to the next: a review of a made-up trader
/// holds one or two for each counted trade, and their tokens, symbols and origins repeat,
/// so each is kept as its id, its time and the numbers of those in small tables, and made
/// whole when asked. A look with facts the sample never makes up (a market cap, rules that
/// said no, price samples, a reason there are none) is kept whole as it is.
class KeptLooks {
 public:
  explicit KeptLooks(const std::vector<Look>& looks);
  /// None yet, for looks made in this very form: the maker puts each part in its table
  /// (once or more; the places need not be unique), adds each look by the places of its
  /// parts, and puts them in time order at the end.
  KeptLooks() = default;
  std::uint32_t asset(AssetID asset);
  std::uint32_t sources(std::vector<Look::Source> sources);
  std::uint32_t symbol(std::string symbol);
  std::uint32_t origin(Origin origin);
  /// A look whose id is `front` followed by `rest`, with no facts beyond its parts.
  void add(std::string_view front, std::string_view rest, Date at, std::uint32_t asset, std::uint32_t sources,
           std::uint32_t symbol, std::uint32_t origin);
  /// The looks in time order, those of one time in the order they were added.
  void sortByTime();
  /// The looks as they were given, in their order.
  std::vector<Look> looks() const;
  /// The same looks read in place, in the same order: no text copied. They point into
  /// these kept looks, which must outlive them.
  std::vector<LookRead> reads() const;

 private:
  struct Entry {
    std::uint32_t idAt;    ///< where the id begins in `ids_`
    std::uint32_t idSize;  ///< and its length
    Date at;
    std::uint32_t asset;    ///< place in `assets_`
    std::uint32_t sources;  ///< place in `sources_`
    std::uint32_t symbol;   ///< place in `symbols_`; 0 is no symbol
    std::uint32_t origin;   ///< place in `origins_`; 0 is no origin
    /// 0 for a look kept in the tables; else one more than its place in `whole_`.
    std::uint32_t whole;
  };
  std::vector<Entry> entries_;
  /// Every look's id, one after the other: one block to keep and to give back rather than
  /// one per look.
  std::string ids_;
  std::vector<AssetID> assets_;
  std::vector<std::vector<Look::Source>> sources_;
  std::vector<std::optional<std::string>> symbols_{std::nullopt};
  std::vector<std::optional<Origin>> origins_{std::nullopt};
  std::vector<Look> whole_;
};

/// Made-up control trades as they are kept from one review to the next: a review asks for
/// thirty for each of its trades, and the names of an ask's thirty differ only in their
/// stems, so each ask is kept as its key, the number its names end in and its controls'
/// prices, and the names are made as an ask's controls are read (the names' blocks were
/// most of what the controls held made whole).
class KeptControls final : public Controls::Answers {
 public:
  static constexpr std::size_t kPerAsk = static_cast<std::size_t>(Controls::perAsk);
  static_assert(kPerAsk <= 32, "an ask's quiet controls are the bits of one word");
  /// One control's prices; the exit price counts only where the control is not quiet.
  struct Prices {
    double entry{};
    double exit{};
  };

  /// Room for `asks` asks.
  void reserve(std::size_t asks);
  /// The controls of the ask under `key`, added in ascending order of the keys, each key
  /// once: control w is named "SampleControl<w>-<number>", and bit w of `quiet` says it
  /// has no exit price.
  void add(std::string_view key, std::uint32_t number, const std::array<Prices, kPerAsk>& prices,
           std::uint32_t quiet);
  /// The controls by ask key, each as it was added.
  Controls::Map controls() const;

  std::size_t size() const override { return asks_.size(); }
  std::optional<std::size_t> find(std::string_view key) const override;
  std::span<const Controls::Read> read(std::size_t at, Controls::Room& room) const override;

 private:
  struct Ask {
    std::uint32_t keyAt;    ///< where the key begins in `keys_`
    std::uint32_t keySize;  ///< and its length
    std::uint32_t number;
    std::uint32_t quiet;
  };
  std::vector<Ask> asks_;
  /// Every ask's key, one after the other.
  std::string keys_;
  /// Every ask's controls' prices, `kPerAsk` to an ask, in the order of `asks_`.
  std::vector<Prices> prices_;
  /// The asks by their keys' hashes, open addressed, at most half full: a review finds the
  /// ask of each of its trades, and halving over keys that lie apart in the heap read a line
  /// of memory a step. A slot holds the hash's high half above the ask's place plus one; 0 is
  /// empty.
  std::vector<std::uint64_t> slots_;

  void file(std::size_t at);
};

/// One made-up reading kept from the call before, under the digest of what it was made
/// from: asking again for the same trips hands back what was made then, asking for other
/// trips makes the reading afresh and keeps that one instead, so it never holds more than
/// one call's reading. Safe to use from several threads; nothing is made under the lock.
template <class Value>
class KeptReading {
 public:
  template <class Make>
  Value get(std::uint64_t digest, Make&& make) {
    return *shared(digest, std::forward<Make>(make));
  }
  /// The kept reading itself, for a reading kept in another form than it is handed out.
  template <class Make>
  std::shared_ptr<const Value> shared(std::uint64_t digest, Make&& make) {
    {
      std::lock_guard lock(mutex_);
      if (value_ && digest_ == digest) return value_;
    }
    auto made = std::make_shared<const Value>(make());
    std::lock_guard lock(mutex_);
    digest_ = digest;
    value_ = made;
    return made;
  }
  /// The reading kept under `digest`, if it is kept now; none while it is still being made.
  std::shared_ptr<const Value> peek(std::uint64_t digest) {
    std::lock_guard lock(mutex_);
    return value_ && digest_ == digest ? value_ : nullptr;
  }
  /// Keeps `edit` of the reading kept under `digest` in its place, under the same digest;
  /// nothing when another digest's reading is kept, or when `edit` gives none. Readings
  /// handed out before stay as they were. `edit` runs outside the lock, and what it made is
  /// kept only if the reading it was given is still the one kept.
  template <class Edit>
  void replace(std::uint64_t digest, Edit&& edit) {
    std::shared_ptr<const Value> was;
    {
      std::lock_guard lock(mutex_);
      if (!value_ || digest_ != digest) return;
      was = value_;
    }
    std::optional<Value> edited = edit(*was);
    if (!edited) return;
    auto made = std::make_shared<const Value>(std::move(*edited));
    std::lock_guard lock(mutex_);
    if (value_ == was) value_ = std::move(made);
  }

 private:
  std::mutex mutex_;
  std::uint64_t digest_ = 0;
  std::shared_ptr<const Value> value_;
};

}  // namespace qx
