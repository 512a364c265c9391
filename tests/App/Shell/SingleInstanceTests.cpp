// One copy of the program per settings folder: the lock that holds without a runtime
// folder, and a socket that no local client can use to freeze the window or take away.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ctime>
#include <thread>

#include "Model/Async.h"
#include "Shell/SingleInstance.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace single_instance_tests {

namespace fs = std::filesystem;

/// Sets XDG_RUNTIME_DIR (none: unset) for the life of the object.
class RuntimeFolder {
 public:
  explicit RuntimeFolder(const std::optional<std::string>& value) {
    if (const char* before = std::getenv("XDG_RUNTIME_DIR")) saved_ = before;
    if (value) setenv("XDG_RUNTIME_DIR", value->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }
  ~RuntimeFolder() {
    if (saved_) setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  std::optional<std::string> saved_;
};

/// Runs the GUI thread's events until `done` or `seconds`; true when `done`.
bool processUntil(const std::function<bool()>& done, double seconds = 20) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

/// A client of the socket at `path` on a descriptor of its own; -1 when it cannot connect.
int connectTo(const fs::path& path, bool nonBlocking = false) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

TEST(SingleInstanceTests, WithoutAUsableRuntimeFolderTheSettingsFolderLockKeepsOneCopy) {
  ::qx::test::TempDir dir;
  const auto settings = dir / "config";
  const std::string longFolder = (dir / std::string(150 - dir.path().string().size() - 1, 'r')).string();
  fs::create_directories(longFolder);
  struct Case {
    const char* name;
    std::optional<std::string> runtime;
  };
  for (const auto& c : {Case{"no runtime folder", std::nullopt}, Case{"a relative one", std::string("relative/run")},
                        Case{"one too long for a socket (150 characters)", longFolder}}) {
    SCOPED_TRACE(c.name);
    RuntimeFolder runtime(c.runtime);
    EXPECT_FALSE(SingleInstance::socketPath("test").has_value());
    {
      SingleInstance first("test", settings);
      ASSERT_TRUE(first.claim({"Quarvenix"}));
      EXPECT_TRUE(fs::exists(SingleInstance::lockPath(settings, "test")));
      SingleInstance second("test", settings);
      EXPECT_FALSE(second.claim({"Quarvenix"})) << "a second full copy would write the same settings";
      // Another settings folder is another trader's program.
      SingleInstance elsewhere("test", dir / "other");
      EXPECT_TRUE(elsewhere.claim({"Quarvenix"}));
    }
    SingleInstance next("test", settings);
    EXPECT_TRUE(next.claim({"Quarvenix"})) << "the lock ends with the copy that held it";
  }
}

TEST(SingleInstanceTests, HandOverLinesAreBounded) {
  const QStringList arguments{"Quarvenix", "quarvenix://rule/stop", QString::fromUtf8("ünïcode \"quoted\"\n")};
  const QByteArray line = SingleInstance::encode(arguments);
  ASSERT_TRUE(line.endsWith('\n'));
  EXPECT_EQ(line.count('\n'), 1);
  EXPECT_EQ(SingleInstance::decode(line.chopped(1)), arguments);

  // The sender keeps the first 16 texts, one too long as an empty text in its place (so the
  // program's name stays first and the links after it stay links), and counts what it left.
  QStringList many;
  for (int i = 0; i < 20; ++i) many << QString::number(i);
  many.insert(3, QString(SingleInstance::maxArgumentBytes + 1, QLatin1Char('x')));
  qsizetype dropped = 0;
  const auto sent = SingleInstance::decode(SingleInstance::encode(many, &dropped).chopped(1));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->size(), SingleInstance::maxArguments);
  EXPECT_EQ(sent->at(3), "");
  EXPECT_EQ(sent->at(4), "3");
  EXPECT_EQ(dropped, 1 + (21 - SingleInstance::maxArguments));
  EXPECT_EQ(SingleInstance::droppedText(0), "");
  EXPECT_EQ(SingleInstance::droppedText(dropped),
            "Vornacle is already running, and 6 arguments of this copy did not reach it: it takes at most 16 arguments "
            "of at most 1,024 bytes each, and a longer link is not followed.");
  EXPECT_NE(SingleInstance::droppedText(1).find(" 1 argument of "), std::string::npos);
  QStringList longest(SingleInstance::maxArguments, QString(SingleInstance::maxArgumentBytes, QChar(1)));
  EXPECT_LE(SingleInstance::encode(longest).size(), SingleInstance::maxMessageBytes);

  // The reader takes nothing else.
  for (const char* junk : {"", "{}", "[1]", "[\"a\",", "junk", "[[\"a\"]]"}) {
    EXPECT_FALSE(SingleInstance::decode(junk).has_value()) << junk;
  }
  QStringList seventeen;
  for (int i = 0; i < 17; ++i) seventeen << "a";
  EXPECT_FALSE(SingleInstance::decode(QJsonDocument(QJsonArray::fromStringList(seventeen)).toJson(QJsonDocument::Compact)));
  EXPECT_FALSE(SingleInstance::decode("[\"" + QByteArray(SingleInstance::maxArgumentBytes + 1, 'x') + "\"]"));
}

class SingleInstanceServing : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "run");
    runtime_.emplace(std::string((dir_ / "run").string()));
    path_ = *SingleInstance::socketPath("test");
    ASSERT_TRUE(first_.claim({"Quarvenix"}));
    QObject::connect(&first_, &SingleInstance::opened, [this](const QStringList& arguments) { opened_ = arguments; });
  }

  /// A later copy hands its arguments over and the first copy is told of them.
  void handsOver() {
    opened_.reset();
    SingleInstance later("test", dir_ / "config");
    EXPECT_FALSE(later.claim({"Quarvenix", "quarvenix://rule/stop"}));
    EXPECT_TRUE(processUntil([this] { return opened_.has_value(); }));
    EXPECT_EQ(opened_, (QStringList{"Quarvenix", "quarvenix://rule/stop"}));
  }

  ::qx::test::TempDir dir_;
  std::optional<RuntimeFolder> runtime_;
  fs::path path_;
  SingleInstance first_{"test", dir_ / "config"};
  std::optional<QStringList> opened_;
};

