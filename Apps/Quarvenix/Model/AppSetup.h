#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/ChildProcess.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Defaults.h"
#include "Foundation/Folders.h"
#include "Foundation/Keychain.h"
#include "Model/ClipboardDesk.h"
#include "Model/Connections.h"
#include "Model/NativeHosts.h"
#include "Model/PathMonitor.h"
#include "Model/RefreshLoop.h"
#include "Platform/ServiceAdvertiser.h"
#include "Records/MarketFamily.h"
#include "Records/Regime.h"
#include "Records/Trust.h"
#include "Seals/OTSCalendars.h"

namespace qx {
struct AdoptedRule;
struct AssetID;
struct CapitalFlows;
class ControlBook;
struct Drift;
struct OwnRules;
class PriceTape;
struct RoundTrip;
struct RuleFile;
struct Sample;
struct ShadowReport;
}  // namespace qx

namespace qx::app {

struct FirewallSetup;

class ReviewActor;

/// What the central model is built over. `standard()` gives the program's: the settings file
/// under the configuration folder, the session's secret store, the system log and clocks, and
/// review objects over the trader's connections. Tests replace any of them.
struct AppSetup {
  /// Builds the review object over the data sources of the connections, with the model's
  /// price tape and control book, comparing with the population file when given.
  using ReviewerMaker = std::function<std::shared_ptr<ReviewActor>(
      const Connections& connections, const Connections::Environment& environment,
      std::optional<std::filesystem::path> population, const std::shared_ptr<PriceTape>& tape,
      const std::shared_ptr<ControlBook>& controls)>;
  /// Builds the sample trader's own review object.
  using SampleReviewerMaker = std::function<std::shared_ptr<ReviewActor>(
      std::shared_ptr<const Sample> sample, std::optional<std::filesystem::path> population)>;

