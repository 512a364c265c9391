#pragma once

#include <QDialog>
#include <QSize>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Charts/CardRenderer.h"

class QLabel;
class QMimeData;

namespace qx::app {

class AppButton;
class ThemedLabel;

/// The one sheet through which a picture card leaves the application: it draws the card in
/// the current appearance, previews it and lets the trader copy it, save it as a PNG file or
/// drag the preview out as one. A card's choices sit under the preview; the card's `key`
/// changes with them, and the sheet draws again on a new key or a new appearance.
class CardSheet : public QDialog {
  Q_OBJECT
 public:
  using Draw = std::function<std::optional<RenderedCard>(AppearanceName scheme)>;
  /// Asks where to save: the window to ask over and the proposed file name in, the chosen
  /// path out (empty when the trader cancels).
  using Chooser = std::function<QString(QWidget* over, const QString& proposed)>;

  struct Texts {
    std::string title;
    std::string subtitle;
    std::string fileName;
    std::string shareTitle;
  };

  /// `options` (may be null) is placed under the preview and owned by the sheet.
  CardSheet(Texts texts, QSize aspect, std::string key, QWidget* options, Draw draw, QWidget* parent = nullptr);

  const Texts& texts() const { return texts_; }
  const std::optional<RenderedCard>& rendered() const { return rendered_; }
  bool copied() const { return copied_; }
  /// How many times the card was drawn.
  int draws() const { return draws_; }
  /// A new key draws the card again; the same key does nothing.
  void setKey(std::string key);

  /// Puts the PNG on the clipboard; nothing without a drawn card.
  void copy();
  /// Asks for a PNG file (proposing `fileName`) and writes the card there; a failed write
  /// is told in an alert over the window and changes nothing else.
  void save();
  /// Hands the card to the desktop's mail program (`mailProgram`) as an attachment of a new
  /// message; false, telling the trader why when something failed, when nothing was sent.
  bool share();
  /// The desktop's program that writes a mail with a file attached; empty where there is
  /// none, and the sheet offers no Share then.
  static QString mailProgram();
  /// Where `save` proposes to write `fileName`: the trader's Pictures folder, else home.
  static QString proposedSave(const std::string& fileName);
  /// Replaces the file dialog of `save` (tests choose without one).
  void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }
  /// Writes the drawn card to `file` atomically; the error's text when it fails, none on
  /// success (and none, writing nothing, without a drawn card).
  std::optional<std::string> saveTo(const std::filesystem::path& file) const;
  /// The file a drag of the preview hands over: `fileName` in a folder of its own, new for
  /// every drag, below `dragRoot`. Throws std::runtime_error when it cannot be written.
  std::filesystem::path dragFile() const;
  /// Where dragged cards are written; on the first sheet of a run, the folders left an hour or
  /// more before are removed (a receiver has copied them by then).
  static std::filesystem::path dragRoot();
  /// What a drag of the preview carries: the file of `dragFile` and the PNG bytes.
  QMimeData* dragData() const;
  static void pruneDragFolders();

  AppButton* copyButton() const { return copy_; }
  AppButton* saveButton() const { return save_; }
  AppButton* shareButton() const { return share_; }
  AppButton* doneButton() const { return done_; }
  QLabel* preview() const { return preview_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void redraw();
  void updateButtons();
  void tell(const std::string& error);

  Texts texts_;
  QSize aspect_;
  std::string key_;
  Draw draw_;
  Chooser chooser_;
  std::optional<RenderedCard> rendered_;
  std::optional<AppearanceName> drawnIn_;
  bool copied_ = false;
  int draws_ = 0;
  QPoint pressAt_;
  QLabel* preview_ = nullptr;
  AppButton* copy_ = nullptr;
  AppButton* save_ = nullptr;
  AppButton* share_ = nullptr;
  AppButton* done_ = nullptr;
};

}  // namespace qx::app
