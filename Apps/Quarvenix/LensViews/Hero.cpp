/*
 * Turns review statistics and coin benchmarks into tiles of text and colour, then shows them as a
 * grid that reflows with the width. The text stage draws nothing: it returns plain structures,
 * which the widget keeps and turns into one cell each, in the same order. The first tile has to be
 * the win rate, because the gauge is attached by position. The grid has no layout of its own; it
 * computes columns and row heights itself, once to answer height queries and once to place the
 * cells, and the two calculations must agree.
 */
#include "LensViews/Hero.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace Figures {

// Joins the parts with nothing between them, so separators and spaces must be parts themselves, as
// in the hold time tile.
std::string Tile::valueText() const {
  std::string text;
  for (const auto& [part, tint] : value) text += part;
  return text;
}

namespace {

// A missing, infinite or NaN amount is muted just like an exact zero, so colour appears only for a
// real gain or loss.
PaletteColor bySign(std::optional<double> amount) {
  if (!amount || !std::isfinite(*amount) || *amount == 0) return PaletteColor::muted;
  return *amount > 0 ? PaletteColor::gain : PaletteColor::loss;
}

std::string holdText(std::optional<double> days) {
  if (!days || !std::isfinite(*days)) return std::string(Display::kAbsent);
  return Display::hold(*days * 86'400);
}

}  // namespace

// The order of the tiles is part of the contract: the grid looks for the win rate at index 0.
std::vector<Tile> tiles(const ReviewStats& stats, const std::vector<CoinBenchmark>& benchmarks) {
  std::vector<Tile> out;
  const auto nbsp = std::string(Display::kNoBreakSpace);

  // Win rate.
  {
    Tile tile{L10n("Win rate"), {{Display::pct(stats.winRate), PaletteColor::ink}}, {}};
    // The break-even rate takes precedence; the counts of wins and losses stand in when there is
    // none.
    tile.sub = stats.breakEvenWinRate
                   ? L10n("break-even %@", {Display::pct(stats.breakEvenWinRate)})
                   : Display::inflected("^[%lld win](inflect: true) · ^[%lld loss](inflect: true)",
                                        {stats.wins, stats.losses});
    out.push_back(std::move(tile));
  }
  // Profit factor.
  {
    std::string value(Display::kAbsent);
    // An infinite or NaN factor shows the same absent mark as a missing one, so "inf" or "nan"
    // never reaches the tile.
    if (stats.profitFactor && std::isfinite(*stats.profitFactor)) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.2f", *stats.profitFactor);
      value = buffer;
    }
    // The gross loss is negated for display, so a stored -250 reads as a loss of 250.
    out.push_back({L10n("Profit factor"),
                   {{value, PaletteColor::ink}},
                   L10n("%@ profit ÷ %@ loss", {Display::usd(stats.grossWin), Display::usd(-stats.grossLoss)})});
  }
  // Average trade.
  {
    // Stays empty without an average loss; otherwise the sign is dropped, since the word "loss"
    // already states the direction: -40 is shown as 40.
    std::optional<double> lossSize;
    if (stats.avgLoss) lossSize = std::abs(*stats.avgLoss);
    out.push_back({L10n("Average trade"),
                   {{Display::usd(stats.expectancy, true), bySign(stats.expectancy)}},
                   L10n("avg win %@ · loss %@", {Display::usd(stats.avgWin), Display::usd(lossSize)})});
    // The key carries ordinary spaces; the figures must not leave their words.
    auto& sub = out.back().sub;
    // Replaces the one character after the word: for "win " that is offset 3 from the match. Each
    // word is searched afresh, so the longer no-break space put in by the first pass cannot shift
    // the second. Only the first match of each word changes, and a translation without these words
    // is left as it is.
    for (const std::string word : {"win ", "loss "}) {
      const auto at = sub.find(word);
      if (at != std::string::npos) sub.replace(at + word.size() - 1, 1, nbsp);
    }
  }
  // Median hold time.
  out.push_back({L10n("Median hold time"),
                 {{holdText(stats.medianHoldWinDays), PaletteColor::gain},
                  {" ", PaletteColor::muted},
                  {"·", PaletteColor::muted},
                  {" ", PaletteColor::muted},
                  {holdText(stats.medianHoldLossDays), PaletteColor::loss}},
                 L10n("winners · losers")});
  // Open positions.
  {
    // There is no figure to show when nothing is open or when every open position lacks a price.
    // With 3 open and 1 unpriced the amount is shown, and the line below names the unpriced one.
    const bool dash = stats.openPositions == 0 || stats.openPositions == stats.openUnpriced;
    Tile tile{L10n("%@", {L10n("Open")}), {}, {}};
    tile.value = {{dash ? std::string(Display::kAbsent) : Display::usd(stats.unrealizedPnL, true),
                   dash ? PaletteColor::muted : bySign(stats.unrealizedPnL)}};
    std::vector<std::string> parts{L10n("%lld open", {stats.openPositions})};
    if (stats.openUnpriced >= 1) parts.push_back(L10n("%lld unpriced", {stats.openUnpriced}));
    // What was realized beyond the closed trades: 500 realized in all and 420 from closed trades
    // leave 80. The part is added only when this remainder is far enough from zero.
    const double realised = stats.realizedPnL - stats.closedPnL;
    if (HalfCent::away(realised)) parts.push_back(L10n("%@ realized", {Display::usd(realised, true)}));
    // The separator goes before each part but the first, giving for example "3 open · 1 unpriced".
    for (std::size_t i = 0; i < parts.size(); ++i) tile.sub += (i ? " · " : "") + parts[i];
    out.push_back(std::move(tile));
  }
  // One tile per coin benchmark.
  for (const auto& benchmark : benchmarks) {
    const auto& symbol = benchmark.network.nativeSymbol();
    // The benchmark counts itself, so the result is at least 1. At 2 or more, several networks
    // share a coin symbol, and each of their titles adds the network's name to tell them apart.
    const auto sharing = std::count_if(benchmarks.begin(), benchmarks.end(), [&](const CoinBenchmark& other) {
      return other.network.nativeSymbol() == symbol;
    });
    Tile tile;
    tile.title = sharing <= 1 ? L10n("%@ against buy and hold", {symbol})
                              : L10n("%@ against buy and hold · %@", {symbol, benchmark.network.name()});
    const PaletteColor tint = bySign(benchmark.coinDelta);
    tile.value = {{Fmt::coin(benchmark.coinDelta, true) + nbsp + symbol, tint}};
    // The value at today's price is preferred; without it the line says how many trades the
    // comparison rests on.
    tile.sub = benchmark.valueNow
                   ? L10n("%@ at today's price", {Display::usd(benchmark.valueNow, true)})
                   : Display::inflected("^[%lld trade](inflect: true) made with %@", {benchmark.trades, symbol});
    out.push_back(std::move(tile));
  }
  return out;
}

