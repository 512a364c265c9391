#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace qx::app {

/// The token search of the page on screen: a page that offers one (the trades list's filter
/// field) publishes it while it is shown, and the View menu's "Find Token" turns it on. One
/// page publishes at a time: the last to publish. GUI thread only.
class TokenSearch : public QObject {
  Q_OBJECT
 public:
  static TokenSearch& shared();

  /// `owner` offers its search; `turnOn` moves the focus into it. Withdrawn when the owner
  /// withdraws it or is destroyed.
  void publish(QObject* owner, std::function<void()> turnOn);
  /// Withdraws `owner`'s search; another owner's stays.
  void withdraw(const QObject* owner);
  /// Whether a page offers a search now.
  bool available() const { return !owner_.isNull(); }
  /// Turns the offered search on; false when none is offered.
  bool turnOn() const;

 signals:
  /// A search was offered or withdrawn.
  void changed();

 private:
  QPointer<QObject> owner_;
  std::function<void()> turnOn_;
  QMetaObject::Connection gone_;
};

}  // namespace qx::app
