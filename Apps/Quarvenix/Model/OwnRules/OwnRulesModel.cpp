// The trader's own rules file: reading and testing it, saving it, moving it to another
// folder and watching it for outside changes; the editor's drafts; and the rule books beside
// it.
#include "Model/OwnRules/OwnRulesModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include <QCollator>
#include <QTimer>

#include "Evaluation/OwnRuleEvaluation.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/L10n.h"
#include "Foundation/TextTrim.h"
#include "Foundation/AppLog.h"
#include "Foundation/Folders.h"
#include "Model/AppSetup.h"
#include "Model/Bookmarks.h"
#include "Model/RulesWatch.h"
#include "Model/SampleWallets.h"
#include "Records/TripRefs.h"
#include "Reports/EVReport.h"
#include "Rules/BuiltInRuleText.h"
#include "Sample/Sample.h"

namespace qx::app {

namespace {

/// The mode of a new rules or book file: a plain text file the trader also edits with other
/// programs (and may keep in a repository).
constexpr unsigned kNewTextFileMode = 0644;

/// The permission bits of the file a write replaces, so that saving never changes who may
/// read it; the new-file mode when there is none.
unsigned modeToKeep(const std::filesystem::path& path) {
  return AtomicFile::existingMode(path).value_or(kNewTextFileMode);
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  AtomicFile::write(path, text, modeToKeep(path), AtomicFile::Links::follow);
}

/// A text file's contents when it reads as UTF-8; none when it is missing, unreadable or
/// not UTF-8.
std::optional<std::string> readText(const std::filesystem::path& path) {
  try {
    auto text = AtomicFile::read(path);
    if (!text || !isValidUtf8(*text)) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// Whether an adopted rule says the same as a written rule: the same rule text, its own for
/// a written rule, its rule-language text for a built-in one.
bool sameRule(const AdoptedRule& adopted, const RuleProgram& written) {
  if (const auto* program = adopted.spec.as<RuleProgram>()) return program->text() == written.text();
  const auto text = BuiltInRuleText::programText(adopted.spec, adopted.network);
  if (!text) return false;
  const auto file = RuleFile::read(*text);
  return !file.rules.empty() && file.rules.front().program.text() == written.text();
}

/// The file manager's order of two names: runs of digits by their number ("Book 9" before
/// "Book 10"), the text between them by the locale's collation without regard to case.
/// (The toolkit's collator has no numeric mode without ICU, so the runs are split here.)
int fileManagerOrder(const std::string& a, const std::string& b) {
  static const QCollator collator = [] {
    QCollator made;
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digits = isDigit(a[i]);
    if (digits != isDigit(b[j])) break;
    std::size_t endA = i;
    std::size_t endB = j;
    while (endA < a.size() && isDigit(a[endA]) == digits) ++endA;
    while (endB < b.size() && isDigit(b[endB]) == digits) ++endB;
    std::string_view runA(a.data() + i, endA - i);
    std::string_view runB(b.data() + j, endB - j);
    int compared = 0;
    if (digits) {
      const auto trim = [](std::string_view run) {
        const auto first = run.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : run.substr(first);
      };
      runA = trim(runA);
      runB = trim(runB);
      compared = runA.size() != runB.size() ? (runA.size() < runB.size() ? -1 : 1) : runA.compare(runB);
    } else {
      compared = collator.compare(QString::fromUtf8(runA.data(), static_cast<qsizetype>(runA.size())),
                                  QString::fromUtf8(runB.data(), static_cast<qsizetype>(runB.size())));
    }
    if (compared != 0) return compared < 0 ? -1 : 1;
    i = endA;
    j = endB;
  }
  return collator.compare(QString::fromUtf8(a.data() + i, static_cast<qsizetype>(a.size() - i)),
                          QString::fromUtf8(b.data() + j, static_cast<qsizetype>(b.size() - j)));
}

}  // namespace

// ---- The live file --------------------------------------------------------------------------

std::filesystem::path OwnRulesModel::rulesFile() const { return *rulesFolder / "rules.txt"; }

std::string OwnRulesModel::readRulesFile() const {
  if (showsSample()) return std::string(Sample::rulesText);
  return readText(rulesFile()).value_or("");
}

std::optional<OwnRulesModel::OwnRulesInput> OwnRulesModel::ownRulesInput(const std::string& text, bool store) {
  const auto current = *review_;
  if (!current) return std::nullopt;
  OwnRulesInput input;
  input.file = RuleFile::read(text);
  input.review = current;
  input.now = setup_.clock->now();
  if (showsSample()) return input;
  const auto stored = saved_.ownRuleSeen();
  auto seen = stored;
  if (store) {
    // Dates of rules no longer in the file go only when the file reads whole: a rule with a
    // typo in it is still the trader's rule.
    if (input.file.problems.empty()) {
      std::set<std::string> texts;
      for (const auto& entry : input.file.rules) texts.insert(entry.program.text());
      std::erase_if(seen, [&texts](const auto& entry) { return !texts.contains(entry.first); });
    }
    for (const auto& entry : input.file.rules) seen.try_emplace(entry.program.text(), input.now);
    if (seen != stored) saved_.setOwnRuleSeen(seen);
  }
  input.seen = std::move(seen);
  return input;
}

std::function<OwnRules(std::stop_token)> OwnRulesModel::evaluation(OwnRulesInput input) const {
  auto evaluate = setup_.evaluateOwnRules;
  if (!evaluate) evaluate = &OwnRuleEvaluation::evaluate;
  return [evaluate = std::move(evaluate), calendar = setup_.calendar, input = std::move(input)](std::stop_token) {
    Trust::SkippedLookup ev;
    // The index points into the review's report, so it holds the review.
    if (input.review->ev) ev = EVReport::SkippedIndex::lookup(*input.review->ev, input.review);
    return evaluate(input.file, input.review->trips, input.seen, ev, calendar, input.now);
  };
}

void OwnRulesModel::testOwnRules() {
  if (ownTask_) ownTask_->cancel();
  ownTask_ = nullptr;
  auto input = ownRulesInput(*rulesText, true);
  if (!input) return;
  // The evaluation itself runs to its end; a newer test only makes its result go unused.
  auto holder = std::make_shared<std::shared_ptr<Task<OwnRules>>>();
  ownTask_ = Task<OwnRules>::start(
      evaluation(std::move(*input)),
      life_.guard([this, holder, ticket = followUps_.start()](Task<OwnRules>::Outcome outcome) {
        const auto task = *holder;
        if (!task || task->cancelled() || task != ownTask_) return;
        ownTask_ = nullptr;
        if (auto* value = std::get_if<OwnRules>(&outcome)) {
          ownRules = std::make_shared<const OwnRules>(std::move(*value));
        } else {
          log_.error("The own rules could not be tested.");
        }
      }));
  *holder = ownTask_;
}

void OwnRulesModel::testRules(const std::string& text, std::function<void(std::shared_ptr<const OwnRules>)> done) {
  auto input = ownRulesInput(text, false);
  if (!input) {
    later([done = std::move(done)] { done(nullptr); });
    return;
  }
  Task<OwnRules>::start(evaluation(std::move(*input)), life_.guard([done = std::move(done)](Task<OwnRules>::Outcome outcome) {
                          auto* value = std::get_if<OwnRules>(&outcome);
                          done(value ? std::make_shared<const OwnRules>(std::move(*value)) : nullptr);
                        }));
}

void OwnRulesModel::saveRules(const std::string& text) {
  if (showsSample()) return;
  writeText(rulesFile(), text);
  const auto read = readRulesFile();
  if (read != *rulesText) {
    rulesText = read;
    testOwnRules();
  }
}

void OwnRulesModel::setRulesFolder(const std::filesystem::path& folder) {
  const auto chosen = folder / "rules.txt";
  std::error_code error;
  if (!std::filesystem::exists(chosen, error) && std::filesystem::exists(rulesFile(), error)) {
    const auto current = AtomicFile::read(rulesFile());
    if (current) AtomicFile::write(chosen, *current, modeToKeep(rulesFile()), AtomicFile::Links::follow);
  }
  // Folder bookmarks are stored absolute paths here.
  const auto absolute = std::filesystem::absolute(folder, error);
  if (error) throw FileError(folder, "Cannot use " + folder.string() + ": " + error.message());
  const std::string path = absolute.lexically_normal().string();
  saved_.setRulesBookmark(Defaults::Bytes(path.begin(), path.end()));
  rulesFolder = absolute.lexically_normal();
  watchRules();
  const auto read = readRulesFile();
  if (read != *rulesText) {
    rulesText = read;
    testOwnRules();
  }
}

// ---- The watch ---------------------------------------------------------------------------------

void OwnRulesModel::unwatchRules() {
  rulesWatch_.reset();
  if (rulesReload_) rulesReload_->stop();
}

void OwnRulesModel::watchRules() {
  rulesWatch_.reset();
  std::error_code ignored;
  std::filesystem::create_directories(*rulesFolder, ignored);
  rulesWatch_ = std::make_unique<RulesWatch>(life_.guard([this] { rulesChanged(); }));
  rulesWatch_->add(*rulesFolder, true);
  rulesWatch_->add(rulesFile(), false);
}

std::size_t OwnRulesModel::rulesWatched() const { return rulesWatch_ ? rulesWatch_->sources() : 0; }

void OwnRulesModel::rulesChanged() {
  if (!rulesReload_) {
    rulesReload_ = std::make_unique<QTimer>();
    rulesReload_->setSingleShot(true);
    rulesReload_->setTimerType(Qt::PreciseTimer);
    // The timer is the model's own and ends with it.
    QObject::connect(rulesReload_.get(), &QTimer::timeout, rulesReload_.get(), [this] { reloadRules(); });
  }
  // Every event starts the quiet time again: a burst of writes reloads once.
  rulesReload_->start(rulesQuiet);
}

void OwnRulesModel::reloadRules() {
  // A file replaced by rename or made again is a new file to watch.
  watchRules();
  const auto read = readRulesFile();
  if (read != *rulesText) {
    rulesText = read;
    testOwnRules();
  }
}

// ---- Drafts --------------------------------------------------------------------------------

std::optional<RulesDraft> OwnRulesModel::rulesDraft() const {
  return showsSample() ? sampleRulesDraft_ : saved_.rulesDraft();
}

void OwnRulesModel::setRulesDraft(const std::optional<RulesDraft>& draft) {
  if (showsSample()) {
    sampleRulesDraft_ = draft;
  } else {
    saved_.setRulesDraft(draft);
  }
}

std::optional<RulesDraft> OwnRulesModel::bookDraft(const std::string& name) const {
  const auto drafts = showsSample() ? sampleBookDrafts_ : saved_.bookDrafts();
  const auto found = drafts.find(name);
  if (found == drafts.end()) return std::nullopt;
  return found->second;
}

void OwnRulesModel::setBookDraft(const std::optional<RulesDraft>& draft, const std::string& name) {
  const bool sample = showsSample();
  auto drafts = sample ? sampleBookDrafts_ : saved_.bookDrafts();
  if (draft) {
    drafts[name] = *draft;
  } else {
    drafts.erase(name);
  }
  if (sample) {
    sampleBookDrafts_ = std::move(drafts);
  } else {
    saved_.setBookDrafts(drafts);
  }
}

// ---- Rule books --------------------------------------------------------------------------------

bool OwnRulesModel::validBookName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
         !name.starts_with('.');
}

std::filesystem::path OwnRulesModel::bookURL(const std::string& name) const {
  return *rulesFolder / "books" / (name + ".txt");
}

std::vector<OwnRulesModel::Book> OwnRulesModel::books() const {
  std::vector<Book> out;
  if (showsSample()) {
    for (const auto& book : Sample::books()) out.push_back({std::string(book.name), std::string(book.text)});
    return out;
  }
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(*rulesFolder / "books", error), end; !error && it != end;
       it.increment(error)) {
    const auto& path = it->path();
    if (path.extension() != ".txt") continue;
    std::string name = path.stem().string();
    if (!validBookName(name)) continue;
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int compared = fileManagerOrder(a, b);
    return compared != 0 ? compared < 0 : a < b;
  });
  // The first three in that order that can be read; a book that cannot is left out and
  // does not make room for a fourth.
  for (std::size_t i = 0; i < names.size() && i < maxBooks; ++i) {
    if (auto text = readText(bookURL(names[i]))) out.push_back({names[i], std::move(*text)});
  }
  return out;
}

