// The phone link over TLS with a pre-shared key on 127.0.0.1: frames as they come off the
// network (together, in pieces, cut short, too long), the handshake with the wrong secret or
// none at all, the listener's limits and its serving rules.

#include "Sync/PeerLink.h"
#include "Sync/PeerListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "AppGroup/NativeFrame.h"
#include "Foundation/DecodingError.h"
#include "Platform/ServiceAdvertiserMemory.h"

namespace qx {
namespace {
namespace peer_link_tests {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Keys made with different fill bytes never match, which is all the handshake tests need: 0x5a is
// the secret both ends share, and 0x11 later plays the wrong one.
Pairing::Key keyOf(std::uint8_t fill) {
  Pairing::Key key{};
  key.fill(fill);
  return key;
}

const Pairing::Key kSecret = keyOf(0x5a);

double secondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

/// A plain TCP connection to the listener on 127.0.0.1.
int dialTCP(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

/// Whether the peer ended the connection within `wait` (a read gives end of stream or an error).
bool ended(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  // A timeout, and a failing poll too, counts as "not ended", so a false answer means that nothing
  // was seen within the wait.
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char byte = 0;
  // Readable can mean data as well as an end. One waiting byte gives 1 and so false, and that byte
  // is consumed; end of stream gives 0 and a reset gives -1, both true.
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// OpenSSL calls this during the handshake to ask for the client's identity and key. The return
// value is the key's length, and 0 makes the handshake fail. The identity must end in a zero byte,
// hence the + 1 in both the size check and the copy.
unsigned int rawClientKey(SSL*, const char*, char* identity, unsigned int maxIdentity, unsigned char* key, unsigned int maxKey) {
  const auto parameters = Pairing::parameters(kSecret);
  if (parameters.identity.size() + 1 > maxIdentity || maxKey < parameters.psk.size()) return 0;
  std::memcpy(identity, parameters.identity.c_str(), parameters.identity.size() + 1);
  std::memcpy(key, parameters.psk.data(), parameters.psk.size());
  return static_cast<unsigned int>(parameters.psk.size());
}

/// A TLS client that writes whatever bytes a test gives it, in the records it chooses: the
/// phone as the network may deliver it.
class RawPeer {
 public:
  // Returns once the TLS handshake is over, so the listener's side has to run on another thread
  // meanwhile; `connected` arranges that.
  explicit RawPeer(std::uint16_t port) : fd_(dialTCP(port)) {
    context_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_cipher_list(context_, "PSK-AES128-GCM-SHA256");
    // With the TLS 1.3 suites emptied and the version capped at 1.2, the pre-shared-key suite
    // above is the one thing this client offers.
    SSL_CTX_set_ciphersuites(context_, "");
    SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_psk_client_callback(context_, &rawClientKey);
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, fd_);
    EXPECT_EQ(SSL_connect(ssl_), 1) << ERR_reason_error_string(ERR_get_error());
  }
  ~RawPeer() {
    SSL_free(ssl_);
    SSL_CTX_free(context_);
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it. After
    // `drop` it is -1 and there is nothing left to close.
    if (fd_ >= 0) ::close(fd_);
  }
  /// One TLS record of these bytes.
  void write(std::string_view bytes) { ASSERT_EQ(SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size())); }
  /// Ends the connection without TLS's closing alert.
  void drop() {
    ::close(fd_);
    // Keeps the destructor from closing the same number again, which another socket may have been
    // given by then.
    fd_ = -1;
  }

 private:
  int fd_;
  SSL_CTX* context_{};
  SSL* ssl_{};
};

std::string frameOf(const Pairing::Message& message) { return NativeFrame::encode(Pairing::encodeText(message)); }

/// A listener on 127.0.0.1 with the test secret, started; the advertiser records.
struct Loopback {
  // The order of these members matters: the listener is handed the advertiser's address, so the
  // advertiser must be built before it and destroyed after it, and `port` is filled by starting
  // the listener.
  ServiceAdvertiserMemory advertiser;
  PeerListener listener;
  std::uint16_t port;
  // The listener is asked for port 0, so the system picks a free one and tests do not collide;
  // `start` returns the port to dial.
  explicit Loopback(std::optional<std::string> name = std::nullopt, Pairing::Key secret = kSecret)
      : listener(secret, std::move(name), 0, PeerListenerOptions{"127.0.0.1", &advertiser}), port(listener.start()) {}

