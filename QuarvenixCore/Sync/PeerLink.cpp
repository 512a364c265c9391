/*
 * Carries pairing messages over TCP and TLS on a non-blocking socket while giving its caller
 * blocking calls. An accepted or dialled link becomes usable through start, which connects if
 * needed and then runs the handshake under one deadline. After that, send and receive turn
 * messages into length-prefixed frames and back, and both move their bytes through transfer. Each
 * pause goes through wait, which polls the socket together with a wake descriptor, so that cancel
 * on another thread can interrupt it. Once cancelled, a link stays cancelled, and its descriptors
 * are closed only by the destructor.
 */
#include "Sync/PeerLink.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "AppGroup/NativeFrame.h"

namespace qx {

/// The TLS library's callbacks, which reach the link's parameters.
struct PeerLinkTLS {
  static PeerLink* linkOf(SSL* ssl) { return static_cast<PeerLink*>(SSL_get_app_data(ssl)); }

  // Called during the handshake of an accepted link with the identity the phone claims. Returning
  // 0 means no key and makes the handshake fail; otherwise the key is copied into the library's
  // buffer and its length, 32, is returned.
  static unsigned int server(SSL* ssl, const char* identity, unsigned char* psk, unsigned int maxLength) {
    PeerLink* link = linkOf(ssl);
    if (!link || !identity || link->parameters_.identity != identity || maxLength < link->parameters_.psk.size()) return 0;
    std::memcpy(psk, link->parameters_.psk.data(), link->parameters_.psk.size());
    return static_cast<unsigned int>(link->parameters_.psk.size());
  }

