// libFuzzer target: the Solana transaction and message decoders over arbitrary bytes. A
// message that decodes must survive being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Solana/SolanaWire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!qx::SolanaWire::exerciseDecoders(std::span<const std::uint8_t>(data, size))) std::abort();
  return 0;
}
