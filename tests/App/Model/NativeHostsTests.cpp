/*
 * Checks how NativeHosts writes, rewrites and removes the JSON manifests through which
 * Chromium-type browsers find a native messaging host. Most tests build a NativeHosts over a
 * temporary folder, act on the browsers' manifests and compare the files with one exact text.
 * Refreshing is tried directly with stale, broken and unreadable manifests, then through a model
 * that is handed its NativeHosts before it is built. The last test looks at the standard locations
 * instead and runs only in a build whose group id ends in ".test".
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Model/AppGroup.h"
#include "Model/NativeHosts.h"
#include "App/ModelHarness.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace native_hosts_tests {

// An extension id is 32 letters from a to p; this one runs through that range twice.
constexpr const char* kExtension = "abcdefghijklmnopabcdefghijklmnop";
constexpr const char* kHost = "/opt/Vornacle/libexec/quarvenix-host";

// Compared byte for byte, so key order, the two-space indent and the missing final newline all
// count. The origin and path repeat kExtension and kHost and must change with them.
const char* const kManifest = R"({
  "allowed_origins": [
    "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"
  ],
  "description": "Quarvenix",
  "name": "app.quarvenix.host",
  "path": "/opt/Vornacle/libexec/quarvenix-host",
  "type": "stdio"
})";

// Tells a replaced file from an untouched one even when the text is equal: a new file renamed into
// place brings its own inode number. Gives 0 if the file can't be read by stat.
ino_t inodeOf(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The name must be one of the listed browsers, because the search result is dereferenced without a
// check for the end.
const NativeHosts::Browser& browser(const std::string& name) {
  const auto& list = NativeHosts::browsers();
  return *std::find_if(list.begin(), list.end(), [&](const auto& b) { return b.name == name; });
}

TEST(NativeHosts, ConnectWritesTheExactManifestIntoTheBrowsersOwnFolder) {
  ::qx::test::TempDir support;
  const NativeHosts hosts(support.path(), kHost, kExtension);
  std::vector<std::string> names;
  for (const auto& b : NativeHosts::browsers()) names.push_back(b.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Chrome", "Brave", "Chromium", "Edge"}));

  const auto& chrome = browser("Chrome");
  EXPECT_EQ(hosts.manifest(chrome), support.path() / "google-chrome/NativeMessagingHosts/app.quarvenix.host.json");
  EXPECT_EQ(hosts.manifest(browser("Brave")),
            support.path() / "BraveSoftware/Brave-Browser/NativeMessagingHosts/app.quarvenix.host.json");
  // None of the folders exists yet; connecting twice leaves one identical file.
  hosts.connect(chrome);
  hosts.connect(chrome);
  EXPECT_EQ(::qx::test::fileText(hosts.manifest(chrome)), kManifest);
  // Exactly one entry also rules out a temporary file left beside the manifest.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(hosts.manifest(chrome).parent_path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_FALSE(std::filesystem::exists(hosts.manifest(browser("Edge"))));

  hosts.disconnect(chrome);
  hosts.disconnect(browser("Edge"));  // never connected: nothing happens
  EXPECT_FALSE(std::filesystem::exists(hosts.manifest(chrome)));
  // Disconnecting takes away the manifest but keeps its folder.
  EXPECT_TRUE(std::filesystem::is_directory(hosts.manifest(chrome).parent_path()));
}

TEST(NativeHosts, OnlyAnAbsoluteHostAndOneExtensionOriginAreAccepted) {
  EXPECT_THROW(NativeHosts("/tmp", "libexec/quarvenix-host", kExtension), std::invalid_argument);
  // In turn: empty, 31 letters, a q outside the range, a wildcard, 33 letters, and capitals.
  for (const char* id : {"", "abcdefghijklmnopabcdefghijklmno", "abcdefghijklmnopabcdefghijklmnoq", "*",
                         "abcdefghijklmnopabcdefghijklmnopa", "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP"}) {
    EXPECT_THROW(NativeHosts("/tmp", kHost, id), std::invalid_argument) << id;
  }
  // A path with a detour is written as the plain path it names.
  const NativeHosts hosts("/tmp", "/opt/Vornacle/bin/../libexec/./quarvenix-host", kExtension);
  EXPECT_EQ(hosts.contents(), kManifest);
}

TEST(NativeHosts, RefreshRewritesOnlyManifestsThatDoNotMatch) {
  // The first "/opt" is in the path entry, so only that changes, to
  // "/usr/Vornacle/libexec/quarvenix-host".
  const std::string moved = std::string(kManifest).replace(std::string(kManifest).find("/opt"), 4, "/usr");
  struct Case {
    const char* name;
    std::string held;
  };
  // The last case swaps the origin's closing quote for a quote, a comma and a second origin, which
  // leaves valid JSON with the right path but one origin too many.
  const std::vector<Case> mismatched = {
      {"the application moved", moved},
      {"a path that is a number", R"({"name":"app.quarvenix.host","path":7,"type":"stdio"})"},
      {"not JSON", "{\"path\": "},
      {"another extension let in as well",
       std::string(kManifest).replace(std::string(kManifest).find("\"\n  ]"), 1,
                                      "\",\n    \"chrome-extension://pppppppppppppppppppppppppppppppp/\"")},
  };
  for (const auto& c : mismatched) {
    SCOPED_TRACE(c.name);
    ::qx::test::TempDir support;
    const NativeHosts hosts(support.path(), kHost, kExtension);
    ::qx::test::writeFileText(hosts.manifest(browser("Chrome")), c.held);
    // Brave holds a matching manifest beside Chrome's bad one, so a refresh that rewrote
    // everything would show in its inode.
    hosts.connect(browser("Brave"));
    const auto braveBefore = inodeOf(hosts.manifest(browser("Brave")));

    hosts.refresh();

    EXPECT_EQ(::qx::test::fileText(hosts.manifest(browser("Chrome"))), kManifest);
    EXPECT_EQ(inodeOf(hosts.manifest(browser("Brave"))), braveBefore) << "a matching manifest is left alone";
    EXPECT_FALSE(std::filesystem::exists(hosts.manifest(browser("Chromium")))) << "never connected, never written";
    EXPECT_FALSE(std::filesystem::exists(hosts.manifest(browser("Edge"))));
  }
}

TEST(NativeHosts, RefreshLeavesAManifestItCannotReplaceAsItWas) {
  ::qx::test::TempDir support;
  const NativeHosts hosts(support.path(), kHost, kExtension);
  // A folder where the manifest should be: neither read nor replaced, and no failure.
  std::filesystem::create_directories(hosts.manifest(browser("Chrome")));
  ::qx::test::writeFileText(hosts.manifest(browser("Edge")), "{}");
  // Chrome comes before Edge in the browser list, so Edge's new text proves that the refresh went
  // on past the blocked entry.
  hosts.refresh();
  EXPECT_TRUE(std::filesystem::is_directory(hosts.manifest(browser("Chrome"))));
  EXPECT_EQ(::qx::test::fileText(hosts.manifest(browser("Edge"))), kManifest) << "the browsers after it are still refreshed";
}

class NativeHostsStart : public ModelHarness {};

TEST_F(NativeHostsStart, TheModelRefreshesItsSetupsManifestsAtStartUp) {
  const auto support = folders_.path() / "browsers";
  const NativeHosts hosts(support, kHost, kExtension);
  ::qx::test::writeFileText(hosts.manifest(browser("Edge")), "{\"path\":\"/Applications/old\"}");
  auto s = setup();
  s.nativeHosts = hosts;
  build(std::move(s));
  settle();
  EXPECT_EQ(::qx::test::fileText(hosts.manifest(browser("Edge"))), kManifest);
  EXPECT_FALSE(std::filesystem::exists(hosts.manifest(browser("Chrome"))));
}

TEST_F(NativeHostsStart, ATestBuildKeepsItsManifestsAwayFromTheBrowsers) {
  if (!AppGroup::id().ends_with(".test")) GTEST_SKIP() << "a release build writes the browsers' own manifests";
  const auto hosts = NativeHosts::standard();
  ASSERT_TRUE(hosts);
  // Both variables must be set, as a path can't be made from the null that getenv gives otherwise.
  const auto data = std::filesystem::path(std::getenv("XDG_DATA_HOME"));
  const auto config = std::filesystem::path(std::getenv("XDG_CONFIG_HOME"));
  for (const auto& b : NativeHosts::browsers()) {
    const auto file = hosts->manifest(b).string();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // path begins with the test folder.
    EXPECT_EQ(file.rfind((data / "Quarvenix-test" / "browsers").string(), 0), 0u) << file;
    EXPECT_EQ(file.find(config.string()), std::string::npos) << file;
  }
  EXPECT_TRUE(hosts->hostPath().is_absolute());
  EXPECT_EQ(hosts->hostPath().filename(), "quarvenix-host");
}

}  // namespace native_hosts_tests
}  // namespace
}  // namespace qx::app
