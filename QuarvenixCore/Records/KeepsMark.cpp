/*
 * Writes a KeepsMark as a JSON object and reads it back into a local value first, so a throw
 * part-way leaves the caller's mark as it was.
 */
#include "Records/KeepsMark.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

void to_json(nlohmann::json& j, const KeepsMark& mark) {
  j = nlohmann::json{{"keeps", mark.keeps}, {"noPath", mark.noPath}};
}

void from_json(const nlohmann::json& j, KeepsMark& mark) {
  const auto& keeps = json_coding::member(j, "keeps");
  // items() would also walk an array, with its indexes as keys, so the object requirement comes
  // before the loop.
  json_coding::requireObject(keeps, "keeps");
  KeepsMark out;
  for (const auto& [key, value] : keeps.items()) out.keeps.emplace(key, json_coding::toDouble(value, "keeps"));
  for (auto& key : json_coding::texts(j, "noPath")) out.noPath.insert(std::move(key));
  mark = std::move(out);
}

}  // namespace qx
