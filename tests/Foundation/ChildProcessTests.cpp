#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Foundation/ChildProcess.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace child_process_tests {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFileText;

/// An executable shell script in `folder`: the program the runner starts.
fs::path script(const TempDir& folder, const std::string& name, const std::string& body) {
  const auto file = folder / name;
  writeFileText(file, "#!/bin/sh\n" + body);
  ::chmod(file.c_str(), 0755);
  return file;
}

TEST(ChildProcessTests, ArgumentsEnvironmentFolderAndInputReachTheChildUnchanged) {
  TempDir folder;
  const auto program = script(folder, "echo-all",
                              "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n"
                              "printf '|%s|%s|' \"$ONLY\" \"$(pwd)\"\n"
                              "cat\n");
  ChildProcess::Launch launch;
  launch.program = program;
  launch.arguments = {"a b", "", "$HOME", "; rm -rf /", "*"};
  launch.environment = ChildProcess::Environment{{"ONLY", "value with spaces"}, {"PATH", "/usr/bin:/bin"}};
  launch.workingFolder = folder.path();
  launch.input = "from stdin";
  const auto result = ChildProcess::run(launch);
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(result.out, "[a b][][$HOME][; rm -rf /][*]|value with spaces|" + fs::canonical(folder.path()).string() +
                            "|from stdin");
  EXPECT_TRUE(result.inputComplete);
}

TEST(ChildProcessTests, LargeErrorOutputAndLargeInputDoNotHang) {
  TempDir folder;
  // 200 KiB on stderr before the input is read: three times what a pipe holds.
  const auto program = script(folder, "noisy",
                              "head -c 204800 /dev/zero | tr '\\000' e >&2\n"
                              "wc -c\n");
  ChildProcess::Launch launch;
  launch.program = program;
  launch.input = std::string(std::size_t{1} << 20, 'r');
  launch.errorLimit = std::size_t{1} << 20;
  launch.timeLimit = std::chrono::seconds(60);
  const auto result = ChildProcess::run(launch);
  ASSERT_EQ(result.end, ChildProcess::Result::End::exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error.size(), 204800U);
  EXPECT_EQ(std::stoul(result.out), std::size_t{1} << 20);
  EXPECT_TRUE(result.inputComplete);

  // Kept output is capped, the rest still drained.
  launch.errorLimit = 300;
  const auto capped = ChildProcess::run(launch);
  EXPECT_EQ(capped.error, std::string(300, 'e'));
  EXPECT_TRUE(capped.succeeded());
}

TEST(ChildProcessTests, AChildThatEndsBeforeReadingItsInputDoesNotEndThisProcess) {
  TempDir folder;
  const auto program = script(folder, "early", "echo gone >&2\nexit 3\n");
  ChildProcess::Launch launch;
  launch.program = program;
  launch.input = std::string(std::size_t{4} << 20, 'x');
  const auto result = ChildProcess::run(launch);  // SIGPIPE would end the test program here
  EXPECT_EQ(result.end, ChildProcess::Result::End::exited);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.error, "gone\n");
  EXPECT_FALSE(result.inputComplete);
}

TEST(ChildProcessTests, TheTimeLimitAndAStopKillTheChildWithWhatItStarted) {
  TempDir folder;
  const auto marker = folder / "grandchild-ran";
  // The grandchild would leave a mark after two seconds if it outlived the kill.
  const auto program = script(folder, "hang", "(sleep 2; touch '" + marker.string() + "') &\nsleep 30\n");
  ChildProcess::Launch launch;
  launch.program = program;
  launch.timeLimit = std::chrono::milliseconds(300);
  const auto started = std::chrono::steady_clock::now();
  const auto timedOut = ChildProcess::run(launch);
  EXPECT_EQ(timedOut.end, ChildProcess::Result::End::timedOut);
  EXPECT_FALSE(timedOut.succeeded());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  std::stop_source stop;
  launch.timeLimit = std::chrono::minutes(5);
  launch.stop = stop.get_token();
  std::thread quit([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  const auto stopped = ChildProcess::run(launch);
  quit.join();
  EXPECT_EQ(stopped.end, ChildProcess::Result::End::stopped);

  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_FALSE(fs::exists(marker));
}

/// Whether process `pid` still runs: there, and not a zombie waiting to be reaped.
bool stillRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

TEST(ChildProcessTests, WhatAChildLeavesBehindEndsWhenTheCallEnds) {
  // A tool that answers and leaves work running in its group: the call's end is the end of
  // all it started, not only a time-out's.
  TempDir folder;
  const auto program = script(folder, "answers", "sleep 30 >/dev/null 2>&1 &\necho $!\nexit 0\n");
  ChildProcess::Launch launch;
  launch.program = program;
  const auto result = ChildProcess::run(launch);
  EXPECT_TRUE(result.succeeded());
  pid_t left = 0;
  const auto parsed = std::from_chars(result.out.data(), result.out.data() + result.out.size(), left);
  ASSERT_EQ(parsed.ec, std::errc()) << result.out;
  // A killed process is gone at once; only the kernel's own pace is waited for, never a time
  // the test sets for the program.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (stillRuns(left) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool ran = stillRuns(left);
  if (ran) ::kill(left, SIGKILL);
  EXPECT_FALSE(ran) << "the child's background process outlived the call";
}

TEST(ChildProcessTests, ARunningChildEndsWhenThisProcessExits) {
  // Forked here, so that the child and this test share the folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir folder;
  const auto marker = folder / "outlived";
  const auto program = script(folder, "slow", "sleep 1.5\ntouch '" + marker.string() + "'\n");
  EXPECT_EXIT(
      {
        std::thread([program] {
          ChildProcess::Launch launch;
          launch.program = program;
          ChildProcess::run(launch);
        }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::exit(0);  // the application quits while the child runs
      },
      ::testing::ExitedWithCode(0), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_FALSE(fs::exists(marker));
}

TEST(ChildProcessTests, AProgramThatCannotStartThrows) {
  TempDir folder;
  writeFileText(folder / "plain", "not a program");
  for (const auto& program : {folder / "missing", folder / "plain"}) {
    ChildProcess::Launch launch;
    launch.program = program;
    EXPECT_THROW(ChildProcess::run(launch), ChildProcessError) << program;
  }
}

TEST(ChildProcessTests, TheCurrentEnvironmentIsThisProcesss) {
  const auto environment = ChildProcess::current();
  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  ASSERT_TRUE(environment.contains("PATH"));
  EXPECT_EQ(environment.at("PATH"), path);
}

}  // namespace child_process_tests
}  // namespace
}  // namespace qx
