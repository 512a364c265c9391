#include "Foundation/ProblemLog.h"

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <nlohmann/json.hpp>

#include "Foundation/AppLog.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Folders.h"
#include "Foundation/Redaction.h"

namespace qx {
namespace {

// Each record reads and rewrites the whole file; one lock keeps two threads (or two log
// values of one file) from losing each other's entries.
std::mutex& fileMutex() {
  static std::mutex m;
  return m;
}

nlohmann::ordered_json atValue(Date at) {
  double seconds = referenceSecondsFromDate(at);
  // Whole seconds are written without a fraction, as the platform coder writes them.
  if (std::fabs(seconds) < 9007199254740992.0 && seconds == std::trunc(seconds))
    return static_cast<std::int64_t>(seconds);
  return seconds;
}

}  // namespace

void to_json(nlohmann::json& json, const ProblemLog::Entry& entry) {
  json = nlohmann::json{{"at", referenceSecondsFromDate(entry.at)}, {"area", entry.area}, {"message", entry.message}};
}

void from_json(const nlohmann::json& json, ProblemLog::Entry& entry) {
  const auto& at = json.at("at");
  if (!at.is_number()) throw std::invalid_argument("\"at\" is not a number");
  entry.at = dateFromReferenceSeconds(at.get<double>());
  entry.area = json.at("area").get<std::string>();
  entry.message = json.at("message").get<std::string>();
}

std::string encodeProblemEntries(const std::vector<ProblemLog::Entry>& entries) {
  auto array = nlohmann::ordered_json::array();
  for (const auto& entry : entries) {
    if (!std::isfinite(entry.at)) throw std::invalid_argument("problem entry time is not finite");
    nlohmann::ordered_json object;
    object["at"] = atValue(entry.at);
    object["area"] = entry.area;
    object["message"] = entry.message;
    array.push_back(std::move(object));
  }
  std::string compact = array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // "/" only occurs inside strings in this output, so escaping every one is exact.
  std::string out;
  out.reserve(compact.size() + 16);
  for (char c : compact) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

std::optional<std::vector<ProblemLog::Entry>> decodeProblemEntries(std::string_view text) {
  try {
    auto json = nlohmann::json::parse(text);
    if (!json.is_array()) return std::nullopt;
    std::vector<ProblemLog::Entry> out;
    out.reserve(json.size());
    for (const auto& item : json) out.push_back(item.get<ProblemLog::Entry>());
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::filesystem::path> ProblemLog::defaultLocation() {
  try {
    return Folders::data() / "problems.json";
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

void ProblemLog::record(std::string_view area, std::string_view message, Date at) const {
  if (!url_) return;
  std::lock_guard lock(fileMutex());
  std::vector<Entry> list;
  try {
    if (auto text = AtomicFile::read(*url_)) list = decodeProblemEntries(*text).value_or(std::vector<Entry>{});
  } catch (const FileError&) {
    // Read as empty: the problem itself still reaches the log and a fresh file.
  }
  std::string redacted = Redact::text(message);
  log_->write(LogLevel::error, AppLog::subsystem(), area, redacted);
  if (!list.empty() && list.back().area == area && list.back().message == redacted) return;
  list.push_back(Entry{at, std::string(area), std::move(redacted)});
  if (list.size() > limit) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(limit));
  try {
    AtomicFile::write(*url_, encodeProblemEntries(list));
  } catch (const std::exception& error) {
    AppLog::logger("problem log", *log_).error(std::string("Problem file not written: ") + error.what());
  }
}

std::vector<ProblemLog::Entry> ProblemLog::entries() const {
  if (!url_) return {};
  std::lock_guard lock(fileMutex());
  try {
    if (auto text = AtomicFile::read(*url_)) return decodeProblemEntries(*text).value_or(std::vector<Entry>{});
  } catch (const FileError&) {
  }
  return {};
}

void ProblemLog::clear() const {
  if (!url_) return;
  std::lock_guard lock(fileMutex());
  std::error_code ignored;
  std::filesystem::remove(*url_, ignored);
}

}  // namespace qx