// A later copy started with a link too long to hand over says so where it was started, and the
// links after it still reach the running copy as links.
TEST_F(SingleInstanceServing, ALaterCopySaysWhatItCouldNotHandOver) {
  const QString longLink = "quarvenix://check?token=" + QString(SingleInstance::maxArgumentBytes, QLatin1Char('a'));
  std::ostringstream said;
  std::streambuf* const before = std::cerr.rdbuf(said.rdbuf());
  SingleInstance later("test", dir_ / "config");
  const bool ran = later.claim({"Quarvenix", longLink, "quarvenix://positions"});
  std::cerr.rdbuf(before);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(processUntil([this] { return opened_.has_value(); }));
  EXPECT_EQ(opened_, (QStringList{"Quarvenix", "", "quarvenix://positions"}));
  EXPECT_NE(said.str().find("1 argument of this copy did not reach it"), std::string::npos) << said.str();
}

// A client that sends megabytes of junk is read off the GUI thread and dropped at the size
// cap: the event loop keeps serving while a message is half read, and a real hand-over still
// goes through after. The client stops after its first block, below the cap, and waits for
// the GUI thread's answer: a GUI thread held by the pending message could answer only once
// the client gave up, so the order shows it, however slow the machine.
TEST_F(SingleInstanceServing, JunkFromAClientDoesNotHoldUpTheWindow) {
  const int fd = connectTo(path_);
  ASSERT_GE(fd, 0);
  timeval wait{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
  std::mutex mutex;
  std::condition_variable changed;
  bool halfSent = false;
  bool answered = false;
  bool answeredWhileSending = false;
  std::atomic<bool> done{false};
  std::thread junk([&] {
    // A list header claiming one text of 2 GB, then 16 MB of filler.
    std::string block(64 * 1024, 'x');
    const char header[] = {0, 0, 0, 1, 0x7f, static_cast<char>(0xff), static_cast<char>(0xff), static_cast<char>(0xfe)};
    block.replace(0, sizeof(header), header, sizeof(header));
    for (int i = 0; i < 256; ++i) {
      if (i == 1) {
        std::unique_lock lock(mutex);
        halfSent = true;
        changed.notify_all();
        answeredWhileSending = changed.wait_for(lock, std::chrono::seconds(60), [&] { return answered; });
      }
      if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) < 0) break;
      block.assign(block.size(), 'x');
    }
    done = true;
  });
  bool posted = false;
  QElapsedTimer all;
  all.start();
  while (!done && all.elapsed() < 180'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!posted) {
      std::lock_guard lock(mutex);
      if (halfSent) {
        posted = true;
        QTimer::singleShot(0, [&] {
          std::lock_guard inner(mutex);
          answered = true;
          changed.notify_all();
        });
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  junk.join();
  ::close(fd);
  EXPECT_TRUE(done);
  EXPECT_TRUE(answeredWhileSending) << "the GUI thread answered only after the junk client gave up";
  EXPECT_FALSE(opened_.has_value());
  handsOver();
}

// A client that starts a hand-over and stops sending is closed when its time is up.
TEST_F(SingleInstanceServing, AClientThatStallsIsDropped) {
  const int fd = connectTo(path_);
  ASSERT_GE(fd, 0);
  const std::string start = "[\"Quarvenix\"";
  ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
  QElapsedTimer waited;
  waited.start();
  pollfd closed{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&closed, 1, 10000), 1);
  char byte;
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "closed by the server";
  EXPECT_GE(waited.elapsed(), SingleInstance::clientTime.count() / 2);
  ::close(fd);
  EXPECT_FALSE(opened_.has_value());
  handsOver();
}

