#include "Records/UnwindAlerts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"

namespace qx {
namespace {

TEST(UnwindAlertsFirst, HoldersOnlyWhenKnown) {
  UnwindAlerts::First first{100.0, std::nullopt};
  EXPECT_EQ(nlohmann::json(first).dump(), R"({"poolCash":100.0})");
  EXPECT_EQ(nlohmann::json(UnwindAlerts::First{100.0, 50.0}).get<UnwindAlerts::First>(), (UnwindAlerts::First{100.0, 50.0}));
  EXPECT_THROW(nlohmann::json::parse(R"({"holders":5})").get<UnwindAlerts::First>(), DecodingError);
}

}  // namespace
}  // namespace qx
