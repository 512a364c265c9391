#pragma once
// The web socket over Boost.Beast, a template over its stream: in the clear or over TLS. Only
// the two sources that make each kind include it: its headers need about a gigabyte of compiler
// memory, and each kind compiles alone (the fuzz target of the frames counts the plain one).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "Foundation/WebSocket.h"

namespace qx::beastsocket {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using PlainStream = beast::tcp_stream;
using SecureStream = beast::ssl_stream<beast::tcp_stream>;

inline std::string failureText(const std::string& host, const std::string& what) {
  return "The web socket to " + host + " failed: " + what;
}

/// The event loop and TLS settings one socket runs on; made before the stream that uses them.
struct SocketLoop {
  asio::io_context context;
  asio::ssl::context tls{asio::ssl::context::tls_client};
};

template <class Stream>
class BeastSocket final : public WebSocket {
 public:
  static constexpr bool secure = std::is_same_v<Stream, SecureStream>;

  BeastSocket(const WebSocketURL& url, const Options& options) : host_(url.host) {
    if constexpr (secure) {
      loop_.tls.set_verify_mode(asio::ssl::verify_peer);
      beast::error_code ignored;
      if (options.trustFile) {
        loop_.tls.load_verify_file(*options.trustFile, ignored);
      } else {
        loop_.tls.set_default_verify_paths(ignored);
      }
      socket_.emplace(loop_.context, loop_.tls);
    } else {
      socket_.emplace(loop_.context);
    }
    connect(url, options.timeout);
  }

  bool send(std::string_view text) override {
    if (closed_) return false;
    socket_->text(true);
    beast::error_code failed;
    bool done = false;
    socket_->async_write(asio::buffer(text.data(), text.size()), [&](beast::error_code error, std::size_t) {
      failed = error;
      done = true;
    });
    runUntil(done);
    return done && !failed;
  }

  std::optional<std::string> receive() override {
    if (closed_) return std::nullopt;
    beast::flat_buffer buffer;
    beast::error_code failed;
    bool done = false;
    socket_->async_read(buffer, [&](beast::error_code error, std::size_t) {
      failed = error;
      done = true;
    });
    runUntil(done);
    if (!done || failed) return std::nullopt;
    return beast::buffers_to_string(buffer.data());
  }

  void close(std::uint16_t code) override {
    startClose(code);
    bool idle = false;
    asio::post(loop_.context, [&] { idle = true; });
    runUntil(idle);
    // What is left (a close the peer never answers) ends within the socket's time-out.
    loop_.context.restart();
    loop_.context.run();
  }

  void cancel(std::uint16_t code) override {
    asio::post(loop_.context, [this, code] { startClose(code); });
  }

 private:
  void connect(const WebSocketURL& url, double timeout) {
    const auto limit = std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    beast::error_code failed;
    tcp::resolver resolver(loop_.context);
    auto endpoints = resolver.resolve(url.host, std::to_string(url.port), failed);
    if (failed) throw WebSocketError(failureText(host_, failed.message()));

    auto& lowest = beast::get_lowest_layer(*socket_);
    lowest.expires_after(limit);
    bool done = false;
    lowest.async_connect(endpoints, [&](beast::error_code error, const tcp::endpoint&) {
      failed = error;
      done = true;
    });
    runUntil(done);
    if (failed) throw WebSocketError(failureText(host_, failed.message()));

    if constexpr (secure) {
      SSL* ssl = socket_->next_layer().native_handle();
      beast::error_code ipError;
      asio::ip::make_address(url.host, ipError);
      // The certificate must name the host the URL names: its address for an address, else
      // its DNS name, which also goes out as the server name.
      X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      bool named = ipError ? SSL_set1_host(ssl, url.host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, url.host.c_str()) == 1
                           : X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str()) == 1;
      if (!named) throw WebSocketError(failureText(host_, "the host cannot be checked"));
      done = false;
      socket_->next_layer().async_handshake(asio::ssl::stream_base::client, [&](beast::error_code error) {
        failed = error;
        done = true;
      });
      runUntil(done);
      if (failed) throw WebSocketError(failureText(host_, failed.message()));
    }

    lowest.expires_never();
    websocket::stream_base::timeout times{};
    times.handshake_timeout = limit;
    times.idle_timeout = websocket::stream_base::none();
    times.keep_alive_pings = false;
    socket_->set_option(times);
    std::string hostField = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    hostField += ":" + std::to_string(url.port);
    done = false;
    socket_->async_handshake(hostField, url.target, [&](beast::error_code error) {
      failed = error;
      done = true;
    });
    runUntil(done);
    if (failed) throw WebSocketError(failureText(host_, failed.message()));
  }

  void startClose(std::uint16_t code) {
    if (closed_) return;
    closed_ = true;
    socket_->async_close(websocket::close_reason(code), [](beast::error_code) {});
  }

  /// Runs the loop until `done` is set or nothing is left to run.
  void runUntil(const bool& done) {
    loop_.context.restart();
    while (!done)
      if (loop_.context.run_one() == 0) break;
  }

  std::string host_;
  SocketLoop loop_;
  std::optional<websocket::stream<Stream>> socket_;
  bool closed_ = false;
};

}  // namespace qx::beastsocket
