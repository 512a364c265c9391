#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Model/Async.h"

namespace qx {
class SystemLog;
}

namespace qx::app {

/// The desktop's word that the trader switched to another application: the class name of
/// the window that became active (the class half of its WM_CLASS), none when the window
/// names none or no window is active. A switch between two windows of the application that
/// is already active is no switch. GUI thread only.
///
/// The base class sees no desktop at all: it stands where app switches cannot be seen
/// (Wayland, the offscreen platform) and in tests, which report switches by hand through
/// `windowActivated`.
class ActiveWindowWatch {
 public:
  using Handler = std::function<void(const std::optional<std::string>& windowClass)>;

  ActiveWindowWatch() = default;
  virtual ~ActiveWindowWatch() = default;
  ActiveWindowWatch(const ActiveWindowWatch&) = delete;
  ActiveWindowWatch& operator=(const ActiveWindowWatch&) = delete;

  /// The watch of this desktop: the X11 root window's active-window property when the
  /// application runs on X11; elsewhere one that never reports, which says once per process
  /// in the log (area "pulses") that app switches cannot be seen here.
  static std::unique_ptr<ActiveWindowWatch> system(SystemLog& log);

  /// Calls `activated` for every switch until the subscription ends.
  [[nodiscard]] Subscription observe(Handler activated);
  /// The subscriptions that have not ended.
  std::size_t observers() const { return handlers_->size(); }

  /// The desktop made a window of class `windowClass` active: told to every observer unless
  /// the previous active window belonged to the same class.
  void windowActivated(std::optional<std::string> windowClass);

 private:
  std::shared_ptr<std::map<std::size_t, Handler>> handlers_ = std::make_shared<std::map<std::size_t, Handler>>();
  std::size_t nextID_{};
  /// The class of the active window last reported (itself none for a window without one);
  /// none before the first report.
  std::optional<std::optional<std::string>> last_{};
};

/// The class name in a WM_CLASS property's bytes ("instance\0class\0"): none when the
/// property holds no second string or an empty one.
std::optional<std::string> windowClassName(std::string_view property);

}  // namespace qx::app
