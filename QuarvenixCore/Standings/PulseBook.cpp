#include "Standings/PulseBook.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/Backup.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/JsonLines.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/StoreFile.h"

namespace qx {
namespace {

constexpr std::string_view kPulseArea = "pulses";

void sortPulsesByTime(std::vector<Pulse>& pulses) {
  std::stable_sort(pulses.begin(), pulses.end(), [](const Pulse& a, const Pulse& b) { return a.at < b.at; });
}

/// Each pulse that has a JSON form as one line ending in a line feed.
std::string encodeLines(const std::vector<Pulse>& pulses) {
  std::string text;
  for (const Pulse& pulse : pulses) {
    try {
      text += json_coding::compactText(nlohmann::json(pulse));
      text += '\n';
    } catch (const std::exception&) {
      // A reading that is not a finite number has no place in the file; memory keeps it.
    }
  }
  return text;
}

std::string reasonOf(int error) { return std::strerror(error); }

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<std::filesystem::path> PulseBook::defaultURL() { return Folders::dataFile("pulse-v1.jsonl"); }

PulseBook::PulseBook(std::optional<std::filesystem::path> url, const ProblemLog* problems)
    : url_(std::move(url)), problems_(problems) {}

void PulseBook::problem(const std::string& message, Date at) const {
  if (problems_ != nullptr) problems_->record(kPulseArea, message, at);
}

void PulseBook::writeFailed(const std::string& message, Date at) const {
  if (WriteFailures::first(*url_)) problem(message, at);
}

std::vector<Pulse>& PulseBook::load() {
  if (loaded_) return *loaded_;
  loaded_.emplace();
  if (!url_) return *loaded_;
  std::optional<std::string> text;
  try {
    text = AtomicFile::read(*url_);
  } catch (const FileError& error) {
    // Only a missing file is an empty log: anything else may hold the trader's readings.
    unreadable_ = true;
    problem(std::string("The pulse log could not be read and is left as it is: ") + error.what(), nowDate());
    return *loaded_;
  }
  if (!text) return *loaded_;
  take(*text);
  return *loaded_;
}

void PulseBook::take(const std::string& text) {
  DateFormScope dates(DateForm::sinceReference);
  std::vector<Pulse> pulses;
  std::vector<std::string> undecodable;
  forEachJsonLine(text, [&](std::string_view line, std::optional<json_coding::Json> json) {
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;  // a blank line carries nothing
    try {
      if (json) {
        pulses.push_back(json->get<Pulse>());
        return;
      }
    } catch (const std::exception&) {
    }
    undecodable.emplace_back(line);
  });
  sortPulsesByTime(pulses);
  *loaded_ = std::move(pulses);
  undecodable_ = std::move(undecodable);
  fileSeen_ = true;
}

void PulseBook::rereadLocked() {
  std::optional<std::string> text;
  try {
    text = AtomicFile::read(*url_);
  } catch (const FileError& error) {
    unreadable_ = true;
    problem(std::string("The pulse log could not be read and is left as it is: ") + error.what(), nowDate());
    return;
  }
  if (!text) {
    // Removed by another book's deletion: the log goes too. Never written (its writes
    // failed so far): the log is all there is of the readings, and the next write keeps it.
    if (fileSeen_) {
      loaded_->clear();
      undecodable_.clear();
      fileSeen_ = false;
    }
    return;
  }
  take(*text);
}

void PulseBook::record(const std::vector<Pulse>& pulses, Date now) {
  std::vector<Pulse> fresh;
  for (const Pulse& pulse : pulses) {
    // Written so that a time that is not a number is never fresh.
    if (now - pulse.at < keep && pulse.at <= now + allowedAhead) fresh.push_back(pulse);
  }
  if (fresh.empty()) return;

  std::lock_guard lock(mutex_);
  std::vector<Pulse>& log = load();
  // Other books may write the file too: under its lock, what it holds now is the log this
  // record adds to, so that a rewrite never drops what another book appended.
  std::optional<StoreLock> fileLock;
  if (url_ && !unreadable_) {
    Folders::makePrivate(url_->parent_path());
    fileLock.emplace(*url_);
    rereadLocked();
  }
  log.insert(log.end(), fresh.begin(), fresh.end());
  sortPulsesByTime(log);
  const auto firstKept = std::find_if(log.begin(), log.end(), [now](const Pulse& pulse) { return now - pulse.at < keep; });
  const bool pruned = firstKept != log.begin();
  log.erase(log.begin(), firstKept);

  if (!url_ || unreadable_) return;
  Folders::makePrivate(url_->parent_path());
  std::error_code error;
  const bool exists = std::filesystem::exists(*url_, error);
  if (!pruned && exists) {
    append(fresh, now);
  } else {
    rewrite(now);
  }
}

void PulseBook::append(const std::vector<Pulse>& fresh, Date now) {
  std::string text;
  {
    DateFormScope dates(DateForm::sinceReference);
    text = encodeLines(fresh);
  }
  if (text.empty()) return;

  Descriptor file{::open(url_->c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.fd < 0) {
    writeFailed("The pulse log could not be opened to add readings: " + reasonOf(errno), now);
    return;
  }
  struct stat info {};
  if (::fstat(file.fd, &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      writeFailed("The pulse log is not a regular file; readings were not added to it.", now);
      return;
    }
    // Health readings are the trader's alone, also in a file an older version made.
    if ((info.st_mode & 077) != 0) ::fchmod(file.fd, info.st_mode & 0600);
    // A batch cut short by a crash leaves a line without its end; the new batch starts on
    // a line of its own, so that only the torn line is lost (hence O_RDWR: the last byte
    // is read through the same descriptor).
    char last = '\n';
    if (info.st_size > 0 && ::pread(file.fd, &last, 1, info.st_size - 1) == 1 && last != '\n') text.insert(0, 1, '\n');
  }

  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(file.fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      writeFailed("Readings could not be added to the pulse log: " + reasonOf(errno), now);
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  fileSeen_ = true;
  WriteFailures::cleared(*url_);
}

void PulseBook::rewrite(Date now) {
  std::string text;
  for (const std::string& line : undecodable_) text += line + '\n';
  {
    DateFormScope dates(DateForm::sinceReference);
    text += encodeLines(*loaded_);
  }
  try {
    AtomicFile::write(*url_, text, 0600);
  } catch (const FileError& error) {
    writeFailed(std::string("The pulse log could not be written: ") + error.what(), now);
    return;
  }
  fileSeen_ = true;
  WriteFailures::cleared(*url_);
  excludeFromBackup(*url_);
}

std::vector<Pulse> PulseBook::since(Date date) {
  std::lock_guard lock(mutex_);
  const std::vector<Pulse>& log = load();
  if (std::isnan(date)) return {};
  const auto first = std::partition_point(log.begin(), log.end(), [date](const Pulse& pulse) { return pulse.at < date; });
  return {first, log.end()};
}

void PulseBook::deleteAll() {
  std::lock_guard lock(mutex_);
  loaded_.emplace();
  undecodable_.clear();
  fileSeen_ = false;
  if (!url_) return;
  std::error_code error;
  // No file (nor anything else) there: nothing to remove, and no lock file is left behind.
  if (!std::filesystem::exists(std::filesystem::symlink_status(*url_, error))) {
    unreadable_ = false;
    return;
  }
  StoreLock fileLock(*url_, false);
  std::filesystem::remove(*url_, error);
  if (error) {
    problem("The pulse log could not be deleted: " + error.message(), nowDate());
  } else {
    // The trader's deletion also ends a file that could not be read.
    unreadable_ = false;
  }
}

}  // namespace qx
