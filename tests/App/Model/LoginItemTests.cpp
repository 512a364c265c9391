// The login item as the desktop's autostart entry: what the entry says, how its status is
// read, and the failures the settings show.
#include "Model/LoginItem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "Foundation/AtomicFile.h"
#include "Model/BuildInfo.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace login_item_tests {

std::string entryLine(const std::string& entry, const std::string& key) {
  const auto at = entry.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const auto end = entry.find('\n', at + 1);
  return entry.substr(at + 1, end - at - 1);
}

TEST(AutostartLoginItem, TheExecLineCarriesThePathAsOneArgumentWhateverItHolds) {
  struct Case {
    std::string program;
    std::string exec;
    std::string tryExec;  // a plain path, so that the session skips the entry once it is gone
  };
  const std::vector<Case> cases{
      {"/usr/bin/quarvenix", R"(Exec="/usr/bin/quarvenix")", "TryExec=/usr/bin/quarvenix"},
      // A blank would split the argument and "%" would start a field code.
      {"/opt/My Apps/100% sure/Quarvenix", R"(Exec="/opt/My Apps/100%% sure/Quarvenix")",
       "TryExec=/opt/My Apps/100% sure/Quarvenix"},
      // Inside the quotes these are escaped, and the entry's string value doubles every backslash.
      {R"(/opt/$HOME/`x`/"q"/a\b/Quarvenix)", R"(Exec="/opt/\\$HOME/\\`x\\`/\\"q\\"/a\\\\b/Quarvenix")",
       R"(TryExec=/opt/$HOME/`x`/"q"/a\\b/Quarvenix)"},
  };
  ::qx::test::TempDir folder;
  for (const auto& c : cases) {
    AutostartLoginItem item(folder.path(), c.program);
    const std::string entry = item.entry();
    EXPECT_EQ(entryLine(entry, "Exec"), c.exec) << c.program;
    EXPECT_EQ(entryLine(entry, "TryExec"), c.tryExec) << c.program;
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\nName=Vornacle\n")) << entry;
  }
}

TEST(AutostartLoginItem, RegisteringWritesTheEntryAndTheStatusFollowsTheFile) {
  ::qx::test::TempDir home;
  AutostartLoginItem item(home / "config" / "autostart", "/usr/bin/quarvenix");
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
  // Named after the application, as its launcher entry is.
  EXPECT_EQ(item.file(), home / "config" / "autostart" / (std::string(appIdentifier()) + ".desktop"));

  item.registerItem();
  EXPECT_EQ(item.status(), LoginItem::Status::enabled);
  EXPECT_EQ(AtomicFile::read(item.file()), item.entry());
  struct stat info {};
  ASSERT_EQ(::stat(item.file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "an autostart entry is an ordinary desktop file";

  // The desktop's own settings turn an entry off by hiding it; registering again replaces it.
  for (const char* hidden : {"Hidden=true", "X-GNOME-Autostart-enabled=false", "  Hidden=true  "}) {
    AtomicFile::write(item.file(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/quarvenix\n" + std::string(hidden) + "\n",
                      0644);
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered) << hidden;
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItem::Status::enabled) << hidden;
  }

  item.unregisterItem();
  EXPECT_FALSE(std::filesystem::exists(item.file()));
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
  EXPECT_NO_THROW(item.unregisterItem()) << "an entry already gone is fine";
}

TEST(AutostartLoginItem, AnEntryUnderTheFormerNameCountsAndGoesWithTheNextChoice) {
  ::qx::test::TempDir home;
  const auto former = home / std::string(AutostartLoginItem::formerFileName);
  const std::string earlier = "[Desktop Entry]\nType=Application\nExec=\"/usr/bin/Quarvenix\"\n";
  for (const bool registering : {false, true}) {
    AtomicFile::write(former, earlier, 0644);
    AutostartLoginItem item(home.path(), "/usr/bin/Quarvenix");
    EXPECT_EQ(item.status(), LoginItem::Status::enabled) << "the session still starts the earlier entry";
    if (registering) {
      item.registerItem();
      EXPECT_TRUE(std::filesystem::exists(item.file()));
      EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    } else {
      item.unregisterItem();
      EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    }
    EXPECT_FALSE(std::filesystem::exists(former)) << "one entry at a time, under the application's name";
    item.unregisterItem();
  }
}

TEST(AutostartLoginItem, FailuresThrowTheTextShownAndLeaveNothingBehind) {
  ::qx::test::TempDir home;
  // The autostart folder's place is taken by a plain file: no entry can be written.
  std::ofstream(home / "autostart") << "not a folder";
  AutostartLoginItem blocked(home / "autostart", "/usr/bin/quarvenix");
  try {
    blocked.registerItem();
    ADD_FAILURE() << "registering into a file did not fail";
  } catch (const LoginItem::Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find((home / "autostart").string()), std::string::npos) << failure.what();
  }
  EXPECT_EQ(blocked.status(), LoginItem::Status::notRegistered);

  // A line break in the program's path would end the Exec line and start another key.
  AutostartLoginItem broken(home / "fine", "/opt/evil\nHidden=false/Quarvenix");
  EXPECT_THROW(broken.registerItem(), LoginItem::Failure);
  EXPECT_FALSE(std::filesystem::exists(broken.file()));

  EXPECT_THROW(AutostartLoginItem(home.path(), "relative/Quarvenix"), std::invalid_argument);
}

}  // namespace login_item_tests
}  // namespace
}  // namespace qx::app
