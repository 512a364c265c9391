#include "Foundation/LZFSE.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/SplitMix64.h"

namespace qx {
namespace {
namespace lzfse_tests {  // the file's own names, apart from its folder's in the unity build

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

void putU32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void putU16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void putU64(Bytes& out, std::uint64_t value) {
  putU32(out, static_cast<std::uint32_t>(value));
  putU32(out, static_cast<std::uint32_t>(value >> 32));
}

/// An LZVN block around hand-written opcodes.
Bytes lzvnStream(std::uint32_t rawBytes, const Bytes& opcodes) {
  Bytes out = bytesOf("bvxn");
  putU32(out, rawBytes);
  putU32(out, static_cast<std::uint32_t>(opcodes.size()));
  out.insert(out.end(), opcodes.begin(), opcodes.end());
  const Bytes end = bytesOf("bvx$");
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

Bytes sample(std::size_t size, std::uint64_t seed, int alphabet) {
  SplitMix64 random(seed);
  Bytes out(size);
  for (auto& byte : out) byte = static_cast<std::uint8_t>(random.next() % static_cast<std::uint64_t>(alphabet));
  return out;
}

/// Text with the repeats of a real file: lines that share most of their words.
Bytes textLike(std::size_t size) {
  static const char* kWords[] = {"coingecko:bitcoin", " price ", "1700000000", " round ", "phase", " 0x6ce1",
                                 "\n", "latest", " checked ", "series"};
  SplitMix64 random(7);
  std::string text;
  while (text.size() < size) text += kWords[random.next() % std::size(kWords)];
  text.resize(size);
  return bytesOf(text);
}

TEST(LZFSERoundTrip, EveryInputComesBackExactly) {
  Bytes longRun(70'000, 'x');                    // distance-1 matches that overlap themselves
  Bytes farRepeat = sample(40'000, 3, 256);      // a repeat 40,000 bytes back (the long distance opcode)
  farRepeat.insert(farRepeat.end(), farRepeat.begin(), farRepeat.begin() + 3000);
  Bytes midRepeat = sample(9000, 4, 256);        // a repeat 9,000 bytes back (the medium one)
  midRepeat.insert(midRepeat.end(), midRepeat.begin(), midRepeat.begin() + 500);
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"three bytes", bytesOf("abc")},
      {"short text", bytesOf("the quick brown fox jumps over the lazy dog, the quick brown fox")},
      {"long run", longRun},
      {"text over several blocks", textLike(200'000)},
      {"random bytes", sample(100'000, 1, 256)},
      {"few symbols", sample(30'000, 2, 4)},
      {"far repeat", farRepeat},
      {"medium repeat", midRepeat},
  };
  for (const auto& [name, data] : cases) {
    const Bytes stream = LZFSE::encode(data);
    EXPECT_EQ(LZFSE::decode(stream), data) << name;
  }
}

TEST(LZFSERoundTrip, RepetitiveDataReallyShrinks) {
  const Bytes text = textLike(100'000);
  EXPECT_LT(LZFSE::encode(text).size(), text.size() / 3);
  const Bytes run(10'000, 0);
  EXPECT_LT(LZFSE::encode(run).size(), 200u);
  // Data that does not shrink is stored, at a cost of a few header bytes.
  const Bytes noise = sample(5000, 9, 256);
  EXPECT_LE(LZFSE::encode(noise).size(), noise.size() + 12);
  EXPECT_EQ(LZFSE::encode({}), bytesOf("bvx$"));
}

TEST(LZFSEDecode, EveryLZVNOpcodeAsTheFormatDefinesIt) {
  // "abcd" as literals, then each opcode in turn; comments give the bytes each adds.
  const Bytes opcodes = {
      0xe4, 'a', 'b', 'c', 'd',  // small literal, 4 bytes: abcd
      0x0e,                      // nop
      0x40 | (1 << 3) | 0, 4,    // small distance: literal "e", then 4 from distance 4 ("bcde")
      'e',
      0xa0 | (0 << 3) | 1, (2 & 3) | (3 << 2), 0,  // medium distance: no literal, match (1<<2|2)+3 = 9 at distance 3
      0x80 | (1 << 3) | 6, 'x', 'y',              // previous distance: literals "xy", match 4 at distance 3
      0xf3,                                       // small match: 3 more at distance 3
      0x07 | (0 << 3), 20, 0,                     // large distance: match 3 at distance 20
      0xf0, 0,                                    // large match: 16 more at distance 20
      0xe0, 1, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q',  // large literal, 17
      0x06, 0, 0, 0, 0, 0, 0, 0,                  // end
  };
  std::string expected = "abcd";
  auto copy = [&](std::size_t distance, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
  };
  expected += "e";
  copy(4, 4);
  copy(3, 9);
  expected += "xy";
  copy(3, 4);
  copy(3, 3);
  copy(20, 3);
  copy(20, 16);
  expected += "abcdefghijklmnopq";
  EXPECT_EQ(LZFSE::decode(lzvnStream(static_cast<std::uint32_t>(expected.size()), opcodes)), bytesOf(expected));
}

TEST(LZFSEDecode, StoredBlocksAndSeveralBlocksInARow) {
  Bytes stream = bytesOf("bvx-");
  putU32(stream, 3);
  for (char c : std::string("abc")) stream.push_back(static_cast<std::uint8_t>(c));
  const Bytes second = LZFSE::encode(bytesOf("defdefdefdefdefdef"));
  stream.insert(stream.end(), second.begin(), second.end());
  stream.push_back(0x99);  // bytes after the end block are not read
  EXPECT_EQ(LZFSE::decode(stream), bytesOf("abcdefdefdefdefdefdef"));
}

TEST(LZFSEDecode, DamagedStreamsFailWithoutReadingPastTheirEnd) {
  const Bytes good = LZFSE::encode(textLike(3000));
  std::vector<std::pair<const char*, Bytes>> cases;
  cases.emplace_back("empty", Bytes{});
  cases.emplace_back("no end block", Bytes(good.begin(), good.end() - 4));
  cases.emplace_back("cut inside a block", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
  cases.emplace_back("unknown magic", bytesOf("bvx9"));
  {
    Bytes stored = bytesOf("bvx-");
    putU32(stored, 100);  // declares more than follows
    stored.insert(stored.end(), 10, 'a');
    cases.emplace_back("stored block cut short", stored);
  }
  {
    Bytes bigger = good;
    bigger[4] ^= 0x01;  // declared raw size one off
    cases.emplace_back("wrong raw size", bigger);
  }
  cases.emplace_back("match before the start", lzvnStream(3, {0x00, 5, 0x06, 0, 0, 0, 0, 0, 0, 0}));
  cases.emplace_back("previous distance before any", lzvnStream(4, {0xe1, 'a', 0xf3, 0x06, 0, 0, 0, 0, 0, 0, 0}));
  cases.emplace_back("undefined opcode", lzvnStream(1, {0x70, 0x06, 0, 0, 0, 0, 0, 0, 0}));
  cases.emplace_back("literal past the payload", lzvnStream(15, {0xef, 'a', 'b'}));
  cases.emplace_back("no end opcode", lzvnStream(2, {0xe2, 'a', 'b'}));
  cases.emplace_back("bytes after the end opcode", lzvnStream(1, {0xe1, 'a', 0x06, 0, 0, 0, 0, 0, 0, 0, 0x0e}));
  cases.emplace_back("output past the declared size", lzvnStream(2, {0xe3, 'a', 'b', 'c', 0x06, 0, 0, 0, 0, 0, 0, 0}));
  for (const auto& [name, stream] : cases) {
    // An exact-size copy, so that AddressSanitizer sees any read past the end.
    const auto copy = std::make_unique<std::uint8_t[]>(stream.size() + 1);
    std::copy(stream.begin(), stream.end(), copy.get());
    EXPECT_THROW(LZFSE::decode(std::span<const std::uint8_t>(copy.get(), stream.size())), LZFSE::Error) << name;
  }
}

TEST(LZFSEDecode, OutputIsBoundedByTheCallersLimit) {
  // A stream of a few hundred bytes that declares and produces 100,000.
  const Bytes bomb = LZFSE::encode(Bytes(100'000, 0));
  EXPECT_EQ(LZFSE::decode(bomb, 100'000).size(), 100'000u);
  EXPECT_THROW(LZFSE::decode(bomb, 99'999), LZFSE::Error);
  // A block that declares 4 GiB is refused before anything is allocated for it.
  Bytes huge = bytesOf("bvxn");
  putU32(huge, 0xffffffff);
  putU32(huge, 8);
  for (std::uint8_t b : {0x06, 0, 0, 0, 0, 0, 0, 0}) huge.push_back(b);
  EXPECT_THROW(LZFSE::decode(huge, 1 << 20), LZFSE::Error);
}

// ---- Entropy-coded blocks -------------------------------------------------------------
//
// A small writer of "bvx1" and "bvx2" blocks, built from the format's tables, so that the
// decoder's handling of both headers, the frequency coding, the literal streams and the
// match streams is checked on streams with real bit patterns.

constexpr int kLiteralStates = 1024, kLStates = 64, kMStates = 64, kDStates = 256;
constexpr std::array<int, 20> kLBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::array<int, 20> kLBase = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::array<int, 20> kMBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::array<int, 20> kMBase = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};

std::array<int, 64> dBits() {
  std::array<int, 64> bits{};  // 0 for the first four symbols, then one more every four
  for (int i = 4; i < 64; ++i) bits[static_cast<std::size_t>(i)] = (i - 4) / 4 + 1;
  return bits;
}
std::array<int, 64> dBase() {
  const auto bits = dBits();
  std::array<int, 64> base{};
  for (std::size_t i = 1; i < 64; ++i) base[i] = base[i - 1] + (1 << bits[i - 1]);
  return base;
}

struct LMD {
  int l, m, d;  // d == 0: the distance before
};

/// Frequencies that sum to `states`, every symbol that occurs getting at least one.
std::vector<std::uint16_t> normalised(const std::vector<int>& counts, int states) {
  const long total = std::accumulate(counts.begin(), counts.end(), 0L);
  std::vector<std::uint16_t> freq(counts.size(), 0);
  if (total == 0) return freq;
  long given = 0;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0) continue;
    freq[i] = static_cast<std::uint16_t>(std::max<long>(1, counts[i] * states / total));
    given += freq[i];
    if (counts[i] > counts[largest]) largest = i;
  }
  // Symbols raised to 1 may overshoot: take the excess from the largest ones.
  while (given > states) {
    const auto top = std::max_element(freq.begin(), freq.end());
    --*top;
    --given;
  }
  freq[largest] = static_cast<std::uint16_t>(freq[largest] + (states - given));
  return freq;
}

class BitWriter {
 public:
  void push(int bits, std::uint64_t value) {
    acc_ |= value << count_;
    count_ += bits;
    while (count_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  /// The bytes and the header's bit count (0 to −7: the unused top bits of the last byte).
  std::pair<Bytes, int> finish() {
    int bits = 0;
    if (count_ > 0) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      bits = count_ - 8;
    }
    return {out_, bits};
  }

 private:
  Bytes out_;
  std::uint64_t acc_ = 0;
  int count_ = 0;
};

/// The encoder's side of a finite-state-entropy table: states are the decoder's, and
/// encoding a symbol from state s writes the low bits of s and moves to the state that
/// decodes to that symbol.
class FSEEncoder {
 public:
  FSEEncoder(int states, const std::vector<std::uint16_t>& freq) : entries_(freq.size()) {
    int offset = 0;
    for (std::size_t i = 0; i < freq.size(); ++i) {
      const int f = freq[i];
      if (f == 0) continue;
      const int k = __builtin_clz(static_cast<unsigned>(f)) - __builtin_clz(static_cast<unsigned>(states));
      entries_[i] = {(f << k) - states, k, offset - f + (states >> k), offset - f + (states << 1 >> k)};
      offset += f;
    }
  }
  /// Returns the bits to write (count, value) and updates the state.
  std::pair<int, int> encode(int& state, int symbol) const {
    const Entry& e = entries_[static_cast<std::size_t>(symbol)];
    const bool high = state >= e.s0;
    const int bits = high ? e.k : e.k - 1;
    const int value = state & ((1 << bits) - 1);
    state = (high ? e.delta0 : e.delta1) + (state >> bits);
    return {bits, value};
  }

 private:
  struct Entry {
    int s0 = 0, k = 0, delta0 = 0, delta1 = 0;
  };
  std::vector<Entry> entries_;
};

int symbolOf(int value, const int* base, int count) {
  int symbol = 0;
  while (symbol + 1 < count && base[symbol + 1] <= value) ++symbol;
  return symbol;
}

Bytes packedFrequencies(const std::vector<std::uint16_t>& freq) {
  BitWriter out;
  for (std::uint16_t f : freq) {
    static constexpr std::array<std::pair<int, int>, 8> kShort = {
        {{2, 0}, {2, 2}, {3, 1}, {3, 5}, {5, 3}, {5, 11}, {5, 19}, {5, 27}}};
    if (f < 8) out.push(kShort[f].first, static_cast<std::uint64_t>(kShort[f].second));
    else if (f < 24) out.push(8, 7u | (static_cast<unsigned>(f - 8) << 4));
    else out.push(14, 15u | (static_cast<unsigned>(f - 24) << 4));
  }
  return out.finish().first;
}

/// One entropy-coded block that decodes to the literals placed by the matches.
Bytes fseBlock(int version, std::uint32_t rawBytes, Bytes literals, const std::vector<LMD>& lmds) {
  const std::uint32_t literalCount = static_cast<std::uint32_t>(literals.size());
  literals.resize((literals.size() + 3) / 4 * 4, 0);
  const auto dBitsTable = dBits();
  const auto dBaseTable = dBase();

  std::vector<int> literalCounts(256), lCounts(20), mCounts(20), dCounts(64);
  for (std::uint8_t c : literals) ++literalCounts[c];
  std::vector<std::array<int, 3>> symbols;
  for (const LMD& x : lmds) {
    const std::array<int, 3> s = {symbolOf(x.l, kLBase.data(), 20), symbolOf(x.m, kMBase.data(), 20),
                                  symbolOf(x.d, dBaseTable.data(), 64)};
    ++lCounts[static_cast<std::size_t>(s[0])];
    ++mCounts[static_cast<std::size_t>(s[1])];
    ++dCounts[static_cast<std::size_t>(s[2])];
    symbols.push_back(s);
  }
  const auto literalFreq = normalised(literalCounts, kLiteralStates);
  const auto lFreq = normalised(lCounts, kLStates);
  const auto mFreq = normalised(mCounts, kMStates);
  const auto dFreq = normalised(dCounts, kDStates);

  // Literals, last group first, streams 3 to 0, so the decoder reads them forwards.
  const FSEEncoder literalEncoder(kLiteralStates, literalFreq);
  std::array<int, 4> literalStates{};
  BitWriter literalOut;
  for (std::size_t i = literals.size(); i > 0;) {
    i -= 4;
    for (int s = 3; s >= 0; --s) {
      auto [n, v] = literalEncoder.encode(literalStates[static_cast<std::size_t>(s)], literals[i + static_cast<std::size_t>(s)]);
      literalOut.push(n, static_cast<std::uint64_t>(v));
    }
  }
  auto [literalBytes, literalBits] = literalOut.finish();

  // Matches, last first, each as D, M, L, extra bits below the state bits.
  const FSEEncoder lEncoder(kLStates, lFreq), mEncoder(kMStates, mFreq), dEncoder(kDStates, dFreq);
  int lState = 0, mState = 0, dState = 0;
  BitWriter lmdOut;
  for (std::size_t i = lmds.size(); i-- > 0;) {
    const std::array<int, 3> values = {lmds[i].l, lmds[i].m, lmds[i].d};
    const std::array<int, 3> extra = {kLBits[static_cast<std::size_t>(symbols[i][0])], kMBits[static_cast<std::size_t>(symbols[i][1])],
                                      dBitsTable[static_cast<std::size_t>(symbols[i][2])]};
    const std::array<int, 3> base = {kLBase[static_cast<std::size_t>(symbols[i][0])], kMBase[static_cast<std::size_t>(symbols[i][1])],
                                     dBaseTable[static_cast<std::size_t>(symbols[i][2])]};
    const std::array<const FSEEncoder*, 3> encoders = {&lEncoder, &mEncoder, &dEncoder};
    const std::array<int*, 3> states = {&lState, &mState, &dState};
    for (int which = 2; which >= 0; --which) {
      const auto w = static_cast<std::size_t>(which);
      lmdOut.push(extra[w], static_cast<std::uint64_t>(values[w] - base[w]));
      auto [n, v] = encoders[w]->encode(*states[w], symbols[i][w]);
      lmdOut.push(n, static_cast<std::uint64_t>(v));
    }
  }
  auto [lmdBytes, lmdBits] = lmdOut.finish();

  std::vector<std::uint16_t> freq;
  for (const auto* table : {&lFreq, &mFreq, &dFreq, &literalFreq}) freq.insert(freq.end(), table->begin(), table->end());

  Bytes block;
  if (version == 1) {
    block = bytesOf("bvx1");
    putU32(block, rawBytes);
    putU32(block, static_cast<std::uint32_t>(literalBytes.size() + lmdBytes.size()));
    putU32(block, literalCount);
    putU32(block, static_cast<std::uint32_t>(lmds.size()));
    putU32(block, static_cast<std::uint32_t>(literalBytes.size()));
    putU32(block, static_cast<std::uint32_t>(lmdBytes.size()));
    putU32(block, static_cast<std::uint32_t>(literalBits));
    for (int s : literalStates) putU16(block, static_cast<std::uint16_t>(s));
    putU32(block, static_cast<std::uint32_t>(lmdBits));
    putU16(block, static_cast<std::uint16_t>(lState));
    putU16(block, static_cast<std::uint16_t>(mState));
    putU16(block, static_cast<std::uint16_t>(dState));
    for (std::uint16_t f : freq) putU16(block, f);
    putU16(block, 0);  // padding to the header's 772 bytes
  } else {
    const Bytes packed = packedFrequencies(freq);
    auto set = [](std::uint64_t value, int offset) { return value << offset; };
    const std::uint64_t v0 = set(literalCount, 0) | set(literalBytes.size(), 20) | set(lmds.size(), 40) |
                             set(static_cast<std::uint64_t>(literalBits + 7), 60);
    const std::uint64_t v1 = set(static_cast<std::uint64_t>(literalStates[0]), 0) | set(static_cast<std::uint64_t>(literalStates[1]), 10) |
                             set(static_cast<std::uint64_t>(literalStates[2]), 20) | set(static_cast<std::uint64_t>(literalStates[3]), 30) |
                             set(lmdBytes.size(), 40) | set(static_cast<std::uint64_t>(lmdBits + 7), 60);
    const std::uint64_t v2 = set(32 + packed.size(), 0) | set(static_cast<std::uint64_t>(lState), 32) |
                             set(static_cast<std::uint64_t>(mState), 42) | set(static_cast<std::uint64_t>(dState), 52);
    block = bytesOf("bvx2");
    putU32(block, rawBytes);
    putU64(block, v0);
    putU64(block, v1);
    putU64(block, v2);
    block.insert(block.end(), packed.begin(), packed.end());
  }
  block.insert(block.end(), literalBytes.begin(), literalBytes.end());
  block.insert(block.end(), lmdBytes.begin(), lmdBytes.end());
  return block;
}

/// The literals and matches of `data` by a plain greedy search, within the value ranges
/// of the format (L up to 315, M up to 2,359, D up to 262,139); a repeated distance is
/// written as 0.
std::pair<Bytes, std::vector<LMD>> parse(const Bytes& data) {
  Bytes literals;
  std::vector<LMD> lmds;
  int previous = -1;
  std::size_t pending = 0;
  auto flushLiterals = [&](std::size_t upTo) {
    while (pending > 315) {
      lmds.push_back({315, 0, previous > 0 ? 0 : 1});
      if (previous < 0) previous = 1;
      pending -= 315;
    }
    (void)upTo;
  };
  for (std::size_t at = 0; at < data.size();) {
    std::size_t bestLength = 0, bestDistance = 0;
    for (std::size_t distance = 1; distance <= std::min<std::size_t>(at, 300); ++distance) {
      std::size_t length = 0;
      while (at + length < data.size() && length < 2359 && data[at + length] == data[at + length - distance]) ++length;
      if (length > bestLength) bestLength = length, bestDistance = distance;
    }
    if (bestLength >= 3) {
      flushLiterals(at);
      const int d = static_cast<int>(bestDistance);
      lmds.push_back({static_cast<int>(pending), static_cast<int>(bestLength), d == previous ? 0 : d});
      previous = d;
      pending = 0;
      at += bestLength;
    } else {
      literals.push_back(data[at]);
      ++pending;
      ++at;
    }
  }
  flushLiterals(data.size());
  lmds.push_back({static_cast<int>(pending), 0, previous > 0 ? 0 : 1});
  return {literals, lmds};
}

Bytes fseStream(int version, const Bytes& data) {
  auto [literals, lmds] = parse(data);
  Bytes stream = fseBlock(version, static_cast<std::uint32_t>(data.size()), literals, lmds);
  for (char c : std::string("bvx$")) stream.push_back(static_cast<std::uint8_t>(c));
  return stream;
}

TEST(LZFSEDecode, EntropyCodedBlocksOfBothHeaderForms) {
  Bytes mixed = textLike(6000);
  const Bytes noise = sample(700, 5, 256);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"text", textLike(5000)},
      {"text and noise", mixed},
      {"a run", Bytes(3000, 'z')},
      {"one symbol", Bytes(8, 'q')},
      {"few symbols", sample(2000, 6, 3)},
  };
  for (const auto& [name, data] : cases) {
    EXPECT_EQ(LZFSE::decode(fseStream(2, data)), data) << name << " (bvx2)";
    EXPECT_EQ(LZFSE::decode(fseStream(1, data)), data) << name << " (bvx1)";
  }
}

TEST(LZFSEDecode, HandBuiltBlockWithoutAnyBits) {
  // Four literals "AAAA" and one match of L 4, M 0, D 1: every table gives all its states
  // to one symbol, so neither stream needs a single bit and both payloads are empty.
  std::vector<std::uint16_t> freq(360, 0);
  freq[4] = 64;                  // L = 4
  freq[20 + 0] = 64;             // M = 0
  freq[40 + 1] = 256;            // D = 1
  freq[104 + 'A'] = 1024;        // the literal
  const Bytes packed = packedFrequencies(freq);
  Bytes block = bytesOf("bvx2");
  putU32(block, 4);
  putU64(block, 4 | (std::uint64_t{1} << 40) | (std::uint64_t{7} << 60));
  putU64(block, std::uint64_t{7} << 60);
  putU64(block, 32 + packed.size());
  block.insert(block.end(), packed.begin(), packed.end());
  for (char c : std::string("bvx$")) block.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(LZFSE::decode(block), bytesOf("AAAA"));
  // The packed table: 4 zeros (2 bits each), 64 as a 14-bit code "1111" + (64 − 24).
  EXPECT_EQ(packed[0], 0x00);
  EXPECT_EQ(packed[1] & 0x0f, 0x0f);
}

TEST(LZFSEDecode, DamagedEntropyCodedBlocksFail) {
  const Bytes good = fseStream(2, textLike(4000));
  ASSERT_EQ(LZFSE::decode(good), textLike(4000));
  auto changed = [&](auto edit) {
    Bytes copy = good;
    edit(copy);
    return copy;
  };
  const std::uint64_t v2 = [&] {
    std::uint64_t value = 0;
    std::memcpy(&value, good.data() + 24, 8);
    return value;
  }();
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"header cut short", Bytes(good.begin(), good.begin() + 20)},
      {"payload cut short", Bytes(good.begin(), good.end() - 40)},
      {"match state out of range", changed([](Bytes& b) { b[28] = 0xff; })},
      {"header size too small", changed([&](Bytes& b) { std::uint64_t v = (v2 & ~0xffffffffull) | 31; std::memcpy(b.data() + 24, &v, 8); })},
      {"header size past the frequencies", changed([&](Bytes& b) { std::uint64_t v = v2 + 1; std::memcpy(b.data() + 24, &v, 8); })},
      {"too many literals", changed([](Bytes& b) { b[8] = 0xff; b[9] = 0xff; b[10] |= 0x0f; })},
      {"declared size too large", changed([](Bytes& b) { b[4] = static_cast<std::uint8_t>(b[4] + 1); })},
  };
  for (const auto& [name, stream] : cases) EXPECT_THROW(LZFSE::decode(stream), LZFSE::Error) << name;

  // A frequency table whose sum exceeds its states.
  std::vector<std::uint16_t> freq(360, 0);
  freq[4] = 65;
  const Bytes packed = packedFrequencies(freq);
  Bytes block = bytesOf("bvx2");
  putU32(block, 4);
  putU64(block, 0);
  putU64(block, std::uint64_t{7} << 60);
  putU64(block, 32 + packed.size());
  block.insert(block.end(), packed.begin(), packed.end());
  for (char c : std::string("bvx$")) block.push_back(static_cast<std::uint8_t>(c));
  EXPECT_THROW(LZFSE::decode(block), LZFSE::Error);
}

}  // namespace lzfse_tests
}  // namespace
}  // namespace qx
