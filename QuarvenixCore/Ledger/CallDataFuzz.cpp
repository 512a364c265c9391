#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Ledger/CallData.h"
#include "Records/OrderIntent.h"
#include "Records/SwapOrder.h"

namespace qx::CallDataFuzz {
namespace {

std::string_view asText(std::span<const std::uint8_t> input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// Offsets taken from the first bytes of the input, so the fuzzer can steer them.
long long steeredOffset(std::span<const std::uint8_t> input) {
  if (input.size() < 2) return 0;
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

void minimumOut(std::span<const std::uint8_t> input) { (void)SwapOrder::minimumOut(asText(input)); }

void fromCalldata(std::span<const std::uint8_t> input) {
  (void)OrderIntent::fromCalldata(asText(input), 1e18);
  // Raw bytes behind a known selector reach the deep readers far more often.
  const auto hex = OrderIntent::hexText(input);
  for (const auto& [selector, argument] : SwapOrder::pairRouterCalls()) {
    (void)argument;
    (void)OrderIntent::fromCalldata(selector + hex.substr(2), 0);
    (void)SwapOrder::minimumOut(selector + hex.substr(2));
    break;
  }
  for (const auto& selector : SwapOrder::executeCalls()) {
    (void)OrderIntent::fromCalldata(selector + hex.substr(2), 0);
    (void)SwapOrder::minimumOut(selector + hex.substr(2));
  }
}

void abiWords(std::span<const std::uint8_t> input) {
  const long long offset = steeredOffset(input);
  (void)OrderIntent::abiWords(input, offset < 0 ? 0 : static_cast<std::size_t>(offset));
}

void fromSolana(std::span<const std::uint8_t> input) {
  const auto transaction = nlohmann::json::parse(input.begin(), input.end(), nullptr, false);
  if (transaction.is_discarded()) return;
  (void)SwapOrder::fromSolana(transaction, "So11111111111111111111111111111111111111112", -1000, 0.5);
  (void)SwapOrder::fromSolana(transaction, "So11111111111111111111111111111111111111112", 1000, -0.5);
}

}  // namespace qx::CallDataFuzz