// The 1 taken off is half of the marker's width of 2 in the gauge's painting code, so the two must
// change together. A rate of 0.4 on a width of 200 gives 79, and the marker covers 79 to 81 around
// the true position 80. A negative width counts as zero.
std::optional<double> markerX(std::optional<double> breakEven, double width) {
  if (!breakEven || !std::isfinite(*breakEven)) return std::nullopt;
  return std::clamp(*breakEven, 0.0, 1.0) * std::max(0.0, width) - 1;
}

std::string gaugeHelp(std::optional<double> breakEven) {
  if (!breakEven) return {};
  return L10n("Break-even win rate for your average win and loss: %@", {Display::pct(breakEven)});
}

}  // namespace Figures

namespace {

// The minimum width and the column spacing decide the column count: n columns need n * 128 + (n -
// 1) * 20, which is why the code divides the width plus 20 by 148.
constexpr int kMinColumn = 128;
constexpr int kColumnSpacing = 20;
constexpr int kRowSpacing = 18;

/// The win rate as a filled capsule over a track, with the break-even marker standing out
/// above and below it.
class WinGauge : public QWidget {
 public:
  WinGauge(double rate, std::optional<double> breakEven) : rate_(rate), breakEven_(breakEven) {
    // Room for whichever is taller, the track with 4 units of air on each side or the marker. If
    // the zoom doubles sizes, that is 16 against 20, so the marker sets the height.
    setFixedHeight(static_cast<int>(std::ceil(std::max(zoomed(4) + 8, zoomed(10)))));
    setToolTip(plainToolTip(Figures::gaugeHelp(breakEven)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double barHeight = zoomed(4);
    const double mid = height() / 2.0;
    const QRectF track(0, mid - barHeight / 2, w, barHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::well));
    painter.drawRoundedRect(track, barHeight / 2, barHeight / 2);
    // NaN is replaced before clamping, because std::clamp would pass it through. A rate of 0.55 on
    // a width of 200 fills 110.
    const double fill = std::clamp(std::isfinite(rate_) ? rate_ : 0.0, 0.0, 1.0) * w;
    painter.setBrush(Theme::color(PaletteColor::gain));
    painter.drawRoundedRect(QRectF(0, track.top(), fill, barHeight), barHeight / 2, barHeight / 2);
    // Painted last, so the marker lies over both the track and the fill. Without a usable
    // break-even rate the gauge is just the bar.
    if (const auto x = Figures::markerX(breakEven_, w)) {
      const double markerHeight = zoomed(10);
      painter.setBrush(Theme::color(PaletteColor::ink));
      painter.drawRect(QRectF(*x, mid - markerHeight / 2, 2, markerHeight));
    }
  }

 private:
  double rate_;
  std::optional<double> breakEven_;
};

// Returns a view without a parent, which the caller must adopt. The optional extra widget goes
// between value and sub-line, and the layout makes it a child of the view.
QWidget* tileView(const Figures::Tile& tile, QWidget* extra) {
  auto* view = new QWidget;
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* title = new ThemedLabel(QString::fromStdString(tile.title), 12, QFont::Normal, PaletteColor::muted);
  title->setWordWrap(true);
  column->addWidget(title);
  // The value in its parts' colours, as rich text built only from escaped figures.
  QString html;
  for (const auto& [part, tint] : tile.value) {
    // Escaping keeps characters such as < in a figure from being read as markup. Both arguments go
    // in through one call, so a percent sign inside a figure is not taken for a placeholder.
    html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                .arg(Theme::color(tint).name(), QString::fromStdString(part).toHtmlEscaped());
  }
  auto* value = new QLabel;
  value->setTextFormat(Qt::RichText);
  value->setText(html);
  QFont font = Theme::ui(20, QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
  value->setFont(font);
  // The label's own text is markup, so the plain joined value is given to assistive technologies
  // instead.
  value->setAccessibleName(QString::fromStdString(tile.valueText()));
  column->addWidget(value);
  if (extra) column->addWidget(extra);
  auto* sub = new ThemedLabel(QString::fromStdString(Display::prose(tile.sub)), 12, QFont::Normal, PaletteColor::muted);
  sub->setWordWrap(true);
  column->addWidget(sub);
  // Cells in a row are all given the height of the tallest one; the stretch takes the difference,
  // so titles and values line up at the top.
  column->addStretch(1);
  return view;
}

}  // namespace

MoreFigures::MoreFigures(const ReviewStats& stats, const std::vector<CoinBenchmark>& benchmarks, QWidget* parent)
    : QWidget(parent), tiles_(Figures::tiles(stats, benchmarks)) {
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    QWidget* extra = nullptr;
    // The gauge is made only for the first tile and only with a win rate; otherwise the pointer
    // stays null.
    if (i == 0 && stats.winRate) extra = gauge_ = new WinGauge(*stats.winRate, stats.breakEvenWinRate);
    auto* cell = tileView(tiles_[i], extra);
    // Makes the grid the owner of the cell. No layout manages the cells, so their positions come
    // from place alone.
    cell->setParent(this);
    cells_.push_back(cell);
  }
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Tells a surrounding layout to ask for the height that fits a given width, as wrapped text and
  // the column count both depend on it.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Gives the cells a geometry before the first resize event, at the same width that the size hint
  // reports.
  place(440);
}

// Repeats the arithmetic of place without moving anything, so a change to one must be made in the
// other, or cells would be cut off or leave a gap. At a width of 440 there are 460 / 148 = 3
// columns, each (440 - 40) / 3 = 133 wide. Below the minimum width a single column takes whatever
// there is.
int MoreFigures::heightForWidth(int width) const {
  const int columns = std::max(1, (width + kColumnSpacing) / (kMinColumn + kColumnSpacing));
  const int cellWidth = (width - (columns - 1) * kColumnSpacing) / columns;
  int height = 0;
  for (std::size_t start = 0; start < cells_.size(); start += static_cast<std::size_t>(columns)) {
    int rowHeight = 0;
    for (std::size_t i = start; i < std::min(cells_.size(), start + static_cast<std::size_t>(columns)); ++i) {
      const auto* layout = cells_[i]->layout();
      rowHeight = std::max(rowHeight, layout->hasHeightForWidth() ? layout->totalHeightForWidth(cellWidth)
                                                                   : cells_[i]->sizeHint().height());
    }
    // Spacing is added before each row but the first, so the total has none at the bottom.
    height += rowHeight + (start ? kRowSpacing : 0);
  }
  return height;
}

QSize MoreFigures::sizeHint() const { return {440, heightForWidth(440)}; }

void MoreFigures::resizeEvent(QResizeEvent* event) {
  place(event->size().width());
  QWidget::resizeEvent(event);
}

void MoreFigures::place(int width) {
  columns_ = std::max(1, (width + kColumnSpacing) / (kMinColumn + kColumnSpacing));
  const int cellWidth = (width - (columns_ - 1) * kColumnSpacing) / columns_;
  int y = 0;
  for (std::size_t start = 0; start < cells_.size(); start += static_cast<std::size_t>(columns_)) {
    int rowHeight = 0;
    const std::size_t end = std::min(cells_.size(), start + static_cast<std::size_t>(columns_));
    // The tallest cell must be known before any cell of the row is placed, hence two loops over
    // the same row.
    for (std::size_t i = start; i < end; ++i) {
      const auto* layout = cells_[i]->layout();
      rowHeight = std::max(rowHeight, layout->hasHeightForWidth() ? layout->totalHeightForWidth(cellWidth)
                                                                   : cells_[i]->sizeHint().height());
    }
    for (std::size_t i = start; i < end; ++i) {
      const int column = static_cast<int>(i - start);
      // At a width of 440 the cells start at 0, 153 and 306 and the last one ends at 439; the
      // pixel lost to integer division stays free on the right.
      cells_[i]->setGeometry(column * (cellWidth + kColumnSpacing), y, cellWidth, rowHeight);
    }
    // Adds spacing after the last row too, which has no effect because y is not used once the loop
    // ends.
    y += rowHeight + kRowSpacing;
  }
}

}  // namespace qx::app
