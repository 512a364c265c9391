// The model builds no views: what it asks of the shell goes through the navigator's signals,
// so no header of the model holds a function that hands back a widget.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// The lines of `text` that declare a function object handing back a widget, numbered from 1.
std::vector<int> widgetMakers(const std::string& text) {
  static const std::regex maker(R"(std::function<\s*std::unique_ptr<\s*QWidget\s*>)");
  std::vector<int> found;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (std::regex_search(line, maker)) found.push_back(number);
  }
  return found;
}

TEST(ShellRequestsCheck, FindsAFunctionThatHandsBackAWidget) {
  EXPECT_EQ(widgetMakers("  std::function<std::unique_ptr<QWidget>()> liveCard{};\n"), std::vector<int>{1});
  EXPECT_EQ(widgetMakers("int a;\nstd::function< std::unique_ptr< QWidget >(int)> made;\n"), std::vector<int>{2});
  // A widget handed in to be shown is no maker.
  EXPECT_TRUE(widgetMakers("  void show(std::unique_ptr<QWidget> card, int width);\n").empty());
}

TEST(ShellRequests, NoModelHeaderHoldsAWidgetMaker) {
  const char* source = std::getenv("QX_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "QX_SOURCE_DIR is not set";
  const fs::path model = fs::path(source) / "Apps" / "Quarvenix" / "Model";
  ASSERT_TRUE(fs::is_directory(model));
  int headers = 0;
  for (const auto& entry : fs::recursive_directory_iterator(model)) {
    if (entry.path().extension() != ".h") continue;
    ++headers;
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const int line : widgetMakers(text))
      ADD_FAILURE() << fs::relative(entry.path(), source).string() << ":" << line
                    << " hands back a widget; ask the shell through the navigator instead";
  }
  EXPECT_GT(headers, 50);
}

}  // namespace
