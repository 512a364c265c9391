/*
 * Builds the menu of watched wallets and the widget that opens it, which is either a toolbar
 * button or the sidebar tile. Texts are read from Published and actions go to WalletsModel, so the
 * widget keeps no wallet list of its own. The items are made anew at each opening: the tile
 * creates a menu per click, while the toolbar button refills the one it has. A subscription to the
 * wallets keeps the tile's two lines current. An import runs from the file dialog through the
 * model to a closing alert. Published and the model are held by reference and must outlive the
 * widget and its menus.
 */
#include "Onboarding/WalletsMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <algorithm>

#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Wallets/WalletsModel.h"
#include "Onboarding/AddWalletSheet.h"
#include "Onboarding/Welcome.h"
#include "Sample/Sample.h"
#include "Theme/AlertLook.h"
#include "Theme/Components.h"
#include "Theme/DialogFolder.h"
#include "Theme/Display.h"
#include "Theme/Marks.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/WindowSheet.h"
#include "Venues/ExchangeCSV.h"

namespace qx::app {

namespace {

// The separator is added once `out` holds text: "A" and "B" give "A, B", and an empty first part
// leaves no leading separator.
std::string joined(const std::vector<std::string>& parts, std::string_view with) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += with;
    out += part;
  }
  return out;
}

/// The sidebar's wallets tile: a symbol tile, the title over the detail, and the up-down
/// chevron; the whole row takes clicks.
class WalletsTile : public QAbstractButton {
 public:
  // `title` and `detail` are references to the caller's pointers. The constructor points them at
  // labels that the tile owns, so that WalletsMenu::refresh() can write to them later.
  WalletsTile(QLabel*& title, QLabel*& detail, QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(static_cast<int>(zoomed(40)));
    // The room between the parts follows the text size, as the texts do: at the smallest
    // size fixed gaps would leave the title less room than it shrinks by.
    const auto gap = [](double points) { return static_cast<int>(std::lround(zoomed(points))); };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(gap(6), 0, gap(6), 0);
    row->setSpacing(gap(9));
    auto* icon = new ThemedLabel(symbolText("wallet.bifold"), 13, QFont::Normal, PaletteColor::body, this);
    icon->setAlignment(Qt::AlignCenter);
    const int side = static_cast<int>(zoomed(26));
    icon->setFixedSize(side, side);
    icon->setObjectName("walletsTileIcon");
    icon->setAutoFillBackground(false);
    icon_ = icon;
    row->addWidget(icon);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    title = new ThemedLabel({}, 12.5, QFont::DemiBold, PaletteColor::ink, this);
    detail = new ThemedLabel({}, 11, QFont::Normal, PaletteColor::muted, this);
    column->addWidget(title);
    column->addWidget(detail);
    row->addLayout(column, 1);
    row->addSpacing(gap(4));
    row->addWidget(new ThemedLabel(symbolText("chevron.up.chevron.down"), 10, QFont::DemiBold, PaletteColor::muted, this));
  }

 protected:
  // QAbstractButton has no painting of its own, so this override is required. It draws just the
  // ground under the icon; the child labels paint themselves.
  void paintEvent(QPaintEvent*) override { fillRounded(this, QRectF(icon_->geometry()), PaletteColor::well, 8); }

 private:
  QWidget* icon_ = nullptr;
};

}  // namespace

// The list is built on the first call and kept for the life of the program. Sorting the joined
// lists puts networks of different wallets into one order, with repeats side by side.
const std::vector<std::string>& WalletsMenu::sampleNetworks() {
  static const std::vector<std::string> names = [] {
    std::vector<Network> networks;
    for (const auto& wallet : Sample::wallets()) networks.insert(networks.end(), wallet.networks.begin(), wallet.networks.end());
    std::stable_sort(networks.begin(), networks.end());
    std::vector<std::string> out;
    for (const auto& network : networks) out.push_back(network.name());
    return out;
  }();
  return names;
}

std::string WalletsMenu::title(const Wallet& wallet) { return wallet.label.empty() ? wallet.shortForm() : wallet.label; }

// A wallet labelled "Main" on Ethereum and Base gives "Main · Ethereum, Base". The networks keep
// the wallet's own order.
std::string WalletsMenu::itemTitle(const Wallet& wallet) {
  std::vector<std::string> names;
  for (const auto& network : wallet.networks) names.push_back(network.name());
  return title(wallet) + " \u00b7 " + joined(names, ", ");
}

std::string WalletsMenu::tileTitle(const Published& published) {
  if (published.showsSample()) return L10n("Sample trader");
  const auto& wallets = *published.wallets;
  // front() on an empty list is undefined, so with no wallets the title is left empty.
  if (wallets.empty()) return {};
  return title(wallets.front());
}