  std::shared_ptr<Defaults> defaults{};
  const Keychain* keychain{};
  SystemLog* log{};
  const Clock* clock{};
  /// Counts the seconds of a pass; never jumps with the wall clock.
  const Clock* continuous{};
  Calendar calendar{Calendar::current()};
  Connections::Environment environment{};
  /// Where the wallet entry's readers go besides the trader's own values: the program's real
  /// services by default, a fixture server in tests.
  ReaderSettings readers{};
  /// The problem log's file; none keeps problems in the system log only.
  std::optional<std::filesystem::path> problemsFile{};
  /// The reference population the trader may be compared with; none when it is missing.
  std::optional<std::filesystem::path> populationFile{};
  /// The folder shared with the satellites, where the snapshot is written; none writes
  /// nothing there. The program's is its group's folder (Model/AppGroup.h).
  std::optional<std::filesystem::path> groupFolder{};
  ReviewerMaker makeReviewer{};
  SampleReviewerMaker makeSampleReviewer{};
  PathMonitorFactory pathMonitors{};
  /// Makes the refresh loop's timer; empty gives the program's, which counts time asleep.
  std::function<std::unique_ptr<LoopTimer>()> loopTimer{};
  /// The price tape loop's recording (the tape's own `record` when empty, which asks
  /// `readers.origins.dexScreener`; it runs off the GUI thread) and the timer of its waits (the
  /// program's when empty).
  std::function<void(const std::vector<AssetID>& assets, Date now)> tapeRecorder{};
  std::function<std::unique_ptr<LoopTimer>()> tapeTimer{};
  /// How long building the model waits for the keyring's items before it goes on without
  /// them and takes them in when they come (a keyring that never answers must not hold the
  /// window back).
  std::chrono::milliseconds keyringWait{std::chrono::milliseconds(250)};
  /// The pulse log's file; none keeps the pulses in memory. The program's is the records
  /// folder's "pulse-v1.jsonl".
  std::optional<std::filesystem::path> pulseFile{};
  /// The seal book's file; none keeps the seals in memory. The program's is the data
  /// folder's "Quarvenix/seals-v1.jsonl".
  std::optional<std::filesystem::path> sealFile{};
  /// The timestamp calendars seals are stamped at while the trader allows it. None by
  /// default, so a setup that names none never reaches outside; the program's are the four
  /// public calendars.
  OTS::CalendarSettings sealCalendars{{}, {}};
  /// Runs the trader's Shortcut of a name (already checked by the model) and says whether it
  /// succeeded; it may wait, so it runs off the GUI thread. The program's is
  /// `Shortcuts::run` (Model/ShortcutsRunner.h): the executable of that name in the
  /// configuration folder's "shortcuts", run by argument list with a time-out. Without a
  /// runner every run is logged as failed.
  std::function<bool(const std::string& name)> runShortcut{};
  /// The browsers' native-messaging manifests, refreshed once at start-up; none touches no
  /// manifest. The program's is `NativeHosts::standard()`, which a test build keeps away
  /// from the trader's browsers.
  std::optional<NativeHosts> nativeHosts{};
  /// The clipboard and the desktop the clipboard watch looks at; none gives the desktop's own.
  std::shared_ptr<Clipboard> clipboard{};
  std::shared_ptr<ClipboardDesk> clipboardDesk{};
  /// Evaluates the written rules (`OwnRuleEvaluation::evaluate` when empty); tests replace
  /// it to hold an evaluation back.
  /// The environment the `claude` tool is looked for in and run with; this process's own
  /// when none.
  std::optional<ChildProcess::Environment> toolEnvironment{};
  /// Whether the advisors look for the tool and probe the local server; the render harness
  /// draws fixed states and turns both off.
  bool advisorLookups{true};
  /// Where the advisors' answers of real wallets are saved; the data folder's "feedback"
  /// when none.
  std::optional<std::filesystem::path> feedbackFolder{};
  std::function<OwnRules(const RuleFile& file, const std::vector<RoundTrip>& trips,
                         const std::map<std::string, Date>& seen, const Trust::SkippedLookup& ev,
                         const Calendar& calendar, Date now)>
      evaluateOwnRules{};
  /// Builds the shadow report (`ShadowReport::make` when empty) and finds one rule's drift
  /// (`DriftFinder::find` when empty); tests replace them to hold a run back.
  std::function<std::optional<ShadowReport>(
      const std::vector<AdoptedRule>& adopted, const std::vector<std::pair<std::string, RuleFile>>& books,
      const std::vector<RoundTrip>& trips, const std::optional<CapitalFlows>& capital,
      const std::map<MarketFamily, Regime>& regimes, const Calendar& calendar, Date now)>
      makeShadows{};
  std::function<std::optional<Drift>(const AdoptedRule& rule, const std::vector<RoundTrip>& trips,
                                     const Calendar& calendar, Date now)>
      findDrift{};

  /// The phone sync: the log's file (none keeps the log in memory), where the listener is
  /// announced (the desktop's when none) and the address it listens on (every one when none).
  /// The program's file is the data folder's "sync-log.json".
  std::optional<std::filesystem::path> syncLogFile{};
  ServiceAdvertiser* phoneAdvertiser{};
  std::optional<std::string> phoneHost{};

  /// The firewall model's files, key store and session; none gives a model that touches no
  /// key, chain, setting or file. The program's: the default files and the application's keys.
  /// Held by pointer: the setup is the ground, the vault's setup the vault's own.
  std::shared_ptr<const FirewallSetup> firewall{};

  /// The saved field study of real wallets; none finds no study. The program's is the data
  /// folder's "field-v1.json".
  std::optional<std::filesystem::path> fieldFile{};

  /// The program's setup; every outside origin from `environment`'s "QUARVENIX_*_URL"
  /// variables (`ReviewerRecipe::origins`). Throws ReviewerRecipe::SettingError for a
  /// variable that holds no http(s) address.
  static AppSetup standard();
  static AppSetup standard(const Folders::Environment& environment);
};

}  // namespace qx::app
