#include "LensViews/TypesLens.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "LensViews/LensTexts.h"
#include "Theme/CodeLabel.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

/// Sets the labels of one row top-aligned with their first baselines on one line: each is
/// lowered by how much less its font rises above the baseline than the tallest one's.
void alignTypeRowBaselines(const std::vector<ThemedLabel*>& labels) {
  double rise = 0;
  for (const auto* label : labels) rise = std::max(rise, QFontMetricsF(label->font()).ascent());
  for (auto* label : labels)
    label->setContentsMargins(0, static_cast<int>(std::lround(rise - QFontMetricsF(label->font()).ascent())), 0, 0);
}

ThemedLabel* wrappingLine(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// FieldCard

std::optional<std::string> FieldCard::emptyText(const Slices::FieldResults& field) {
  if (!field.results().empty()) return std::nullopt;
  // The program only reads a saved study (a pull is run outside it, with a Dune key), so
  // neither text sends the trader to a pull the program does not have; the study is read
  // again whenever its file changes, so a newer one shows without a step here.
  if (field.pulled()) return L10n("The Field has no blind buys for these types.");
  // What the card will show and what it waits for, in the trader's words: a file name and a
  // data folder are the program's business, not a step the trader can take here.
  return L10n(
      "To compare each type against a random buyer picking the same kind of token during your trading hours, "
      "Vornacle needs a field study of your wallets. None has been made yet.");
}

std::string FieldCard::headline(const Field::Result& result) {
  // A type of trade by its letter, then the mean return of a blind buyer and of the trader
  return L10n("Type %@: a blind buyer made %@ per trade. Your buys made %@.",
              {result.letter, Display::pct(result.blind.mean, true), Display::pct(result.own.mean, true)});
}

std::optional<std::string> FieldCard::gapLine(const Field::Result& result) {
  if (!result.gap) return std::nullopt;
  const Estimate& gap = *result.gap;
  // The trader's mean return less the blind buyer's, its range, then the counts on each side
  return Display::inflected(
      "You made %@ per trade vs. the blind buyer, from %@ to %@. ^[%lld blind buy](inflect: true), %lld of yours.",
      {Display::pct(gap.value, true), Display::pct(gap.low, true), Display::pct(gap.high, true), result.blind.n,
       result.own.n});
}

PaletteColor FieldCard::gapTint(const Estimate& gap) {
  if (gap.low > 0) return PaletteColor::gain;
  if (gap.high < 0) return PaletteColor::lossInk;
  return PaletteColor::body;
}

std::string FieldCard::closing(const Field::Result& result) {
  const std::string horizon = Fmt::duration(result.horizon);
  if (!result.exits.empty())
    // How the blind buys and the trader's buys were sold: by the followed exit rules, else the
    // blind ones at a fixed time and the trader's at their own sales
    return L10n(
        "Vornacle exits both using %@. If no rule triggers an exit, blind buys close after %@, and your buys close "
        "where you actually sold.",
        {joined(result.exits), horizon});
  // How the blind buys and the trader's buys were sold: the blind ones at a fixed time, the
  // trader's at their own sales
  return L10n(
      "Vornacle closes blind buys after %@, and your buys where you actually sold (you aren't following a stop, "
      "target, or time stop).",
      {horizon});
}

std::optional<std::string> FieldCard::droppedLine(const Field::Result& result) {
  if (result.dropped.empty()) return std::nullopt;
  // Conditions of the type that the Field can't test
  return L10n("Not tested on blind buys: %@.", {joined(result.dropped)});
}

FieldCard::FieldCard(const Slices::FieldResults& field, QWidget* parent) : FilledBox(PaletteColor::well, 12, parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(8);
  // The field card's title: each trade type set against a random buyer
  stack->addWidget(new ThemedLabel(qtext(L10n("Against a blind buyer")), 13, QFont::DemiBold, PaletteColor::ink, this));
  if (const auto text = emptyText(field)) {
    empty_ = wrappingLine(*text, 12.5, QFont::Normal, PaletteColor::body, this);
    stack->addWidget(empty_);
  }
  for (const auto& result : field.results()) {
    auto* block = new QVBoxLayout;
    block->setSpacing(3);
    block->addWidget(wrappingLine(headline(result), 12.5, QFont::Medium, PaletteColor::ink, this));
    ThemedLabel* gap = nullptr;
    if (const auto line = gapLine(result)) {
      gap = wrappingLine(*line, 12, QFont::Normal, gapTint(*result.gap), this);
      block->addWidget(gap);
    }
    gaps_.push_back(gap);
    auto* closed = wrappingLine(closing(result), 12, QFont::Normal, PaletteColor::muted, this);
    block->addWidget(closed);
    closings_.push_back(closed);
    if (const auto line = droppedLine(result))
      block->addWidget(wrappingLine(*line, 12, QFont::Normal, PaletteColor::muted, this));
    stack->addLayout(block);
  }
}

// TypesLens

std::vector<LensColumn> TypesLens::columns(const std::vector<TypeStats>& types) {
  std::vector<LensColumn> columns;
  columns.reserve(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    const TypeStats& stats = types[i];
    const std::string title = typeTitle(stats);
    TradeFocus focus;
    focus.title = title;
    focus.trips = stats.ids;
    // How many trades, how many of them made money, and their total result
    std::string help = title + ": " + stats.type.text() + ". " +
                       Display::inflected("^[%lld trade](inflect: true), %lld profitable, %@",
                                          {stats.trades, stats.wins, Display::usd(stats.pnl, true)});
    columns.push_back({static_cast<int>(i), title, stats.pnl, std::move(focus), std::move(help)});
  }
  return columns;
}

std::string TypesLens::caption(const std::vector<TypeStats>& types) {
  const long long trades = std::accumulate(types.begin(), types.end(), 0LL,
                                           [](long long sum, const TypeStats& stats) { return sum + stats.trades; });
  // All typed trades and the number of types they fall into
  return Display::inflected("^[%lld trade](inflect: true) in ^[%lld type](inflect: true)",
                            {trades, static_cast<long long>(types.size())});
}

std::string TypesLens::countText(const TypeStats& stats) {
  // How many trades and their total result
  return Display::inflected("^[%lld trade](inflect: true) \u00b7 %@", {stats.trades, Display::usd(stats.pnl, true)});
}

PaletteColor TypesLens::countTint(double pnl) { return pnl <= -0.005 ? PaletteColor::lossInk : PaletteColor::body; }

TypesLens::TypesLens(std::vector<TypeStats> types, const Slices::FieldResults& field, ShowFocus show, QWidget* parent)
    : LensView(parent) {
  auto* stack = lensStack(this);
  header_ = lensHeader(
      // The types lens's title
      L10n("Your trade types"), caption(types),
      // How the trade types are found, and that their conditions are rule text
      L10n("Vornacle groups your trades by what was knowable at entry, keeping a setup only if the edge holds up in "
           "later trades. The conditions use rule syntax, so you can reuse them in your own rules."),
      this);
  stack->addWidget(header_);
  // The chart stands also without types, so the page keeps its shape.
  chart_ = lensBars(columns(types), std::nullopt, std::move(show), this);
  stack->addWidget(chart_);

  auto* rows = new QVBoxLayout;
  rows->setSpacing(4);
  for (const auto& stats : types) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* title = new ThemedLabel(qtext(typeTitle(stats)), 12.5, QFont::DemiBold, PaletteColor::ink, this);
    auto* conditions = new CodeLabel(stats.type.text(), 12, false, this);
    auto* count = new ThemedLabel(qtext(countText(stats)), 12.5, QFont::Normal, countTint(stats.pnl), this);
    row->addWidget(title, 0, Qt::AlignTop);
    row->addWidget(conditions, 0, Qt::AlignTop);
    // Spacers take no spacing of their own, so the count keeps at least the row's 8 apart.
    row->addStretch(1);
    row->addWidget(count, 0, Qt::AlignTop);
    const std::vector<ThemedLabel*> line{title, conditions, count};
    alignTypeRowBaselines(line);
    connect(&Theme::shared(), &Theme::changed, this, [line] { alignTypeRowBaselines(line); });
    rows->addLayout(row);
    titles_.push_back(title);
    counts_.push_back(count);
  }
  stack->addLayout(rows);

  card_ = new FieldCard(field, this);
  stack->addWidget(card_);
  // Room beyond what the parts ask for stays below them, so the chart keeps its plot height.
  stack->addStretch(1);
}

}  // namespace qx::app
