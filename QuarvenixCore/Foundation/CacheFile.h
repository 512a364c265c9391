#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/StoreFile.h"

namespace qx {

/// The coding of a store's file that keeps one value in the platform coder's form (dates in
/// seconds since 2001), read and written through a StoreFile: a missing file is told from
/// one that cannot be read, which is set aside before anything is written over it.
namespace CacheFile {

/// The value of a file's text. Throws DecodingError when the text is not JSON, nests
/// deeper than the coding keeps, or does not decode as T.
template <class T>
T decode(std::string_view text) {
  std::size_t leftOut = 0;
  const auto parsed = json_coding::parseBounded(text, &leftOut);
  if (!parsed) throw DecodingError::dataCorrupted("the file is not JSON");
  if (leftOut > 0) throw DecodingError::dataCorrupted("the file nests deeper than " + std::to_string(json_coding::maxDepth) + " levels");
  DateFormScope scope(DateForm::sinceReference);
  T value{};
  from_json(*parsed, value);
  return value;
}

/// The file's text of a value. Throws what the coding throws (a number that is not
/// finite).
template <class T>
std::string encode(const T& value) {
  DateFormScope scope(DateForm::sinceReference);
  nlohmann::json out;
  to_json(out, value);
  return out.dump();
}

/// The file's value, read under its lock; `unreadable` says why a file that is there
/// could not be read (it is then left as it is).
template <class T>
StoreFile::Read<T> load(const StoreFile& file) {
  return file.load<T>([](const std::string& text) { return decode<T>(text); });
}

/// Read-merge-write of the file's value (StoreFile::update): `merge(T& current)` puts the
/// writer's changes on what the file holds now and says whether to write.
template <class T, class Merge>
std::optional<T> update(const StoreFile& file, Merge&& merge) {
  return file.update<T>([](const std::string& text) { return decode<T>(text); }, std::forward<Merge>(merge),
                        [](const T& value) { return encode<T>(value); });
}

}  // namespace CacheFile
}  // namespace qx
