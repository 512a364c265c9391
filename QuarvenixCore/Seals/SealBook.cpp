#include "Seals/SealBook.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/JsonLines.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/TextTrim.h"
#include "Seals/Seals.h"

namespace qx {
namespace {

constexpr std::string_view kSealArea = "seals";

using SealLines = std::vector<SealBook::Line>;
using KeyedSeals = std::vector<std::pair<std::string, Seal>>;


/// The file's lines; throws when the text is not UTF-8 (the whole file is then unreadable).
SealLines decodeSealLines(const std::string& text) {
  if (!isValidUtf8(text)) throw DecodingError::dataCorrupted("it is not UTF-8 text");
  SealLines lines;
  forEachJsonLine(text, [&](std::string_view line, std::optional<json_coding::Json> json) {
    SealBook::Line read{std::nullopt, std::string(line)};
    if (json) {
      try {
        read.seal = json->get<Seal>();
        read.text.clear();
      } catch (const std::exception&) {
      }
    }
    lines.push_back(std::move(read));
  });
  return lines;
}

/// One line of the file: compact, keys ascending, and "/" escaped as the platform's coder
/// wrote it. A "/" stands only inside strings in JSON, so escaping every one is exact.
std::string sealLine(const Seal& seal) {
  const std::string compact = json_coding::compactText(nlohmann::json(seal));
  std::string out;
  out.reserve(compact.size() + 16);
  for (const char c : compact) {
    if (c == '/') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::vector<Seal> sealsOf(const SealLines& lines) {
  std::vector<Seal> seals;
  for (const auto& line : lines)
    if (line.seal) seals.push_back(*line.seal);
  return seals;
}

/// Each seal under its id and how many seals of that id come before it, so that a seal
/// added twice stays twice.
KeyedSeals keyedSeals(const std::vector<Seal>& seals) {
  std::unordered_map<std::string, int> seen;
  KeyedSeals out;
  for (const Seal& seal : seals) {
    const std::string id = seal.id.text();
    out.emplace_back(id + "#" + std::to_string(seen[id]++), seal);
  }
  return out;
}

/// `lines` with their seals replaced by `seals` (keyed): a seal still there stays where it
/// stood, new ones follow at the end; lines that are no seals stay put.
SealLines rebuiltSealLines(const SealLines& lines, const KeyedSeals& seals) {
  std::unordered_map<std::string, const Seal*> byKey;
  for (const auto& [key, seal] : seals) byKey.emplace(key, &seal);
  std::unordered_set<std::string> placed;
  std::unordered_map<std::string, int> seen;
  SealLines out;
  for (const auto& line : lines) {
    if (!line.seal) {
      out.push_back(line);
      continue;
    }
    const std::string id = line.seal->id.text();
    const std::string key = id + "#" + std::to_string(seen[id]++);
    const auto found = byKey.find(key);
    if (found == byKey.end()) continue;
    out.push_back(SealBook::Line{*found->second, {}});
    placed.insert(key);
  }
  for (const auto& [key, seal] : seals)
    if (!placed.contains(key)) out.push_back(SealBook::Line{seal, {}});
  return out;
}

std::vector<std::uint8_t> sealNonce() {
  std::vector<std::uint8_t> nonce(16);
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) throw std::runtime_error("no random nonce");
  return nonce;
}

/// Whether a seal tried at `triedAt` may be tried again at `now`.
bool sealDue(const std::optional<Date>& triedAt, Date now, double gap) { return !triedAt || now - *triedAt >= gap; }

}  // namespace

std::optional<std::filesystem::path> SealBook::defaultURL() { return Folders::dataFile("seals-v1.jsonl"); }

SealBook::SealBook(std::optional<std::filesystem::path> url, const Clock& clock, const ProblemLog* problems)
    : url_(std::move(url)), clock_(&clock), problems_(problems) {
  if (!url_) return;
  file_ = std::make_unique<StoreFile>(
      *url_, StoreFile::Options{.area = std::string(kSealArea),
                                .title = "The seals file",
                                .problems = problems,
                                .clock = &clock,
                                .asideSuffix = StoreFile::stampedAsideSuffix});
  // A file that cannot be read leaves the book empty; the first write sets it aside.
  const auto read = file_->load<SealLines>(decodeSealLines);
  if (!read.value) return;
  std::lock_guard lock(mutex_);
  noteUnreadableLines(*read.value);
  seals_ = sealsOf(*read.value);
  base_ = seals_;
}

void SealBook::noteUnreadableLines(const std::vector<Line>& lines) {
  if (notedUnreadableLines_ || problems_ == nullptr) return;
  const auto count = std::count_if(lines.begin(), lines.end(), [](const Line& line) { return !line.seal; });
  if (count == 0) return;
  notedUnreadableLines_ = true;
  problems_->record(kSealArea,
                    std::to_string(count) + (count == 1 ? " line" : " lines") +
                        " of the seals file could not be read (a newer version's seals, or damaged ones); they are "
                        "kept as they are.",
                    clock_->now());
}

std::vector<Seal> SealBook::all() const {
  std::lock_guard lock(mutex_);
  return seals_;
}

void SealBook::add(const Seal& seal) {
  std::lock_guard lock(mutex_);
  seals_.push_back(seal);
  write();
}

Seal* SealBook::find(const std::string& key) {
  std::unordered_map<std::string, int> seen;
  for (Seal& seal : seals_) {
    const std::string id = seal.id.text();
    if (id + "#" + std::to_string(seen[id]++) == key) return &seal;
  }
  return nullptr;
}

void SealBook::write() {
  if (!file_) return;
  std::vector<Seal> written;
  const auto done = file_->update<SealLines>(
      decodeSealLines,
      [&](SealLines& current) {
        noteUnreadableLines(current);
        // This book's changes go on the file's seals, which brings in what other books wrote.
        KeyedSeals merged = keyedSeals(sealsOf(current));
        StoreMerge::applyList(merged, keyedSeals(base_), keyedSeals(seals_),
                              [](const auto& entry) { return entry.first; });
        seals_.clear();
        for (auto& [key, seal] : merged) seals_.push_back(std::move(seal));
        current = rebuiltSealLines(current, keyedSeals(seals_));
        return true;
      },
      [&](const SealLines& lines) {
        std::string text;
        std::size_t leftOut = 0;
        std::string firstReason;
        for (const Line& line : lines) {
          if (!line.seal) {
            text += line.text;
            text += '\n';
            continue;
          }
          try {
            text += sealLine(*line.seal);
            text += '\n';
            written.push_back(*line.seal);
          } catch (const std::exception& error) {
            if (leftOut++ == 0) firstReason = "seal " + line.seal->id.text() + ": " + error.what();
          }
        }
        if (text.empty()) text = "\n";
        std::optional<std::string> problem;
        if (leftOut > 0)
          problem = std::to_string(leftOut) +
                    " seal(s) could not be written to the seals file and are kept in memory only (" + firstReason +
                    ").";
        if (problem && problem != lastEncodeProblem_ && problems_ != nullptr)
          problems_->record(kSealArea, *problem, clock_->now());
        lastEncodeProblem_ = problem;
        return text;
      });
  // Seals that could not be encoded are not in the file; they stay this book's to write.
  if (done) base_ = std::move(written);
}

bool SealBook::stampAndUpgrade(bool outside, Date now, const HttpClient& session,
                               const OTS::CalendarSettings& calendars) {
  if (!outside) return false;
  std::vector<std::string> keys;
  {
    std::lock_guard lock(mutex_);
    if (running_) return false;
    running_ = true;
    for (auto& entry : keyedSeals(seals_)) keys.push_back(std::move(entry.first));
  }
  struct RunEnd {
    SealBook* book;
    ~RunEnd() {
      std::lock_guard lock(book->mutex_);
      book->running_ = false;
    }
  } runEnd{this};

  const std::vector<std::string> stampAt = OTS::calendars(calendars);
  int stamps = 0;
  bool tried = false;
  for (const std::string& key : keys) {
    enum class Step { none, stamp, upgrade } step = Step::none;
    std::vector<std::uint8_t> digest;
    std::optional<OTS::Timestamp> proof;
    {
      std::lock_guard lock(mutex_);
      Seal* seal = find(key);
      if (seal == nullptr) continue;
      switch (seal->state.kind) {
        case Seal::State::Kind::anchored: continue;
        case Seal::State::Kind::pending:
          if (!sealDue(seal->triedAt, now, upgradeGap) || !seal->proof) continue;
          proof = Seals::timestamp(*seal);
          if (!proof) continue;
          step = Step::upgrade;
          break;
        case Seal::State::Kind::local:
          if (stamps >= stampsPerRun || !sealDue(seal->triedAt, now, stampGap)) continue;
          ++stamps;
          step = Step::stamp;
          break;
      }
      seal->triedAt = now;
      tried = true;
      digest = Seals::digestBytes(*seal);
    }

    // The calendars are asked without the book held.
    std::optional<std::vector<std::uint8_t>> bytes;
    std::optional<Seal::State> state;
    try {
      if (step == Step::upgrade) {
        if (!OTS::upgrade(*proof, session, requestTimeout, calendars.upgradeHosts)) continue;
        bytes = proof->serialized();
        // A proof is kept only when it reads back from its own bytes, or the seal could
        // never be upgraded again.
        (void)OTS::Timestamp::parse(*bytes, digest);
        const auto height = proof->bitcoinHeight();
        state = height && *height <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                    ? Seal::State::anchored(static_cast<std::int64_t>(*height))
                    : Seal::State::pending();
      } else {
        const auto stamped = OTS::stamp(digest, stampAt, session, requestTimeout, sealNonce());
        bytes = stamped.serialized();
        state = Seal::State::pending();
      }
    } catch (const std::exception&) {
      continue;  // fewer than two calendars, or a proof that cannot be written: tried, unchanged
    }
    std::lock_guard lock(mutex_);
    if (Seal* seal = find(key)) {
      seal->proof = std::move(bytes);
      seal->state = *state;
    }
  }
  if (!tried) return false;
  std::lock_guard lock(mutex_);
  write();
  return true;
}

}  // namespace qx
