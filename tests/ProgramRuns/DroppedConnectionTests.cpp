// The window, started from the build over two saved wallets (one on Ethereum, one on Solana)
// with every origin at a server on 127.0.0.1 that takes each connection and cuts it, as when
// every built-in service drops its connections: the name resolves, the port is open, no reply
// comes. Within 15 s of its start the window says so, in the same step that puts it on the
// reading screen and in the toolbar: its problem log, the file the problem report quotes, holds
// the service's host and what the connection met, while the reader goes on trying behind it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Defaults.h"
#include "Foundation/Network.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/Redaction.h"
#include "Foundation/Wallet.h"
#include "Platform/SystemLogMemory.h"
#include "ProgramRuns/Started.h"
#include "SavedState/SavedState.h"
#include "support/ConnectionFixture.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace dropped_connection_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DroppedConnections, TheWindowSaysWithinFifteenSecondsThatTheServicesDropTheirConnections) {
  if (std::string(QX_WINDOW_PROGRAM).empty()) GTEST_SKIP() << "this build makes no window";
  test::ConnectionFixture services(test::ConnectionFixture::Manner::cuts);
  test::TempDir home;
  fs::create_directories(home / "runtime");
  fs::permissions(home / "runtime", fs::perms::owner_all);
  const auto evm = Wallet::create("0x1111111111111111111111111111111111111111", "Main", {Network::ethereum()});
  const auto solana = Wallet::create("7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU", "Trading", {Network::solana()});
  ASSERT_TRUE(evm && solana);
  {
    Defaults settings(home / "config" / "Quarvenix");
    SavedState(settings).setWallets({*evm, *solana});
  }
  // The services are reached over TLS, as the built-in ones are.
  const std::string origin = "https://127.0.0.1:" + std::to_string(services.port());
  std::vector<std::string> environment = test::environmentFor(home.path(), origin);
  environment.push_back("ETHERSCAN_API_KEY=QXPLACEHOLDERKEY");

  const auto started = std::chrono::steady_clock::now();
  test::Started window(home.path(), QX_WINDOW_PROGRAM, {}, environment);
  ASSERT_TRUE(window.started());
  SystemLogMemory system;
  const ProblemLog problems(home / "data" / "Quarvenix" / "problems.json", system);
  std::optional<ProblemLog::Entry> told;
  const bool said = test::within(15s, [&] {
    for (const auto& entry : problems.entries())
      if (entry.area == "reading") told = entry;
    return told.has_value();
  });
  const auto after = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(said) << "the problem log holds nothing of the dropped connections after 15 s; the window said: "
                    << window.errors();
  EXPECT_LT(after, 15s);
  // As the log keeps every message: redacted, which takes the address's numbers out.
  EXPECT_EQ(told->message, Redact::text("127.0.0.1 dropped the connection: An SSL error has occurred and a secure "
                                        "connection to the server cannot be made. Vornacle keeps trying."));

  // The retries go on behind it: the window runs on and the service is asked again.
  const std::size_t asked = services.connections();
  EXPECT_TRUE(services.waitFor([&](const auto& received) { return received.size() > asked; }, 10s));
  int status = 0;
  EXPECT_EQ(::waitpid(window.pid(), &status, WNOHANG), 0) << "the window ended: " << window.errors();
}

}  // namespace dropped_connection_tests
}  // namespace
}  // namespace qx
