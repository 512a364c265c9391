#include "PreTrade/LookBook.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/JsonLines.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/TextTrim.h"

namespace qx {
namespace {

constexpr std::string_view kArea = "looks";

bool isOld(const Look& look, Date now) { return !(now - look.at < LookBook::keep); }

/// The whole seconds of `now` for the name of a set-aside file.
std::string unixSeconds(Date now) {
  const double seconds = std::floor(now);
  if (!std::isfinite(seconds) || seconds < 0 || seconds > 9.0e15) return "0";
  return std::to_string(static_cast<std::int64_t>(seconds));
}

/// The stored origin gives way only to a more telling one: any origin fills a gap, a site
/// beats an application or the chain, and a labelled site beats a bare one. A labelled
/// site, the most a look can say of where it came from, is never replaced.
bool originWins(const std::optional<Origin>& stored, const std::optional<Origin>& incoming) {
  if (!incoming) return false;
  if (!stored) return true;
  const bool incomingSite = incoming->kind == Origin::Kind::site;
  if (stored->kind != Origin::Kind::site) return incomingSite;
  return !stored->label && incomingSite && incoming->label.has_value();
}

template <typename T>
void appendMissing(std::vector<T>& into, const std::vector<T>& from) {
  for (const T& item : from)
    if (std::find(into.begin(), into.end(), item) == into.end()) into.push_back(item);
}

void fold(Look& stored, const Look& incoming) {
  appendMissing(stored.sources, incoming.sources);
  if (!stored.symbol) stored.symbol = incoming.symbol;
  if (!stored.capAtLook) stored.capAtLook = incoming.capAtLook;
  appendMissing(stored.ruleSaidNo, incoming.ruleSaidNo);
  if (originWins(stored.origin, incoming.origin)) stored.origin = incoming.origin;
}

}  // namespace

std::optional<std::filesystem::path> LookBook::defaultURL() { return Folders::dataFile("looks-v1.jsonl"); }

LookBook::LookBook(std::optional<std::filesystem::path> url, const Clock& clock, const ProblemLog* problems)
    : url_(std::move(url)), clock_(&clock), problems_(problems) {
  load();
}

void LookBook::problem(const std::string& message, Date at) {
  if (problems_ != nullptr) problems_->record(kArea, message, at);
}

void LookBook::load() {
  if (!url_) return;
  std::optional<std::string> text;
  try {
    text = AtomicFile::read(*url_);
  } catch (const FileError& error) {
    unreadable_ = error.what();
    return;
  }
  if (!text) return;
  if (!isValidUtf8(*text)) {
    unreadable_ = "it is not UTF-8 text";
    return;
  }

  DateFormScope dates(DateForm::since1970);
  looks_ = decodeJsonLines<Look>(*text);
}

std::vector<Look> LookBook::all(Date now) const {
  std::lock_guard lock(mutex_);
  std::vector<Look> out;
  for (const Look& look : looks_)
    if (!isOld(look, now)) out.push_back(look);
  std::stable_sort(out.begin(), out.end(), [](const Look& a, const Look& b) { return a.at < b.at; });
  return out;
}

Look LookBook::record(const Look& look) {
  std::lock_guard lock(mutex_);
  for (auto entry = looks_.rbegin(); entry != looks_.rend(); ++entry) {
    const double after = look.at - entry->at;
    if (entry->asset == look.asset && after >= 0 && after < mergeWindow) {
      fold(*entry, look);
      // Copied before the write, which may drop expired looks and move this one.
      Look folded = *entry;
      write();
      return folded;
    }
  }
  looks_.push_back(look);
  write();
  return look;
}

void LookBook::merge(const std::vector<Look>& looks) {
  std::lock_guard lock(mutex_);
  std::unordered_set<std::string> held;
  for (const Look& look : looks_) held.insert(look.id);
  bool appended = false;
  for (const Look& look : looks) {
    if (held.contains(look.id)) continue;
    looks_.push_back(look);
    appended = true;
  }
  if (appended) write();
}

void LookBook::price(const std::string& id, std::optional<std::vector<PricePath::Sample>> samples,
                     std::optional<std::string> unpriceable) {
  std::lock_guard lock(mutex_);
  const auto look = std::find_if(looks_.begin(), looks_.end(), [&id](const Look& l) { return l.id == id; });
  if (look == looks_.end()) return;
  look->samples = std::move(samples);
  look->unpriceable = std::move(unpriceable);
  write();
}

void LookBook::deleteAll() {
  std::lock_guard lock(mutex_);
  looks_.clear();
  if (!url_) return;
  std::error_code error;
  std::filesystem::remove(*url_, error);
  if (error) {
    problem("The checked tokens file could not be deleted: " + error.message(), clock_->now());
    return;
  }
  // The trader's deletion also ends a file that could not be read.
  unreadable_.reset();
}

bool LookBook::setAsideUnreadable(Date now) {
  if (!unreadable_) return true;
  try {
    const auto aside = AtomicFile::setAside(*url_, ".bad-" + unixSeconds(now));
    problem("The checked tokens file could not be read (" + *unreadable_ + "); it was kept as " +
                aside.filename().string() + " and a new one started.",
            now);
    unreadable_.reset();
    return true;
  } catch (const FileError& error) {
    const std::string message = "The checked tokens file could not be read (" + *unreadable_ +
                                ") nor moved aside, so new checked tokens are kept in memory only: " + error.what();
    if (lastWriteProblem_ != message) problem(message, now);
    lastWriteProblem_ = message;
    return false;
  }
}

void LookBook::write() {
  const Date now = clock_->now();
  std::erase_if(looks_, [now](const Look& look) { return isOld(look, now); });
  if (!url_) return;
  if (!setAsideUnreadable(now)) return;

  std::string text;
  std::size_t leftOut = 0;
  std::string firstReason;
  {
    DateFormScope dates(DateForm::since1970);
    for (const Look& look : looks_) {
      try {
        text += json_coding::compactText(nlohmann::json(look));
        text += '\n';
      } catch (const std::exception& error) {
        if (leftOut++ == 0) firstReason = "look " + look.id + ": " + error.what();
      }
    }
  }
  if (text.empty()) text = "\n";
  std::optional<std::string> encodeProblem;
  if (leftOut > 0)
    encodeProblem = std::to_string(leftOut) + " checked token(s) could not be written to the checked tokens file " +
                    "and are kept in memory only (" + firstReason + ").";
  if (encodeProblem && encodeProblem != lastEncodeProblem_) problem(*encodeProblem, now);
  lastEncodeProblem_ = encodeProblem;

  try {
    AtomicFile::write(*url_, text);
    lastWriteProblem_.reset();
  } catch (const FileError& error) {
    const std::string message = std::string("The checked tokens file could not be written: ") + error.what();
    if (lastWriteProblem_ != message) problem(message, now);
    lastWriteProblem_ = message;
  }
}

}  // namespace qx
