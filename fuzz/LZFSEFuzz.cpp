// libFuzzer target: the LZFSE decoder and the coin tape decoder over arbitrary bytes, and
// the encoder's round trip.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>

#include "Foundation/LZFSE.h"
#include "Prices/CoinTape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  try {
    (void)qx::LZFSE::decode(input, std::size_t{1} << 22);
  } catch (const qx::LZFSE::Error&) {
  }
  try {
    (void)qx::CoinTape::fromPayload(input);
  } catch (const qx::CoinTape::FileError&) {
  }
  try {
    (void)qx::CoinTape::fromFile(input);
  } catch (const std::exception&) {
  }
  const auto encoded = qx::LZFSE::encode(input);
  const auto decoded = qx::LZFSE::decode(encoded);
  if (decoded.size() != size || !std::equal(decoded.begin(), decoded.end(), data)) std::abort();
  return 0;
}
