#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Records/Alert.h"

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

  // The identifiers that tie a notification to its command.
  /// Categories: alerts about a closed trade, the trading day, an open position, the week.
  static constexpr std::string_view tradeCategory = "trade";
  static constexpr std::string_view dayCategory = "day";
  static constexpr std::string_view positionCategory = "position";
  static constexpr std::string_view weekCategory = "week";
  /// Prefix of a one-tag action; the rest is the tag's index in the "tags" list, from 0.
  static constexpr std::string_view tagAction = "tag.";
  /// The text-input action of typed tags, separated by commas.
  static constexpr std::string_view typedAction = "tags";
  static constexpr std::string_view stopAction = "stop";
  /// The text-input action of a note.
  static constexpr std::string_view noteAction = "note";
  static constexpr std::string_view reviewAction = "review";
  /// User-information keys: the round trip's id (a text), the tags offered as one-tag
  /// actions in action order (a list of texts).
  static constexpr std::string_view tripKey = "trip";
  static constexpr std::string_view tagsKey = "tags";
  /// The notification itself was clicked, or dismissed.
  static constexpr std::string_view defaultAction = "com.apple.UNNotificationDefaultActionIdentifier";
  static constexpr std::string_view dismissAction = "com.apple.UNNotificationDismissActionIdentifier";

  /// The command a response stands for: `action` the chosen action's identifier (exact,
  /// case-sensitive), `userInfo` the notification's user information (an object; anything
  /// else holds nothing), `text` what was typed into a text-input action. Never fails: what
  /// it cannot use gives `none`.
  static NotificationCommand parse(std::string_view action, const nlohmann::json& userInfo,
                                   const std::optional<std::string>& text);
  /// The category an alert is posted under; none for an alert without actions and for the
  /// kinds that offer none.
  static std::optional<std::string> category(const Alert& alert);

  bool operator==(const NotificationCommand&) const = default;
};

}  // namespace qx