std::string WalletsMenu::tileDetail(const Published& published) {
  if (published.showsSample()) return joined(sampleNetworks(), ", ");
  // The cast gives the count the type that %lld expects.
  return Display::inflected("^[%lld wallet](inflect: true)", {static_cast<long long>(published.wallets->size())});
}

// The menu is filled once, here, and does not follow later changes of the wallets; the tile
// therefore asks for a new one at each click.
QMenu* WalletsMenu::menu(const Published& published, WalletsModel& walletsModel, QWidget* parent) {
  auto* menu = new QMenu(parent);
  fill(menu, published, walletsModel);
  return menu;
}

void WalletsMenu::fill(QMenu* menu, const Published& published, WalletsModel& walletsModel) {
  menu->clear();
  // QMenu::clear() removes the actions but leaves the submenus alive as children. Without this
  // loop the toolbar's menu would gather another set at each opening. deleteLater() puts the
  // deletion off until control is back in the event loop.
  for (auto* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  menu->setToolTipsVisible(true);
  menu->setToolTip(qtext(L10n("Wallets in this report")));
  const auto wallets = *published.wallets;
  // Submenu titles carry trader-typed labels: "&" must not turn into a mnemonic.
  const auto plainTitle = [](const std::string& text) { return qtext(text).replace('&', QStringLiteral("&&")); };
  if (published.showsSample()) {
    auto* sample = menu->addMenu(plainTitle(L10n("Sample trader") + " \u00b7 " + joined(sampleNetworks(), ", ")));
    auto* remove = sample->addAction(qtext(L10n("Remove Sample")));
    // With the menu as context object the connection ends when the menu is destroyed. The same
    // holds for the other actions below.
    QObject::connect(remove, &QAction::triggered, menu, [&walletsModel] { walletsModel.removeSample(); });
  } else {
    for (const auto& wallet : wallets) {
      auto* sub = menu->addMenu(plainTitle(itemTitle(wallet)));
      const bool venue = wallet.family() == Network::Family::venue;
      if (!venue) {
        auto* copy = sub->addAction(qtext(L10n("Copy Address")));
        // The address here, and the wallet in the remove action, are captured by value: the
        // handlers run after fill() has returned and its local list is gone.
        QObject::connect(copy, &QAction::triggered, menu, [address = wallet.address] {
          QApplication::clipboard()->clear();
          QApplication::clipboard()->setText(QString::fromStdString(address));
        });
        sub->addSeparator();
      }
      auto* remove = sub->addAction(qtext(venue ? L10n("Remove Account and Its Files") : L10n("Remove Wallet")));
      QObject::connect(remove, &QAction::triggered, menu, [&walletsModel, wallet] { walletsModel.remove(wallet); });
    }
  }
  if (!wallets.empty()) menu->addSeparator();
  // Before any review, wallets that cannot be read must not trap the trader: the sample is
  // one step away, as on the welcome screen.
  if (!published.showsSample() && !*published.review) {
    auto* sample = menu->addAction(qtext(L10n("Use the Sample Trader")));
    QObject::connect(sample, &QAction::triggered, menu, [&walletsModel] { WelcomeView::useSample(walletsModel); });
  }
  auto* add = menu->addAction(qtext(L10n("Add Wallet\u2026")));
  // Just sets a flag on the model; no sheet is opened from here.
  QObject::connect(add, &QAction::triggered, menu, [&walletsModel] { walletsModel.addingWallet = true; });
  auto* import = menu->addAction(qtext(L10n("Import Trades from File\u2026")));
  QObject::connect(import, &QAction::triggered, menu, [&walletsModel] { WalletsMenu::importFile(walletsModel); });
}

// open() returns at once, so the dialog lives on the heap and deletes itself when closed. The
// choice arrives through filesSelected, which a cancelled dialog does not send, so cancelling
// imports nothing.
void WalletsMenu::importFile(WalletsModel& walletsModel) {
  auto* dialog = new QFileDialog(WindowSheet::host());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setNameFilters({QStringLiteral("CSV (*.csv *.txt)"), QStringLiteral("All files (*)")});
  // The names of the exchanges whose files can be read: "Coinbase, Kraken, or Binance".
  dialog->setWindowTitle(qtext(L10n("Select a trade history CSV from %@.", {ImportParser::venueNames(true)})));
  dialog->setLabelText(QFileDialog::Accept, qtext(L10n("Import")));
  DialogFolder::follow(*dialog);
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [&walletsModel](const QStringList& chosen) {
    std::vector<std::filesystem::path> files;
    for (const auto& file : chosen) files.emplace_back(file.toStdString());
    importURLs(files, walletsModel);
  });
  dialog->open();
}