// A socket file removed from under the server (a cleaner of the runtime folder) is made
// again, so later starts keep handing over rather than finding nobody.
TEST_F(SingleInstanceServing, ASocketFileRemovedIsMadeAgain) {
  ASSERT_TRUE(fs::remove(path_));
  EXPECT_TRUE(processUntil([this] { return fs::exists(path_); }, 5));
  handsOver();
}

// A client holding hundreds of connections, with the descriptors of the process running
// low: the server closes those past its few at once, so it never runs out and its socket
// stays in place; the next start does not run as a second full copy, and once the client
// lets go, a hand-over goes through again.
TEST_F(SingleInstanceServing, ManyConnectionsLeaveTheSocketInPlace) {
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The greedy client: as many connections as it can open, held until released.
    ::close(ready[0]);
    ::close(release[1]);
    rlimit own = limit;
    own.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &own);
    int held = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (held < 600 && std::chrono::steady_clock::now() < until) {
      if (connectTo(path_, true) >= 0) {
        ++held;
      } else if (errno == EAGAIN) {
        ::usleep(1000);
      } else {
        break;  // the socket is gone
      }
    }
    const char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    char none;
    (void)!::read(release[0], &none, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  // Few descriptors left to this process, as under the usual limit of 1,024.
  std::size_t open = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++open;
  rlimit low = limit;
  low.rlim_cur = open + 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  struct Restore {
    const rlimit& limit;
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{limit};
  const bool connected = processUntil([&] {
    pollfd wait{ready[0], POLLIN, 0};
    return ::poll(&wait, 1, 0) > 0;
  });
  EXPECT_TRUE(connected);
  EXPECT_TRUE(fs::exists(path_)) << "the server socket is still there";
  {
    SingleInstance next("test", dir_ / "config");
    EXPECT_FALSE(next.claim({"Quarvenix"})) << "no second full copy";
  }
  ::close(release[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The greedy client's connections still waiting to be accepted fill the served slots until
  // each is seen closed or its time runs out; a hand-over in that moment is dropped like any
  // client past the slots, so the test waits that time out first (on a busy machine the
  // closes are seen late).
  processUntil([] { return false; }, std::chrono::duration<double>(SingleInstance::clientTime).count() + 1);
  handsOver();
  EXPECT_TRUE(first_.listening());
}

}  // namespace single_instance_tests
}  // namespace
}  // namespace qx::app
