#include "Records/PriceSnapshot.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace qx {

namespace {

/// Appends "@" and the time bucket to a price key.
void appendBucket(std::string& key, std::int64_t bucket) {
  char text[24];
  text[0] = '@';
  const auto written = std::to_chars(text + 1, text + sizeof text, bucket);
  key.append(text, written.ptr);
}

/// The first slot to probe for (key, bucket). A key's buckets within one span of 16,384
/// seconds start from one mixed place and follow each other by their time (a step per 64
/// seconds), so lookups of one asset at nearby times, which is how the ledger and the context
/// ask, read nearby slots instead of one far slot each. The steps leave room between a key's
/// buckets: five-minute buckets a step of 256 seconds apart filled a span's slots almost
/// without a gap, and every other pair whose home fell inside such a run probed to its end
/// (5.4 probes a lookup in a full table of 30,000 trades' prices against 1.5 now).
std::uint64_t home(std::uint32_t key, std::int64_t bucket) {
  const auto time = static_cast<std::uint64_t>(bucket);
  std::uint64_t h = (time >> 14) * 0x9E3779B97F4A7C15ull + key * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 29;
  return h + ((time >> 6) & 0xFF);
}

}  // namespace

std::uint64_t PriceTable::Stamp::next() noexcept {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint32_t PriceTable::hashOf(std::string_view text) {
  constexpr std::uint64_t multiplier = 0xFF51AFD7ED558CCDull;
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    h = (h ^ word) * multiplier;
    h ^= h >> 32;
  }
  std::uint64_t rest = 0;
  if (at < text.size()) std::memcpy(&rest, text.data() + at, text.size() - at);
  h = (h ^ rest) * multiplier;
  // The low half: an index of the keys has fewer than 2^32 places.
  return static_cast<std::uint32_t>(h ^ (h >> 29));
}

std::size_t PriceTable::place(std::uint32_t key, std::int64_t bucket) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = home(key, bucket) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.key == 0 || (slot.key == key && slot.bucket == bucket)) return at;
  }
}

void PriceTable::grow() {
  std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
  old.swap(slots_);
  taken_ = 0;
  for (const Slot& slot : old) {
    if (!slot.held) continue;  // an erased pair's slot is not carried over
    slots_[place(slot.key, slot.bucket)] = slot;
    ++taken_;
  }
}

std::string_view PriceTable::textOf(std::uint32_t number) const {
  const std::size_t end = keyEnds_[number - 1];
  const std::size_t start = number == 1 ? 0 : keyEnds_[number - 2];
  return std::string_view(keyTexts_).substr(start, end - start);
}

std::size_t PriceTable::keyPlace(std::uint32_t hash, std::string_view priceKey) const {
  const std::size_t mask = keySlots_.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
    const KeySlot& slot = keySlots_[at];
    if (slot.number == 0) return at;
    if (slot.hash == hash && slot.size == priceKey.size() &&
        std::string_view(keyTexts_.data() + slot.start, slot.size) == priceKey)
      return at;
  }
}

std::uint32_t PriceTable::numberOf(std::string_view priceKey) const {
  if (keySlots_.empty()) return 0;
  return keySlots_[keyPlace(hashOf(priceKey), priceKey)].number;
}

std::uint32_t PriceTable::numberFor(std::string_view priceKey) {
  const std::uint32_t hash = hashOf(priceKey);
  if (!keySlots_.empty()) {
    if (const std::uint32_t number = keySlots_[keyPlace(hash, priceKey)].number; number != 0) return number;
  }
  // At most half the places taken keeps the probes short.
  if ((keyEnds_.size() + 1) * 2 > keySlots_.size()) {
    std::vector<KeySlot> old(keySlots_.empty() ? 16 : keySlots_.size() * 2);
    old.swap(keySlots_);
    const std::size_t mask = keySlots_.size() - 1;
    for (const KeySlot& slot : old) {
      if (slot.number == 0) continue;
      std::size_t at = static_cast<std::size_t>(slot.hash) & mask;
      while (keySlots_[at].number != 0) at = (at + 1) & mask;
      keySlots_[at] = slot;
    }
  }
  const std::size_t start = keyTexts_.size();
  if (priceKey.size() > std::numeric_limits<std::uint32_t>::max() - start) {
    throw std::length_error("the price table's keys outgrow its index");
  }
  keyTexts_.append(priceKey);
  keyEnds_.push_back(keyTexts_.size());
  stamp_ = Stamp{};
  const auto number = static_cast<std::uint32_t>(keyEnds_.size());
  keySlots_[keyPlace(hash, priceKey)] =
      KeySlot{hash, number, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(priceKey.size())};
  return number;
}

std::optional<double> PriceTable::find(std::uint32_t keyNumber, std::int64_t bucket) const {
  if (count_ == 0 || keyNumber == 0) return std::nullopt;
  const Slot& slot = slots_[place(keyNumber, bucket)];
  if (!slot.held) return std::nullopt;
  return slot.value;
}

std::optional<double> PriceTable::find(std::string_view priceKey, std::int64_t bucket) const {
  if (count_ == 0) return std::nullopt;
  return find(numberOf(priceKey), bucket);
}

