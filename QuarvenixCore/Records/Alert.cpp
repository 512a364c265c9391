/*
 * Derives an alert's level, group and raw text from its kind, reads a kind back from that text,
 * and hashes whole alerts. The constructor stores the level, while the group is worked out on each
 * call. A new kind needs a place in the kind table and in the raw text switch, or it will not read
 * back.
 */
#include "Records/Alert.h"

#include <array>
#include <functional>
#include <utility>

#include "Foundation/HashCombine.h"

namespace qx {

namespace {

using K = Alert::Kind;

// alertKindFromRawValue searches only this table, so a kind left out would still have a raw text
// but never be found by it.
constexpr std::array kAllKinds{K::broke, K::during, K::wait,  K::stop,   K::act,     K::clear,  K::dayShape, K::closed,
                               K::week,  K::reload, K::drift, K::autopsy, K::unwind, K::read,   K::digest};

}  // namespace

// The level is taken from the kind once, here; nothing in these functions works it out again if
// `kind` is changed later. Actions start switched on.
Alert::Alert(std::string id, Kind kind, std::string title, std::string body, std::optional<std::string> tripID)
    : id(std::move(id)),
      kind(kind),
      title(std::move(title)),
      body(std::move(body)),
      tripID(std::move(tripID)),
      level(levelOf(kind)),
      actions(true) {}

Alert::Level Alert::levelOf(Kind kind) {
  switch (kind) {
    case K::closed:
    case K::week:
    case K::drift: return Level::passive;
    // A kind not named above is active, including one added later.
    default: return Level::active;
  }
}

std::string Alert::group() const {
  switch (kind) {
    case K::broke:
    case K::act:
    case K::drift:
    case K::autopsy:
    case K::unwind: return "rules";
    case K::closed:
    case K::digest: return "trades";
    case K::week: return "week";
    case K::read: return "read";
    case K::during:
    case K::wait:
    case K::stop:
    case K::clear:
    case K::dayShape:
    case K::reload: return "day";
  }
  // Reached only by a value outside the named kinds; with no default in the switch, a compiler can
  // warn about a kind that was forgotten.
  return "day";
}

std::string_view rawValue(Alert::Kind kind) {
  switch (kind) {
    case K::broke: return "broke";
    case K::during: return "during";
    case K::wait: return "wait";
    case K::stop: return "stop";
    case K::act: return "act";
    case K::clear: return "clear";
    case K::dayShape: return "dayShape";
    case K::closed: return "closed";
    case K::week: return "week";
    case K::reload: return "reload";
    case K::drift: return "drift";
    case K::autopsy: return "autopsy";
    case K::unwind: return "unwind";
    case K::read: return "read";
    case K::digest: return "digest";
  }
  return "";
}

std::optional<Alert::Kind> alertKindFromRawValue(std::string_view text) {
  // The match is exact, so "week" is found while "Week" and an empty text give none.
  for (auto kind : kAllKinds)
    if (rawValue(kind) == text) return kind;
  return std::nullopt;
}

}  // namespace qx

std::size_t std::hash<qx::Alert>::operator()(const qx::Alert& alert) const noexcept {
  const std::hash<std::string> text;
  const std::hash<std::string_view> raw;
  std::size_t seed = 0;
  seed = qx::hashCombine(seed, text(alert.id));
  // Hashes the kind's text, so the enumerators' numeric order has no effect on this step.
  seed = qx::hashCombine(seed, raw(qx::rawValue(alert.kind)));
  seed = qx::hashCombine(seed, text(alert.title));
  seed = qx::hashCombine(seed, text(alert.body));
  // Mixed in before the text, so an absent trip and an empty trip id feed different input to the
  // hash.
  seed = qx::hashCombine(seed, std::hash<bool>{}(alert.tripID.has_value()));
  if (alert.tripID) seed = qx::hashCombine(seed, text(*alert.tripID));
  seed = qx::hashCombine(seed, static_cast<std::size_t>(alert.level));
  seed = qx::hashCombine(seed, std::hash<bool>{}(alert.actions));
  return seed;
}
