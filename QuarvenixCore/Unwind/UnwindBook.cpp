/*
 * Keeps the armed positions and the sale results in one JSON file. Each change loads the file,
 * edits it and stores it through StoreFile::update; without a path, reads give an empty file and
 * changes do nothing. A position enters through arm, follows the market through updateReading, and
 * leaves when record sees its sale finished or when newer positions push it past the limit.
 */
#include "Unwind/UnwindBook.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/StoreFile.h"
#include "Unwind/Unwind.h"

namespace qx {
namespace {

StoreFile unwindFile(const std::filesystem::path& path, const ProblemLog* problems) {
  return StoreFile(path, StoreFile::Options{.area = "unwind", .title = "The unwind file", .problems = problems});
}

}  // namespace

void to_json(nlohmann::json& j, const UnwindBook::File& file) {
  json_coding::assignFinite(j, nlohmann::json{{"armed", file.armed}, {"results", file.results}});
}

void from_json(const nlohmann::json& j, UnwindBook::File& file) {
  json_coding::requireObject(j);
  // Filled apart and moved over last, so a throw on a bad entry leaves the caller's `file` as it
  // was.
  UnwindBook::File out;
  const nlohmann::json& armed = json_coding::member(j, "armed");
  const nlohmann::json& results = json_coding::member(j, "results");
  if (!armed.is_array() || !results.is_array())
    throw DecodingError(DecodingError::Case::typeMismatch, "Expected the armed positions and results as arrays");
  for (const auto& position : armed) out.armed.push_back(position.get<ArmedPosition>());
  for (const auto& result : results) out.results.push_back(result.get<UnwindResult>());
  file = std::move(out);
}

UnwindBook::UnwindBook(std::optional<std::filesystem::path> url, const ProblemLog* problems)
    : url_(std::move(url)), problems_(problems) {}

std::optional<std::filesystem::path> UnwindBook::defaultURL() { return Folders::dataFile("firewall/unwind-v1.json"); }

UnwindBook::File UnwindBook::decode(const std::string& text) {
  // Has to be the same date form as in encode, or stored dates could not be read back.
  DateFormScope dates(DateForm::iso8601);
  return nlohmann::json::parse(text).get<File>();
}

std::string UnwindBook::encode(const File& file) {
  DateFormScope dates(DateForm::iso8601);
  nlohmann::json j = file;
  return j.dump(2);
}

UnwindBook::File UnwindBook::read() const {
  if (!url_) return {};
  auto read = unwindFile(*url_, problems_).load<File>(decode);
  // A load that gives no value reads as an empty book.
  return read.value ? *read.value : File{};
}

template <class Change>
void UnwindBook::change(Change&& change) const {
  if (!url_) return;
  unwindFile(*url_, problems_).update<File>(decode,
                                            [&](File& current) {
                                              change(current);
                                              return true;
                                            },
                                            encode);
}

void UnwindBook::write(const File& file) const {
  // Replaces everything stored, including changes made since the caller read the file; the other
  // methods edit only their own entries.
  change([&](File& current) { current = file; });
}

void UnwindBook::arm(const ArmedPosition& position) const {
  change([&](File& current) {
    // A vault holds one armed entry per token: arming again replaces the old one and moves it to
    // the newest place at the back.
    std::erase_if(current.armed, [&](const ArmedPosition& kept) {
      return kept.vault == position.vault && kept.token == position.token;
    });
    current.armed.push_back(position);
    // Drops from the front, so the oldest go first: with 11 entries and a limit of 10, only the
    // first is erased.
    if (current.armed.size() > Unwind::most)
      current.armed.erase(current.armed.begin(), current.armed.end() - static_cast<std::ptrdiff_t>(Unwind::most));
  });
}

void UnwindBook::update(const ArmedPosition& position) const {
  change([&](File& current) {
    auto found = std::find_if(current.armed.begin(), current.armed.end(),
                              [&](const ArmedPosition& kept) { return kept.id == position.id; });
    // A position no longer in the book is not added back, so a late update can't arm it again.
    if (found != current.armed.end()) *found = position;
  });
}

void UnwindBook::updateReading(const ArmedPosition& position) const {
  change([&](File& current) {
    auto found = std::find_if(current.armed.begin(), current.armed.end(),
                              [&](const ArmedPosition& kept) { return kept.id == position.id; });
    if (found == current.armed.end()) return;
    // Only the peak and the entry are copied, the two parts Unwind::trip changes; the stored
    // guards and the rest stay as they are.
    found->peak = position.peak;
    found->entry = position.entry;
  });
}

void UnwindBook::record(const UnwindResult& result) const {
  change([&](File& current) {
    // One result per position: a later attempt replaces the earlier one and counts as the newest.
    std::erase_if(current.results, [&](const UnwindResult& kept) { return kept.position.id == result.position.id; });
    current.results.push_back(result);
    if (current.results.size() > mostResults)
      current.results.erase(current.results.begin(), current.results.end() - static_cast<std::ptrdiff_t>(mostResults));
    // Any other failure leaves the position armed. The failure is matched by its text, so an exit
    // that found nothing must report exactly `noneHeld`.
    bool over = result.landedAt || (result.failure && *result.failure == Unwind::noneHeld);
    if (over) std::erase_if(current.armed, [&](const ArmedPosition& kept) { return kept.id == result.position.id; });
  });
}

}  // namespace qx
