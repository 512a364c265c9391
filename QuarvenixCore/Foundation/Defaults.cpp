#include "Foundation/Defaults.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Foundation/AppLog.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Base64.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/StoreFile.h"

namespace qx {
namespace {

using Json = nlohmann::json;

Json encode(const Defaults::Value& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) return {{"bool", v}};
        else if constexpr (std::is_same_v<T, std::int64_t>) return {{"int", v}};
        else if constexpr (std::is_same_v<T, double>) return {{"double", v}};
        else if constexpr (std::is_same_v<T, std::string>) return {{"string", v}};
        else if constexpr (std::is_same_v<T, Defaults::Bytes>) return {{"bytes", base64Encode(v)}};
        else if constexpr (std::is_same_v<T, Defaults::Time>) return {{"date", v.date}};
        else if constexpr (std::is_same_v<T, std::vector<std::string>>) return {{"strings", v}};
        else return {{"map", v}};
      },
      value);
}

/// The payload of an entry of kind `kind`, or null when the entry is of another shape.
const Json* payload(const Json* entry, const char* kind) {
  if (entry == nullptr || !entry->is_object() || entry->size() != 1) return nullptr;
  auto found = entry->find(kind);
  return found == entry->end() ? nullptr : &*found;
}

bool isFinite(const Defaults::Value& value) {
  if (auto* number = std::get_if<double>(&value)) return std::isfinite(*number);
  if (auto* time = std::get_if<Defaults::Time>(&value)) return std::isfinite(time->date);
  return true;
}

}  // namespace

struct Defaults::State {
  std::optional<std::filesystem::path> folder;
  Json entries = Json::object();
  ProblemSink problems;
  /// False when the file on disk holds something the domain could not keep and could not
  /// set aside: it is then never written over.
  bool writable = true;

  const Json* entry(std::string_view key) const {
    auto found = entries.find(key);
    return found == entries.end() ? nullptr : &*found;
  }
};

Defaults::Defaults() : state_(std::make_unique<State>()) {}

Defaults::Defaults(std::filesystem::path folder, ProblemSink problems) : state_(std::make_unique<State>()) {
  state_->folder = std::move(folder);
  state_->problems = std::move(problems);
  load();
}

void Defaults::load() {
  const auto path = *state_->folder / kFileName;
  // Moves the file out of the way of the first write; without that, nothing is written.
  auto setAside = [&](const std::string& what) {
    try {
      auto aside = AtomicFile::setAside(path);
      report(what + "; the settings start from their defaults and the old file was kept as " + aside.filename().string() + ".");
    } catch (const FileError&) {
      state_->writable = false;
      report(what + " and could not be set aside; it is left as it is, and changes to the settings hold only until the application quits.");
    }
  };
  std::optional<std::string> contents;
  try {
    contents = AtomicFile::read(path, readLimit);
  } catch (const FileError&) {
    return setAside("The settings file could not be read");
  }
  if (!contents) return;
  std::size_t tooDeep = 0;
  auto parsed = json_coding::parseBounded(*contents, &tooDeep);
  if (!parsed || !parsed->is_object()) return setAside("The settings file is not readable JSON");
  state_->entries = std::move(*parsed);
  if (tooDeep == 0) return;
  try {
    auto copy = AtomicFile::keepCopy(path, *contents);
    report("The settings file held entries nested too deeply to keep; they were left out and the old file was kept as " +
           copy.filename().string() + ".");
  } catch (const FileError&) {
    state_->writable = false;
    report("The settings file held entries nested too deeply to keep, and no copy of it could be kept; it is left as it is, and changes to the settings hold only until the application quits.");
  }
}

Defaults::~Defaults() = default;

std::optional<std::filesystem::path> Defaults::standardFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    std::filesystem::path path(config);
    if (path.is_absolute()) return path / "Quarvenix";
  }
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config" / "Quarvenix";
  return std::nullopt;
}

void Defaults::setProblemSink(ProblemSink problems) {
  std::lock_guard lock(mutex_);
  state_->problems = std::move(problems);
}

void Defaults::report(const std::string& message) const {
  // Without a sink the system log hears it: a settings file set aside must never go unsaid.
  if (state_->problems) state_->problems(message);
  else AppLog::logger("settings").error(message);
}

std::optional<bool> Defaults::boolean(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "bool");
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::int64_t> Defaults::integer(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "int");
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return value->get<std::int64_t>();
}

std::optional<double> Defaults::real(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "double");
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::string> Defaults::text(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "string");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<Defaults::Bytes> Defaults::bytes(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "bytes");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return base64Decode(value->get_ref<const std::string&>());
}

std::optional<Date> Defaults::date(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "date");
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::vector<std::string>> Defaults::texts(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "strings");
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& element : *value) {
    if (!element.is_string()) return std::nullopt;
    out.push_back(element.get<std::string>());
  }
  return out;
}

std::optional<Defaults::TextMap> Defaults::textMap(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "map");
  if (value == nullptr || !value->is_object()) return std::nullopt;
  TextMap out;
  for (const auto& [name, element] : value->items()) {
    if (!element.is_string()) return std::nullopt;
    out.emplace(name, element.get<std::string>());
  }
  return out;
}

bool Defaults::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return state_->entry(key) != nullptr;
}

void Defaults::set(std::string_view key, const Value& value) {
  if (!isFinite(value)) throw std::invalid_argument("A number that is not finite cannot be stored in the settings.");
  std::lock_guard lock(mutex_);
  state_->entries[std::string(key)] = encode(value);
  persistLocked();
}

void Defaults::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto found = state_->entries.find(key);
  if (found == state_->entries.end()) return;
  state_->entries.erase(found);
  persistLocked();
}

void Defaults::setRaw(std::string_view key, std::string_view entryJSON) {
  // Read as the file's own entries are, so that what is set stays what a reopen reads.
  std::size_t tooDeep = 0;
  auto wrapped = json_coding::parseBounded("[" + std::string(entryJSON) + "]", &tooDeep);
  if (!wrapped || wrapped->size() != 1 || tooDeep > 0)
    throw std::invalid_argument("A settings entry must be one JSON value of bounded depth.");
  std::lock_guard lock(mutex_);
  state_->entries[std::string(key)] = std::move((*wrapped)[0]);
  persistLocked();
}

std::optional<std::filesystem::path> Defaults::file() const {
  if (!state_->folder) return std::nullopt;
  return *state_->folder / kFileName;
}

void Defaults::persistLocked() {
  if (!state_->folder || !state_->writable) return;
  const auto file = *state_->folder / kFileName;
  try {
    AtomicFile::write(file, json_coding::compactText(state_->entries));
  } catch (const FileError&) {
    // The value stays in memory; the next change writes the whole file again. Reported
    // once while the writes keep failing.
    if (WriteFailures::first(file))
      report("The settings file could not be written; the change holds until the application quits.");
    return;
  }
  WriteFailures::cleared(file);
}

}  // namespace qx
