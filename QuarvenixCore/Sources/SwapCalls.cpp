/*
 * Decodes EVM router call data along two paths that share the selector tables and the same first
 * step: ten characters of selector, then a hex body. minimumOut leads to the strict readers in
 * `minimums`, which give up unless a call holds exactly one recognised swap, since one minimum
 * cannot speak for several. fromCalldata leads to the readers in `readings`, which accept longer
 * routes and settle for the first swap they can read. Byte offsets count from the start of the
 * buffer each reader is given.
 */
#include "Sources/SwapCalls.h"

#include <functional>

#include "Foundation/AsciiText.h"
#include "Foundation/Hex.h"
#include "Foundation/Keccak.h"
#include "Sources/CallData.h"

namespace qx {
namespace {

// The result is "0x" and the hash's first 4 bytes, which is how the EVM ABI names a function. The
// hash covers the exact spelling, so one added space would give another selector.
std::string selectorOf(std::string_view signature) {
  return Keccak::hexOfText(signature).substr(0, 10);
}

namespace minimums {

// Minimum of one universal-router command, or why there is none.
enum class Step { ignored, swapWithoutMinimum, swapWithMinimum, unreadable };

// `swaps` is kept apart from `step` because one batch can hold several swaps. The default, ignored
// with 0 swaps, leaves the total in executeMinimum untouched.
struct CommandResult {
  Step step = Step::ignored;
  int swaps = 0;
  std::optional<double> minimum;
};

// The minimum is the word at 64 and the path offset the word at 96, hence at least 128 bytes.
// Failures are unreadable rather than ignored, so that executeMinimum drops the whole call instead
// of returning another command's minimum.
CommandResult exactInputConcentrated(const ABI::Bytes& input) {
  const auto size = static_cast<long long>(input.size());
  if (size < 128) return {Step::unreadable, 1, std::nullopt};
  const auto pathOffset = ABI::wordOffset(input, 96);
  if (!pathOffset) return {Step::unreadable, 1, std::nullopt};
  const auto pathLength = ABI::wordOffset(input, static_cast<long long>(*pathOffset));
  if (!pathLength) return {Step::unreadable, 1, std::nullopt};
  const auto pathEnd = *pathOffset + 32 + *pathLength;
  // A packed path over one pool is 20 address, 3 fee and 20 address bytes, 43 in all; two pools
  // take 66 and are turned down. With the length word at 160, pathEnd is 160 + 32 + 43 = 235,
  // which must not pass the end of the input.
  if (pathEnd > input.size() || *pathLength != 43) return {Step::unreadable, 1, std::nullopt};
  const auto minimum = ABI::wordValue(input, 64);
  if (!minimum) return {Step::unreadable, 1, std::nullopt};
  return {Step::swapWithMinimum, 1, minimum};
}

// The path here is an address[], so its length word counts tokens, not bytes: 2 means one pair,
// while 3 would be a route over two pairs and is unreadable.
CommandResult exactInputPair(const ABI::Bytes& input) {
  if (input.size() < 128) return {Step::unreadable, 1, std::nullopt};
  const auto pathOffset = ABI::wordOffset(input, 96);
  if (!pathOffset) return {Step::unreadable, 1, std::nullopt};
  const auto pathLength = ABI::wordValue(input, static_cast<long long>(*pathOffset));
  if (!pathLength || *pathLength != 2) return {Step::unreadable, 1, std::nullopt};
  const auto minimum = ABI::wordValue(input, 64);
  if (!minimum) return {Step::unreadable, 1, std::nullopt};
  return {Step::swapWithMinimum, 1, minimum};
}

// Action bytes and parameter blocks are paired by index, hence the equal lengths. Actions 0x06 to
// 0x09 count as swaps but only 0x06 supplies a minimum, so a lone 0x08 ends as swapWithoutMinimum
// with 1 swap.
CommandResult swapBatch(const ABI::Bytes& input) {
  if (input.size() < 64) return {};
  const auto actionsOffset = ABI::wordOffset(input, 0);
  const auto paramsOffset = ABI::wordOffset(input, 32);
  if (!actionsOffset || !paramsOffset) return {};
  const auto actions = ABI::dynamicBytes(input, static_cast<long long>(*actionsOffset));
  const auto params = ABI::bytesList(input, static_cast<long long>(*paramsOffset));
  if (!actions || !params || actions->size() != params->size()) return {};
  CommandResult result;
  for (std::size_t i = 0; i < actions->size(); ++i) {
    const auto action = (*actions)[i];
    if (action < 0x06 || action > 0x09) continue;
    ++result.swaps;
    // The minimum is the ninth word, bytes 256 to 287, so the block needs 288 bytes.
    if (action == 0x06 && (*params)[i].size() >= 288) result.minimum = ABI::wordValue((*params)[i], 256);
  }
  result.step = result.minimum ? Step::swapWithMinimum : Step::swapWithoutMinimum;
  return result;
}

std::optional<double> executeMinimum(const ABI::Bytes& body) {
  const auto call = ABI::commandCall(body);
  if (!call) return std::nullopt;
  const auto& commands = call->commands;
  const auto& inputs = call->inputs;

  int swaps = 0;
  std::optional<double> found;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const auto& input = inputs[i];
    CommandResult result;
    // The mask drops the top two bits, so 0x80 is handled as 0x00 and 0x90 as 0x10.
    switch (commands[i] & 0x3f) {
      case 0x00: result = exactInputConcentrated(input); break;
      case 0x08: result = exactInputPair(input); break;
      // No minimum is taken from these two, but they must count: 0x01 beside 0x00 makes 2 swaps,
      // which keeps the minimum of 0x00 from standing for the whole call.
      case 0x01:
      case 0x09: result = {Step::swapWithoutMinimum, 1, std::nullopt}; break;
      case 0x10: result = swapBatch(input); break;
      default: break;
    }
    if (result.step == Step::unreadable) return std::nullopt;
    swaps += result.swaps;
    if (result.minimum) found = result.minimum;
  }
  // A result that carries a minimum also counts at least one swap, so with a total of 1 `found`
  // can only come from that swap. It stays empty when the swap had no minimum.
  if (swaps != 1) return std::nullopt;
  return found;
}

}  // namespace minimums

namespace readings {

// The address held in the last 20 bytes of the word at `offset`.
std::optional<std::string> addressWord(const ABI::Bytes& data, std::size_t offset) {
  // Comparing the offset with the size first keeps the unsigned subtraction from wrapping.
  if (offset > data.size() || data.size() - offset < 32) return std::nullopt;
  return SwapCalls::hexText(std::span(data).subspan(offset + 12, 20));
}

// The path argument follows the minimum, so `minimumArgument` fixes the layout. At 1, the amount
// in is at 0, the minimum at 32 and the path offset at 64; at 0, the minimum is at 0 and the path
// offset at 32.
std::optional<SwapReading> routerCall(const ABI::Bytes& body, int minimumArgument, double value) {
  const long long n = minimumArgument;
  const auto pathOffset = ABI::wordOffset(body, (n + 1) * 32);
  if (!pathOffset) return std::nullopt;
  const auto path = SwapCalls::abiWords(body, *pathOffset);
  // Both ends are needed, and tokens between them are ignored: a route A, B, C reads as A to C.
  if (!path || path->size() < 2) return std::nullopt;
  const auto outMinimum = ABI::wordValue(body, n * 32);
  if (!outMinimum) return std::nullopt;
  // The calls whose minimum comes first pay the native coin: the amount in is the value.
  const auto inAmount = n == 0 ? std::optional<double>(value) : ABI::wordValue(body, 0);
  if (!inAmount) return std::nullopt;
  return SwapReading{path->front(), path->back(), *inAmount, *outMinimum};
}

std::optional<SwapReading> exactInputConcentrated(const ABI::Bytes& input) {
  if (input.size() < 128) return std::nullopt;
  const auto inAmount = ABI::wordValue(input, 32);
  const auto outMinimum = ABI::wordValue(input, 64);
  const auto pathOffset = ABI::wordOffset(input, 96);
  if (!inAmount || !outMinimum || !pathOffset) return std::nullopt;
  const auto pathLength = ABI::wordOffset(input, static_cast<long long>(*pathOffset));
  if (!pathLength) return std::nullopt;
  const std::size_t start = *pathOffset + 32;
  // Routes over several pools pass here, unlike in `minimums`: 66 bytes hold address, fee,
  // address, fee, address, and only the first and last 20 are used. `start` is checked first so
  // that the subtraction cannot wrap.
  if (start > input.size() || *pathLength > input.size() - start || *pathLength < 43) return std::nullopt;
  const auto path = std::span(input).subspan(start, *pathLength);
  return SwapReading{SwapCalls::hexText(path.first(20)), SwapCalls::hexText(path.last(20)), *inAmount,
                     *outMinimum};
}

std::optional<SwapReading> exactInputPair(const ABI::Bytes& input) {
  if (input.size() < 128) return std::nullopt;
  const auto inAmount = ABI::wordValue(input, 32);
  const auto outMinimum = ABI::wordValue(input, 64);
  const auto pathOffset = ABI::wordOffset(input, 96);
  if (!inAmount || !outMinimum || !pathOffset) return std::nullopt;
  const auto path = SwapCalls::abiWords(input, *pathOffset);
  if (!path || path->size() < 2) return std::nullopt;
  return SwapReading{path->front(), path->back(), *inAmount, *outMinimum};
}

// Returns the first 0x06 action whose block can be read and passes over the others, without
// counting swaps.
std::optional<SwapReading> swapBatch(const ABI::Bytes& input) {
  if (input.size() < 64) return std::nullopt;
  const auto actionsOffset = ABI::wordOffset(input, 0);
  const auto paramsOffset = ABI::wordOffset(input, 32);
  if (!actionsOffset || !paramsOffset) return std::nullopt;
  const auto actions = ABI::dynamicBytes(input, static_cast<long long>(*actionsOffset));
  const auto params = ABI::bytesList(input, static_cast<long long>(*paramsOffset));
  if (!actions || !params || params->size() != actions->size()) return std::nullopt;
  for (std::size_t i = 0; i < actions->size(); ++i) {
    const auto& block = (*params)[i];
    if ((*actions)[i] != 0x06 || block.size() < 288) continue;
    // A leading offset word, then the pool key and the swap's own values.
    const auto currency0 = addressWord(block, 32);
    const auto currency1 = addressWord(block, 64);
    const auto zeroForOne = ABI::wordValue(block, 192);
    const auto inAmount = ABI::wordValue(block, 224);
    const auto outMinimum = ABI::wordValue(block, 256);
    if (!currency0 || !currency1 || !zeroForOne || !inAmount || !outMinimum) continue;
    // The flag gives the direction: 0 pays in currency1 for currency0, any other value the
    // reverse.
    if (*zeroForOne == 0) return SwapReading{*currency1, *currency0, *inAmount, *outMinimum};
    return SwapReading{*currency0, *currency1, *inAmount, *outMinimum};
  }
  return std::nullopt;
}

// The first command that gives a reading decides. One that cannot be read is passed over, whereas
// an unreadable swap command makes executeMinimum give up.
std::optional<SwapReading> executeCall(const ABI::Bytes& body) {
  const auto call = ABI::commandCall(body);
  if (!call) return std::nullopt;
  const auto& commands = call->commands;
  const auto& inputs = call->inputs;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    std::optional<SwapReading> reading;
    switch (commands[i] & 0x3f) {
      case 0x00: reading = exactInputConcentrated(inputs[i]); break;
      case 0x08: reading = exactInputPair(inputs[i]); break;
      case 0x10: reading = swapBatch(inputs[i]); break;
      default: break;
    }
    if (reading) return reading;
  }
  return std::nullopt;
}

}  // namespace readings
}  // namespace

