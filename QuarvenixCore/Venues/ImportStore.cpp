#include "Venues/ImportStore.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/AtomicFile.h"
#include "Foundation/Folders.h"
#include "Foundation/Hex.h"
#include "Foundation/TextTrim.h"

namespace qx {

namespace fs = std::filesystem;

namespace {

/// One path component made from outside text: "/" turns into "-" (so "a/b" and "a-b" share
/// a directory), and whatever else could name another place or no place at all ("\\", NUL,
/// "", "." and "..") is escaped with "%", which is escaped itself so that no two texts meet.
std::string component(std::string_view text) {
  std::string result;
  for (const char c : text) {
    switch (c) {
      case '/': result += '-'; break;
      case '%': result += "%25"; break;
      case '\\': result += "%5C"; break;
      case '\0': result += "%00"; break;
      default: result += c;
    }
  }
  if (result.empty()) return "%";
  if (result == ".") return "%2E";
  if (result == "..") return "%2E%2E";
  return result;
}

/// The venue id and label of an account text, cut the way the venue address form is: at
/// most two cuts at ":", empty pieces neither kept nor counted.
std::optional<std::pair<std::string, std::string>> venueAndLabel(std::string_view account) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < account.size() && parts.size() < 2; ++i) {
    if (account[i] != ':') continue;
    if (i > start) parts.push_back(account.substr(start, i - start));
    start = i + 1;
  }
  if (parts.size() < 2 || start >= account.size()) return std::nullopt;
  return std::pair(std::string(parts[1]), std::string(account.substr(start)));
}

bool isVenueID(const std::string& id) {
  const auto network = Network::named(id);
  return network && network->family() == Network::Family::venue;
}

std::string fileName(const std::string& bytes) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> hash{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), hash.data());
  return hexLower(std::span<const std::uint8_t>(hash.data(), 8)) + ".csv";
}

/// Whether the scratch folder is a real directory of this user that no one else can enter.
bool ownPrivateDirectory(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

std::optional<fs::path> ImportStore::defaultFolder() { return Folders::dataFile("imports"); }

fs::path ImportStore::scratchFolder() {
  std::error_code error;
  auto temporary = fs::temp_directory_path(error);
  if (error) temporary = "/tmp";
  return temporary / ("quarvenix-imports-" + std::to_string(::geteuid()));
}

ImportStore::ImportStore() : ImportStore(defaultFolder()) {}

ImportStore::ImportStore(std::optional<fs::path> folder)
    : folder_(folder ? std::move(*folder) : scratchFolder()), scratch_(!folder) {}

std::string ImportStore::account(const Network& venue, const std::string& label) {
  return "import:" + venue.id() + ":" + label;
}

std::optional<fs::path> ImportStore::directory(const std::string& account) const {
  // 1. The venue's directory when the text names a catalogue venue, else "other" with the
  //    whole text as the label.
  std::string venue = "other";
  std::string label = account;
  if (auto parts = venueAndLabel(account); parts && isVenueID(parts->first)) {
    venue = parts->first;
    label = std::move(parts->second);
  }
  const auto path = folder_ / venue / component(label);
  // 2. Strictly inside the folder, also once links on the way are followed.
  std::error_code error;
  const auto root = fs::weakly_canonical(folder_, error);
  if (error) return std::nullopt;
  const auto resolved = fs::weakly_canonical(path, error);
  if (error || resolved.parent_path().parent_path() != root) return std::nullopt;
  return path;
}

namespace {

/// Bytes that are not UTF-8, read as ISO Latin-1: each byte is the code point of its value.
std::string latin1Text(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

/// Reads stored bytes the one way every import reads them: in place when they are UTF-8
/// (`utf8`), else as ISO Latin-1 text. Adding a file and reading it again read alike, so an
/// accepted file always counts.
std::optional<ImportSummary> readStored(const std::string& bytes, bool utf8, const ImportParser::RowSink& sink,
                                        const ImportParser::ReadProgress& progress) {
  if (utf8) return ImportParser::read(bytes, sink, progress);
  return ImportParser::read(latin1Text(bytes), sink, progress);
}

}  // namespace

ImportStore::Loaded ImportStore::load(const fs::path& file, const ImportParser::ReadProgress& progress) {
  // 1.–3. The bytes, their text (read in place when it is UTF-8) and its layout.
  Loaded loaded;
  auto bytes = AtomicFile::read(file);
  if (!bytes) throw FileError(file, std::strerror(ENOENT));
  loaded.bytes = std::move(*bytes);
  loaded.utf8 = isValidUtf8(loaded.bytes);
  loaded.summary = readStored(loaded.bytes, loaded.utf8, {}, progress);
  return loaded;
}

std::optional<ImportStore::Added> ImportStore::add(const fs::path& file, const std::string& label) const {
  return keep(load(file), label);
}

std::optional<ImportStore::Added> ImportStore::keep(const Loaded& loaded, const std::string& label) const {
  // An unknown layout stores nothing.
  if (!loaded.summary) return std::nullopt;
  const auto& summary = *loaded.summary;

  // 4.–5. The account's directory, made with every folder above it.
  const auto target = directory(account(summary.venue, label));
  if (!target) throw FileError(folder_, "the account's folder would lie outside the imports folder");
  if (!Folders::makePrivate(folder_) || (scratch_ && !ownPrivateDirectory(folder_))) {
    throw FileError(folder_, "the imports folder cannot be made, or is not the user's own");
  }
  std::error_code error;
  fs::create_directories(*target, error);
  if (error) throw FileError(*target, error.message());

  // 6. One copy per content: the same bytes again write nothing.
  const auto path = *target / fileName(loaded.bytes);
  const bool duplicate = fs::exists(path, error);
  if (!duplicate) AtomicFile::write(path, loaded.bytes);
  return Added{summary.venue, summary.rows, summary.rejected, duplicate};
}

namespace {

/// Whether two amounts are one, as read from two texts of the same figure.
bool sameAmount(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b)); }

/// Leaves out each row without an own id that is a row with an id again: the same trade in
/// an export of a layout that gives ids and one that does not. Each row with an id stands for
/// one such row at most, so two equal trades stay two.
std::vector<ImportRow> withoutRepeatsAcrossLayouts(std::vector<ImportRow> rows) {
  using Key = std::tuple<std::string, Date, ImportRow::Side>;
  std::map<Key, std::vector<const ImportRow*>> withID;
  for (const auto& row : rows) {
    if (!ImportParser::isDigestID(row.id)) withID[{row.base, row.time, row.side}].push_back(&row);
  }
  if (withID.empty()) return rows;
  std::vector<bool> drop(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    if (!ImportParser::isDigestID(row.id)) continue;
    const auto found = withID.find({row.base, row.time, row.side});
    if (found == withID.end()) continue;
    auto& candidates = found->second;
    const auto match = std::find_if(candidates.begin(), candidates.end(), [&](const ImportRow* other) {
      return sameAmount(other->qty, row.qty) && sameAmount(other->quoteQty, row.quoteQty);
    });
    if (match == candidates.end()) continue;
    candidates.erase(match);
    drop[i] = true;
  }
  std::vector<ImportRow> kept;
  kept.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!drop[i]) kept.push_back(std::move(rows[i]));
  }
  return kept;
}

}  // namespace

