#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Foundation/ChildProcess.h"

namespace qx {
namespace {

#if defined(QX_CRYPTO_EXIT_PROBE)
ChildProcess::Result runProbe(bool kept) {
  ChildProcess::Launch launch;
  launch.program = QX_CRYPTO_EXIT_PROBE;
  if (kept) launch.arguments = {"--kept"};
  // The check this is about, whatever the suite's own settings.
  launch.environment = ChildProcess::current();
  (*launch.environment)["ASAN_OPTIONS"] = "detect_leaks=1";
  launch.timeLimit = std::chrono::seconds(30);
  return ChildProcess::run(launch);
}
#endif

// A program that leaves main while a worker that drew random bytes is still ending (the
// probe, in a process of its own, as a program starts). Left to its exit handler, the crypto
// library loses that worker's generators; kept to the end, nothing is lost.
TEST(CryptoExit, AThreadEndingAsTheProgramLeavesLeavesNoCryptoStateBehind) {
#if !defined(QX_CRYPTO_EXIT_PROBE)
  GTEST_SKIP() << "only a build with the leak check sees what an ending thread left";
#else
  const ChildProcess::Result cleared = runProbe(false);
  EXPECT_FALSE(cleared.succeeded()) << "the probe no longer shows the loss: " << cleared.error;
  EXPECT_NE(cleared.error.find("LeakSanitizer: detected memory leaks"), std::string::npos) << cleared.error;

  const ChildProcess::Result kept = runProbe(true);
  EXPECT_TRUE(kept.succeeded()) << kept.error;
  EXPECT_EQ(kept.error.find("LeakSanitizer"), std::string::npos) << kept.error;
#endif
}

}  // namespace
}  // namespace qx
