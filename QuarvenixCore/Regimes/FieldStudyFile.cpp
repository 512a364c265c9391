#include "Regimes/FieldStudyFile.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Foundation/Backup.h"
#include "Foundation/CacheFile.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"

namespace qx::FieldStudyFile {
namespace {

StoreFile storeAt(const std::filesystem::path& location, const ProblemLog* problems) {
  return StoreFile(location, StoreFile::Options{.area = "field", .title = "The field study file", .problems = problems});
}

}  // namespace

std::optional<std::filesystem::path> url() { return Folders::dataFile("field-v1.json"); }

std::optional<Field::File> load(const std::vector<std::string>& wallets,
                                const std::optional<std::filesystem::path>& location) {
  if (!location) return std::nullopt;
  auto file = CacheFile::load<Field::File>(storeAt(*location, nullptr)).value;
  if (!file) return std::nullopt;
  // The exact list, letter case and repeats included: a study of other wallets, or of the
  // same wallets spelt otherwise, is not this trader's.
  std::vector<std::string> sorted = wallets;
  std::sort(sorted.begin(), sorted.end());
  if (sorted != file->wallets) return std::nullopt;
  return file;
}

void save(const Field::File& study, const std::optional<std::filesystem::path>& location, const ProblemLog* problems) {
  if (!location) return;
  std::string text;
  {
    DateFormScope scope(DateForm::sinceReference);
    nlohmann::json out;
    to_json(out, study);
    try {
      text = out.dump();
    } catch (const nlohmann::json::type_error& error) {
      // Text that is not UTF-8 (a token address read from outside) has no JSON form.
      throw EncodingError(std::string("The field study cannot be written: ") + error.what());
    }
  }
  // The study is one value: it replaces whatever study the file held.
  storeAt(*location, problems).replace(text, [](const std::string& stored) { CacheFile::decode<Field::File>(stored); });
  excludeFromBackup(*location);
}

}  // namespace qx::FieldStudyFile
