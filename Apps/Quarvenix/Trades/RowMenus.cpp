#include "Trades/RowMenus.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "Foundation/L10n.h"
#include "Model/Navigator.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Records/DayLog.h"
#include "Records/Review.h"
#include "Reels/DayReel.h"
#include "Theme/MarkGeometry.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

// Explorer pages

std::optional<QUrl> explorerPage(std::string_view prefix, std::string_view id) {
  if (prefix.empty() || id.empty()) return std::nullopt;
  const QUrl base(qtext(prefix), QUrl::StrictMode);
  if (!base.isValid() || base.scheme() != QStringLiteral("https") || base.host().isEmpty()) return std::nullopt;
  // The core's one rule encodes the id, so it can only ever name one page below the prefix.
  QUrl url(qtext(Network::explorerPage(prefix, id).value_or("")), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host() != base.host()) return std::nullopt;
  return url;
}

std::optional<ExplorerLink> explorerLink(const RoundTrip& trip) {
  // The last buy in fill order.
  const Fill* buy = nullptr;
  for (auto fill = trip.fills.rbegin(); fill != trip.fills.rend(); ++fill) {
    if (fill->side == Fill::Side::buy) {
      buy = &*fill;
      break;
    }
  }
  const auto buyPage = [&]() -> std::optional<QUrl> {
    if (!buy) return std::nullopt;
    return explorerPage(buy->network.txURLPrefix(), buy->txID);
  };

  // 1. An open position: the transaction that bought it, naming the explorer.
  if (!trip.isClosed()) {
    if (const auto url = buyPage()) {
      // The host as it stands in the address (escapes kept).
      QString host = url->host(QUrl::FullyEncoded);
      // Stands in for a block explorer's host name
      if (host.isEmpty()) host = QString::fromStdString(L10n("the explorer"));
      return ExplorerLink{*url, L10n("Open Buy on %@", {host.toStdString()})};
    }
  }

  // 2. The token's page, where the network's explorer keeps transactions under "/tx/".
  const std::string& prefix = trip.asset.network.txURLPrefix();
  if (!prefix.empty()) {
    const QUrl base(qtext(prefix), QUrl::StrictMode);
    const QString absolute = base.toString(QUrl::FullyEncoded);
    if (base.isValid() && absolute.endsWith(QStringLiteral("/tx/"))) {
      const QString tokens = absolute.chopped(3) + QStringLiteral("token/");
      if (const auto url = explorerPage(tokens.toStdString(), trip.asset.address))
        return ExplorerLink{*url, L10n("Open in Block Explorer")};
    }
  }

  // 3. The last buy.
  if (const auto url = buyPage()) return ExplorerLink{*url, L10n("Open Buy in Block Explorer")};
  return std::nullopt;
}

namespace {

Browser& browser() {
  static Browser open;
  return open;
}

// A menu item's symbol: the font's glyph for it, drawn in the body colour.
QIcon symbolIcon(std::string_view name) {
  const auto glyph = symbolGlyph(name);
  if (!glyph) return {};
  const int side = 16;
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font = QGuiApplication::font();
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(Theme::color(PaletteColor::body));
  TextFit::draw(painter, QRectF(0, 0, side, side), Qt::AlignCenter, *glyph, "RowMenus icon", TextFit::Measure::ink);
  painter.end();
  return QIcon(pixmap);
}

QAction* findItem(const QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions())
    if (!action->isSeparator() && action->text() == title) return action;
  return nullptr;
}

}  // namespace

void setBrowser(Browser open) { browser() = std::move(open); }

bool openInBrowser(const QUrl& url) {
  // The desktop's URL handler, with the address as one argument: never a shell.
  return browser() ? browser()(url) : QDesktopServices::openUrl(url);
}

// TripMenu

