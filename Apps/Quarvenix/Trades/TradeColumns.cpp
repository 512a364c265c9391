#include "Trades/TradeColumns.h"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>

#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace TradeWidths {
double closed() { return zoomed(128); }
double time() { return zoomed(72); }
double day() { return zoomed(64); }
double held() { return zoomed(52); }
double token() { return zoomed(120); }
double tokenMost() { return zoomed(260); }
double result() { return zoomed(124); }
double money() { return zoomed(80); }
double replay() { return zoomed(164); }
double amount() {
  // At least as wide as the widest amount under $100, which keeps its cents ("+$78.14"), in
  // the row's strong figure font: the glyphs do not grow in step with the text size, and at
  // the largest size the cents went behind an ellipsis.
  const double figure = QFontMetricsF(Theme::ui(13, QFont::DemiBold)).horizontalAdvance(QStringLiteral("+\u2060$00.00"));
  return std::max(zoomed(62), std::ceil(figure));
}
}  // namespace TradeWidths

TradeColumns TradeColumns::fitting(double width, bool days) {
  namespace W = TradeWidths;
  const double wide = W::result();
  double closing = days ? W::time() : W::closed();
  double spare = (width - 32) - (W::replay() + wide + W::token() + closing + 48);
  if (!days && spare < 0) {
    closing = W::day();
    spare += W::closed() - W::day();
  }
  TradeColumns columns;
  columns.days = days;
  columns.word = spare >= 0;
  double left = spare;
  if (spare < 0) left = spare + (W::replay() - W::amount());
  columns.result = wide;
  if (left < 0) {
    columns.result = W::money();
    left += wide - W::money();
  }
  double room = left;
  if (left < 0) {
    columns.closed = 0;
    room = left + closing + 16;
  } else {
    columns.closed = closing;
  }
  columns.held = room >= W::held() + 16;
  columns.size = columns.held && room - (W::held() + 16) >= W::day() + 16;
  return columns;
}

}  // namespace qx::app
