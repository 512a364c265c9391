#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDBusConnection;

namespace qx::app {

/// Five key combinations that work while another application is in front: Ctrl+Alt+1 to 4
/// and Ctrl+Alt+Enter. They are held only while the execution card is shown and the trader's
/// setting is on: grabbed on the X11 root window in an X11 session, bound through the desktop
/// portal's global shortcuts in a Wayland session whose portal offers them; a Wayland session
/// without them has no way to hold keys, and says so. What a key means is the caller's
/// business: a press reaches `pressed` with the key's id, on a later turn of the GUI thread.
class HotKeys : public QObject {
  Q_OBJECT
 public:
  /// One combination: its id and the X11 key symbol pressed with Ctrl and Alt.
  struct Key {
    int id{};
    std::uint32_t keysym{};
  };
  /// The keys in the order they are grabbed: 1 to 4 (ids 1 to 4), then Enter (id 0).
  static const std::array<Key, 5>& table();

  /// Where the keys are grabbed. The program's grabs on the X11 root window or binds through
  /// the portal; tests hand in their own.
  class Grabber {
   public:
    virtual ~Grabber() = default;
    /// Grabs one key; false when the display refuses it.
    virtual bool grab(const Key& key) = 0;
    virtual void ungrab(const Key& key) = 0;
    /// Every key of one registration has been grabbed (the portal binds them together).
    virtual void grabbed() {}
    /// Told the id of a press of a grabbed key; set by `HotKeys`.
    std::function<void(int)> onPress{};
    /// Told that the desktop let go of every key (the trader did not allow them); set by `HotKeys`.
    std::function<void()> onLost{};
  };

  /// The keys through the desktop portal's global shortcuts on `bus`.
  static std::unique_ptr<Grabber> portalGrabber(const QDBusConnection& bus);

  /// The one instance, over the toolkit's X11 connection when there is one.
  static HotKeys& shared();
  /// With `grabber` null the keys cannot be grabbed (no X11 session).
  explicit HotKeys(std::unique_ptr<Grabber> grabber);
  ~HotKeys() override;

  /// Told the id of each press; cleared by the caller when the card closes.
  std::function<void(int)> pressed{};

  /// Grabs the five keys; nothing when they are grabbed already. A key the display refuses
  /// is left out without a word; the others work.
  void registerKeys();
  /// Lets go of every grabbed key.
  void unregister();
  bool registered() const { return !grabbed_.empty(); }
  /// The ids grabbed, in grab order.
  std::vector<int> grabbed() const;

  /// Whether keys can be grabbed at all in this session.
  bool available() const { return grabber_ != nullptr; }
  /// Why no key can be grabbed (a Wayland desktop without the portal's shortcuts, no
  /// session at all); none where grabbing works.
  std::optional<std::string> unavailableReason() const;

  /// A grabbed key was pressed: `pressed` hears of it on a later turn of the GUI thread. An
  /// id that is not grabbed is not ours and is ignored.
  void press(int id);

 private:
  std::unique_ptr<Grabber> grabber_;
  std::vector<Key> grabbed_;
};

}  // namespace qx::app
