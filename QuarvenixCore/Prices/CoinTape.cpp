/*
 * Keeps per-coin price histories, answers lookups in them and turns them into compressed files and
 * back. Writing runs from payload, which checks the invariants and lays out the bytes, through
 * LZFSE in file; reading runs the other way, from fromFile through fromPayload to readSeries. The
 * payload has no field tags, so writer and reader must agree on order and width field by field.
 * Prices travel as rounded logarithms, so a decoded price may differ slightly from the one
 * encoded. The same storable test guards prices in append, payload and readSeries.
 */
#include "Prices/CoinTape.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "Foundation/Bundle.h"
#include "Foundation/LZFSE.h"
#include "Foundation/TextTrim.h"

namespace qx {
namespace {

// Shared by quantised and readSeries: another value here would change every price read from files
// already written.
constexpr double kLogStep = 0.0001;
// Nine bytes of seven bits carry 63 bits, so a full 64-bit value needs a tenth.
constexpr std::size_t kMaxVarintBytes = 10;

/// A price as a series stores it: narrowed to a float, which must still be a finite number
/// above zero (a double beyond the float range, or too small, would not be).
std::optional<float> storable(double price) {
  if (!std::isfinite(price) || price <= 0) return std::nullopt;
  const auto narrowed = static_cast<float>(price);
  if (!std::isfinite(narrowed) || narrowed <= 0) return std::nullopt;
  return narrowed;
}

std::int64_t quantised(float price) { return std::llround(std::log(static_cast<double>(price)) / kLogStep); }

class PayloadWriter {
 public:
  void u16(std::uint16_t value) { little(value, 2); }
  void u32(std::uint32_t value) { little(value, 4); }
  void u64(std::uint64_t value) { little(value, 8); }
  void f64(double value) { little(std::bit_cast<std::uint64_t>(value), 8); }
  void bytes(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }
  // Seven bits per byte, lowest first, with the top bit set on all but the last: 300 becomes 0xAC
  // 0x02.
  void varint(std::uint64_t value) {
    for (; value >= 0x80; value >>= 7) out_.push_back(static_cast<std::uint8_t>(value | 0x80));
    out_.push_back(static_cast<std::uint8_t>(value));
  }
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  // Shifts rather than a memory copy, so the bytes come out the same on a host of either byte
  // order.
  void little(std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  std::vector<std::uint8_t> out_;
};

/// Reads the payload front to back; any read past its end is a `FileError`.
class PayloadReader {
 public:
  explicit PayloadReader(std::span<const std::uint8_t> in) : in_(in) {}

