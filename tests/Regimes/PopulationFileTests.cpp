/*
 * Pins the population file byte for byte: magic, a four-byte length, a JSON header, then
 * compressed fixed-length records whose digest the header carries. The helpers take an image apart
 * and put it together again, so a test can change one part while the rest stays consistent. This
 * matters for the refusal cases, which must fail on their own edit and not on a digest or length
 * that no longer fits. The remaining tests cover the rounding of z-scores, what the writer refuses
 * and loading from disk.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include "Foundation/JsonCoding.h"
#include "Foundation/LZFSE.h"
#include "Regimes/PopulationFile.h"
#include "support/SyntheticPopulation.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace population_file_tests {  // the file's own names, apart from its folder's in the unity build

using Bytes = std::vector<std::uint8_t>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Two rows chosen for the edges of the format: a missing z, a missing next effect, negative codes
// and the largest 16-bit trade count. The z values lie on the storage grid, so they come back
// unchanged.
Population sample() {
  Population population{testpop::header(), {}};
  auto first = testpop::row(Population::restored(40), 2, 1, 6);
  first.stillTrading = true;
  first.z[3] = kNaN;
  first.fits[0] = Population::Fit{7, -3, std::nullopt, 300};
  first.fits[13] = Population::Fit{-2, 12, -40, 65'535};
  // Holds no NaN, so a test can compare this row as a whole after reading it back.
  auto second = testpop::row(Population::restored(0), 0, 2, 0);
  second.fits[5] = Population::Fit{4, 1, 2, 25};
  population.rows = {first, second};
  // What the header says about rows and digest is replaced by the writer.
  population.header.rows = 99;
  population.header.sha256 = "stale";
  return population;
}

// Expects a well-formed image: the JSON begins after 6 magic bytes and 4 length bytes, and is as
// long as that length says.
nlohmann::json headerOf(const Bytes& image) {
  const std::uint32_t length = Population::headerLength(image);
  return nlohmann::json::parse(image.begin() + 10, image.begin() + 10 + length);
}

// The image with its header replaced by `json` (the body and its digest kept).
Bytes withHeader(const Bytes& image, const nlohmann::json& json) {
  // The old length has to be read from the original image, as it tells where the body to be copied
  // begins.
  const std::uint32_t old = Population::headerLength(image);
  const std::string text = json.dump();
  Bytes out(image.begin(), image.begin() + 6);
  // Writes the length lowest byte first, so 300 becomes 2C 01 00 00, the order headerLength reads.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(text.size() >> shift));
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), image.begin() + 10 + old, image.end());
  return out;
}

// The image with its body replaced by these records, compressed, under a header that
// carries their digest.
Bytes withRecords(const Bytes& image, const Bytes& records) {
  // The digest covers the compressed bytes, not the records, so compression must come before
  // hashing.
  const Bytes compressed = LZFSE::encode(records);
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(compressed.data(), compressed.size(), digest.data());
  auto json = headerOf(image);
  json["sha256"] = Population::hexDigest(digest);
  Bytes out = withHeader(image, json);
  // Cuts off the old body. The length is read from the new image, because the header in front of
  // the body is now the rewritten one.
  out.resize(10 + Population::headerLength(out));
  out.insert(out.end(), compressed.begin(), compressed.end());
  return out;
}

Bytes body(const Bytes& image) {
  const std::uint32_t length = Population::headerLength(image);
  return LZFSE::decode(std::span(image).subspan(10 + length));
}

TEST(PopulationFile, QuantisesZOntoSixtyThreeStepsAndRestoresThem) {
  struct Case {
    float z;
    std::uint8_t stored;
    float restored;
  };
  // Steps are 8/62 wide, from −4 to 4. For −1.5 the step is (−1.5 + 4) × 62 / 8 = 19.375, stored
  // as 19, which reads back as −1.548387. Values outside the range are held at 0 or 62.
  const Case cases[] = {
      {-10, 0, -4}, {-4, 0, -4},           {-1.5f, 19, -1.548387f}, {0, 31, 0}, {1, 39, 1.032258f},
      {2.5f, 50, 2.451613f}, {3.99f, 62, 4}, {4, 62, 4}, {7, 62, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z);
    EXPECT_EQ(Population::quantised(c.z), c.stored);
    EXPECT_NEAR(Population::restored(c.stored), c.restored, 1e-5);
  }
  // Step 63 is kept for a missing value. Infinity goes there too, rather than to the end of the
  // range.
  EXPECT_EQ(Population::quantised(kNaN), 63);
  EXPECT_EQ(Population::quantised(std::numeric_limits<float>::infinity()), 63);
  EXPECT_TRUE(std::isnan(Population::restored(63)));
  EXPECT_TRUE(std::isnan(Population::restored(200)));
  // Every stored step reads back onto itself, so a file written again keeps its bytes.
  for (int q = 0; q < 63; ++q) EXPECT_EQ(Population::quantised(Population::restored(static_cast<std::uint8_t>(q))), q);
}

TEST(PopulationFile, WritesTheLayoutAndReadsBackWhatItWrote) {
  const Population population = sample();
  const Bytes image = population.encoded();

  ASSERT_GT(image.size(), 10u);
  EXPECT_TRUE(std::equal(Population::magic().begin(), Population::magic().end(), image.begin()));
  // The header is compact JSON with sorted keys, carrying the real count and digest.
  const std::uint32_t length = Population::headerLength(image);
  const std::string text(image.begin() + 10, image.begin() + 10 + length);
  // No spaces and a fixed order of keys make the header's bytes depend on its content alone;
  // "centers" comes first in the alphabet.
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.rfind("{\"centers\":", 0), 0u);
  const auto json = headerOf(image);
  EXPECT_EQ(json["rows"], 2);
  EXPECT_EQ(json["sha256"].get<std::string>().size(), 64u);
  EXPECT_NE(json["sha256"], "stale");

  // The records: 4 leading bytes, 15 z bytes, 14 cells of 6 bytes.
  const Bytes records = body(image);
  // A record is 4 + 15 + 14 × 6 = 103 bytes, so the two rows take 206.
  ASSERT_EQ(records.size(), 2 * Population::recordLength(15));
  // Bucket 2, family 1, still trading, result 6.
  EXPECT_EQ((Bytes{records.begin(), records.begin() + 4}), (Bytes{2, 1, 1, 6}));
  EXPECT_EQ(records[4], 40);
  EXPECT_EQ(records[4 + 3], 63);  // the missing z
  const std::size_t cell = 4 + 15;
  // Present, threshold 7, effect −3 as FD, next effect missing as 80, and 300 trades as 2C 01 with
  // the low byte first.
  EXPECT_EQ((Bytes{records.begin() + cell, records.begin() + cell + 6}), (Bytes{1, 7, 0xFD, 0x80, 0x2C, 0x01}));
  const std::size_t lastCell = cell + 13 * 6;
  // The last slot has a real next effect, −40 as D8, beside the largest trade count, FF FF, which
  // must not be read as negative.
  EXPECT_EQ((Bytes{records.begin() + lastCell, records.begin() + lastCell + 6}),
            (Bytes{1, 0xFE, 12, 0xD8, 0xFF, 0xFF}));
  // An empty slot still takes its six bytes, all zero, which keeps the records at a fixed length.
  EXPECT_EQ((Bytes{records.begin() + cell + 6, records.begin() + cell + 12}), (Bytes(6, 0)));

  const auto read = Population::decode(image);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->header.rows, 2);
  EXPECT_EQ(read->header.sha256, json["sha256"]);
  ASSERT_EQ(read->rows.size(), 2u);
  const auto& first = read->rows[0];
  EXPECT_EQ(first.bucket, 2);
  EXPECT_EQ(first.family, 1);
  EXPECT_TRUE(first.stillTrading);
  EXPECT_TRUE(first.profitable());
  EXPECT_TRUE(std::isnan(first.z[3]));
  EXPECT_EQ(first.z[0], Population::restored(40));
  EXPECT_EQ(first.fits[0], (Population::Fit{7, -3, std::nullopt, 300}));
  EXPECT_EQ(first.fits[13], (Population::Fit{-2, 12, -40, 65'535}));
  EXPECT_EQ(first.fits[1], std::nullopt);
  EXPECT_EQ(read->rows[1], sample().rows[1]);  // no NaN in it, so it compares whole
  EXPECT_FALSE(read->rows[1].profitable());

  // Written again, the file keeps every byte.
  EXPECT_EQ(read->encoded(), image);
}

TEST(PopulationFile, ReadsOnlyAOneAsTrueAndAsAPresentFit) {
  Population population{testpop::header(), {testpop::row(0)}};
  population.rows[0].fits[2] = Population::Fit{1, 1, 1, 1};
  const Bytes image = population.encoded();
  Bytes records = body(image);
  // Byte 2 of the record, after bucket and family.
  records[2] = 2;            // still trading: only 1 is true
  // Skips 4 leading bytes, 15 z bytes and two slots of 6, which lands on the presence byte of slot
  // 2. Decoding still succeeds, and the flag and the fit just read as false and absent.
  records[4 + 15 + 12] = 7;  // fit slot 2: only 1 is present
  const auto read = Population::decode(withRecords(image, records));
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->rows[0].stillTrading);
  EXPECT_EQ(read->rows[0].fits[2], std::nullopt);
}

TEST(PopulationFile, RefusesDamagedOrForeignImages) {
  const Bytes image = sample().encoded();
  const auto header = headerOf(image);
  // Edits a fresh copy of the header and leaves the body and its digest as they were, so the
  // digest check cannot be what refuses the image.
  const auto edited = [&](const std::function<void(nlohmann::json&)>& edit) {
    auto json = header;
    edit(json);
    return withHeader(image, json);
  };
  auto reordered = header;
  // The names are all still there, but the z values are stored by position, so another order would
  // give them the wrong meaning.
  std::swap(reordered["features"][0], reordered["features"][1]);

  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The row counts are tried from several sides: 1 and 3 miss the body's length by one record, the
  // largest 64-bit number overflows when multiplied by the record length, and 2^40 does not
  // overflow but is far beyond the body. A count of 2.0 is refused for its type although its value
  // is right.
  std::vector<Case> cases = {
      {"empty", {}},
      {"magic and length only", Bytes(image.begin(), image.begin() + 10)},
      {"length past the end", [&] {
         Bytes b = image;
         // Sets the highest byte of the length, which then asks for more than two billion header
         // bytes.
         b[9] = 0x7F;
         return b;
       }()},
      {"another magic", [&] {
         Bytes b = image;
         b[4] = '2';
         return b;
       }()},
      {"a flipped body byte", [&] {
         Bytes b = image;
         b.back() ^= 0x01;
         return b;
       }()},
      {"an appended byte", [&] {
         Bytes b = image;
         // The digest runs to the end of the image, so extra bytes behind the body are noticed as
         // well.
         b.push_back(0);
         return b;
       }()},
      {"a header that is not JSON", [&] {
         Bytes b = image;
         b[10] = '[';
         b[11] = '!';
         return b;
       }()},
      {"features in another order", withHeader(image, reordered)},
      {"schema 2", edited([](auto& j) { j["schema"] = 2; })},
      {"a missing key", edited([](auto& j) { j.erase("radius"); })},
      {"a key of the wrong type", edited([](auto& j) { j["effectPrior"] = 1; })},
      {"rows a real", edited([](auto& j) { j["rows"] = 2.0; })},
      {"kinds missing one", edited([](auto& j) { j["kinds"].erase(j["kinds"].size() - 1); })},
      {"rows one short", edited([](auto& j) { j["rows"] = 1; })},
      {"rows one over", edited([](auto& j) { j["rows"] = 3; })},
      {"negative rows", edited([](auto& j) { j["rows"] = -1; })},
      {"rows whose length overflows", edited([](auto& j) { j["rows"] = std::numeric_limits<std::int64_t>::max(); })},
      {"rows past any body", edited([](auto& j) { j["rows"] = std::int64_t{1} << 40; })},
      {"centers shorter than the features", edited([](auto& j) { j["centers"].erase(14); })},
      {"scales shorter than the features", edited([](auto& j) { j["scales"] = nlohmann::json::array(); })},
      {"s2 shorter than the kinds", edited([](auto& j) { j["s2"].erase(0); })},
      {"n0 shorter than the kinds", edited([](auto& j) { j["n0"] = nlohmann::json::array(); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Population::decode(c.bytes));
  }
  // The unchanged header rebuilt the same way still reads: the cases above fail on their
  // own edit.
  EXPECT_TRUE(Population::decode(withHeader(image, header)));
}

// JSON has no infinity or NaN and its text must be valid UTF-8, so the writer throws rather than
// produce a header that could not be read back. Each case starts from a new sample, so the faults
// do not add up.
TEST(PopulationFile, WriterRefusesAHeaderJSONCannotCarry) {
  Population population = sample();
  population.header.radius = std::numeric_limits<double>::infinity();
  EXPECT_THROW((void)population.encoded(), EncodingError);
  population = sample();
  population.header.scales[3] = std::nan("");
  EXPECT_THROW((void)population.encoded(), EncodingError);
  population = sample();
  population.header.from = "\xFF\xFE";
  EXPECT_THROW((void)population.encoded(), EncodingError);
}

TEST(PopulationFile, LoadsAFileAndGivesNoneForOneThatCannotBeRead) {
  test::TempDir dir;
  const auto path = dir.path() / "Population.qpop";
  const Bytes image = sample().encoded();
  {
    // The stream's block ends before the load, which closes the file and writes out what was
    // buffered. Binary mode keeps the bytes from being translated.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  const auto loaded = Population::load(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->rows.size(), 2u);
  EXPECT_FALSE(Population::load(dir.path() / "missing.qpop"));
  // A directory is an existing path that cannot be read as a file; it gives none, just like a
  // missing one.
  EXPECT_FALSE(Population::load(dir.path()));
}

TEST(PopulationFile, HeaderLengthAndHexDigest) {
  // Nine bytes cannot hold the magic and the length, so the answer is 0 whatever the bytes are.
  EXPECT_EQ(Population::headerLength(Bytes(9, 0xFF)), 0u);
  // The length is read from bytes 6 to 9, lowest first, without a look at the magic.
  EXPECT_EQ(Population::headerLength(Bytes{0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04}), 0x04030201u);
  // Small letters and two digits for each byte; without the leading zeros the text would lose its
  // fixed length.
  EXPECT_EQ(Population::hexDigest(Bytes{0x00, 0xAB, 0x0F}), "00ab0f");
}

}  // namespace population_file_tests
}  // namespace
}  // namespace qx
