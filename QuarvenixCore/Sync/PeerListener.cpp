/*
 * Accepts phone connections on a listening socket and serves each one on a thread of its own. The
 * constructor already listens; start advertises the port and runs the accepting thread, which
 * queues unstarted links in stream_. serve takes them from there through loop, and runLink does
 * the handshake, calls the handler and ends the link, with a watchdog limiting its time. One mutex
 * guards the queue, the ended flag and the list of running links. Stopping ends the accepting but
 * lets links already queued or running finish, unless cancelLinks cuts the running ones.
 */
#include "Sync/PeerListener.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx {
namespace {
namespace peer_listener {

/// A listening socket on `host` (every address when none) and `port`; throws PeerLinkError.
int listenOn(const std::optional<std::string>& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  const std::string service = std::to_string(port);
  // Every address: IPv6's any address, which takes IPv4 too; the plain IPv4 one as fallback.
  const std::vector<std::string> hosts = host ? std::vector<std::string>{*host} : std::vector<std::string>{"::", "0.0.0.0"};
  std::string why = "no address";
  for (const auto& name : hosts) {
    addrinfo* found = nullptr;
    if (const int failed = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found); failed != 0) {
      why = gai_strerror(failed);
      continue;
    }
    // One name can resolve to several addresses; the first that can be bound and listened on wins.
    // Each failure overwrites the reason, so the error thrown at the end names the last one.
    for (addrinfo* at = found; at; at = at->ai_next) {
      const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
      if (fd < 0) {
        why = std::strerror(errno);
        continue;
      }
      const int on = 1, off = 0;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      // Turned off only when no host was given, so that the "::" socket takes IPv4 connections as
      // well.
      if (at->ai_family == AF_INET6 && !host) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
      if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, 64) == 0) {
        ::freeaddrinfo(found);
        return fd;
      }
      why = std::strerror(errno);
      ::close(fd);
    }
    ::freeaddrinfo(found);
  }
  throw PeerLinkError("The phone link cannot listen on port " + service + ": " + why);
}

// Asks the socket itself, because a requested port of 0 lets the system choose one. The port is
// stored in network byte order: the bytes 0x1F 0x90 give 8080. Returns 0 when the address cannot
// be read.
std::uint16_t portOf(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

}  // namespace peer_listener
}  // namespace

using namespace peer_listener;

// Returns the link pushed out by the new one, or null while there is room, and leaves cancelling
// it to the caller. With a limit of 2 and A and B held, adding C returns A and keeps B and C.
std::shared_ptr<PeerLink> Pending::add(std::shared_ptr<PeerLink> link) {
  std::lock_guard lock(mutex_);
  links_.push_back(std::move(link));
  if (links_.size() <= limit_) return nullptr;
  auto oldest = std::move(links_.front());
  links_.erase(links_.begin());
  return oldest;
}

// Does nothing for a link that is not held, so runLink may call it both after a start and at the
// end.
void Pending::remove(const PeerLink* link) {
  std::lock_guard lock(mutex_);
  std::erase_if(links_, [&](const auto& held) { return held.get() == link; });
}

std::size_t Pending::size() const {
  std::lock_guard lock(mutex_);
  return links_.size();
}

PeerListener::PeerListener(const Pairing::Key& secret, std::optional<std::string> name, std::uint16_t port, Options options)
    : secret_(secret), name_(std::move(name)), advertiser_(options.advertiser ? options.advertiser : &ServiceAdvertiser::system()) {
  // Listening begins here, so phones that connect before start wait in the socket's backlog.
  socket_ = listenOn(options.host, port);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The destructor does not run when a constructor throws, so the listening socket is closed by
  // hand.
  if (wake_ < 0) {
    ::close(socket_);
    throw PeerLinkError(std::string("The phone link has no wake descriptor: ") + std::strerror(errno));
  }
  port_ = portOf(socket_);
}

// The order matters: stopping wakes the accepting thread, without which the join would not return,
// and only after the join can the wake descriptor be closed, as that thread polls it. Links left
// in the queue were never served and are cancelled here.
PeerListener::~PeerListener() {
  stopAccepting();
  cancelLinks();
  if (acceptor_.joinable()) acceptor_.join();
  std::deque<std::shared_ptr<PeerLink>> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(stream_);
    advertisement_.reset();
  }
  for (auto& link : left) link->cancel();
  // Still open only if the accepting thread never ran; otherwise that thread has closed it and
  // left -1.
  if (socket_ >= 0) ::close(socket_);
  ::close(wake_);
}

// Calling again returns the same port without a second thread or advertisement. A listener that
// was stopped cannot be started again.
std::uint16_t PeerListener::start() {
  std::lock_guard lock(mutex_);
  if (ended_) throw Pairing::Failure(Pairing::Failure::Case::closed);
  if (started_) return port_;
  started_ = true;
  if (name_) advertisement_ = advertiser_->advertise(*name_, Pairing::serviceType, port_);
  acceptor_ = std::thread([this] { acceptLoop(); });
  return port_;
}

