/*
 * Draws today's standing as a tray icon with a tooltip and opens a panel with the details beside
 * it. A change in a watched model value, or the end of a manual stop, runs `refresh`, which builds
 * a label from the model and redraws the icon only when that label differs from the last one. A
 * polling timer creates and drops the icon as the desktop's tray comes and goes. Clicking the
 * icon, its menu entry or a navigator request all lead to `togglePanel`. The panel reaches the
 * rest of the application through an adapter over the same model, so that model must outlive both
 * the tray item and the panel.
 */
#include "Shell/MenuBar.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/Day/DayModel.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/StandingReads.h"
#include "Model/Workspace.h"
#include "Positions/BeforeYouBuy.h"
#include "Shell/MainWindow.h"
#include "Shell/MorningRow.h"
#include "Shell/QuarvenixApp.h"
#include "Shell/StandingPanel.h"
#include "Shell/StopControl.h"
#include "Theme/Palette.h"
#include "Theme/RenderMode.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

// ---- The label -----------------------------------------------------------------------------------

StandingLabel StandingLabel::of(const Overall& look) {
  StandingLabel label;
  // A symbol without a glyph gives an empty string, so the text may be empty or hold the short
  // text alone after its space.
  label.text = symbolGlyph(look.symbol).value_or(QString()).toStdString();
  if (look.short_) label.text += " " + *look.short_;
  // Read by screen readers for the tray item; the placeholder is the state ("you can trade").
  label.accessible = L10n("Vornacle: %@", {look.spoken});
  return label;
}

// The published clock's value serves both the standing and its wording, so the two cannot disagree
// about the moment.
StandingLabel StandingLabel::of(const AppModel& model) {
  const Date now = *publishedOf(model).clock;
  return of(Overall(dayOf(model).standing(now), now, publishedOf(model).calendar()));
}

QPixmap StandingLabel::picture(const Overall& look, int side) {
  QPixmap picture(side, side);
  // A new pixmap's pixels are undefined until filled; the transparent fill lets the tray's own
  // ground show through.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto outlined = [&painter](const QRectF& box, int flags, const QString& text, QFont font) {
    QPainterPath path;
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.boundingRect(box, flags, text);
    // `addText` places text by its baseline while the bounds give the top edge, so the ascent is
    // added. The pen grows with the font: a 39 pixel font gets about 2.8, and an 11 pixel one is
    // held at 1.
    path.addText(bounds.left(), bounds.top() + metrics.ascent(), font, text);
    // The dark outline goes under the light glyph, never over it: a symbol drawn in thin
    // strokes (a dashed ring, a warning's outline) was all outline and vanished on a dark tray.
    painter.strokePath(path, QPen(QColor(0, 0, 0, 170), std::max(1.0, font.pixelSize() / 14.0)));
    painter.fillPath(path, Qt::white);
  };
  const QString glyph = symbolGlyph(look.symbol).value_or(QString());
  QFont symbolFont = Theme::ui(10, QFont::DemiBold);
  // With a short text the symbol moves up and gives the foot to the text.
  symbolFont.setPixelSize(static_cast<int>(side * (look.short_ ? 0.62 : 0.82)));
  // At side 64 with a short text, the symbol gets a 39 pixel font in the top 39.68 pixels, and the
  // text a 23 pixel font from 38.4 down to 64. The two boxes overlap by just over a pixel.
  const QRectF symbolBox = look.short_ ? QRectF(0, 0, side, side * 0.62) : QRectF(0, 0, side, side);
  outlined(symbolBox, Qt::AlignCenter, glyph, symbolFont);
  if (look.short_) {
    QFont shortFont = Theme::ui(10, QFont::Bold);
    shortFont.setPixelSize(static_cast<int>(side * 0.36));
    outlined(QRectF(0, side * 0.6, side, side * 0.4), Qt::AlignCenter, QString::fromStdString(*look.short_), shortFont);
  }
  return picture;
}

StandingLabelView::StandingLabelView(Overall look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
  setAccessibleName(qtext(StandingLabel::of(look_).accessible));
}

QSize StandingLabelView::sizeHint() const {
  const QFontMetrics metrics(Theme::ui(13));
  // The 32 pixel picture and a gap of 8 put the text at x 40, where `paintEvent` draws it; 4 more
  // pixels are left at the right.
  return {32 + 8 + metrics.horizontalAdvance(qtext(StandingLabel::of(look_).text)) + 4, std::max(32, metrics.height())};
}

