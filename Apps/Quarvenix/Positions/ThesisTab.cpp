#include "Positions/ThesisTab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

QWidget* thesisCell(const ThesisReport::Cell& cell, bool good, QWidget* parent) {
  auto* box = new FilledBox(good ? PaletteColor::accentSoft : PaletteColor::lossSoft, 6, parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(8, 5, 8, 5);
  column->setSpacing(1);
  column->addWidget(new ThemedLabel(qtext(L10n("%lld", {static_cast<long long>(cell.trades)})), 13, QFont::DemiBold,
                                    PaletteColor::ink, box));
  auto* amount = new ThemedLabel(qtext(ThesisTab::cellAmount(cell)), 12, QFont::Normal,
                                 cell.pnl < 0 ? PaletteColor::lossInk : PaletteColor::body, box);
  amount->setObjectName("amount");
  column->addWidget(amount);
  box->setFixedWidth(static_cast<int>(std::lround(zoomed(96))));
  return box;
}

}  // namespace

std::string ThesisTab::meanLine(const std::string& title, const MeanRange& range) {
  // A side's mean result per stamped trade with its range
  return L10n("%@: %@ per trade, from %@ to %@", {title, Display::usd(range.value, true), Display::usd(range.low, true),
                                                   Display::usd(range.high, true)});
}

std::string ThesisTab::cellAmount(const ThesisReport::Cell& cell) {
  return cell.trades != 0 ? Display::usd(cell.pnl, true) : std::string(" ");
}

QWidget* ThesisTab::grid(const ThesisReport::Row& row, const std::string& title, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(new ThemedLabel(qtext(title), 12.5, QFont::DemiBold, PaletteColor::ink, box));
  auto* cells = new QWidget(box);
  auto* table = new QGridLayout(cells);
  table->setContentsMargins(0, 0, 0, 0);
  table->setHorizontalSpacing(6);
  table->setVerticalSpacing(4);
  auto* corner = new QWidget(cells);
  corner->setFixedWidth(static_cast<int>(std::lround(zoomed(72))));
  table->addWidget(corner, 0, 0);
  table->addWidget(new ThemedLabel(qtext(L10n("Win")), 12, QFont::Normal, PaletteColor::muted, cells), 0, 1);
  table->addWidget(new ThemedLabel(qtext(L10n("Loss")), 12, QFont::Normal, PaletteColor::muted, cells), 0, 2);
  table->addWidget(new ThemedLabel(qtext(L10n("Line kept")), 12, QFont::Normal, PaletteColor::body, cells), 1, 0);
  table->addWidget(thesisCell(row.keptWin, true, cells), 1, 1);
  table->addWidget(thesisCell(row.keptLoss, true, cells), 1, 2);
  table->addWidget(new ThemedLabel(qtext(L10n("Line broken")), 12, QFont::Normal, PaletteColor::body, cells), 2, 0);
  table->addWidget(thesisCell(row.brokeWin, false, cells), 2, 1);
  table->addWidget(thesisCell(row.brokeLoss, false, cells), 2, 2);
  column->addWidget(cells, 0, Qt::AlignLeft);
  grids_.push_back(box);
  return box;
}

ThesisTab::ThesisTab(ThesisReport report, std::function<void(const TradeFocus&)> show, QWidget* parent)
    : QWidget(parent), report_(std::move(report)), show_(std::move(show)) {
  setObjectName("thesis-tab");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);

  auto* header = new QWidget(this);
  auto* heading = new QVBoxLayout(header);
  heading->setContentsMargins(0, 0, 0, 0);
  heading->setSpacing(3);
  heading->addWidget(new ThemedLabel(qtext(L10n("Your stamped trades")), 15, QFont::DemiBold, PaletteColor::ink, header));
  auto* about = new ThemedLabel(qtext(L10n("Stamps log your setup and any rule violations before you buy. Making money "
                                           "after breaking a rule is luck, not edge.")),
                                12, QFont::Normal, PaletteColor::muted, header);
  about->setWordWrap(true);
  heading->addWidget(about);
  column->addWidget(header);

  auto* summary = new QWidget(this);
  auto* across = new QHBoxLayout(summary);
  across->setContentsMargins(0, 0, 0, 0);
  across->setSpacing(28);
  // The grid over every kind of stamped trade
  across->addWidget(grid(report_.all, L10n("All kinds"), summary), 0, Qt::AlignTop);
  auto* means = new QWidget(summary);
  auto* lines = new QVBoxLayout(means);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(6);
  const auto addLine = [&](const std::string& text, double size) {
    auto* label = new ThemedLabel(qtext(text), size, QFont::Normal,
                                  size < 12.5 ? PaletteColor::muted : PaletteColor::body, means);
    label->setWordWrap(true);
    lines->addWidget(label);
    lines_.push_back(label);
  };
  if (report_.all.kept) addLine(meanLine(L10n("Line kept"), *report_.all.kept), 12.5);
  if (report_.all.broke) addLine(meanLine(L10n("Line broken"), *report_.all.broke), 12.5);
  addLine(L10n("Thesis creep: %lld · Lucky breaks: %lld",
               {static_cast<long long>(report_.all.creep), static_cast<long long>(report_.all.lucky())}),
          12);
  lines->addStretch(1);
  across->addWidget(means, 1, Qt::AlignTop);
  column->addWidget(summary);

  if (!report_.byClass.empty()) {
    auto* kinds = new QWidget(this);
    auto* flow = new FlowLayout(kinds, 18);
    for (const auto& row : report_.byClass)
      flow->addWidget(grid(row, row.thesis ? title(*row.thesis) : std::string(), kinds));
    column->addWidget(kinds);
  }
}

}  // namespace qx::app
