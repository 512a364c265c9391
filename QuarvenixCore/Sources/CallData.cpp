/*
 * Reads and writes ABI data built from 32-byte words. On the reading side each step rests on a
 * bounds-checked word: an offset word leads to a length or count word, which leads to the bytes
 * copied out, and the first failure empties the whole result. The writers build fresh byte strings
 * and check nothing.
 */
#include "Sources/CallData.h"

#include "Foundation/Hex.h"

namespace qx::ABI {
namespace {

constexpr long long kWord = 32;

bool wordFits(ByteView data, long long offset) {
  // The size is made signed before 32 is taken off, so data of 10 bytes gives a limit of -22 and
  // fails; an unsigned difference would wrap to a huge limit.
  return offset >= 0 && offset <= static_cast<long long>(data.size()) - kWord;
}

}  // namespace

std::optional<Bytes> hexBytes(std::string_view hex) { return bytesFromHex(hex); }

std::optional<double> wordValue(ByteView data, long long offset) {
  if (!wordFits(data, offset)) return std::nullopt;
  double value = 0;
  for (long long i = 0; i < kWord; ++i) value = value * 256 + data[static_cast<std::size_t>(offset + i)];
  return value;
}

std::optional<std::size_t> wordOffset(ByteView data, long long offset) {
  if (!wordFits(data, offset)) return std::nullopt;
  const auto start = static_cast<std::size_t>(offset);
  // Anything that does not fit in 64 bits is far beyond any data length.
  for (std::size_t i = 0; i < 24; ++i) {
    if (data[start + i] != 0) return std::nullopt;
  }
  std::uint64_t value = 0;
  for (std::size_t i = 24; i < 32; ++i) value = (value << 8) | data[start + i];
  // Lengths and counts pass through here too; the bound loses no valid length, since the length
  // word itself takes 32 of the bytes.
  if (value >= data.size()) return std::nullopt;
  return static_cast<std::size_t>(value);
}

std::optional<Bytes> dynamicBytes(ByteView data, long long offset) {
  const auto length = wordOffset(data, offset);
  if (!length) return std::nullopt;
  const auto start = static_cast<std::size_t>(offset) + kWord;
  // Comparing with the bytes that remain avoids a sum of start and length that could overflow.
  if (start > data.size() || *length > data.size() - start) return std::nullopt;
  return Bytes(data.begin() + static_cast<std::ptrdiff_t>(start),
               data.begin() + static_cast<std::ptrdiff_t>(start + *length));
}

std::optional<std::vector<Bytes>> bytesList(ByteView data, long long offset) {
  const auto count = wordOffset(data, offset);
  // Checked before the reserve and the loop, so the data cannot ask for more than 64 entries of
  // work.
  if (!count || *count > 64) return std::nullopt;
  // Entry offsets count from the byte right after the count word.
  const long long base = offset + kWord;
  std::vector<Bytes> entries;
  entries.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    const auto entryOffset = wordOffset(data, base + kWord * static_cast<long long>(i));
    if (!entryOffset) return std::nullopt;
    auto entry = dynamicBytes(data, base + static_cast<long long>(*entryOffset));
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

// Both offsets count from the start of `body`, so it must begin at the first argument, with no
// function selector before it.
std::optional<CommandCall> commandCall(ByteView body) {
  const auto commandsOffset = wordOffset(body, 0);
  const auto inputsOffset = wordOffset(body, 32);
  if (!commandsOffset || !inputsOffset) return std::nullopt;
  auto commands = dynamicBytes(body, static_cast<long long>(*commandsOffset));
  auto inputs = bytesList(body, static_cast<long long>(*inputsOffset));
  if (!commands || !inputs || commands->size() != inputs->size()) return std::nullopt;
  return CommandCall{std::move(*commands), std::move(*inputs)};
}

}  // namespace qx::ABI

namespace qx::ABI {

Bytes uintWord(UInt128 value) {
  Bytes word(16, 0);
  auto big = bigEndian(value);
  word.insert(word.end(), big.begin(), big.end());
  return word;
}

Bytes padWord(ByteView value) {
  // The size test comes first because 32 minus a larger unsigned size would wrap.
  Bytes word(value.size() < 32 ? 32 - value.size() : 0, 0);
  word.insert(word.end(), value.begin(), value.end());
  return word;
}

Bytes dynamicBytes(ByteView value) {
  Bytes tail = uintWord(value.size());
  tail.insert(tail.end(), value.begin(), value.end());
  // The outer remainder adds nothing to whole words: 33 bytes get 31 zeros, 64 get none.
  tail.resize(tail.size() + (32 - value.size() % 32) % 32, 0);
  return tail;
}

Bytes joined(std::initializer_list<ByteView> parts) {
  Bytes out;
  for (ByteView part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace qx::ABI
