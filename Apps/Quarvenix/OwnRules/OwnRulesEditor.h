#pragma once

#include <QDialog>
#include <QPointer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Records/Review.h"
#include "RuleBooks/OwnRules.h"

class QAbstractButton;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;

namespace qx::app {

class AppButton;
class BareButton;
class CodeEditor;
class FindBar;
class Published;
class OwnRuleResult;
class OwnRulesModel;
class RulesModel;
class RulesReference;
class ThemedLabel;

/// The sheet in which the trader writes rules in the rule language: the live rules file
/// ("rules.txt" in the rules folder) or one of the rule books beside it. A header row with
/// the file picker, the note line (the file's path, or why it is not written) and the
/// buttons; a banner when the file changed in another app while the trader had unsaved
/// text; the code editor with its line numbers; and the results column.
///
/// Unsaved text is kept in the model as the file's draft (`keepDraft`), so it outlives the
/// sheet and, outside the sample, the process; it disappears as soon as the text equals the
/// file again. Every file operation goes through the model.
class OwnRulesEditor : public QDialog {
  Q_OBJECT
 public:
  /// `text`: a fixed starting text in place of the draft or the file's (the render harness);
  /// `preview`: a fixed replay result, shown at once, with no replay on opening and no
  /// reaction to the live file changing.
  OwnRulesEditor(const Published& published, RulesModel& rulesModel, OwnRulesModel& ownRulesModel,
                 std::optional<std::string> text = std::nullopt, std::shared_ptr<const OwnRules> preview = nullptr,
                 QWidget* parent = nullptr);
  ~OwnRulesEditor() override;

  // The state, for the views and tests.
  const std::string& text() const { return text_; }
  const std::string& loaded() const { return loaded_; }
  const std::string& draftBase() const { return draftBase_; }
  bool unsaved() const { return text_ != loaded_; }
  bool changedOutside() const { return changedOutside_; }
  bool replaying() const { return replaying_; }
  const std::shared_ptr<const OwnRules>& results() const { return results_; }
  const std::optional<std::string>& replayed() const { return replayed_; }
  const std::optional<std::string>& failure() const { return failure_; }
  const std::optional<std::string>& editing() const { return editing_; }
  /// The note line's text as shown.
  QString note() const;

  /// Stores the unsaved text as the edited file's draft, or removes the draft.
  void keepDraft();
  /// Replays the current text over the trader's trades; the replay that ends last wins.
  void replay();
  /// Switches to a book (none: the live file) whose text on disk is `text`.
  void openFile(const std::optional<std::string>& book, const std::string& text);
  /// Writes the text to the edited file; a failure goes to the note line and loses nothing.
  void write();
  /// Makes `folder` the rules folder (what the folder panel's choice does).
  void useFolder(const std::filesystem::path& folder);
  /// The banner's two answers.
  void loadIt();
  void keepMyText();

  CodeEditor* editor() const { return editor_; }
  FindBar* findBar() const { return findBar_; }
  QToolButton* filePicker() const { return picker_; }
  AppButton* chooseFolderButton() const { return chooseFolder_; }
  AppButton* replayButton() const { return replay_; }
  AppButton* writeButton() const { return write_; }
  AppButton* doneButton() const { return done_; }
  QWidget* banner() const { return banner_; }
  AppButton* loadItButton() const { return loadIt_; }
  AppButton* keepMyTextButton() const { return keepMine_; }
  /// The file picker's items, built as when it opens.
  QMenu* pickerMenu() const;
  /// Makes a book from a starter and opens it under the name the model gave it; a failure
  /// goes to the note line.
  void newBook(const std::string& name, const std::string& text);

  /// The problems list's rows, one per problem of the text in its order.
  const std::vector<BareButton*>& problemRows() const { return problemRows_; }
  /// The buttons that open a problem's list of the words it would know (one per problem
  /// that gives such a list), and the lists they open.
  const std::vector<QAbstractButton*>& listToggles() const { return listToggles_; }
  const std::vector<QWidget*>& problemLists() const { return problemLists_; }

