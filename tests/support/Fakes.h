#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Clock.h"

namespace qx::test {

/// A clock that stands still until told to move.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(Date start = 1700000000.0) : now_(start) {}
  Date now() const override { return now_.load(); }
  void set(Date date) { now_.store(date); }
  void advance(double seconds) { now_.store(now_.load() + seconds); }

 private:
  std::atomic<Date> now_;
};

/// A sleeper that returns at once and records every wait. When given a clock, it moves
/// that clock forward by each wait.
class FakeSleeper final : public Sleeper {
 public:
  explicit FakeSleeper(FakeClock* clock = nullptr) : clock_(clock) {}
  bool sleep(double seconds, std::stop_token stop = {}) const override;
  std::vector<double> waits() const;
  void clear();

 private:
  FakeClock* clock_;
  mutable std::mutex mutex_;
  mutable std::vector<double> waits_;
};

/// The bytes of a file; empty when it cannot be read.
std::string fileText(const std::filesystem::path& file);
/// Writes `text` as the whole of `file`, creating its folders: a fixture a store will read.
void writeFileText(const std::filesystem::path& file, const std::string& text);

/// A fresh folder under the system's temporary folder, removed with everything in it when
/// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// Sets the locale the core's formatters use while it lives; tests pin "en_US".
class LocaleScope {
 public:
  explicit LocaleScope(std::string localeID = "en_US");
  ~LocaleScope();
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  std::string saved_;
};

}  // namespace qx::test
