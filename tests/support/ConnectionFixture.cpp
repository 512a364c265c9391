#include "support/ConnectionFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qx::test {

namespace {

/// What the peer sends within `waitMs` of the connection, up to the end of an HTTP head.
std::string firstBytes(int fd, int waitMs) {
  std::string text;
  char chunk[4096];
  while (text.find("\r\n\r\n") == std::string::npos && text.size() < 65536) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, waitMs) <= 0) break;
    const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
    if (count <= 0) break;
    text.append(chunk, static_cast<std::size_t>(count));
  }
  return text;
}

}  // namespace

ConnectionFixture::ConnectionFixture(Manner manner) : manner_(manner) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("connection fixture: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(listener_);
    throw std::runtime_error("connection fixture: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ConnectionFixture::~ConnectionFixture() {
  if (::write(wake_[1], "x", 1) < 0) {
    // The thread still ends when the listener closes below.
  }
  thread_.join();
  for (const int fd : held_) ::close(fd);
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string ConnectionFixture::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectionFixture::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::size_t ConnectionFixture::connections() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

bool ConnectionFixture::waitFor(const std::function<bool(const std::vector<std::string>&)>& wanted,
                                std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return wanted(received_); });
}

void ConnectionFixture::serve() {
  for (;;) {
    pollfd ready[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) continue;
    if ((ready[1].revents & POLLIN) != 0) return;
    if ((ready[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A held connection is read to the end of its request's head; a cut one only for as long
    // as its first bytes take to come, so what it asked is still known.
    std::string text = firstBytes(fd, manner_ == Manner::holds ? 2000 : 100);
    if (manner_ == Manner::cuts) {
      ::close(fd);
    }
    {
      std::lock_guard lock(mutex_);
      received_.push_back(std::move(text));
      if (manner_ == Manner::holds) held_.push_back(fd);
    }
    changed_.notify_all();
  }
}

}  // namespace qx::test
