#include "Foundation/LZFSE.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qx::LZFSE {
namespace {

// Block magics, read as little-endian words: "bvx$", "bvx-", "bvx1", "bvx2", "bvxn".
constexpr std::uint32_t kEndMagic = 0x24787662;
constexpr std::uint32_t kStoredMagic = 0x2d787662;
constexpr std::uint32_t kV1Magic = 0x31787662;
constexpr std::uint32_t kV2Magic = 0x32787662;
constexpr std::uint32_t kLZVNMagic = 0x6e787662;

// The entropy-coded blocks: symbol and state counts of the four streams.
constexpr int kLSymbols = 20;
constexpr int kMSymbols = 20;
constexpr int kDSymbols = 64;
constexpr int kLiteralSymbols = 256;
constexpr int kFreqCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;
constexpr int kLStates = 64;
constexpr int kMStates = 64;
constexpr int kDStates = 256;
constexpr int kLiteralStates = 1024;
constexpr std::uint32_t kLiteralsPerBlock = 40000;

// The raw header of a "bvx1" block: 7 counts, the literal stream's bit count and four
// states, the match stream's bit count and three states, 360 frequencies, and the two
// bytes of padding that round its layout up to a multiple of four.
constexpr std::size_t kV1HeaderSize = 772;
// The fixed part of a "bvx2" header (magic, raw size, three packed words); the packed
// frequency table follows up to the header size that the third word states.
constexpr std::size_t kV2FixedSize = 32;
constexpr std::size_t kV2MaxHeaderSize = kV2FixedSize + (kFreqCount * 14 + 7) / 8;

constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::array<std::int32_t, kLSymbols> kLBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                        10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::array<std::int32_t, kMSymbols> kMBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                        10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
constexpr std::array<std::uint8_t, kDSymbols> kDExtraBits = {
    0, 0, 0, 0, 1, 1, 1, 1, 2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,
    5, 5, 6, 6, 6, 6, 7, 7, 7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10,
    11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};
constexpr std::array<std::int32_t, kDSymbols> kDBase = {
    0,     1,     2,     3,     4,     6,      8,      10,     12,    16,    20,    24,    28,
    36,    44,    52,    60,    76,    92,     108,    124,    156,   188,   220,   252,   316,
    380,   444,   508,   636,   764,   892,    1020,   1276,   1532,  1788,  2044,  2556,  3068,
    3580,  4092,  5116,  6140,  7164,  8188,   10236,  12284,  14332, 16380, 20476, 24572, 28668,
    32764, 40956, 49148, 57340, 65532, 81916,  98300,  114684, 131068, 163836, 196604, 229372};

[[noreturn]] void fail(const char* message) { throw Error(message); }

std::uint16_t u16At(std::span<const std::uint8_t> in, std::size_t at) {
  return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}
std::uint32_t u32At(std::span<const std::uint8_t> in, std::size_t at) {
  return static_cast<std::uint32_t>(in[at]) | (static_cast<std::uint32_t>(in[at + 1]) << 8) |
         (static_cast<std::uint32_t>(in[at + 2]) << 16) | (static_cast<std::uint32_t>(in[at + 3]) << 24);
}
std::uint64_t u64At(std::span<const std::uint8_t> in, std::size_t at) {
  return static_cast<std::uint64_t>(u32At(in, at)) | (static_cast<std::uint64_t>(u32At(in, at + 4)) << 32);
}
std::uint32_t field(std::uint64_t word, int offset, int bits) {
  return static_cast<std::uint32_t>((word >> offset) & ((std::uint64_t{1} << bits) - 1));
}

/// The output so far, growing only as bytes are produced, never past the end of the block
/// being decoded (its declared size, itself within the caller's limit).
class Output {
 public:
  explicit Output(std::size_t limit) : limit_(limit) {}

  /// Starts a block that declares `rawBytes` of output.
  void startBlock(std::uint32_t rawBytes) {
    if (rawBytes > limit_ - bytes_.size()) fail("LZFSE stream decodes to more than allowed");
    blockEnd_ = bytes_.size() + rawBytes;
  }
  std::size_t size() const { return bytes_.size(); }
  std::size_t left() const { return blockEnd_ - bytes_.size(); }
  bool blockDone() const { return bytes_.size() == blockEnd_; }

