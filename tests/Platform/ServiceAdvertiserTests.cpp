// Local-network announcements through the desktop's advertiser on a machine whose Avahi
// daemon may be missing (this one's is): the program must neither wait for it nor fail.

#include <gtest/gtest.h>

#include <chrono>

#include "Platform/ServiceAdvertiser.h"

namespace qx {
namespace {
namespace service_advertiser_tests {

TEST(ServiceAdvertiserTest, WithoutADaemonAnAnnouncementComesAndGoesAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    auto announced = ServiceAdvertiser::system().advertise("Vornacle on test", "_quarvenix._tcp", 40'000);
    ASSERT_TRUE(announced);
    announced.reset();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no wait for a daemon";
}

}  // namespace service_advertiser_tests
}  // namespace
}  // namespace qx
