#include "LensViews/LensTable.h"
#include "LensViews/SellersLens.h"

#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "LensViews/LensTexts.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {

std::vector<LensColumn> SellersLens::columns(const KnownSellers& report) {
  std::vector<LensColumn> columns;
  const std::size_t shown = std::min(report.wallets.size(), kShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& wallet = report.wallets[i];
    const std::string address = shortAddress(wallet.address);
    TradeFocus focus;
    // Losing trades that one wallet was near
    focus.title = L10n("Losing trades near %@", {address});
    focus.trips = std::set<std::string>(wallet.trips.begin(), wallet.trips.end());
    // A wallet's tokens and losing trades with their result, then its roles
    const std::string help = Display::inflected("^[%lld token](inflect: true), ^[%lld losing trade](inflect: true): %@. ",
                                                {wallet.tokens, static_cast<long long>(wallet.trips.size()),
                                                 Display::usd(wallet.lost, true)}) +
                             rolesText(wallet);
    columns.push_back({static_cast<int>(i), address, wallet.lost, std::move(focus), help});
  }
  return columns;
}

std::optional<std::string> SellersLens::note(const KnownSellers& report, std::int64_t pending) {
  if (pending > 0)
    // Tokens whose creator and funder are still being looked up
    return Display::inflected("Still checking the makers of ^[%lld token](inflect: true). This list may change.",
                              {pending});
  if (report.wallets.empty()) return L10n("No wallet appeared near your losses on 2 or more tokens.");
  return std::nullopt;
}

SellersLens::SellersLens(KnownSellers report, std::int64_t pending, ShowFocus show, QWidget* parent)
    : LensView(parent) {
  auto* stack = lensStack(this);
  header_ = lensHeader(
      // The sellers lens's title
      L10n("Wallets near your losses"),
      // The flagged wallets, the losing trades near them against all losing trades, and their result
      Display::inflected("^[%lld wallet](inflect: true) · %lld of ^[%lld losing trade](inflect: true) · %@",
                         {static_cast<long long>(report.wallets.size()), report.flaggedLosses, report.losses,
                          Display::usd(report.flaggedLost, true)}),
      // Which wallets count as near a loss, and which are left out
      L10n("Solana only. A wallet is flagged near a losing trade if it created the token, sent the creator its first "
           "funds, sold into your buy within a minute, or bought alongside you and sold while you held. Wallets near "
           "more than 30% of your profitable trades are bots or routers, so Vornacle ignores them."),
      this);
  stack->addWidget(header_);
  const auto bars = columns(report);
  if (!bars.empty()) {
    chart_ = lensBars(bars, std::nullopt, std::move(show), this);
    stack->addWidget(chart_);
    // The heading over the wallets of the sellers table
    table_ = lensTable(L10n("Wallet"), bars, this);
    if (table_) stack->addWidget(table_);
  }
  if (const auto text = note(report, pending)) {
    note_ = new ThemedLabel(qtext(*text), 12, QFont::Normal, PaletteColor::muted, this);
    note_->setWordWrap(true);
    stack->addWidget(note_);
  }
}

}  // namespace qx::app
