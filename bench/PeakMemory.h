#pragma once

// The process's peak resident memory, as the benchmarks that report one read it.

#include <fstream>
#include <string>

namespace qx::bench {

/// Starts the process's peak resident memory afresh (Linux: writing 5 to clear_refs).
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

/// The process's peak resident memory since the last reset, in MB; 0 where unknown.
inline double peakMB() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024;
    }
  }
  return 0;
}

}  // namespace qx::bench
