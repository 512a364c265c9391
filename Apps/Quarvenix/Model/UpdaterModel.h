#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Model/Async.h"

namespace qx::app {

/// What checks the update feed once updates are on: scheduled checks that report through
/// the driver's answers, and an immediate check on the trader's request. It only ever tells
/// that a version waits; it downloads and runs no code.
class UpdateController {
 public:
  virtual ~UpdateController() = default;
  virtual void checkNow() = 0;
};

/// The application's driver of its update checks: whether they run at all, the feed address
/// they read, and the version that waits for the trader, which the application menu shows.
/// Built once on the GUI thread; its answers may come from any thread.
class UpdaterModel {
 public:
  /// Makes the controller over this driver once updates are on; none keeps them off.
  using MakeController = std::function<std::unique_ptr<UpdateController>(UpdaterModel&)>;

  /// The key under which the build names the public key update feeds are verified with.
  static constexpr std::string_view kPublicKeyKey = "QuarvenixUpdatesPublicKey";

  /// Updates are on only with a feed that reads as an absolute address and a public key;
  /// otherwise there is no controller, no menu item and no message.
  UpdaterModel(const std::optional<std::string>& feed, const std::optional<std::string>& publicKey,
               const MakeController& make);
  /// Over the feed and key of the program's information file.
  static std::unique_ptr<UpdaterModel> standard(const MakeController& make);
  /// The process's one driver, which the application menu reads; the application object
  /// sets it before its window is built. None in tests and the render harness.
  static std::unique_ptr<UpdaterModel>& process();
  ~UpdaterModel();
  UpdaterModel(const UpdaterModel&) = delete;
  UpdaterModel& operator=(const UpdaterModel&) = delete;

  /// Present only while updates are on; the menu's update item checks through it.
  UpdateController* controller() const { return controller_.get(); }
  /// The display version of an update a scheduled check found and left to the application
  /// to show; none while nothing waits.
  Observed<std::optional<std::string>> pendingVersion;

  // ---- The answers to the update checks ---------------------------------------------------
  /// The feed address as an absolute string; none leaves the checker's own setting.
  std::optional<std::string> feedURL() const { return feed_; }
  /// Gentle reminders of scheduled updates are supported.
  static bool supportsGentleReminders() { return true; }
  /// The checker shows a scheduled update itself only while the application has focus.
  static bool showsScheduledUpdate(bool immediateFocus) { return immediateFocus; }
  /// An update is about to be shown; when the checker does not show it itself, its version
  /// waits for the trader.
  void willShow(const std::string& version, bool shownByChecker);
  /// The trader attended to the update, or its handling ends: nothing waits any more.
  void attended();
  void willEnd();

  /// "Update Available (1.4)…" while a version waits, else "Check for Updates…".
  std::string menuTitle() const;

 private:
  void setPending(std::optional<std::string> version);

  std::optional<std::string> feed_;
  std::unique_ptr<UpdateController> controller_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx::app
