#include "Model/PulseWatch.h"

#include <QTimer>

#include <algorithm>
#include <utility>

#include "Foundation/AsciiText.h"
#include "Model/PowerMode.h"
#include "Platform/SystemLog.h"

namespace qx::app {

const std::vector<std::string>& PulseWatch::tradingApps() {
  // The class names these programs give their windows on Linux (distribution packages and
  // the vendors' own builds); Safari and Arc have no Linux build.
  static const std::vector<std::string> classes{
      "firefox",       "firefox-esr",    "google-chrome", "chromium",        "chromium-browser",
      "brave-browser", "microsoft-edge", "tradingview",   "telegramdesktop", "discord",
  };
  return classes;
}

double PulseWatch::switchValue(const std::optional<std::string>& windowClass) {
  if (!windowClass) return 0.0;
  const auto& apps = tradingApps();
  return std::find(apps.begin(), apps.end(), asciiLowered(*windowClass)) != apps.end() ? 1.0 : 0.0;
}

PulseWatch::PulseWatch(std::shared_ptr<PulseBook> book, std::chrono::milliseconds interval,
                       std::unique_ptr<ActiveWindowWatch> activations, const Clock& continuous, const Clock& clock)
    : book_(std::move(book)),
      interval_(interval),
      activations_(activations ? std::move(activations) : ActiveWindowWatch::system(SystemLog::system())),
      continuous_(&continuous),
      clock_(&clock),
      timer_(std::make_unique<QTimer>()) {
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
}

PulseWatch::~PulseWatch() { stop(); }

void PulseWatch::start(Minute minute) {
  if (run_) return;
  minute_ = std::move(minute);
  run_ = std::make_shared<const int>(0);
  // The observation ends with the watch's run; a switch reported after that records nothing.
  const std::weak_ptr<const int> token = run_;
  observer_ = activations_->observe([this, token](const std::optional<std::string>& windowClass) {
    if (token.expired()) return;
    pending_.push_back(Pulse{clock_->now(), Pulse::Kind::appSwitch, switchValue(windowClass), std::nullopt});
  });
  // The first pass writes a heartbeat.
  heartbeatDue_ = continuous_->now();
  pass(run_);
}

void PulseWatch::stop() {
  observer_.reset();
  run_.reset();
  timer_->stop();
  QObject::disconnect(timer_.get(), nullptr, nullptr, nullptr);
  minute_ = nullptr;
  pending_.clear();
}

void PulseWatch::add(std::vector<Pulse> pulses) {
  if (!run_) return;
  pending_.insert(pending_.end(), std::make_move_iterator(pulses.begin()), std::make_move_iterator(pulses.end()));
}

void PulseWatch::write(std::vector<Pulse> pulses, std::function<void()> written) {
  // The book blocks on its file and its lock: the write runs on a worker. It reports its own
  // failures and never throws; the readings it was handed are its own from here on.
  Task<bool>::start(
      [book = book_, pulses = std::move(pulses), now = clock_->now()](std::stop_token) {
        book->record(pulses, now);
        return true;
      },
      [written = std::move(written)](Task<bool>::Outcome) {
        if (written) written();
      });
}

void PulseWatch::flush(std::function<void()> done) {
  if (pending_.empty()) {
    if (done) done();
    return;
  }
  write(std::exchange(pending_, {}), std::move(done));
}

bool PulseWatch::flushWithin(std::chrono::milliseconds limit) {
  if (pending_.empty()) return true;
  // Shared with the write's report, which may come after this has given up waiting.
  auto written = std::make_shared<bool>(false);
  flush([written] { *written = true; });
  return MainQueue::runUntil([&] { return *written; }, std::chrono::duration<double>(limit).count());
}

std::optional<std::chrono::milliseconds> PulseWatch::nextPassIn() const {
  if (!run_ || !timer_->isActive()) return std::nullopt;
  return timer_->intervalAsDuration();
}

void PulseWatch::pass(const std::weak_ptr<const int>& token) {
  if (token.expired() || !minute_) return;
  // 1. The heartbeat, once the continuous clock has reached its deadline.
  const double now = continuous_->now();
  if (now >= heartbeatDue_) {
    heartbeatDue_ = now + heartbeatSeconds;
    pending_.push_back(Pulse{clock_->now(), Pulse::Kind::alive, 1.0, std::nullopt});
  }
  // 2. Whatever is pending goes to the book; readings that come during the write wait for the
  // next pass. 3. Then the minute callback, 4. then the next pass, set when it reports.
  write(std::exchange(pending_, {}), [this, token] {
    if (token.expired() || !minute_) return;
    // The callback is copied: it may stop the watch, which drops the stored one.
    auto minute = minute_;
    // Each pass sets the next one once, however often its callback reports.
    minute([this, token, reported = std::make_shared<bool>(false)] {
      if (token.expired() || std::exchange(*reported, true)) return;
      QObject::disconnect(timer_.get(), nullptr, nullptr, nullptr);
      QObject::connect(timer_.get(), &QTimer::timeout, [this, token] { pass(token); });
      // Asked afresh every pass: the machine may have started or stopped saving power.
      timer_->start(PowerMode::low() ? interval_ * lowPowerFactor : interval_);
    });
  });
}

std::vector<Pulse> loggedPulses(PulseBook& book, Date now, std::vector<Pulse> extra) {
  auto pulses = book.since(now - PulseBook::keep);
  pulses.insert(pulses.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
  return pulses;
}

}  // namespace qx::app
