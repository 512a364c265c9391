/*
 * Turns a notification response into a command, and an alert into the category it is posted under.
 * parse compares the action with the fixed identifiers first and with the one-tag prefix last,
 * taking the trip and the offered tags from the user information. Input it cannot use ends in None
 * instead of an exception, which is why the helpers test JSON types before they read.
 */
#include "Records/NotificationCommand.h"

#include <charconv>
#include <cstddef>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Foundation/TextTrim.h"

namespace qx {

namespace {
namespace notification_commands {

/// The text under `key` of the user information; none when it is absent or no text, or
/// when the information is not an object.
std::optional<std::string> textAt(const nlohmann::json& userInfo, std::string_view key) {
  // Tested first because find on an array or a plain value gives end(), and the guard makes that
  // case explicit for both helpers.
  if (!userInfo.is_object()) return std::nullopt;
  const auto found = userInfo.find(key);
  if (found == userInfo.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

/// The list of texts under `key`; none when it is absent, no list, or holds anything but texts.
std::optional<std::vector<std::string>> textsAt(const nlohmann::json& userInfo, std::string_view key) {
  if (!userInfo.is_object()) return std::nullopt;
  const auto found = userInfo.find(key);
  if (found == userInfo.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(found->size());
  for (const auto& item : *found) {
    // One item of another type voids the whole list; skipping it would shift the later indexes,
    // and a one-tag action would pick the wrong tag.
    if (!item.is_string()) return std::nullopt;
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

/// `digits` as an index below `count`: plain decimal digits only (no sign, no space).
std::optional<std::size_t> indexBelow(std::string_view digits, std::size_t count) {
  if (digits.empty()) return std::nullopt;
  std::size_t index = 0;
  // from_chars takes no leading space or plus, and no minus for an unsigned type. It stops at the
  // first other character, so "1a" is caught by the end test, while a number too large for size_t
  // comes back as an error.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc{} || end != digits.data() + digits.size() || index >= count) return std::nullopt;
  return index;
}

NotificationCommand commandOf(NotificationCommand::Case value) { return NotificationCommand{std::move(value)}; }

}  // namespace notification_commands
}  // namespace

NotificationCommand NotificationCommand::parse(std::string_view action, const nlohmann::json& userInfo,
                                               const std::optional<std::string>& text) {
  using notification_commands::commandOf;
  using notification_commands::textAt;
  const std::string_view typed = text ? std::string_view(*text) : std::string_view();

  if (action == defaultAction) return commandOf(Open{});
  if (action == dismissAction) return commandOf(None{});
  if (action == stopAction) return commandOf(StopForToday{});
  if (action == reviewAction) return commandOf(StartReview{});
  if (action == noteAction) {
    const auto note = trimWhitespace(typed);
    const auto trip = textAt(userInfo, tripKey);
    // A note of nothing but whitespace, or one without a trip to attach it to, gives no command.
    if (note.empty() || !trip) return commandOf(None{});
    return commandOf(Note{*trip, std::string(note)});
  }
  if (action == typedAction) {
    const auto trip = textAt(userInfo, tripKey);
    if (!trip) return commandOf(None{});
    std::vector<std::string> tags;
    // Blank pieces are dropped: "late, ,big " gives the tags "late" and "big". Repeated tags are
    // kept as typed.
    for (const auto piece : splitPieces(typed, ','))
      if (const auto tag = trimWhitespace(piece); !tag.empty()) tags.emplace_back(tag);
    if (tags.empty()) return commandOf(None{});
    return commandOf(Tag{*trip, std::move(tags)});
  }
  // The dot in the prefix keeps "tags" from matching here. With three offered tags, "tag.1" gives
  // the second one, while "tag.3" and "tag." alone give None.
  if (action.starts_with(tagAction)) {
    const auto trip = textAt(userInfo, tripKey);
    const auto offered = notification_commands::textsAt(userInfo, tagsKey);
    if (!trip || !offered) return commandOf(None{});
    const auto index = notification_commands::indexBelow(action.substr(tagAction.size()), offered->size());
    if (!index) return commandOf(None{});
    return commandOf(Tag{*trip, {(*offered)[*index]}});
  }
  return commandOf(None{});
}

std::optional<std::string> NotificationCommand::category(const Alert& alert) {
  // The actions test comes before the kind, so an alert without actions gets no category even if
  // its kind has one.
  if (!alert.actions) return std::nullopt;
  switch (alert.kind) {
    case Alert::Kind::during:
    case Alert::Kind::dayShape: return std::string(dayCategory);
    case Alert::Kind::act: return std::string(positionCategory);
    case Alert::Kind::closed: return std::string(tradeCategory);
    case Alert::Kind::week: return std::string(weekCategory);
    default: return std::nullopt;
  }
}

}  // namespace qx