  /// A problem's text parted into what went wrong and the list it gives of the words the
  /// rules know: "Line 21: Vornacle doesn't recognize the fact token.change_8h." apart from
  /// "Known facts" and the sixty names after it, which filled the problems box in one pink
  /// block. Found by the list itself (`known`, as the reader joins it), so it holds in every
  /// language; a text without the list gives its whole self as the lead.
  struct ProblemParts {
    std::string lead;
    /// The words between the lead and the list ("Known facts"), without the colon.
    std::string listTitle;
    std::vector<std::string> list;
    bool operator==(const ProblemParts&) const = default;
  };
  static ProblemParts parts(const std::string& text, const std::vector<std::string>& known);
  /// The results column's parts: the replay's cards, the stale-replay note, the progress
  /// indicator, the placeholder and the syntax reference.
  const std::vector<OwnRuleResult*>& resultCards() const { return resultCards_; }
  bool staleNoteShown() const;
  bool progressShown() const;
  bool placeholderShown() const;
  /// The heading over the replay's cards; none while they are not shown.
  QString resultsHeading() const;
  RulesReference* reference() const { return reference_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool sample() const;
  std::filesystem::path fileURL() const;
  std::string diskText() const;
  void setText(const std::string& text);
  void rulesTextChanged();
  void chooseFolder();
  void buildPicker();
  void refresh();
  void restyle();
  void refreshProblems(const RuleFile& parsed);
  void refreshColumn();

  const Published& published_;
  RulesModel& rulesModel_;
  OwnRulesModel& ownRulesModel_;
  std::shared_ptr<const OwnRules> preview_;
  std::string text_;
  std::string loaded_;
  std::string draftBase_;
  std::shared_ptr<const OwnRules> results_;
  std::optional<std::string> replayed_;
  bool replaying_ = false;
  bool changedOutside_ = false;
  std::optional<std::string> failure_;
  std::optional<std::string> editing_;
  bool appeared_ = false;
  /// Counts replays, so a replay's result reaches only a sheet still open.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  QToolButton* picker_;
  QMenu* menu_;
  QLabel* note_;
  AppButton* chooseFolder_;
  AppButton* replay_;
  AppButton* write_;
  AppButton* done_;
  QWidget* banner_;
  AppButton* loadIt_;
  AppButton* keepMine_;
  CodeEditor* editor_;
  FindBar* findBar_;
  QWidget* problems_;
  QScrollArea* column_;
  Subscription rulesWatch_;

  QScrollArea* problemsArea_{};
  std::vector<std::string> problemTexts_;
  std::vector<BareButton*> problemRows_;
  std::vector<QAbstractButton*> listToggles_;
  std::vector<QWidget*> problemLists_;
  QWidget* resultsPart_{};
  QWidget* heading_{};
  QWidget* staleNote_{};
  QWidget* progress_{};
  QWidget* placeholder_{};
  std::vector<OwnRuleResult*> resultCards_;
  RulesReference* reference_{};
  /// What the results part was last built from.
  std::shared_ptr<const OwnRules> columnResults_;
  std::shared_ptr<const Review> columnReview_;
  bool columnReplaying_ = false;
  bool columnBuilt_ = false;
  Subscription reviewWatch_;
};

/// Shows the own rules editor over `window` whenever the model's editing flag turns on, which
/// every entry point of the editor does (the sidebar's pencil, the rules page's button, the
/// rules menu, a rule's inspector, the key); the sheet's close clears the flag, and a flag
/// cleared elsewhere closes the sheet.
class OwnRulesPresenter : public QObject {
  Q_OBJECT
 public:
  OwnRulesPresenter(const Published& published, RulesModel& rulesModel, OwnRulesModel& ownRulesModel, QWidget* window);
  /// The sheet while it is open; none otherwise.
  OwnRulesEditor* sheet() const { return shown() ? sheet_.data() : nullptr; }

 private:
  void present();
  bool shown() const;
  const Published& published_;
  RulesModel& rulesModel_;
  OwnRulesModel& ownRulesModel_;
  QWidget* window_;
  QPointer<OwnRulesEditor> sheet_;
  Subscription watch_;
};

}  // namespace qx::app