  void literals(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > left()) fail("LZFSE block decodes past its declared size");
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  /// Copies `length` bytes from `distance` back, byte by byte so that a copy may overlap
  /// the bytes it produces (a run).
  void match(std::size_t distance, std::size_t length) {
    if (distance == 0 || distance > bytes_.size()) fail("LZFSE match reaches before the start of the data");
    if (length > left()) fail("LZFSE block decodes past its declared size");
    std::size_t from = bytes_.size() - distance;
    for (std::size_t i = 0; i < length; ++i) bytes_.push_back(bytes_[from + i]);
  }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::size_t limit_;
  std::size_t blockEnd_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// ---- Entropy-coded blocks --------------------------------------------------------------

/// A bit stream that the encoder wrote forwards and the decoder reads backwards: the
/// payload is one little-endian number whose top `8 × size + bits` bits are valid (bits is
/// 0 to −7: the unused top bits of the last byte, which must be zero), read from the most
/// significant valid bit down. Reading below the first byte fails.
class BackwardBits {
 public:
  BackwardBits(std::span<const std::uint8_t> payload, int bits) : payload_(payload), next_(payload.size()) {
    if (bits > 0 || bits < -7) fail("LZFSE bit stream has a bad bit count");
    if (payload.empty()) {
      if (bits != 0) fail("LZFSE bit stream is empty");
      return;
    }
    const std::uint8_t last = payload[--next_];
    if (bits < 0 && (last >> (8 + bits)) != 0) fail("LZFSE bit stream has stray padding bits");
    acc_ = last;
    count_ = 8 + bits;
  }

  std::uint32_t pull(int n) {
    while (count_ < n && next_ > 0) {
      acc_ = (acc_ << 8) | payload_[--next_];
      count_ += 8;
    }
    if (count_ < n) fail("LZFSE bit stream ends early");
    count_ -= n;
    const std::uint32_t value = static_cast<std::uint32_t>(acc_ >> count_) & ((std::uint32_t{1} << n) - 1);
    acc_ &= (std::uint64_t{1} << count_) - 1;
    return value;
  }

 private:
  std::span<const std::uint8_t> payload_;
  std::size_t next_;
  std::uint64_t acc_ = 0;
  int count_ = 0;
};

/// One state of a finite-state-entropy table: the symbol it gives, how many bits the next
/// state takes and the base that those bits are added to; `bits` < 0 marks a state that
/// no symbol owns (a table whose frequencies sum to less than its state count).
struct FSEEntry {
  int bits = -1;
  int delta = 0;
  int symbol = 0;
};

/// States are handed out to the symbols in symbol order, as many as each symbol's
/// frequency; a symbol with frequency f and shift k (N ≤ f·2^k < 2N) reads k bits in its
/// first j0 states and k − 1 bits in the rest.
std::vector<FSEEntry> fseTable(int states, std::span<const std::uint16_t> freq) {
  std::vector<FSEEntry> table(static_cast<std::size_t>(states));
  const int stateZeros = std::countl_zero(static_cast<std::uint32_t>(states));
  int next = 0;
  for (std::size_t symbol = 0; symbol < freq.size(); ++symbol) {
    const int f = freq[symbol];
    if (f == 0) continue;
    if (f > states - next) fail("LZFSE frequency table exceeds its states");
    const int k = std::countl_zero(static_cast<std::uint32_t>(f)) - stateZeros;
    const int j0 = ((2 * states) >> k) - f;
    for (int j = 0; j < f; ++j) {
      FSEEntry& entry = table[static_cast<std::size_t>(next++)];
      entry.symbol = static_cast<int>(symbol);
      if (j < j0) {
        entry.bits = k;
        entry.delta = ((f + j) << k) - states;
      } else {
        entry.bits = k - 1;
        entry.delta = (j - j0) << (k - 1);
      }
    }
  }
  return table;
}

class LiteralDecoder {
 public:
  explicit LiteralDecoder(std::span<const std::uint16_t> freq) : table_(fseTable(kLiteralStates, freq)) {}
  std::uint8_t next(int& state, BackwardBits& in) const {
    const FSEEntry& entry = table_[static_cast<std::size_t>(state)];
    if (entry.bits < 0) fail("LZFSE literal state has no symbol");
    state = entry.delta + static_cast<int>(in.pull(entry.bits));
    return static_cast<std::uint8_t>(entry.symbol);
  }

