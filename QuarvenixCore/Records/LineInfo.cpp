/*
 * Codes a LineInfo as a JSON object, with absent optionals left out, and assigns the target only
 * after the last key was read, so a throw leaves it unchanged.
 */
#include "Records/LineInfo.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

void to_json(json& out, const LineInfo& line) {
  out = json::object();
  if (line.count) out["count"] = *line.count;
  out["atLeast"] = line.atLeast;
  if (line.soldNear) out["soldNear"] = *line.soldNear;
}

void from_json(const json& in, LineInfo& line) {
  LineInfo read;
  read.count = optionalInteger(in, "count");
  read.atLeast = flag(in, "atLeast");
  if (const json* near = optionalMember(in, "soldNear")) read.soldNear = near->get<SoldNear>();
  line = std::move(read);
}

}  // namespace qx
