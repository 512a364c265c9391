#include "LensViews/LensTable.h"
#include "LensViews/SplitLens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "LensViews/LensTexts.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {

std::vector<LensColumn> SplitLens::columns(const SplitReport& report) {
  std::vector<LensColumn> columns;
  const auto& parts = qx::Split::allParts();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const qx::Split::Part part = parts[i];
    const auto summed = report.parts.find(part);
    const double value = summed == report.parts.end() ? 0 : summed->second;
    const std::string title = partTitle(part);
    std::string range;
    if (const auto estimate = report.ranges.find(part); estimate != report.ranges.end())
      // The range of a part's amount, after the amount
      range = L10n(" · from %@ to %@", {Display::usd(estimate->second.low, true), Display::usd(estimate->second.high, true)});
    std::optional<TradeFocus> focus;
    if (const auto worst = report.worstIn.find(part); worst != report.worstIn.end())
      // The trades whose worst part was this one
      focus = bucketFocus(L10n("%@ cost the most", {title}), worst->second);
    // A part of the result stands for no trades of its own: the table gives it no count.
    columns.push_back({static_cast<int>(i), title, value, std::move(focus),
                       title + ": " + Display::usd(value, true) + range + ". " + partNote(part), std::nullopt, false});
  }
  return columns;
}

SplitLens::SplitLens(SplitReport report, ShowFocus show, QWidget* parent) : LensView(parent) {
  auto* stack = lensStack(this);
  header_ = lensHeader(
      // The result breakdown lens's title
      L10n("Breakdown of your result"),
      // How many trades were broken down, their result, and that the parts add up to it
      Display::inflected("%lld of ^[%lld trade](inflect: true) · %@ · parts sum to total",
                         {report.trades, report.of, Display::usd(report.total, true)}),
      // What the parts are measured against
      L10n("Vornacle compares each trade against a baseline trade of your usual size in the same pool, buying at the "
           "average price near your entry and selling after your typical hold time. Select a bar to see which trades "
           "lost the most there."),
      this);
  stack->addWidget(header_);
  const auto bars = columns(report);
  chart_ = lensBars(bars, std::nullopt, std::move(show), this);
  stack->addWidget(chart_);
  // The heading over the parts of the result breakdown table
  table_ = lensTable(L10n("Part of the result"), bars, this);
  if (table_) stack->addWidget(table_);
}

PaletteColor SplitRows::tint(double amount) { return amount <= -0.005 ? PaletteColor::lossInk : PaletteColor::ink; }

SplitRows::SplitRows(const qx::Split& split, QWidget* parent) : QWidget(parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  // The heading of one trade's result by part
  stack->addWidget(new ThemedLabel(qtext(L10n("Breakdown of this result")), 12, QFont::DemiBold, PaletteColor::body, this));
  for (const qx::Split::Part part : qx::Split::allParts()) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(new ThemedLabel(qtext(partTitle(part)), 12.5, QFont::Normal, PaletteColor::ink, row), 0,
                    Qt::AlignVCenter);
    line->addSpacing(8);
    line->addStretch(1);
    auto* amount = new ThemedLabel(qtext(Display::usd(split[part], true)), 12.5, QFont::Normal, tint(split[part]), row);
    line->addWidget(amount, 0, Qt::AlignVCenter);
    row->setToolTip(plainToolTip(partNote(part)));
    amounts_.push_back(amount);
    stack->addWidget(row);
  }
}

}  // namespace qx::app
