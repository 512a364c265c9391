/*
 * Turns the model's read progress and the count of waiting positions into a tray icon with a bar,
 * a badge and a menu. The TrayProgress functions and TrayMenu::items keep no state, while TrayTile
 * remembers the share and badge it last drew. Its subscriptions recompute a value when the model
 * changes and hand it to showProgress or showBadge, which drop an unchanged value and otherwise
 * redraw. The callbacks hold the model by reference, so it must outlive the tile and its menus.
 */
#include "Shell/TrayTile.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "Foundation/L10n.h"
#include "Model/Day/DayModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Onboarding/ReadingView.h"
#include "Sample/Sample.h"
#include "Shell/MainMenu.h"
#include "Shell/MainWindow.h"
#include "Theme/Display.h"
#include "Theme/RenderMode.h"
#include "Theme/Theme.h"
#include "Theme/WindowSheet.h"

namespace qx::app {

// ---- What the tile shows ------------------------------------------------------------------------

std::optional<double> TrayProgress::share(const AppModel& model) {
  if (!*reviewOf(model).progress) return std::nullopt;
  if (const auto& reading = *reviewOf(model).reading) {
    const bool fromSources = std::ranges::any_of(reading->reads, [](const ReviewProgress::Read& read) {
      return !std::holds_alternative<ReviewProgress::Read::Cached>(read.state);
    });
    // When every read came from the cache, control falls through to the older history instead of
    // returning here.
    if (fromSources) return ReadingView::share(*reading);
  }
  // The three presence checks come before the value is used, and the test for more than 0 keeps
  // the division below defined. With 50 left of 200 the share is (200 - 50) / 200 = 0.75.
  if (*reviewOf(model).olderRead && *reviewOf(model).olderLeft && *reviewOf(model).olderOf && **reviewOf(model).olderOf > 0) {
    const double of = static_cast<double>(**reviewOf(model).olderOf);
    return (of - static_cast<double>(**reviewOf(model).olderLeft)) / of;
  }
  return std::nullopt;
}

bool TrayProgress::asksAttention(std::int64_t seconds, bool applicationActive) {
  return seconds >= 120 && !applicationActive;
}

std::optional<std::string> TrayProgress::badge(std::int64_t count) {
  if (count < 1) return std::nullopt;
  return std::to_string(count);
}

std::int64_t TrayProgress::badgeCount(const AppModel& model) {
  if (publishedOf(model).showsSample()) return 0;
  return static_cast<std::int64_t>(positionsOf(model).undecided().size());
}

// ---- The menu ------------------------------------------------------------------------------------

std::vector<TrayMenu::Item> TrayMenu::items(AppModel& model) {
  std::vector<Item> out;
  const bool sample = publishedOf(model).showsSample();
  out.push_back({L10n("Read Again"), !publishedOf(model).wallets->empty() && !*reviewOf(model).progress,
                 [&model] { reviewOf(model).runReview(true, false); }});
  out.push_back({L10n("Add Wallet…"), true, [&model] {
                   MainWindow::show({});
                   walletsOf(model).addingWallet = true;
                 }});
  // The choice is made when the list is built. Ending a stop goes through a confirmation, while
  // setting one takes effect at once.
  if (dayOf(model).stopHolds()) {
    out.push_back({L10n("End Stop…"), true, [&model] { MainMenu::confirmEndStop(model); }});
  } else {
    out.push_back({L10n("Stop for Today"), !sample && !publishedOf(model).wallets->empty(),
                   [&model] { dayOf(model).stopForToday(); }});
  }
  return out;
}

QMenu* TrayMenu::build(AppModel& model, QWidget* parent) {
  auto* menu = new QMenu(parent);
  for (auto& item : items(model)) {
    auto* action = menu->addAction(qtext(item.title));
    action->setEnabled(item.enabled);
    // The closure is moved out of the temporary list and lives in the connection, which ends with
    // the action or the menu.
    QObject::connect(action, &QAction::triggered, menu, [run = std::move(item.run)] { run(); });
  }
  return menu;
}

// ---- The tile ------------------------------------------------------------------------------------

TrayTile::TrayTile(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
  // Returning before any subscription leaves the tile without an icon and deaf to the model.
  if (RenderMode::drawingImages()) return;
  const auto progress = [this] { showProgress(TrayProgress::share(model_)); };
  // A long read that ends while the trader is elsewhere asks for attention once.
  watches_.push_back(reviewOf(model_).progress.subscribe([this] {
    const auto now = std::chrono::steady_clock::now();
    if (*reviewOf(model_).progress) {
      // The progress line may change many times during one read, so only the first change sets the
      // start; the line becoming empty marks the end.
      if (!readStart_) readStart_ = now;
      return;
    }
    if (!readStart_) return;
    // Whole seconds are cut, not rounded: a read of 119.9 seconds counts as 119 and stays below
    // the limit of 120.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *readStart_).count();
    // Cleared whether or not attention is asked for, so the next read is timed from its own start.
    readStart_.reset();
    if (TrayProgress::asksAttention(seconds, QApplication::applicationState() == Qt::ApplicationActive)) {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QStringLiteral("main")) QApplication::alert(window);
    }
  }));
  watches_.push_back(reviewOf(model_).progress.subscribe(progress));
  watches_.push_back(reviewOf(model_).reading.subscribe(progress));
  watches_.push_back(reviewOf(model_).olderLeft.subscribe(progress));
  const auto count = [this] { showBadge(TrayProgress::badgeCount(model_)); };
  watches_.push_back(notesOf(model_).notes.subscribe(count));
  watches_.push_back(publishedOf(model_).review.subscribe(count));
  watches_.push_back(publishedOf(model_).wallets.subscribe(count));
  // Without a system tray both pointers stay null, yet the share and badge are still followed.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    icon_ = std::make_unique<QSystemTrayIcon>();
    menu_ = std::make_unique<QMenu>();
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
      // Clearing deletes the previous actions along with their connections, and refilling just
      // before showing makes titles and enabled states match the model at that moment.
      menu_->clear();
      for (auto& item : TrayMenu::items(model_)) {
        auto* action = menu_->addAction(qtext(item.title));
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, [run = std::move(item.run)] { run(); });
      }
    });
    // The tray icon does not take ownership of the menu, so menu_ keeps it alive.
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger) MainWindow::show({});
    });
  }
  showBadge(TrayProgress::badgeCount(model_));
  // With nothing waiting, showBadge finds no change and draws nothing; this call still gives the
  // icon a picture before it is shown.
  redraw();
  if (icon_) icon_->show();
}

