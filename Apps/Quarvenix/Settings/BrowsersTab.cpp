/*
 * Builds the tab's widgets once, then keeps them matched to two sources. The switches and the
 * budget buttons write to the gate model, and subscriptions to the model and the clock call
 * refresh(), which reads the state back into the widgets. The browser rows follow files on disk
 * instead: rebuildBrowsers() makes them from the folders it finds, and connectBrowser() changes a
 * manifest and then looks for it again. The constructor creates all widgets before it wires
 * signals and subscriptions, because refresh() uses them without null checks.
 */
#include "Settings/BrowsersTab.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include <system_error>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Gate/GateModel.h"
#include "Model/Published.h"
#include "Settings/SettingsWindow.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

using namespace SettingsParts;

namespace {

/// Something is at `path`: a folder, a file, or a link, even one that leads nowhere.
bool somethingAt(const std::filesystem::path& path) {
  // symlink_status() describes the link itself, where status() would follow it and report a
  // dangling link as missing. The overload with an error code returns a status instead of
  // throwing, so an unreadable path does not end the listing.
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

/// A row of text with its information button and no switch.
QWidget* infoRow(const std::string& text, const std::optional<std::string>& about, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* label = new ThemedLabel(qtext(text), 13, QFont::Normal, PaletteColor::ink, row);
  label->setWordWrap(true);
  // The label takes the spare width, and the button is held at the top so that it stays beside the
  // first line when the text wraps.
  layout->addWidget(label, 1);
  if (about) layout->addWidget(new AboutButton(qtext(*about), nullptr, row), 0, Qt::AlignTop);
  return row;
}

}  // namespace

// ---- Rules ---------------------------------------------------------------------------------

std::string BrowsersTabRules::budgetDetail(const BudgetInForce& budget, const Calendar& calendar) {
  // With no raise waiting, the general sentence stands. With a raise to 4, the line starts with 4
  // and ends with the formatted day from which it counts.
  if (!budget.raise) return L10n("Lowering takes effect right away; raising it starts next Monday.");
  // The raised budget and the day it starts counting
  return L10n("%lld from %@", {static_cast<long long>(budget.raise->to), Fmt::weekdayDay(budget.raise->from, calendar)});
}

// Only the browser's folder is tested here, not its manifest, so a browser that is present but not
// connected is listed too. Without hosts the list is empty, which rebuildBrowsers() shows in the
// same way as finding no browser.
std::vector<NativeHosts::Browser> BrowsersTabRules::installed(const std::optional<NativeHosts>& hosts) {
  std::vector<NativeHosts::Browser> found;
  if (!hosts) return found;
  for (const auto& browser : NativeHosts::browsers()) {
    if (somethingAt(hosts->folder(browser))) found.push_back(browser);
  }
  return found;
}

// ---- The tab ---------------------------------------------------------------------------------

BrowsersTab::BrowsersTab(const Published& published, GateModel& gateModel, QWidget* parent)
    : QWidget(parent), published_(published), gateModel_(gateModel) {
  auto* layout = scrollingPage(this);
  // scrollingPage() returns the layout of the scrolled content, so its parent widget is that
  // content and not the tab. The sections are parented to it and scroll with it.
  QWidget* content = layout->parentWidget();
  layout->setSpacing(18);

  auto* extension = new SettingsSection({L10n("Browser extension")}, content);
  extension->rows()->addWidget(infoRow(
      L10n("On trading sites, it shows what your rules say about the token"),
      L10n("On supported trading sites (DexScreener, GMGN, Axiom, Photon, BullX, pump.fun, and Birdeye), the extension "
           "shows how the token stacks up against your rules. Page URLs are sent only to Vornacle on this computer."),
      extension));
  blockSites_ = new SettingsToggle(L10n("Close trading sites during a stop"),
                                   L10n("You can continue to a site for 10 minutes"),
                                   L10n("While a stop is active, trading sites show a block page. You can still bypass "
                                        "it for 10 minutes; Vornacle logs it in your journal."),
                                   extension);
  extension->rows()->addWidget(blockSites_);
  layout->addWidget(extension);

  gateSection_ = new SettingsSection({L10n("Wallet gate")}, content);
  gate_ = new SettingsToggle(
      L10n("Check buys before signing"), L10n("Vornacle never signs transactions or places trades"),
      L10n("When you buy on a DEX or trading site, the extension checks with Vornacle before your browser wallet shows "
           "the prompt. Vornacle simulates the transaction on a network node to read the token and buy size. If it "
           "breaks your rules, a sheet shows the rule so you can cancel or override. Vornacle never signs or places "
           "trades. If it doesn't respond in 5 seconds, the request goes through."),
      gateSection_);
  gateSection_->rows()->addWidget(gate_);
  auto* budgetRow = new QHBoxLayout;
  budgetRow->setSpacing(8);
  auto* label = new QVBoxLayout;
  label->setSpacing(2);
  budgetTitle_ = new ThemedLabel(qtext(L10n("Overrides each week")), 13, QFont::Normal, PaletteColor::ink, gateSection_);
  label->addWidget(budgetTitle_);
  // The detail and the value start empty; refresh() at the end of the constructor gives them their
  // first text.
  budgetDetail_ = new ThemedLabel({}, 11.5, QFont::Normal, PaletteColor::muted, gateSection_);
  budgetDetail_->setWordWrap(true);
  label->addWidget(budgetDetail_);
  budgetRow->addLayout(label, 1);
  const auto small = shifted(ControlSize::small, TextZoom::shared().zoomStep());
  budgetValue_ = new ThemedLabel({}, 12.5, QFont::DemiBold, PaletteColor::ink, gateSection_);
  budgetValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  budgetRow->addWidget(budgetValue_, 0, Qt::AlignVCenter);
  down_ = new AppButton(QStringLiteral("\u2212"), ButtonKind::edged, small, gateSection_);
  // The buttons' faces are bare signs, so the spoken names have to say what they do.
  down_->setAccessibleName(qtext(L10n("Fewer overrides")));
  up_ = new AppButton(QStringLiteral("+"), ButtonKind::edged, small, gateSection_);
  up_->setAccessibleName(qtext(L10n("More overrides")));
  budgetRow->addWidget(down_, 0, Qt::AlignVCenter);
  budgetRow->addWidget(up_, 0, Qt::AlignVCenter);
  gateSection_->rows()->addLayout(budgetRow);
  layout->addWidget(gateSection_);

  // This desktop's Chromium-family browsers; there is no Safari to point the trader to.
  browsersSection_ = new SettingsSection(
      {L10n("Chrome, Brave, Chromium and Edge"), std::nullopt, false, std::nullopt,
       L10n("Install the Vornacle browser extension, then connect it here. Vornacle writes a single config file to your "
            "browser's folder so the extension can read your rules from the app.")},
      content);
  // The rows get a container of their own, so rebuildBrowsers() can replace them without touching
  // the rest of the section.
  browserList_ = new QWidget(browsersSection_);
  auto* list = new QVBoxLayout(browserList_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(10);
  browsersSection_->rows()->addWidget(browserList_);
  layout->addWidget(browsersSection_);
  layout->addStretch(1);

  connect(blockSites_->control(), &QAbstractButton::toggled, this, [this](bool on) { gateModel_.blockSites = on; });
  connect(gate_->control(), &QAbstractButton::toggled, this, [this](bool on) { gateModel_.gate = on; });
  // The buttons step from the budget in force, so a raise asks one above it at most.
  connect(down_, &QAbstractButton::clicked, this,
          [this] { gateModel_.setOverrideBudget(gateModel_.budgetInForce().budget - 1); });
  // With 3 in force, each press asks for 4, even while a raise to 4 is already waiting. The limits
  // are not checked here: refresh() turns the minus button off at 0 and the plus button off at 10.
  connect(up_, &QAbstractButton::clicked, this,
          [this] { gateModel_.setOverrideBudget(gateModel_.budgetInForce().budget + 1); });
  for (auto* watched : {&gateModel_.blockSites, &gateModel_.gate})
    watching_.push_back(watched->subscribe([this] { refresh(); }));
  watching_.push_back(gateModel_.budgetTick.subscribe([this] { refresh(); }));
  // A waiting raise begins on a certain day without anyone changing a setting, so the clock has to
  // cause a refresh as well.
  watching_.push_back(published_.clock.subscribe([this] { refresh(); }));
  rebuildBrowsers();
  refresh();
}

BrowsersTab::~BrowsersTab() = default;

void BrowsersTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, such as a minimized window being restored.
  // Only a show made by the program rereads the browsers' folders.
  if (!event->spontaneous()) rebuildBrowsers();
}

// Throws the rows away and makes them anew from disk. It must not run from a row's own toggled
// signal, since it would delete the sender while the signal is still being delivered;
// connectBrowser() therefore updates the row in place.
void BrowsersTab::rebuildBrowsers() {
  auto* list = static_cast<QVBoxLayout*>(browserList_->layout());
  // Deleting a widget also takes it out of its parent and its layout, so only the stored pointers
  // are left to clear. Deleting a null noneFound_ does nothing.
  for (auto& [browser, row] : browserRows_) delete row;
  browserRows_.clear();
  delete noneFound_;
  noneFound_ = nullptr;

  const auto& hosts = gateModel_.nativeHosts();
  for (const auto& browser : BrowsersTabRules::installed(hosts)) {
    // One switch per browser, named after it
    auto* row = new SettingsToggle(L10n("Connect %@", {browser.name}), std::nullopt, std::nullopt, browserList_);
    // The state is shown before the signal is connected, so filling in a row cannot reach
    // connectBrowser() and touch the manifest. Using hosts without a test is fine inside this
    // loop, because installed() returns nothing when there are none.
    row->show(somethingAt(hosts->manifest(browser)), true);
    // The browser is captured by value: the list being looped over is a temporary that is gone
    // long before the switch is flipped.
    connect(row->control(), &QAbstractButton::toggled, this,
            [this, browser](bool on) { connectBrowser(browser, on); });
    list->addWidget(row);
    // Rows made after the tab came on screen stay hidden until they are shown.
    row->setVisible(true);
    browserRows_.emplace_back(browser, row);
  }
  // Reached both when no browser folder exists and when there are no hosts at all.
  if (browserRows_.empty()) {
    noneFound_ = new ThemedLabel(qtext(L10n("None of these browsers were found on this computer.")), 13, QFont::Normal,
                                 PaletteColor::ink, browserList_);
    noneFound_->setWordWrap(true);
    list->addWidget(noneFound_);
    noneFound_->show();
  }
}

// The switch ends up showing what is on disk, not what was asked for. If turning it on fails, no
// manifest is found and the switch goes back to off; without hosts it shows off whatever was
// asked.
void BrowsersTab::connectBrowser(const NativeHosts::Browser& browser, bool on) {
  const auto& hosts = gateModel_.nativeHosts();
  if (hosts) {
    if (on) {
      try {
        hosts->connect(browser);
      } catch (const std::exception&) {
        // The switch follows the file, so a connection that failed shows off again.
      }
    } else {
      hosts->disconnect(browser);
    }
  }
  // Counts attempts, so it also rises when the connection failed or there are no hosts.
  ++hostsTick_;
  for (auto& [listed, row] : browserRows_) {
    if (listed == browser) row->show(hosts && somethingAt(hosts->manifest(browser)), true);
  }
}

// Reads everything again from the model on each call, so it can run at any time and in any order
// with the other updates. The browser rows are left alone.
void BrowsersTab::refresh() {
  blockSites_->show(*gateModel_.blockSites, true);
  const bool gate = *gateModel_.gate;
  gate_->show(gate, true);
  gateSection_->setHeader(
      {L10n("Wallet gate"), gate ? std::nullopt : std::optional(L10n("Off")), false, std::nullopt,
       L10n("Works with Phantom, Solflare, Backpack, MetaMask, and other browser wallets. On swap sites (Jupiter, "
            "Raydium, Meteora, Orca, Uniswap, Aerodrome, and PancakeSwap), grant access first in the extension's "
            "options. On trading terminals with built-in wallets (Axiom, GMGN, BullX, and Photon), it can only block "
            "transfers to that wallet during a stop or cooldown. It can't see buys made inside those apps.")});
  const auto budget = gateModel_.budgetInForce();
  budgetValue_->setText(QString::number(static_cast<long long>(budget.budget)));
  budgetDetail_->setText(qtext(BrowsersTabRules::budgetDetail(budget, published_.calendar())));
  budgetTitle_->setTint(gate ? PaletteColor::ink : PaletteColor::muted);
  budgetValue_->setTint(gate ? PaletteColor::ink : PaletteColor::muted);
  // The budget runs from 0 to 10. With the gate on, 0 leaves only the plus button and 10 only the
  // minus button; with the gate off, neither works.
  down_->setEnabled(gate && budget.budget > 0);
  up_->setEnabled(gate && budget.budget < 10);
}

}  // namespace qx::app
