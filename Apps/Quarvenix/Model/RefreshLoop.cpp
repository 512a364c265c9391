#include "Model/RefreshLoop.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <utility>

#include <sys/timerfd.h>
#include <unistd.h>

namespace qx::app {

namespace {

// A timer on CLOCK_BOOTTIME: the kernel counts the time asleep and, on resume, ends at once a
// wait whose end passed meanwhile. The event loop learns of it through the descriptor.
class BootTimer final : public LoopTimer {
 public:
  explicit BootTimer(int fd) : fd_(fd), notifier_(fd, QSocketNotifier::Read) {
    notifier_.setEnabled(false);
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { expired(); });
  }
  ~BootTimer() override {
    notifier_.setEnabled(false);
    ::close(fd_);
  }

  void start(double seconds, std::function<void()> fire) override {
    fire_ = std::move(fire);
    if (!(seconds > 0)) seconds = 1e-9;  // a zero value would disarm the timer
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(seconds);
    when.it_value.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    ::timerfd_settime(fd_, 0, &when, nullptr);
    notifier_.setEnabled(true);
  }
  void stop() override {
    fire_ = nullptr;
    notifier_.setEnabled(false);
    const itimerspec off{};
    ::timerfd_settime(fd_, 0, &off, nullptr);
  }

 private:
  void expired() {
    std::uint64_t count = 0;
    while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    notifier_.setEnabled(false);
    if (auto fire = std::exchange(fire_, nullptr)) fire();
  }

  int fd_;
  QSocketNotifier notifier_;
  std::function<void()> fire_{};
};

// Where the kernel offers no boot-time timer: a plain timer, which stops while asleep.
class PlainTimer final : public LoopTimer {
 public:
  PlainTimer() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto fire = std::exchange(fire_, nullptr)) fire();
    });
  }
  void start(double seconds, std::function<void()> fire) override {
    fire_ = std::move(fire);
    timer_.start(static_cast<int>(std::lround(std::max(0.0, seconds) * 1000)));
  }
  void stop() override {
    fire_ = nullptr;
    timer_.stop();
  }

 private:
  QTimer timer_;
  std::function<void()> fire_{};
};

}  // namespace

std::unique_ptr<LoopTimer> LoopTimer::boot() {
  const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) return std::make_unique<PlainTimer>();
  return std::make_unique<BootTimer>(fd);
}

bool RefreshLoop::wanted(const Inputs& inputs) {
  return (inputs.menuBar || inputs.notify) && (inputs.adopted || inputs.stopHolds) && inputs.wallets &&
         !inputs.sample;
}

RefreshLoop::RefreshLoop(Date start, bool lowPower, std::unique_ptr<LoopTimer> timer, std::function<void()> pass)
    : lookAt_(start + lookInterval),
      liveAt_(start + longInterval),
      retryAt_(start + longInterval),
      timer_(std::move(timer)),
      pass_(std::move(pass)) {
  wait(lowPower);
}

RefreshLoop::~RefreshLoop() { cancel(); }

void RefreshLoop::cancel() {
  if (std::exchange(cancelled_, true)) return;
  timer_->stop();
}

void RefreshLoop::wait(bool lowPower) {
  if (cancelled_) return;
  timer_->start(lowPower ? lowPowerTick : tick, [this] {
    if (pass_) pass_();
  });
}

RefreshLoop::Due RefreshLoop::due(Date now, bool lowPower, const Review& review) {
  const double longer = lowPower ? lowPowerLongInterval : longInterval;
  Due due;
  if (!review.present) {
    // Without a review: one run at a time, and after a failure at most one per long interval.
    if (review.running) return due;
    if (review.failed && now < retryAt_) return due;
    retryAt_ = now + longer;
    due.refetch = true;
    return due;
  }
  if (now >= lookAt_) {
    lookAt_ = now + (lowPower ? lowPowerLookInterval : lookInterval);
    due.look = true;
  }
  if (now >= liveAt_) {
    liveAt_ = now + longer;
    due.live = true;
  }
  return due;
}

}  // namespace qx::app