// Positions count from 0: the minimum is argument 0 where the native coin is paid and 1 where an
// amount in precedes it. The table is built on the first call, which is thread-safe for a
// function-local static.
const std::map<std::string, int>& SwapCalls::pairRouterCalls() {
  static const std::map<std::string, int> table = [] {
    const std::pair<std::string_view, int> signatures[] = {
        {"swapExactETHForTokens(uint256,address[],address,uint256)", 0},
        {"swapExactETHForTokensSupportingFeeOnTransferTokens(uint256,address[],address,uint256)", 0},
        {"swapExactTokensForETH(uint256,uint256,address[],address,uint256)", 1},
        {"swapExactTokensForETHSupportingFeeOnTransferTokens(uint256,uint256,address[],address,uint256)", 1},
        {"swapExactTokensForTokens(uint256,uint256,address[],address,uint256)", 1},
        {"swapExactTokensForTokensSupportingFeeOnTransferTokens(uint256,uint256,address[],address,uint256)", 1},
    };
    std::map<std::string, int> out;
    for (const auto& [signature, minimumArgument] : signatures) out.emplace(selectorOf(signature), minimumArgument);
    return out;
  }();
  return table;
}

const std::set<std::string>& SwapCalls::executeCalls() {
  static const std::set<std::string> table = {selectorOf("execute(bytes,bytes[],uint256)"),
                                              selectorOf("execute(bytes,bytes[])")};
  return table;
}

