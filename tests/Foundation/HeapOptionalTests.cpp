/*
 * Checks that HeapOptional behaves as a value like std::optional: copies are deep, and comparison,
 * value_or and assignment work with plain values, std::optional and std::nullopt.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "Foundation/HeapOptional.h"

namespace qx {
namespace {

TEST(HeapOptional, CopiesOwnTheirValueAndChangesStayInTheirCopy) {
  HeapOptional<std::map<std::string, double>> original = std::map<std::string, double>{{"a", 1}};
  HeapOptional<std::map<std::string, double>> copy = original;
  (*copy)["b"] = 2;
  EXPECT_EQ(original->size(), 1u);
  EXPECT_EQ(copy->size(), 2u);
  EXPECT_FALSE(original == copy);

  copy = original;
  EXPECT_TRUE(original == copy);
  // Changing the source after the assignment shows that copy holds its own map: it still reads 1
  // while original reads 5. A shared pointer would let the 5 through.
  original->at("a") = 5;
  EXPECT_EQ(copy->at("a"), 1);

  HeapOptional<std::map<std::string, double>> moved = std::move(copy);
  EXPECT_EQ(moved->at("a"), 1);
}

TEST(HeapOptional, ReadsAndComparesLikeAnOptional) {
  HeapOptional<std::string> empty;
  HeapOptional<std::string> full = std::string("USDC");
  EXPECT_FALSE(empty);
  EXPECT_TRUE(empty == std::nullopt);
  EXPECT_TRUE(empty == std::optional<std::string>());
  // An empty one equals no value, only another empty one or std::nullopt.
  EXPECT_FALSE(empty == "USDC");
  EXPECT_TRUE(full == "USDC");
  EXPECT_TRUE(full == std::optional<std::string>("USDC"));
  EXPECT_FALSE(full == std::optional<std::string>());
  EXPECT_FALSE(full == empty);
  EXPECT_EQ(empty.value_or("none"), "none");
  EXPECT_EQ(full.value_or("none"), "USDC");

  // Assigning from an optional empties or fills; assigning a value writes in place.
  full = std::optional<std::string>();
  EXPECT_FALSE(full.has_value());
  full = std::optional<std::string>("SOL");
  EXPECT_EQ(*full, "SOL");
  // The literal is assigned directly, without building a std::string or an optional first.
  full = "ETH";
  EXPECT_EQ(*full, "ETH");
  full = std::nullopt;
  EXPECT_TRUE(full == empty);
}

}  // namespace
}  // namespace qx
