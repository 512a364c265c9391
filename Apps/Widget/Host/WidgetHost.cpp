/*
 * Draws the standing and record widgets as two cards that are rebuilt at each look, above a stop
 * control and an answer line that stay for the window's life. A look reads the snapshot, builds
 * both timelines for one instant, shows the entries that hold then and sets a single timer for the
 * next date of interest. Construction, that timer and the file watcher all lead to the same
 * refresh. A press on either stop button goes through the intent and changes just the answer line,
 * so the cards follow at a later look.
 */
#include "WidgetHost.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "AppGroup/DarwinNotice.h"
#include "AppGroup/GroupFolder.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/L10n.h"
#include "Intents.h"
#include "OwnRules/WidgetViews.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "WidgetTimelines.h"

namespace qx::app {

namespace {

/// A widget's ground: the surface colour in a rounded card, at its family's size.
Card* widgetCard(bool medium, QWidget* parent) {
  auto* card = new Card(16, 16, parent);
  card->setFixedSize(widgetFamilySize(medium));
  return card;
}

}  // namespace

// `now` is called without a check, so it must hold a function; an empty `applicationRuns` counts
// as an application that is not running.
WidgetHost::WidgetHost(std::optional<std::filesystem::path> folder, Now now, Runs applicationRuns, bool medium,
                       QWidget* parent)
    : QWidget(parent),
      folder_(std::move(folder)),
      now_(std::move(now)),
      applicationRuns_(std::move(applicationRuns)),
      medium_(medium) {
  setObjectName("widget-host");
  setWindowTitle(qtext(L10n("Vornacle Widgets")));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  faces_ = new QWidget(this);
  new QHBoxLayout(faces_);
  faces_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(faces_);
  auto* controls = new QHBoxLayout;
  controls->setSpacing(8);
  control_ = new AppButton(symbolGlyph("hand.raised.fill").value_or(QString()) + QStringLiteral(" ") +
                               qtext(L10n("Stop for Today")),
                           ButtonKind::edged, ControlSize::small, this);
  control_->setToolTip(plainToolTip(L10n("Sets a trading stop until midnight.")));
  connect(control_, &QAbstractButton::clicked, this, &WidgetHost::stop);
  controls->addWidget(control_);
  answer_ = new ThemedLabel({}, 11, QFont::Normal, PaletteColor::muted, this);
  answer_->setTextFormat(Qt::PlainText);
  answer_->setWordWrap(true);
  controls->addWidget(answer_, 1);
  column->addLayout(controls);
  // Single shot, because each look works out a new delay and starts the timer again itself.
  next_.setSingleShot(true);
  connect(&next_, &QTimer::timeout, this, &WidgetHost::refresh);
  connect(&notices_, &QFileSystemWatcher::fileChanged, this, [this] { refresh(); });
  connect(&notices_, &QFileSystemWatcher::directoryChanged, this, [this] { refresh(); });
  // Last, as it writes to the answer line and fills the faces' layout, which must exist by now.
  refresh();
}

QString WidgetHost::answer() const { return answer_->text(); }

// Adds the notice file and its folder to the watcher, skipping paths that are missing or already
// watched. Called after each look, since QFileSystemWatcher stops following a file once it is
// removed or replaced. Without a folder the timer alone brings new looks.
void WidgetHost::watch() {
  if (!folder_) return;
  // The notice file appears with the application's first post; the folder tells of that.
  const auto notice = DarwinNotice::file(*folder_, Snapshot::changed);
  const QStringList watched = notices_.files() + notices_.directories();
  for (const auto& path : {notice ? notice->parent_path() : std::filesystem::path(), notice.value_or("")}) {
    if (path.empty() || !std::filesystem::exists(path)) continue;
    const QString name = QString::fromStdString(path.string());
    if (!watched.contains(name)) notices_.addPath(name);
  }
}

// The clock is read once, so both timelines, the entries picked from them and the timer's delay
// agree on the same instant.
void WidgetHost::refresh() {
  const Date now = now_();
  // A folder others can write in may hold another user's snapshot: the widgets show none,
  // and say why where the control's answers go.
  const auto refused = folder_ ? GroupFolder::refusal(*folder_) : std::nullopt;
  // Without a snapshot the timelines are still built, so both cards are drawn in any case.
  const auto snapshot = folder_ && !refused ? Snapshot::read(*folder_) : std::nullopt;
  if (refused) {
    answer_->setText(qtext(GroupFolder::refusedText(*refused)));
    // Remembers that the line holds a refusal, so that a later look clears that text but leaves an
    // answer from the stop control standing.
    refusedShown_ = true;
  } else if (refusedShown_) {
    answer_->clear();
    refusedShown_ = false;
  }
  const auto standing = widgets::standingTimeline(snapshot, now, Calendar::current());
  const auto records = widgets::recordTimeline(snapshot, now, Calendar::current());
  // The entries that hold now: the last whose date has come.
  const auto current = [now](const auto& entries) {
    // Index 0 is a valid start because both timelines open with an entry at `now`.
    std::size_t at = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].date <= now) at = i;
    }
    return entries[at];
  };
  const auto shownStanding = current(standing.entries);
  const auto shownRecords = current(records.entries);

  // The faces of the last look go; deleted later, as a press on one may be what asked.
  while (auto* item = faces_->layout()->takeAt(0)) delete item;
  // Taking the layout items frees the items but not their widgets, so the old cards are removed
  // here. They are hidden at once, so that they don't show beside the new ones until the event
  // loop deletes them.
  for (auto* child : faces_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }

  auto* standingCard = widgetCard(medium_, faces_);
  standing_ = new StandingWidgetView(shownStanding.standing, shownStanding.date, medium_, standingCard);
  standingCard->body()->addWidget(standing_);
  // The previous button goes with its card, so the pointer is reset before the new standing
  // decides whether there is one.
  stopButton_ = nullptr;
  if (widgets::showsStopButton(shownStanding.standing, medium_)) {
    stopButton_ = new AppButton(symbolGlyph("hand.raised.fill").value_or(QString()) + QStringLiteral(" ") +
                                    qtext(L10n("Stop for Today")),
                                ButtonKind::edged, ControlSize::small, standingCard);
    connect(stopButton_, &QAbstractButton::clicked, this, &WidgetHost::stop);
    standingCard->body()->addWidget(stopButton_, 0, Qt::AlignRight | Qt::AlignBottom);
  }
  faces_->layout()->addWidget(standingCard);
  auto* recordCard = widgetCard(medium_, faces_);
  record_ = new RecordWidgetView(shownRecords.records, !medium_, shownRecords.date, Calendar::current(), recordCard);
  connect(record_, &RecordWidgetView::opened, this, [](const QUrl& link) { QDesktopServices::openUrl(link); });
  recordCard->body()->addWidget(record_);
  faces_->layout()->addWidget(recordCard);

  // Look again at the next entry of either timeline, or when one asks to be made again.
  std::optional<Date> next;
  // Keeps the earliest moment strictly after `now`; the entry at `now` itself would otherwise set
  // off another look at once. At 23:30, with one standing entry and a reload at 00:30, the record
  // entry at midnight wins.
  const auto consider = [&](Date at) {
    if (at > now && (!next || at < *next)) next = at;
  };
  for (const auto& entry : standing.entries) consider(entry.date);
  for (const auto& entry : records.entries) consider(entry.date);
  if (standing.reload.after) consider(*standing.reload.after);
  nextLook_ = next;
  // Stopped first, so that an old delay cannot fire when there is no next moment.
  next_.stop();
  // Rounded up so that the timer does not aim before the entry's date: 1.2345 s gives 1235 ms. The
  // cap of 24 hours keeps the value within an int; a moment further off, such as midnight on a
  // 25-hour day, is reached by a second look.
  if (next) next_.start(static_cast<int>(std::clamp(std::ceil((*next - now) * 1000), 1.0, 86'400'000.0)));
  watch();
}

// Checks the folder again at the press, as it may have changed since the last look, and writes
// nothing when it is refused.
void WidgetHost::stop() {
  if (const auto refused = folder_ ? GroupFolder::refusal(*folder_) : std::nullopt) {
    answer_->setText(qtext(GroupFolder::refusedText(*refused)));
    return;
  }
  try {
    answer_->setText(qtext(intents::stopForToday(folder_, now_(), applicationRuns_ && applicationRuns_())));
  } catch (const FileError& error) {
    // The stop was not asked for: say so, in the words of the failure.
    answer_->setText(qtext(L10n("Couldn't set the stop: %@", {std::string(error.what())})));
  }
}

}  // namespace qx::app
