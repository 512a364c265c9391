#pragma once

#include <map>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// Which trips the rules that were on keep (USD per trip key), and which trips had no
/// price path to replay on.
struct KeepsMark {
  std::map<std::string, double> keeps{};
  std::set<std::string> noPath{};

  bool operator==(const KeepsMark&) const = default;
};

/// {"keeps": {<trip key>: <number>}, "noPath": [<trip key>, ...]}, both required.
void to_json(nlohmann::json& j, const KeepsMark& mark);
void from_json(const nlohmann::json& j, KeepsMark& mark);

}  // namespace qx
