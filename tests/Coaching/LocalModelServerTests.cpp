/*
 * Covers the value that describes a local model server: its address and optional key, when two are
 * equal, which addresses are refused, and where the key is looked up. The lookup asks an
 * environment variable first and then a settings file below the home folder. Its tests pass in a
 * made-up environment and a temporary home, so the settings of the machine that runs them play no
 * part.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "Coaching/LocalModelServer.h"
#include "Foundation/Http.h"
#include "support/FakeEnvironment.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using test::environmentOf;
using test::TempDir;
using test::writeFileText;

TEST(LocalModelServerTests, AnEmptyKeyIsNoKeyAndTheDefaultIsTheLoopbackServer) {
  EXPECT_EQ(LocalModelServer("http://127.0.0.1:9000/v1", "").apiKey(), std::nullopt);
  // Keys are not trimmed: a single space stays a key, and just the empty text turns into none.
  EXPECT_EQ(LocalModelServer("http://127.0.0.1:9000/v1", " ").apiKey(), std::optional<std::string>(" "));
  EXPECT_EQ(LocalModelServer("http://127.0.0.1:9000/v1", std::nullopt), LocalModelServer("http://127.0.0.1:9000/v1", ""));

  LocalModelServer standard;
  EXPECT_EQ(standard.baseURL(), LocalModelServer::defaultURL());
  EXPECT_EQ(standard.apiKey(), std::nullopt);
  auto parts = httpHostAndPath(LocalModelServer::defaultURL());
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first, "127.0.0.1");
  EXPECT_EQ(parts->second, "/v1");
  // The host and path pair above doesn't include the port, so the port is checked here, as a
  // prefix of the whole address.
  EXPECT_EQ(LocalModelServer::defaultURL().rfind("http://127.0.0.1:8000/", 0), 0U);
}

TEST(LocalModelServerTests, EqualityAndHashingCoverBothFields) {
  LocalModelServer a("http://127.0.0.1:8000/v1", "k1");
  LocalModelServer sameAsA("http://127.0.0.1:8000/v1", "k1");
  LocalModelServer otherKey("http://127.0.0.1:8000/v1", "k2");
  LocalModelServer otherURL("http://localhost:8000/v1", "k1");
  EXPECT_EQ(a, sameAsA);
  EXPECT_NE(a, otherKey);
  EXPECT_NE(a, otherURL);
  // Four entries become three because a and sameAsA are equal. That works only if equal servers
  // also hash alike.
  std::unordered_set<LocalModelServer> set{a, sameAsA, otherKey, otherURL};
  EXPECT_EQ(set.size(), 3U);
}

TEST(LocalModelServerTests, AnAddressRequestsCannotUseIsRefused) {
  // The constructor itself throws, so a bad address shows up when the server is set up and not at
  // its first request. Refused are a missing scheme, a scheme other than HTTP, and a missing host.
  for (const char* address : {"", "127.0.0.1:8000/v1", "ftp://127.0.0.1/v1", "http://", "not a url"}) {
    EXPECT_THROW(LocalModelServer(address, "key"), std::invalid_argument) << address;
  }
}

class OmlxKeyTests : public ::testing::Test {
 protected:
  void settings(const std::string& text) { writeFileText(home_.path() / ".omlx" / "settings.json", text); }
  std::optional<std::string> key(std::map<std::string, std::string> variables = {}) {
    return LocalModelServer::omlxKey(environmentOf(std::move(variables)), home_.path());
  }
  TempDir home_;
};

TEST_F(OmlxKeyTests, TheVariableWinsUnlessEmptyThenTheSettingsFileAnswers) {
  settings(R"({"auth":{"api_key":"file-key"},"server":{"port":8000}})");
  EXPECT_EQ(key({{"OMLX_API_KEY", "env-key"}}), "env-key");
  EXPECT_EQ(key({{"OMLX_API_KEY", ""}}), "file-key");
  EXPECT_EQ(key(), "file-key");
}

TEST_F(OmlxKeyTests, TheSettingsFileGivesItsTextAsItIsOrNone) {
  // The lookup hands back the text untouched, even when it is empty or padded. A wrong type, a
  // misplaced name or JSON that is cut short gives none and doesn't throw.
  const std::map<std::string, std::optional<std::string>> cases = {
      {R"({"auth":{"api_key":""}})", ""},
      {R"({"auth":{"api_key":"  spaced  "}})", "  spaced  "},
      {R"({"auth":{"api_key":42}})", std::nullopt},
      {R"({"auth":{"apiKey":"k"}})", std::nullopt},
      {R"({"auth":"k"})", std::nullopt},
      {R"({"api_key":"k"})", std::nullopt},
      {R"(["auth"])", std::nullopt},
      {R"({"auth":{"api_key":"k")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    settings(text);
    EXPECT_EQ(key(), expected) << text;
  }
}

TEST_F(OmlxKeyTests, NoFileNoFolderOrNoHomeGivesNone) {
  EXPECT_EQ(key(), std::nullopt);
  // Puts a folder where the file belongs, so the path exists but can't be read as a file.
  std::filesystem::create_directories(home_.path() / ".omlx" / "settings.json");
  EXPECT_EQ(key(), std::nullopt);
  EXPECT_EQ(LocalModelServer::omlxKey(environmentOf({}), std::nullopt), std::nullopt);
  // The variable needs no home folder, so it still answers when there is none.
  EXPECT_EQ(LocalModelServer::omlxKey(environmentOf({{"OMLX_API_KEY", "env-key"}}), std::nullopt), "env-key");
}

TEST_F(OmlxKeyTests, AnOversizedFileIsNotRead) {
  // Trailing spaces are valid JSON, so the size alone can be the reason that this key isn't found.
  std::string padding(LocalModelServer::kSettingsReadLimit, ' ');
  settings(R"({"auth":{"api_key":"file-key"}})" + padding);
  EXPECT_EQ(key(), std::nullopt);
}

TEST_F(OmlxKeyTests, TheStandardServerIsTheDefaultWithThePublishedKey) {
  settings(R"({"auth":{"api_key":"file-key"}})");
  EXPECT_EQ(LocalModelServer::standard(environmentOf({}), home_.path()),
            LocalModelServer(LocalModelServer::defaultURL(), "file-key"));
  // The lookup returns this empty key as it is; the server's constructor then turns it into none.
  settings(R"({"auth":{"api_key":""}})");
  EXPECT_EQ(LocalModelServer::standard(environmentOf({}), home_.path()).apiKey(), std::nullopt);
}

}  // namespace
}  // namespace qx
