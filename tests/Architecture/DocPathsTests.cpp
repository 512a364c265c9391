// The developers' maps (docs/DEVELOPING.md, OnChain/README.md) name files and folders in
// backticks; a move that leaves a map behind sends the next maintainer to a place that is not
// there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// The spans in backticks of `text` that name a place in the tree: one word holding a "/",
/// with no placeholder ("<Name>", "*"), variable ("$XDG_…"), option or address in it.
std::vector<std::string> namedPaths(std::string_view text) {
  std::vector<std::string> paths;
  for (std::size_t open = text.find('`'); open != std::string_view::npos; open = text.find('`', open)) {
    const std::size_t close = text.find('`', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view span = text.substr(open + 1, close - open - 1);
    open = close + 1;
    if (span.find('/') == std::string_view::npos || span.find("://") != std::string_view::npos) continue;
    if (span.find_first_of(" \t\n<>*$") != std::string_view::npos || span.front() == '-') continue;
    paths.emplace_back(span);
  }
  return paths;
}

/// The named paths of `text` that exist under none of `roots`.
std::vector<std::string> missingPaths(std::string_view text, const std::vector<fs::path>& roots) {
  std::vector<std::string> missing;
  for (const auto& path : namedPaths(text)) {
    bool found = false;
    for (const auto& root : roots) found = found || fs::exists(root / path);
    if (!found) missing.push_back(path);
  }
  return missing;
}

TEST(DocPathsCheck, TakesOnlyPathsAndFindsTheMissingOnes) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(namedPaths("see `tools/chain` and `Model/<Name>/`, `$XDG_DATA_HOME/Quarvenix/`, `quarvenix://check`, "
                       "`tools/rebuild-count BUILD HEADER`, `Lens`, `-o a/b` and `OnChain/EVMVault/compile`"),
            (Paths{"tools/chain", "OnChain/EVMVault/compile"}));
  EXPECT_TRUE(namedPaths("an unclosed `tools/chain").empty());

  const char* source = std::getenv("QX_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "QX_SOURCE_DIR is not set";
  const fs::path root(source);
  EXPECT_EQ(missingPaths("`tests/Architecture/` `Model/AppModel.h` `tests/Architecture/Gone.cpp` `Apps/Nowhere/`",
                         {root, root / "Apps" / "Quarvenix"}),
            (Paths{"tests/Architecture/Gone.cpp", "Apps/Nowhere/"}));
}

TEST(DocPaths, EveryPathTheMapsNameExists) {
  const char* source = std::getenv("QX_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "QX_SOURCE_DIR is not set";
  const fs::path root(source);
  struct Map {
    fs::path file;
    std::size_t least;  // a map that names fewer paths than this is not the map it was
    std::vector<fs::path> roots;
  };
  // Paths from the top of the tree, as includes name them (from the application or the core), or
  // from the map's own folder.
  const std::vector<Map> maps = {
      {"docs/DEVELOPING.md", 30, {root, root / "Apps" / "Quarvenix", root / "QuarvenixCore"}},
      {"OnChain/README.md", 5, {root, root / "OnChain"}},
  };
  for (const auto& map : maps) {
    std::ifstream in(root / map.file);
    ASSERT_TRUE(in) << map.file << " was not found under QX_SOURCE_DIR";
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_GE(namedPaths(text).size(), map.least) << map.file << " names hardly any path";
    const auto missing = missingPaths(text, map.roots);
    std::string list;
    for (const auto& path : missing) list += "\n  " + path;
    EXPECT_TRUE(missing.empty()) << map.file << " names paths that do not exist:" << list;
  }
}

}  // namespace
