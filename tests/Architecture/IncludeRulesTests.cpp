// The direction of includes inside the core library and inside the desktop application.
//
// QuarvenixKit is one library; what keeps it easy to change is that its folders include one
// another one way only. QuarvenixCore/Layers.txt lists every folder once, from the ground up:
// a file includes only files of its own folder and of folders listed before it. Its first
// three lines are fixed: Platform/ (below everything), Foundation/, then Records/, the
// values that several subsystems share (their types and coding, no behaviour).
// The application keeps the same rule with its own list, Apps/Quarvenix/Layers.txt, whose
// ground is Theme/; it may include any core file, and its program file (main.cpp, at the
// root) may include any folder. The core never includes the application.
// Each failure names the file and the include that breaks a rule.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string file;    // "Ledger/RoundTrip.h"
  std::string target;  // "Records/Attempt.h"
  friend bool operator==(const Include&, const Include&) = default;
};

/// Each core file (path relative to the core's root) with the core includes it names.
using Core = std::map<std::string, std::vector<std::string>>;

std::string folderOf(const std::string& path) { return path.substr(0, path.find('/')); }

/// The layer of an application file: its top folder, except inside Model/, where each
/// capability's folder is a layer of its own ("Model/Rules") and the files of the model that
/// owns them all (Model/AppModel*.h, Model/AppModel*.cpp) form the layer "Model/AppModel".
std::string appFolderOf(const std::string& path) {
  const std::string model = "Model/";
  if (path.rfind(model, 0) != 0) return folderOf(path);
  const auto rest = path.substr(model.size());
  if (const auto slash = rest.find('/'); slash != std::string::npos) return model + rest.substr(0, slash);
  if (rest.rfind("AppModel", 0) == 0) return model + "AppModel";
  return "Model";
}

using FolderOf = std::string (*)(const std::string&);

Core readCore(const fs::path& root) {
  static const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  Core files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    std::vector<std::string> includes;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // The expression tries every position of a line; only a line with a '#' can match.
      if (line.find('#') == std::string::npos) continue;
      std::smatch match;
      if (std::regex_search(line, match, include)) includes.push_back(match[1]);
    }
    files[fs::relative(entry.path(), root).generic_string()] = std::move(includes);
  }
  return files;
}

/// The folders of the layer list in their order; blank lines and text after '#' are left out.
std::vector<std::string> parseLayers(std::istream& in) {
  std::vector<std::string> folders;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const auto last = line.find_last_not_of(" \t\r");
    folders.push_back(line.substr(first, last - first + 1));
  }
  return folders;
}

/// Includes that name no file of `tree` (nor of `below`, the tree it stands on), or that do
/// not start at a folder.
std::vector<Include> unknownIncludes(const Core& tree, const Core* below = nullptr) {
  std::vector<Include> wrong;
  for (const auto& [path, includes] : tree) {
    for (const auto& target : includes) {
      const bool known = tree.contains(target) || (below && below->contains(target));
      // Only a file of the module below (the signer's, at its root) may go without a folder.
      const bool rooted = target.find('/') != std::string::npos || (below && below->contains(target));
      if (!rooted || !known) wrong.push_back({path, target});
    }
  }
  return wrong;
}

const std::vector<std::string>& coreGround() {
  static const std::vector<std::string> ground = {"Platform", "Foundation", "Records"};
  return ground;
}

/// What is wrong with the list itself: the fixed ground, folders missing, listed twice or
/// listed without existing.
std::vector<std::string> layerListProblems(const Core& core, const std::vector<std::string>& layers,
                                           const std::vector<std::string>& ground = coreGround(),
                                           FolderOf folder = folderOf) {
  std::vector<std::string> problems;
  if (layers.size() < ground.size() || !std::equal(ground.begin(), ground.end(), layers.begin())) {
    std::string names;
    for (const auto& folder : ground) names += (names.empty() ? "" : ", ") + folder;
    problems.push_back("the list starts with " + names);
  }
  std::set<std::string> seen;
  for (const auto& folder : layers) {
    if (!seen.insert(folder).second) problems.push_back(folder + " is listed twice");
  }
  std::set<std::string> present;
  for (const auto& [path, includes] : core) {
    if (path.find('/') != std::string::npos) present.insert(folder(path));
  }
  for (const auto& folder : present) {
    if (!seen.contains(folder)) problems.push_back(folder + " is not listed");
  }
  for (const auto& folder : seen) {
    if (!present.contains(folder)) problems.push_back(folder + " is listed but holds no source");
  }
  return problems;
}

