/*
 * Keeps a capped list of redacted problem messages in one JSON file that several processes may
 * rewrite. A record takes the process-wide mutex, then the file lock, then reads, appends, trims
 * and rewrites the whole list; reading and clearing take both locks in the same order. Decoding
 * drops bad entries one at a time and turns them into a damage phrase, which makes a record move
 * the old file aside before writing.
 */
#include "Foundation/ProblemLog.h"

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <nlohmann/json.hpp>

#include "Foundation/AppLog.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/FileLock.h"
#include "Foundation/Folders.h"
#include "Foundation/Redaction.h"

namespace qx {
namespace {

// The file lock keeps processes apart; this keeps the threads of one process apart also
// where the lock file cannot be made.
std::mutex& fileMutex() {
  // One mutex serves every ProblemLog, whatever its file. It is not recursive, so a method holding
  // it must not call another that locks it.
  static std::mutex m;
  return m;
}

std::filesystem::path lockFile(const std::filesystem::path& file) {
  // A separate file carries the lock because the problem file itself may be moved aside or deleted
  // while the lock is held.
  auto lock = file;
  lock += ".lock";
  return lock;
}

nlohmann::ordered_json atValue(Date at) {
  double seconds = referenceSecondsFromDate(at);
  // Whole seconds are written without a fraction, as the platform coder writes them.
  if (std::fabs(seconds) < 9007199254740992.0 && seconds == std::trunc(seconds))
    return static_cast<std::int64_t>(seconds);
  return seconds;
}

/// The stored entries, and why the file cannot be kept as it is (none when it can).
struct Stored {
  std::vector<ProblemLog::Entry> entries;
  // Worded to follow "Problem file " in the log line.
  std::optional<std::string> damage;
};

Stored readStored(const std::filesystem::path& file) {
  std::optional<std::string> text;
  try {
    text = AtomicFile::read(file);
  } catch (const FileError& error) {
    return {{}, std::string("cannot be read (") + error.what() + ")"};
  }
  // A missing file is an empty list, not damage.
  if (!text) return {};
  auto decoded = decodeProblemEntries(*text);
  Stored stored{std::move(decoded.entries), std::nullopt};
  if (!decoded.isList) {
    stored.damage = "is no list of problems";
  } else if (decoded.undecodable > 0) {
    stored.damage = "holds " + std::to_string(decoded.undecodable) + (decoded.undecodable == 1 ? " entry" : " entries") +
                    " that cannot be read";
  }
  return stored;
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
    // JSON has no NaN or infinity: dump would write null, which from_json refuses on the next
    // read.
    if (!std::isfinite(entry.at)) throw std::invalid_argument("problem entry time is not finite");
    nlohmann::ordered_json object;
    object["at"] = atValue(entry.at);
    object["area"] = entry.area;
    object["message"] = entry.message;
    array.push_back(std::move(object));
  }
  // Bytes that are not valid UTF-8 are replaced; the default handler would throw and lose the
  // write.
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

DecodedProblems decodeProblemEntries(std::string_view text) {
  DecodedProblems out;
  // With exceptions off, bad syntax gives a discarded value, which is no array, so isList stays
  // false.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_array()) return out;
  out.isList = true;
  out.entries.reserve(json.size());
  for (const auto& item : json) {
    try {
      out.entries.push_back(item.get<ProblemLog::Entry>());
    } catch (const std::exception&) {
      ++out.undecodable;
    }
  }
  return out;
}

std::optional<std::filesystem::path> ProblemLog::defaultLocation() { return Folders::dataFile("problems.json"); }

void ProblemLog::record(std::string_view area, std::string_view message, Date at) const {
  if (!url_) return;
  std::lock_guard lock(fileMutex());
  // The lock file lies in this folder, so the folder must exist first.
  std::error_code ignored;
  std::filesystem::create_directories(url_->parent_path(), ignored);
  FileLock fileLock(lockFile(*url_));
  Stored stored = readStored(*url_);
  std::string redacted = Redact::text(message);
  log_->write(LogLevel::error, AppLog::subsystem(), area, redacted);
  // Only the newest entry is compared, in redacted form as stored: A, A keeps the first with its
  // time, while A, B, A keeps three. A repeat leaves the file untouched.
  if (!stored.entries.empty() && stored.entries.back().area == area && stored.entries.back().message == redacted) return;
  auto& list = stored.entries;
  list.push_back(Entry{at, std::string(area), std::move(redacted)});
  // With 101 entries the oldest one goes.
  if (list.size() > limit) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(limit));
  auto report = AppLog::logger("problem log", *log_);
  if (stored.damage) {
    // What could not be read is kept, never written over.
    std::filesystem::path aside;
    try {
      aside = AtomicFile::setAside(*url_);
    } catch (const std::exception&) {
      report.error("Problem file " + *stored.damage + " and could not be set aside; not written.");
      return;
    }
    report.error("Problem file " + *stored.damage + "; set aside as " + aside.filename().string() + ".");
  }
  try {
    AtomicFile::write(*url_, encodeProblemEntries(list));
  } catch (const std::exception& error) {
    report.error(std::string("Problem file not written: ") + error.what());
  }
}

std::vector<ProblemLog::Entry> ProblemLog::entries() const {
  if (!url_) return {};
  std::lock_guard lock(fileMutex());
  // Waits out a record that is setting a damaged file aside.
  FileLock fileLock(lockFile(*url_));
  return readStored(*url_).entries;
}

void ProblemLog::clear() const {
  if (!url_) return;
  std::lock_guard lock(fileMutex());
  FileLock fileLock(lockFile(*url_));
  std::error_code ignored;
  // The lock file stays: with it deleted, another process could lock a new one while the old is
  // still held.
  std::filesystem::remove(*url_, ignored);
}

}  // namespace qx
