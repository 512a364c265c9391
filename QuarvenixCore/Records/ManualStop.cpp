#include "Records/ManualStop.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

void to_json(nlohmann::json& j, const ManualStop& stop) {
  j = nlohmann::json{{"setAt", json_coding::encodeDate(stop.setAt)}, {"until", json_coding::encodeDate(stop.until)}};
}

void from_json(const nlohmann::json& j, ManualStop& stop) {
  stop = ManualStop{json_coding::date(j, "setAt"), json_coding::date(j, "until")};
}

}  // namespace qx
