// libFuzzer target: every reader of EVM call data and swap orders over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Ledger/CallDataFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  qx::CallDataFuzz::hexAndWords(input);
  qx::CallDataFuzz::minimumOut(input);
  qx::CallDataFuzz::fromCalldata(input);
  qx::CallDataFuzz::abiWords(input);
  qx::CallDataFuzz::fromSolana(input);
  return 0;
}
