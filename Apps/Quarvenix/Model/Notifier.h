#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Records/Alert.h"
#include "Records/NotificationCommand.h"

namespace qx::app {

class NotificationBus;
struct NotificationSignal;

/// The notifications the application posts, shown by the desktop's notification service,
/// and the trader's answers to them turned into commands. Every post is also kept here, in
/// the order it was made, for the views and tests. Runs on the GUI thread.
///
/// Only the service the notification went to may answer it: a signal counts when it comes
/// from the unique bus name that took the notification and names a notification this
/// process posted and has not seen closed. Everything else on the bus is dropped.
class Notifier {
 public:
  struct Posted {
    Alert alert;
    std::vector<std::string> tags{};
  };

  /// The desktop's answer to a request to post notifications.
  enum class Permission { granted, denied };
  /// Asks the desktop; may wait, so it runs off the GUI thread. Throws when no notification
  /// service can be asked.
  using Asker = std::function<Permission()>;

  /// The one notifier of the process. It reaches the session bus's notification service
  /// on its first post.
  static Notifier& shared();
  /// A notifier of its own over `bus` (tests give a fake service).
  explicit Notifier(std::unique_ptr<NotificationBus> bus);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  /// Asks for leave to post notifications with an alert and a sound.
  Permission requestAuthorization() const;
  /// Replaces the way the desktop is asked (tests answer for it).
  void setAsker(Asker asker);

  /// Called when the trader clicks a notification itself, with its request id and title.
  std::function<void(const std::string& id, const std::string& title)> opened{};
  /// Called with the command of every other response (an action or a typed reply).
  std::function<void(const NotificationCommand& command)> command{};
  /// Remembers the top tags the trade category's buttons stand for; an equal list changes
  /// nothing. The desktop keeps no categories: each post carries its own buttons, the tag
  /// buttons from the tags given to `post`.
  void registerCategories(const std::vector<std::string>& topTags);
  /// The top tags last registered; none before the first registration.
  const std::optional<std::vector<std::string>>& registered() const { return registered_; }

  /// Posts one alert at once; a later post with the same id replaces it. Without a
  /// notification service the post is only kept.
  void post(const Alert& alert, const std::vector<std::string>& tags = {});
  const std::vector<Posted>& posted() const { return posted_; }
  void clear() { posted_.clear(); }

 private:
  /// What this side keeps of a notification the service took, by the service's id.
  struct Shown {
    std::string alertID;
    std::string title;
    /// The unique bus name that took it: the only one whose answers count.
    std::string owner;
    nlohmann::json userInfo;
    /// The text-input action a typed reply answers ("tags" or "note"), if it offers one.
    std::optional<std::string> replyAction;
  };

  NotificationBus* bus();
  void shown(std::uint32_t id, Shown entry);
  void forget(std::uint32_t id);
  void receive(const NotificationSignal& signal);

  std::vector<Posted> posted_{};
  std::optional<std::vector<std::string>> registered_{};
  Notifier() = default;

  std::unique_ptr<NotificationBus> bus_{};
  bool busTried_ = false;
  std::map<std::uint32_t, Shown> shown_{};
  /// Posts the service has not answered yet. Its signals can reach the GUI thread before its
  /// answer to the post does (the bus hands them over separately), so while any post waits,
  /// signals for ids not yet known are kept and played once the answer names their id.
  int awaiting_ = 0;
  std::vector<NotificationSignal> early_;  // no initializer: the type is complete only in the source
  /// Alert id to the service's id of its notification on screen, for replacing it.
  std::map<std::string, std::uint32_t> serverIDs_{};
  mutable std::mutex askerLock_{};
  Asker asker_{};
};

/// Spoken announcements for assistive technologies. Qt 6.4 has no announcement event, so
/// until it has one the texts are kept here, newest last, for the views and tests.
class Announcer {
 public:
  static Announcer& shared();
  void announce(std::string text) { spoken_.push_back(std::move(text)); }
  const std::vector<std::string>& spoken() const { return spoken_; }
  void clear() { spoken_.clear(); }

 private:
  std::vector<std::string> spoken_{};
};

/// The count of open positions that wait for the trader, shown on the tray icon. Until the
/// tray icon exists the count is kept here for the views and tests.
class Badge {
 public:
  static Badge& shared();
  void show(long long count) { count_ = count; }
  long long count() const { return count_; }

 private:
  long long count_{};
};

}  // namespace qx::app
