#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Foundation/Defaults.h"
#include "Harness/RenderProfile.h"

namespace qx::app {
namespace {
namespace render_profile_tests {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void put(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// A render run reads and writes only folders of its own, with no keyring to reach, and leaves
// the environment as it found it.
TEST(RenderProfile, KeepsTheRunAwayFromTheTradersFoldersAndKeyring) {
  const std::vector<const char*> names = {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                          RenderProfile::kBusVariable};
  std::vector<std::optional<std::string>> outside;
  for (const char* name : names) outside.push_back(variable(name));

  // The trader's own settings, one folder left to its default, and a session bus.
  const std::vector<std::optional<std::string>> trader = {"/home/trader/.cache", std::nullopt, "/home/trader/.config",
                                                          "unix:path=/run/user/1000/bus"};
  for (std::size_t i = 0; i < names.size(); ++i) put(names[i], trader[i]);

  std::filesystem::path root;
  {
    auto profile = RenderProfile::make();
    ASSERT_TRUE(profile);
    root = profile->root();
    for (const char* name : RenderProfile::folderVariables()) {
      const auto value = variable(name);
      ASSERT_TRUE(value) << name;
      const std::filesystem::path folder(*value);
      EXPECT_EQ(folder.parent_path(), root) << name;
      EXPECT_TRUE(std::filesystem::is_directory(folder)) << name;
    }
    EXPECT_FALSE(variable(RenderProfile::kBusVariable));
    // The settings the model opens are the run's own.
    ASSERT_TRUE(Defaults::standardFolder());
    EXPECT_EQ(Defaults::standardFolder()->parent_path().parent_path(), root);
  }
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(variable(names[i]), trader[i]) << names[i];
  EXPECT_FALSE(std::filesystem::exists(root));

  for (std::size_t i = 0; i < names.size(); ++i) put(names[i], outside[i]);
}

}  // namespace render_profile_tests
}  // namespace
}  // namespace qx::app
