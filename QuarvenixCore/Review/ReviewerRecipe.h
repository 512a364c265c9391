#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Coaching/LocalModelServer.h"
#include "Foundation/Folders.h"
#include "Foundation/Http.h"
#include "Paths/PricePaths.h"
#include "Prices/DexScreener.h"
#include "Solana/SolanaSource.h"
#include "Sources/EVMNode.h"
#include "Sources/EVMSource.h"
#include "Venues/Dune.h"
#include "Venues/HyperliquidSource.h"

namespace qx {

class BookReader;
class ControlBook;
struct DataSources;
class PriceTape;
class Reviewer;

/// How the programs build their review object. Every store sits at its default file, so the
/// application, the native-messaging host and the web-extension handler read and warm the
/// same caches; what differs between them is handed in.
namespace ReviewerRecipe {

/// Every outside origin the programs' readers reach (the explorers, the Solana public
/// endpoint, Hyperliquid, DexScreener, GeckoTerminal, the query service, the public EVM node
/// of each network and the advisors' local model server); each defaults to the service's
/// built-in address. The window and the satellites take theirs from `origins(environment)`.
struct Origins {
  EVMExplorerOrigins explorers{};
  std::string solanaPublic{SolanaSource::publicEndpointDefault};
  std::string hyperliquid{HyperliquidSource::kDefaultEndpoint};
  std::string dexScreener{DexScreener::kDefaultOrigin};
  std::string geckoTerminal{PricePathsOrigins{}.geckoTerminal};
  std::string dune{Dune::defaultBase};
  EVMPublicNodes nodes{};
  /// The local model server the advisors ask when the trader typed no address of their own.
  std::string localModel{LocalModelServer::kDefaultURL};
  bool operator==(const Origins&) const = default;
};

/// A setting of the environment that names no http(s) address.
class SettingError : public std::runtime_error {
 public:
  SettingError(std::string variable, const std::string& message)
      : std::runtime_error(message), variable_(std::move(variable)) {}
  /// The variable's name.
  const std::string& variable() const { return variable_; }

 private:
  std::string variable_;
};

/// The environment variable of each origin a satellite may be pointed elsewhere with, in a
/// fixed order: "QUARVENIX_EXPLORER_URL", "QUARVENIX_KEYLESS_EXPLORER_URL",
/// "QUARVENIX_SOLANA_PUBLIC_URL", "QUARVENIX_HYPERLIQUID_URL", "QUARVENIX_DEXSCREENER_URL",
/// "QUARVENIX_GECKOTERMINAL_URL", "QUARVENIX_DUNE_URL", "QUARVENIX_LOCAL_MODEL_URL", then
/// "QUARVENIX_<NETWORK>_NODE_URL" for each network of the public nodes
/// ("QUARVENIX_ETHEREUM_NODE_URL", …).
std::vector<std::string> originVariables();

/// The origins the environment sets: a variable unset or empty leaves the built-in address;
/// one that holds anything but an http(s) address is refused. Throws SettingError naming the
/// first such variable.
Origins origins(const Folders::Environment& environment);

/// The review object over `sources` with every store at its default file, reading the
/// origins `origins`. `book` reads the open positions' pools (none: the review object's own
/// default); `tape`, `population` and `controls` may be absent.
std::shared_ptr<Reviewer> make(std::shared_ptr<const DataSources> sources, std::shared_ptr<BookReader> book,
                               std::shared_ptr<PriceTape> tape, std::optional<std::filesystem::path> population,
                               std::shared_ptr<ControlBook> controls,
                               std::shared_ptr<const HttpClient> session = HttpClient::shared(),
                               const Origins& origins = {});

/// The browser front ends' and the examine intent's review object: the readers take the
/// explorer key from "ETHERSCAN_API_KEY" and the Solana node from "SOLANA_RPC_URL" (each
/// absent when unset or empty, and then the reader's own fallback) and every origin from
/// `origins(environment)`; the open book reads pools through the same readers, a control
/// book of its own over the default file, no price tape and no reference population. The
/// environment is read here only. Throws SettingError for an origin that is no http(s)
/// address, before anything is built.
std::shared_ptr<Reviewer> satellite(const Folders::Environment& environment = Folders::processEnvironment());

}  // namespace ReviewerRecipe
}  // namespace qx
