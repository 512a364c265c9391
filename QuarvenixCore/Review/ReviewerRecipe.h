#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Foundation/Folders.h"
#include "Foundation/Http.h"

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

/// The review object over `sources` with every store at its default file. `book` reads the
/// open positions' pools (none: the review object's own default); `tape`, `population` and
/// `controls` may be absent.
std::shared_ptr<Reviewer> make(std::shared_ptr<const DataSources> sources, std::shared_ptr<BookReader> book,
                               std::shared_ptr<PriceTape> tape, std::optional<std::filesystem::path> population,
                               std::shared_ptr<ControlBook> controls,
                               std::shared_ptr<const HttpClient> session = HttpClient::shared());

/// The browser front ends' review object: the readers take the explorer key from
/// "ETHERSCAN_API_KEY" and the Solana node from "SOLANA_RPC_URL" (each absent when unset or
/// empty, and then the reader's own fallback), the open book reads pools through the same
/// readers, a control book of its own over the default file, no price tape and no reference
/// population. The environment is read here only.
std::shared_ptr<Reviewer> satellite(const Folders::Environment& environment = Folders::processEnvironment());

}  // namespace ReviewerRecipe
}  // namespace qx
