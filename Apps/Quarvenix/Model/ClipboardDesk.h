#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "Model/ActiveWindowWatch.h"
#include "Model/Async.h"

namespace qx {
class SystemLog;
}

namespace qx::app {

/// The clipboard as the clipboard watch sees it. The program's is the desktop's clipboard
/// through the toolkit; tests hand the watch a fake. GUI thread only.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  /// Moves on every change of the clipboard's content, whoever made it; reads no content.
  virtual std::uint64_t changeCount() const = 0;
  /// The formats (MIME types and the owner's own type names) the content is offered in; asked
  /// without reading the content.
  virtual std::vector<std::string> formats() const = 0;
  /// Whether the content is offered as text, asked without reading it.
  virtual bool hasText() const = 0;
  /// The content as plain UTF-8 text; none when it holds no text.
  virtual std::optional<std::string> text() const = 0;

  /// The desktop's clipboard (not the selection), its changes counted from the toolkit's
  /// change signal.
  static std::unique_ptr<Clipboard> system();
};

/// The desktop around the clipboard watch: whether the application is active, whether the
/// machine saves power, which application is in front, and the events that change when the
/// watch may poll. GUI thread only.
class ClipboardDesk {
 public:
  enum class Event { powerChanged, becameActive, resignedActive, willSleep, screensSlept, didWake, screensWoke };
  using Handler = std::function<void(Event)>;

  ClipboardDesk() = default;
  virtual ~ClipboardDesk() = default;
  ClipboardDesk(const ClipboardDesk&) = delete;
  ClipboardDesk& operator=(const ClipboardDesk&) = delete;

  virtual bool applicationActive() const = 0;
  virtual bool lowPower() const = 0;
  /// The window class of the application in front, the nearest this desktop has to an
  /// application's identifier; none when it is not known.
  virtual std::optional<std::string> frontmost() const = 0;

  /// Calls `handler` for every event until the subscription ends.
  [[nodiscard]] Subscription observe(Handler handler);
  std::size_t observers() const { return handlers_->size(); }
  /// Tells every observer (the desktop's watchers, and tests).
  void post(Event event);

  /// This desktop: the toolkit's application state; power-profiles-daemon's power saver
  /// (Model/PowerMode.h), which sends no event, so the watch asks again as it polls; the
  /// window class of the active window (Model/ActiveWindowWatch.h, X11 only); logind's
  /// PrepareForSleep for sleep and wake and the screen saver's ActiveChanged for the screens,
  /// each over D-Bus when the bus has them.
  static std::unique_ptr<ClipboardDesk> system(SystemLog& log);

 private:
  std::shared_ptr<std::map<std::size_t, Handler>> handlers_ = std::make_shared<std::map<std::size_t, Handler>>();
  std::size_t nextID_{};
};

/// The D-Bus signals of sleep and the screens, turned into desk events. Part of the system desk.
class DeskSignals : public QObject {
  Q_OBJECT
 public:
  explicit DeskSignals(ClipboardDesk& desk);

 public slots:
  void prepareForSleep(bool sleeping);
  void screenSaverActive(bool active);

 private:
  ClipboardDesk& desk_;
};

}  // namespace qx::app
