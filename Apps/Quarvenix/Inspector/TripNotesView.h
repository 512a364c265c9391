#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "Model/Async.h"

class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace qx::app {

class FlowLayout;
class Published;
class NotesModel;
class RemovableChip;
class ThemedLabel;

/// The editor of one trip's tags and note: the tags as removable chips, up to six suggested
/// tags, a small field that takes new tags (several at once, split at commas) and, with
/// `withNote`, a one-line note. Tag changes are undoable changes of the central model; the
/// note is stored as it is typed, a moment after the last keystroke. A note changed
/// elsewhere while the field is open is flagged before typing here replaces it. During a
/// first look the section only shows what is stored, and says why.
class TripNotesView : public QWidget {
  Q_OBJECT
 public:
  /// How long typing may pause before the note is stored.
  static constexpr int saveDelay = 400;

  TripNotesView(const Published& published, NotesModel& notesModel, std::string tripID, std::string title,
                bool withNote, QWidget* parent = nullptr);
  ~TripNotesView() override;

  /// Adds the tag or tags of a text, as Return in the tag field does.
  void add(const std::string& text);
  /// Stores the note typed and not stored yet.
  void flush();

  QLineEdit* tagField() const { return tagField_; }
  QLineEdit* noteField() const { return noteField_; }
  std::vector<RemovableChip*> chips() const;
  std::vector<QWidget*> suggestions() const;
  /// Whether the stored note changed elsewhere since this field last read or stored it.
  bool changedElsewhere() const { return conflict_; }
  QWidget* conflictLine() const { return conflictLine_; }
  bool readOnly() const { return readOnly_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void tagTyped(const QString& typed);
  void noteTyped();
  void notesChanged();
  void useStored();

  const Published& published_;
  NotesModel& notesModel_;
  std::string id_;
  std::string title_;
  bool withNote_;
  bool readOnly_{false};
  /// The note text as this field last read or stored it.
  std::string base_{};
  bool pending_{false};
  bool conflict_{false};
  QVBoxLayout* stack_{};
  QWidget* flowBox_{};
  FlowLayout* flow_{};
  QWidget* tagBox_{};
  QLineEdit* tagField_{};
  QLineEdit* noteField_{};
  QWidget* noteChrome_{};
  QWidget* conflictLine_{};
  QWidget* readOnlyBox_{};
  QTimer* save_{};
  std::vector<QWidget*> built_{};
  std::vector<Subscription> watches_{};
};

}  // namespace qx::app
