/*
 * Paints the figures behind a lens's chart as text columns, folded into blocks side by side when
 * the widget is wide enough. The measured column widths decide how many blocks fit, that number
 * decides the rows per block, and the rows decide the height. heightForWidth and paintEvent both
 * work this out from the same helpers and must stay in step, or rows would be cut off or leave a
 * gap. Nothing measured is stored, so a change of font or zoom only needs a new layout and
 * repaint.
 */
#include "LensViews/LensTable.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/ComparisonBars.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

// Added between columns both in Widths::block and in paintEvent; a change to one sum needs the
// same change in the other.
constexpr double kColumnGap = 16;
constexpr double kBlockGap = 40;
// A further block is allowed only once the figures exceed a multiple of this: 6 figures stay in
// one block, 7 may take two.
constexpr int kRowsPerBlock = 6;

QFont cellFont() { return Theme::ui(12); }
QFont headFont() { return Theme::ui(11, QFont::Medium); }

QString tradesHead() { return qtext(L10n("Trades")); }    // Table heading over the trade counts
QString resultHead() { return qtext(L10n("Result")); }    // Table heading over the summed results
QString perTradeHead() { return qtext(L10n("Per trade")); }  // Table heading over the results per trade

}  // namespace

LensTable::LensTable(std::string heading, std::vector<LensFigure> figures, QWidget* parent)
    : QWidget(parent), heading_(qtext(heading)), figures_(std::move(figures)) {
  setObjectName("lensTable");
  TextFit::paintsOwnText(this);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The table is the chart's figures read aloud: one row a bucket.
  setAccessibleName(qtext(L10n("Figures behind the chart")));
  // The cells are painted rather than built from labels, so the description carries the rows:
  // commas between the cells of a row, a full stop between rows. A missing count or result per
  // trade is left out of its row.
  QString spoken;
  for (const auto& figure : figures_) {
    QString row = qtext(figure.name);
    if (figure.trades) row += ", " + qtext(Display::inflected("^[%lld trade](inflect: true)", {*figure.trades}));
    row += ", " + qtext(figure.result);
    if (!figure.perTrade.empty()) row += ", " + qtext(L10n("%@ per trade", {figure.perTrade}));
    spoken += (spoken.isEmpty() ? "" : ". ") + row;
  }
  setAccessibleDescription(spoken);
  // The theme's fonts set the column widths and row height, so the layout has to ask for the size
  // again before a repaint is enough.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

// One figure with a count is enough to give the whole table its two trade columns; figures without
// one leave those cells blank.
bool LensTable::countsTrades() const {
  return std::any_of(figures_.begin(), figures_.end(), [](const LensFigure& figure) { return figure.trades.has_value(); });
}

// A width of 0 means the column is absent and takes no gap either. Widths of 60, 40, 70 and 50 for
// name, trades, result and result per trade make 220 plus three gaps of 16, so 268; without the
// trade columns it is 60 + 16 + 70 = 146.
double LensTable::Widths::block() const {
  double total = name + kColumnGap + result;
  if (trades > 0) total += kColumnGap + trades;
  if (perTrade > 0) total += kColumnGap + perTrade;
  return total;
}

LensTable::Widths LensTable::widths() const {
  const QFontMetricsF cell(cellFont());
  const QFontMetricsF head(headFont());
  // Rounds up and adds one pixel, so a text never fills its column to the last fraction. It also
  // keeps a counted column above 0, which block() would take as absent.
  const auto wide = [&](double start, const QString& text, const QFontMetricsF& metrics) {
    return std::max(start, std::ceil(metrics.horizontalAdvance(text)) + 1);
  };
  Widths w;
  w.name = wide(0, heading_, head);
  w.result = wide(0, resultHead(), head);
  const bool counted = countsTrades();
  if (counted) {
    w.trades = wide(0, tradesHead(), head);
    w.perTrade = wide(0, perTradeHead(), head);
  }
  for (const auto& figure : figures_) {
    w.name = wide(w.name, qtext(figure.name), cell);
    // Measured in the heavier weight that paintEvent uses for results; the plain cell font could
    // come out too narrow.
    w.result = wide(w.result, qtext(figure.result), QFontMetricsF(Theme::ui(12, QFont::DemiBold)));
    if (counted) {
      w.trades = wide(w.trades, QString::number(figure.trades.value_or(0)), cell);
      w.perTrade = wide(w.perTrade, qtext(figure.perTrade), cell);
    }
  }
  return w;
}

double LensTable::rowHeight() const { return std::ceil(QFontMetricsF(cellFont()).height()) + zoomed(7); }

int LensTable::blocksAt(double width) const {
  if (figures_.empty()) return 1;
  const double block = widths().block();
  const double gap = zoomed(kBlockGap);
  // A number n of blocks needs n * block + (n - 1) * gap, so one gap is added to the width before
  // dividing by block + gap. With a block of 260, a gap of 40 and a width of 860, 900 / 300 gives
  // 3.
  const int fit = static_cast<int>(std::floor((width + gap) / (block + gap)));
  const int most = static_cast<int>((figures_.size() + kRowsPerBlock - 1) / kRowsPerBlock);
  // A width too small for even one block still gives one. For 24 figures the upper limit is 29 / 6
  // = 4 blocks, however wide the widget is.
  return std::clamp(fit, 1, std::max(1, most));
}

int LensTable::heightForWidth(int width) const {
  if (figures_.empty()) return 0;
  const int blocks = blocksAt(width);
  // Division rounded up, the same as perBlock in paintEvent: 7 figures in 2 blocks need 4 rows.
  const auto rows = static_cast<double>((figures_.size() + static_cast<std::size_t>(blocks) - 1) / static_cast<std::size_t>(blocks));
  const double head = std::ceil(QFontMetricsF(headFont()).height()) + zoomed(6);
  // The extra 1 is the pixel paintEvent leaves between the head and the first row.
  return static_cast<int>(std::ceil(head + 1 + rows * rowHeight()));
}

// Asks for the width of a single block, at which the height covers every figure in one run of
// rows.
QSize LensTable::sizeHint() const {
  const int width = static_cast<int>(std::ceil(widths().block()));
  return {width, heightForWidth(width)};
}

QSize LensTable::minimumSizeHint() const { return sizeHint(); }

void LensTable::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) updateGeometry();
  QWidget::changeEvent(event);
}

