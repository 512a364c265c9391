/*
 * Converts Solana messages between their wire bytes and SolanaMessage, and answers questions about
 * the keys a message uses. encode() and decode() each choose between two layouts: version 1, and
 * the one shared by legacy and version 0 messages. Writer throws WireError for a value that does
 * not fit its field, while Reader returns none when the input runs out, so decoding reports bad
 * bytes without throwing. The layouts are written and read by separate functions, and a change to
 * one side needs the same change on the other. Account indices count through the message's own
 * keys first and then through looked-up ones, an order that allKeys, isWritable and asParsed
 * share.
 */
#include "Solana/SolanaMessage.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Foundation/Base58.h"
#include "Solana/SolanaWire.h"

namespace qx {

namespace {

// The high bit marks a versioned message. A legacy message has no prefix and starts with its
// signer count, so decode() can tell them apart as long as that count stays below 128.
constexpr std::uint8_t kVersionPrefix = 0x80;
constexpr std::uint8_t kVersionOnePrefix = 0x81;
constexpr std::size_t kKeySize = 32;

// ---- writing ----

class Writer {
 public:
  // Takes an int so that a negative or oversized index is reported, where a plain cast would
  // quietly store another number: 256 would become 0.
  void byte(int value, const char* what) {
    if (value < 0 || value > 0xFF) {
      throw WireError(WireError::Case::outOfRange, std::string(what) + " " + std::to_string(value) +
                                                      " does not fit in one byte");
    }
    bytes_.push_back(static_cast<std::uint8_t>(value));
  }
  void count(std::size_t value, const char* what) {
    if (value > 0xFF) {
      throw WireError(WireError::Case::outOfRange, std::string(what) + " " + std::to_string(value) +
                                                      " does not fit in one byte");
    }
    bytes_.push_back(static_cast<std::uint8_t>(value));
  }
  void compact(std::size_t value) { append(SolanaWire::compactU16(value)); }
  void key(std::string_view text) { append(SolanaWire::keyBytes(text)); }
  // Writes the lowest byte first, so 0x0102 in two bytes becomes 02 01. Bits above the given size
  // are dropped, which is why the caller bounds the value beforehand.
  void littleEndian(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void append(std::span<const std::uint8_t> more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
  // Moves the buffer out, so this is the last call on a writer.
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

void writeHeader(Writer& out, const SolanaMessage::Header& header) {
  out.byte(header.signers, "The signer count");
  out.byte(header.readonlySigned, "The read-only signer count");
  out.byte(header.readonlyUnsigned, "The read-only account count");
}

void writeIndices(Writer& out, const std::vector<int>& indices, const char* what) {
  for (int index : indices) out.byte(index, what);
}

// Program indices and lengths of the instructions come first as one block of four-byte heads, then
// their accounts and data in the same order. The reader relies on that order, because the second
// block holds no lengths of its own.
std::vector<std::uint8_t> encodeVersionOne(const SolanaMessage& message) {
  Writer out;
  out.byte(kVersionOnePrefix, "The version prefix");
  writeHeader(out, message.header);
  out.littleEndian(message.configMask, 4);
  out.key(message.blockhash);
  out.count(message.instructions.size(), "The instruction count");
  out.count(message.keys.size(), "The key count");
  for (const auto& key : message.keys) out.key(key);
  // The values carry no length on the wire: the decoder expects four bytes for each bit set in
  // configMask. A message built by hand must keep the two in step, or everything after this point
  // is read from the wrong place.
  out.append(message.configValues);
  for (const auto& instruction : message.instructions) {
    out.byte(instruction.program, "The program index");
    out.count(instruction.accounts.size(), "The account count");
    // The length field has two bytes, so a longer run would be cut to its low 16 bits.
    if (instruction.data.size() > 0xFFFF) {
      throw WireError(WireError::Case::outOfRange, "Instruction data of " + std::to_string(instruction.data.size()) +
                                                      " bytes is longer than 65535 bytes");
    }
    out.littleEndian(instruction.data.size(), 2);
  }
  for (const auto& instruction : message.instructions) {
    writeIndices(out, instruction.accounts, "The account index");
    out.append(instruction.data);
  }
  return out.take();
}

std::vector<std::uint8_t> encodeLegacyOrVersioned(const SolanaMessage& message) {
  Writer out;
  if (message.version) {
    // Seven bits are left beside the version marker. Version 0 gives the prefix 0x80; encode()
    // sends version 1 to the other layout.
    if (*message.version < 0 || *message.version > 0x7F) {
      throw WireError(WireError::Case::outOfRange,
                      "The message version " + std::to_string(*message.version) + " does not fit in seven bits");
    }
    out.byte(kVersionPrefix | *message.version, "The version prefix");
  }
  writeHeader(out, message.header);
  out.compact(message.keys.size());
  for (const auto& key : message.keys) out.key(key);
  out.key(message.blockhash);
  out.compact(message.instructions.size());
  for (const auto& instruction : message.instructions) {
    out.byte(instruction.program, "The program index");
    out.compact(instruction.accounts.size());
    writeIndices(out, instruction.accounts, "The account index");
    out.compact(instruction.data.size());
    out.append(instruction.data);
  }
  // A versioned message writes its lookup count even when it is zero, because decode() expects
  // one; a legacy message ends after its instructions.
  if (message.version) {
    out.compact(message.lookups.size());
    for (const auto& lookup : message.lookups) {
      out.key(lookup.table);
      out.compact(lookup.writable.size());
      writeIndices(out, lookup.writable, "The lookup index");
      out.compact(lookup.readonly.size());
      writeIndices(out, lookup.readonly, "The lookup index");
    }
  }
  return out.take();
}

// ---- reading ----

// A bounded cursor: every read checks what remains, so no input can lead it astray.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes, std::size_t start = 0) : bytes_(bytes), at_(start) {}

  std::size_t at() const { return at_; }
  // The comparison comes before the subtraction, which would wrap to a huge number if the position
  // lay past the end.
  std::size_t remaining() const { return at_ <= bytes_.size() ? bytes_.size() - at_ : 0; }

  std::optional<std::uint8_t> byte() {
    if (remaining() < 1) return std::nullopt;
    return bytes_[at_++];
  }
  std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
    if (remaining() < count) return std::nullopt;
    auto run = bytes_.subspan(at_, count);
    at_ += count;
    return run;
  }
  std::optional<std::uint32_t> compact() {
    // Clamping the position keeps the offset valid for subspan, whose behaviour past the end is
    // undefined.
    auto read = SolanaWire::readCompactU16(bytes_.subspan(std::min(at_, bytes_.size())));
    if (!read) return std::nullopt;
    at_ += read->used;
    return read->value;
  }
  std::optional<std::uint64_t> littleEndian(std::size_t size) {
    auto run = take(size);
    if (!run) return std::nullopt;
    std::uint64_t value = 0;
    // Starts at the last byte, the highest one: 02 01 is read as 0x0102. Testing before the
    // decrement lets the unsigned counter stop at zero.
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | (*run)[i];
    return value;
  }
  std::optional<std::string> key() {
    auto run = take(kKeySize);
    if (!run) return std::nullopt;
    return base58Encode(*run);
  }
  std::optional<std::vector<std::string>> keys(std::size_t count) {
    // Dividing what is left avoids an overflow in count times 32, and doing it before the reserve
    // keeps a false count from claiming memory the input could not fill: 100 bytes left allow at
    // most 3 keys. It also guarantees that each key() below has a value.
    if (remaining() / kKeySize < count) return std::nullopt;
    std::vector<std::string> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) list.push_back(*key());
    return list;
  }
  std::optional<std::vector<int>> indices(std::size_t count) {
    auto run = take(count);
    if (!run) return std::nullopt;
    return std::vector<int>(run->begin(), run->end());
  }
  std::optional<std::vector<std::uint8_t>> data(std::size_t count) {
    auto run = take(count);
    if (!run) return std::nullopt;
    return std::vector<std::uint8_t>(run->begin(), run->end());
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_;
};

std::optional<SolanaMessage::Decoded> decodeVersionOne(std::span<const std::uint8_t> bytes) {
  // Starts behind the prefix byte, which decode() has already matched.
  Reader in(bytes, 1);
  SolanaMessage message;
  message.version = 1;
  auto signers = in.byte();
  auto readonlySigned = in.byte();
  auto readonlyUnsigned = in.byte();
  if (!signers || !readonlySigned || !readonlyUnsigned) return std::nullopt;
  // At least one signer must be writable, since the first key pays the fee.
  if (*signers == 0 || *readonlySigned >= *signers) return std::nullopt;
  message.header = {*signers, *readonlySigned, *readonlyUnsigned};

  auto mask = in.littleEndian(4);
  auto blockhash = in.key();
  if (!mask || !blockhash) return std::nullopt;
  message.configMask = static_cast<std::uint32_t>(*mask);
  message.blockhash = std::move(*blockhash);

  auto instructionCount = in.byte();
  auto keyCount = in.byte();
  if (!instructionCount || !keyCount) return std::nullopt;
  // The sum is computed as int, so 200 + 100 is compared as 300 and does not wrap within a byte.
  if (*keyCount < *signers + *readonlyUnsigned) return std::nullopt;
  auto keys = in.keys(*keyCount);
  if (!keys) return std::nullopt;
  message.keys = std::move(*keys);
  // The mask alone determines the length: with two bits set, eight bytes follow.
  auto values = in.data(4 * static_cast<std::size_t>(std::popcount(message.configMask)));
  if (!values) return std::nullopt;
  message.configValues = std::move(*values);

  struct InstructionHeader {
    std::uint8_t program;
    std::uint8_t accountCount;
    std::uint16_t dataLength;
  };
  // The heads are kept until the whole block has been read, as the accounts and data they describe
  // start only after the last one.
  std::vector<InstructionHeader> headers;
  for (int i = 0; i < *instructionCount; ++i) {
    auto program = in.byte();
    auto accountCount = in.byte();
    auto dataLength = in.littleEndian(2);
    if (!program || !accountCount || !dataLength) return std::nullopt;
    // This version has no lookup tables, so the message's own keys are the full range for program
    // and account indices.
    if (*program >= *keyCount) return std::nullopt;
    headers.push_back({*program, *accountCount, static_cast<std::uint16_t>(*dataLength)});
  }
  for (const auto& header : headers) {
    auto accounts = in.indices(header.accountCount);
    if (!accounts) return std::nullopt;
    for (int index : *accounts)
      if (index >= *keyCount) return std::nullopt;
    auto data = in.data(header.dataLength);
    if (!data) return std::nullopt;
    message.instructions.push_back({header.program, std::move(*accounts), std::move(*data)});
  }
  // The position tells the caller where the message ended; bytes after it are left alone and are
  // no error.
  return SolanaMessage::Decoded{std::move(message), in.at()};
}

std::optional<std::vector<int>> readIndexList(Reader& in) {
  auto count = in.compact();
  if (!count) return std::nullopt;
  return in.indices(*count);
}

}  // namespace

std::vector<std::uint8_t> SolanaMessage::encode() const {
  // A legacy message has no version, and an empty optional never equals 1, so it takes the second
  // layout.
  if (version == 1) return encodeVersionOne(*this);
  return encodeLegacyOrVersioned(*this);
}

void SolanaMessage::validateKeys() const {
  auto check = [](std::string_view text, const std::string& what) {
    auto decoded = base58Decode(text);
    // Base58 text does not show its byte length, so the decoded size has to be tested as well.
    if (!decoded || decoded->size() != kKeySize) {
      throw WireError(WireError::Case::badKey, what + " is not a 32-byte base58 key");
    }
  };
  for (std::size_t i = 0; i < keys.size(); ++i) check(keys[i], "Account key " + std::to_string(i));
  check(blockhash, "The blockhash");
  // A legacy or version-1 message carries no lookups on the wire.
  if (version && *version != 1) {
    for (std::size_t i = 0; i < lookups.size(); ++i) check(lookups[i].table, "Lookup table " + std::to_string(i));
  }
}

std::vector<std::uint8_t> SolanaMessage::encodeForSigning() const {
  // Runs before any byte is written, so a bad key is reported with its position in the message.
  validateKeys();
  return encode();
}

std::optional<SolanaMessage::Decoded> SolanaMessage::decode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::uint8_t first = bytes[0];
  // Must come before the next test, which refuses each marked prefix other than that of version 0.
  if (first == kVersionOnePrefix) return decodeVersionOne(bytes);
  if ((first & 0x80) != 0 && first != kVersionPrefix) return std::nullopt;
  const bool versioned = first == kVersionPrefix;

