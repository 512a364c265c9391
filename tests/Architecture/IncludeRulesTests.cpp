// The direction of includes inside the core library.
//
// QuarvenixKit is one library; what keeps it easy to change is that its folders include one
// another one way only:
//   - Platform/ includes nothing from other folders; Foundation/ only Platform/.
//   - A record that a round trip or another shared value carries may be included from any
//     folder. Such a header says so with the line "// layer: shared record" and includes only
//     Foundation/, Platform/ and other shared records.
//   - Every other include between folders makes an edge between the two folders, and those
//     edges form no cycle: the behaviour of a subsystem uses only what lies below it.
//   - The readers' shared vocabulary (Sources/) lies below the readers (Solana/, Venues/),
//     and the facade that picks a reader per network (DataSources/) above them all.
// Each failure names the file and the include that breaks a rule.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kRecordMarker = "// layer: shared record";

struct Include {
  std::string file;    // "Ledger/RoundTrip.h"
  std::string target;  // "Market/Attempt.h"
  friend bool operator==(const Include&, const Include&) = default;
};

struct CoreFile {
  std::vector<std::string> includes;
  bool markedRecord = false;
};

using Core = std::map<std::string, CoreFile>;
using Edges = std::map<std::pair<std::string, std::string>, std::vector<Include>>;

std::string folderOf(const std::string& path) { return path.substr(0, path.find('/')); }
bool isGround(const std::string& folder) { return folder == "Foundation" || folder == "Platform"; }
bool isRecord(const Core& core, const std::string& path) {
  auto found = core.find(path);
  return found != core.end() && found->second.markedRecord;
}

Core readCore(const fs::path& root) {
  static const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  Core files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    CoreFile file;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch match;
      if (std::regex_search(line, match, include)) file.includes.push_back(match[1]);
      if (line.rfind(kRecordMarker, 0) == 0) file.markedRecord = true;
    }
    files[fs::relative(entry.path(), root).generic_string()] = std::move(file);
  }
  return files;
}

std::vector<Include> unknownIncludes(const Core& core) {
  std::vector<Include> wrong;
  for (const auto& [path, file] : core) {
    for (const auto& target : file.includes) {
      if (target.find('/') == std::string::npos || !core.contains(target)) wrong.push_back({path, target});
    }
  }
  return wrong;
}

std::vector<Include> groundViolations(const Core& core) {
  std::vector<Include> wrong;
  for (const auto& [path, file] : core) {
    const auto from = folderOf(path);
    if (!isGround(from)) continue;
    for (const auto& target : file.includes) {
      const auto to = folderOf(target);
      if (to != from && !(from == "Foundation" && to == "Platform")) wrong.push_back({path, target});
    }
  }
  return wrong;
}

std::vector<Include> recordViolations(const Core& core) {
  std::vector<Include> wrong;
  for (const auto& [path, file] : core) {
    if (!file.markedRecord) continue;
    if (!path.ends_with(".h")) {
      wrong.push_back({path, "(the record marker belongs in a header)"});
      continue;
    }
    for (const auto& target : file.includes) {
      if (!isGround(folderOf(target)) && !isRecord(core, target)) wrong.push_back({path, target});
    }
  }
  return wrong;
}

/// Includes from one folder into another that are neither ground nor shared records.
Edges folderEdges(const Core& core) {
  Edges edges;
  for (const auto& [path, file] : core) {
    const auto from = folderOf(path);
    for (const auto& target : file.includes) {
      const auto to = folderOf(target);
      if (to == from || isGround(to) || isRecord(core, target)) continue;
      edges[{from, to}].push_back({path, target});
    }
  }
  return edges;
}

/// The includes of one cycle between folders, or none.
std::vector<Include> cycleIncludes(const Core& core) {
  const auto edges = folderEdges(core);
  std::map<std::string, std::set<std::string>> next;
  for (const auto& [edge, includes] : edges) next[edge.first].insert(edge.second);

  std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
  std::vector<std::string> path;
  std::vector<std::string> cycle;
  std::function<bool(const std::string&)> visit = [&](const std::string& folder) {
    state[folder] = 1;
    path.push_back(folder);
    for (const auto& to : next[folder]) {
      if (state[to] == 1) {
        cycle.assign(std::find(path.begin(), path.end(), to), path.end());
        cycle.push_back(to);
        return true;
      }
      if (state[to] == 0 && visit(to)) return true;
    }
    path.pop_back();
    state[folder] = 2;
    return false;
  };
  for (const auto& [folder, targets] : next) {
    if (state[folder] == 0 && visit(folder)) break;
  }
  std::vector<Include> shown;
  for (std::size_t i = 0; i + 1 < cycle.size(); ++i) {
    const auto& includes = edges.at({cycle[i], cycle[i + 1]});
    shown.insert(shown.end(), includes.begin(), includes.end());
  }
  return shown;
}

std::vector<Include> readerOrderViolations(const Core& core) {
  // (lower, higher): the lower folder never uses the behaviour of the higher one.
  static const std::vector<std::pair<std::string, std::string>> below = {
      {"Sources", "Solana"},     {"Sources", "Venues"},     {"Sources", "DataSources"},
      {"Solana", "DataSources"}, {"Venues", "DataSources"}, {"Solana", "Venues"},
  };
  const auto edges = folderEdges(core);
  std::vector<Include> wrong;
  for (const auto& [lower, higher] : below) {
    if (auto found = edges.find({lower, higher}); found != edges.end()) {
      wrong.insert(wrong.end(), found->second.begin(), found->second.end());
    }
  }
  return wrong;
}

std::string describe(const std::vector<Include>& includes) {
  std::ostringstream text;
  for (const auto& include : includes) text << "\n  " << include.file << " includes \"" << include.target << "\"";
  return text.str();
}

