#include "Sample/SampleKept.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/KeyDigest.h"
#include "Records/RoundTrip.h"
#include "Sample/SampleDraws.h"

namespace qx {

namespace {
namespace sample_kept {

/// A digest of a stream of 64-bit words over four lanes in turn, so that each word waits
/// only for the word four before it rather than the one before: a review's trips (a few
/// megabytes of ids) are digested for every made-up reading. A word enters its lane by the
/// round of the 64-bit xxHash (multiply, rotate, multiply), and the lanes and the count are
/// mixed through `KeyDigest` at the end. The lanes pass along as words come (held in
/// registers, no lane picked by index); the fields go in as words as they do into
/// `KeyDigest`, so the stream, and so the digest, stands for one list of fields only.
class LaneDigest : public DigestFields<LaneDigest> {
 public:
  using DigestFields::add;

  void addWord(std::uint64_t word) {
    const std::uint64_t entered = entering(first_, word);
    first_ = second_;
    second_ = third_;
    third_ = fourth_;
    fourth_ = entered;
    ++count_;
  }

  /// A number as `DigestFields` adds it, −0 as 0, without a branch: adding 0 makes −0 0
  /// and leaves every other number as it is.
  void add(double number) { addWord(std::bit_cast<std::uint64_t>(number + 0.0)); }
  template <class T>
  void add(const std::optional<T>& value) {
    add(value.has_value());
    if (value) add(*value);
  }

  /// A text as `DigestFields` adds it (its length, then eight characters to a word), its
  /// words taken four at a time: four words in a row enter the four lanes in their order
  /// and leave them in it, so a block of four moves no lane, and most of an id's words
  /// pass in blocks. Kept inline: a review's trips pass a few hundred thousand texts.
  [[gnu::always_inline]] void add(std::string_view text) {
    addWord(static_cast<std::uint64_t>(text.size()));
    const char* at = text.data();
    const char* const end = at + text.size();
    for (; end - at >= 32; at += 32) {
      first_ = entering(first_, wordAt(at));
      second_ = entering(second_, wordAt(at + 8));
      third_ = entering(third_, wordAt(at + 16));
      fourth_ = entering(fourth_, wordAt(at + 24));
      count_ += 4;
    }
    for (; end - at >= 8; at += 8) addWord(wordAt(at));
    if (at < end) addWord(tailWord(at, static_cast<std::size_t>(end - at), text.size() >= 8));
  }

  std::uint64_t value() const {
    KeyDigest whole;
    whole.add(count_);
    for (const std::uint64_t lane : {first_, second_, third_, fourth_}) whole.add(lane);
    return whole.value();
  }

 private:
  static constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
  static constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;

  static std::uint64_t entering(std::uint64_t lane, std::uint64_t word) {
    return std::rotl(lane + word * kPrime2, 31) * kPrime1;
  }
  static std::uint64_t wordAt(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    return word;
  }
  /// The last 1 … 7 letters of a text as one word, as copying them into a zeroed word
  /// gives it: from the text's last eight letters, shifted, when it has eight, else from
  /// loads of four, two and one letters. A copy of a length known only then would go a
  /// letter at a time.
  static std::uint64_t tailWord(const char* at, std::size_t count, bool eightBefore) {
    if (eightBefore) return wordAt(at + count - 8) >> (8 * (8 - count));
    std::uint64_t word = 0;
    unsigned shift = 0;
    if (count & 4U) {
      std::uint32_t four = 0;
      std::memcpy(&four, at, 4);
      word = four;
      at += 4;
      shift = 32;
    }
    if (count & 2U) {
      std::uint16_t two = 0;
      std::memcpy(&two, at, 2);
      word |= static_cast<std::uint64_t>(two) << shift;
      at += 2;
      shift += 16;
    }
    if (count & 1U) word |= static_cast<std::uint64_t>(static_cast<unsigned char>(*at)) << shift;
    return word;
  }

