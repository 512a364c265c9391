/*
 * Writes a population to its binary file image and reads it back. An image is the magic bytes, a
 * four-byte header length, a JSON header and an LZFSE-compressed body of fixed-width rows. The
 * header carries the SHA-256 of the compressed body, so encoding has to compress first and build
 * the header after. Decoding runs the other way and checks each layer before using the next,
 * giving nullopt when a check fails, while encoding reports a header it cannot write by throwing
 * EncodingError. Fields have no separators or tags in the body, so the writer and the reader must
 * agree on every offset.
 */
#include "Regimes/PopulationFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include "Foundation/JsonCoding.h"
#include "Foundation/LZFSE.h"
#include "Regimes/Fingerprint.h"

namespace qx {
namespace {

constexpr std::size_t kLeadLength = 10;  // magic and header length
// One flag byte, then threshold, effect and effectNext at a byte each, then trades in two bytes.
// appendCell and cellAt must both change if this does.
constexpr std::size_t kCellLength = 6;
// As a signed byte this is -128, so a real effectNext has to stay within -127 to 127 or it would
// read back as absent.
constexpr std::uint8_t kNoEffect = 0x80;
// The largest body the reader decompresses; a header that claims more is refused before
// anything is allocated.
constexpr std::size_t kBodyLimit = LZFSE::kDefaultLimit;

std::string digestText(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(bytes.data(), bytes.size(), digest.data());
  return Population::hexDigest(digest);
}

// JSON has no NaN or infinity, and nlohmann would write them as null, which headerFrom then
// refuses as not a number. Throwing here stops such a file from being made.
void requireFinite(const std::vector<double>& values, const char* key) {
  for (double value : values) {
    if (!std::isfinite(value)) throw EncodingError(std::string("The population header's ") + key + " is not finite.");
  }
}

nlohmann::json headerJSON(const Population::Header& header) {
  requireFinite(header.centers, "centers");
  requireFinite(header.scales, "scales");
  requireFinite(header.s2, "s2");
  requireFinite(header.n0, "n0");
  requireFinite({header.radius}, "radius");
  // nlohmann's object keeps its keys sorted, as the format asks.
  return nlohmann::json{
      {"centers", header.centers}, {"counts", header.counts}, {"effectPrior", header.effectPrior},
      {"features", header.features}, {"from", header.from},     {"kinds", header.kinds},
      {"n0", header.n0},             {"radius", header.radius}, {"rows", header.rows},
      {"s2", header.s2},             {"scales", header.scales}, {"schema", header.schema},
      {"sha256", header.sha256},     {"to", header.to},
  };
}

// Every key must be present with its own JSON type; a whole number may stand for a real,
// a real never for a whole number.
std::optional<Population::Header> headerFrom(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  // A missing key gives nullptr, which every helper below refuses, so absent and wrongly typed
  // fields end the same way.
  const auto field = [&](const char* key) -> const nlohmann::json* {
    const auto found = json.find(key);
    return found == json.end() ? nullptr : &*found;
  };
  const auto integer = [](const nlohmann::json* value, std::int64_t& out) {
    if (!value || !value->is_number_integer()) return false;
    out = value->get<std::int64_t>();
    return true;
  };
  const auto real = [](const nlohmann::json* value, double& out) {
    if (!value || !value->is_number()) return false;
    out = value->get<double>();
    return std::isfinite(out);
  };
  const auto text = [](const nlohmann::json* value, std::string& out) {
    if (!value || !value->is_string()) return false;
    out = value->get<std::string>();
    return true;
  };
  // The list helpers append to their output and may leave it half filled on failure. That works
  // because the header starts empty and is dropped unless all its fields are read.
  const auto integers = [&](const nlohmann::json* value, std::vector<std::int64_t>& out) {
    if (!value || !value->is_array()) return false;
    for (const auto& item : *value) {
      std::int64_t number{};
      if (!integer(&item, number)) return false;
      out.push_back(number);
    }
    return true;
  };
  const auto reals = [&](const nlohmann::json* value, std::vector<double>& out) {
    if (!value || !value->is_array()) return false;
    for (const auto& item : *value) {
      double number{};
      if (!real(&item, number)) return false;
      out.push_back(number);
    }
    return true;
  };
  const auto texts = [&](const nlohmann::json* value, std::vector<std::string>& out) {
    if (!value || !value->is_array()) return false;
    for (const auto& item : *value) {
      std::string one;
      if (!text(&item, one)) return false;
      out.push_back(std::move(one));
    }
    return true;
  };

  Population::Header header;
  const nlohmann::json* prior = field("effectPrior");
  if (!prior || !prior->is_boolean()) return std::nullopt;
  header.effectPrior = prior->get<bool>();
  const bool complete = integer(field("schema"), header.schema) && text(field("from"), header.from) &&
                        text(field("to"), header.to) && integer(field("rows"), header.rows) &&
                        integers(field("counts"), header.counts) && texts(field("features"), header.features) &&
                        reals(field("centers"), header.centers) && reals(field("scales"), header.scales) &&
                        texts(field("kinds"), header.kinds) && reals(field("s2"), header.s2) &&
                        reals(field("n0"), header.n0) && real(field("radius"), header.radius) &&
                        text(field("sha256"), header.sha256);
  if (!complete) return std::nullopt;
  return header;
}

// An absent fit still takes six zero bytes, which keeps each later cell at its computed offset. A
// fit with threshold -5, effect 8, no effectNext and 300 trades is written as 01 FB 08 80 2C 01.
void appendCell(std::vector<std::uint8_t>& body, const std::optional<Population::Fit>& fit) {
  if (!fit) {
    body.insert(body.end(), kCellLength, 0);
    return;
  }
  body.push_back(1);
  body.push_back(static_cast<std::uint8_t>(fit->threshold));
  body.push_back(static_cast<std::uint8_t>(fit->effect));
  body.push_back(fit->effectNext ? static_cast<std::uint8_t>(*fit->effectNext) : kNoEffect);
  body.push_back(static_cast<std::uint8_t>(fit->trades & 0xFF));
  body.push_back(static_cast<std::uint8_t>(fit->trades >> 8));
}

// Needs six readable bytes at the pointer. A flag other than 1 means no fit, and the remaining
// bytes are then ignored.
std::optional<Population::Fit> cellAt(const std::uint8_t* cell) {
  if (cell[0] != 1) return std::nullopt;
  Population::Fit fit;
  fit.threshold = static_cast<std::int8_t>(cell[1]);
  fit.effect = static_cast<std::int8_t>(cell[2]);
  if (cell[3] != kNoEffect) fit.effectNext = static_cast<std::int8_t>(cell[3]);
  fit.trades = static_cast<std::uint16_t>(cell[4] | (cell[5] << 8));
  return fit;
}

}  // namespace

// The order is part of the file format: position k picks the k-th cell of a row and the k-th entry
// of s2 and n0. Since decode wants the header's list to equal this one, adding, renaming or moving
// a key makes existing files unreadable.
const std::vector<std::string>& Population::kinds() {
  static const std::vector<std::string> keys = {
      "timestop", "pricestop", "cooldown", "tokenlimit", "dailystop", "fees",  "bigsize",
      "chase",    "newtoken",  "takeprofit", "trailstop", "sessiontrades", "rebuy", "openlimit",
  };
  return keys;
}

const std::array<std::uint8_t, 6>& Population::magic() {
  static const std::array<std::uint8_t, 6> bytes = {0x51, 0x50, 0x4F, 0x50, 0x31, 0x0A};
  return bytes;
}

// Reads the length least significant byte first, so 2C 01 00 00 is 300. An image too short to hold
// the field gives 0, and the magic is not looked at. Each byte is widened before shifting, as a
// top byte of 0x80 or more would otherwise be shifted into the sign bit of an int.
std::uint32_t Population::headerLength(std::span<const std::uint8_t> image) {
  if (image.size() < kLeadLength) return 0;
  return static_cast<std::uint32_t>(image[6]) | (static_cast<std::uint32_t>(image[7]) << 8) |
         (static_cast<std::uint32_t>(image[8]) << 16) | (static_cast<std::uint32_t>(image[9]) << 24);
}

// Gives two lower-case digits per byte, high half first, so 0x0A becomes "0a". decode compares
// digests as text, so the case matters.
std::string Population::hexDigest(std::span<const std::uint8_t> digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

// Maps -4 to 4 onto codes 0 to 62, about 0.129 apart, and keeps 63 for values that are not finite.
// For z = 1 the scaled value is 38.75, stored as 39 and restored as about 1.03. Lower values clamp
// to 0. The upper test is needed because z = 5 would otherwise give code 70, which restored()
// turns into NaN.
std::uint8_t Population::quantised(float z) {
  if (!std::isfinite(z)) return 63;
  if (z >= 4.0f) return 62;
  const float scaled = ((std::max(z, -4.0f) + 4.0f) * 0.125f) * 62.0f;
  return static_cast<std::uint8_t>(std::lround(scaled));
}

float Population::restored(std::uint8_t q) {
  if (q >= 63) return std::numeric_limits<float>::quiet_NaN();
  return (static_cast<float>(q) / 62.0f) * 8.0f - 4.0f;
}

// Each row must hold one z per feature and one fit slot per kind, in those orders. With 15
// features, for instance, a row takes 4 + 15 + 14 * 6 = 103 bytes, the width decode steps by.
std::vector<std::uint8_t> Population::encoded() const {
  std::vector<std::uint8_t> body;
  for (const Row& row : rows) {
    body.push_back(row.bucket);
    body.push_back(row.family);
    body.push_back(row.stillTrading ? 1 : 0);
    body.push_back(row.result);
    for (float value : row.z) body.push_back(quantised(value));
    for (const auto& fit : row.fits) appendCell(body, fit);
  }
  const std::vector<std::uint8_t> compressed = LZFSE::encode(body);

  // Works on a copy, so the population's own header stays unchanged. The row count and digest come
  // from the data being written, whatever the header held before; the other fields go out as they
  // are.
  Header written = header;
  written.rows = static_cast<std::int64_t>(rows.size());
  written.sha256 = digestText(compressed);
  std::string text;
  try {
    text = headerJSON(written).dump();
  } catch (const nlohmann::json::type_error& error) {
    // Text that is not UTF-8 has no JSON form.
    throw EncodingError(std::string("The population header cannot be written: ") + error.what());
  }
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw EncodingError("The population header is too long for its length field.");
  }

  std::vector<std::uint8_t> image(magic().begin(), magic().end());
  image.reserve(kLeadLength + text.size() + compressed.size());
  const auto length = static_cast<std::uint32_t>(text.size());
  // Least significant byte first, to match headerLength.
  for (int shift = 0; shift < 32; shift += 8) image.push_back(static_cast<std::uint8_t>(length >> shift));
  image.insert(image.end(), text.begin(), text.end());
  image.insert(image.end(), compressed.begin(), compressed.end());
  return image;
}

std::optional<Population> Population::decode(std::span<const std::uint8_t> image) {
  // 1–2. Magic, header length and room for the header.
  if (image.size() <= kLeadLength || !std::equal(magic().begin(), magic().end(), image.begin())) return std::nullopt;
  const std::size_t headerBytes = headerLength(image);
  // The size is already known to exceed the lead, so this subtraction cannot wrap, whereas adding
  // a large claimed length to the lead could where size_t has 32 bits.
  if (image.size() - kLeadLength < headerBytes) return std::nullopt;

  // 3–4. The header, its schema, features and kinds. The per-feature and per-kind lists
  // are indexed by feature and kind wherever the population is used: shorter ones are
  // refused here rather than read past.
  const auto headerText = image.subspan(kLeadLength, headerBytes);
  // With exceptions turned off, malformed text comes back as a discarded value, tested next.
  const nlohmann::json json = nlohmann::json::parse(headerText.begin(), headerText.end(), nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  auto header = headerFrom(json);
  if (!header || header->schema != Header::currentSchema) return std::nullopt;
  if (header->features != Fingerprint::names() || header->kinds != kinds()) return std::nullopt;
  const std::size_t features = header->features.size();
  if (header->centers.size() < features || header->scales.size() < features) return std::nullopt;
  if (header->s2.size() < kinds().size() || header->n0.size() < kinds().size()) return std::nullopt;

  // 5. The digest of the body exactly as stored.
  const auto body = image.subspan(kLeadLength + headerBytes);
  // Comes before decompression, so a body that was damaged or cut short is turned away without
  // running the decoder on it.
  if (digestText(body) != header->sha256) return std::nullopt;

  // 6–7. The body must hold exactly `rows` records. The claimed length is worked out
  // before decompressing and caps what the decoder may produce.
  const std::size_t recordBytes = recordLength(features);
  if (header->rows < 0) return std::nullopt;
  const auto rowCount = static_cast<std::uint64_t>(header->rows);
  // Dividing the limit avoids an overflow that multiplying an unchecked count could cause. With a
  // limit of 1000 and 103-byte records, 9 rows pass and 10 do not. The product below therefore
  // stays within the limit.
  if (rowCount > kBodyLimit / recordBytes) return std::nullopt;
  const std::size_t expected = static_cast<std::size_t>(rowCount) * recordBytes;
  std::vector<std::uint8_t> records;
  try {
    records = LZFSE::decode(body, expected);
  } catch (const LZFSE::Error&) {
    return std::nullopt;
  }
  // A body that comes out short is refused too. The row loop relies on this, since it reads whole
  // records up to the expected length.
  if (records.size() != expected) return std::nullopt;

  // 8. The rows, in file order.
  Population population;
  population.rows.reserve(static_cast<std::size_t>(rowCount));
  const std::size_t kindCount = kinds().size();
  for (std::size_t at = 0; at < expected; at += recordBytes) {
    const std::uint8_t* record = records.data() + at;
    Row row;
    row.bucket = record[0];
    row.family = record[1];
    row.stillTrading = record[2] == 1;
    row.result = record[3];
    row.z.reserve(features);
    for (std::size_t j = 0; j < features; ++j) row.z.push_back(restored(record[4 + j]));
    row.fits.reserve(kindCount);
    // Absent fits are pushed as nullopt, so a position in fits is always the kind's index. With 15
    // features, the cell for k = 2 starts at byte 4 + 15 + 12 = 31.
    for (std::size_t k = 0; k < kindCount; ++k) row.fits.push_back(cellAt(record + 4 + features + k * kCellLength));
    population.rows.push_back(std::move(row));
  }
  // 9. The header as the file gave it.
  population.header = std::move(*header);
  return population;
}

// Reads the whole file into memory before decoding. A file that cannot be opened and one that
// decode refuses both give nullopt, so the caller cannot tell them apart.
std::optional<Population> Population::load(const std::filesystem::path& location) {
  std::vector<std::uint8_t> image;
  try {
    // A folder opens as a stream and fails only when read, by throwing.
    std::ifstream file(location, std::ios::binary);
    if (!file) return std::nullopt;
    image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return decode(image);
}

}  // namespace qx