void LensTable::paintEvent(QPaintEvent*) {
  if (figures_.empty()) return;
  QPainter painter(this);
  const Widths w = widths();
  const int blocks = blocksAt(width());
  // Figures run down a block before going on to the next: 24 in 3 blocks stand 8 to a block, so
  // the second block starts at index 8.
  const std::size_t perBlock = (figures_.size() + static_cast<std::size_t>(blocks) - 1) / static_cast<std::size_t>(blocks);
  const double head = std::ceil(QFontMetricsF(headFont()).height()) + zoomed(6);
  const double line = rowHeight();
  // Blocks stand side by side, each as wide as its columns, from the leading edge.
  const double spare = zoomed(kBlockGap);
  const bool counted = countsTrades();
  for (int b = 0; b < blocks; ++b) {
    const double left = b * (w.block() + spare);
    // The column edges of one block: the name leading, the figures trailing.
    const double nameRight = left + w.name;
    double x = nameRight + kColumnGap;
    const double tradesRight = counted ? x + w.trades : x;
    if (counted) x = tradesRight + kColumnGap;
    const double resultRight = x + w.result;
    // Without trade columns the result is the last column, and the line under the head ends at its
    // edge.
    const double perTradeRight = counted ? resultRight + kColumnGap + w.perTrade : resultRight;

    painter.setFont(headFont());
    painter.setPen(Theme::color(PaletteColor::muted));
    // The head's height includes 6 zoomed points below its text; the hairline is drawn halfway
    // through them.
    const double headHeight = head - zoomed(6);
    TextFit::draw(painter, QRectF(left, 0, w.name, headHeight), Qt::AlignLeft | Qt::AlignVCenter, heading_, "lens table head");
    if (counted)
      TextFit::draw(painter, QRectF(tradesRight - w.trades, 0, w.trades, headHeight), Qt::AlignRight | Qt::AlignVCenter,
                    tradesHead(), "lens table head");
    TextFit::draw(painter, QRectF(resultRight - w.result, 0, w.result, headHeight), Qt::AlignRight | Qt::AlignVCenter,
                  resultHead(), "lens table head");
    if (counted)
      TextFit::draw(painter, QRectF(perTradeRight - w.perTrade, 0, w.perTrade, headHeight),
                    Qt::AlignRight | Qt::AlignVCenter, perTradeHead(), "lens table head");
    painter.fillRect(QRectF(left, head - zoomed(3), perTradeRight - left, 1), Theme::color(PaletteColor::hairline));

    for (std::size_t r = 0; r < perBlock; ++r) {
      const std::size_t index = static_cast<std::size_t>(b) * perBlock + r;
      // The last block may be short: 13 figures in 3 blocks stand as 5, 5 and 3.
      if (index >= figures_.size()) break;
      const LensFigure& figure = figures_[index];
      const double top = head + 1 + static_cast<double>(r) * line;
      painter.setFont(cellFont());
      painter.setPen(Theme::color(PaletteColor::body));
      TextFit::draw(painter, QRectF(left, top, w.name, line), Qt::AlignLeft | Qt::AlignVCenter, qtext(figure.name),
                    "lens table name");
      if (counted && figure.trades)
        TextFit::draw(painter, QRectF(tradesRight - w.trades, top, w.trades, line), Qt::AlignRight | Qt::AlignVCenter,
                      QString::number(*figure.trades), "lens table trades");
      // Font and pen change from cell to cell, so each one sets its own before drawing.
      painter.setFont(Theme::ui(12, QFont::DemiBold));
      painter.setPen(Theme::color(ComparisonBars::tint(figure.pnl)));
      TextFit::draw(painter, QRectF(resultRight - w.result, top, w.result, line), Qt::AlignRight | Qt::AlignVCenter,
                    qtext(figure.result), "lens table result");
      if (counted && !figure.perTrade.empty()) {
        painter.setFont(cellFont());
        painter.setPen(Theme::color(PaletteColor::muted));
        TextFit::draw(painter, QRectF(perTradeRight - w.perTrade, top, w.perTrade, line), Qt::AlignRight | Qt::AlignVCenter,
                      qtext(figure.perTrade), "lens table per trade");
      }
    }
  }
}

// The test runs on the filtered figures, so columns that are all without trades and result give
// null and no widget is created.
LensTable* lensTable(const std::string& heading, const std::vector<LensColumn>& columns, QWidget* parent) {
  auto figures = lensFigures(columns);
  if (figures.empty()) return nullptr;
  return new LensTable(heading, std::move(figures), parent);
}

}  // namespace qx::app