  std::uint64_t first_ = 0x243f6a8885a308d3ULL;
  std::uint64_t second_ = 0x13198a2e03707344ULL;
  std::uint64_t third_ = 0xa4093822299f31d0ULL;
  std::uint64_t fourth_ = 0x082efa98ec4e6c89ULL;
  std::uint64_t count_ = 0;
};

}  // namespace sample_kept
}  // namespace

namespace {
namespace sample_kept {

/// Every field of a trip a made-up reading reads, into `digest`.
void addTrip(LaneDigest& digest, const RoundTrip& trip) {
  digest.add(std::string_view(trip.asset.network.id()));
  digest.add(std::string_view(trip.asset.address));
  digest.add(std::string_view(trip.symbol));
  digest.add(trip.openedAt);
  digest.add(trip.closedAt);
  for (const double amount : {trip.invested, trip.costOfSold, trip.proceeds, trip.feeUSD, trip.held, trip.peak,
                              trip.unmatchedQty})
    digest.add(amount);
  digest.add(trip.basisFromTransfer);
  digest.add(trip.endedByTransfer);
  digest.add(trip.markPrice);
  digest.add(static_cast<std::uint64_t>(trip.fills.size()));
  for (const Fill& fill : trip.fills) {
    digest.add(std::string_view(fill.id));
    digest.add(std::string_view(fill.txID));
    digest.add(fill.time);
    digest.add(static_cast<std::uint64_t>(fill.side));
    digest.add(fill.qty);
    digest.add(fill.usd);
    digest.add(fill.feeUSD);
    digest.add(fill.venue ? static_cast<std::uint64_t>(*fill.venue) + 1 : 0);
    digest.add(fill.block ? static_cast<std::uint64_t>(*fill.block) : 0);
    digest.add(fill.block.has_value());
  }
}

/// Asks for the blocks a trip's digest reads before it is read: a review's trips and the
/// texts of their fills lie all over the heap, and past a few thousand trips most of them
/// have left the cache, so a digest read a trip at a time waits on each of them in turn.
/// `far` is a trip many places on, whose own block is asked for; `ahead` one nearer, whose
/// block has come by then and whose token's text and fills' list are asked for; `next`
/// nearer still, whose fills' texts are asked for.
[[gnu::always_inline]] inline void prefetchTrips(const RoundTrip* far, const RoundTrip* ahead, const RoundTrip* next) {
  if (far) {
    // The lines of the trip's own block that its digest reads.
    for (const void* field : {static_cast<const void*>(&far->asset), static_cast<const void*>(&far->symbol),
                              static_cast<const void*>(&far->openedAt), static_cast<const void*>(&far->invested),
                              static_cast<const void*>(&far->unmatchedQty), static_cast<const void*>(&far->markPrice),
                              static_cast<const void*>(&far->basisFromTransfer), static_cast<const void*>(&far->fills)})
      __builtin_prefetch(field);
  }
  if (ahead) {
    __builtin_prefetch(ahead->asset.address.data());
    __builtin_prefetch(ahead->fills.data());
  }
  if (next) {
    for (const Fill& fill : next->fills) {
      __builtin_prefetch(fill.id.data());
      __builtin_prefetch(fill.txID.data());
    }
  }
}

/// How many trips on the prefetch asks for a trip's block, for its token's text and fills'
/// list, and for its fills' texts.
constexpr std::size_t kFarTrips = 16;
constexpr std::size_t kAheadTrips = 8;
constexpr std::size_t kNextTrips = 4;

const RoundTrip* tripAt(TripView trips, std::size_t at) { return at < trips.size() ? trips.at(at) : nullptr; }

/// Calls `read` with each trip in order, its blocks asked for some trips before.
template <class Read>
void readTrips(TripView trips, Read&& read) {
  for (std::size_t at = 0; at < trips.size(); ++at) {
    prefetchTrips(tripAt(trips, at + kFarTrips), tripAt(trips, at + kAheadTrips), tripAt(trips, at + kNextTrips));
    read(trips[at]);
  }
}

}  // namespace sample_kept
}  // namespace

std::uint64_t madeUpDigest(TripView trips, std::string_view extra) {
  sample_kept::LaneDigest digest;
  digest.add(extra);
  digest.add(static_cast<std::uint64_t>(trips.size()));
  sample_kept::readTrips(trips, [&](const RoundTrip& trip) { sample_kept::addTrip(digest, trip); });
  return digest.value();
}

std::pair<std::uint64_t, std::uint64_t> madeUpDigests(TripView trips, TripView part) {
  sample_kept::LaneDigest whole;
  sample_kept::LaneDigest ofPart;
  for (auto* digest : {&whole, &ofPart}) digest->add(std::string_view());
  whole.add(static_cast<std::uint64_t>(trips.size()));
  ofPart.add(static_cast<std::uint64_t>(part.size()));
  std::size_t next = 0;  // the first trip of `part` not met yet
  sample_kept::readTrips(trips, [&](const RoundTrip& trip) {
    sample_kept::addTrip(whole, trip);
    // Read a second time while it is still in the cache.
    if (next < part.size() && part.at(next) == &trip) {
      sample_kept::addTrip(ofPart, trip);
      ++next;
    }
  });
  // A part that is not some of the trips in their order is digested on its own.
  if (next < part.size()) return {whole.value(), madeUpDigest(part)};
  return {whole.value(), ofPart.value()};
}

void KeptControls::reserve(std::size_t asks) {
  asks_.reserve(asks);
  prices_.reserve(asks * kPerAsk);
}

void KeptControls::add(std::string_view key, std::uint32_t number, const std::array<Prices, kPerAsk>& prices,
                       std::uint32_t quiet) {
  asks_.push_back({static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(key.size()), number, quiet});
  keys_.append(key);
  prices_.insert(prices_.end(), prices.begin(), prices.end());
  if (2 * asks_.size() > slots_.size()) {
    slots_.assign(std::max<std::size_t>(16, std::bit_ceil(4 * asks_.size())), 0);
    for (std::size_t at = 0; at < asks_.size(); ++at) file(at);
  } else {
    file(asks_.size() - 1);
  }
}

void KeptControls::file(std::size_t at) {
  const std::string_view key = std::string_view(keys_).substr(asks_[at].keyAt, asks_[at].keySize);
  const std::uint64_t hash = std::hash<std::string_view>{}(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) {
      slots_[slot] = (hash >> 32 << 32) | (at + 1);
      return;
    }
    // Of equal keys the first added is the one found.
    const Ask& other = asks_[(held & 0xFFFF'FFFFU) - 1];
    if (held >> 32 == hash >> 32 && std::string_view(keys_).substr(other.keyAt, other.keySize) == key) return;
  }
}

namespace {

/// The stems of an ask's control names, "SampleControl0" to "SampleControl29", and their
/// letters together, written once. Each stem also lies at the front of sixteen bytes, so
/// that a name is put together from copies of one fixed size, which the compiler makes as
/// single moves rather than calls (a read makes thirty names, and calls of a few bytes each
/// were most of its time).
struct KeptControlStems {
  static constexpr std::size_t kWidth = 16;
  std::array<std::string, KeptControls::kPerAsk> names{};
  std::array<std::array<char, kWidth>, KeptControls::kPerAsk> padded{};
  std::size_t letters = 0;
};

const KeptControlStems& keptControlStems() {
  static const KeptControlStems stems = [] {
    KeptControlStems made;
    for (std::size_t w = 0; w < made.names.size(); ++w) {
      made.names[w] = "SampleControl" + std::to_string(w);
      made.letters += made.names[w].size();
      std::memcpy(made.padded[w].data(), made.names[w].data(), made.names[w].size());
    }
    return made;
  }();
  return stems;
}

static_assert(sizeof("SampleControl") - 1 + 2 <= KeptControlStems::kWidth, "every stem fits its sixteen bytes");

}  // namespace

Controls::Map KeptControls::controls() const {
  Controls::Map out;
  Controls::Room room;
  for (std::size_t at = 0; at < asks_.size(); ++at) {
    const auto read = this->read(at, room);
    std::vector<Controls::Control> list;
    list.reserve(read.size());
    for (const Controls::Read& control : read) list.push_back({control.token, control.entryPrice, control.exitPrice});
    // The keys come in order: each goes in at the end.
    out.emplace_hint(out.end(), keys_.substr(asks_[at].keyAt, asks_[at].keySize), std::move(list));
  }
  return out;
}

std::optional<std::size_t> KeptControls::find(std::string_view key) const {
  if (slots_.empty()) return std::nullopt;
  const std::string_view keys(keys_);
  const std::uint64_t hash = std::hash<std::string_view>{}(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) return std::nullopt;
    if (held >> 32 != hash >> 32) continue;
    const std::size_t at = (held & 0xFFFF'FFFFU) - 1;
    if (keys.substr(asks_[at].keyAt, asks_[at].keySize) == key) return at;
  }
}

std::span<const Controls::Read> KeptControls::read(std::size_t at, Controls::Room& room) const {
  const Ask& ask = asks_.at(at);
  const KeptControlStems& stems = keptControlStems();
  // "-" and the number, after each stem: at most eleven bytes.
  std::array<char, KeptControlStems::kWidth> suffix{'-'};
  const auto suffixSize = static_cast<std::size_t>(
      std::to_chars(suffix.data() + 1, suffix.data() + suffix.size(), ask.number).ptr - suffix.data());
  // Every name's letters first, copied into room of their whole length, then the views into
  // them: the text stays where it is. Each stem and each suffix is copied sixteen bytes
  // whole, the bytes past its end overwritten by the next copy or lying in the room's last
  // sixteen, which no name reads.
  room.text.resize(stems.letters + kPerAsk * suffixSize + KeptControlStems::kWidth);
  char* letters = room.text.data();
  for (std::size_t w = 0; w < kPerAsk; ++w) {
    const std::size_t stem = stems.names[w].size();
    std::memcpy(letters, stems.padded[w].data(), KeptControlStems::kWidth);
    std::memcpy(letters + stem, suffix.data(), KeptControlStems::kWidth);
    letters += stem + suffixSize;
  }
  room.controls.resize(kPerAsk);
  const char* name = room.text.data();
  const Prices* prices = prices_.data() + at * kPerAsk;
  for (std::size_t w = 0; w < kPerAsk; ++w) {
    const std::size_t size = stems.names[w].size() + suffixSize;
    Controls::Read& control = room.controls[w];
    control.token = std::string_view(name, size);
    control.entryPrice = prices[w].entry;
    control.exitPrice = (ask.quiet >> w & 1U) == 0 ? std::optional<double>(prices[w].exit) : std::nullopt;
    name += size;
  }
  return room.controls;
}

KeptPulses::KeptPulses(std::vector<Entry> entries, std::vector<std::optional<std::string>> keys)
    : entries_(std::move(entries)), keys_(std::move(keys)) {}

std::vector<Pulse> KeptPulses::pulses() const {
  std::vector<Pulse> out;
  out.reserve(entries_.size());
  // Each made in its place, its key copied straight into it.
  for (const Entry& entry : entries_) {
    Pulse& pulse = out.emplace_back();
    pulse.at = entry.at;
    pulse.kind = entry.kind;
    pulse.value = entry.value;
    if (entry.key != 0) pulse.key = keys_[entry.key];
  }
  return out;
}

namespace {

/// The place in `table` of the value under `key`, added at the end when new.
template <class Places, class Key, class Value>
std::uint32_t keptPlaceOf(Places& places, std::vector<Value>& table, const Key& key, const Value& value) {
  const auto [found, added] = places.try_emplace(key, static_cast<std::uint32_t>(table.size()));
  if (added) table.push_back(value);
  return found->second;
}

}  // namespace

KeptLooks::KeptLooks(const std::vector<Look>& looks) {
  // Tokens and symbols number in the thousands and are asked of every look: found by hash.
  std::unordered_map<AssetID, std::uint32_t> assets;
  std::map<std::vector<Look::Source>, std::uint32_t> sources;
  std::unordered_map<std::string, std::uint32_t> symbols;
  // Keyed by views of the given looks' own texts, which outlast the tables' making.
  std::map<std::tuple<Origin::Kind, std::string_view, std::optional<std::string_view>>, std::uint32_t> origins;
  entries_.reserve(looks.size());
  std::size_t idLetters = 0;
  for (const Look& look : looks) idLetters += look.id.size();
  ids_.reserve(idLetters);
  for (const Look& look : looks) {
    Entry entry{0, 0, look.at, 0, 0, 0, 0, 0};
    if (look.capAtLook || !look.ruleSaidNo.empty() || look.samples || look.unpriceable) {
      whole_.push_back(look);
      entry.whole = static_cast<std::uint32_t>(whole_.size());
      entries_.push_back(entry);
      continue;
    }
    entry.idAt = static_cast<std::uint32_t>(ids_.size());
    entry.idSize = static_cast<std::uint32_t>(look.id.size());
    ids_.append(look.id);
    entry.asset = keptPlaceOf(assets, assets_, look.asset, look.asset);
    entry.sources = keptPlaceOf(sources, sources_, look.sources, look.sources);
    if (look.symbol) entry.symbol = keptPlaceOf(symbols, symbols_, *look.symbol, look.symbol);
    if (look.origin) {
      const Origin& origin = *look.origin;
      const auto label = origin.label ? std::optional<std::string_view>(*origin.label) : std::nullopt;
      entry.origin = keptPlaceOf(origins, origins_, std::tuple{origin.kind, std::string_view(origin.id), label},
                                 look.origin);
    }
    entries_.push_back(entry);
  }
  whole_.shrink_to_fit();
}

std::uint32_t KeptLooks::asset(AssetID asset) {
  assets_.push_back(std::move(asset));
  return static_cast<std::uint32_t>(assets_.size() - 1);
}

std::uint32_t KeptLooks::sources(std::vector<Look::Source> sources) {
  sources_.push_back(std::move(sources));
  return static_cast<std::uint32_t>(sources_.size() - 1);
}

std::uint32_t KeptLooks::symbol(std::string symbol) {
  symbols_.emplace_back(std::move(symbol));
  return static_cast<std::uint32_t>(symbols_.size() - 1);
}

std::uint32_t KeptLooks::origin(Origin origin) {
  origins_.emplace_back(std::move(origin));
  return static_cast<std::uint32_t>(origins_.size() - 1);
}

void KeptLooks::add(std::string_view front, std::string_view rest, Date at, std::uint32_t asset,
                    std::uint32_t sources, std::uint32_t symbol, std::uint32_t origin) {
  const auto idAt = static_cast<std::uint32_t>(ids_.size());
  ids_.append(front).append(rest);
  entries_.push_back({idAt, static_cast<std::uint32_t>(ids_.size() - idAt), at, asset, sources, symbol, origin, 0});
}

void KeptLooks::sortByTime() { entries_ = sample_draws::byTime(std::move(entries_)); }

std::vector<Look> KeptLooks::looks() const {
  std::vector<Look> out;
  out.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    if (entry.whole > 0) {
      out.push_back(whole_[entry.whole - 1]);
      continue;
    }
    Look& look = out.emplace_back();
    look.id.assign(ids_, entry.idAt, entry.idSize);
    look.asset = assets_[entry.asset];
    look.at = entry.at;
    look.sources = sources_[entry.sources];
    look.symbol = symbols_[entry.symbol];
    look.origin = origins_[entry.origin];
  }
  return out;
}

std::vector<LookRead> KeptLooks::reads() const {
  std::vector<LookRead> out;
  out.reserve(entries_.size());
  const std::string_view ids(ids_);
  for (const Entry& entry : entries_) {
    if (entry.whole > 0) {
      out.push_back(LookRead::of(whole_[entry.whole - 1]));
      continue;
    }
    const std::optional<Origin>& origin = origins_[entry.origin];
    out.push_back({ids.substr(entry.idAt, entry.idSize), &assets_[entry.asset], entry.at,
                   origin ? &*origin : nullptr});
  }
  return out;
}

}  // namespace qx