 private:
  std::vector<FSEEntry> table_;
};

/// A stream of L, M or D values: each state's symbol stands for a base value plus a number
/// of extra bits, read together with the bits of the next state (state bits on top).
class ValueDecoder {
 public:
  ValueDecoder(int states, std::span<const std::uint16_t> freq, std::span<const std::uint8_t> extraBits,
               std::span<const std::int32_t> base)
      : table_(fseTable(states, freq)), extraBits_(extraBits), base_(base) {}

  std::int32_t next(int& state, BackwardBits& in) const {
    const FSEEntry& entry = table_[static_cast<std::size_t>(state)];
    if (entry.bits < 0) fail("LZFSE match state has no symbol");
    const int extra = extraBits_[static_cast<std::size_t>(entry.symbol)];
    const std::uint32_t read = in.pull(entry.bits + extra);
    state = entry.delta + static_cast<int>(read >> extra);
    return base_[static_cast<std::size_t>(entry.symbol)] + static_cast<std::int32_t>(read & ((1u << extra) - 1));
  }

 private:
  std::vector<FSEEntry> table_;
  std::span<const std::uint8_t> extraBits_;
  std::span<const std::int32_t> base_;
};

/// A "bvx1" or "bvx2" header, in the raw form.
struct FSEHeader {
  std::uint32_t rawBytes = 0;
  std::uint32_t literalCount = 0;
  std::uint32_t matchCount = 0;
  std::uint32_t literalPayload = 0;
  std::uint32_t lmdPayload = 0;
  int literalBits = 0;
  std::array<int, 4> literalStates{};
  int lmdBits = 0;
  int lState = 0;
  int mState = 0;
  int dState = 0;
  std::array<std::uint16_t, kFreqCount> freq{};
};

FSEHeader readV1Header(std::span<const std::uint8_t> block) {
  if (block.size() < kV1HeaderSize) fail("LZFSE block header cut short");
  FSEHeader header;
  header.rawBytes = u32At(block, 4);
  const std::uint32_t payload = u32At(block, 8);
  header.literalCount = u32At(block, 12);
  header.matchCount = u32At(block, 16);
  header.literalPayload = u32At(block, 20);
  header.lmdPayload = u32At(block, 24);
  header.literalBits = static_cast<std::int32_t>(u32At(block, 28));
  for (std::size_t i = 0; i < 4; ++i) header.literalStates[i] = u16At(block, 32 + 2 * i);
  header.lmdBits = static_cast<std::int32_t>(u32At(block, 40));
  header.lState = u16At(block, 44);
  header.mState = u16At(block, 46);
  header.dState = u16At(block, 48);
  for (std::size_t i = 0; i < kFreqCount; ++i) header.freq[i] = u16At(block, 50 + 2 * i);
  if (static_cast<std::uint64_t>(header.literalPayload) + header.lmdPayload != payload) {
    fail("LZFSE block header sizes disagree");
  }
  return header;
}

/// One frequency of the packed table: a prefix code read from the low bits, 2 to 14 bits.
std::uint16_t packedFrequency(std::uint32_t bits, int& length) {
  static constexpr std::array<std::int8_t, 32> kLength = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                                          2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
  static constexpr std::array<std::int8_t, 32> kValue = {0, 2, 1, 4, 0, 3, 1, -1, 0, 2, 1, 5, 0, 3, 1, -1,
                                                         0, 2, 1, 6, 0, 3, 1, -1, 0, 2, 1, 7, 0, 3, 1, -1};
  const std::uint32_t low = bits & 31;
  length = kLength[low];
  if (length == 8) return static_cast<std::uint16_t>(8 + ((bits >> 4) & 0xf));
  if (length == 14) return static_cast<std::uint16_t>(24 + ((bits >> 4) & 0x3ff));
  return static_cast<std::uint16_t>(kValue[low]);
}

FSEHeader readV2Header(std::span<const std::uint8_t> block, std::size_t& headerSize) {
  if (block.size() < kV2FixedSize) fail("LZFSE block header cut short");
  const std::uint64_t v0 = u64At(block, 8);
  const std::uint64_t v1 = u64At(block, 16);
  const std::uint64_t v2 = u64At(block, 24);
  FSEHeader header;
  header.rawBytes = u32At(block, 4);
  header.literalCount = field(v0, 0, 20);
  header.literalPayload = field(v0, 20, 20);
  header.matchCount = field(v0, 40, 20);
  header.literalBits = static_cast<int>(field(v0, 60, 3)) - 7;
  for (int i = 0; i < 4; ++i) header.literalStates[static_cast<std::size_t>(i)] = static_cast<int>(field(v1, 10 * i, 10));
  header.lmdPayload = field(v1, 40, 20);
  header.lmdBits = static_cast<int>(field(v1, 60, 3)) - 7;
  headerSize = field(v2, 0, 32);
  header.lState = static_cast<int>(field(v2, 32, 10));
  header.mState = static_cast<int>(field(v2, 42, 10));
  header.dState = static_cast<int>(field(v2, 52, 10));
  if (headerSize < kV2FixedSize || headerSize > kV2MaxHeaderSize) fail("LZFSE block header has a bad size");
  if (headerSize > block.size()) fail("LZFSE block header cut short");

  // Frequencies packed least significant bit first; a header without them leaves every
  // frequency 0. The table must end within the last byte of the header.
  if (headerSize == kV2FixedSize) return header;
  std::size_t at = kV2FixedSize;
  std::uint32_t acc = 0;
  int accBits = 0;
  for (std::size_t i = 0; i < kFreqCount; ++i) {
    while (at < headerSize && accBits + 8 <= 32) {
      acc |= static_cast<std::uint32_t>(block[at++]) << accBits;
      accBits += 8;
    }
    int length = 0;
    header.freq[i] = packedFrequency(acc, length);
    if (length > accBits) fail("LZFSE frequency table cut short");
    acc >>= length;
    accBits -= length;
  }
  if (accBits >= 8 || at != headerSize) fail("LZFSE frequency table has a bad length");
  return header;
}

/// Decodes one entropy-coded block whose header has been read; `payload` starts right
/// after the header. Returns the number of payload bytes used.
std::size_t decodeFSEBlock(const FSEHeader& header, std::span<const std::uint8_t> payload, Output& out) {
  for (int state : header.literalStates) {
    if (state >= kLiteralStates) fail("LZFSE block has a bad literal state");
  }
  if (header.lState >= kLStates || header.mState >= kMStates || header.dState >= kDStates) {
    fail("LZFSE block has a bad match state");
  }
  if (header.literalCount > kLiteralsPerBlock) fail("LZFSE block holds too many literals");
  const std::size_t used = static_cast<std::size_t>(header.literalPayload) + header.lmdPayload;
  if (used > payload.size()) fail("LZFSE block cut short");
  out.startBlock(header.rawBytes);

  const std::span<const std::uint16_t> freq(header.freq);
  const std::span<const std::uint16_t> lFreq = freq.subspan(0, kLSymbols);
  const std::span<const std::uint16_t> mFreq = freq.subspan(kLSymbols, kMSymbols);
  const std::span<const std::uint16_t> dFreq = freq.subspan(kLSymbols + kMSymbols, kDSymbols);
  const std::span<const std::uint16_t> literalFreq = freq.subspan(kLSymbols + kMSymbols + kDSymbols);

  // The literals, four interleaved streams sharing one bit stream, in groups of four.
  std::vector<std::uint8_t> literals((header.literalCount + 3) / 4 * 4);
  {
    const LiteralDecoder decoder(literalFreq);
    BackwardBits in(payload.subspan(0, header.literalPayload), header.literalBits);
    std::array<int, 4> states = header.literalStates;
    for (std::size_t i = 0; i < literals.size(); i += 4) {
      for (std::size_t s = 0; s < 4; ++s) literals[i + s] = decoder.next(states[s], in);
    }
  }

  // The matches: each a literal length L, a match length M and a distance D (0 = the
  // distance of the match before).
  const ValueDecoder lDecoder(kLStates, lFreq, kLExtraBits, kLBase);
  const ValueDecoder mDecoder(kMStates, mFreq, kMExtraBits, kMBase);
  const ValueDecoder dDecoder(kDStates, dFreq, kDExtraBits, kDBase);
  BackwardBits in(payload.subspan(header.literalPayload, header.lmdPayload), header.lmdBits);
  int lState = header.lState;
  int mState = header.mState;
  int dState = header.dState;
  std::size_t literalAt = 0;
  std::int64_t distance = -1;  // no match before the first: a first D of 0 is an error
  for (std::uint32_t i = 0; i < header.matchCount; ++i) {
    const auto l = static_cast<std::size_t>(lDecoder.next(lState, in));
    const auto m = static_cast<std::size_t>(mDecoder.next(mState, in));
    const std::int32_t d = dDecoder.next(dState, in);
    if (d != 0) distance = d;
    if (l > literals.size() - literalAt) fail("LZFSE match takes more literals than the block holds");
    if (distance < 0 || static_cast<std::size_t>(distance) > out.size() + l) {
      fail("LZFSE match reaches before the start of the data");
    }
    out.literals(std::span(literals).subspan(literalAt, l));
    literalAt += l;
    if (m > 0) out.match(static_cast<std::size_t>(distance), m);
  }
  if (!out.blockDone()) fail("LZFSE block decodes to less than its declared size");
  return used;
}

// ---- LZVN blocks -----------------------------------------------------------------------

enum class Opcode { smallDistance, mediumDistance, largeDistance, previousDistance, smallMatch, largeMatch,
                smallLiteral, largeLiteral, nop, end, undefined };

/// The kind of an LZVN opcode by its first byte.
Opcode opKind(std::uint8_t op) {
  if (op == 0x06) return Opcode::end;
  if (op == 0x0e || op == 0x16) return Opcode::nop;
  if (op == 0xe0) return Opcode::largeLiteral;
  if (op > 0xe0 && op < 0xf0) return Opcode::smallLiteral;
  if (op == 0xf0) return Opcode::largeMatch;
  if (op > 0xf0) return Opcode::smallMatch;
  if ((op & 0xe0) == 0xa0) return Opcode::mediumDistance;
  if ((op & 0xf0) == 0x70 || (op & 0xf0) == 0xd0) return Opcode::undefined;
  if ((op & 7) == 7) return Opcode::largeDistance;
  if ((op & 7) == 6) return op < 0x40 ? Opcode::undefined : Opcode::previousDistance;
  return Opcode::smallDistance;
}

/// Decodes the LZVN stream of one block, which must end with its end opcode exactly at the
/// end of the payload.
void decodeLZVN(std::span<const std::uint8_t> in, Output& out) {
  std::size_t at = 0;
  std::size_t previous = 0;  // no distance yet: a match that reuses it fails
  auto need = [&](std::size_t n) {
    if (n > in.size() - at) fail("LZVN stream cut short");
  };
  while (true) {
    need(1);
    const std::uint8_t op = in[at];
    std::size_t length = 1;
    std::size_t literals = 0;
    std::size_t match = 0;
    std::size_t distance = previous;
    switch (opKind(op)) {
      case Opcode::end:
        need(8);
        at += 8;
        if (at != in.size()) fail("LZVN stream has bytes after its end");
        return;
      case Opcode::nop:
        ++at;
        continue;
      case Opcode::undefined:
        fail("LZVN stream holds an undefined opcode");
      case Opcode::smallDistance:
        need(2);
        length = 2;
        literals = op >> 6;
        match = ((op >> 3) & 7) + 3;
        distance = (static_cast<std::size_t>(op & 7) << 8) | in[at + 1];
        break;
      case Opcode::mediumDistance:
        need(3);
        length = 3;
        literals = (op >> 3) & 3;
        match = ((static_cast<std::size_t>(op & 7) << 2) | (in[at + 1] & 3)) + 3;
        distance = static_cast<std::size_t>(in[at + 1] >> 2) | (static_cast<std::size_t>(in[at + 2]) << 6);
        break;
      case Opcode::largeDistance:
        need(3);
        length = 3;
        literals = op >> 6;
        match = ((op >> 3) & 7) + 3;
        distance = in[at + 1] | (static_cast<std::size_t>(in[at + 2]) << 8);
        break;
      case Opcode::previousDistance:
        literals = op >> 6;
        match = ((op >> 3) & 7) + 3;
        break;
      case Opcode::smallMatch:
        match = op & 0x0f;
        break;
      case Opcode::largeMatch:
        need(2);
        length = 2;
        match = in[at + 1] + 16u;
        break;
      case Opcode::smallLiteral:
        literals = op & 0x0f;
        break;
      case Opcode::largeLiteral:
        need(2);
        length = 2;
        literals = in[at + 1] + 16u;
        break;
    }
    need(length + literals);
    out.literals(in.subspan(at + length, literals));
    at += length + literals;
    if (match > 0) {
      out.match(distance, match);
      previous = distance;
    }
  }
}

// ---- The stream ------------------------------------------------------------------------

/// LZVN opcodes for one block of input, or none when they would not be shorter than the
/// block itself. Greedy matching over a hash of the next four bytes, within the 65,535-byte
/// reach of the longest distance opcode; matches never reach into an earlier block.
class LZVNWriter {
 public:
  explicit LZVNWriter(std::span<const std::uint8_t> block) : in_(block) {}

