// The global hot keys: what is grabbed and when, and how a press reaches the caller.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Model/DesktopSession.h"
#include "Model/HotKeys.h"

namespace qx::app {
namespace {
namespace hot_keys_tests {

/// Records grabs; refuses the keys it is told to.
class FakeGrabber final : public HotKeys::Grabber {
 public:
  // The log is borrowed, while the grabber itself is handed to the HotKeys under test, so each
  // test declares its log before the keys and the log outlives them.
  explicit FakeGrabber(std::vector<std::string>* log, std::vector<int> refused = {})
      : log_(log), refused_(std::move(refused)) {}
  bool grab(const HotKeys::Key& key) override {
    // A refused key returns before the log is touched, so the log holds successful grabs only and
    // can be compared with what the keys say they hold.
    if (std::find(refused_.begin(), refused_.end(), key.id) != refused_.end()) return false;
    log_->push_back("grab " + std::to_string(key.id));
    return true;
  }
  void ungrab(const HotKeys::Key& key) override { log_->push_back("ungrab " + std::to_string(key.id)); }

 private:
  std::vector<std::string>* log_;
  std::vector<int> refused_;
};

TEST(HotKeysTest, RegisteringTwiceGrabsEachKeyOnceAndAgainAfterUnregistering) {
  std::vector<std::string> log;
  HotKeys keys(std::make_unique<FakeGrabber>(&log));
  keys.registerKeys();
  keys.registerKeys();
  // The ids come in the order they were grabbed, not sorted: 0 is last because its key stands last
  // in the table.
  EXPECT_EQ(keys.grabbed(), (std::vector<int>{1, 2, 3, 4, 0}));
  EXPECT_EQ(log.size(), 5u);
  keys.unregister();
  EXPECT_FALSE(keys.registered());
  keys.registerKeys();
  // The second registerKeys() call added no entry. Unregistering releases the keys in the order
  // they were grabbed, and the five grabs after it show that nothing is remembered as still held.
  EXPECT_EQ(log, (std::vector<std::string>{"grab 1", "grab 2", "grab 3", "grab 4", "grab 0", "ungrab 1", "ungrab 2",
                                           "ungrab 3", "ungrab 4", "ungrab 0", "grab 1", "grab 2", "grab 3", "grab 4",
                                           "grab 0"}));
}

TEST(HotKeysTest, ARefusedKeyIsLeftOutAndTheOthersWork) {
  std::vector<std::string> log;
  HotKeys keys(std::make_unique<FakeGrabber>(&log, std::vector<int>{3}));
  keys.registerKeys();
  EXPECT_EQ(keys.grabbed(), (std::vector<int>{1, 2, 4, 0}));
  std::vector<int> pressed;
  // The callback is set after registering, so it is looked up when a press is handled and not
  // captured by registerKeys().
  keys.pressed = [&](int id) { pressed.push_back(id); };
  keys.press(3);  // not ours
  // This key is held, so its press is accepted, but it waits for the event loop: the list stays
  // empty until processEvents() runs and then holds just 0, with the refused 3 dropped.
  keys.press(0);
  EXPECT_TRUE(pressed.empty());  // never inside the display's dispatch
  QCoreApplication::processEvents();
  EXPECT_EQ(pressed, std::vector<int>{0});
  keys.pressed = nullptr;
  keys.press(1);
  QCoreApplication::processEvents();  // with the callback cleared nothing happens
  EXPECT_EQ(pressed, std::vector<int>{0});
}

TEST(HotKeysTest, WithoutAnX11SessionNothingIsGrabbedAndTheReasonIsGiven) {
  // A null grabber stands for a session where keys can't be grabbed, so registerKeys() has to cope
  // without one.
  HotKeys keys(nullptr);
  keys.registerKeys();
  EXPECT_FALSE(keys.registered());
  EXPECT_FALSE(keys.available());
  // The test has to stop here if there is no reason, since the optional is dereferenced below.
  ASSERT_TRUE(keys.unavailableReason().has_value());
  // The reason names what the session lacks: a Wayland session its portal's shortcuts.
  const bool wayland = DesktopSession::kind() == DesktopSession::Kind::wayland;
  EXPECT_NE(keys.unavailableReason()->find(wayland ? "portal offers no global shortcuts" : "X11"), std::string::npos)
      << *keys.unavailableReason();
}

TEST(HotKeysTest, TheTableIsCtrlAltOneToFourThenEnter) {
  std::vector<std::pair<int, std::uint32_t>> table;
  for (const auto& key : HotKeys::table()) table.emplace_back(key.id, key.keysym);
  EXPECT_EQ(table, (std::vector<std::pair<int, std::uint32_t>>{{1, 0x31}, {2, 0x32}, {3, 0x33}, {4, 0x34}, {0, 0xff0d}}));
}

}  // namespace hot_keys_tests
}  // namespace
}  // namespace qx::app
