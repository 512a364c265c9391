/*
 * Pins the JSON text of a BumpEvent, its round trip, and the refusal of an unknown kind or a
 * missing field.
 */
#include "Records/BumpEvent.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"

namespace qx {
namespace {

TEST(BumpEvent, CodingAndKindTexts) {
  // The time is written relative to kReferenceDateOffset, so the offset plus 5 comes out as 5.0.
  BumpEvent event{BumpEvent::Kind::continued, kReferenceDateOffset + 5, "app.example.com", true};
  EXPECT_EQ(nlohmann::json(event).dump(), R"({"at":5.0,"kind":"continued","ok":true,"what":"app.example.com"})");
  EXPECT_EQ(nlohmann::json(event).get<BumpEvent>(), event);
  EXPECT_EQ(bumpEventKindFromString("continue"), std::nullopt);
  EXPECT_THROW(nlohmann::json::parse(R"({"kind":"paused","at":0,"what":"","ok":true})").get<BumpEvent>(), DecodingError);
  EXPECT_THROW(nlohmann::json::parse(R"({"kind":"held","at":0,"what":""})").get<BumpEvent>(), DecodingError);
}

}  // namespace
}  // namespace qx