void PeerListener::acceptLoop() {
  for (;;) {
    std::array<pollfd, 2> fds{pollfd{socket_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
    const int n = ::poll(fds.data(), fds.size(), -1);
    {
      // Checked after each wake-up, before anything is accepted, so a connection that arrives
      // together with the stop is not taken.
      std::lock_guard lock(mutex_);
      if (ended_) break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!(fds[0].revents & POLLIN)) continue;
    const int accepted = ::accept4(socket_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0) continue;
    try {
      offer(std::make_shared<PeerLink>(accepted, secret_));
    } catch (const std::exception&) {
      // The link could not be made (no descriptor left); that connection is dropped.
    }
  }
  // No connection waits in the backlog of a listener that has stopped.
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    // Swapped for -1 under the lock, so that stopAccepting and the destructor do not act on a
    // number the system may already have given to another descriptor.
    fd = std::exchange(socket_, -1);
  }
  ::close(fd);
}

// Queues a link for nextLink. Over the limit the oldest waiting link gives way to the new one, and
// after a stop the new link itself is dropped. The cancel happens once the mutex is released.
void PeerListener::offer(std::shared_ptr<PeerLink> link) {
  std::shared_ptr<PeerLink> dropped;
  {
    std::lock_guard lock(mutex_);
    if (ended_) {
      dropped = std::move(link);
    } else {
      stream_.push_back(std::move(link));
      if (stream_.size() > streamLimit) {
        dropped = std::move(stream_.front());
        stream_.pop_front();
      }
      changed_.notify_all();
    }
  }
  if (dropped) dropped->cancel();
}

// Blocks until a link is queued or the listener has ended. Queued links are still handed out after
// the end; null comes only once the queue is empty, and it is what ends loop.
std::shared_ptr<PeerLink> PeerListener::nextLink() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !stream_.empty() || ended_; });
  if (stream_.empty()) return nullptr;
  auto link = std::move(stream_.front());
  stream_.pop_front();
  return link;
}

std::size_t PeerListener::waiting() const {
  std::lock_guard lock(mutex_);
  return stream_.size();
}

void PeerListener::stopAccepting() {
  // Declared outside the locked block so that the advertisement is destroyed, and thereby
  // withdrawn, after the mutex is released.
  std::unique_ptr<ServiceAdvertiser::Advertisement> withdrawn;
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = true;
    withdrawn = std::move(advertisement_);
    // Refused from now on, not left in the backlog until the accepting thread wakes and
    // closes the socket: a caller told that the listener stopped may count on it.
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
    changed_.notify_all();
  }
  // Wakes the accepting thread from its poll. The value is never read back, so the wake-up holds
  // even if that thread is not polling yet.
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
}

// Links already running go on; cancelLinks is what ends those.
void PeerListener::cancel() { stopAccepting(); }

void PeerListener::cancelLinks() {
  std::vector<std::shared_ptr<PeerLink>> links;
  {
    std::lock_guard lock(mutex_);
    // The list holds weak references, so it does not keep finished links alive. The live ones are
    // gathered under the lock and cancelled outside it.
    for (const auto& held : running_)
      if (auto link = held.lock()) links.push_back(std::move(link));
  }
  for (auto& link : links) link->cancel();
}

// The handler runs on the links' threads, so several calls may overlap and state they share needs
// its own guard. Returning false stops the accepting; serve itself returns only when the remaining
// links have ended too.
bool PeerListener::serve(const Handler& handler) {
  Found<bool> stopped;
  loop([&](PeerLink& link) {
    if (!handler(link) && stopped.set(true)) stopAccepting();
  });
  return stopped.get().value_or(false);
}

void PeerListener::loop(const std::function<void(PeerLink&)>& step) {
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Running> threads;
  while (auto link = nextLink()) {
    // Bounds how many links may be in their handshake at once: one too many cancels the oldest
    // that has not finished starting, so stalled connections cannot hold all the places.
    if (auto oldest = pending_.add(link)) oldest->cancel();
    {
      std::lock_guard lock(mutex_);
      std::erase_if(running_, [](const auto& held) { return held.expired(); });
      running_.push_back(link);
    }
    // Threads of links that have ended are joined as new links come, so a long serve keeps
    // only the running ones.
    std::erase_if(threads, [](Running& running) {
      // The flag is set as the thread's last step, so this join hardly waits and a running link
      // does not hold up the next one.
      if (!running.done->load()) return false;
      running.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The step is captured by reference, which works because loop joins every thread before it
    // returns. The link is captured by value and so lives as long as its thread.
    threads.push_back(Running{std::thread([this, link, &step, done] {
                                runLink(link, step);
                                done->store(true);
                              }),
                              done});
  }
  for (auto& running : threads) running.thread.join();
}

void PeerListener::runLink(const std::shared_ptr<PeerLink>& link, const std::function<void(PeerLink&)>& step) {
  // The watchdog counts on its own while the link starts and while the step waits; when it is
  // stopped early it closes the link at once all the same.
  std::jthread watchdog([link](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // The condition is always false, so only the time limit or a stop request ends this wait. The
    // limit covers the handshake and the step together.
    never.wait_for(lock, stop, linkLimit, [] { return false; });
    link->cancel();
  });
  try {
    link->start(startLimit);
    // A started link no longer counts as pending, so newer connections cannot push it out while
    // its step runs.
    pending_.remove(link.get());
    step(*link);
  } catch (...) {
    // A link that fails to start or whose step fails ends alone; serving goes on.
  }
  watchdog.request_stop();
  watchdog.join();
  // Needed for a link that failed to start, which skipped the removal above.
  pending_.remove(link.get());
  link->cancel();
}

}  // namespace qx
