/*
 * Writes a SoldNear to JSON and reads it back, keeping an absent seller list distinct from an
 * empty one.
 */
#include "Records/SoldNear.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

void to_json(json& out, const SoldNear& near) {
  // nlohmann writes NaN and infinity as null, which would not read back as a number.
  if (!std::isfinite(near.share)) throw EncodingError("A sold-near share that is not finite cannot be written.");
  out = json::object();
  out["sells"] = near.sells;
  out["share"] = near.share;
  out["bigHolders"] = near.bigHolders;
  out["creatorSold"] = near.creatorSold;
  out["read"] = near.read;
  out["complete"] = near.complete;
  if (near.sellers) out["sellers"] = *near.sellers;
}

void from_json(const json& in, SoldNear& near) {
  // Filling a local first leaves the caller's value unchanged when a key throws halfway.
  SoldNear read;
  read.sells = integer(in, "sells");
  read.share = number(in, "share");
  read.bigHolders = integer(in, "bigHolders");
  read.creatorSold = flag(in, "creatorSold");
  read.read = integer(in, "read");
  read.complete = flag(in, "complete");
  if (const json* sellers = optionalMember(in, "sellers")) read.sellers = toTexts(*sellers, "sellers");
  near = std::move(read);
}

}  // namespace qx
