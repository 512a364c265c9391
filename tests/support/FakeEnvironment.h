#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "Foundation/Folders.h"

namespace qx::test {

/// An environment that holds exactly `variables`, for the folder lookups that take one.
inline Folders::Environment environmentOf(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace qx::test