  std::vector<std::uint8_t> run() {
    constexpr int kHashBits = 14;
    constexpr std::size_t kMinMatch = 4;
    constexpr std::size_t kReach = 65535;
    std::vector<std::int32_t> head(std::size_t{1} << kHashBits, -1);
    auto hash = [&](std::size_t at) {
      std::uint32_t word = 0;
      std::memcpy(&word, in_.data() + at, 4);
      return (word * 2654435761u) >> (32 - kHashBits);
    };

    std::size_t at = 0;
    std::size_t literalStart = 0;
    while (at + kMinMatch <= in_.size()) {
      const std::uint32_t h = hash(at);
      const std::int32_t candidate = head[h];
      head[h] = static_cast<std::int32_t>(at);
      if (candidate < 0 || at - static_cast<std::size_t>(candidate) > kReach ||
          std::memcmp(in_.data() + candidate, in_.data() + at, kMinMatch) != 0) {
        ++at;
        continue;
      }
      const auto from = static_cast<std::size_t>(candidate);
      std::size_t length = kMinMatch;
      while (at + length < in_.size() && in_[from + length] == in_[at + length]) ++length;
      emitMatch(in_.subspan(literalStart, at - literalStart), length, at - from);
      for (std::size_t j = at + 1; j < at + length && j + kMinMatch <= in_.size(); ++j) {
        head[hash(j)] = static_cast<std::int32_t>(j);
      }
      at += length;
      literalStart = at;
    }
    emitLiterals(in_.subspan(literalStart));
    const std::uint8_t end[8] = {0x06, 0, 0, 0, 0, 0, 0, 0};
    out_.insert(out_.end(), std::begin(end), std::end(end));
    return std::move(out_);
  }

