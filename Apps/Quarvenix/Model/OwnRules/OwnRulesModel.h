#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Model/Lifetime.h"
#include "Foundation/Date.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Records/AdoptedRule.h"
#include "Records/Review.h"
#include "Records/RuleFile.h"
#include "RuleBooks/OwnRules.h"
#include "SavedState/SavedState.h"

class QTimer;

namespace qx {
namespace AppLog {
class Logger;
}
}  // namespace qx

namespace qx::app {

class AppModel;
struct AppSetup;
class RulesWatch;

/// What the own rules ask of the other capabilities: the adopted rules changed to a book's rules
/// as one undoable step named by `text`, the shadow books' rerun when a book changed, and what
/// follows a new test result.
class OwnRulesPeer {
 public:
  virtual void ownRulesAdopt(const std::string& text, std::vector<AdoptedRule> next) = 0;
  virtual void ownRulesRunShadows() = 0;
  /// `ownRules` was written: the rule book is made again with its findings.
  virtual void ownRulesWritten() = 0;

 protected:
  ~OwnRulesPeer() = default;
};

/// The trader's own rules: the live rules file in the rules folder and its watch, its drafts, the
/// rule books beside it and their tests over the review's trips. The rules folder is read from the
/// settings store's bookmark when made. The model owns one, over the ground's settings store,
/// wallets and review, the setup's clock, calendar and evaluation, the system log, the rules'
/// adopted rules (which a book's rules replace), the model's follow-up results (a test of the own
/// rules is one), and what the own rules ask of the others.
class OwnRulesModel {
 public:
  OwnRulesModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
                const Observed<std::shared_ptr<const Review>>& review, const AppSetup& setup,
                const AppLog::Logger& log, const Observed<std::vector<AdoptedRule>>& adopted, InFlight& followUps,
                OwnRulesPeer& peer);
  ~OwnRulesModel();
  OwnRulesModel(const OwnRulesModel&) = delete;
  OwnRulesModel& operator=(const OwnRulesModel&) = delete;

  Observed<std::string> rulesText;
  Observed<std::shared_ptr<const OwnRules>> ownRules;
  Observed<std::filesystem::path> rulesFolder;
  Observed<bool> editingRules;
  Observed<bool> sharingCard;
  /// The live rules file: "rules.txt" in the rules folder.
  std::filesystem::path rulesFile() const;
  /// The live file's text: the sample's rules while the sample trader is shown, else the
  /// file read as UTF-8; the empty text when it is missing or cannot be read. Never fails.
  std::string readRulesFile() const;
  /// Tests the current `rulesText` on the review's trips off the GUI thread and stores the
  /// result in `ownRules`; a newer call drops the result of an older one. Nothing without
  /// a review (`ownRules` keeps its value).
  void testOwnRules();
  /// Tests `text` as `testOwnRules` would, changing nothing, and hands the result to `done`
  /// on the GUI thread (none without a review). Overlapping calls each get their own.
  void testRules(const std::string& text, std::function<void(std::shared_ptr<const OwnRules>)> done);
  /// Writes the live file atomically (keeping the mode of the file it replaces), then
  /// re-reads it; nothing for the sample trader. Throws FileError; `rulesText` is unchanged
  /// then.
  void saveRules(const std::string& text);
  /// Makes `folder` the rules folder: copies the current "rules.txt" into it when it has
  /// none, remembers it, re-arms the watch and reads its file. Throws FileError; the folder
  /// stays as it was then.
  void setRulesFolder(const std::filesystem::path& folder);
  /// (Re)arms the watch of the rules folder and the live file.
  void watchRules();
  /// A watched path changed: reloads the file once things are quiet for `rulesQuiet`.
  void rulesChanged();
  static constexpr std::chrono::milliseconds rulesQuiet{300};
  /// How many watch sources are armed (the folder's and the file's; for tests).
  std::size_t rulesWatched() const;
  /// The draft of the live file: in memory for the sample trader, else in the settings.
  std::optional<RulesDraft> rulesDraft() const;
  void setRulesDraft(const std::optional<RulesDraft>& draft);
  std::optional<RulesDraft> bookDraft(const std::string& name) const;
  void setBookDraft(const std::optional<RulesDraft>& draft, const std::string& name);
  /// One rule book as handed to callers: its name (the file's, less ".txt") and its text.
  struct Book {
    std::string name{};
    std::string text{};
    bool operator==(const Book&) const = default;
  };
  /// At most this many books are used.
  static constexpr std::size_t maxBooks = 3;
  /// The books there are, at most three, in the file manager's name order ("Book 9" before
  /// "Book 10"); the sample's own while the sample trader is shown. Never fails: an
  /// unreadable folder gives none, an unreadable file is left out.
  std::vector<Book> books() const;
  /// Where the book of `name` lies: "books/<name>.txt" in the rules folder.
  std::filesystem::path bookURL(const std::string& name) const;
  /// Whether `name` may name a book file: not empty, no "/" or NUL, not "." or "..", not
  /// beginning with "." (which would hide the file or lead out of the books folder).
  static bool validBookName(std::string_view name);
  /// Writes a new book under `name` or its first free numbered variant ("Calm 2", "Calm
  /// 3", …) and returns the name used; the name alone for the sample trader. Throws
  /// FileError (a name that cannot name a file among them).
  std::string newBook(const std::string& name, const std::string& text);
  /// Overwrites (or creates) the book of exactly `name`; nothing for the sample trader.
  /// Throws FileError.
  void saveBook(const std::string& name, const std::string& text);
  /// Makes the book's valid rules the adopted rules in one undoable change ("Book %@ in
  /// use"): adopted rules with the same rule text stay as they were, the rest go, new ones
  /// are added in file order. Nothing for the sample trader.
  void useBook(const std::string& text, const std::string& name);

 private:
  /// What `testOwnRules` and `testRules` hand to the evaluation, taken on the GUI thread.
  struct OwnRulesInput {
    RuleFile file{};
    std::shared_ptr<const Review> review{};
    std::map<std::string, Date> seen{};
    Date now{};
  };
  /// The input of a test of `text`; none without a review. `store` keeps the first-seen
  /// dates (filtered and extended) in the settings.
  std::optional<OwnRulesInput> ownRulesInput(const std::string& text, bool store);
  /// Runs the evaluation of an input (the setup's, else the core's).
  std::function<OwnRules(std::stop_token)> evaluation(OwnRulesInput input) const;
  /// Ends the watch's sources and the pending reload.
  void unwatchRules();
  /// The debounced reload itself.
  void reloadRules();
  std::shared_ptr<Task<OwnRules>> ownTask_{};
  std::optional<RulesDraft> sampleRulesDraft_{};
  std::map<std::string, RulesDraft> sampleBookDrafts_{};
  std::unique_ptr<RulesWatch> rulesWatch_{};
  std::unique_ptr<QTimer> rulesReload_{};

 private:
  bool showsSample() const;
  /// Runs `work` later on the GUI thread, unless this object is gone by then.
  void later(std::function<void()> work);
  SavedState& saved_;
  const Observed<std::vector<Wallet>>& wallets_;
  const Observed<std::shared_ptr<const Review>>& review_;
  const AppSetup& setup_;
  const AppLog::Logger& log_;
  const Observed<std::vector<AdoptedRule>>& adopted_;
  InFlight& followUps_;
  OwnRulesPeer& peer_;
  /// Work that comes back later does nothing once this object is gone.
  Lifetime life_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
OwnRulesModel& ownRulesOf(AppModel& model);
const OwnRulesModel& ownRulesOf(const AppModel& model);

}  // namespace qx::app
