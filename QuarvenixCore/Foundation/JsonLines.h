#pragma once

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

/// Calls `each(line, json)` for every non-empty line of a JSON-lines text, in file order, with
/// the line's JSON, or none when the line is not JSON or nests deeper than
/// json_coding::maxDepth. What a line must decode to is the caller's.
template <typename Each>
void forEachJsonLine(std::string_view text, Each&& each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty()) continue;
    std::size_t tooDeep = 0;
    auto json = json_coding::parseBounded(line, &tooDeep);
    if (tooDeep > 0) json.reset();
    each(line, std::move(json));
  }
}

/// The lines of a JSON-lines file that read as `T`, in file order, decoded in the date form
/// of the caller's DateFormScope. Empty lines are skipped; a line that is not JSON, nests
/// deeper than json_coding::maxDepth or does not decode (a write a crash tore, a kind of
/// another version) costs only itself.
template <typename T>
std::vector<T> decodeJsonLines(std::string_view text) {
  std::vector<T> out;
  forEachJsonLine(text, [&](std::string_view, std::optional<json_coding::Json> json) {
    if (!json) return;
    try {
      out.push_back(json->get<T>());
    } catch (const std::exception&) {
    }
  });
  return out;
}

}  // namespace qx
