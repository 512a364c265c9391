/*
 * Feeds fuzz input to the call data decoders and drops what they return. The bytes go in as text,
 * as words read at an offset the input itself picks, as hex behind a selector, or parsed as JSON
 * first. The entries keep no state between calls.
 */
#include "Ledger/CallDataFuzz.h"

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Ledger/SolanaSwapOrder.h"
#include "Sources/CallData.h"
#include "Sources/SwapCalls.h"

namespace qx::CallDataFuzz {
namespace {

std::string_view asText(std::span<const std::uint8_t> input) {
  // The view borrows the input's bytes and has no terminating zero, so it must not outlive them.
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// Offsets taken from the first bytes of the input, so the fuzzer can steer them.
long long steeredOffset(std::span<const std::uint8_t> input) {
  if (input.size() < 2) return 0;
  // Ranges from -8 to 471, on and off the 32-byte grid: first bytes 4 and 2 give 4 - 8 + 64 = 60.
  return static_cast<long long>(input[0]) - 8 + 32LL * (input[1] % 8);
}

}  // namespace

void hexAndWords(std::span<const std::uint8_t> input) {
  (void)ABI::hexBytes(asText(input));
  const long long offset = steeredOffset(input);
  (void)ABI::wordValue(input, offset);
  (void)ABI::wordOffset(input, offset);
  (void)ABI::dynamicBytes(input, offset);
  (void)ABI::bytesList(input, offset);
}

void minimumOut(std::span<const std::uint8_t> input) { (void)SwapCalls::minimumOut(asText(input)); }

void fromCalldata(std::span<const std::uint8_t> input) {
  (void)SwapCalls::fromCalldata(asText(input), 1e18);
  // Raw bytes behind a known selector reach the deep readers far more often.
  const auto hex = SwapCalls::hexText(input);
  // The break stops after the first entry, while the execute selectors below are all run.
  for (const auto& [selector, argument] : SwapCalls::pairRouterCalls()) {
    (void)argument;
    (void)SwapCalls::fromCalldata(selector + hex.substr(2), 0);
    (void)SwapCalls::minimumOut(selector + hex.substr(2));
    break;
  }
  for (const auto& selector : SwapCalls::executeCalls()) {
    (void)SwapCalls::fromCalldata(selector + hex.substr(2), 0);
    (void)SwapCalls::minimumOut(selector + hex.substr(2));
  }
}

void abiWords(std::span<const std::uint8_t> input) {
  // Negative offsets become 0 before the cast, which would turn -8 into a huge unsigned value.
  const long long offset = steeredOffset(input);
  (void)SwapCalls::abiWords(input, offset < 0 ? 0 : static_cast<std::size_t>(offset));
}

void fromSolana(std::span<const std::uint8_t> input) {
  const auto transaction = nlohmann::json::parse(input.begin(), input.end(), nullptr, false);
  // Parsing runs with exceptions off, so malformed JSON arrives as a discarded value.
  if (transaction.is_discarded()) return;
  (void)SolanaSwapOrder::fromSolana(transaction, "So11111111111111111111111111111111111111112", -1000, 0.5);
  (void)SolanaSwapOrder::fromSolana(transaction, "So11111111111111111111111111111111111111112", 1000, -0.5);
}

}  // namespace qx::CallDataFuzz