/// Includes of a folder listed later than the including file's own folder (or of an unlisted
/// folder): every include that runs against the order. An include of `below` (the tree this one
/// stands on) is always allowed; so is anything a file at the root includes, when `below` is
/// given (the program's own file).
std::vector<Include> upwardIncludes(const Core& core, const std::vector<std::string>& layers,
                                    const Core* below = nullptr, FolderOf folder = folderOf) {
  std::map<std::string, std::size_t> rank;
  for (std::size_t i = 0; i < layers.size(); ++i) rank.emplace(layers[i], i);
  std::vector<Include> wrong;
  for (const auto& [path, includes] : core) {
    if (below && path.find('/') == std::string::npos) continue;
    const auto from = rank.find(folder(path));
    for (const auto& target : includes) {
      if (below && !core.contains(target) && below->contains(target)) continue;
      const auto to = rank.find(folder(target));
      if (from == rank.end() || to == rank.end() || to->second > from->second) wrong.push_back({path, target});
    }
  }
  return wrong;
}

/// Files that include the whole model though they are none of its own sources: only the
/// sources of its layer ("Model/AppModel*.cpp", the maker among them) see it whole. The shell,
/// the render harness, the program file, the benches and the tests make and reach it through
/// the maker (Model/AppModelMaker.h) and the capabilities' accessors, so that touching one
/// capability's header rebuilds only what shows that capability; a header that included it
/// would hand the whole model on to every file that includes that header.
std::vector<std::string> wholeModelIncluders(const Core& files) {
  static const std::string whole = "Model/AppModel.h";
  std::vector<std::string> wrong;
  for (const auto& [path, includes] : files) {
    if (std::find(includes.begin(), includes.end(), whole) == includes.end()) continue;
    const bool source = path.size() > 4 && path.compare(path.size() - 4, 4, ".cpp") == 0;
    if (source && appFolderOf(path) == "Model/AppModel") continue;
    wrong.push_back(path);
  }
  return wrong;
}

/// Whether the application file's layer is one capability of the model ("Model/Rules"), not the
/// model's ground nor the model that owns them all.
bool isCapability(const std::string& layer) {
  return layer.rfind("Model/", 0) == 0 && layer != "Model/AppModel";
}

/// Includes from one capability's folder of another capability's files: each capability stands
/// on the ground alone and reaches the others through the hooks the model wires.
std::vector<Include> crossCapabilityIncludes(const Core& app) {
  std::vector<Include> wrong;
  for (const auto& [path, includes] : app) {
    const auto from = appFolderOf(path);
    if (!isCapability(from)) continue;
    for (const auto& target : includes) {
      const auto to = appFolderOf(target);
      if (isCapability(to) && to != from) wrong.push_back({path, target});
    }
  }
  return wrong;
}

/// The folders of the views: every layer above the model that owns the capabilities, but the
/// window's composition (Shell/) and the render harness, which are the only ones that see the
/// whole model and hand each view the capabilities it shows.
std::vector<std::string> viewFolders(const std::vector<std::string>& layers) {
  std::vector<std::string> views;
  const auto owner = std::find(layers.begin(), layers.end(), "Model/AppModel");
  if (owner == layers.end()) return views;
  for (auto layer = std::next(owner); layer != layers.end(); ++layer) {
    if (*layer != "Shell" && *layer != "Harness") views.push_back(*layer);
  }
  return views;
}

