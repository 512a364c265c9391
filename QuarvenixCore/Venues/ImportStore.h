#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Network.h"
#include "Venues/ExchangeCSV.h"

namespace qx {

/// The imported exchange files on disk: under its folder, one directory per venue ("other"
/// for an account text without a known venue), one per account label, and in it every
/// distinct file content byte for byte, named by the first 16 hexadecimal digits of its
/// SHA-256 and ".csv". An imported account is the pseudo-wallet "import:<venue id>:<label>".
/// A value: it holds only its folder, creates nothing until the first `add`, and every read
/// re-reads the files.
///
/// Account texts come from outside (saved wallets, the browser, the host), so every path
/// made from one is checked to lie strictly inside the folder before anything is listed,
/// written or removed.
class ImportStore {
 public:
  /// What adding one file did.
  struct Added {
    Network venue{};
    /// Trade rows read from the file, whether or not other files of the account hold them.
    std::int64_t rows{};
    std::map<std::string, std::int64_t> rejected{};
    /// The same content was stored for the account already; nothing was written.
    bool duplicate{};
    bool operator==(const Added&) const = default;
  };

  /// A file read and checked, not kept yet: its bytes, whether they were UTF-8 (else they
  /// were read as ISO Latin-1), and what reading them gave (none: no known layout). The
  /// check counts the rows and keeps none of them.
  struct Loaded {
    std::string bytes{};
    bool utf8{};
    std::optional<ImportSummary> summary{};
  };

  /// The trader's imports folder ("imports" in the records folder); none when no records
  /// folder is known.
  static std::optional<std::filesystem::path> defaultFolder();
  /// The folder used when none is given: a directory of the user's own (mode 0700) in the
  /// temporary folder, never one shared with other users.
  static std::filesystem::path scratchFolder();

  /// The store on the default folder.
  ImportStore();
  /// The store on `folder`; none stands for `scratchFolder()`.
  explicit ImportStore(std::optional<std::filesystem::path> folder);

  const std::filesystem::path& folder() const { return folder_; }

  /// "import:", the venue's id, ":" and the label as it is.
  static std::string account(const Network& venue, const std::string& label);
  /// The directory of an account's files; none when the text would lead outside the folder.
  std::optional<std::filesystem::path> directory(const std::string& account) const;

  /// Reads the file (UTF-8, or ISO Latin-1 when it is not UTF-8) and, when it is a known
  /// exchange layout, keeps a copy under the account of its venue and `label`. None when
  /// the layout is unknown; nothing is written then. Throws FileError when the file cannot
  /// be read, or the account directory made or the copy written.
  std::optional<Added> add(const std::filesystem::path& file, const std::string& label) const;
  /// The first half of `add`: reads and checks the file once, reporting the lines read.
  /// Throws FileError when the file cannot be read.
  static Loaded load(const std::filesystem::path& file, const ImportParser::ReadProgress& progress = {});
  /// The second half of `add`: keeps a loaded file without reading it again. None when it
  /// has no known layout.
  std::optional<Added> keep(const Loaded& loaded, const std::string& label) const;
  /// Every trade row of the account's files, each id once (a later file's row replaces an
  /// earlier one), by time; rows of one time in the order they happened as their file lists
  /// them (a file listed newest first is read from its end), files by name. A row without an id of the exchange's own (its
  /// layout has none) that matches a row with one on asset, time, side, quantity and
  /// amount is that row again, from an export of another layout, and is left out. Never
  /// fails: unreadable files give no rows. `progress` hears the lines read, file by file.
  std::vector<ImportRow> rows(const std::string& account, const ImportParser::ReadProgress& progress = {}) const;
  /// Deletes the account's directory and everything in it; failures are ignored.
  void remove(const std::string& account) const;

 private:
  std::filesystem::path folder_;
  bool scratch_{};
};

}  // namespace qx
