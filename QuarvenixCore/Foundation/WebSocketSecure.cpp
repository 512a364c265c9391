// The web socket over TLS ("wss"), compiled on its own (see BeastSocket.h).
#include <memory>

#include "Foundation/BeastSocket.h"

namespace qx {

std::unique_ptr<WebSocket> WebSocket::openSecure(const WebSocketURL& url, const Options& options) {
  return std::make_unique<beastsocket::BeastSocket<beastsocket::SecureStream>>(url, options);
}

}  // namespace qx
