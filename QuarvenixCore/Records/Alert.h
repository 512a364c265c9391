#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

/// One thing the system tells the trader outside the window, as a notification: its
/// localised title and body and a stable id (the same event always gives the same id, and
/// posting remembers alerts by it). Alerts are never stored; only their ids are kept.
struct Alert {
  /// What the alert is about. Kinds compare and hash by their raw text, the case name.
  enum class Kind {
    broke,     ///< a closed trade broke a followed rule
    during,    ///< a trade was opened during a wait or a stop
    wait,      ///< a rule now says wait until a time
    stop,      ///< a rule now stops trading until a time
    act,       ///< an open position needs a decision under a rule
    clear,     ///< a wait ended and nothing else holds the trader back
    dayShape,  ///< today starts like the worst days
    closed,    ///< a trade closed; asks for tags
    week,      ///< the weekly summary
    reload,    ///< a deposit during the reload wait
    drift,     ///< drift from the adopted rules
    autopsy,   ///< a trading session ended
    unwind,    ///< a guard line of a position tripped
    read,      ///< the first report is ready, or the full history is read
    digest,    ///< many trade alerts as one
  };

  /// How strongly the notification is presented: a passive one silently, an active one
  /// with the default sound.
  enum class Level { passive, active };

  std::string id;
  Kind kind;
  std::string title;
  std::string body;
  /// The one trade the alert is about.
  std::optional<std::string> tripID;
  Level level;
  /// Whether the notification offers the action buttons of its category.
  bool actions;

  /// The level follows the kind: passive for `closed`, `week` and `drift`, active for the
  /// others; actions are offered.
  Alert(std::string id, Kind kind, std::string title, std::string body,
        std::optional<std::string> tripID = std::nullopt);

  /// The notification thread of the kind: "rules", "trades", "week", "read" or "day".
  std::string group() const;
  /// The level an alert of this kind starts with.
  static Level levelOf(Kind kind);

  bool operator==(const Alert&) const = default;
};

/// The case name: "broke", "dayShape", ...
std::string_view rawValue(Alert::Kind kind);
/// The kind whose raw text matches exactly (no other spelling, no other case); none otherwise.
std::optional<Alert::Kind> alertKindFromRawValue(std::string_view text);

}  // namespace qx

/// The seven fields in order: the kind through its raw text, the trip id after a presence
/// flag.
template <>
struct std::hash<qx::Alert> {
  std::size_t operator()(const qx::Alert& alert) const noexcept;
};
