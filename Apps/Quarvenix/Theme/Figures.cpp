/*
 * Turns drawn quantities into canonical text and gathers them in one process-wide recorder, which
 * is off, in catalogue mode or in live mode. The typed entry points format a value and hand it to
 * one internal function that files it by mode, and the report code groups the entries by key and
 * world. In catalogue mode the surface must be named after the start and before figures are drawn,
 * because starting clears the name and unnamed figures are dropped.
 */
#include "Theme/Figures.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace qx::app::Figures {

namespace Key {

namespace {
std::string join(std::string_view what, std::string_view of) {
  std::string key(what);
  key += ' ';
  key += of;
  return key;
}
}  // namespace

std::string dayClosed(std::string_view day) { return join("trades sold on", day); }
std::string dayClosedResult(std::string_view day) { return join("result of the trades sold on", day); }
std::string dayOpened(std::string_view day) { return join("closed trades bought on", day); }
std::string dayOpenedResult(std::string_view day) { return join("result of the closed trades bought on", day); }
std::string closedTrades() { return "closed trades"; }
std::string countedTrades() { return "closed trades counted in the results"; }
std::string notCountedTrades() { return "closed trades not counted in the results"; }
std::string closedResult() { return "result of the closed trades"; }
std::string rulesKeep() { return "what the rules on keep"; }
std::string rulesOn() { return "rules on"; }
std::string habitCost(std::string_view insight) { return join("cost of the habit", insight); }
std::string costliestHabits(std::size_t count) {
  return "cost of the " + std::to_string(count) + " costliest habits";
}
// The trailing space is part of the prefix: the full key appends the symbol straight to it, so a
// world listing this text matches the age of every position.
std::string positionAges() { return "time of the buy of the open position in "; }
std::string positionAge(std::string_view symbol, std::string_view network) {
  std::string key = positionAges();
  key += symbol;
  key += " on ";
  key += network;
  return key;
}
std::string lastRead() { return "time of the last read"; }
std::string followedRules() { return "followed rules"; }
std::string followedSetting(std::string_view rule) { return join("setting of the followed rule", rule); }
std::string taggedTrades(std::string_view tag) { return join("trades tagged", tag); }
std::string followedKeeps(std::string_view rule) { return join("what the followed rule keeps:", rule); }

}  // namespace Key