void StandingLabelView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A tray's own dark ground, as most Linux desktops draw it.
  painter.fillRect(rect(), QColor(0x2b, 0x2b, 0x2b));
  painter.drawPixmap(0, (height() - 32) / 2, StandingLabel::picture(look_, 32));
  painter.setFont(Theme::ui(13));
  painter.setPen(Qt::white);
  painter.drawText(QRect(40, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   qtext(StandingLabel::of(look_).text));
}

// ---- The tray item -------------------------------------------------------------------------------

MenuBarItem::MenuBarItem(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
  // While images are drawn there are no timers, subscriptions or tray icon; `refresh` therefore
  // checks `lapse_` and `icon_` before using them.
  if (RenderMode::drawingImages()) return;
  lapse_ = new QTimer(this);
  lapse_->setSingleShot(true);
  connect(lapse_, &QTimer::timeout, this, [this] { refresh(); });
  const auto again = [this] { refresh(); };
  watches_.push_back(publishedOf(model_).clock.subscribe(again));
  watches_.push_back(settingsOf(model_).menuBar.subscribe(again));
  watches_.push_back(rulesOf(model_).adopted.subscribe(again));
  watches_.push_back(dayOf(model_).manualStop.subscribe(again));
  watches_.push_back(publishedOf(model_).wallets.subscribe(again));
  watches_.push_back(publishedOf(model_).review.subscribe(again));
  watches_.push_back(notesOf(model_).notes.subscribe(again));
  connect(&navigatorOf(model_), &Navigator::standingToggleRequested, this, [this](QPoint near) { togglePanel(near); });
  trayWatch_ = new QTimer(this);
  // Qt sends no signal when a system tray appears or goes, so its presence is polled.
  trayWatch_->setInterval(trayLook);
  connect(trayWatch_, &QTimer::timeout, this, &MenuBarItem::lookForTray);
  trayWatch_->start();
  lookForTray();
  // `lookForTray` returns without refreshing when there is no tray, so the first state and the
  // stop's timer are set up here. With a tray, this second call usually finds the label unchanged.
  refresh();
}

void MenuBarItem::makeIcon() {
  icon_ = std::make_unique<QSystemTrayIcon>();
  // Trays that open only a menu on a click still reach the panel through it.
  menu_ = std::make_unique<QMenu>();
  auto* show = menu_->addAction(qtext(L10n("Show Today's Standing")));
  connect(show, &QAction::triggered, this, [this] { togglePanel(QCursor::pos()); });
  icon_->setContextMenu(menu_.get());
  connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click opens the panel here; the context menu is shown by the icon itself.
    if (reason != QSystemTrayIcon::Trigger) return;
    // Some trays report no position for the icon, and the pointer's position stands in for it.
    const QRect at = icon_->geometry();
    togglePanel(at.isValid() && !at.isEmpty() ? at.bottomLeft() : QCursor::pos());
  });
}

void MenuBarItem::lookForTray() {
  const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
  // Nothing changed since the last look, but `hasTray` is still written, so the very first look
  // without a tray is recorded too.
  if (tray == (icon_ != nullptr)) {
    settingsOf(model_).hasTray = tray;
    return;
  }
  if (tray) {
    makeIcon();
  } else {
    // The icon does not own its context menu, so it goes first and never points at a deleted one.
    icon_.reset();
    menu_.reset();
  }
  // A new icon shows the label on the next refresh, whatever was shown before.
  shown_.reset();
  settingsOf(model_).hasTray = tray;
  refresh();
}

MenuBarItem::~MenuBarItem() {
  // The panel's window has no parent, so an open one has to be deleted here.
  if (window_) delete window_.data();
}

StandingPanel* MenuBarItem::panel() const {
  return window_ ? window_->findChild<StandingPanel*>() : nullptr;
}