  Reader in(bytes, versioned ? 1 : 0);
  // Three header bytes and at least one byte of key count must be there, which makes the three
  // unchecked reads below valid.
  if (in.remaining() < 4) return std::nullopt;
  SolanaMessage message;
  if (versioned) message.version = 0;
  message.header.signers = *in.byte();
  message.header.readonlySigned = *in.byte();
  message.header.readonlyUnsigned = *in.byte();
  auto keyCount = in.compact();
  if (!keyCount) return std::nullopt;
  if (message.header.signers == 0 || *keyCount < static_cast<std::uint32_t>(message.header.signers))
    return std::nullopt;

  auto keys = in.keys(*keyCount);
  if (!keys) return std::nullopt;
  message.keys = std::move(*keys);
  auto blockhash = in.key();
  if (!blockhash) return std::nullopt;
  message.blockhash = std::move(*blockhash);

  auto instructionCount = in.compact();
  if (!instructionCount) return std::nullopt;
  for (std::uint32_t i = 0; i < *instructionCount; ++i) {
    // Every instruction takes at least three bytes: an early bound against huge counts.
    if (in.remaining() < 3) return std::nullopt;
    // Those three bytes are the program index and two zero counts. The indices are not compared
    // with the key count here, because in a version 0 message they may point beyond it to
    // looked-up keys; asParsed checks them against the full list.
    Instruction instruction;
    instruction.program = *in.byte();
    auto accounts = readIndexList(in);
    if (!accounts) return std::nullopt;
    instruction.accounts = std::move(*accounts);
    auto dataLength = in.compact();
    if (!dataLength) return std::nullopt;
    auto data = in.data(*dataLength);
    if (!data) return std::nullopt;
    instruction.data = std::move(*data);
    message.instructions.push_back(std::move(instruction));
  }

