// libFuzzer target: the replies of the outside services the readers ask, the block explorer,
// a Solana node and the Hyperliquid info endpoint. The first byte picks the reader and the
// rest are its replies, one per request in order (split at NUL bytes). A reader either gives
// movements or fails with its own error; every movement it gives has a written form, as the
// cache stores them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/Clock.h"
#include "Foundation/Http.h"
#include "Foundation/Network.h"
#include "FuzzReplies.h"
#include "Records/SourceError.h"
#include "Solana/SolanaSource.h"
#include "Sources/EVMSource.h"
#include "Sources/Movement.h"
#include "Venues/HyperliquidSource.h"

namespace {

/// Waits are not the subject here: none of them takes time.
class NoWait final : public qx::Sleeper {
 public:
  bool sleep(double, std::stop_token stop = {}) const override { return !stop.stop_requested(); }
};

constexpr std::string_view kEVMWallet = "0x1111111111111111111111111111111111111111";
constexpr std::string_view kSolanaWallet = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

void written(const qx::SourceResult& result) {
  for (const auto& movement : result.movements) (void)nlohmann::json(movement).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const NoWait noWait;
  auto http = std::make_shared<qx::fuzz::ScriptedHttp>(data + 1, size - 1);
  const std::string replies(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (data[0] % 3) {
      case 0: {
        (void)qx::EVMSource::readRows(replies, qx::Network::ethereum(), "txlist");
        (void)qx::EVMSource::readCallResult(replies, qx::Network::ethereum());
        const qx::EVMSource reader("FUZZKEY", http, {}, noWait);
        written(reader.movements(std::string(kEVMWallet), qx::Network::base(), std::nullopt, {}));
        break;
      }
      case 1: {
        const qx::SolanaSource reader("http://127.0.0.1:1/", std::nullopt, http, noWait);
        written(reader.movements(std::string(kSolanaWallet), qx::Network::solana(), std::nullopt, {}));
        break;
      }
      default: {
        const qx::HyperliquidSource reader(http, "http://127.0.0.1:1/info");
        written(reader.movements(std::string(kEVMWallet), qx::Network::hyperliquid(), std::nullopt, {}));
        break;
      }
    }
  } catch (const qx::SourceError&) {
  } catch (const qx::TransportError&) {
  }
  return 0;
}