void MenuBarItem::refresh() {
  inserted_ = QuarvenixApp::menuBarInserted(model_);
  if (lapse_) lapse_->stop();
  // The timer brings a refresh when the stop runs out. Rounding up keeps it from firing early:
  // 1.2345 seconds left gives 1235 milliseconds. The wait is capped at 24 hours, which also keeps
  // the value within an int; a longer stop is timed again by the refresh that follows.
  if (const auto& stop = *dayOf(model_).manualStop; lapse_ && inserted_ && stop) {
    const double left = stop->until - publishedOf(model_).now();
    if (left > 0) lapse_->start(static_cast<int>(std::min(std::ceil(left * 1000), 86'400'000.0)));
  }
  if (!inserted_) {
    // Forgetting the label makes the next refresh after the item returns set and show the icon
    // again, even if the standing is the same.
    shown_.reset();
    if (icon_) icon_->hide();
    if (window_) window_->close();
    return;
  }
  const StandingLabel label = StandingLabel::of(model_);
  if (shown_ == label) return;
  shown_ = label;
  // The label is remembered even without an icon; this is harmless because `lookForTray` clears it
  // when it makes one.
  if (!icon_) return;
  const Date now = *publishedOf(model_).clock;
  const Overall look(dayOf(model_).standing(now), now, publishedOf(model_).calendar());
  icon_->setIcon(QIcon(StandingLabel::picture(look, 64)));
  icon_->setToolTip(qtext(label.accessible));
  icon_->show();
}

void MenuBarItem::togglePanel(QPoint near) {
  if (window_) {
    window_->close();
    return;
  }
  // A new panel at every opening: its own state starts afresh each time.
  auto* window = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  window->setObjectName(QStringLiteral("standingWindow"));
  // Closing deletes the window, which is why `close` is enough wherever the panel is dismissed.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setAccessibleName(qtext(L10n("Today's standing")));
  QPalette ground = window->palette();
  ground.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
  window->setPalette(ground);
  window->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  // The window is already the panel's parent and will delete it, so the pointer gives up its
  // ownership.
  layout->addWidget(standingPanelOf(model_, window).release());
  window->adjustSize();
  // Beside the tray, inside the screen that holds it.
  QRect frame(near, window->sizeHint());
  if (const QScreen* screen = QGuiApplication::screenAt(near)) {
    const QRect room = screen->availableGeometry();
    // Right and bottom are corrected before left and top, so a panel larger than the room keeps
    // its top left corner visible. One 300 tall opened at y 900, in a room ending at 1079, would
    // reach 1199; its bottom moves to 899 and it opens upwards.
    if (frame.right() > room.right()) frame.moveRight(room.right());
    if (frame.bottom() > room.bottom()) frame.moveBottom(near.y() - 1 > room.top() ? near.y() - 1 : room.bottom());
    if (frame.left() < room.left()) frame.moveLeft(room.left());
    if (frame.top() < room.top()) frame.moveTop(room.top());
  }
  window->move(frame.topLeft());
  window_ = window;
  window->show();
}

namespace {

/// What the standing panel asks, over the whole model: the day's controls over the day and the
/// settings, the check's services, a quiet read, and the main window over the workspace.
class ModelStandingAsks final : public StandingAsks {
 public:
  explicit ModelStandingAsks(AppModel& model) : model_(model) {}

  StopControl* stopControl(QWidget* parent) override {
    return new StopControl(publishedOf(model_), dayOf(model_), settingsOf(model_), std::nullopt, parent);
  }
  MorningRow* morningRow() override { return new MorningRow(dayOf(model_)); }
  BeforeYouBuy::Services checks() override {
    return BeforeYouBuy::services(publishedOf(model_), reviewOf(model_), positionsOf(model_), sealsOf(model_));
  }

  // The window's own Read Again command passes false as the second argument.
  void readAgain() override { reviewOf(model_).runReview(true, true); }
  // With no main window shown or minimised, the empty function makes `show` fall back on
  // `MainWindow::reopen`, when that is set.
  void openWindow() override { MainWindow::show({}); }
  void openPositions() override {
    // The page is chosen first, so the window comes forward already on it.
    workspaceOf(model_).go(Workspace::Page::positions());
    MainWindow::show({});
  }
  void openRule(const std::string& id) override {
    MainWindow::show({});
    workspaceOf(model_).openRule(id);
  }
  void openTrades(const TradeFocus& focus) override {
    workspaceOf(model_).apply(focus);
    MainWindow::show({});
  }

 private:
  AppModel& model_;
};

}  // namespace

std::unique_ptr<StandingPanel> standingPanelOf(AppModel& model, QWidget* parent) {
  return std::make_unique<StandingPanel>(publishedOf(model), dayOf(model), rulesOf(model), positionsOf(model),
                                         standingReadsOf(model), std::make_unique<ModelStandingAsks>(model), parent);
}

}  // namespace qx::app
