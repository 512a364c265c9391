#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Records/RoundTrip.h"
#include "Records/Seal.h"
#include "Trades/RowMenus.h"

class QAbstractButton;
class QMenu;
class QToolButton;

namespace qx::app {

class Published;
class SealsModel;

/// Saving a sealed plan with its timestamp proof as two files side by side.
namespace ProofSave {

/// Asks where to save, suggesting a file name; none when the trader cancels.
using Chooser = std::function<std::optional<std::filesystem::path>(QWidget* host, const QString& suggested)>;
/// Tells the trader why a file could not be written.
using Alert = std::function<void(QWidget* host, const std::string& message)>;

/// The suggested file name of a proof, with ".json": the name with every character that
/// could lead out of the folder, hide itself or turn the text around left out ("/", "\\",
/// NUL, control and bidirectional marks) and its leading dots and spaces dropped; "plan"
/// when nothing is left.
std::string suggestedName(std::string_view name);

/// Asks where to save and writes the sealed text there, then the proof beside it under the
/// same name with ".ots" added, each replacing any file of that name at once. The proof is
/// written only once the trader confirmed and the sealed text was written. A failed write
/// is shown through `alert`; a seal without a readable proof saves only the sealed text.
void save(const Seal& seal, const std::string& name, QWidget* host, const Chooser& chooser, const Alert& alert);

/// The desktop's save dialog limited to JSON files, as a sheet of `host` when there is one.
Chooser standardChooser();
/// A warning box on `host` with the failure's text.
Alert standardAlert();

}  // namespace ProofSave

/// The bar at the bottom of the trip pane: the replay of the buy's day and the "More" menu
/// (the sealed plan's proof, the token's address, leaving the token out of the report).
class TripFooter : public QWidget {
  Q_OBJECT
 public:
  /// `hooks` replay the day and remove the token, as a trade's context menu does; a missing
  /// one leaves its control disabled.
  TripFooter(RoundTrip trip, const Published& published, SealsModel& sealsModel, TripMenu::Hooks hooks,
             std::function<void()> close, QWidget* parent = nullptr);

  /// Replaces the save dialog and the failure alert (tests).
  void setProofSaving(ProofSave::Chooser chooser, ProofSave::Alert alert);

  QAbstractButton* playButton() const { return play_; }
  /// None when the menu is left out (the network's own coin without a proof).
  QToolButton* moreButton() const { return more_; }
  QMenu* moreMenu() const { return menu_; }

  /// The seal of the trip's plan when it carries a proof.
  static std::optional<Seal> proof(const SealsModel& sealsModel, const RoundTrip& trip);

 private:
  RoundTrip trip_;
  const Published& published_;
  SealsModel& sealsModel_;
  TripMenu::Hooks hooks_;
  std::function<void()> close_;
  ProofSave::Chooser chooser_;
  ProofSave::Alert alert_;
  QAbstractButton* play_ = nullptr;
  QToolButton* more_ = nullptr;
  QMenu* menu_ = nullptr;
};

}  // namespace qx::app