  static unsigned int client(SSL* ssl, const char* /*hint*/, char* identity, unsigned int maxIdentity, unsigned char* psk,
                             unsigned int maxLength) {
    PeerLink* link = linkOf(ssl);
    // The conditional yields a temporary string in both cases, and the const reference keeps it
    // alive until the function returns.
    const std::string& name = link ? link->parameters_.identity : std::string();
    // The identity is handed over as a C string, so one byte more than its length must fit: a
    // 10-character identity needs maxIdentity to be at least 11.
    if (!link || name.size() + 1 > maxIdentity || maxLength < link->parameters_.psk.size()) return 0;
    std::memcpy(identity, name.c_str(), name.size() + 1);
    std::memcpy(psk, link->parameters_.psk.data(), link->parameters_.psk.size());
    return static_cast<unsigned int>(link->parameters_.psk.size());
  }
};

namespace {
namespace peer_link {

using SteadyClock = std::chrono::steady_clock;
// As a deadline this means no limit: wait then gives poll a timeout of -1, and only the socket or
// a cancel ends the waiting.
constexpr auto never = SteadyClock::time_point::max();

/// A write to a socket the peer has closed raises SIGPIPE, which would end the program; the
/// TLS library writes with plain write(2), so the signal is held back around each of its
/// calls and a SIGPIPE it raised is taken off again.
class QuietPipe {
 public:
  QuietPipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // A SIGPIPE that was already pending belongs to someone else. It is noted here so that the
    // destructor leaves it in place.
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~QuietPipe() {
    if (!wasPending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec zero{0, 0};
      // The zero timeout takes a pending signal without waiting for one. This must come before the
      // old mask returns, because unblocking with SIGPIPE still pending would deliver it.
      while (sigtimedwait(&pipe, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

 private:
  sigset_t old_{};
  bool wasPending_ = false;
};

// Empties the calling thread's OpenSSL error queue into one text, oldest first, as in "first;
// second". A second call straight afterwards therefore gives "no detail".
std::string tlsErrors() {
  std::string out;
  while (const unsigned long code = ERR_get_error()) {
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    if (!out.empty()) out += "; ";
    out += text.data();
  }
  return out.empty() ? std::string("no detail") : out;
}

int wakeDescriptor() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw PeerLinkError(std::string("No wake descriptor for a link: ") + std::strerror(errno));
  return fd;
}

void makeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
    throw PeerLinkError(std::string("A link's socket cannot be made non-blocking: ") + std::strerror(errno));
}

SSL_CTX* newContext(bool server) {
  SSL_CTX* context = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
  if (!context) throw PeerLinkError("No TLS context: " + tlsErrors());
  // One suite: TLS_PSK_WITH_AES_128_GCM_SHA256 (0x00A8), what the phone speaks. It is a TLS
  // 1.2 suite, and OpenSSL refuses to start a handshake whose highest version has no suite, so
  // the version is held at 1.2 with it.
  if (SSL_CTX_set_cipher_list(context, "PSK-AES128-GCM-SHA256") != 1 || SSL_CTX_set_ciphersuites(context, "") != 1 ||
      SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION) != 1) {
    SSL_CTX_free(context);
    throw PeerLinkError("The link's cipher suite is not available: " + tlsErrors());
  }
  // The frames carry their own lengths, so a peer that drops the connection without TLS's
  // closing alert ends the stream like one that sends it: a cut frame is never returned.
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_TICKET);
  // Partial writes let SSL_write return after part of the data, which the loop in send continues
  // from. The other mode lets a retried write pass a buffer at another address.
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (server) {
    SSL_CTX_set_psk_server_callback(context, &PeerLinkTLS::server);
  } else {
    SSL_CTX_set_psk_client_callback(context, &PeerLinkTLS::client);
  }
  return context;
}

}  // namespace peer_link
}  // namespace

using namespace peer_link;

// Owns the descriptor from here on. A destructor does not run for an object whose constructor
// threw, so the failure path closes the descriptors itself.
PeerLink::PeerLink(int acceptedSocket, const Pairing::Key& secret)
    : accepted_(true), parameters_(Pairing::parameters(secret)), socket_(acceptedSocket) {
  try {
    wake_ = wakeDescriptor();
    makeNonBlocking(socket_);
  } catch (...) {
    ::close(socket_);
    if (wake_ >= 0) ::close(wake_);
    throw;
  }
}

// Only the wake descriptor is made here, so cancel already has something to write to before start
// dials.
PeerLink::PeerLink(std::string host, std::uint16_t port, const Pairing::Key& secret)
    : accepted_(false), host_(std::move(host)), port_(port), parameters_(Pairing::parameters(secret)) {
  wake_ = wakeDescriptor();
}

// SSL_set_fd leaves the descriptor with the link, so SSL_free does not close it and the close here
// is the one that does. No TLS closing alert is sent; the peer just sees the connection end.
PeerLink::~PeerLink() {
  if (ssl_) SSL_free(ssl_);
  if (context_) SSL_CTX_free(context_);
  if (socket_ >= 0) ::close(socket_);
  if (wake_ >= 0) ::close(wake_);
}

void PeerLink::cancel() noexcept {
  // The first call does the work and later ones return at once. The flag is set before the
  // wake-up, so a thread that poll releases finds it already true.
  if (cancelled_.exchange(true)) return;
  const std::uint64_t one = 1;
  // Nothing reads the counter back, so the descriptor stays readable and any later poll returns
  // immediately too.
  [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
  // The descriptor stays open until the link is destroyed, so no other socket can take its
  // number while a call of the owner's thread still uses it.
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

PeerLink::Wait PeerLink::wait(short events, SteadyClock::time_point deadline) const {
  for (;;) {
    if (cancelled_) return Wait::cancelled;
    int timeout = -1;
    if (deadline != never) {
      // Rounding up keeps a remainder of 0.4 ms from counting as zero and timing out early. The
      // cap of 60,000 ms keeps the value within an int: with 90 seconds left, poll waits up to 60,
      // and the loop then works out the rest anew.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
      if (left <= 0) return Wait::timedOut;
      timeout = static_cast<int>(std::min<long long>(left, 60'000));
    }
    std::array<pollfd, 2> fds{pollfd{socket_, events, 0}, pollfd{wake_, POLLIN, 0}};
    const int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno == EINTR) continue;
    if (cancelled_) return Wait::cancelled;
    // Any event counts as ready, errors and hang-ups included, so the caller's next socket or TLS
    // call is the one that finds out what happened.
    if (n > 0 && fds[0].revents != 0) return Wait::ready;
  }
}

// Tries the resolved addresses in order and keeps the first that connects. If the first of two
// refuses, its socket is closed, socket_ goes back to -1 and the second is tried; when all fail,
// the last reason is reported.
void PeerLink::connectSocket(SteadyClock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port_);
  if (const int failed = ::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found); failed != 0)
    throw PeerLinkError("The peer's address " + host_ + " cannot be resolved: " + gai_strerror(failed));
  std::string why = "no address";
  for (addrinfo* at = found; at; at = at->ai_next) {
    const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    // Stored before connecting because wait polls socket_. If the wait below fails, the descriptor
    // stays here for the destructor to close.
    socket_ = fd;
    if (::connect(fd, at->ai_addr, at->ai_addrlen) == 0) break;
    if (errno == EINPROGRESS) {
      const Wait waited = wait(POLLOUT, deadline);
      if (waited != Wait::ready) {
        ::freeaddrinfo(found);
        throw Pairing::Failure(Pairing::Failure::Case::closed);
      }
      // A socket turns writable when a connection attempt fails as well as when it succeeds;
      // SO_ERROR tells the two apart.
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error == 0) break;
      why = std::strerror(error);
    } else {
      why = std::strerror(errno);
    }
    ::close(fd);
    socket_ = -1;
  }
  ::freeaddrinfo(found);
  if (socket_ < 0) throw PeerLinkError("Could not connect to " + host_ + ":" + service + ": " + why);
  // A cancel that ran while socket_ was still -1 had no socket to shut down, so that is made up
  // for here.
  if (cancelled_) ::shutdown(socket_, SHUT_RDWR);
}

void PeerLink::handshake(SteadyClock::time_point deadline) {
  context_ = newContext(accepted_);
  ssl_ = SSL_new(context_);
  if (!ssl_ || SSL_set_fd(ssl_, socket_) != 1) throw PeerLinkError("No TLS session: " + tlsErrors());
  // The key callbacks find the link through this pointer, so it must be set before the handshake
  // begins.
  SSL_set_app_data(ssl_, this);
  if (accepted_) {
    SSL_set_accept_state(ssl_);
  } else {
    SSL_set_connect_state(ssl_);
  }
  for (;;) {
    // SSL_get_error also looks at the thread's error queue, so a leftover from an earlier call
    // could be mistaken for a failure of this one.
    ERR_clear_error();
    int result = 0;
    {
      QuietPipe quiet;
      result = SSL_do_handshake(ssl_);
    }
    if (result == 1) return;
    const int error = SSL_get_error(ssl_, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      // TLS says which direction it needs next, and the handshake is then called again. A time-out
      // and a cancel both surface as Failure::closed.
      const Wait waited = wait(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
      if (waited == Wait::ready) continue;
      if (waited == Wait::timedOut) cancel();
      throw Pairing::Failure(Pairing::Failure::Case::closed);
    }
    if (cancelled_) throw Pairing::Failure(Pairing::Failure::Case::closed);
    throw PeerLinkError("The TLS handshake failed: " + tlsErrors());
  }
}

// A repeated call on a started link returns at once. After a failed start the link is cancelled,
// so another try throws Failure::closed and a new link has to be made.
void PeerLink::start(std::chrono::duration<double> timeout) {
  if (ready_) return;
  if (cancelled_) throw Pairing::Failure(Pairing::Failure::Case::closed);
  // Drops the fraction and lifts negative values to zero: 2.9 becomes 2 seconds, 0.5 becomes 0.
  // With 0, the first wait that is needed times out.
  const auto seconds = std::chrono::seconds(static_cast<long long>(std::floor(std::max(0.0, timeout.count()))));
  const auto deadline = SteadyClock::now() + seconds;
  try {
    if (!accepted_) connectSocket(deadline);
    handshake(deadline);
  } catch (...) {
    // A link that did not start is done with: the peer sees it end.
    cancel();
    throw;
  }
  ready_ = true;
}

void PeerLink::send(const Pairing::Message& message) {
  if (!ready_) throw PeerLinkError("The link has not been started.");
  const std::string text = Pairing::encodeText(message);
  if (text.size() > maxFrame) throw PeerLinkError("A message is larger than a link's frame may be.");
  const std::string frame = NativeFrame::encode(text);
  // Each round may send only a part: if 16,384 bytes go out per round, a 40,000-byte frame takes
  // three, the last of 7,232. The cap of 1 << 30 keeps the length within SSL_write's int.
  for (std::size_t written = 0; written < frame.size();) {
    int error = 0;
    const int n = transfer(
        [&] {
          return SSL_write(ssl_, frame.data() + written, static_cast<int>(std::min<std::size_t>(frame.size() - written, 1 << 30)));
        },
        error);
    if (n == 0) throw PeerLinkError("Sending on the link failed: " + tlsErrors());
    written += static_cast<std::size_t>(n);
  }
}

int PeerLink::transfer(const std::function<int()>& call, int& error) {
  for (;;) {
    if (cancelled_) throw PeerLinkError("The link was cancelled.");
    ERR_clear_error();
    int n = 0;
    {
      QuietPipe quiet;
      n = call();
    }
    if (n > 0) return n;
    error = SSL_get_error(ssl_, n);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      // The shutdown made by cancel can itself make the TLS call fail. Checking the flag first
      // reports that as a cancel, not as a network error.
      if (cancelled_) throw PeerLinkError("The link was cancelled.");
      return 0;
    }
    // The direction comes from the TLS error and not from the kind of call, since a write may
    // first need to read and a read to write. Without a deadline, anything but ready means
    // cancelled.
    if (wait(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, never) != Wait::ready)
      throw PeerLinkError("The link was cancelled.");
  }
}

Pairing::Message PeerLink::receive() {
  if (!ready_) throw PeerLinkError("The link has not been started.");
  std::array<char, readChunk> chunk{};
  for (;;) {
    // The length is checked as soon as its four bytes are there, before the body is collected. A
    // length of exactly 16,777,216 still passes; one more byte ends the link.
    if (buffer_.size() >= 4) {
      std::uint32_t announced = 0;
      std::memcpy(&announced, buffer_.data(), sizeof announced);
      if (announced > maxFrame) {
        cancel();
        throw PeerLinkError("The peer announced a frame of " + std::to_string(announced) +
                            " bytes, more than a link takes; the link was closed.");
      }
    }
    // Tried before each read, because an earlier read may have brought several frames. Without
    // this, a call could block although its message is already in the buffer.
    if (auto frame = NativeFrame::decode(buffer_)) {
      // The remainder is stored before the text is decoded, so a frame that is no message is
      // already gone from the buffer when decodeText throws.
      buffer_ = std::move(frame->rest);
      return Pairing::decodeText(frame->message);
    }
    int error = 0;
    const int n = transfer([&] { return SSL_read(ssl_, chunk.data(), static_cast<int>(chunk.size())); }, error);
    if (n > 0) {
      buffer_.append(chunk.data(), static_cast<std::size_t>(n));
      continue;
    }
    // The end of the stream shows either as a TLS close or as a system-level end with nothing
    // queued. Peeking leaves any queued error for the text below.
    if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0))
      throw Pairing::Failure(Pairing::Failure::Case::closed);
    throw PeerLinkError("Reading from the link failed: " + tlsErrors());
  }
}

}  // namespace qx
