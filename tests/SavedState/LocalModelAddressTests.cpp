#include <gtest/gtest.h>

#include "Foundation/AtomicFile.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "SavedState/SavedState.h"
#include "support/Fakes.h"

namespace qx {
namespace {

// The local model address is kept in the plain settings file, so a user name, a password
// or a key in it is dropped (and the trader told) before it is stored; keys belong in the
// keyring.
TEST(LocalModelAddress, IsStoredWithoutCredentials) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"http://user:s3cret@127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
      {"user:s3cret@127.0.0.1:8080/v1", "127.0.0.1:8080/v1"},                      // no "//"
      {"s3cret@localhost:11434", "localhost:11434"},
      {"HTTP://u:p@[::1]:8080/v1#top", "HTTP://[::1]:8080/v1#top"},
      {"http://127.0.0.1:8080/v1?api_key=s3cret", "http://127.0.0.1:8080/v1"},
      {"http://127.0.0.1:8080/v1?model=m1&Token=s3cret&x=2#f", "http://127.0.0.1:8080/v1?model=m1&x=2#f"},
      {"localhost:8080/v1?key=s3cret;x=1", "localhost:8080/v1?x=1"},
      // The authority starts after the scheme and every slash that follows it, however
      // many there are, so the user info is found in each form an address is typed in.
      {"//bob:s3cret@127.0.0.1:11434/v1", "//127.0.0.1:11434/v1"},
      {"http:/bob:s3cret@127.0.0.1/", "http:/127.0.0.1/"},
      {"http:///bob:s3cret@127.0.0.1/", "http:///127.0.0.1/"},
      {"http:\\\\bob:s3cret@127.0.0.1\\v1", "http:\\\\127.0.0.1\\v1"},
      {"http:bob:s3cret@127.0.0.1/v1", "127.0.0.1/v1"},
      {" http://bob:s3cret@127.0.0.1/v1", " http://127.0.0.1/v1"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    SystemLogMemory system;
    ProblemLog problems(dir / "problems.json", system);
    test::FakeClock clock;
    Defaults defaults(dir / "config");
    SavedState store(defaults, &problems, &clock);
    store.setLocalModelURL(c.typed);
    EXPECT_EQ(store.localModelURL(), c.stored) << c.typed;
    EXPECT_EQ(AtomicFile::read(*defaults.file())->find("s3cret"), std::string::npos) << c.typed;
    EXPECT_EQ(problems.entries().size(), 1u) << c.typed;
  }
}

TEST(LocalModelAddress, AnAddressWithoutCredentialsIsStoredAsTyped) {
  for (const char* typed : {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1?x=a@b&model=m", "localhost:11434",
                            "http://[::1]:8080/v1/chat?", "", "http://127.0.0.1/v1/@scope/m",
                            "//127.0.0.1:11434/v1"}) {
    test::TempDir dir;
    SystemLogMemory system;
    ProblemLog problems(dir / "problems.json", system);
    Defaults defaults(dir / "config");
    SavedState store(defaults, &problems);
    store.setLocalModelURL(typed);
    EXPECT_EQ(store.localModelURL(), typed);
    EXPECT_TRUE(problems.entries().empty()) << typed;
  }
}

}  // namespace
}  // namespace qx