std::optional<double> SwapCalls::minimumOut(std::string_view callData) {
  if (callData.size() < 10) return std::nullopt;
  const std::string selector = asciiLowered(callData.substr(0, 10));
  const auto body = ABI::hexBytes(callData.substr(10));
  if (!body || body->empty()) return std::nullopt;

  if (const auto call = pairRouterCalls().find(selector); call != pairRouterCalls().end()) {
    const long long argument = call->second;
    const auto pathOffset = ABI::wordOffset(*body, (argument + 1) * 32);
    if (!pathOffset) return std::nullopt;
    const auto pathLength = ABI::wordValue(*body, static_cast<long long>(*pathOffset));
    // Only a direct pair passes, so a route over three tokens has no minimum here although
    // fromCalldata reads it.
    if (!pathLength || *pathLength != 2) return std::nullopt;
    return ABI::wordValue(*body, argument * 32);
  }
  if (executeCalls().contains(selector)) return minimums::executeMinimum(*body);
  return std::nullopt;
}

std::string SwapCalls::hexText(std::span<const std::uint8_t> bytes) {
  return "0x" + hexLower(bytes);
}

std::optional<std::vector<std::string>> SwapCalls::abiWords(std::span<const std::uint8_t> data,
                                                            std::size_t offset) {
  if (offset > data.size()) return std::nullopt;
  const auto count = ABI::wordValue(data, static_cast<long long>(offset));
  // The bound must come before the cast, because converting a double too large for size_t is
  // undefined. It also limits the reservation below.
  if (!count || *count > 16) return std::nullopt;
  const auto entries = static_cast<std::size_t>(*count);
  std::vector<std::string> addresses;
  addresses.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    // With offset 96 and count 2, the entries start at 128 and 160 and the addresses fill bytes
    // 140 to 159 and 172 to 191. One cut-off entry fails the whole list.
    const std::size_t start = offset + 32 + 32 * i;
    if (start > data.size() || data.size() - start < 32) return std::nullopt;
    addresses.push_back(hexText(data.subspan(start + 12, 20)));
  }
  return addresses;
}

std::optional<SwapReading> SwapCalls::fromCalldata(std::string_view input, double value) {
  if (input.size() < 10) return std::nullopt;
  const std::string selector = asciiLowered(input.substr(0, 10));
  const auto body = ABI::hexBytes(input.substr(10));
  if (!body) return std::nullopt;
  if (const auto call = pairRouterCalls().find(selector); call != pairRouterCalls().end()) {
    return readings::routerCall(*body, call->second, value);
  }
  if (executeCalls().contains(selector)) return readings::executeCall(*body);
  return std::nullopt;
}

}  // namespace qx