// Defined here because the header only forward-declares QMenu and QSystemTrayIcon, and the unique
// pointers need the full types to delete them.
TrayTile::~TrayTile() = default;

void TrayTile::showProgress(std::optional<double> share) {
  if (RenderMode::drawingImages()) return;
  // Rounding before comparing drops tiny steps: 0.501 and 0.504 both become 0.5, so the second
  // causes no redraw.
  const auto next = TrayProgress::rounded(share);
  if (next == share_) return;
  share_ = next;
  redraw();
}

void TrayTile::showBadge(std::int64_t count) {
  if (RenderMode::drawingImages()) return;
  const auto next = TrayProgress::badge(count);
  if (next == badge_) return;
  badge_ = next;
  redraw();
}

void TrayTile::redraw() {
  ++draws_;
  if (!icon_) return;
  QPixmap picture(64, 64);
  picture.fill(Qt::transparent);
  {
    // The painter's scope must close before the pixmap becomes an icon, since painting has to end
    // first.
    QPainter painter(&picture);
    TrayTileView::paint(painter, QRectF(0, 0, 64, 64), share_, badge_);
  }
  icon_->setIcon(QIcon(picture));
  // The tray's tooltip says what the badge counts.
  std::string tip = "Vornacle";
  if (badge_) {
    // The number is parsed back from the badge text, which is always decimal digits because
    // TrayProgress::badge made it.
    tip += " · " + Display::inflected("^[%lld position](inflect: true) waiting for your decision",
                                      {static_cast<long long>(std::stoll(*badge_))});
  }
  icon_->setToolTip(qtext(tip));
}

}  // namespace qx::app
