#pragma once

#include <string>
#include <vector>

#include "Records/Alert.h"

namespace qx::app {

/// The notifications the application posts. Until desktop notifications are wired, a post
/// is kept here, in memory, in the order it was made: the views and tests read it.
class Notifier {
 public:
  struct Posted {
    Alert alert;
    std::vector<std::string> tags{};
  };

  /// The one notifier of the process.
  static Notifier& shared();

  /// Posts one alert at once; a later post with the same id replaces it.
  void post(const Alert& alert, const std::vector<std::string>& tags = {});
  const std::vector<Posted>& posted() const { return posted_; }
  void clear() { posted_.clear(); }

 private:
  std::vector<Posted> posted_{};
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

}  // namespace qx::app
