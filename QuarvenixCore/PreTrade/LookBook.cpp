#include "PreTrade/LookBook.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/JsonLines.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/TextTrim.h"

namespace qx {
namespace {

constexpr std::string_view kLookArea = "looks";

bool isOld(const Look& look, Date now) { return !(now - look.at < LookBook::keep); }

/// The whole seconds of `now` for the name of a set-aside file.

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

using LookLines = std::vector<LookBook::Line>;
using KeyedLooks = std::vector<std::pair<std::string, Look>>;

/// The file's lines; throws when the text is not UTF-8 (the whole file is then unreadable).
LookLines decodeLookLines(const std::string& text) {
  if (!isValidUtf8(text)) throw DecodingError::dataCorrupted("it is not UTF-8 text");
  DateFormScope dates(DateForm::since1970);
  LookLines lines;
  forEachJsonLine(text, [&](std::string_view line, std::optional<json_coding::Json> json) {
    LookBook::Line read{std::nullopt, std::string(line)};
    if (json) {
      try {
        read.look = json->get<Look>();
        read.text.clear();
      } catch (const std::exception&) {
      }
    }
    lines.push_back(std::move(read));
  });
  return lines;
}

std::vector<Look> looksOf(const LookLines& lines) {
  std::vector<Look> looks;
  for (const auto& line : lines)
    if (line.look) looks.push_back(*line.look);
  return looks;
}

/// Each look under its id and how many looks of that id came before it, so that a look
/// taken in twice stays twice.
KeyedLooks keyedLooks(const std::vector<Look>& looks) {
  std::unordered_map<std::string, int> seen;
  KeyedLooks out;
  for (const Look& look : looks) out.emplace_back(look.id + "#" + std::to_string(seen[look.id]++), look);
  return out;
}

/// `lines` with their looks replaced by `looks` (keyed): a look still there stays where it
/// stood, one gone goes, new ones follow at the end; lines that are no looks stay put.
LookLines rebuiltLines(const LookLines& lines, const KeyedLooks& looks) {
  std::unordered_map<std::string, const Look*> byKey;
  for (const auto& [key, look] : looks) byKey.emplace(key, &look);
  std::unordered_set<std::string> placed;
  LookLines out;
  std::unordered_map<std::string, int> seen;
  for (const auto& line : lines) {
    if (!line.look) {
      out.push_back(line);
      continue;
    }
    const std::string key = line.look->id + "#" + std::to_string(seen[line.look->id]++);
    const auto found = byKey.find(key);
    if (found == byKey.end()) continue;
    out.push_back(LookBook::Line{*found->second, {}});
    placed.insert(key);
  }
  for (const auto& [key, look] : looks)
    if (!placed.contains(key)) out.push_back(LookBook::Line{look, {}});
  return out;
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
  if (!url_) return;
  file_ = std::make_unique<StoreFile>(
      *url_, StoreFile::Options{.area = std::string(kLookArea),
                                .title = "The checked tokens file",
                                .problems = problems,
                                .clock = &clock,
                                .asideSuffix = StoreFile::stampedAsideSuffix});
  // A file that cannot be read leaves the book empty; the first write sets it aside.
  const auto read = file_->load<LookLines>(decodeLookLines);
  if (!read.value) return;
  std::lock_guard lock(mutex_);
  noteUnreadableLines(*read.value);
  looks_ = looksOf(*read.value);
  base_ = looks_;
}

void LookBook::problem(const std::string& message, Date at) {
  if (problems_ != nullptr) problems_->record(kLookArea, message, at);
}

void LookBook::noteUnreadableLines(const std::vector<Line>& lines) {
  if (notedUnreadableLines_) return;
  const auto count = std::count_if(lines.begin(), lines.end(), [](const Line& line) { return !line.look; });
  if (count == 0) return;
  notedUnreadableLines_ = true;
  problem(std::to_string(count) + (count == 1 ? " line" : " lines") +
              " of the checked tokens file could not be read (a newer version's looks, or damaged ones); "
              "they are kept as they are.",
          clock_->now());
}

std::vector<Look> LookBook::all(Date now) const {
  std::lock_guard lock(mutex_);
  std::vector<Look> out;
  for (const Look& look : looks_)
    if (!isOld(look, now)) out.push_back(look);
  std::stable_sort(out.begin(), out.end(), [](const Look& a, const Look& b) { return a.at < b.at; });
  return out;
}

void LookBook::update(const std::function<bool(std::vector<Look>&)>& change) {
  const Date now = clock_->now();
  const auto expire = [now](std::vector<Look>& looks) { std::erase_if(looks, [now](const Look& look) { return isOld(look, now); }); };
  if (!file_) {
    change(looks_);
    expire(looks_);
    return;
  }
  std::vector<Look> written;
  const auto done = file_->update<LookLines>(
      decodeLookLines,
      [&](LookLines& current) {
        noteUnreadableLines(current);
        // 1. This book's changes not yet written go on the file's looks, which brings in
        //    what other books wrote since.
        const bool pending = !(looks_ == base_);
        KeyedLooks merged = keyedLooks(looksOf(current));
        StoreMerge::applyList(merged, keyedLooks(base_), keyedLooks(looks_), [](const auto& entry) { return entry.first; });
        looks_.clear();
        for (auto& [key, look] : merged) looks_.push_back(std::move(look));
        // 2. The change itself, and the looks that expired.
        const bool changed = change(looks_);
        const std::size_t before = looks_.size();
        expire(looks_);
        if (!changed && !pending && looks_.size() == before) {
          base_ = looks_;  // nothing of this book's own: what it holds is what the file holds
          return false;
        }
        current = rebuiltLines(current, keyedLooks(looks_));
        return true;
      },
      [&](const LookLines& lines) {
        std::string text;
        std::size_t leftOut = 0;
        std::string firstReason;
        DateFormScope dates(DateForm::since1970);
        for (const Line& line : lines) {
          if (!line.look) {
            text += line.text;
            text += '\n';
            continue;
          }
          try {
            text += json_coding::compactText(nlohmann::json(*line.look));
            text += '\n';
            written.push_back(*line.look);
          } catch (const std::exception& error) {
            if (leftOut++ == 0) firstReason = "look " + line.look->id + ": " + error.what();
          }
        }
        if (text.empty()) text = "\n";
        std::optional<std::string> encodeProblem;
        if (leftOut > 0)
          encodeProblem = std::to_string(leftOut) +
                          " checked token(s) could not be written to the checked tokens file and are kept in "
                          "memory only (" +
                          firstReason + ").";
        if (encodeProblem && encodeProblem != lastEncodeProblem_) problem(*encodeProblem, now);
        lastEncodeProblem_ = encodeProblem;
        return text;
      });
  // Looks that could not be encoded are not in the file; they stay this book's to write.
  if (done) base_ = std::move(written);
}

Look LookBook::record(const Look& look) {
  std::lock_guard lock(mutex_);
  Look stored = look;
  update([&](std::vector<Look>& looks) {
    for (auto entry = looks.rbegin(); entry != looks.rend(); ++entry) {
      const double after = look.at - entry->at;
      if (entry->asset == look.asset && after >= 0 && after < mergeWindow) {
        fold(*entry, look);
        // Copied before the write, which may drop expired looks and move this one.
        stored = *entry;
        return true;
      }
    }
    looks.push_back(look);
    return true;
  });
  return stored;
}

void LookBook::merge(const std::vector<Look>& looks) {
  std::lock_guard lock(mutex_);
  update([&](std::vector<Look>& held) {
    std::unordered_set<std::string> ids;
    for (const Look& look : held) ids.insert(look.id);
    bool appended = false;
    for (const Look& look : looks) {
      if (ids.contains(look.id)) continue;
      held.push_back(look);
      appended = true;
    }
    return appended;
  });
}

void LookBook::price(const std::string& id, std::optional<std::vector<PricePath::Sample>> samples,
                     std::optional<std::string> unpriceable) {
  std::lock_guard lock(mutex_);
  update([&](std::vector<Look>& looks) {
    const auto look = std::find_if(looks.begin(), looks.end(), [&id](const Look& l) { return l.id == id; });
    if (look == looks.end()) return false;
    look->samples = std::move(samples);
    look->unpriceable = std::move(unpriceable);
    return true;
  });
}

void LookBook::deleteAll() {
  std::lock_guard lock(mutex_);
  looks_.clear();
  if (!file_) return;
  // The trader's deletion also ends a file that could not be read.
  if (file_->remove()) base_.clear();
}

}  // namespace qx
