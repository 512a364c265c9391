#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Date.h"

namespace qx {

/// The application's settings domain: one value per key, each of a fixed kind, kept in the
/// file "settings.json" of the folder the caller names ($XDG_CONFIG_HOME/Quarvenix/ in the
/// program, a temp folder in tests), or in memory only when built without a folder.
///
/// Every change is written through at once, the whole file atomically (mode 0600). The
/// file is one JSON object; each key holds an object with one member naming the kind:
///   {"menuBar":{"bool":true},"overrideBudget":{"int":2},"accountSize":{"double":5000.0},
///    "stopShortcut":{"string":"Stop"},"rulesBookmark":{"bytes":"<base64>"},
///    "weekClosed":{"date":1714564800.0},"readyNoted":{"strings":["a"]},
///    "leftOut":{"map":{"ethereum:0x..":"PEPE"}}}
/// Dates in this file count seconds since 1970. Entries of a shape this version does not
/// know are kept as they are and read as "another kind".
///
/// The trader's file is never lost to a write: a file that cannot be read (an I/O error, no
/// permission, a folder or pipe in its place, past `readLimit`) or does not parse is moved
/// aside as "settings.json.unreadable" (AtomicFile::setAside) and the domain starts empty;
/// an entry nested past json_coding::maxDepth is left out and a copy of the whole file is
/// kept aside first. When the file cannot be set aside it is left as it is and nothing is
/// written for the life of the domain. Each case is told to the notice sink. A settings
/// file that is a symbolic link stays one. Safe to call from any thread.
///
/// More than one domain may work on one file, in this process or in others (two copies of
/// the program): each write reads what the file holds now under the store lock
/// (StoreLock, "settings.json.lock") and puts on it only what this domain changed since it
/// last wrote, so no writer loses another's changes. A key that only this domain changed
/// takes its value whole; a key that both changed is merged inside when it holds a table or
/// a list (a text map, a text list, or a text holding a JSON object or array): the members
/// and elements this domain added, changed or removed are applied to the other's. Otherwise
/// the later write wins. A write that fails keeps every change in memory, and the next
/// change writes them all again.
class Defaults {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using TextMap = std::map<std::string, std::string>;
  /// A date, kept apart from a plain double so the two kinds stay distinct.
  struct Time {
    Date date{};
    bool operator==(const Time&) const = default;
  };
  using Value = std::variant<bool, std::int64_t, double, std::string, Bytes, Time, std::vector<std::string>, TextMap>;
  /// What the domain tells its owner about its file: a problem, or that writes go through
  /// again after failing. `message` is a sentence without values; `keptAs` is where a file
  /// that could not be read was kept.
  struct Notice {
    enum class Kind {
      setAside,      ///< the file could not be read; it was moved to `keptAs`, the domain starts empty
      leftAsIs,      ///< the file could not be read nor moved aside; nothing is written over it
      partlyRead,    ///< entries nested too deeply were left out; a copy of the file is `keptAs`
      notWritten,    ///< a write failed; told once until a write goes through
      writtenAgain,  ///< a write went through after failing: every change held is saved
    };
    Kind kind{};
    std::string message{};
    std::optional<std::filesystem::path> keptAs{};
  };
  /// Told of every notice, on the thread that caused it. Without one the system log is told
  /// of each problem, and the notices are held until a sink is set, which then hears them.
  using ProblemSink = std::function<void(const Notice& notice)>;

  static constexpr std::string_view kFileName = "settings.json";
  /// A settings file is a few hundred kilobytes at most; one past this is not read.
  static constexpr std::size_t readLimit = std::size_t{32} << 20;

  /// In memory only.
  Defaults();
  /// Over `folder`/settings.json, read now.
  explicit Defaults(std::filesystem::path folder, ProblemSink problems = {});
  ~Defaults();
  Defaults(const Defaults&) = delete;
  Defaults& operator=(const Defaults&) = delete;

  /// $XDG_CONFIG_HOME/Quarvenix, or ~/.config/Quarvenix when the variable is unset or not
  /// an absolute path; none without a home folder.
  static std::optional<std::filesystem::path> standardFolder();

  void setProblemSink(ProblemSink problems);

  /// The value of `key` when it holds that kind; none when missing or of another kind.
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> real(std::string_view key) const;
  std::optional<std::string> text(std::string_view key) const;
  std::optional<Bytes> bytes(std::string_view key) const;
  std::optional<Date> date(std::string_view key) const;
  std::optional<std::vector<std::string>> texts(std::string_view key) const;
  /// The map when every value in it is a text.
  std::optional<TextMap> textMap(std::string_view key) const;
  bool contains(std::string_view key) const;

  /// Stores `value` under `key` and writes the file. A double or date that is not finite
  /// has no form in the file: it is refused with std::invalid_argument and nothing changes.
  void set(std::string_view key, const Value& value);
  void remove(std::string_view key);
  /// Stores an entry in the file's own form, as a newer version or a hand edit might have
  /// left it (test fixtures use this to put a key of an unexpected kind in place). Throws
  /// std::invalid_argument for text that is not one JSON value or nests too deep to keep.
  void setRaw(std::string_view key, std::string_view entryJSON);

  /// The file, or none in memory.
  std::optional<std::filesystem::path> file() const;

  /// The keys changed here that no write has saved yet (a write failed, or the file is left
  /// as it is), sorted; they are lost when the program ends. Empty in memory.
  std::vector<std::string> unsavedKeys() const;
  /// Tries to write the changes held now; whether none is left unsaved.
  bool saveAgain();

 private:
  struct State;
  void load();
  void persistLocked();
  void report(Notice notice) const;

  mutable std::mutex mutex_;
  std::unique_ptr<State> state_;
};

}  // namespace qx