class CoreIncludes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* source = std::getenv("QX_SOURCE_DIR");
    if (source == nullptr) return;
    const auto root = fs::path(source) / "QuarvenixCore";
    if (fs::is_directory(root)) core_ = readCore(root);
  }
  void SetUp() override {
    ASSERT_NE(std::getenv("QX_SOURCE_DIR"), nullptr) << "QX_SOURCE_DIR is not set";
    ASSERT_GT(core_.size(), 100u) << "the core's files were not found under QX_SOURCE_DIR";
  }
  static inline Core core_;
};

TEST_F(CoreIncludes, NameCoreFilesFromTheirFolder) {
  auto wrong = unknownIncludes(core_);
  EXPECT_TRUE(wrong.empty()) << "includes that do not start at a core folder or name no core file:" << describe(wrong);
}

TEST_F(CoreIncludes, PlatformAndFoundationIncludeOnlyTheGround) {
  auto wrong = groundViolations(core_);
  EXPECT_TRUE(wrong.empty()) << "Platform/ includes only itself, Foundation/ only itself and Platform/:" << describe(wrong);
}

TEST_F(CoreIncludes, SharedRecordsIncludeOnlyTheGroundAndOtherRecords) {
  auto wrong = recordViolations(core_);
  EXPECT_TRUE(wrong.empty()) << "a shared record includes only Foundation/, Platform/ and shared records:" << describe(wrong);
}

TEST_F(CoreIncludes, FoldersIncludeOneAnotherOneWayOnly) {
  auto cycle = cycleIncludes(core_);
  EXPECT_TRUE(cycle.empty()) << "these includes make folders include one another in a circle (move the shared "
                                "record down and mark it \""
                             << kRecordMarker << "\", or move the behaviour up):" << describe(cycle);
}

TEST_F(CoreIncludes, ReadersStandBetweenTheirVocabularyAndTheFacade) {
  auto wrong = readerOrderViolations(core_);
  EXPECT_TRUE(wrong.empty()) << "the readers' vocabulary lies below the readers, the facade above them:" << describe(wrong);
}

// The rules on a small made tree, so a check that can never fail would show here.
TEST(IncludeRulesCheck, CatchesEachKindOfBreach) {
  Core core;
  core["Foundation/Date.h"] = {{"Platform/Log.h"}, false};
  core["Foundation/Money.h"] = {{"Ledger/Fill.h"}, false};
  core["Platform/Log.h"] = {{"Foundation/Date.h"}, false};
  core["Ledger/Fill.h"] = {{"Foundation/Date.h", "Market/Try.h"}, false};
  core["Market/Try.h"] = {{"Foundation/Date.h"}, true};
  core["Market/Line.h"] = {{"Ledger/Fill.h"}, true};
  core["Market/Line.cpp"] = {{"Market/Line.h", "Ledger/Fill.h"}, false};
  core["Ledger/Trip.cpp"] = {{"Market/Line.h", "Market/Reader.h"}, false};
  core["Market/Reader.h"] = {{}, false};
  core["Sources/Activity.cpp"] = {{"Solana/Reader.h", "Solana/Costs.h", "Missing.h"}, false};
  core["Solana/Reader.h"] = {{"Sources/Activity.h"}, false};
  core["Solana/Costs.h"] = {{}, true};
  core["Sources/Activity.h"] = {{}, false};

  EXPECT_EQ(unknownIncludes(core), (std::vector<Include>{{"Sources/Activity.cpp", "Missing.h"}}));
  EXPECT_EQ(groundViolations(core), (std::vector<Include>{{"Foundation/Money.h", "Ledger/Fill.h"},
                                                          {"Platform/Log.h", "Foundation/Date.h"}}));
  EXPECT_EQ(recordViolations(core), (std::vector<Include>{{"Market/Line.h", "Ledger/Fill.h"}}));
  // Ledger -> Market through Market/Reader.h, Market -> Ledger through Market/Line.cpp; the
  // include of the record Market/Try.h makes no edge.
  const auto cycle = cycleIncludes(core);
  EXPECT_NE(std::find(cycle.begin(), cycle.end(), Include{"Ledger/Trip.cpp", "Market/Reader.h"}), cycle.end());
  EXPECT_NE(std::find(cycle.begin(), cycle.end(), Include{"Market/Line.cpp", "Ledger/Fill.h"}), cycle.end());
  EXPECT_EQ(std::find(cycle.begin(), cycle.end(), Include{"Ledger/Fill.h", "Market/Try.h"}), cycle.end());
  EXPECT_EQ(readerOrderViolations(core), (std::vector<Include>{{"Sources/Activity.cpp", "Solana/Reader.h"}}));
}

TEST(IncludeRulesCheck, ReadsIncludesAndTheRecordMarker) {
  const auto root = fs::temp_directory_path() / ("qx-include-rules-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "B");
  std::ofstream(root / "B/Two.h") << "#pragma once\n// layer: shared record\n#include <vector>\n#include \"B/Three.h\"\n";
  std::ofstream(root / "B/Three.h") << "#pragma once\n  #  include \"A/One.h\"  // why\n";
  const auto core = readCore(root);
  fs::remove_all(root);
  ASSERT_EQ(core.size(), 2u);
  EXPECT_TRUE(core.at("B/Two.h").markedRecord);
  EXPECT_FALSE(core.at("B/Three.h").markedRecord);
  EXPECT_EQ(core.at("B/Two.h").includes, std::vector<std::string>{"B/Three.h"});
  EXPECT_EQ(core.at("B/Three.h").includes, std::vector<std::string>{"A/One.h"});
}

}  // namespace
