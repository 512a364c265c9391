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
      // Invisible characters before the address are passed over like blanks: white space and
      // format characters (zero-width space, byte-order mark, direction marks, word joiner).
      {"\u200Bhttp://bob:s3cret@127.0.0.1:11434/v1", "\u200Bhttp://127.0.0.1:11434/v1"},
      {"\uFEFFhttp://bob:s3cret@127.0.0.1:11434/v1", "\uFEFFhttp://127.0.0.1:11434/v1"},
      {"\uFEFF\u200Bhttp://bob:s3cret@127.0.0.1:11434/v1", "\uFEFF\u200Bhttp://127.0.0.1:11434/v1"},
      {"\u200E\u200Fbob:s3cret@127.0.0.1", "\u200E\u200F127.0.0.1"},
      {"\u2060\u00A0\u3000//bob:s3cret@127.0.0.1/v1", "\u2060\u00A0\u3000//127.0.0.1/v1"},
      {"\n\u200Bs3cret@localhost:11434", "\n\u200Blocalhost:11434"},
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

TEST(LocalModelAddress, APasswordCutShortByADelimiterRefusesTheAddress) {
  // A "/", "?" or "#" that a password holds unescaped ends the authority early, so no
  // "user:password@" part is found there; the rest of the password would be stored with the
  // address. The address is refused whole and the setting keeps what it had.
  for (const char* typed : {"http://bob:s3c/ret@127.0.0.1:11434/v1", "http://bob:s3c?ret@127.0.0.1:11434/v1",
                            "http://bob:s3c#ret@127.0.0.1:11434/v1", "http://bob:/s3cret@127.0.0.1/v1",
                            "bob:s3c/ret@127.0.0.1:11434", "\u200Bhttp://bob:s3c/ret@127.0.0.1:11434/v1",
                            "http://bob@home:s3c/ret@127.0.0.1/v1", "http:\\\\bob:s3c\\ret@127.0.0.1"}) {
    test::TempDir dir;
    SystemLogMemory system;
    ProblemLog problems(dir / "problems.json", system);
    Defaults defaults(dir / "config");
    SavedState store(defaults, &problems);
    store.setLocalModelURL("http://127.0.0.1:11434/v1");
    store.setLocalModelURL(typed);
    EXPECT_EQ(store.localModelURL(), "http://127.0.0.1:11434/v1") << typed;
    EXPECT_EQ(AtomicFile::read(*defaults.file())->find("s3c"), std::string::npos) << typed;
    ASSERT_EQ(problems.entries().size(), 1u) << typed;
    EXPECT_NE(problems.entries()[0].message.find("not saved"), std::string::npos) << problems.entries()[0].message;
  }
}

TEST(LocalModelAddress, AnAddressWithoutCredentialsIsStoredAsTyped) {
  for (const char* typed : {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1?x=a@b&model=m", "localhost:11434",
                            "http://[::1]:8080/v1/chat?", "", "http://127.0.0.1/v1/@scope/m",
                            "//127.0.0.1:11434/v1", "localhost:11434/v1/@scope/m", "http://[::1]/v1/@scope",
                            "\u200Bhttp://127.0.0.1:8080/v1#a@b"}) {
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
