// libFuzzer target: what a Solana node sends the unwind watch over its web socket. The watch
// opens the node's socket, sends its account subscription and counts every message until the
// socket ends (UnwindWakeUps::listen); this target does the same through the system's own web
// socket against a peer on 127.0.0.1 that answers the opening with the input and then sends
// the rest of it as the socket's frames. The first byte picks the answer to the opening: the
// upgrade a node gives, or, when it is odd, the input's own bytes up to their first empty
// line. Whatever the node sends, the socket either opens or refuses with its own error, gives
// whole text messages, and ends when the node ends, so the watch never hangs on it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "Foundation/Base64.h"
#include "Foundation/WebSocket.h"
#include "Records/SolanaKey.h"
#include "Unwind/UnwindWakeUps.h"

namespace {

using namespace qx;

/// The most messages one run reads: an input of 4 KiB holds at most about 2,000 frames.
constexpr int kMostMessages = 4096;

void sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

/// The peer's side: reads the opening request, answers it, sends the frames, ends its side
/// and waits (a second at most) for the client's close.
void node(int listener, std::string_view input) {
  const int fd = ::accept(listener, nullptr, nullptr);
  if (fd < 0) return;
  std::string request;
  char chunk[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 2000) <= 0) break;
    const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
    if (count <= 0) break;
    request.append(chunk, static_cast<std::size_t>(count));
  }
  std::string_view frames = input.empty() ? input : input.substr(1);
  if (!input.empty() && input.front() % 2 == 1) {
    const auto end = frames.find("\r\n\r\n");
    const std::size_t answer = end == std::string_view::npos ? frames.size() : end + 4;
    sendAll(fd, frames.substr(0, answer));
    frames.remove_prefix(answer);
  } else {
    std::string key;
    const auto at = request.find("Sec-WebSocket-Key: ");
    if (at != std::string::npos) key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
    key += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
    sendAll(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Accept: " +
                    base64Encode(std::span<const std::uint8_t>(digest, sizeof digest)) + "\r\n\r\n");
  }
  sendAll(fd, frames);
  ::shutdown(fd, SHUT_WR);
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0 || ::recv(fd, chunk, sizeof chunk, 0) <= 0) break;
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    return 0;
  }
  std::thread peer(node, listener, input);
  WebSocket::Options options;
  options.timeout = 5;
  try {
    const std::unique_ptr<WebSocket> socket =
        WebSocket::open("ws://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", options);
    const SolanaKey account = SolanaKey::fromText("So11111111111111111111111111111111111111112").value_or(SolanaKey{});
    if (socket->send(UnwindWakeUps::subscription(account))) {
      int messages = 0;
      while (socket->receive()) {
        if (++messages > kMostMessages) std::abort();  // more messages than the node could have sent
      }
    }
    socket->close(UnwindWakeUps::goingAway);
  } catch (const WebSocketError&) {
    // The opening was refused: the watch tries again later.
  }
  peer.join();
  ::close(listener);
  return 0;
}
