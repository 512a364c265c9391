// The web socket in the clear ("ws"), compiled on its own (see BeastSocket.h).
#include <memory>

#include "Foundation/BeastSocket.h"

namespace qx {

std::unique_ptr<WebSocket> WebSocket::openPlain(const WebSocketURL& url, const Options& options) {
  return std::make_unique<beastsocket::BeastSocket<beastsocket::PlainStream>>(url, options);
}

}  // namespace qx
