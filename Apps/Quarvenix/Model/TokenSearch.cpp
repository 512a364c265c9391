#include "Model/TokenSearch.h"

namespace qx::app {

TokenSearch& TokenSearch::shared() {
  static TokenSearch search;
  return search;
}

void TokenSearch::publish(QObject* owner, std::function<void()> turnOn) {
  if (!owner) return;
  const bool same = owner_ == owner;
  if (!same) QObject::disconnect(gone_);
  owner_ = owner;
  turnOn_ = std::move(turnOn);
  if (same) return;
  // A page destroyed while shown sends no hide: its search goes with it.
  // (The weak pointer may already read null by then, so the lambda does not compare.)
  gone_ = connect(owner, &QObject::destroyed, this, [this] {
    owner_ = nullptr;
    turnOn_ = nullptr;
    emit changed();
  });
  emit changed();
}

void TokenSearch::withdraw(const QObject* owner) {
  if (!owner || owner_ != owner) return;
  QObject::disconnect(gone_);
  owner_ = nullptr;
  turnOn_ = nullptr;
  emit changed();
}

bool TokenSearch::turnOn() const {
  if (owner_.isNull() || !turnOn_) return false;
  turnOn_();
  return true;
}

}  // namespace qx::app
