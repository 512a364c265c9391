/*
 * Converts transactions and their smaller parts between raw bytes and structured values. Splitting
 * picks one of two layouts by the first byte: signatures after the message, their number taken
 * from its header, or a compact count and the signatures ahead of the message.
 * SolanaMessage::decode parses the message and reports the bytes it used, which lets a transaction
 * with missing or extra bytes be refused. Joining picks the layout by the same byte, and the
 * exercise functions check that what was split can be written and read back.
 */
#include "Solana/SolanaWire.h"

#include <nlohmann/json.hpp>

#include "Foundation/Base58.h"

namespace qx::SolanaWire {

namespace {

// Cannot be mistaken for a count that compactU16 wrote: 0 to 12 signatures take one byte of at
// most 0x0C.
constexpr std::uint8_t kVersionOnePrefix = 0x81;
constexpr std::size_t kSignatureSize = 64;
constexpr std::uint32_t kMostSignatures = 12;
constexpr std::size_t kTableHeaderSize = 56;
constexpr std::size_t kKeySize = 32;

// The caller must have checked that count * 64 bytes are there, since subspan past the end is
// undefined.
std::vector<std::vector<std::uint8_t>> signatureRuns(std::span<const std::uint8_t> bytes, std::size_t count) {
  std::vector<std::vector<std::uint8_t>> signatures;
  signatures.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto run = bytes.subspan(i * kSignatureSize, kSignatureSize);
    signatures.emplace_back(run.begin(), run.end());
  }
  return signatures;
}

}  // namespace

std::vector<std::uint8_t> keyBytes(std::string_view text) {
  auto decoded = base58Decode(text);
  if (!decoded || decoded->size() != kKeySize) return std::vector<std::uint8_t>(kKeySize, 0);
  return *decoded;
}

std::vector<std::uint8_t> compactU16(std::uint64_t value) {
  std::vector<std::uint8_t> bytes;
  // A do loop, so zero still writes one byte. 300 gives 0xAC 0x02: its low seven bits are 0x2C,
  // the top bit is set because 2 remains, and 2 fills the last byte.
  do {
    std::uint8_t group = value & 0x7F;
    value >>= 7;
    if (value != 0) group |= 0x80;
    bytes.push_back(group);
  } while (value != 0);
  return bytes;
}

std::optional<CompactRead> readCompactU16(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (i >= bytes.size()) return std::nullopt;
    const std::uint8_t byte = bytes[i];
    if (i == 2 && (byte & 0x80) != 0) return std::nullopt;
    // Each byte adds seven bits above the one before: 0xAC 0x02 gives 44 + (2 << 7) = 300, with
    // two bytes used.
    value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return CompactRead{value, i + 1};
  }
  return std::nullopt;
}

std::optional<Transaction> readTransaction(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;

  if (bytes[0] == kVersionOnePrefix) {
    auto decoded = SolanaMessage::decode(bytes);
    if (!decoded) return std::nullopt;
    const auto signers = static_cast<std::size_t>(decoded->message.header.signers);
    if (bytes.size() != decoded->used + kSignatureSize * signers) return std::nullopt;
    auto messageBytes = bytes.first(decoded->used);
    return Transaction{signatureRuns(bytes.subspan(decoded->used), signers), std::move(decoded->message),
                       {messageBytes.begin(), messageBytes.end()}};
  }

  auto count = readCompactU16(bytes);
  if (!count || count->value > kMostSignatures) return std::nullopt;
  // With two signatures the count takes one byte, so the message starts at 1 + 128 = 129.
  const std::size_t signaturesEnd = count->used + kSignatureSize * count->value;
  if (bytes.size() < signaturesEnd) return std::nullopt;
  auto messageBytes = bytes.subspan(signaturesEnd);
  auto decoded = SolanaMessage::decode(messageBytes);
  if (!decoded || decoded->used != messageBytes.size()) return std::nullopt;
  if (static_cast<std::uint32_t>(decoded->message.header.signers) != count->value) return std::nullopt;
  return Transaction{signatureRuns(bytes.subspan(count->used), count->value), std::move(decoded->message),
                     {messageBytes.begin(), messageBytes.end()}};
}

std::optional<Transaction> transaction(std::span<const std::uint8_t> bytes) { return readTransaction(bytes); }

// Lengths and number of the signatures are not checked here: readTransaction splits the result
// properly only when each has 64 bytes and there are as many as the message header names.
std::vector<std::uint8_t> transaction(const std::vector<std::vector<std::uint8_t>>& signatures,
                                      std::span<const std::uint8_t> messageBytes) {
  std::vector<std::uint8_t> bytes;
  auto appendSignatures = [&] {
    for (const auto& signature : signatures) bytes.insert(bytes.end(), signature.begin(), signature.end());
  };
  if (!messageBytes.empty() && messageBytes[0] == kVersionOnePrefix) {
    bytes.assign(messageBytes.begin(), messageBytes.end());
    appendSignatures();
    return bytes;
  }
  bytes = compactU16(signatures.size());
  appendSignatures();
  bytes.insert(bytes.end(), messageBytes.begin(), messageBytes.end());
  return bytes;
}

std::vector<std::string> tableAddresses(std::span<const std::uint8_t> data) {
  std::vector<std::string> addresses;
  // A tail shorter than a key is ignored, and data under 56 + 32 = 88 bytes gives an empty list.
  // 120 bytes give two addresses, at offsets 56 and 88.
  for (std::size_t offset = kTableHeaderSize; offset + kKeySize <= data.size(); offset += kKeySize) {
    addresses.push_back(base58Encode(data.subspan(offset, kKeySize)));
  }
  return addresses;
}

namespace {

// Lookup tables made up from the message itself, so that the key list and parsed shape run
// over indices both inside and outside the tables.
SolanaMessage::Tables madeUpTables(const SolanaMessage& message) {
  SolanaMessage::Tables tables;
  for (const auto& lookup : message.lookups) tables[lookup.table] = std::vector<std::string>(128, message.blockhash);
  return tables;
}

bool survivesRewriting(const SolanaMessage& message) {
  auto again = SolanaMessage::decode(message.encode());
  return again && again->message == message;
}

bool exerciseMessage(const SolanaMessage& message) {
  const auto tables = madeUpTables(message);
  auto all = message.allKeys(tables);
  const int keyCount = all ? static_cast<int>(all->size()) : static_cast<int>(message.keys.size());
  // Goes one past either end: with three keys the indices run from -1 to 3.
  for (int index = -1; index <= keyCount; ++index) (void)message.isWritable(index);
  (void)message.payer();
  (void)message.priorityLamports();
  (void)message.asParsed(tables);
  (void)message.asParsed({});
  return survivesRewriting(message);
}

}  // namespace

bool exerciseDecoders(std::span<const std::uint8_t> bytes) noexcept {
  try {
    (void)tableAddresses(bytes);
    (void)readCompactU16(bytes);
    // Bytes that decode to nothing pass; only a message that did decode is held to its round trip.
    if (auto decoded = SolanaMessage::decode(bytes)) {
      if (decoded->used > bytes.size() || !exerciseMessage(decoded->message)) return false;
    }
    if (auto read = readTransaction(bytes)) {
      if (!exerciseMessage(read->message)) return false;
      auto again = readTransaction(transaction(read->signatures, read->messageBytes));
      if (!again || again->message != read->message || again->signatures != read->signatures) return false;
    }
    return true;
  } catch (const std::exception&) {
    // A decoded message always fits its own fields, so writing it must not throw.
    return false;
  }
}

}  // namespace qx::SolanaWire
