/*
 * Looks up which exchange or bridge an address belongs to, using fixed tables kept in memory. The
 * address family picks the table and the form of the address: known lowers EVM addresses before
 * the search and leaves Solana ones as given, while the other families have no table. isExchange
 * is built on known and narrows its answer by case. The hash follows the same rule as the
 * comparison about when a name counts.
 */
#include "Records/CashSource.h"

#include <map>

#include "Foundation/AsciiText.h"

namespace qx {
namespace {

using Table = std::map<std::string, CashSource, std::less<>>;

// Keys must be written in lower case, since known lowers the address it searches for; an entry
// with a capital letter would never be found.
const Table& evmTable() {
  // Built on the first call and kept for the rest of the run; C++ guarantees one initialisation
  // even when threads call at once.
  static const Table table = [] {
    Table t;
    for (const char* address : {"0x71660c4005ba85c37ccec55d0c4493e66fe775d3", "0x503828976d22510aad0201ac7ec88293211d23da",
                                "0xddfabcdc4d8ffc6d5beaf154f18b778f892a0740", "0x3cd751e6b0078be393132286c442345e5dc49699",
                                "0xb5d85cbf7cb3ee0d56b3bb207d5fc4b82f43f511", "0xeb2629a2734e272bcc07bda959863f316f4bd4cf",
                                "0xa9d1e08c7793af67e9d92fe308d5697fb81d3e43"}) {
      t.emplace(address, CashSource::exchange("Coinbase"));
    }
    for (const char* address : {"0x28c6c06298d514db089934071355e5743bf21d60", "0x21a31ee1afc51d94c2efccaa2092ad1028285549",
                                "0xdfd5293d8e347dfe59e90efd55b2956a1343963d", "0x56eddb7aa87536c09ccc2793473599fd21a8b17f",
                                "0x9696f59e4d72e237be84ffd425dcad154bf96976", "0xf977814e90da44bfa03b6295a0616a897441acec"}) {
      t.emplace(address, CashSource::exchange("Binance"));
    }
    t.emplace("0x2910543af39aba0cd09dbb2d50200b3e800a63d2", CashSource::exchange("Kraken"));
    t.emplace("0x267be1c1d684f78cb4f6a176c4911b741e4ffdc0", CashSource::exchange("Kraken"));
    t.emplace("0x6cc5f688a315f3dc28a7781717a9a798a59fda7b", CashSource::exchange("OKX"));
    t.emplace("0xf89d7b9c864f589bbf53a82105107622b35eaa40", CashSource::exchange("Bybit"));
    t.emplace("0xf70da97812cb96acdf810712aa562db8dfa3dbef", CashSource::bridge("Relay"));
    for (const char* address : {"0x5c7bcd6e7de5423a257d81b442095a1a6ced35c5", "0x09aea4b2242abc8bb4bb78d537a67a245a7bec64",
                                "0xe35e9842fceaca96570b734083f4a58e8f7c5f2a", "0x6f26bf09b1c792e3228e5467807a900a503c0281",
                                "0x9295ee1d8c5b022be115a2ad3c30c72e34e7f096"}) {
      t.emplace(address, CashSource::bridge("Across"));
    }
    t.emplace("0x2df1c51e09aecf9cacb7bc98cb1742757f163df7", CashSource::bridge("Hyperliquid"));
    return t;
  }();
  return table;
}

// Base58 keys keep their exact letter case here, as the lookup compares them unchanged.
const Table& solanaTable() {
  static const Table table{
      {"H8sMJSCQxfKiFTCfDR3DUMLPwcRbM61LGFJ8N4dK3WjS", CashSource::exchange("Coinbase")},
      {"GJRs4FwHtemZ5ZE9x3FNvJ8TMwitKTh21yxdRPqn7npE", CashSource::exchange("Coinbase")},
      {"9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM", CashSource::exchange("Binance")},
      {"2ojv9BAiHUrvsm9gxDe7fJSzbNZSJcxZvf8dqmWGHG8S", CashSource::exchange("Binance")},
      {"FWznbcNXWQuHTawe9RxvQ2LdCENssh12dsznf4RiouN5", CashSource::exchange("Kraken")},
      {"5VCwKtCXgCJ6kit5FybXjvriW3xELsFDhYrPSqtJNmcD", CashSource::exchange("OKX")},
      {"AC5RDfQFmDS1deWZos921JfqscXdByf8BKHs5ACWjtW2", CashSource::exchange("Bybit")},
  };
  return table;
}

std::optional<CashSource> find(const Table& table, std::string_view address) {
  // std::less<> in the table type lets a string_view be searched directly, without building a
  // std::string key.
  const auto found = table.find(address);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

}  // namespace

namespace CashSources {

std::optional<CashSource> known(std::string_view address, Network::Family family) {
  switch (family) {
    case Network::Family::evm: return find(evmTable(), asciiLowered(address));
    case Network::Family::solana: return find(solanaTable(), address);
    case Network::Family::hyperliquid:
    case Network::Family::venue: return std::nullopt;
  }
  // Reached only by a value outside the four listed families.
  return std::nullopt;
}

bool isExchange(std::string_view address, Network::Family family) {
  const auto source = known(address, family);
  return source && source->kind == CashSource::Case::exchange;
}

}  // namespace CashSources
}  // namespace qx

std::size_t std::hash<qx::CashSource>::operator()(const qx::CashSource& source) const noexcept {
  using Case = qx::CashSource::Case;
  std::size_t seed = static_cast<std::size_t>(source.kind);
  // Names count only for these two cases, as in operator==; hashing a stray name on a wallet would
  // give equal sources different hashes.
  if (source.kind == Case::exchange || source.kind == Case::bridge) {
    seed = seed * 1099511628211ULL ^ static_cast<std::size_t>(source.name.has_value());
    if (source.name) seed = seed * 1099511628211ULL ^ std::hash<std::string>{}(*source.name);
  }
  return seed;
}
