/*
 * Runs a small WebSocket server on the loopback interface, plain or over TLS, that plays a
 * scripted list of messages to each client. An accept thread hands every connection to a thread of
 * its own, which waits for the client's first message, sends the script, and then either closes or
 * reads until the client leaves. The script and the records of what clients did are shared between
 * these threads and the test under one mutex. Destruction wakes the blocked threads by shutting
 * down their sockets, then joins them.
 */
#include "support/WebSocketFixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace qx::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct Certificate {
  std::string certificate;
  std::string key;
};

// The bytes belong to the memory BIO, so they are copied into the string before it is freed.
std::string pemOf(const std::function<int(BIO*)>& write) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

/// A self-signed P-256 certificate for one name, valid for a day.
Certificate selfSigned(const std::string& name) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The field counts from zero, so 2 means version 3, which the extensions below require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fixture"), -1, -1, 0);
  // Issuer and subject are the same name, which together with signing by its own key makes the
  // certificate self-signed.
  X509_set_issuer_name(cert, subject);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  // The name is used as the whole value of the alternative-name extension, so it needs OpenSSL's
  // prefix, as in DNS:localhost. CA:TRUE lets a client take this very certificate as its trust
  // anchor.
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, name}, std::pair{NID_basic_constraints, std::string("critical,CA:TRUE")}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
  // The signature covers everything set above, so it has to come last.
  X509_sign(cert, key, EVP_sha256());
  Certificate out{pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, cert); }),
                  pemOf([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); })};
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

}  // namespace

// The acceptor and the sockets use the io_context, so it is declared before them and destroyed
// after them. It is never run, since all reading, writing and accepting here blocks.
struct WebSocketFixture::Impl {
  Options options;
  asio::io_context context;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{context};
  std::filesystem::path trustFile;
  std::atomic<bool> stopping{false};

  // Guards the script, the records and the lists of sockets and threads below; mutable so that the
  // const getters can lock it.
  mutable std::mutex mutex;
  std::vector<std::string> messages;
  bool closeAfter = false;
  int connections = 0;
  std::vector<std::string> firstMessages;
  std::vector<int> closeCodes;
  std::vector<std::shared_ptr<tcp::socket>> sockets;
  std::vector<std::thread> threads;
  std::thread acceptThread;

  template <class Stream>
  void serve(websocket::stream<Stream>& ws) {
    ws.accept();
    beast::flat_buffer buffer;
    ws.read(buffer);
    std::vector<std::string> sending;
    bool closing = false;
    {
      std::lock_guard lock(mutex);
      firstMessages.push_back(beast::buffers_to_string(buffer.data()));
      // The script is copied so that no write happens under the lock. It is read only after the
      // first message, so a later call of script does not affect this connection.
      sending = messages;
      closing = closeAfter;
    }
    ws.text(true);
    for (const auto& message : sending) ws.write(asio::buffer(message));
    if (closing) {
      ws.close(websocket::close_code::normal);
      return;
    }
    // Further messages are read and dropped. Reading on is what lets the client's close frame be
    // seen and its code recorded; a connection that merely breaks leaves no code.
    for (;;) {
      beast::flat_buffer more;
      beast::error_code error;
      ws.read(more, error);
      if (error == websocket::error::closed) {
        std::lock_guard lock(mutex);
        closeCodes.push_back(static_cast<int>(ws.reason().code));
        return;
      }
      if (error) return;
    }
  }

  void handle(std::shared_ptr<tcp::socket> socket) {
    // An exception that left a thread's function would end the whole test process.
    try {
      if (options.tls) {
        websocket::stream<beast::ssl_stream<tcp::socket&>> ws(*socket, tls);
        ws.next_layer().handshake(asio::ssl::stream_base::server);
        serve(ws);
      } else {
        websocket::stream<tcp::socket&> ws(*socket);
        serve(ws);
      }
    } catch (const std::exception&) {
      // A client that went away, or refused the certificate.
    }
  }
};

WebSocketFixture::WebSocketFixture() : WebSocketFixture(Options{}) {}

WebSocketFixture::WebSocketFixture(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.tls) {
    Certificate made = selfSigned(impl_->options.certificateName);
    impl_->tls.use_certificate_chain(asio::buffer(made.certificate));
    impl_->tls.use_private_key(asio::buffer(made.key), asio::ssl::context::pem);
    // The process id and the object's address keep the files of fixtures alive at the same time
    // apart.
    impl_->trustFile = std::filesystem::temp_directory_path() /
                       ("qx-ws-fixture-" + std::to_string(::getpid()) + "-" +
                        std::to_string(reinterpret_cast<std::uintptr_t>(impl_.get())) + ".pem");
    std::ofstream(impl_->trustFile) << made.certificate;
  }
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(impl_->options.port));
  impl_->acceptor.open(endpoint.protocol());
  // A port asked for by number is often one a closed test connection still waits on.
  if (impl_->options.port != 0) impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // The thread holds a plain pointer to the Impl, which stays valid because the destructor joins
  // it before the Impl is released.
  impl_->acceptThread = std::thread([impl = impl_.get()] {
    while (!impl->stopping) {
      auto socket = std::make_shared<tcp::socket>(impl->context);
      beast::error_code error;
      impl->acceptor.accept(*socket, error);
      if (error || impl->stopping) return;
      // The lock lasts to the end of the pass, so the count, the socket and its thread are
      // recorded together.
      std::lock_guard lock(impl->mutex);
      ++impl->connections;
      impl->sockets.push_back(socket);
      impl->threads.emplace_back([impl, socket] { impl->handle(socket); });
    }
  });
}

WebSocketFixture::~WebSocketFixture() {
  impl_->stopping = true;
  beast::error_code ignored;
  impl_->acceptor.cancel(ignored);
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  impl_->acceptor.close(ignored);
  // Once this thread has ended, no handler can be added, so the lists below are complete.
  if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& socket : impl_->sockets) {
      ::shutdown(socket->native_handle(), SHUT_RDWR);
    }
    // The threads are moved out and joined without the lock, because a handler may still need the
    // mutex to finish; joining under it could deadlock.
    threads = std::move(impl_->threads);
  }
  for (auto& thread : threads) thread.join();
  std::error_code removed;
  if (!impl_->trustFile.empty()) std::filesystem::remove(impl_->trustFile, removed);
}

std::string WebSocketFixture::url(const std::string& path) const {
  return std::string(impl_->options.tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port()) + path;
}

// Asks the bound socket, since the option stays 0 when the system was left to choose the port.
int WebSocketFixture::port() const { return impl_->acceptor.local_endpoint().port(); }
const std::filesystem::path& WebSocketFixture::trustFile() const { return impl_->trustFile; }

void WebSocketFixture::script(std::vector<std::string> messages, bool closeAfter) {
  std::lock_guard lock(impl_->mutex);
  impl_->messages = std::move(messages);
  impl_->closeAfter = closeAfter;
}

// Counts accepted TCP connections, before any handshake, so a client that refuses the certificate
// counts here but leaves no first message.
int WebSocketFixture::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

std::vector<std::string> WebSocketFixture::firstMessages() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->firstMessages;
}

std::vector<int> WebSocketFixture::closeCodes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->closeCodes;
}

// Polls every 5 ms; 0.25 seconds gives a deadline 250 ms away. The last check after the deadline
// means the condition is tested at least once, even with 0 seconds.
bool WebSocketFixture::waitFor(const std::function<bool()>& condition, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

}  // namespace qx::test
