#include "LensViews/LensTable.h"
#include "LensViews/SealedLens.h"

#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// One group's column; an empty group has no trades to open.
LensColumn sealedColumn(int id, std::string label, std::string focusTitle, const std::vector<std::string>& trips,
                        double pnl) {
  // The trades of a group and their summed result
  std::string help = Display::inflected("^[%lld trade](inflect: true): %@",
                                        {static_cast<long long>(trips.size()), Display::usd(pnl, true)});
  return {id, std::move(label), pnl, bucketFocus(focusTitle, trips), std::move(help)};
}

}  // namespace

std::vector<LensColumn> SealedLens::columns(const SealReport& report) {
  return {
      // Trades with a sealed plan
      sealedColumn(0, L10n("Sealed plan"), L10n("Trades with a sealed plan"), report.sealed, report.sealedPnL),
      // Trades with no sealed plan: no plan, or a plan with no seal
      sealedColumn(1, L10n("No sealed plan"), L10n("Trades without a sealed plan"), report.none, report.nonePnL),
  };
}

std::optional<std::string> SealedLens::gapLine(const SealReport& report) {
  if (!report.gap) return std::nullopt;
  // How much more a trade with a sealed plan made than one without, with the range
  return L10n("A trade with a sealed plan made %@ vs. one without, from %@ to %@.",
              {Display::usd(report.gap->value, true), Display::usd(report.gap->low, true),
               Display::usd(report.gap->high, true)});
}

SealedLens::SealedLens(SealReport report, ShowFocus show, QWidget* parent) : LensView(parent) {
  auto* stack = lensStack(this);
  header_ = lensHeader(
      // The sealed lens's title
      L10n("Trades with a sealed plan"),
      // Sealed trades, the plan parts they kept and the seals Bitcoin holds
      Display::inflected("^[%lld trade](inflect: true) · %lld of ^[%lld plan part](inflect: true) kept · %lld in Bitcoin",
                         {static_cast<long long>(report.sealed.size()), report.kept, report.parts, report.anchored}),
      std::nullopt, this);
  stack->addWidget(header_);
  const auto bars = columns(report);
  chart_ = lensBars(bars, std::nullopt, std::move(show), this);
  stack->addWidget(chart_);
  if (const auto line = gapLine(report)) {
    gap_ = new ThemedLabel(qtext(*line), 12.5, QFont::Normal, PaletteColor::body, this);
    gap_->setWordWrap(true);
    stack->addWidget(gap_);
  }
  // The heading over the groups of the sealed-plan table
  table_ = lensTable(L10n("Plan"), bars, this);
  if (table_) stack->addWidget(table_);
  // How plans are sealed, and where the seal goes with the setting on
  auto* note = new ThemedLabel(
      qtext(L10n("Vornacle seals each plan when you save it, recording the plan, its hash, and a timestamp on this "
                 "computer. With \"Seal outside this computer\" on in Settings, the hash is also sent to public "
                 "timestamp servers and anchored in Bitcoin.")),
      12, QFont::Normal, PaletteColor::muted, this);
  note->setWordWrap(true);
  stack->addWidget(note);
}

}  // namespace qx::app