 private:
  void emitLiterals(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t n = std::min<std::size_t>(bytes.size(), 271);
      if (n >= 16) {
        out_.push_back(0xe0);
        out_.push_back(static_cast<std::uint8_t>(n - 16));
      } else {
        out_.push_back(static_cast<std::uint8_t>(0xe0 | n));
      }
      out_.insert(out_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      bytes = bytes.subspan(n);
    }
  }

  /// Up to three literals ride on the distance opcode; longer runs go first on their own.
  /// What the distance opcode cannot hold of the match follows as match opcodes that reuse
  /// its distance.
  void emitMatch(std::span<const std::uint8_t> literals, std::size_t length, std::size_t distance) {
    if (literals.size() > 3) {
      emitLiterals(literals);
      literals = {};
    }
    const std::size_t l = literals.size();
    static constexpr std::array<std::size_t, 4> kShortMax = {10, 8, 6, 4};
    std::size_t first = 0;
    if (distance == previous_ && l == 0) {
      first = 0;
    } else if (distance == previous_) {
      first = std::min(length, kShortMax[l]);
      out_.push_back(static_cast<std::uint8_t>((l << 6) | ((first - 3) << 3) | 6));
    } else if (distance < 1536 && length <= kShortMax[l]) {
      first = length;
      out_.push_back(static_cast<std::uint8_t>((l << 6) | ((first - 3) << 3) | (distance >> 8)));
      out_.push_back(static_cast<std::uint8_t>(distance & 0xff));
    } else if (distance < 16384) {
      first = std::min<std::size_t>(length, 34);
      out_.push_back(static_cast<std::uint8_t>(0xa0 | (l << 3) | ((first - 3) >> 2)));
      out_.push_back(static_cast<std::uint8_t>(((first - 3) & 3) | ((distance & 63) << 2)));
      out_.push_back(static_cast<std::uint8_t>(distance >> 6));
    } else {
      first = std::min(length, kShortMax[l]);
      out_.push_back(static_cast<std::uint8_t>((l << 6) | ((first - 3) << 3) | 7));
      out_.push_back(static_cast<std::uint8_t>(distance & 0xff));
      out_.push_back(static_cast<std::uint8_t>(distance >> 8));
    }
    out_.insert(out_.end(), literals.begin(), literals.end());
    previous_ = distance;
    for (std::size_t rest = length - first; rest > 0;) {
      const std::size_t n = std::min<std::size_t>(rest, 271);
      if (n >= 16) {
        out_.push_back(0xf0);
        out_.push_back(static_cast<std::uint8_t>(n - 16));
      } else {
        out_.push_back(static_cast<std::uint8_t>(0xf0 | n));
      }
      rest -= n;
    }
  }

