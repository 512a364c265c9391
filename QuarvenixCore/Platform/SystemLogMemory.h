/*
 * Collects log lines in memory in the order they arrive, under one lock, so that several threads
 * may write while another reads.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Platform/SystemLog.h"

namespace qx {

/// A system log for tests that keeps every line.
class SystemLogMemory final : public SystemLog {
 public:
  struct Line {
    LogLevel level;
    std::string subsystem;
    std::string category;
    std::string message;
    bool operator==(const Line&) const = default;
  };

  void write(LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message) override {
    std::lock_guard lock(mutex_);
    // The views are copied into strings, since the caller's text may be gone by the time a test
    // looks at the line.
    lines_.push_back({level, std::string(subsystem), std::string(category), std::string(message)});
  }

  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace qx