std::string OwnRulesModel::newBook(const std::string& name, const std::string& text) {
  if (showsSample()) return name;
  if (!validBookName(name)) {
    throw FileError(bookURL(name), L10n("A book's name can't contain \"/\" or begin with \".\"."));
  }
  std::string chosen = name;
  std::error_code error;
  for (int counter = 2; std::filesystem::exists(bookURL(chosen), error); ++counter) {
    chosen = name + " " + std::to_string(counter);
  }
  writeText(bookURL(chosen), text);
  peer_.ownRulesRunShadows();
  return chosen;
}

void OwnRulesModel::saveBook(const std::string& name, const std::string& text) {
  if (showsSample()) return;
  if (!validBookName(name)) {
    throw FileError(bookURL(name), L10n("A book's name can't contain \"/\" or begin with \".\"."));
  }
  writeText(bookURL(name), text);
  peer_.ownRulesRunShadows();
}

void OwnRulesModel::useBook(const std::string& text, const std::string& name) {
  if (showsSample()) return;
  std::vector<RuleProgram> rules;
  for (auto& entry : RuleFile::read(text).rules) {
    if (!entry.program.problem()) rules.push_back(std::move(entry.program));
  }
  const Date now = std::floor(setup_.clock->now());

  std::vector<AdoptedRule> next;
  for (const auto& rule : *adopted_) {
    // The allowance rule mirrors the vault's limit rather than a choice of rules: it goes only
    // with the vault.
    if (rule.spec.as<RuleSpec::Allowance>() ||
        std::any_of(rules.begin(), rules.end(), [&](const RuleProgram& written) { return sameRule(rule, written); })) {
      next.push_back(rule);
    }
  }
  for (const auto& written : rules) {
    if (std::any_of(next.begin(), next.end(), [&](const AdoptedRule& rule) { return sameRule(rule, written); })) continue;
    RuleSpec spec{written};
    std::string id = written.network() ? written.network()->id() + "." + spec.key() : spec.key();
    next.push_back(AdoptedRule::make(std::move(id), std::move(spec), written.network(), written.name(), written.advice(), now));
  }
  // A book that people follow (in the toast)
  peer_.ownRulesAdopt(L10n("Book %@ in use", {name}), std::move(next));
}