/// Whether `path` is one of the shell's composition files: those that make the window, its
/// menus, the tray and the program's doors over the whole model and hand each view the pieces
/// it reads. Every other file of Shell/ is a view (the stop control, the standing panel, the
/// morning row, the tray's picture, the phone's banner, ...) and is held to the views' rules.
/// A new composition file is named here, where a reviewer sees it.
bool isShellComposition(const std::string& path) {
  static const std::set<std::string> composition = {
      "AppLinks", "DesktopCommands", "MainMenu", "MainWindow", "MenuBar", "ModelCharts", "ModelCommands",
      "ModelPages", "ModelToolbar", "QuarvenixApp", "QuitGuard", "RootView", "Services", "ShellNavigation",
      "TrayTile", "WindowGestures"};
  const std::string shell = "Shell/";
  if (path.rfind(shell, 0) != 0) return false;
  const auto name = path.substr(shell.size());
  return composition.contains(name.substr(0, name.rfind('.')));
}

/// Whether `path` is a view's file: in one of `views`, or in Shell/ and none of its composition.
bool isViewFile(const std::string& path, const std::vector<std::string>& views) {
  const auto folder = appFolderOf(path);
  if (folder == "Shell") return !isShellComposition(path);
  return std::find(views.begin(), views.end(), folder) != views.end();
}

/// The view headers, of `headers` (path under the application → text), that name the whole model
/// or its ground: the word `AppModel` or `ModelGround` anywhere in the text (a parameter, a
/// member, a forward declaration, an include of Model/AppModel.h, Model/AppModelMaker.h or
/// Model/ModelGround.h). A view that names either can reach every capability, or the settings
/// store and the setup, through it, and its constructor no longer says what it reads.
std::vector<std::string> viewHeadersNamingTheWholeModel(const std::map<std::string, std::string>& headers,
                                                        const std::vector<std::string>& views) {
  const auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  const auto names = [&](const std::string& text, const std::string& whole, const std::string& longer) {
    for (auto at = text.find(whole); at != std::string::npos; at = text.find(whole, at + 1)) {
      const auto end = at + whole.size();
      if (at > 0 && inName(text[at - 1])) continue;
      if (end == text.size() || !inName(text[end]) ||
          (!longer.empty() && text.compare(end, longer.size(), longer) == 0))
        return true;
    }
    return false;
  };
  std::vector<std::string> wrong;
  for (const auto& [path, text] : headers) {
    const bool header = path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0;
    if (!header || !isViewFile(path, views)) continue;
    if (names(text, "AppModel", "Maker.h") || names(text, "ModelGround", "")) wrong.push_back(path);
  }
  return wrong;
}

/// The application's files that include the model's ground (Model/ModelGround.h) though they
/// are none of the model's own (Model/), the shell's composition, the render harness or the
/// program file: a view is handed what it reads (Model/Published.h, the navigation model, the
/// navigator), and the ground's header, which the capabilities' work changes, rebuilds none of
/// them.
std::vector<std::string> groundIncluders(const Core& app) {
  static const std::string ground = "Model/ModelGround.h";
  std::vector<std::string> wrong;
  for (const auto& [path, includes] : app) {
    if (std::find(includes.begin(), includes.end(), ground) == includes.end()) continue;
    const auto folder = appFolderOf(path);
    if (folder == "Model" || folder.rfind("Model/", 0) == 0 || folder == "Harness" || isShellComposition(path) ||
        path == "main.cpp")
      continue;
    wrong.push_back(path);
  }
  return wrong;
}

/// The files under `root` of the source tree, each named from the source root ("tests/App/X.cpp").
Core readUnder(const fs::path& source, const std::string& root) {
  Core named;
  for (auto& [path, includes] : readCore(source / root)) named[root + "/" + path] = std::move(includes);
  return named;
}

std::string describe(const std::vector<Include>& includes) {
  std::ostringstream text;
  for (const auto& include : includes) text << "\n  " << include.file << " includes \"" << include.target << "\"";
  return text.str();
}

