#include "Prices/ChainlinkRounds.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "Foundation/Bundle.h"
#include "Foundation/Hex.h"
#include "Foundation/Http.h"
#include "Foundation/TextTrim.h"

namespace qx {
namespace {

constexpr std::string_view kPhaseID = "0x58303b10";          // phaseId()
constexpr std::string_view kLatestRoundData = "0xfeaf968c";  // latestRoundData()
constexpr std::string_view kRoundsSelector = "0x3fcaef1f";
constexpr std::size_t kWord = 32;
constexpr std::size_t kRecord = 20;

std::uint64_t bigEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}

/// The bytes of an answer: the text without its first two characters ("0x"), as hex.
std::vector<std::uint8_t> answerBytes(std::string_view answer) {
  auto bytes = bytesFromHex(answer.substr(std::min<std::size_t>(2, answer.size())));
  if (!bytes) throw ChainlinkRounds::Failure();
  return std::move(*bytes);
}

/// The first word of an answer made of whole words, as its last eight bytes.
std::uint64_t firstWord(std::string_view answer) {
  const auto bytes = answerBytes(answer);
  if (bytes.empty() || bytes.size() % kWord != 0) throw ChainlinkRounds::Failure();
  return bigEndian(std::span(bytes).subspan(kWord - 8, 8));
}


}  // namespace

std::optional<std::string> ChainlinkRounds::helperCodeOf(std::string_view text) {
  if (!isValidUtf8(text)) return std::nullopt;
  const std::string_view code = trimWhitespace(text);
  if (code.size() < 4 || code.size() % 2 != 0 || !code.starts_with("0x") ||
      !std::all_of(code.begin() + 2, code.end(), isHexDigit)) {
    return std::nullopt;
  }
  return std::string(code);
}

const std::optional<std::string>& ChainlinkRounds::bundledHelperCode() {
  static const std::optional<std::string> code = helperCodeOf(coreResource("ChainlinkRounds", "bin"));
  return code;
}

ChainlinkRounds::ChainlinkRounds(EVMNode node, CoinFeed feed, int tries, const Sleeper& sleeper,
                                 std::optional<std::string> helperCode)
    : node_(std::move(node)),
      feed_(std::move(feed)),
      tries_(std::max(tries, 1)),
      sleeper_(&sleeper),
      helperCode_(std::move(helperCode)) {}

template <typename Read>
auto ChainlinkRounds::withRetries(Read read, std::stop_token stop) const {
  for (int attempt = 1;; ++attempt) {
    try {
      return read();
    } catch (const EVMNode::Failure&) {
      if (attempt >= tries_) throw;
    } catch (const TransportError& error) {
      // A name that does not resolve, a port nothing listens on and a machine with no way
      // out do not mend in a few seconds: waiting on them only holds the review back before
      // it says so. A node that was restarting is read again by the next question, which
      // finds no fresh rounds kept. A time-out or a dropped reply came from a node that was
      // there, and is tried again.
      if (attempt >= tries_ || error.failure() == TransportFailure::cancelled ||
          error.failure() == TransportFailure::cannotFindHost ||
          error.failure() == TransportFailure::cannotConnectToHost || error.isOffline())
        throw;
    }
    const double wait = attempt < 6 ? std::ldexp(1.0, attempt) : 60.0;  // 2^k until it reaches 59
    if (!sleeper_->sleep(wait, stop)) throw TransportError(TransportFailure::cancelled);
  }
}

std::uint16_t ChainlinkRounds::phase(std::stop_token stop) const {
  const std::string answer =
      withRetries([&] { return node_.ethCall(feed_.proxy, std::string(kPhaseID), wordReadTimeout, stop); }, stop);
  const std::uint64_t phase = firstWord(answer);
  if (phase >= 65536) throw Failure();
  return static_cast<std::uint16_t>(phase);
}

std::uint64_t ChainlinkRounds::latestRound(std::stop_token stop) const {
  const std::string answer = withRetries(
      [&] { return node_.ethCall(feed_.proxy, std::string(kLatestRoundData), wordReadTimeout, stop); }, stop);
  return firstWord(answer);
}

std::string ChainlinkRounds::callData(const CoinFeed& feed, std::uint16_t phase, std::uint64_t from,
                                      std::uint64_t count) {
  std::string proxy = feed.proxy.starts_with("0x") ? feed.proxy.substr(2) : feed.proxy;
  std::transform(proxy.begin(), proxy.end(), proxy.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  std::string data(kRoundsSelector);
  data.append(proxy.size() < 64 ? 64 - proxy.size() : 0, '0');
  data += proxy;
  data += hexWord(std::uint64_t{phase});
  data += hexWord(from);
  data += hexWord(count);
  return data;
}

std::vector<CoinTape::Sample> ChainlinkRounds::rounds(std::uint16_t phase, std::uint64_t from, std::uint64_t count,
                                                      std::stop_token stop) const {
  if (!helperCode_) throw Failure();
  const std::string data = callData(feed_, phase, from, count);
  const std::string answer = withRetries(
      [&] { return node_.ethCall(std::string(helperAddress), data, *helperCode_, roundsTimeout, stop); }, stop);

  const auto bytes = answerBytes(answer);
  if (bytes.size() < 2 * kWord) throw Failure();
  const std::uint64_t length = bigEndian(std::span(bytes).subspan(2 * kWord - 8, 8));
  if (length % kRecord != 0 || length > bytes.size() - 2 * kWord) throw Failure();
  // More rounds than asked for is not an answer to this call (and would let a node keep a
  // reading going without end).
  if (length / kRecord > count) throw Failure();

  std::vector<CoinTape::Sample> rounds;
  rounds.reserve(length / kRecord);
  for (std::size_t at = 2 * kWord; at < 2 * kWord + length; at += kRecord) {
    const auto record = std::span(bytes).subspan(at, kRecord);
    const auto time = static_cast<std::uint32_t>(bigEndian(record.subspan(0, 4)));
    const auto answerValue = static_cast<std::int64_t>(bigEndian(record.subspan(12, 8)));
    rounds.push_back({time, static_cast<double>(answerValue) / 100'000'000.0});
  }
  return rounds;
}

}  // namespace qx
