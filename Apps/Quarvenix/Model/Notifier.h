#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Records/Alert.h"
#include "Records/NotificationCommand.h"

namespace qx::app {

/// The notifications the application posts. Until desktop notifications are wired, a post
/// is kept here, in memory, in the order it was made: the views and tests read it.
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

  /// The one notifier of the process.
  static Notifier& shared();

  /// Asks for leave to post notifications with an alert and a sound.
  Permission requestAuthorization() const;
  /// Replaces the way the desktop is asked (tests answer for it).
  void setAsker(Asker asker);

  /// Called when the trader clicks a notification itself, with its request id and title.
  std::function<void(const std::string& id, const std::string& title)> opened{};
  /// Called with the command of every other response (an action or a typed reply).
  std::function<void(const NotificationCommand& command)> command{};
  /// (Re)registers the notification categories, the trade category with one button per top
  /// tag.
  void registerCategories(const std::vector<std::string>& topTags);

  /// Posts one alert at once; a later post with the same id replaces it.
  void post(const Alert& alert, const std::vector<std::string>& tags = {});
  const std::vector<Posted>& posted() const { return posted_; }
  void clear() { posted_.clear(); }

 private:
  std::vector<Posted> posted_{};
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
