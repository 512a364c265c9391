#pragma once

#include <exception>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

/// The lines of a JSON-lines file that read as `T`, in file order, decoded in the date form
/// of the caller's DateFormScope. Empty lines are skipped; a line that is not JSON, nests
/// deeper than json_coding::maxDepth or does not decode (a write a crash tore, a kind of
/// another version) costs only itself.
template <typename T>
std::vector<T> decodeJsonLines(std::string_view text) {
  std::vector<T> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty()) continue;
    std::size_t tooDeep = 0;
    auto json = json_coding::parseBounded(line, &tooDeep);
    if (!json || tooDeep > 0) continue;
    try {
      out.push_back(json->get<T>());
    } catch (const std::exception&) {
    }
  }
  return out;
}

}  // namespace qx
