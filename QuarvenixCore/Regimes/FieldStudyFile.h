#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Records/Field.h"

namespace qx {

class ProblemLog;

/// The saved field study, "field-v1.json": one study, valid for exactly the wallets it was
/// made for, in the platform coder's form (dates in seconds since 2001).
namespace FieldStudyFile {

/// "field-v1.json" in the trader's data folder; none when that folder is unknown. The
/// folder is not created here.
std::optional<std::filesystem::path> url();

/// The study saved at `location` when it was made for exactly `wallets` (in any order,
/// with the same spelling and letter case, repeats included); none when the location is
/// absent, the file is missing or unreadable, does not decode, or was made for other
/// wallets. Reports nothing and leaves the file as it is.
std::optional<Field::File> load(const std::vector<std::string>& wallets,
                                const std::optional<std::filesystem::path>& location);

/// Writes the study whole and atomically under the file's lock, creating missing folders;
/// nothing happens for an absent location. A file there that cannot be read is set aside
/// first ("field-v1.json.unreadable") and noted in `problems` (none: the system log, area
/// "field"). Throws EncodingError for a value the file cannot carry and FileError when the
/// folder or file cannot be written or an unreadable file cannot be moved aside; the old
/// file then survives.
void save(const Field::File& study, const std::optional<std::filesystem::path>& location,
          const ProblemLog* problems = nullptr);

}  // namespace FieldStudyFile
}  // namespace qx
