/*
 * Checks that a logger's lines reach the system log it was given, with level, subsystem and
 * category, and that a link's path and a dollar amount are cut out of the message first.
 */
#include "Foundation/AppLog.h"

#include <gtest/gtest.h>

#include "Platform/SystemLogMemory.h"

namespace qx {
namespace {

TEST(AppLog, LoggerWritesUnderTheSubsystemAndCategoryAndRedacts) {
  SystemLogMemory system;
  auto review = AppLog::logger("review", system);
  review.error("read of https://node.example.com/key/abc failed for $1,200");
  // Percent signs arriving unchanged show that the message is not used as a format string.
  review.info("%s %n taken as text");
  auto lines = system.lines();
  ASSERT_EQ(lines.size(), 2u);
  // No identifier is set in this test program.
  EXPECT_EQ(lines[0], (SystemLogMemory::Line{LogLevel::error, "app.quarvenix", "review",
                                             "read of https://node.example.com/… failed for $…"}));
  EXPECT_EQ(lines[1].level, LogLevel::info);
  EXPECT_EQ(lines[1].message, "%s %n taken as text");
}

}  // namespace
}  // namespace qx
