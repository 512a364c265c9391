#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Records/GateEvent.h"
#include "Records/Look.h"
#include "Records/NotificationCommand.h"
#include "Records/Pulse.h"

namespace qx {

/// One thing a satellite (widget, intents, browser front ends, native-messaging host) tells
/// the application, as one JSON file in the "inbox" folder of the group folder: written by
/// `post`, read and removed by the application's `drain`. After posting, the poster sends
/// the notice `posted` (DarwinNotice::post); posting does not.
struct InboxEvent {
  /// A tag for one round trip (trip id "<network>:<token>:<open time>").
  struct Tag {
    std::string trip;
    std::string tag;
    bool operator==(const Tag&) const = default;
  };
  struct StopForToday {
    bool operator==(const StopForToday&) const = default;
  };
  /// The trader went on to a blocked trading site.
  struct Continued {
    std::string site;
    bool operator==(const Continued&) const = default;
  };
  struct Looked {
    Look look;
    bool operator==(const Looked&) const = default;
  };
  struct Gated {
    GateEvent event;
    bool operator==(const Gated&) const = default;
  };
  struct Pulses {
    std::vector<Pulse> pulses;
    bool operator==(const Pulses&) const = default;
  };
  /// A token to put in focus, and whether the trader holds it.
  struct Focus {
    AssetID asset;
    bool held{};
    bool operator==(const Focus&) const = default;
  };
  /// A Focus mode of the desktop began (true) or ended (false) stopping trading.
  struct FocusStop {
    bool on{};
    bool operator==(const FocusStop&) const = default;
  };
  /// The cases in their fixed order; their keys in the file are "tag", "stopForToday",
  /// "continued", "looked", "gated", "pulses", "focus" and "focusStop".
  using Kind = std::variant<Tag, StopForToday, Continued, Looked, Gated, Pulses, Focus, FocusStop>;

  Kind kind{StopForToday{}};
  /// When it happened, as the poster says; the application applies events in this order.
  Date at{};

  /// The inbox folder's name inside the group folder.
  static constexpr std::string_view folder = "inbox";
  /// The notice a poster sends after writing an event.
  static constexpr std::string_view posted = "app.quarvenix.inbox";
  /// The largest event file a drain reads; a bigger one is removed unread.
  static constexpr std::size_t readLimit = std::size_t{1} << 20;
  /// The most event files the inbox holds; a post past them is refused, so that a page or
  /// program posting without end cannot fill the disk with events nobody drains.
  static constexpr std::size_t countLimit = 1000;
  /// The file beside the events in which posters count the events they could not leave in
  /// the inbox (it was full, or the write failed), so the application can tell the trader
  /// at its next drain; its name does not end in ".json".
  static constexpr std::string_view droppedFile = "dropped";

  /// Writes the event into `<group>/inbox/<UUID>.json`, creating the folders readable by
  /// the user alone (0700). The bytes go to a temporary name in the inbox (that does not end
  /// in ".json") and are then renamed, so a drain never sees part of an event. Throws
  /// FileError when the folder cannot be made, is a link or may be written by others
  /// (OwnFolder), the file cannot be written or the inbox already holds `countLimit` events
  /// (the last two counted in `droppedFile`), EncodingError when the event has no JSON form
  /// (a number that is not finite).
  void post(const std::filesystem::path& group) const;

  /// Reads every "*.json" entry of `<group>/inbox` (the extension exactly, lower case) and
  /// removes it, whether it decoded or not; other entries stay untouched. Entries are read
  /// only as regular files of at most `readLimit` bytes, never through a symbolic link (a
  /// link is removed unread). Gives the decoded events earliest first (equal times in no
  /// set order). Never throws; a missing inbox gives nothing and is not created, and a
  /// symbolic link in the inbox's place is not drained.
  static std::vector<InboxEvent> drain(const std::filesystem::path& group);

  /// What a drain found beside the events.
  struct Drained {
    std::vector<InboxEvent> events{};
    /// The events posters counted as not left in the inbox since the last drain.
    std::int64_t dropped = 0;
    /// The event files that were removed unread as not the user's own: another user's
    /// file, or a link in a file's place.
    std::int64_t refused = 0;
  };
  /// `drain`, with what it found beside the events; the count of dropped events is taken
  /// (its file removed) by the same drain.
  static Drained drainAll(const std::filesystem::path& group);

  /// The command the event stands for: a tag command with the one tag, or stop for today;
  /// none for every other kind.
  std::optional<NotificationCommand> command() const;

  /// The file's text: {"kind":{<case>:{...}},"at":<seconds since 1970>}, no white space;
  /// every date inside, those of nested records too, counts seconds since 1970. Throws
  /// EncodingError.
  std::string encoded() const;
  /// Reads a file's text strictly: "kind" and "at" required (other keys ignored); "kind"
  /// holds exactly one case key (keys that are none are ignored) whose value is an object
  /// with that case's values; nested records by their own rules. None otherwise.
  static std::optional<InboxEvent> decoded(std::string_view text);

  bool operator==(const InboxEvent&) const = default;
};

}  // namespace qx
