#include "LensViews/LensTable.h"
#include "LensViews/HourLens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "Foundation/L10n.h"
#include "LensViews/LensTexts.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// "08:00" for hour 8, any hour taken round the clock.
std::string hourText(int hour) { return fmt::format("{:02d}:00", ((hour % 24) + 24) % 24); }

/// The first rule of the book that answers the habit.
const RuleBook::Rule* answeringRule(const RuleBook& book, const std::string& insightID) {
  for (const auto& rule : book.rules)
    if (rule.insight.id == insightID) return &rule;
  return nullptr;
}

}  // namespace

std::string HourLens::rangeText(int hour) { return hourText(hour) + "\u2013" + hourText(hour + 1); }

std::vector<LensColumn> HourLens::columns(const Slices& slices) {
  std::vector<LensColumn> columns;
  for (int hour = 0; hour < 24; ++hour) {
    const auto at = static_cast<std::size_t>(hour);
    const double pnl = at < slices.hours.pnl.size() ? slices.hours.pnl[at] : 0;
    const std::vector<std::string> none;
    const auto& ids = at < slices.hours.ids.size() ? slices.hours.ids[at] : none;
    const std::string range = rangeText(hour);
    LensColumn column{.id = hour, .label = std::nullopt, .pnl = pnl, .focus = std::nullopt, .help = {}, .name = range};
    if (hour % 3 == 0) column.label = fmt::format("{:02d}", hour);
    if (!ids.empty()) {
      // Trades opened in a range of hours: Opened 08:00–09:00
      column.focus = bucketFocus(L10n("Opened %@", {range}), ids);
      // The trades opened in an hour and their summed result
      column.help = Display::inflected("^[%lld trade](inflect: true) opened %@: %@",
                                       {static_cast<long long>(ids.size()), range, Display::usd(pnl, true)});
    } else {
      // An hour or range in which no trade was opened
      column.help = L10n("%@ · no trades", {range});
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

std::optional<Marks::DivergingBand> HourLens::band(const Slices& slices) {
  const auto habit = slices.hoursInsight();
  if (!habit || !habit->spec) return std::nullopt;
  const auto* hours = habit->spec->as<RuleSpec::TradingHours>();
  // A block outside the day names no hours to shade.
  if (!hours || hours->block < 0 || hours->block > 5) return std::nullopt;
  const int first = static_cast<int>(hours->block) * 4;
  std::string label = hourText(first) + "\u2013" + hourText(first + 4);
  if (habit->impactUSD) label += " · " + Display::usd(*habit->impactUSD, true);
  return Marks::DivergingBand{first, first + 3, label};
}

HourLens::Caption HourLens::caption(const Slices& slices, const RuleBook& book) {
  const auto habit = slices.hoursInsight();
  const RuleBook::Rule* rule = habit ? answeringRule(book, habit->id) : nullptr;
  if (habit && rule) {
    Caption caption;
    // Worded as a leak without its network: the caption names the hours, not where.
    Insight plain = *habit;
    plain.network.reset();
    caption.text = Display::prose(leakLine(plain));
    if (rule->trust) {
      const std::string grade = Trust::name(rule->trust->grade);
      caption.text += " " + (rule->startsOn() ? L10n("This rule has trust grade %@, so it starts in the replay.", {grade})
                                              : L10n("This rule has trust grade %@, so it starts Off.", {grade}));
    }
    if (!rule->trips.empty()) caption.trades = TradeFocus::forRule(*rule);
    caption.rule = rule->fullName();
    return caption;
  }
  // Every hour takes part, an hour without trades with its zero; on equal results the earlier
  // hour stays.
  int best = 0;
  int worst = 0;
  const auto& pnl = slices.hours.pnl;
  for (int hour = 1; hour < static_cast<int>(pnl.size()) && hour < 24; ++hour) {
    if (pnl[static_cast<std::size_t>(hour)] > pnl[static_cast<std::size_t>(best)]) best = hour;
    if (pnl[static_cast<std::size_t>(hour)] < pnl[static_cast<std::size_t>(worst)]) worst = hour;
  }
  const auto result = [&pnl](int hour) {
    return Display::usd(static_cast<std::size_t>(hour) < pnl.size() ? pnl[static_cast<std::size_t>(hour)] : 0, true);
  };
  // The hours with the best and the worst summed result
  return {L10n("Best hour: %@, %@. Worst hour: %@, %@.", {hourText(best), result(best), hourText(worst), result(worst)}),
          std::nullopt};
}

HourLens::HourLens(const Slices& slices, const RuleBook& book, ShowFocus show, QWidget* parent) : LensView(parent) {
  auto* stack = lensStack(this);
  // The hour-of-day lens's title and what its chart shows
  header_ = lensHeader(L10n("P&L by hour of entry"), L10n("Local time · up is profit, down is loss"), std::nullopt, this);
  stack->addWidget(header_);
  const auto bars = columns(slices);
  chart_ = lensBars(bars, band(slices), show, this);
  stack->addWidget(chart_);

  const Caption line = caption(slices, book);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  if (line.rule) {
    rule_ = new ThemedLabel(qtext(*line.rule), 13.5, QFont::DemiBold, PaletteColor::ink, this);
    rule_->setTextFormat(Qt::PlainText);
    words->addWidget(rule_);
  }
  caption_ = new ThemedLabel(qtext(line.text), 13.5, QFont::Normal, PaletteColor::body, this);
  caption_->setWordWrap(true);
  words->addWidget(caption_);
  row->addLayout(words, 1);
  if (line.trades) {
    showTrades_ = new ShowTrades(*line.trades, this);
    connect(showTrades_, &ShowTrades::showFocus, this, [show](const TradeFocus& focus) {
      if (show) show(focus);
    });
    row->addWidget(showTrades_, 0, Qt::AlignTop);
  }
  stack->addLayout(row);
  // The heading over the hours of the hour-of-day table
  table_ = lensTable(L10n("Hour opened"), bars, this);
  if (table_) stack->addWidget(table_);
}

}  // namespace qx::app