  std::size_t left() const { return in_.size() - at_; }
  std::span<const std::uint8_t> take(std::size_t n) {
    // Compared with what is left, not as at_ + n, which could overflow; at_ thus stays within the
    // input and left() cannot wrap.
    if (n > left()) throw CoinTape::FileError();
    const auto bytes = in_.subspan(at_, n);
    at_ += n;
    return bytes;
  }
  std::uint64_t little(int width) {
    const auto bytes = take(static_cast<std::size_t>(width));
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[static_cast<std::size_t>(i)];
    return value;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
  std::uint64_t u64() { return little(8); }
  double f64() { return std::bit_cast<double>(little(8)); }
  std::uint64_t varint() {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kMaxVarintBytes; ++i) {
      const std::uint8_t byte = take(1)[0];
      value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
      if ((byte & 0x80) == 0) return value;
    }
    throw CoinTape::FileError();
  }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

CoinTape::Series readSeries(PayloadReader& in) {
  CoinTape::Series series;
  series.checked = in.u32();
  series.phase = in.u16();
  series.next = in.u64();
  series.latest.time = in.u32();
  series.latest.price = in.f64();
  if (!std::isfinite(series.latest.price) || series.latest.price < 0) throw CoinTape::FileError();
  const std::uint32_t count = in.u32();
  // Every sample takes at least one byte of time and one of price: a count the payload
  // cannot back is refused before anything is allocated for it.
  if (count > in.left() / 2) throw CoinTape::FileError();
  series.times.reserve(count);
  series.prices.reserve(count);

  std::uint64_t time = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t delta = in.varint();
    // The running time never exceeds the 32-bit maximum, so this subtraction cannot wrap, whereas
    // adding a huge delta first could.
    if (delta > std::numeric_limits<std::uint32_t>::max() - time) throw CoinTape::FileError();
    time += delta;
    series.times.push_back(static_cast<std::uint32_t>(time));
  }
  std::uint64_t q = 0;  // a signed sum kept in unsigned arithmetic, so that it wraps
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t zigzag = in.varint();
    // Undoes the zigzag: the low bit is the sign, so 3 gives -2 and 4 gives 2.
    q += (zigzag >> 1) ^ (~(zigzag & 1) + 1);
    const double price = std::exp(static_cast<double>(static_cast<std::int64_t>(q)) * kLogStep);
    // A sum of steps that runs too far either way makes exp return infinity or zero, which is
    // refused here.
    const auto stored = storable(price);
    if (!stored) throw CoinTape::FileError();
    series.prices.push_back(*stored);
  }
  return series;
}

}  // namespace

// Finds the first time later than the one asked and steps back one. With times 10, 20, 20, asking
// for 20 gives the last entry and asking for 5 gives none. Relies on sorted times and equally long
// vectors.
std::optional<double> CoinTape::Series::price(std::uint32_t at) const {
  const auto after = std::upper_bound(times.begin(), times.end(), at);
  if (after == times.begin()) return std::nullopt;
  return static_cast<double>(prices[static_cast<std::size_t>(after - times.begin() - 1)]);
}

void CoinTape::Series::append(std::span<const Sample> samples, double moveBand) {
  for (const Sample& sample : samples) {
    const auto price = storable(sample.price);
    if (!price) continue;
    // An equal time is not older, so it cuts nothing and the same time may be stored twice.
    if (!times.empty() && sample.time < times.back()) {
      const auto cut = std::lower_bound(times.begin(), times.end(), sample.time) - times.begin();
      times.resize(static_cast<std::size_t>(cut));
      prices.resize(static_cast<std::size_t>(cut));
    }
    // Measured from the last kept price, so slow drift adds up: with a band of 0.002, after 100 a
    // price of 100.15 is dropped but 100.3 is kept. The cut comes first, so that the comparison
    // uses a price that survived it.
    if (prices.empty() || std::abs(sample.price / static_cast<double>(prices.back()) - 1) >= moveBand) {
      times.push_back(sample.time);
      prices.push_back(*price);
    }
    latest = {sample.time, sample.price};
  }
}

const CoinTape& CoinTape::bundled() {
  // A failed read is remembered too: the empty tape then stands for the rest of the process.
  static const CoinTape tape = [] {
    const std::string file = coreResource("CoinPrices", "bin");
    if (file.empty()) return CoinTape{};
    try {
      return fromFile(byteSpan(file));
    } catch (const std::exception&) {
      return CoinTape{};
    }
  }();
  return tape;
}

CoinTape CoinTape::fromFile(std::span<const std::uint8_t> file) {
  return fromPayload(LZFSE::decode(file, payloadLimit));
}

std::vector<std::uint8_t> CoinTape::file() const { return LZFSE::encode(payload()); }

std::vector<std::uint8_t> CoinTape::payload() const {
  if (coins.size() > std::numeric_limits<std::uint16_t>::max()) throw std::invalid_argument("too many coins for a tape file");
  PayloadWriter out;
  out.bytes(magic);
  out.u16(version);
  out.u16(static_cast<std::uint16_t>(coins.size()));
  for (const auto& [key, series] : coins) {  // ascending byte order of the keys
    if (key.size() > std::numeric_limits<std::uint16_t>::max()) throw std::invalid_argument("coin key too long for a tape file");
    // The deltas below are unsigned, so a time earlier than its predecessor would wrap into a huge
    // step.
    if (series.times.size() != series.prices.size() || series.times.size() > std::numeric_limits<std::uint32_t>::max() ||
        !std::is_sorted(series.times.begin(), series.times.end())) {
      throw std::invalid_argument("coin series out of order: " + key);
    }
    // A latest price of zero passes, since it stands for no sample yet; stored prices must be
    // above zero.
    if (!std::all_of(series.prices.begin(), series.prices.end(), [](float p) { return storable(p).has_value(); }) ||
        !std::isfinite(series.latest.price) || series.latest.price < 0) {
      throw std::invalid_argument("coin series holds a price that is not a finite positive number: " + key);
    }
    out.u16(static_cast<std::uint16_t>(key.size()));
    out.bytes(key);
    out.u32(series.checked);
    out.u16(series.phase);
    out.u64(series.next);
    out.u32(series.latest.time);
    out.f64(series.latest.price);
    out.u32(static_cast<std::uint32_t>(series.times.size()));
    // Starting from zero writes the first time whole: 1000, 1060 becomes 1000, 60.
    std::uint32_t before = 0;
    for (std::uint32_t time : series.times) {
      out.varint(time - before);
      before = time;
    }
    std::int64_t previous = 0;
    for (float price : series.prices) {
      // Each price is rounded by itself before the difference is taken, so rounding errors do not
      // build up along the series.
      const std::int64_t q = quantised(price);
      const std::int64_t step = q - previous;
      // Zigzag puts the sign in the lowest bit, so small moves either way stay short: -3 becomes 5
      // and 3 becomes 6.
      out.varint((static_cast<std::uint64_t>(step) << 1) ^ static_cast<std::uint64_t>(step >> 63));
      previous = q;
    }
  }
  return out.take();
}

CoinTape CoinTape::fromPayload(std::span<const std::uint8_t> payload) {
  PayloadReader in(payload);
  if (in.left() < magic.size()) throw FileError();
  const auto head = in.take(magic.size());
  if (!std::equal(head.begin(), head.end(), magic.begin())) throw FileError();
  if (in.u16() != version) throw FileError();
  // A payload that ends after the version counts as an empty tape; a single stray byte is left for
  // the final check to refuse.
  const std::uint16_t count = in.left() < 2 ? 0 : in.u16();

  CoinTape tape;
  for (std::uint16_t i = 0; i < count; ++i) {
    const auto keyBytes = in.take(in.u16());
    std::string key(keyBytes.begin(), keyBytes.end());
    if (!isValidUtf8(key)) throw FileError();
    // The right side runs first, so the record is read before the key is moved into the map.
    tape.coins[std::move(key)] = readSeries(in);  // a key given twice keeps the later record
  }
  if (in.left() != 0) throw FileError();
  return tape;
}

}  // namespace qx
