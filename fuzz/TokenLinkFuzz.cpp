// libFuzzer target: pasted and copied text read as a token, as the check box, the clipboard
// watch, the Services menu and the browser's pages read it: a bare address or a trading-site
// link (TokenLink::parse), the clipboard's token (PreTrade::token), what a page's address is
// about to do (TokenLink::intent) and a URL's host. A token or pool read from a text has an
// address its network accepts, and a token's own address read again names the same token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Foundation/TokenLink.h"
#include "PreTrade/TokenChoice.h"

namespace {

bool accepted(const qx::AssetID& token) {
  return token.address == qx::AssetID::kNative || qx::Network::accepts(token.network.family(), token.address);
}

void sound(const qx::TokenLink& link) {
  if (const auto* token = link.asToken()) {
    if (!accepted(*token)) std::abort();
    // A token named by its address alone: the EVM family on its own network.
    if (token->address == qx::AssetID::kNative) return;
    const qx::Network evm = token->network.family() == qx::Network::Family::evm ? token->network : qx::Network::ethereum();
    const auto again = qx::TokenLink::parse(token->address, evm);
    if (!again || !(*again == link)) std::abort();
  } else if (const auto* pool = link.asPool()) {
    if (!qx::Network::accepts(pool->network.family(), pool->address)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const qx::Network& evm : {qx::Network::ethereum(), qx::Network::base()}) {
    if (const auto link = qx::TokenLink::parse(text, evm)) sound(*link);
    if (const auto link = qx::TokenLink::parseURL(text, evm)) sound(*link);
    if (const auto token = qx::PreTrade::token(text, evm); token && !accepted(*token)) std::abort();
    if (const auto intent = qx::TokenLink::intent(text, evm)) {
      if (const auto* page = std::get_if<qx::SwapIntent::Page>(&intent->value)) sound(page->link);
      if (const auto* buy = std::get_if<qx::SwapIntent::Buy>(&intent->value); buy && !accepted(buy->token)) std::abort();
      if (const auto* sell = std::get_if<qx::SwapIntent::Sell>(&intent->value); sell && !accepted(sell->token)) std::abort();
    }
  }
  (void)qx::TokenLink::isTradingSite(text);
  if (const auto host = qx::urlHost(text)) {
    for (const char c : *host)
      if (c >= 'A' && c <= 'Z') std::abort();  // hosts are compared lower-cased
  }
  return 0;
}
