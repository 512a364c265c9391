#include "Model/PulseWatch.h"

#include <QTimer>

#include <utility>

namespace qx::app {

PulseWatch::PulseWatch(std::shared_ptr<PulseBook> book, std::chrono::milliseconds interval)
    : book_(std::move(book)), interval_(interval), timer_(std::make_unique<QTimer>()) {
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
}

PulseWatch::~PulseWatch() { stop(); }

void PulseWatch::start(Minute minute) {
  if (run_) return;
  minute_ = std::move(minute);
  run_ = std::make_shared<const int>(0);
  pass(run_);
}

void PulseWatch::stop() {
  run_.reset();
  timer_->stop();
  QObject::disconnect(timer_.get(), nullptr, nullptr, nullptr);
  minute_ = nullptr;
}

void PulseWatch::add(std::vector<Pulse> pulses) {
  if (!run_) return;
  pending_.insert(pending_.end(), std::make_move_iterator(pulses.begin()), std::make_move_iterator(pulses.end()));
}

void PulseWatch::pass(const std::weak_ptr<const int>& token) {
  if (token.expired() || !minute_) return;
  // The callback is copied: it may stop the watch, which drops the stored one.
  auto minute = minute_;
  // Each pass sets the next one once, however often its callback reports.
  minute([this, token, reported = std::make_shared<bool>(false)] {
    if (token.expired() || std::exchange(*reported, true)) return;
    QObject::disconnect(timer_.get(), nullptr, nullptr, nullptr);
    QObject::connect(timer_.get(), &QTimer::timeout, [this, token] { pass(token); });
    timer_->start(interval_);
  });
}

}  // namespace qx::app