  if (versioned) {
    auto lookupCount = in.compact();
    if (!lookupCount) return std::nullopt;
    for (std::uint32_t i = 0; i < *lookupCount; ++i) {
      // A table key and two empty lists take 34 bytes, the least a lookup can occupy, so reading
      // the key cannot fail.
      if (in.remaining() < kKeySize + 2) return std::nullopt;
      Lookup lookup;
      lookup.table = *in.key();
      auto writable = readIndexList(in);
      if (!writable) return std::nullopt;
      auto readonly = readIndexList(in);
      if (!readonly) return std::nullopt;
      lookup.writable = std::move(*writable);
      lookup.readonly = std::move(*readonly);
      message.lookups.push_back(std::move(lookup));
    }
  }
  return Decoded{std::move(message), in.at()};
}

// Builds the list that instruction indices refer to: the message's own keys, then the writable
// addresses of every lookup, then the read-only ones. With 5 own keys and two lookups of 2
// writable and 1 read-only address each, indices 5 to 8 are writable and 9 to 10 read-only.
std::optional<std::vector<std::string>> SolanaMessage::allKeys(const Tables& tables) const {
  std::vector<std::string> all = keys;
  std::vector<std::string> readonlyAddresses;
  for (const auto& lookup : lookups) {
    auto table = tables.find(lookup.table);
    // Without this table the later addresses would move to wrong indices, so there is no partial
    // list.
    if (table == tables.end()) return std::nullopt;
    const auto& addresses = table->second;
    auto pick = [&](const std::vector<int>& indices, std::vector<std::string>& into) {
      for (int index : indices) {
        if (index < 0 || static_cast<std::size_t>(index) >= addresses.size()) return false;
        into.push_back(addresses[static_cast<std::size_t>(index)]);
      }
      return true;
    };
    // Writable addresses go straight into the result, while read-only ones wait until the last
    // lookup is done.
    if (!pick(lookup.writable, all) || !pick(lookup.readonly, readonlyAddresses)) return std::nullopt;
  }
  all.insert(all.end(), readonlyAddresses.begin(), readonlyAddresses.end());
  return all;
}

// Derives the answer from position alone, without the tables. With 10 keys, 2 signers of which 1
// is read-only, and 3 read-only others, indices 0 and 2 to 6 are writable, 1 and 7 to 9 are not.
// An index beyond the looked-up keys gives false.
bool SolanaMessage::isWritable(int index) const {
  if (index < 0) return false;
  const int keyCount = static_cast<int>(keys.size());
  if (index < header.signers) return index < header.signers - header.readonlySigned;
  if (index < keyCount) return index < keyCount - header.readonlyUnsigned;
  std::size_t writableLookups = 0;
  for (const auto& lookup : lookups) writableLookups += lookup.writable.size();
  return static_cast<std::size_t>(index - keyCount) < writableLookups;
}

std::optional<std::string> SolanaMessage::payer() const {
  if (keys.empty()) return std::nullopt;
  return keys.front();
}

std::optional<double> SolanaMessage::priorityLamports() const {
  // The amount is a 64-bit number spread over the two lowest mask bits, four bytes each, so both
  // must be set; being the lowest, they own the first eight bytes of the values. The size test
  // covers messages that did not come from decode().
  if (version != 1 || (configMask & 0b11) != 0b11 || configValues.size() < 8) return std::nullopt;
  std::uint64_t lamports = 0;
  // Lowest byte first: 10 27 followed by six zero bytes is 0x2710, or 10000 lamports.
  for (std::size_t i = 8; i-- > 0;) lamports = (lamports << 8) | configValues[i];
  return static_cast<double>(lamports);
}

// Gives the message the nesting of a node's transaction reply, with accounts as addresses and data
// as base58, so code that walks such replies can read it. One index that does not resolve makes
// the whole result none.
std::optional<nlohmann::json> SolanaMessage::asParsed(const Tables& tables) const {
  auto all = allKeys(tables);
  if (!all) return std::nullopt;
  auto keyAt = [&](int index) -> const std::string* {
    if (index < 0 || static_cast<std::size_t>(index) >= all->size()) return nullptr;
    // The pointer stays valid because the key list is not changed after this point.
    return &(*all)[static_cast<std::size_t>(index)];
  };
  nlohmann::json list = nlohmann::json::array();
  for (const auto& instruction : instructions) {
    const std::string* program = keyAt(instruction.program);
    if (!program) return std::nullopt;
    nlohmann::json accounts = nlohmann::json::array();
    for (int index : instruction.accounts) {
      const std::string* account = keyAt(index);
      if (!account) return std::nullopt;
      accounts.push_back(*account);
    }
    list.push_back({{"programId", *program}, {"accounts", std::move(accounts)}, {"data", base58Encode(instruction.data)}});
  }
  nlohmann::json parsed = nlohmann::json::object();
  parsed["transaction"] = {{"message", {{"instructions", std::move(list)}}}};
  // Nothing has been executed yet, so the member is present but holds no results.
  parsed["meta"] = nlohmann::json::object();
  return parsed;
}

}  // namespace qx