TripMenu::TripMenu(RoundTrip trip, const Published& published, Workspace& workspace, Hooks hooks, QWidget* parent)
    : QMenu(parent), trip_(std::move(trip)), published_(published), workspace_(workspace), hooks_(std::move(hooks)) {
  // Titles are the menu's own texts; none carries an ampersand, and a host name that did
  // would be escaped below, so no letter turns into a mnemonic.
  const bool coin = trip_.asset.address == AssetID::kNative;
  const std::string id = trip_.id();

  QAction* open = addAction(symbolIcon("sidebar.right"), QString::fromStdString(L10n("Open")));
  connect(open, &QAction::triggered, this, [this, id] { workspace_.open(id); });

  QAction* play = addAction(symbolIcon("film"), QString::fromStdString(L10n("Play This Day")));
  // A day whose bought trades are all still held has nothing to replay yet.
  const auto& current = *published_.review;
  const bool plays =
      trip_.isClosed() || (current && DayReel::plays(trip_.openedAt, current->trips, published_.calendar()));
  play->setEnabled(plays && static_cast<bool>(hooks_.playDay));
  connect(play, &QAction::triggered, this, [this] {
    if (hooks_.playDay) hooks_.playDay(DayLog::key(trip_.openedAt, published_.calendar()));
  });

  addSeparator();

  if (!coin) {
    QAction* copy = addAction(symbolIcon("doc.on.doc"), QString::fromStdString(L10n("Copy the Address")));
    connect(copy, &QAction::triggered, this, [address = trip_.asset.address] {
      QClipboard* clipboard = QGuiApplication::clipboard();
      clipboard->clear();
      clipboard->setText(QString::fromStdString(address));
    });
  }

  if (const auto link = explorerLink(trip_)) {
    QString title = QString::fromStdString(link->title);
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* page = addAction(symbolIcon("arrow.up.right.square"), title);
    connect(page, &QAction::triggered, this, [url = link->url] { openInBrowser(url); });
  }

  if (!coin) {
    addSeparator();
    QAction* remove = addAction(symbolIcon("eye.slash"), QString::fromStdString(L10n("Remove Token")));
    remove->setEnabled(static_cast<bool>(hooks_.removeToken));
    connect(remove, &QAction::triggered, this, [this] { removeToken(); });
  }
}

TripMenu::Hooks TripMenu::Hooks::of(WalletsModel& walletsModel, Navigator& navigator) {
  Hooks hooks;
  if (navigator.offersFilmRoom()) hooks.playDay = [&navigator](const std::string& day) { navigator.playDay(day); };
  hooks.removeToken = [&walletsModel](const AssetID& asset, const std::string& symbol) {
    walletsModel.removeToken(asset, symbol);
  };
  return hooks;
}

std::function<TripMenu::Hooks()> TripMenu::Hooks::live(WalletsModel& walletsModel, Navigator& navigator) {
  return [&walletsModel, &navigator] { return of(walletsModel, navigator); };
}

QAction* TripMenu::item(const QString& title) const { return findItem(*this, title); }

void TripMenu::removeToken() {
  if (!hooks_.removeToken) return;
  const std::string id = trip_.id();
  Workspace& workspace = workspace_;
  // 1. The pane closes when it shows this trip, as a trade or as a position.
  if (const auto& pane = *workspace.pane; pane && pane->isRow() && pane->id == id) workspace.pane = std::nullopt;
  // 2. The trip leaves the selection.
  if (workspace.selection->contains(id)) {
    auto selection = *workspace.selection;
    selection.erase(id);
    workspace.selection = std::move(selection);
  }
  // 3. The model leaves the token out of the report.
  hooks_.removeToken(trip_.asset, trip_.symbol);
}

// RuleMenu

RuleMenu::RuleMenu(RuleBook::Rule rule, RulesModel& rulesModel, std::function<void()> open, QWidget* parent)
    : QMenu(parent), rule_(std::move(rule)), rulesModel_(rulesModel), open_(std::move(open)) {
  QAction* openItem = addAction(symbolIcon("sidebar.right"), QString::fromStdString(L10n("Open")));
  openItem->setEnabled(static_cast<bool>(open_));
  connect(openItem, &QAction::triggered, this, [this] {
    if (open_) open_();
  });
  addSeparator();

  // The state when the menu was built; the toggles show it until the menu is built again.
  const RuleState current = rulesModel_.state(rule_);
  for (const RuleState state : {RuleState::off, RuleState::trying, RuleState::following}) {
    QAction* toggle = addAction(QString::fromStdString(Marks::stateTitle(state)));
    toggle->setCheckable(true);
    toggle->setChecked(current == state);
    // Only a finding that carries a rule can be followed.
    if (state == RuleState::following && !rule_.insight.spec) toggle->setEnabled(false);
    connect(toggle, &QAction::toggled, this, [this, state](bool on) {
      // Switching a toggle off changes nothing: a rule is always in one of the states.
      if (on) rulesModel_.set(rule_, state);
    });
    toggles_.emplace_back(state, toggle);
  }
}

QAction* RuleMenu::item(const QString& title) const { return findItem(*this, title); }

QAction* RuleMenu::toggle(RuleState state) const {
  for (const auto& [s, action] : toggles_)
    if (s == state) return action;
  return nullptr;
}

}  // namespace qx::app
