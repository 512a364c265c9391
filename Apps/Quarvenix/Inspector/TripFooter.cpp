/*
 * Builds the bar under a trade's details and saves a sealed plan to disk. The constructor decides
 * once which controls exist and which are enabled, from the trip, the current review, the seal and
 * the hooks that were given. Choosing the save item runs ProofSave::save, which asks a chooser for
 * a path, writes the sealed text, then writes the proof beside it and reports a failure through an
 * alert. Chooser and alert are plain functions read at the moment of the click, so replacing them
 * later takes effect on a bar already built.
 */
#include "Inspector/TripFooter.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QToolButton>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Seals/SealsModel.h"
#include "Records/DayLog.h"
#include "Records/Review.h"
#include "Reels/DayReel.h"
#include "Seals/Seals.h"
#include "Theme/AlertLook.h"
#include "Theme/Components.h"
#include "Theme/DialogFolder.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/WindowSheet.h"

namespace qx::app {

namespace {

/// Characters a suggested file name never keeps: ways out of the folder, invisible controls
/// and marks that turn the shown text around (a "gpj.exe" trick).
bool dropsFromFileName(char32_t c) {
  // Both slashes count on every platform, and c < 0x20 takes in NUL, tab and line breaks. The
  // second range is DEL with the C1 controls; the line below holds the Unicode direction marks,
  // embeddings, overrides and isolates.
  if (c == U'/' || c == U'\\' || c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

/// Writes all of `bytes` to `path` through a temporary file that then takes its place; the
/// failure's text when it could not.
std::optional<std::string> writeReplacing(const std::filesystem::path& path, const QByteArray& bytes) {
  // QSaveFile leaves an existing file untouched until commit() renames the temporary one over it.
  // The conditions run left to right, so a short or failed write returns before the commit and the
  // old file stays as it was.
  QSaveFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    return L10n("The file “%@” could not be saved: %@", {path.filename().string(), file.errorString().toStdString()});
  }
  return std::nullopt;
}

}  // namespace

namespace ProofSave {

std::string suggestedName(std::string_view name) {
  const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  QString kept;
  // Walks whole code points rather than UTF-16 units, so a character outside the basic plane is
  // kept or dropped as one.
  for (const char32_t c : text.toUcs4()) {
    if (!dropsFromFileName(c)) kept += QString::fromUcs4(&c, 1);
  }
  // Leading dots go only after the slashes are gone: "../x" first becomes "..x", then "x", and
  // ends as "x.json". Dots further inside the name stay.
  qsizetype start = 0;
  while (start < kept.size() && (kept[start] == QLatin1Char('.') || kept[start].isSpace())) ++start;
  kept = kept.mid(start).trimmed();
  if (kept.isEmpty()) kept = QStringLiteral("plan");
  return (kept + QStringLiteral(".json")).toStdString();
}

void save(const Seal& seal, const std::string& name, QWidget* host, const Chooser& chooser, const Alert& alert) {
  if (!chooser) return;
  const std::optional<std::filesystem::path> chosen = chooser(host, QString::fromStdString(suggestedName(name)));
  if (!chosen || chosen->empty()) return;
  // The sealed text goes first, and its failure ends the save, so a proof is not left on disk
  // without the text it belongs to.
  if (auto failed = writeReplacing(*chosen, QByteArray::fromStdString(seal.content))) {
    if (alert) alert(host, *failed);
    return;
  }
  const auto ots = Seals::otsFile(seal);
  if (!ots) return;
  std::filesystem::path beside = *chosen;
  // Adds to the full name instead of replacing the extension: "plan.json" gets "plan.json.ots"
  // beside it.
  beside += ".ots";
  const QByteArray bytes(reinterpret_cast<const char*>(ots->data()), static_cast<qsizetype>(ots->size()));
  if (auto failed = writeReplacing(beside, bytes)) {
    if (alert) alert(host, *failed);
  }
}

Chooser standardChooser() {
  return [](QWidget* host, const QString& suggested) -> std::optional<std::filesystem::path> {
    const QString path = QFileDialog::getSaveFileName(host, QString(), QDir(DialogFolder::start()).filePath(suggested),
                                                      QStringLiteral("JSON (*.json)"));
    // A cancelled dialog gives an empty path; returning here keeps the remembered folder
    // unchanged.
    if (path.isEmpty()) return std::nullopt;
    DialogFolder::chose(path);
    return std::filesystem::path(path.toStdString());
  };
}

Alert standardAlert() {
  return [](QWidget* host, const std::string& message) {
    QMessageBox box(QMessageBox::Warning, qtext(L10n("Save Proof…")), qtext(message), QMessageBox::Ok, host);
    // The message holds a file name, which Qt could otherwise take for rich text and render as
    // markup.
    box.setTextFormat(Qt::PlainText);
    AlertLook::dress(&box);
    box.exec();
  };
}

}  // namespace ProofSave

std::optional<Seal> TripFooter::proof(const SealsModel& sealsModel, const RoundTrip& trip) {
  const std::optional<TradePlan> plan = sealsModel.plan(trip);
  if (!plan) return std::nullopt;
  std::optional<Seal> seal = sealsModel.seal(*plan);
  // A plan that is sealed but has no proof yet counts as having none, so the save item appears
  // only for a seal that carries one.
  if (!seal || !seal->proof) return std::nullopt;
  return seal;
}

TripFooter::TripFooter(RoundTrip trip, const Published& published, SealsModel& sealsModel, TripMenu::Hooks hooks,
                       std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      trip_(std::move(trip)),
      published_(published),
      sealsModel_(sealsModel),
      hooks_(std::move(hooks)),
      close_(std::move(close)),
      chooser_(ProofSave::standardChooser()),
      alert_(ProofSave::standardAlert()) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(6);
  setMinimumHeight(static_cast<int>(zoomed(20)) + 20);

  const Calendar& calendar = published_.calendar();
  auto* play = new AppButton(qtext(L10n("Play This Day")), ButtonKind::edged, shifted(ControlSize::small, zoomStep()), this);
  // A day whose bought trades are all still held has nothing to replay yet.
  const auto& current = *published_.review;
  // A closed trip can be replayed without asking further. An open one depends on the other trips
  // of its day, so it needs a current review; without one the button is disabled.
  const bool plays = trip_.isClosed() || (current && DayReel::plays(trip_.openedAt, current->trips, calendar));
  play->setToolTip(plainToolTip(plays ? L10n("Replay trades for %@ with your rules.", {Fmt::day(trip_.openedAt, calendar)})
                                      : L10n("No trades on this day")));
  play->setEnabled(plays && static_cast<bool>(hooks_.playDay));
  play_ = play;
  // The day of the buy in the trader's own calendar: a buy just after midnight replays that
  // day, not the one before.
  connect(play, &QAbstractButton::clicked, this, [this] {
    if (hooks_.playDay) hooks_.playDay(DayLog::key(trip_.openedAt, published_.calendar()));
  });
  row->addWidget(play);
  row->addStretch(1);
  row->addSpacing(8);

  const bool coin = trip_.asset.address == AssetID::kNative;
  const std::optional<Seal> sealed = proof(sealsModel_, trip_);
  // The native coin has no address to copy and no token to remove, so without a proof the menu
  // would be empty. Leaving here keeps menu_ and more_ null, which moreButton() and moreMenu()
  // pass on.
  if (coin && !sealed) return;

  menu_ = new QMenu(this);
  if (sealed) {
    QAction* save = menu_->addAction(qtext(L10n("Save Proof…")));
    // The seal is captured by value because the local optional is gone by the time the item is
    // chosen.
    connect(save, &QAction::triggered, this, [this, seal = *sealed] {
      const std::string name = trip_.symbol + " plan " + Fmt::day(seal.madeAt);
      ProofSave::save(seal, name, WindowSheet::host() ? WindowSheet::host() : window(), chooser_, alert_);
    });
  }
  if (!coin) {
    QAction* copy = menu_->addAction(qtext(L10n("Copy the Address")));
    connect(copy, &QAction::triggered, this, [address = trip_.asset.address] {
      QClipboard* clipboard = QGuiApplication::clipboard();
      clipboard->clear();
      clipboard->setText(QString::fromStdString(address));
    });
    menu_->addSeparator();
    QAction* remove = menu_->addAction(qtext(L10n("Remove Token")));
    remove->setToolTip(plainToolTip(L10n(
        "Hide this token from the report (useful for tokens you didn't actually buy). You can restore it in Settings.")));
    remove->setEnabled(static_cast<bool>(hooks_.removeToken));
    connect(remove, &QAction::triggered, this, [this] {
      if (!hooks_.removeToken) return;
      hooks_.removeToken(trip_.asset, trip_.symbol);
      if (close_) close_();
    });
  }
  // QMenu hides the tooltips of its actions by default; without this the explanation on the remove
  // item would not show.
  menu_->setToolTipsVisible(true);

  more_ = new QToolButton(this);
  more_->setText(QStringLiteral("…"));
  more_->setAutoRaise(true);
  more_->setPopupMode(QToolButton::InstantPopup);
  more_->setMenu(menu_);
  more_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  more_->setFixedSize(static_cast<int>(zoomed(28)), static_cast<int>(zoomed(26)));
  more_->setToolTip(plainToolTip(L10n("More")));
  more_->setAccessibleName(qtext(L10n("More")));
  row->addWidget(more_);
}

void TripFooter::setProofSaving(ProofSave::Chooser chooser, ProofSave::Alert alert) {
  chooser_ = std::move(chooser);
  alert_ = std::move(alert);
}

}  // namespace qx::app