std::string describe(const std::vector<std::string>& problems) {
  std::ostringstream text;
  for (const auto& problem : problems) text << "\n  " << problem;
  return text.str();
}

class CoreIncludes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* source = std::getenv("QX_SOURCE_DIR");
    if (source == nullptr) return;
    const auto root = fs::path(source) / "QuarvenixCore";
    if (!fs::is_directory(root)) return;
    core_ = readCore(root);
    std::ifstream list(root / "Layers.txt");
    layers_ = parseLayers(list);
  }
  void SetUp() override {
    ASSERT_NE(std::getenv("QX_SOURCE_DIR"), nullptr) << "QX_SOURCE_DIR is not set";
    ASSERT_GT(core_.size(), 100u) << "the core's files were not found under QX_SOURCE_DIR";
    ASSERT_FALSE(layers_.empty()) << "QuarvenixCore/Layers.txt is missing or empty";
  }
  static inline Core core_;
  static inline std::vector<std::string> layers_;
};

TEST_F(CoreIncludes, NameCoreFilesFromTheirFolder) {
  auto wrong = unknownIncludes(core_);
  EXPECT_TRUE(wrong.empty()) << "includes that do not start at a core folder or name no core file:" << describe(wrong);
}

TEST_F(CoreIncludes, TheLayerListNamesEveryFolderOnce) {
  auto problems = layerListProblems(core_, layers_);
  EXPECT_TRUE(problems.empty()) << "QuarvenixCore/Layers.txt:" << describe(problems);
}

TEST_F(CoreIncludes, FoldersIncludeOnlyThemselvesAndTheFoldersBelow) {
  auto wrong = upwardIncludes(core_, layers_);
  EXPECT_TRUE(wrong.empty()) << "a folder includes only itself and folders listed before it in "
                                "QuarvenixCore/Layers.txt (move the shared type down into Records/, or "
                                "the behaviour up):"
                             << describe(wrong);
}

class AppIncludes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* source = std::getenv("QX_SOURCE_DIR");
    if (source == nullptr) return;
    const auto root = fs::path(source) / "Apps" / "Quarvenix";
    if (!fs::is_directory(root)) return;
    core_ = readCore(fs::path(source) / "QuarvenixCore");
    // The signer module is the framework's too: the application meets the vault keys there.
    core_.merge(readCore(fs::path(source) / "QuarvenixSigner"));
    app_ = readCore(root);
    std::ifstream list(root / "Layers.txt");
    layers_ = parseLayers(list);
    // The tests and the benches stand outside the layers, but they build the model too.
    outside_ = readUnder(source, "tests");
    outside_.merge(readUnder(source, "bench"));
  }
  void SetUp() override {
    ASSERT_NE(std::getenv("QX_SOURCE_DIR"), nullptr) << "QX_SOURCE_DIR is not set";
    ASSERT_GT(app_.size(), 100u) << "the application's files were not found under QX_SOURCE_DIR";
    ASSERT_FALSE(layers_.empty()) << "Apps/Quarvenix/Layers.txt is missing or empty";
  }
  static inline Core core_;
  static inline Core app_;
  static inline Core outside_;
  static inline std::vector<std::string> layers_;
};

TEST_F(AppIncludes, NameApplicationOrCoreFiles) {
  auto wrong = unknownIncludes(app_, &core_);
  EXPECT_TRUE(wrong.empty()) << "includes that name no application or core file:" << describe(wrong);
}

TEST_F(AppIncludes, TheLayerListNamesEveryFolderOnce) {
  auto problems = layerListProblems(app_, layers_, {"Theme"}, appFolderOf);
  EXPECT_TRUE(problems.empty()) << "Apps/Quarvenix/Layers.txt:" << describe(problems);
}

TEST_F(AppIncludes, FoldersIncludeOnlyThemselvesTheFoldersBelowAndTheCore) {
  auto wrong = upwardIncludes(app_, layers_, &core_, appFolderOf);
  EXPECT_TRUE(wrong.empty()) << "a folder includes only itself, folders listed before it in "
                                "Apps/Quarvenix/Layers.txt and the core (move a type two pages share "
                                "down, or the behaviour up):"
                             << describe(wrong);
}

