/*
 * Pins the JSON form of stop events, day logs and body days, by comparing the written text,
 * reading it back and expecting a DecodingError for input that does not fit.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/BodyDay.h"
#include "Records/DayLog.h"
#include "Records/StopEvent.h"

namespace qx {
namespace {

using Json = nlohmann::json;

TEST(StopEvent, CodingAndUnknownKinds) {
  // The nested stop uses the same time base as the event, so its start at the reference date is
  // written as 0.0.
  StopEvent event{StopEvent::Kind::ended, kReferenceDateOffset + 10, ManualStop{kReferenceDateOffset, kReferenceDateOffset + 20}};
  EXPECT_EQ(Json(event).dump(), R"({"at":10.0,"kind":"ended","stop":{"setAt":0.0,"until":20.0}})");
  EXPECT_EQ(Json(event).get<StopEvent>(), event);
  // Kinds are matched by exact spelling, so a capital letter is enough to be refused.
  for (const char* kind : {"Set", "paused"}) {
    Json bad = event;
    bad["kind"] = kind;
    EXPECT_THROW(bad.get<StopEvent>(), DecodingError) << kind;
  }
  EXPECT_THROW(Json::parse(R"({"setAt":1})").get<ManualStop>(), DecodingError);
}

TEST(DayLogAndBodyDay, OptionalKeysAndRequiredPulses) {
  // Absent values are left out when writing, and null reads as absent. A fractional mood is an
  // error and is not rounded.
  EXPECT_EQ(Json(DayLog{}).dump(), "{}");
  EXPECT_EQ(Json(DayLog{7.5, 4}).get<DayLog>(), (DayLog{7.5, 4}));
  EXPECT_EQ(Json::parse(R"({"sleep":null,"mood":3})").get<DayLog>(), (DayLog{std::nullopt, 3}));
  EXPECT_THROW(Json::parse(R"({"mood":3.5})").get<DayLog>(), DecodingError);

  BodyDay day{{Pulse{kReferenceDateOffset + 1.5, Pulse::Kind::restingHeartRate, 52.0, std::nullopt},
               Pulse{kReferenceDateOffset + 2, Pulse::Kind::look, 1.0, "base:0xabc"}}};
  Json coded = day;
  EXPECT_EQ(coded["pulses"][0].dump(), R"({"at":1.5,"kind":"restingHeartRate","value":52.0})");
  EXPECT_EQ(coded.get<BodyDay>(), day);
  // Unlike the day log's keys, pulses must be present.
  EXPECT_THROW(Json::object().get<BodyDay>(), DecodingError);
  EXPECT_THROW(Json::parse(R"({"pulses":[{"at":0,"kind":"HeartRate","value":1}]})").get<BodyDay>(), DecodingError);
}

}  // namespace
}  // namespace qx
