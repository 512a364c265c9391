#pragma once

#include <string>
#include <variant>
#include <vector>

namespace qx {

/// What the trader asked for by acting on a notification, or what an inbox event stands
/// for: tag a trip, write a note on it, open the application, stop for today, start a
/// review, or nothing.
struct NotificationCommand {
  struct Tag {
    std::string trip;  ///< round-trip id
    std::vector<std::string> tags;
    bool operator==(const Tag&) const = default;
  };
  struct Note {
    std::string trip;
    std::string text;
    bool operator==(const Note&) const = default;
  };
  struct Open {
    bool operator==(const Open&) const = default;
  };
  struct StopForToday {
    bool operator==(const StopForToday&) const = default;
  };
  struct StartReview {
    bool operator==(const StartReview&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  /// The cases in their fixed order: tag, note, open, stopForToday, startReview, none.
  using Case = std::variant<Tag, Note, Open, StopForToday, StartReview, None>;

  Case value{None{}};

  bool operator==(const NotificationCommand&) const = default;
};

}  // namespace qx