namespace {

/// Whether a file lists its trades newest first, as some exchanges export them: more of its
/// steps from one time to another go back than forward.
bool listsNewestFirst(const std::vector<ImportRow>& rows) {
  std::size_t back = 0;
  std::size_t forward = 0;
  for (std::size_t at = 1; at < rows.size(); ++at) {
    if (rows[at].time < rows[at - 1].time) ++back;
    if (rows[at].time > rows[at - 1].time) ++forward;
  }
  return back > forward;
}

}  // namespace

std::vector<ImportRow> ImportStore::rows(const std::string& account, const ImportParser::ReadProgress& progress) const {
  const auto target = directory(account);
  if (!target || (scratch_ && !ownPrivateDirectory(folder_))) return {};
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator entry(*target, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().extension() == ".csv") files.push_back(entry->path());
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.filename() < b.filename(); });

  // Each id once, a later row of it (in a file or a later file) in its place. A row's place
  // is its file and where the trade stands in it in the order the trades happened.
  struct Placed {
    ImportRow row;
    std::size_t file = 0;
    std::size_t place = 0;
  };
  std::vector<Placed> placed;
  std::unordered_map<std::string, std::size_t> byID;
  std::vector<ImportRow> read;
  std::int64_t before = 0;
  for (std::size_t index = 0; index < files.size(); ++index) {
    const auto& file = files[index];
    read.clear();
    try {
      const auto bytes = AtomicFile::read(file);
      if (!bytes) continue;
      std::int64_t lines = 0;
      const auto heard = [&](std::int64_t done, std::int64_t of) {
        lines = of;
        if (progress) progress(before + done, before + of);
      };
      readStored(*bytes, isValidUtf8(*bytes), [&](ImportRow&& row) { read.push_back(std::move(row)); }, heard);
      before += lines;
    } catch (const std::exception&) {
      // An unreadable file contributes nothing; the others still count.
      continue;
    }
    const bool newestFirst = listsNewestFirst(read);
    for (std::size_t line = 0; line < read.size(); ++line) {
      Placed entry{std::move(read[line]), index, newestFirst ? read.size() - 1 - line : line};
      const auto [found, added] = byID.try_emplace(entry.row.id, placed.size());
      if (added) {
        placed.push_back(std::move(entry));
      } else {
        placed[found->second] = std::move(entry);
      }
    }
  }
  // Trades at one time keep the order they happened in, as their file lists them: a sale
  // and the buy it closes often share a second.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.row.time != b.row.time) return a.row.time < b.row.time;
    if (a.file != b.file) return a.file < b.file;
    return a.place < b.place;
  });
  std::vector<ImportRow> result;
  result.reserve(placed.size());
  for (auto& entry : placed) result.push_back(std::move(entry.row));
  return withoutRepeatsAcrossLayouts(std::move(result));
}

void ImportStore::remove(const std::string& account) const {
  const auto target = directory(account);
  if (!target || (scratch_ && !ownPrivateDirectory(folder_))) return;
  std::error_code ignored;
  fs::remove_all(*target, ignored);
}

}  // namespace qx