  /// The next accepted link, started.
  std::shared_ptr<PeerLink> accepted() {
    auto link = listener.nextLink();
    EXPECT_TRUE(link);
    if (link) link->start(3s);
    return link;
  }
};

/// A raw peer and the listener's started link of its connection: the two handshakes run side
/// by side.
struct RawPair {
  std::unique_ptr<RawPeer> peer;
  std::shared_ptr<PeerLink> link;
};
// Each handshake waits for the other's messages, so running them one after the other on one thread
// would hang. The peer is built on a second thread, and `peer.get()` waits for it before the pair
// is returned.
RawPair connected(Loopback& loop) {
  auto peer = std::async(std::launch::async, [&] { return std::make_unique<RawPeer>(loop.port); });
  auto link = loop.accepted();
  return {peer.get(), link};
}

const Pairing::Message kHello = Pairing::Hello{"PHONE", "Phone", Pairing::Bytes(32, 3)};
const Pairing::Message kUnpair = Pairing::Unpair{};

TEST(PeerLinkTest, FramesInOneRecordComeBackOneByOneWithoutReadingAgain) {
  Loopback loop;
  auto pair = connected(loop);
  RawPeer& peer = *pair.peer;
  auto link = pair.link;
  // Both frames go out in one write, so the first `receive` may read past its own frame and must
  // keep the surplus for the next call.
  peer.write(frameOf(kHello) + frameOf(kUnpair));
  EXPECT_EQ(link->receive(), kHello);
  peer.drop();  // the second frame can only come from what was read already
  EXPECT_EQ(link->receive(), kUnpair);
  EXPECT_THROW(link->receive(), Pairing::Failure);
}

TEST(PeerLinkTest, AFrameInThreePiecesIsReturnedOnceWhole) {
  Loopback loop;
  auto pair = connected(loop);
  RawPeer& peer = *pair.peer;
  auto link = pair.link;
  const std::string frame = frameOf(kHello);
  // `receive` blocks until a frame is whole, so it waits on its own thread while the pieces are
  // written here.
  auto received = std::async(std::launch::async, [&] { return link->receive(); });
  // The first piece ends inside the four-byte length. The next ten bytes complete the length and
  // bring eight bytes of the body, and the last piece is the rest from offset 12.
  peer.write(frame.substr(0, 2));
  std::this_thread::sleep_for(50ms);
  peer.write(frame.substr(2, 10));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(received.wait_for(0ms), std::future_status::timeout);
  peer.write(frame.substr(12));
  EXPECT_EQ(received.get(), kHello);
}

TEST(PeerLinkTest, AFrameCutShortEndsAsClosedAndABadFrameIsConsumedAlone) {
  Loopback loop;
  auto pair = connected(loop);
  RawPeer& peer = *pair.peer;
  auto link = pair.link;
  // The first frame has a correct length and valid JSON but names no known message, so it fails in
  // decoding, after the framing has already found where the next frame begins.
  peer.write(NativeFrame::encode(R"({"goodbye":{}})") + frameOf(kUnpair));
  EXPECT_THROW(link->receive(), DecodingError);
  EXPECT_EQ(link->receive(), kUnpair);

  // Twenty bytes are the four of the length and sixteen of the body, so the link knows how much is
  // missing when the stream ends.
  peer.write(frameOf(kHello).substr(0, 20));
  peer.drop();
  try {
    link->receive();
    ADD_FAILURE() << "half a frame returned";
  } catch (const Pairing::Failure& failure) {
    EXPECT_EQ(failure.kind(), Pairing::Failure::Case::closed);
  }
}

TEST(PeerLinkTest, AFrameAboveTheLimitFailsTheLinkAtOnce) {
  Loopback loop;
  auto pair = connected(loop);
  RawPeer& peer = *pair.peer;
  auto link = pair.link;
  const std::uint32_t announced = PeerLink::maxFrame + 1;
  std::string header(4, '\0');
  // The length is copied in this machine's own byte order, as the frame format has it. No body
  // follows, so the refusal has to come from the announced number alone.
  std::memcpy(header.data(), &announced, 4);
  peer.write(header);
  EXPECT_THROW(link->receive(), PeerLinkError);
  EXPECT_TRUE(link->cancelled());
}

TEST(PeerLinkTest, AWholeSyncTravelsBetweenTwoLinksOfOneSecret) {
  Loopback loop;
  auto served = std::async(std::launch::async, [&] {
    auto link = loop.accepted();
    // The handler gets the phone's items and returns the list to send back: here the one item
    // received and one of the Mac's, which makes the two the phone counts below.
    return Pairing::serveAsMac(*link, [](const std::vector<SyncItem>& items, const std::optional<HLC>&) {
      auto back = items;
      back.push_back(SyncItem{"stop/today", std::string("{}"), HLC{2, 0, "MAC"}});
      return back;
    });
  });
  PeerLink phone("127.0.0.1", loop.port, kSecret);
  phone.start(3s);
  const SyncItem mine{"note/a", std::string("x"), HLC{1, 0, "PHONE"}};
  const auto answer = Pairing::syncAsPhone(phone, {mine}, std::nullopt);
  EXPECT_TRUE(served.get());
  // An assertion that stops the test, because the next line indexes into the answer.
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0], mine);
  phone.cancel();
}

TEST(PeerLinkTest, AnotherSecretFailsTheHandshakeOnBothSides) {
  Loopback loop;
  auto server = std::async(std::launch::async, [&] {
    // `start` is called directly here because it is expected to throw; the future carries the
    // exception to `server.get()`.
    auto link = loop.listener.nextLink();
    link->start(3s);
  });
  PeerLink phone("127.0.0.1", loop.port, keyOf(0x11));
  EXPECT_THROW(phone.start(3s), PeerLinkError);
  EXPECT_THROW(server.get(), PeerLinkError);
}

TEST(PeerLinkTest, APeerThatNeverShakesHandsTimesOutAfterThreeSeconds) {
  Loopback loop;
  const int silent = dialTCP(loop.port);
  // The link is handed over once TCP is connected, before any TLS, so the silent peer is met in
  // `start` and not here.
  auto link = loop.listener.nextLink();
  const auto started = SteadyClock::now();
  try {
    link->start(3s);
    ADD_FAILURE() << "a silent peer started";
  } catch (const Pairing::Failure& failure) {
    EXPECT_EQ(failure.kind(), Pairing::Failure::Case::closed);
  }
  const double took = secondsSince(started);
  EXPECT_GE(took, 2.9);
  EXPECT_LT(took, 5.0);
  EXPECT_TRUE(link->cancelled());
  EXPECT_TRUE(ended(silent, 1000ms)) << "the connection was closed";
  ::close(silent);

  // A link cancelled before it started fails as closed too, and so does a dial to nobody.
  PeerLink never("127.0.0.1", loop.port, kSecret);
  never.cancel();
  EXPECT_THROW(never.start(3s), Pairing::Failure);
}

TEST(PeerListenerTest, TwentyConnectionsNobodyTakesLeaveTheSixteenNewest) {
  Loopback loop;
  std::vector<int> dialled;
  for (int i = 0; i < 20; ++i) dialled.push_back(dialTCP(loop.port));
  // Twenty connections less the sixteen kept leaves four to drop, and those are the oldest, 0 to
  // 3.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ended(dialled[i], 3000ms)) << "connection " << i << " was dropped";
  for (int i = 4; i < 20; ++i) EXPECT_FALSE(ended(dialled[i], 20ms)) << "connection " << i << " waits";
  EXPECT_EQ(loop.listener.waiting(), 16u);
  for (int fd : dialled) ::close(fd);
}

TEST(PeerListenerTest, TheWatchdogClosesALinkThirteenSecondsAfterItWasTakenUp) {
  Loopback loop;
  std::promise<double> failedAfter;
  std::thread serving([&] {
    loop.listener.serve([&](PeerLink& link) {
      const auto taken = SteadyClock::now();
      try {
        // Blocks until the link is closed from the listener's side, then throws; the time at which
        // that happens is what the test measures.
        link.receive();  // the phone says nothing
      } catch (const std::exception&) {
      }
      failedAfter.set_value(secondsSince(taken));
      return true;
    });
  });
  // Taken before dialling, so it starts ahead of the listener's own count; the handler's clock
  // starts later, after the handshake, and must show the shorter time.
  const auto dialled = SteadyClock::now();
  PeerLink phone("127.0.0.1", loop.port, kSecret);
  phone.start(3s);
  const double sinceTaken = failedAfter.get_future().get();
  const double sinceDialled = secondsSince(dialled);
  EXPECT_GE(sinceDialled, 12.9);
  EXPECT_LT(sinceDialled, 15.0);
  EXPECT_LT(sinceTaken, sinceDialled);
  // The handler answered true, so `serve` goes on waiting for links; without this cancel the join
  // below would never return.
  loop.listener.cancel();
  serving.join();
}

TEST(PeerListenerTest, ServeStopsOnAFalseAnswerAndEndsWithCancel) {
  {
    Loopback loop;
    auto served = std::async(std::launch::async, [&] {
      // Hello gives true and serving goes on to the second link; Unpair gives false and ends it.
      // `serve` returns true when a handler stopped it and false when it was cancelled.
      return loop.listener.serve([](PeerLink& link) { return !std::holds_alternative<Pairing::Unpair>(link.receive()); });
    });
    PeerLink first("127.0.0.1", loop.port, kSecret);
    first.start(3s);
    first.send(kHello);
    PeerLink second("127.0.0.1", loop.port, kSecret);
    second.start(3s);
    second.send(kUnpair);
    EXPECT_TRUE(served.get()) << "a handler asked to stop";
    // The listener no longer takes connections.
    const int late = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(loop.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::connect(late, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(late);
  }
  {
    Loopback loop;
    auto served = std::async(std::launch::async, [&] { return loop.listener.serve([](PeerLink&) { return true; }); });
    PeerLink phone("127.0.0.1", loop.port, kSecret);
    phone.start(3s);
    std::this_thread::sleep_for(100ms);
    loop.listener.cancel();
    EXPECT_FALSE(served.get());
  }
}

TEST(PeerListenerTest, FirstGivesTheEarliestResult) {
  Loopback loop;
  auto result = std::async(std::launch::async, [&] {
    return loop.listener.first<std::string>([](PeerLink& link) {
      const auto hello = std::get<Pairing::Hello>(link.receive());
      // The slow phone connects and speaks first but is held for half a second, so "quick" can win
      // only if the links are handled side by side and the first result, not the first arrival,
      // decides.
      if (hello.device == "slow") std::this_thread::sleep_for(500ms);
      return hello.device;
    });
  });
  PeerLink slow("127.0.0.1", loop.port, kSecret);
  slow.start(3s);
  slow.send(Pairing::Hello{"slow", "", {}});
  PeerLink quick("127.0.0.1", loop.port, kSecret);
  quick.start(3s);
  quick.send(Pairing::Hello{"quick", "", {}});
  EXPECT_EQ(result.get(), std::optional<std::string>("quick"));
}

TEST(PeerListenerTest, ANamedListenerIsAnnouncedUntilCancelledAndAnUnnamedOneNever) {
  Loopback named("Vornacle on desk");
  ASSERT_EQ(named.advertiser.active().size(), 1u);
  // The announced port is the one the system chose, not the 0 that was asked for.
  EXPECT_EQ(named.advertiser.active()[0], (ServiceAdvertiserMemory::Service{"Vornacle on desk", "_quarvenix._tcp", named.port}));
  named.listener.cancel();
  EXPECT_TRUE(named.advertiser.active().empty());
  EXPECT_THROW(named.listener.start(), Pairing::Failure) << "a cancelled listener does not start again";

  Loopback unnamed;
  EXPECT_TRUE(unnamed.advertiser.active().empty());
  PeerLink phone("127.0.0.1", unnamed.port, kSecret);
  // Runs beside `phone.start` because the two ends shake hands with each other.
  auto link = std::async(std::launch::async, [&] { return unnamed.accepted(); });
  phone.start(3s);
  phone.send(kUnpair);
  EXPECT_EQ(link.get()->receive(), kUnpair);

  // A port that is taken cannot be listened on.
  EXPECT_THROW(PeerListener(kSecret, std::nullopt, unnamed.port, PeerListenerOptions{"127.0.0.1", &unnamed.advertiser}),
               PeerLinkError);
}

}  // namespace peer_link_tests
}  // namespace
}  // namespace qx