namespace {

enum class Mode { off, catalogue, live };

// The mutex guards everything here but the mode, which is atomic so that a call can find recording
// off without locking.
struct Recorder {
  std::atomic<Mode> mode{Mode::off};
  std::mutex mutex;
  // The catalogue: every figure with its surface, each once.
  std::set<std::tuple<std::string, std::string, std::string, std::string>> kept;
  std::string where;
  World world;
  // Live: each widget's last value of each key, and what the widget is called.
  std::map<const QWidget*, std::map<std::string, std::string>> latest;
  // Entries stay when the latest values are cleared, so a widget that draws again does not get a
  // second destroyed handler.
  std::map<const QWidget*, QPointer<const QWidget>> owners;
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

std::string whereOf(const QWidget& widget) {
  std::string name = widget.metaObject()->className();
  if (!widget.objectName().isEmpty()) name += " " + widget.objectName().toStdString();
  return name;
}

// Catalogue mode ignores the widget and files under the named surface; live mode ignores the
// surface and drops a figure that has no widget.
void keep(const QWidget* shownIn, const std::string& key, std::string value) {
  Recorder& r = recorder();
  const Mode mode = r.mode.load(std::memory_order_relaxed);
  if (mode == Mode::off) return;
  const std::lock_guard lock(r.mutex);
  if (mode == Mode::catalogue) {
    if (r.where.empty()) return;
    // A world without keys claims every figure; otherwise the key must begin with one of its
    // texts. If world "demo" lists "rules on", that key is filed under "demo", while "closed
    // trades" gets the empty world name and is compared with the run's own figures.
    const bool made = r.world.keys.empty() || std::any_of(r.world.keys.begin(), r.world.keys.end(),
                                                          [&key](const std::string& start) { return key.starts_with(start); });
    // The set absorbs an exact repeat, so a surface that repaints the same value adds nothing,
    // while a changed value adds a second entry.
    r.kept.emplace(made ? r.world.name : std::string(), key, std::move(value), r.where);
    return;
  }
  if (!shownIn) return;
  if (!r.owners.contains(shownIn)) {
    r.owners.emplace(shownIn, QPointer<const QWidget>(shownIn));
    // Gone with the widget: what it showed is no longer on screen.
    QObject::connect(shownIn, &QObject::destroyed, [shownIn] {
      Recorder& r = recorder();
      const std::lock_guard lock(r.mutex);
      // The address serves only as a map key, since the widget is already being destroyed.
      // Removing both entries lets a later widget at the same address register afresh.
      r.latest.erase(shownIn);
      r.owners.erase(shownIn);
    });
  }
  r.latest[shownIn][key] = std::move(value);
}

}  // namespace

bool recording() { return recorder().mode.load(std::memory_order_relaxed) != Mode::off; }

std::string usdValue(double value) {
  if (!std::isfinite(value)) return "not a number";
  // Rounding to whole cents first catches negative zero: -0.004 becomes -0 cents, which equals 0
  // and prints as "0.00", not "-0.00".
  const double cents = std::round(value * 100);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.2f", cents == 0 ? 0.0 : cents / 100);
  return buffer;
}

// Sorting and dropping duplicates makes the text independent of the order drawn: "b", "a", "b"
// gives "a, b", and no names give "none".
std::string list(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined.empty() ? "none" : joined;
}

std::string timeValue(Date value) {
  if (!std::isfinite(value)) return "not a time";
  // Floors rather than truncates, so times before 1970 also go back to the start of their minute:
  // 119 gives 60 and -1 gives -60.
  const std::time_t minute = static_cast<std::time_t>(std::floor(value / 60) * 60);
  std::tm parts{};
  gmtime_r(&minute, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%MZ", &parts);
  return buffer;
}

void count(const QWidget* shownIn, const std::string& key, long long value) {
  if (recording()) keep(shownIn, key, std::to_string(value));
}

void usd(const QWidget* shownIn, const std::string& key, double value) {
  if (recording()) keep(shownIn, key, usdValue(value));
}

void time(const QWidget* shownIn, const std::string& key, Date value) {
  if (recording()) keep(shownIn, key, timeValue(value));
}

void text(const QWidget* shownIn, const std::string& key, std::string value) {
  if (recording()) keep(shownIn, key, std::move(value));
}

void held(const QWidget* shownIn, const RoundTrip& trip, Date now, double seconds) {
  if (!recording() || !std::isfinite(seconds)) return;
  // Clock and age advance together, so the difference stands still: 1000 with 400 seconds held and
  // 1060 with 460 both give 600, kept as "1970-01-01 00:10Z".
  keep(shownIn, Key::positionAge(trip.symbol, trip.asset.network.name()), timeValue(now - seconds));
}

void forget(const QWidget* shownIn) {
  Recorder& r = recorder();
  if (r.mode.load(std::memory_order_relaxed) != Mode::live || !shownIn) return;
  const std::lock_guard lock(r.mutex);
  r.latest.erase(shownIn);
}

void startRecording() {
  Recorder& r = recorder();
  const std::lock_guard lock(r.mutex);
  r.kept.clear();
  r.where.clear();
  r.world = {};
  r.mode.store(Mode::catalogue, std::memory_order_relaxed);
}

void drawing(std::string where, World world) {
  Recorder& r = recorder();
  const std::lock_guard lock(r.mutex);
  r.where = std::move(where);
  r.world = std::move(world);
}

std::vector<Seen> stopRecording() {
  Recorder& r = recorder();
  const std::lock_guard lock(r.mutex);
  r.mode.store(Mode::off, std::memory_order_relaxed);
  std::vector<Seen> seen;
  // Entries come out ordered by world, key, value and surface, and the exchange leaves the set
  // empty.
  for (auto& [world, key, value, where] : std::exchange(r.kept, {})) seen.push_back({key, value, where, world});
  return seen;
}

void startLiveRecording() {
  Recorder& r = recorder();
  const std::lock_guard lock(r.mutex);
  r.latest.clear();
  r.mode.store(Mode::live, std::memory_order_relaxed);
}

std::vector<Seen> shown() {
  Recorder& r = recorder();
  const std::lock_guard lock(r.mutex);
  std::vector<Seen> seen;
  for (const auto& [widget, values] : r.latest) {
    const auto owner = r.owners.find(widget);
    // A hidden widget is skipped but keeps its values, so it is listed again once visible.
    if (owner == r.owners.end() || owner->second.isNull() || !owner->second->isVisible()) continue;
    const std::string where = whereOf(*owner->second);
    for (const auto& [key, value] : values) seen.push_back({key, value, where});
  }
  return seen;
}

void stopLiveRecording() {
  Recorder& r = recorder();
  const std::lock_guard lock(r.mutex);
  r.mode.store(Mode::off, std::memory_order_relaxed);
  r.latest.clear();
}

std::vector<std::string> report(const std::vector<Seen>& seen) {
  // key and world → value → where, in order.
  std::map<std::pair<std::string, std::string>, std::map<std::string, std::set<std::string>>> byKey;
  for (const Seen& figure : seen) byKey[{figure.key, figure.world}][figure.value].insert(figure.where);
  std::vector<std::string> lines;
  for (const auto& [keyAndWorld, values] : byKey) {
    // The values are distinct, so two or more mean a disagreement: "rules on" drawn as 2 on A and
    // 3 on B gives "FAIL rules on: 2 (A) | 3 (B)". They sort as text, "10" before "9".
    std::string line = values.size() > 1 ? "FAIL " : "";
    line += keyAndWorld.first;
    if (!keyAndWorld.second.empty()) line += " [" + keyAndWorld.second + "]";
    line += ": ";
    bool first = true;
    for (const auto& [value, wheres] : values) {
      if (!first) line += " | ";
      first = false;
      line += value + " (";
      bool firstWhere = true;
      for (const std::string& where : wheres) {
        if (!firstWhere) line += ", ";
        firstWhere = false;
        line += where;
      }
      line += ")";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> conflicts(const std::vector<Seen>& seen) {
  std::vector<std::string> lines;
  for (std::string& line : report(seen))
    if (line.starts_with("FAIL ")) lines.push_back(std::move(line));
  return lines;
}

}  // namespace qx::app::Figures
