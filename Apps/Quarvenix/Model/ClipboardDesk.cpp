/*
 * Backs the clipboard and desk interfaces with Qt and D-Bus. The desk turns application state
 * changes and the bus signals of sleep and screen saver into events, which are posted to the
 * observers on record; the active window watch posts nothing and only refreshes a remembered
 * window class. The clipboard counts change signals, so a poll can compare two numbers without
 * touching the content.
 */
#include "Model/ClipboardDesk.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMimeData>

#include "Model/PowerMode.h"

namespace qx::app {

Subscription ClipboardDesk::observe(Handler handler) {
  const auto id = ++nextID_;
  handlers_->emplace(id, std::move(handler));
  std::weak_ptr<std::map<std::size_t, Handler>> list = handlers_;
  // The handler list is held weakly, so a subscription that outlives the desk ends without
  // touching it.
  return Subscription([list, id] {
    if (auto alive = list.lock()) alive->erase(id);
  });
}

void ClipboardDesk::post(Event event) {
  // A handler may end its subscription while it is told: tell a copy.
  const auto handlers = *handlers_;
  // A handler removed during this round is still told, because the copy holds it; one added during
  // the round first hears the next event.
  for (const auto& [id, handler] : handlers) handler(event);
}

DeskSignals::DeskSignals(ClipboardDesk& desk) : desk_(desk) {
  // Each source is optional: a machine without logind or a screen saver service on the bus
  // never sends these, and the watch then polls through sleep (nothing runs while asleep).
  auto system = QDBusConnection::systemBus();
  if (system.isConnected()) {
    // Qt matches the slot by its signature text at run time: renaming it or changing its single
    // bool breaks the connection without a compile error.
    system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                   SLOT(prepareForSleep(bool)));
  }
  auto session = QDBusConnection::sessionBus();
  if (session.isConnected()) {
    for (const auto* interface : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
      // The empty service and path match any sender. A desktop that signals on both interfaces
      // posts the same event twice, so observers must bear repeats.
      session.connect(QString(), QString(), QString::fromLatin1(interface), QStringLiteral("ActiveChanged"), this,
                      SLOT(screenSaverActive(bool)));
    }
  }
}

void DeskSignals::prepareForSleep(bool sleeping) {
  desk_.post(sleeping ? ClipboardDesk::Event::willSleep : ClipboardDesk::Event::didWake);
}

void DeskSignals::screenSaverActive(bool active) {
  desk_.post(active ? ClipboardDesk::Event::screensSlept : ClipboardDesk::Event::screensWoke);
}

namespace {

class SystemClipboard final : public Clipboard {
 public:
  SystemClipboard() {
    if (auto* board = QGuiApplication::clipboard()) {
      // The handler shares ownership of the counter and does not capture the object. Changes of
      // the selection arrive through the same signal and are left out of the count.
      connection_ = QObject::connect(board, &QClipboard::changed, board, [count = count_](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) ++*count;
      });
    }
  }
  ~SystemClipboard() override { QObject::disconnect(connection_); }

  std::uint64_t changeCount() const override { return *count_; }
  std::vector<std::string> formats() const override {
    std::vector<std::string> out;
    if (const auto* data = content()) {
      for (const auto& format : data->formats()) out.push_back(format.toStdString());
    }
    return out;
  }
  bool hasText() const override {
    const auto* data = content();
    return data && data->hasText();
  }
  std::optional<std::string> text() const override {
    const auto* data = content();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
  }

 private:
  // The clipboard owns the returned data and may replace it when its content changes, so callers
  // use the pointer at once and never store it.
  static const QMimeData* content() {
    auto* board = QGuiApplication::clipboard();
    return board ? board->mimeData(QClipboard::Clipboard) : nullptr;
  }
  std::shared_ptr<std::uint64_t> count_ = std::make_shared<std::uint64_t>(0);
  QMetaObject::Connection connection_;
};

class SystemDesk final : public ClipboardDesk {
 public:
  explicit SystemDesk(SystemLog& log) : windows_(ActiveWindowWatch::system(log)), signals_(*this) {
    // Read before the connection is made, so that the first state change has a true value to be
    // compared with.
    active_ = applicationActive();
    stateChange_ = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &signals_,
                                    [this](Qt::ApplicationState state) {
                                      const bool active = state == Qt::ApplicationActive;
                                      // Qt has several states that are not active: going from
                                      // active to inactive to hidden posts one resignedActive, not
                                      // two.
                                      if (active == active_) return;
                                      active_ = active;
                                      post(active ? Event::becameActive : Event::resignedActive);
                                    });
    front_ = windows_->observe([this](const std::optional<std::string>& windowClass) { frontmost_ = windowClass; });
  }

  bool applicationActive() const override {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
  }
  bool lowPower() const override { return PowerMode::low(); }
  std::optional<std::string> frontmost() const override { return frontmost_; }

 private:
  // Members are destroyed in reverse order: front_ ends its observation before windows_ goes, and
  // signals_, the context object of the state connection, takes that connection with it.
  std::unique_ptr<ActiveWindowWatch> windows_;
  DeskSignals signals_;
  QMetaObject::Connection stateChange_;
  Subscription front_;
  bool active_{};
  std::optional<std::string> frontmost_{};
};

}  // namespace

std::unique_ptr<Clipboard> Clipboard::system() { return std::make_unique<SystemClipboard>(); }

std::unique_ptr<ClipboardDesk> ClipboardDesk::system(SystemLog& log) { return std::make_unique<SystemDesk>(log); }

}  // namespace qx::app