  std::span<const std::uint8_t> in_;
  std::vector<std::uint8_t> out_;
  std::size_t previous_ = 0;
};

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Blocks stay well inside every decoder's comfort and keep the matcher's table small.
constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

std::vector<std::uint8_t> decode(std::span<const std::uint8_t> stream, std::size_t limit) {
  Output out(limit);
  std::size_t at = 0;
  while (true) {
    if (stream.size() - at < 4) fail("LZFSE stream ends without its end marker");
    const auto block = stream.subspan(at);
    switch (u32At(block, 0)) {
      case kEndMagic:
        return out.take();
      case kStoredMagic: {
        if (block.size() < 8) fail("LZFSE block header cut short");
        const std::uint32_t raw = u32At(block, 4);
        if (raw > block.size() - 8) fail("LZFSE block cut short");
        out.startBlock(raw);
        out.literals(block.subspan(8, raw));
        at += 8 + static_cast<std::size_t>(raw);
        break;
      }
      case kLZVNMagic: {
        if (block.size() < 12) fail("LZFSE block header cut short");
        const std::uint32_t raw = u32At(block, 4);
        const std::uint32_t payload = u32At(block, 8);
        if (payload > block.size() - 12) fail("LZFSE block cut short");
        out.startBlock(raw);
        decodeLZVN(block.subspan(12, payload), out);
        if (!out.blockDone()) fail("LZVN block decodes to less than its declared size");
        at += 12 + static_cast<std::size_t>(payload);
        break;
      }
      case kV1Magic: {
        const FSEHeader header = readV1Header(block);
        at += kV1HeaderSize + decodeFSEBlock(header, block.subspan(kV1HeaderSize), out);
        break;
      }
      case kV2Magic: {
        std::size_t headerSize = 0;
        const FSEHeader header = readV2Header(block, headerSize);
        at += headerSize + decodeFSEBlock(header, block.subspan(headerSize), out);
        break;
      }
      default:
        fail("LZFSE stream holds a block of an unknown kind");
    }
  }
}

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  for (std::size_t at = 0; at < data.size(); at += kBlockSize) {
    const auto block = data.subspan(at, std::min(kBlockSize, data.size() - at));
    const std::vector<std::uint8_t> lzvn = LZVNWriter(block).run();
    if (lzvn.size() + 12 < block.size() + 8) {
      putU32(out, kLZVNMagic);
      putU32(out, static_cast<std::uint32_t>(block.size()));
      putU32(out, static_cast<std::uint32_t>(lzvn.size()));
      out.insert(out.end(), lzvn.begin(), lzvn.end());
    } else {
      putU32(out, kStoredMagic);
      putU32(out, static_cast<std::uint32_t>(block.size()));
      out.insert(out.end(), block.begin(), block.end());
    }
  }
  putU32(out, kEndMagic);
  return out;
}

}  // namespace qx::LZFSE