void PriceTable::set(std::string_view priceKey, std::int64_t bucket, double value) {
  const std::uint32_t number = numberFor(priceKey);
  // At most half the slots taken keeps the probes short.
  if ((taken_ + 1) * 2 > slots_.size()) grow();
  Slot& slot = slots_[place(number, bucket)];
  if (slot.key == 0) {
    slot.key = number;
    slot.bucket = bucket;
    ++taken_;
  }
  if (!slot.held) ++count_;
  slot.held = true;
  slot.value = value;
}

void PriceTable::set(std::string_view cacheKey, double value) {
  const auto at = cacheKey.rfind('@');
  if (at == std::string_view::npos) return;
  const std::string_view digits = cacheKey.substr(at + 1);
  std::int64_t bucket = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bucket);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return;
  // Lookups write the bucket's own digits: "@0300" or "@-0" is never asked for.
  char text[24];
  const auto written = std::to_chars(text, text + sizeof text, bucket);
  if (std::string_view(text, static_cast<std::size_t>(written.ptr - text)) != digits) return;
  set(cacheKey.substr(0, at), bucket, value);
}

void PriceTable::erase(std::string_view priceKey, std::int64_t bucket) {
  if (count_ == 0) return;
  const std::uint32_t number = numberOf(priceKey);
  if (number == 0) return;
  Slot& slot = slots_[place(number, bucket)];
  if (!slot.held) return;
  slot.held = false;
  --count_;
}

bool operator==(const PriceTable& a, const PriceTable& b) {
  if (a.count_ != b.count_) return false;
  for (const auto& slot : a.slots_) {
    if (slot.held && b.find(a.textOf(slot.key), slot.bucket) != slot.value) return false;
  }
  return true;
}

std::optional<std::int64_t> PriceSnapshot::bucket(Date time, double granularity) {
  if (!std::isfinite(granularity) || granularity < 1 || granularity > 9.2e18 || std::trunc(granularity) != granularity) return std::nullopt;
  const double buckets = std::round(time / granularity);  // halves away from zero
  const double seconds = buckets * granularity;
  // Both ends stay inside the range a double converts to int64 exactly enough; anything
  // beyond (or not a number) has no bucket.
  if (!std::isfinite(seconds) || seconds < -9.2e18 || seconds > 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(buckets) * static_cast<std::int64_t>(granularity);
}

std::string PriceSnapshot::cacheKey(const AssetID& asset, std::int64_t bucket) {
  return cacheKey(asset.priceKey(), bucket);
}

std::string PriceSnapshot::cacheKey(std::string_view priceKey, std::int64_t bucket) {
  std::string key(priceKey);
  appendBucket(key, bucket);
  return key;
}

std::optional<double> PriceSnapshot::price(const AssetID& asset, Date at, double granularity) const {
  if (asset.isStable()) return 1.0;
  auto timeBucket = bucket(at, granularity);
  if (!timeBucket || !table_) return std::nullopt;
  // The price key is written into one buffer per thread: no text of its own per lookup.
  thread_local std::string key;
  key.clear();
  asset.appendPriceKey(key);
  return table_->find(key, *timeBucket);
}

PriceSnapshot::AssetKey PriceSnapshot::keyOf(const AssetID& asset) const {
  AssetKey key;
  key.stable = asset.isStable();
  if (key.stable || !table_) return key;
  thread_local std::string text;
  text.clear();
  asset.appendPriceKey(text);
  key.number = table_->numberOf(text);
  key.stamp = table_->stamp();
  return key;
}

std::optional<double> PriceSnapshot::price(const AssetKey& key, const AssetID& asset, Date at, double granularity) const {
  if (key.stable) return 1.0;
  if (!table_ || table_->stamp() != key.stamp) return price(asset, at, granularity);
  const auto timeBucket = bucket(at, granularity);
  if (!timeBucket) return std::nullopt;
  return table_->find(key.number, *timeBucket);
}

std::optional<double> PriceSnapshot::cached(const AssetKey& key, const AssetID& asset, std::int64_t bucket) const {
  if (!table_) return std::nullopt;
  if (table_->stamp() == key.stamp && !key.stable) return table_->find(key.number, bucket);
  thread_local std::string text;
  text.clear();
  asset.appendPriceKey(text);
  return table_->find(text, bucket);
}

std::optional<double> PriceSnapshot::cached(std::string_view priceKey, std::int64_t bucket) const {
  if (!table_) return std::nullopt;
  return table_->find(priceKey, bucket);
}

PriceTable& PriceSnapshot::own() {
  if (!mine_ || table_.use_count() != 1) {
    table_ = table_ ? std::make_shared<PriceTable>(*table_) : std::make_shared<PriceTable>();
    mine_ = true;
  }
  // Made here as a changeable table and held by this snapshot alone.
  return const_cast<PriceTable&>(*table_);
}

void PriceSnapshot::set(const AssetID& asset, std::int64_t bucket, double price) { set(asset.priceKey(), bucket, price); }

void PriceSnapshot::set(std::string_view priceKey, std::int64_t bucket, double price) {
  own().set(priceKey, bucket, price);
}

void PriceSnapshot::erase(const AssetID& asset, std::int64_t bucket) { own().erase(asset.priceKey(), bucket); }

bool operator==(const PriceSnapshot& a, const PriceSnapshot& b) {
  if (a.table_ == b.table_) return true;
  if (!a.table_ || !b.table_) return a.empty() && b.empty();
  return *a.table_ == *b.table_;
}

}  // namespace qx