void WalletsMenu::importURLs(const std::vector<std::filesystem::path>& files, WalletsModel& walletsModel,
                             std::function<void(QMessageBox*)> shown) {
  // For an empty list neither the model nor `shown` is called, so a caller must not wait for the
  // callback.
  if (files.empty()) return;
  // The files are read off the GUI thread; the alert comes when all of them are done.
  walletsModel.importFiles(files, [shown = std::move(shown)](const std::string& report) {
    auto* alert = importAlert(report);
    if (shown) shown(alert);
  });
}

QMessageBox* WalletsMenu::importAlert(const std::string& report) {
  // Translator: The title of the alert that says what an import of trade files found
  auto* alert = new QMessageBox(QMessageBox::NoIcon, qtext(L10n("Import")), qtext(L10n("Import")), QMessageBox::Ok,
                                WindowSheet::host());
  alert->setObjectName("importAlert");
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setTextFormat(Qt::PlainText);
  // File names are the trader's: shown as written.
  alert->setInformativeText(qtext(report));
  // Has to follow setInformativeText(), which is what creates this label. It is found by the name
  // Qt gives it; if that name is absent the step is skipped. Plain text keeps a file name such as
  // "<b>May</b>.csv" from being read as markup.
  if (auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setTextFormat(Qt::PlainText);
  // An alert's own measure and look: a short report ("50 fills from Binance.") left a column
  // too narrow for its title beside the frame's buttons.
  AlertLook::dress(alert, AlertLook::Tone::information);
  // open() does not block, so the caller receives the alert while it is still showing.
  alert->open();
  return alert;
}

WalletsMenu::WalletsMenu(const Published& published, WalletsModel& walletsModel, bool inSidebar, QWidget* parent)
    : QWidget(parent), published_(published), walletsModel_(walletsModel), inSidebar_(inSidebar) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setToolTip(plainToolTip(L10n("Wallets in this report")));
  setAccessibleName(qtext(L10n("Wallets")));
  if (inSidebar_) {
    // The tile's constructor sets `title_` and `detail_`. In the toolbar form below they stay
    // null.
    auto* tile = new WalletsTile(title_, detail_, this);
    tile->setObjectName("walletsTile");
    button_ = tile;
    connect(tile, &QAbstractButton::clicked, this, [this, tile] {
      auto* shown = menu(published_, walletsModel_, this);
      // Each click makes a new menu, so it must delete itself on closing or the widget would
      // collect them.
      shown->setAttribute(Qt::WA_DeleteOnClose);
      // Places the menu above the tile, its lower edge at the tile's top: with the tile at y 700
      // and a menu 200 high, it opens at y 500. The size hint is used because the menu has not
      // been shown yet and has no final size.
      shown->popup(tile->mapToGlobal(QPoint(0, 0)) - QPoint(0, shown->sizeHint().height()));
    });
  } else {
    auto* tool = new QToolButton(this);
    tool->setObjectName("walletsItem");
    // The chevron is part of the label, as on the toolbar's other menus: the style's own
    // arrow would sit in the corner under the last letter.
    tool->setText(symbolText("wallet.bifold") + " " + qtext(L10n("Wallets")) + "  " + symbolText("chevron.down"));
    tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tool->setPopupMode(QToolButton::InstantPopup);
    tool->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    tool->setAutoRaise(true);
    button_ = tool;
    // One menu stays with the button. It starts empty and is filled just before it shows, so it
    // lists the wallets of that moment.
    auto* items = new QMenu(tool);
    connect(items, &QMenu::aboutToShow, this, [this, items] { fill(items, published_, walletsModel_); });
    tool->setMenu(items);
  }
  layout->addWidget(button_);
  // Comes after the button and labels are made, because refresh() writes to them. The direct call
  // below sets the first texts without relying on the subscription to do so.
  watch_ = published_.wallets.subscribe([this] { refresh(); });
  refresh();
}

void WalletsMenu::refresh() {
  // The toolbar form must leave here, since its label pointers are null. Its text never changes
  // with the wallets.
  if (!inSidebar_) {
    setAccessibleDescription({});
    return;
  }
  const auto titleText = tileTitle(published_);
  const auto detailText = tileDetail(published_);
  title_->setText(qtext(titleText));
  detail_->setText(qtext(detailText));
  button_->setAccessibleName(qtext(L10n("Wallets")));
  // The button and the widget around it get the same description, so a screen reader finds the
  // title and detail on either of them.
  button_->setAccessibleDescription(qtext(titleText + ", " + detailText));
  setAccessibleDescription(qtext(titleText + ", " + detailText));
}

}  // namespace qx::app
