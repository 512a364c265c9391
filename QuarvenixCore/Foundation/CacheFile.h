#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/JsonCoding.h"

namespace qx {

/// The file of a store that keeps re-readable data: one value written whole and atomically
/// in the platform coder's form (dates in seconds since 2001). A cache works from memory
/// when its file cannot be read or written, so neither call reports a failure beyond its
/// result.
namespace CacheFile {

/// The file's value; none when it is missing, cannot be read, is not JSON, nests deeper
/// than the coding keeps, or does not decode as T.
template <class T>
std::optional<T> read(const std::filesystem::path& path) {
  try {
    const auto text = AtomicFile::read(path);
    if (!text) return std::nullopt;
    std::size_t leftOut = 0;
    const auto parsed = json_coding::parseBounded(*text, &leftOut);
    if (!parsed || leftOut > 0) return std::nullopt;
    DateFormScope scope(DateForm::sinceReference);
    T value{};
    from_json(*parsed, value);
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// Writes the value as the whole file; whether it was written. A value that cannot be
/// encoded leaves the file as it was.
template <class T>
bool write(const std::filesystem::path& path, const T& value) {
  std::string text;
  try {
    DateFormScope scope(DateForm::sinceReference);
    nlohmann::json out;
    to_json(out, value);
    text = out.dump();
  } catch (const std::exception&) {
    return false;
  }
  try {
    AtomicFile::write(path, text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace CacheFile
}  // namespace qx
