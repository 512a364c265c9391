#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/ProblemReport.h"
#include "Model/Async.h"

namespace qx {
class ProblemLog;
}  // namespace qx

namespace qx::app {

class AppModel;
class Published;

/// What the problem report says of the other capabilities: their switches and the counts they
/// hold.
struct ReportReads {
  bool tray = false;
  bool notifications = false;
  bool askTags = false;
  bool copiedTokens = false;
  bool sessionPanel = false;
  bool examine = false;
  bool keepLooks = false;
  bool blockSites = false;
  bool walletGate = false;
  bool askThesis = false;
  bool cardOnPages = false;
  bool sealOutside = false;
  bool comparePublic = false;
  bool nativeIsPosition = false;
  bool journal = false;
  bool ownEtherscanKey = false;
  bool ownSolanaRPC = false;
  bool ownDuneKey = false;
  std::int64_t followedRules = 0;
  std::int64_t vaults = 0;
};

/// Where the report reads them, at the moment it is made.
class ReportSource {
 public:
  virtual ReportReads reportReads() const = 0;

 protected:
  ~ReportSource() = default;
};

/// The problem report: what it says of the program, its settings and counts, and the words the read
/// help starts it with. The model owns one, over the published wallets and review, the problem
/// log, and what the other capabilities tell it.
class ProblemsModel {
 public:
  ProblemsModel(const Published& published, const ProblemLog& problems, const ReportSource& reads);
  ProblemsModel(const ProblemsModel&) = delete;
  ProblemsModel& operator=(const ProblemsModel&) = delete;

  /// The first words of the next problem report, set by the read help.
  Observed<std::optional<std::string>> reportWhat;
  /// The diagnostic report of a problem: version and system, the main settings as on or
  /// off, a few counts and the problem log's entries (oldest first); no crash reports, which
  /// the report window adds. Never fails.
  ProblemReport problemReport() const;
  /// The report's settings and counts alone, from the model's values.
  std::vector<ProblemReport::Setting> reportSettings() const;
  std::vector<ProblemReport::Count> reportCounts() const;
  /// "version (build)", leaving out a value that is not known (empty when neither is).
  static std::string reportVersion(std::string_view version, std::string_view build);
  /// The operating system, its release, the machine's model name and the architecture; a
  /// release or name that is not known is left out.
  static std::string reportSystem(std::string_view release, std::string_view machine);

 private:
  const Published& published_;
  const ProblemLog& problems_;
  const ReportSource& reads_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
ProblemsModel& problemsOf(AppModel& model);
const ProblemsModel& problemsOf(const AppModel& model);

}  // namespace qx::app
