/*
 * Looks up in a room's list of sales how much was sold by a moment and when a level was reached,
 * and carries rooms to and from JSON. Both lookups walk `left` from the front, so they depend on
 * its time order.
 */
#include "Records/Room.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

namespace {

// Left unchecked, nlohmann would write a NaN or an infinity as null, which is no number to read
// back.
double roomNumber(double value) {
  if (!std::isfinite(value)) throw EncodingError("A room amount that is not finite cannot be written.");
  return value;
}

}  // namespace

double Room::share(Date time) const {
  double found = 0;
  // Later matches overwrite earlier ones: with 0.2 at time 10 and 0.5 at time 20, time 15 gives
  // 0.2.
  for (const Point& point : left) {
    if (point.time <= time) found = point.share;
  }
  return found;
}

std::optional<Date> Room::firstCross(double share) const {
  for (const Point& point : left) {
    if (point.share >= share) return point.time;
  }
  return std::nullopt;
}

void to_json(json& out, const Room::Point& point) {
  out = json::object();
  out["time"] = encodeDate(point.time);
  out["share"] = roomNumber(point.share);
}

void from_json(const json& in, Room::Point& point) {
  Room::Point read;
  read.time = date(in, "time");
  read.share = number(in, "share");
  point = read;
}

void to_json(json& out, const Room& room) {
  out = json::object();
  out["members"] = room.members;
  out["bought"] = roomNumber(room.bought);
  out["left"] = room.left;
  if (room.sellers) out["sellers"] = *room.sellers;
}

void from_json(const json& in, Room& room) {
  // Filled apart, so a throw halfway leaves `room` as it was.
  Room read;
  read.members = integer(in, "members");
  read.bought = number(in, "bought");
  const json& left = member(in, "left");
  if (!left.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"left\".");
  for (const auto& item : left) read.left.push_back(item.get<Room::Point>());
  if (const json* sellers = optionalMember(in, "sellers")) read.sellers = toTexts(*sellers, "sellers");
  room = std::move(read);
}

}  // namespace qx
