#pragma once

#include <QMenu>
#include <QPointer>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Model/Async.h"
#include "Records/Review.h"
#include "Theme/Components.h"
#include "Trades/TagKeyMenu.h"
#include "Trades/TripNotes.h"

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace qx::app {

class Published;
class Workspace;

class NotesModel;

/// One suggestion of the bar's add popover: a tag, and the number key that holds it.
struct TagSuggestion {
  std::optional<int> key{};
  std::string tag{};
  bool operator==(const TagSuggestion&) const = default;
};

/// A tag change over several rows as one step: the new notes by row id and the name of the
/// undo step.
struct TagChange {
  TripNotes notes{};
  std::string label{};
};

/// The floating capsule over the trade and position lists while two or more rows are
/// selected: how many are selected, a tag added to every selected row (typed or picked from
/// suggestion chips), a tag removed from every selected row, select all and clear. A tag
/// change over many rows is one change of the notes: one undo step and one toast.
///
/// The bar follows the selection, the page, the notes, the review and the key table by
/// itself. The list page that shows it places it and takes it away (with `deleteLater`, since
/// "Clear" and "Select All" change the selection from inside the bar). The count's keyboard
/// tip is a tooltip here: there is no tips service.
class BulkBar : public FloatingGlass {
  Q_OBJECT
 public:
  BulkBar(const Published& published, Workspace& workspace, NotesModel& notesModel, std::vector<std::string> rows,
          QWidget* parent = nullptr);
  ~BulkBar() override;

  /// The ids of every row the list shows, in list order.
  void setRows(std::vector<std::string> rows);
  const std::vector<std::string>& rows() const { return rows_; }

  // ---- What the bar derives, without a window ----------------------------------------------
  /// The four tags offered when no number key holds one.
  static const std::vector<std::string>& starters();
  /// The rows of `rows` that are selected, in list order; a selected id the list does not
  /// show takes part in nothing.
  static std::vector<std::string> selected(const std::vector<std::string>& rows, const std::set<std::string>& selection);
  /// Tags may change unless the review read only the recent end of the history.
  static bool taggingAllowed(const Review* review);
  /// The tags on the rows, the tag on most of them first.
  static std::vector<std::string> tagsOn(const NotesModel& notesModel, const std::vector<std::string>& rows);
  /// The keyed tags in key order; the starters without keys when no key holds a tag.
  static std::vector<TagSuggestion> suggestions(const std::vector<std::optional<std::string>>& keyed);
  /// "2 trades selected", or "2 positions selected" on the open-positions page.
  static std::string countText(std::size_t count, bool positions);
  /// The text without spaces and tabs at its ends (line breaks are no blanks).
  static std::string trimmedBlanks(std::string_view text);
  /// Adding the typed text to every row: none when it is blank. The text may name several
  /// tags between commas; a tag known from any note keeps its known spelling. The label
  /// quotes the text as typed and counts every row.
  static std::optional<TagChange> addChange(const NotesModel& notesModel, std::string_view text,
                                            const std::vector<std::string>& rows);
  /// Removing a tag, in any letter case, from every row; the label counts every row.
  static TagChange removeChange(const NotesModel& notesModel, const std::string& tag,
                                const std::vector<std::string>& rows);
  /// The whole bar's tooltip: empty while tagging is allowed, else why it is not.
  static std::string disabledReason();
  /// The keyboard tip the count carries.
  static std::string rowKeysTip();

  // ---- The parts of the bar ------------------------------------------------------------------
  QLabel* countLabel() const { return count_; }
  QAbstractButton* addButton() const { return add_; }
  QAbstractButton* removeButton() const { return remove_; }
  /// The remove menu, filled for the current selection.
  QMenu* removeMenu();
  /// "Select All 12"; hidden while every row is selected.
  QAbstractButton* selectAllButton() const { return selectAll_; }
  QAbstractButton* clearButton() const { return clear_; }

  /// The add popover: open, its field and its chips (none while never opened).
  bool addingTag() const;
  void openPopover();
  QWidget* popover() const { return popover_; }
  QLineEdit* field() const { return field_; }
  std::vector<QAbstractButton*> chips() const;

  /// Adds the text as tags to the selected rows and closes the popover; a blank text
  /// changes nothing and leaves the popover open with its text.
  void add(const std::string& text);
  void remove(const std::string& tag);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void refresh();
  void buildPopover();
  void refreshPopover();
  std::vector<std::string> selectedRows() const;
  bool onPositions() const;

  const Published& published_;
  Workspace& workspace_;
  NotesModel& notesModel_;
  std::vector<std::string> rows_;
  QLabel* count_ = nullptr;
  QAbstractButton* add_ = nullptr;
  QAbstractButton* remove_ = nullptr;
  QMenu* removeMenu_ = nullptr;
  QAbstractButton* selectAll_ = nullptr;
  QAbstractButton* clear_ = nullptr;
  QWidget* popover_ = nullptr;
  QLabel* popoverTitle_ = nullptr;
  QLineEdit* field_ = nullptr;
  QWidget* chipBox_ = nullptr;
  std::vector<QPointer<QAbstractButton>> chips_;
  bool adding_ = false;
  std::vector<Subscription> subscriptions_;
};

}  // namespace qx::app
