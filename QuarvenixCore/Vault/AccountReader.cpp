/*
 * Decodes little-endian numbers from a byte span, front to back. The typed reads all go through
 * take, which alone checks the bounds and moves the cursor; they only pass on its empty result.
 */
#include "Vault/AccountReader.h"

#include <algorithm>

namespace qx {
namespace {

template <class T>
T littleEndian(std::span<const std::uint8_t> data) {
  std::size_t count = std::min(data.size(), sizeof(T));
  T value = 0;
  // Runs from the last byte down, so the first ends up lowest: 34 12 gives 0x12, then 0x1234.
  for (std::size_t i = count; i-- > 0;) value = static_cast<T>((value << 8) | data[i]);
  return value;
}

}  // namespace

std::uint64_t littleEndianUInt64(std::span<const std::uint8_t> data) { return littleEndian<std::uint64_t>(data); }
std::uint32_t littleEndianUInt32(std::span<const std::uint8_t> data) { return littleEndian<std::uint32_t>(data); }
std::uint16_t littleEndianUInt16(std::span<const std::uint8_t> data) { return littleEndian<std::uint16_t>(data); }

std::optional<std::span<const std::uint8_t>> AccountReader::take(std::size_t count) {
  // position_ never exceeds data_.size(), so this subtraction cannot wrap, while position_ + count
  // could for a huge count.
  if (data_.size() - position_ < count) return std::nullopt;
  auto out = data_.subspan(position_, count);
  position_ += count;
  return out;
}

std::optional<std::uint64_t> AccountReader::u64() {
  auto bytes = take(8);
  if (!bytes) return std::nullopt;
  return littleEndianUInt64(*bytes);
}

std::optional<std::int64_t> AccountReader::i64() {
  auto value = u64();
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

std::optional<std::uint32_t> AccountReader::u32() {
  auto bytes = take(4);
  if (!bytes) return std::nullopt;
  return littleEndianUInt32(*bytes);
}

std::optional<std::uint16_t> AccountReader::u16() {
  auto bytes = take(2);
  if (!bytes) return std::nullopt;
  return littleEndianUInt16(*bytes);
}

std::optional<std::uint8_t> AccountReader::u8() {
  auto bytes = take(1);
  if (!bytes) return std::nullopt;
  return (*bytes)[0];
}

std::optional<FirewallLimits> AccountReader::limits() {
  // Each read runs only if the one before it succeeded: 8 + 8 + 4 + 4 + 4 + 2 = 30 bytes. If one
  // runs short, the cursor stays after the fields already read.
  auto perBuy = u64();
  auto perDay = perBuy ? u64() : std::nullopt;
  auto buys = perDay ? u32() : std::nullopt;
  auto gap = buys ? u32() : std::nullopt;
  auto open = gap ? u32() : std::nullopt;
  auto slip = open ? u16() : std::nullopt;
  if (!slip) return std::nullopt;
  return FirewallLimits{*perBuy, *perDay, *buys, *gap, *open, *slip};
}

}  // namespace qx
