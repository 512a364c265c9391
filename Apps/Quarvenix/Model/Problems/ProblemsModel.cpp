// The diagnostic report the trader sends with a problem.
#include <QCoreApplication>
#include <QFile>

#include <set>

#include <sys/utsname.h>

#include "Foundation/ProblemLog.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"

namespace qx::app {

namespace {

/// The machine's model name as the firmware gives it; empty when it cannot be read.
std::string machineName() {
  QFile file(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
  // A failed open gives an empty name, which reportSystem drops, so the report is still made
  // without it.
  if (!file.open(QIODevice::ReadOnly)) return {};
  // At most 64 bytes, up to the first zero byte or line end; invalid bytes replaced.
  QByteArray bytes = file.read(64);
  // The cut comes before the decoding, since a zero byte would otherwise stay inside the QString
  // and travel on into the report.
  if (const auto end = bytes.indexOf('\0'); end >= 0) bytes.truncate(end);
  // Trimming takes off the line end after the name; a name of blanks alone becomes empty and
  // counts as unknown.
  return QString::fromUtf8(bytes).trimmed().toStdString();
}

}  // namespace

// Only references are kept, so all three objects must outlive this one.
ProblemsModel::ProblemsModel(const Published& published, const ProblemLog& problems, const ReportSource& reads)
    : published_(published), problems_(problems), reads_(reads) {}

std::string ProblemsModel::reportVersion(std::string_view version, std::string_view build) {
  // What is not known is left out: "1.4 (212)", "1.4", "(212)" or nothing.
  std::string out(version);
  // The space belongs to the build only when a version stands before it: an empty version with
  // build "212" gives "(212)", not " (212)".
  if (!build.empty()) out += (out.empty() ? "(" : " (") + std::string(build) + ")";
  return out;
}

// The system's name and the architecture are fixed text, so with both arguments empty the result
// is still "Linux, x86_64".
std::string ProblemsModel::reportSystem(std::string_view release, std::string_view machine) {
  // The parts that are known, in order: "Linux 6.1.0, Machine, x86_64".
  std::string out = release.empty() ? std::string("Linux") : "Linux " + std::string(release);
  if (!machine.empty()) out += ", " + std::string(machine);
  return out + ", x86_64";
}

std::vector<ProblemReport::Setting> ProblemsModel::reportSettings() const {
  const ReportReads read = reads_.reportReads();
  return {
      {"tray", read.tray},
      {"notifications", read.notifications},
      {"ask for tags", read.askTags},
      {"copied tokens", read.copiedTokens},
      {"session panel", read.sessionPanel},
      {"examine how you trade", read.examine},
      {"keep examined tokens", read.keepLooks},
      {"block sites at a stop", read.blockSites},
      {"wallet gate", read.walletGate},
      {"thesis before a buy", read.askThesis},
      {"card on token pages", read.cardOnPages},
      {"seal outside this computer", read.sealOutside},
      {"public wallets", read.comparePublic},
      {"coin as a position", read.nativeIsPosition},
      {"journal", read.journal},
      {"own Etherscan key", read.ownEtherscanKey},
      {"own Solana RPC", read.ownSolanaRPC},
      {"own Dune key", read.ownDuneKey},
  };
}

std::vector<ProblemReport::Count> ProblemsModel::reportCounts() const {
  const ReportReads read = reads_.reportReads();
  // A set, so that a network shared by several wallets counts once: wallets on {A, B} and {B, C}
  // give 3, not 4.
  std::set<std::string> networks;
  for (const auto& wallet : *published_.wallets) {
    for (const auto& network : wallet.networks) networks.insert(network.id());
  }
  std::int64_t closed = 0;
  std::int64_t open = 0;
  // With no review published the pointer is null and both trade counts stay 0.
  if (const auto& shown = *published_.review) {
    // Every trip lands in exactly one of the two counts: five trips, three of them closed, give 3
    // and 2.
    for (const auto& trip : shown->trips) ++(trip.isClosed() ? closed : open);
  }
  return {
      {"wallets", static_cast<std::int64_t>(published_.wallets->size())},
      {"networks", static_cast<std::int64_t>(networks.size())},
      {"closed trades", closed},
      {"open positions", open},
      {"followed rules", read.followedRules},
      {"vaults", read.vaults},
  };
}

ProblemReport ProblemsModel::problemReport() const {
  // When uname fails the release stays empty, and the system line begins with plain "Linux".
  utsname names{};
  const std::string release = uname(&names) == 0 ? std::string(names.release) : std::string();
  // The build is passed empty, so the version stands without parentheses.
  ProblemReport report(reportVersion(QCoreApplication::applicationVersion().toStdString(), {}),
                       reportSystem(release, machineName()));
  // Settings and counts each call reportReads() for themselves, so they are two separate readings
  // of the source.
  report.settings = reportSettings();
  report.counts = reportCounts();
  report.problems = problems_.entries();
  return report;
}

}  // namespace qx::app
