// libFuzzer target: the population file reader over arbitrary bytes, over images whose
// header and body come from the input with a digest that matches (so the body's checks are
// reached), and the writer's round trip of whatever reads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include "Foundation/JsonCoding.h"
#include "Regimes/PopulationFile.h"

namespace {

void roundTrip(const qx::Population& population) {
  std::vector<std::uint8_t> image;
  try {
    image = population.encoded();
  } catch (const qx::EncodingError&) {
    return;
  }
  const auto again = qx::Population::decode(image);
  if (!again || again->rows.size() != population.rows.size()) std::abort();
  if (again->encoded() != image) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (auto read = qx::Population::decode(input)) roundTrip(*read);

  // The first byte splits the rest into a header and a body; a header that is JSON gets the
  // body's digest, so the decompression and the record checks are reached.
  if (size < 2) return 0;
  const std::size_t split = 1 + (data[0] * (size - 1)) / 256;
  const std::string headerText(reinterpret_cast<const char*>(data + 1), split - 1);
  const std::span<const std::uint8_t> body = input.subspan(split);
  auto header = nlohmann::json::parse(headerText, nullptr, false);
  if (header.is_discarded() || !header.is_object()) return 0;
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(body.data(), body.size(), digest.data());
  header["sha256"] = qx::Population::hexDigest(digest);
  std::string text;
  try {
    text = header.dump();
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  std::vector<std::uint8_t> image(qx::Population::magic().begin(), qx::Population::magic().end());
  for (int shift = 0; shift < 32; shift += 8) image.push_back(static_cast<std::uint8_t>(text.size() >> shift));
  image.insert(image.end(), text.begin(), text.end());
  image.insert(image.end(), body.begin(), body.end());
  if (auto read = qx::Population::decode(image)) roundTrip(*read);
  return 0;
}