TEST_F(AppIncludes, OnlyTheModelsOwnSourcesIncludeTheWholeModel) {
  ASSERT_GT(outside_.size(), 100u) << "the tests' and benches' files were not found under QX_SOURCE_DIR";
  auto wrong = wholeModelIncluders(app_);
  for (auto& path : wholeModelIncluders(outside_)) wrong.push_back(std::move(path));
  EXPECT_TRUE(wrong.empty()) << "files that include Model/AppModel.h instead of the capabilities they use "
                                "(Model/<Capability>/<Capability>Model.h) and, to make or drive the whole, "
                                "Model/AppModelMaker.h:"
                             << describe(wrong);
}

TEST_F(AppIncludes, ViewHeadersNameOnlyTheCapabilitiesTheyShow) {
  const char* source = std::getenv("QX_SOURCE_DIR");
  const auto root = fs::path(source) / "Apps" / "Quarvenix";
  const auto views = viewFolders(layers_);
  ASSERT_GT(views.size(), 10u) << "Apps/Quarvenix/Layers.txt lists no views above Model/AppModel";
  std::map<std::string, std::string> headers;
  for (const auto& [path, includes] : app_) {
    if (!isViewFile(path, views)) continue;
    std::ifstream in(root / path);
    headers[path] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(headers.size(), 100u) << "the views' files were not found under QX_SOURCE_DIR";
  auto wrong = viewHeadersNamingTheWholeModel(headers, views);
  EXPECT_TRUE(wrong.empty()) << "view headers that name AppModel or ModelGround: a view takes what it reads "
                                "(const Published&, Workspace&, RulesModel&, ...), and the shell or the harness "
                                "hands it over:"
                             << describe(wrong);
}

TEST_F(AppIncludes, OnlyTheModelTheShellsCompositionAndTheHarnessIncludeTheGround) {
  const auto wrong = groundIncluders(app_);
  EXPECT_TRUE(wrong.empty()) << "files that include Model/ModelGround.h though they read only what the model "
                                "publishes (Model/Published.h), the navigation model or the navigator:"
                             << describe(wrong);
}

TEST_F(AppIncludes, NoCapabilityIncludesAnother) {
  auto wrong = crossCapabilityIncludes(app_);
  EXPECT_TRUE(wrong.empty()) << "a capability's files include only its own folder and the model's ground; what "
                                "one needs of another comes through a hook the model wires:"
                             << describe(wrong);
}

TEST_F(AppIncludes, TheCoreNeverIncludesTheApplication) {
  std::vector<Include> wrong;
  for (const auto& [path, includes] : core_) {
    for (const auto& target : includes) {
      if (app_.contains(target) && !core_.contains(target)) wrong.push_back({path, target});
    }
  }
  EXPECT_TRUE(wrong.empty()) << "core files that include the application:" << describe(wrong);
}

// The rules on a small made tree, so a check that can never fail would show here.
TEST(IncludeRulesCheck, CatchesEachKindOfBreach) {
  Core core;
  core["Platform/Log.h"] = {"Foundation/Date.h"};
  core["Foundation/Date.h"] = {"Platform/Log.h"};
  core["Records/Fill.h"] = {"Foundation/Date.h", "Ledger/Book.h"};
  core["Ledger/Book.h"] = {"Records/Fill.h", "Ledger/Trip.h"};
  core["Ledger/Trip.h"] = {};
  core["Market/Line.cpp"] = {"Ledger/Book.h", "Missing.h", "Market/Gone.h"};
  core["Pools/Pool.h"] = {"Market/Line.h"};
  core["Market/Line.h"] = {};
  const std::vector<std::string> layers = {"Platform", "Foundation", "Records", "Ledger", "Pools", "Market"};

  EXPECT_EQ(unknownIncludes(core), (std::vector<Include>{{"Market/Line.cpp", "Missing.h"},
                                                         {"Market/Line.cpp", "Market/Gone.h"}}));
  EXPECT_TRUE(layerListProblems(core, layers).empty());
  EXPECT_EQ(upwardIncludes(core, layers), (std::vector<Include>{{"Market/Line.cpp", "Missing.h"},
                                                               {"Platform/Log.h", "Foundation/Date.h"},
                                                               {"Pools/Pool.h", "Market/Line.h"},
                                                               {"Records/Fill.h", "Ledger/Book.h"}}));
}

TEST(IncludeRulesCheck, AnApplicationStandsOnTheCore) {
  Core core;
  core["Foundation/Date.h"] = {};
  core["Trades/Query.h"] = {};
  Core app;
  app["Theme/Palette.h"] = {"Foundation/Date.h"};
  app["Model/Model.h"] = {"Theme/Palette.h", "Trades/Query.h", "Trades/List.h"};
  app["Trades/List.h"] = {"Trades/Query.h", "Model/Model.h", "Shell/Window.h"};
  app["Shell/Window.h"] = {"Trades/List.h"};
  app["main.cpp"] = {"Shell/Window.h", "Trades/List.h"};
  const std::vector<std::string> layers = {"Theme", "Model", "Trades", "Shell"};

  // "Trades/Query.h" is the core's: no application file has that name.
  EXPECT_TRUE(unknownIncludes(app, &core).empty());
  app["Trades/List.h"].push_back("Trades/Gone.h");
  EXPECT_EQ(unknownIncludes(app, &core), (std::vector<Include>{{"Trades/List.h", "Trades/Gone.h"}}));
  app["Trades/List.h"].pop_back();

  EXPECT_TRUE(layerListProblems(app, layers, {"Theme"}).empty());
  EXPECT_EQ(layerListProblems(app, {"Model", "Theme", "Trades", "Shell"}, {"Theme"}),
            (std::vector<std::string>{"the list starts with Theme"}));
  EXPECT_EQ(upwardIncludes(app, layers, &core), (std::vector<Include>{{"Model/Model.h", "Trades/List.h"},
                                                                    {"Trades/List.h", "Shell/Window.h"}}));
}

TEST(IncludeRulesCheck, TheModelsCapabilitiesAreLayersAndOnlyItsOwnSourcesSeeTheWhole) {
  EXPECT_EQ(appFolderOf("Model/Rules/RulesModel.h"), "Model/Rules");
  EXPECT_EQ(appFolderOf("Model/AppModelRules.cpp"), "Model/AppModel");
  EXPECT_EQ(appFolderOf("Model/AppModelMaker.h"), "Model/AppModel");
  EXPECT_EQ(appFolderOf("Model/Async.h"), "Model");
  EXPECT_EQ(appFolderOf("Trades/List.h"), "Trades");

  Core app;
  app["Model/Async.h"] = {};
  app["Model/Rules/RulesModel.h"] = {"Model/Async.h"};
  app["Model/Seals/SealsModel.h"] = {"Model/Rules/RulesModel.h"};
  app["Model/AppModel.h"] = {"Model/Rules/RulesModel.h", "Model/Seals/SealsModel.h"};
  app["Model/AppModelRules.cpp"] = {"Model/AppModel.h"};
  app["Model/AppModelMaker.h"] = {"Model/Async.h"};
  app["Model/AppModelMaker.cpp"] = {"Model/AppModelMaker.h", "Model/AppModel.h"};
  app["Trades/List.cpp"] = {"Model/Rules/RulesModel.h"};
  app["Shell/QuarvenixApp.cpp"] = {"Model/AppModelMaker.h", "Model/Rules/RulesModel.h"};
  app["Harness/StageModel.cpp"] = {"Model/AppModelMaker.h"};
  app["main.cpp"] = {"Shell/QuarvenixApp.cpp"};
  const std::vector<std::string> layers = {"Model",  "Model/Seals", "Model/Rules", "Model/AppModel",
                                           "Trades", "Shell",       "Harness"};
  EXPECT_TRUE(layerListProblems(app, layers, {"Model"}, appFolderOf).empty());
  // A capability that includes one listed after it runs against the order.
  EXPECT_EQ(upwardIncludes(app, layers, &app, appFolderOf),
            (std::vector<Include>{{"Model/Seals/SealsModel.h", "Model/Rules/RulesModel.h"}}));
  EXPECT_TRUE(wholeModelIncluders(app).empty());
  app["Trades/List.cpp"].push_back("Model/AppModel.h");
  app["Model/Rules/RulesModel.cpp"] = {"Model/AppModel.h"};
  app["Shell/Window.h"] = {"Model/AppModel.h"};
  // Neither the sources that make the model nor the program file see it whole, and no header
  // of the model's own layer hands it on.
  app["Shell/QuarvenixApp.cpp"].push_back("Model/AppModel.h");
  app["Harness/StageModel.cpp"].push_back("Model/AppModel.h");
  app["main.cpp"].push_back("Model/AppModel.h");
  app["Model/AppModelMaker.h"].push_back("Model/AppModel.h");
  EXPECT_EQ(wholeModelIncluders(app),
            (std::vector<std::string>{"Harness/StageModel.cpp", "Model/AppModelMaker.h", "Model/Rules/RulesModel.cpp",
                                      "Shell/QuarvenixApp.cpp", "Shell/Window.h", "Trades/List.cpp", "main.cpp"}));

  // The tests and the benches, named from the source root, never do.
  Core outside;
  outside["tests/App/ModelHarness.cpp"] = {"Model/AppModelMaker.h"};
  outside["bench/AppWindowModel.h"] = {"Model/AppModelMaker.h"};
  EXPECT_TRUE(wholeModelIncluders(outside).empty());
  outside["tests/App/AppModelTests.cpp"] = {"Model/AppModel.h"};
  outside["bench/AppWindowModel.h"].push_back("Model/AppModel.h");
  EXPECT_EQ(wholeModelIncluders(outside),
            (std::vector<std::string>{"bench/AppWindowModel.h", "tests/App/AppModelTests.cpp"}));
}

TEST(IncludeRulesCheck, ViewsAreTheLayersBetweenTheModelAndTheShell) {
  const std::vector<std::string> layers = {"Theme",  "Model",     "Model/Rules", "Model/AppModel",
                                           "Trades", "Workspace", "Shell",       "Harness"};
  EXPECT_EQ(viewFolders(layers), (std::vector<std::string>{"Trades", "Workspace"}));
  const std::map<std::string, std::string> headers = {
      {"Trades/List.h", "class RulesModel;\nList(RulesModel& rules);\n"},
      {"Trades/Menu.h", "// Built from the model's rules, never the AppModelMaker's whole.\nclass Menu;\n"},
      {"Trades/Row.h", "class AppModel;\nRow(AppModel& model);\n"},
      {"Trades/Row.cpp", "Row::Row(AppModel& model) {}\n"},
      {"Workspace/Pane.h", "#include \"Model/AppModel.h\"\n"},
      {"Workspace/Bar.h", "#include \"Model/AppModelMaker.h\"\n"},
      {"Workspace/Page.h", "class ModelGround;\nPage(ModelGround& ground);\n"},
      {"Workspace/Tile.h", "Tile(const Published& published); // not the ModelGrounds of old\n"},
      {"Shell/MainWindow.h", "AppModel& model_;\n"},
      {"Shell/StopControl.h", "StopControl(AppModel& model);\n"},
      {"Model/Rules/RulesModel.h", "RulesModel& rulesOf(AppModel& model);\n"}};
  // Sources and the shell's composition may see the whole; a view of the shell may not; a
  // maker's name inside a longer word is no name of it.
  EXPECT_EQ(viewHeadersNamingTheWholeModel(headers, viewFolders(layers)),
            (std::vector<std::string>{"Shell/StopControl.h", "Trades/Row.h", "Workspace/Bar.h", "Workspace/Page.h",
                                      "Workspace/Pane.h"}));

  // The ground's header: the model, the shell's composition, the harness and the program file
  // only.
  const Core app = {{"Model/Rules/RulesModel.cpp", {"Model/ModelGround.h"}},
                    {"Model/AppModel.h", {"Model/ModelGround.h"}},
                    {"Shell/RootView.cpp", {"Model/ModelGround.h"}},
                    {"Shell/StandingPanel.cpp", {"Model/ModelGround.h"}},
                    {"Harness/Surfaces.cpp", {"Model/ModelGround.h"}},
                    {"Trades/List.cpp", {"Model/ModelGround.h", "Model/Published.h"}},
                    {"Trades/Row.cpp", {"Model/Published.h"}},
                    {"main.cpp", {"Model/ModelGround.h"}}};
  EXPECT_EQ(groundIncluders(app), (std::vector<std::string>{"Shell/StandingPanel.cpp", "Trades/List.cpp"}));
}

TEST(IncludeRulesCheck, CapabilitiesStandOnTheGroundAlone) {
  Core app;
  app["Model/Async.h"] = {};
  app["Model/Rules/RulesModel.h"] = {"Model/Async.h"};
  app["Model/Rules/RulesShadows.cpp"] = {"Model/Rules/RulesModel.h", "Model/Async.h"};
  app["Model/Positions/PositionsModel.h"] = {"Model/Async.h"};
  app["Model/AppModel.h"] = {"Model/Rules/RulesModel.h", "Model/Positions/PositionsModel.h"};
  app["Model/AppModel.cpp"] = {"Model/AppModel.h"};
  app["Trades/List.cpp"] = {"Model/Rules/RulesModel.h", "Model/Positions/PositionsModel.h"};
  EXPECT_TRUE(crossCapabilityIncludes(app).empty());
  app["Model/Positions/PositionGauges.cpp"] = {"Model/Async.h", "Model/Rules/RulesModel.h"};
  app["Model/Positions/PositionsModel.h"].push_back("Model/Rules/RulesShadows.cpp");
  EXPECT_EQ(crossCapabilityIncludes(app),
            (std::vector<Include>{{"Model/Positions/PositionGauges.cpp", "Model/Rules/RulesModel.h"},
                                  {"Model/Positions/PositionsModel.h", "Model/Rules/RulesShadows.cpp"}}));
}

TEST(IncludeRulesCheck, TheListKeepsItsGroundAndEveryFolderOnce) {
  Core core;
  core["Platform/Log.h"] = {};
  core["Foundation/Date.h"] = {};
  core["Records/Fill.h"] = {};
  core["Ledger/Book.h"] = {};
  core["Market/Line.h"] = {};
  core["Layers.txt.h"] = {};  // a file at the root belongs to no folder
  EXPECT_EQ(layerListProblems(core, {"Foundation", "Platform", "Records", "Ledger", "Ledger", "Gone"}),
            (std::vector<std::string>{"the list starts with Platform, Foundation, Records", "Ledger is listed twice",
                                      "Market is not listed", "Gone is listed but holds no source"}));
}

TEST(IncludeRulesCheck, ReadsIncludesAndTheLayerList) {
  const auto root = fs::temp_directory_path() / ("qx-include-rules-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "B");
  std::ofstream(root / "B/Two.h") << "#pragma once\n#include <vector>\n#include \"B/Three.h\"\n";
  std::ofstream(root / "B/Three.h") << "#pragma once\n  #  include \"A/One.h\"  // why\n";
  const auto core = readCore(root);
  fs::remove_all(root);
  ASSERT_EQ(core.size(), 2u);
  EXPECT_EQ(core.at("B/Two.h"), std::vector<std::string>{"B/Three.h"});
  EXPECT_EQ(core.at("B/Three.h"), std::vector<std::string>{"A/One.h"});

  std::istringstream list("# from the ground up\nPlatform\n  Foundation   # the ground\n\nRecords\r\n");
  EXPECT_EQ(parseLayers(list), (std::vector<std::string>{"Platform", "Foundation", "Records"}));
}

}  // namespace