OwnRulesModel::OwnRulesModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
                             const Observed<std::shared_ptr<const Review>>& review, const AppSetup& setup,
                             const AppLog::Logger& log, const Observed<std::vector<AdoptedRule>>& adopted,
                             InFlight& followUps, OwnRulesPeer& peer)
    : saved_(saved),
      wallets_(wallets),
      review_(review),
      setup_(setup),
      log_(log),
      adopted_(adopted),
      followUps_(followUps),
      peer_(peer) {
  // The rules folder: one that a bookmark names, or the default; neither is rewritten.
  if (auto folder = bookmarkedFolder(saved_.rulesBookmark())) {
    rulesFolder.initialise(*folder);
  } else {
    try {
      rulesFolder.initialise(Folders::data());
    } catch (const std::exception&) {
      rulesFolder.initialise({});
    }
  }
  ownRules.didSet([this](const std::shared_ptr<const OwnRules>&) { peer_.ownRulesWritten(); });
}

OwnRulesModel::~OwnRulesModel() {
  life_.end();
  if (ownTask_) ownTask_->cancel();
  unwatchRules();
}

bool OwnRulesModel::showsSample() const { return areSampleWallets(*wallets_); }

void OwnRulesModel::later(std::function<void()> work) { MainQueue::post(life_.guard(std::move(work))); }

}  // namespace qx::app
