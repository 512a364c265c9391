/*
 * Chooses the chains that get a lane, turns amounts into sizes and positions, and builds one
 * clickable row per lane. The constructor calls plan first, because the header needs the total and
 * the dots need one common scale. It then hands ChainLane finished diameters, colours and index
 * pairs, so the drawing code deals with neither trades nor dollars. ChainLane asks
 * ChainsLens::place for positions on each paint, which lets the dots follow the current width. The
 * chain and trip records are read during construction alone; what a click opens travels with the
 * FocusLink as a TradeFocus.
 */
#include "LensViews/ChainsLens.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/FocusLink.h"
#include "Theme/LensHeader.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// Gain, loss, or muted for a result within half a cent of nothing (or not a number).
PaletteColor chainTone(double amount) {
  // A NaN that got past this test would fail both comparisons below and still end up muted.
  if (!HalfCent::away(amount)) return PaletteColor::muted;
  if (amount > 0) return PaletteColor::gain;
  if (amount < 0) return PaletteColor::loss;
  return PaletteColor::muted;
}

// The separator goes before each symbol except the first, so no legs give an empty string, and A
// and B joined with ", " give "A, B".
std::string joinSymbols(const std::vector<const RoundTrip*>& legs, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < legs.size(); ++i) {
    if (i > 0) text += separator;
    text += legs[i]->symbol;
  }
  return text;
}

}  // namespace

ChainsLens::Plan ChainsLens::plan(const std::vector<Chain>& chains, const std::map<std::string, RoundTrip>& trips) {
  Plan plan;
  for (const auto& chain : chains) {
    // The length counts the chain's ids, whether or not trips has a record for them. The total is
    // summed before the cut to kLanes: with 15 chains long enough, the header reports 15 and their
    // sum while 12 lanes are drawn.
    if (chain.trips.size() < kLeastTrades) continue;
    plan.total += chain.pnl;
    plan.shown.push_back(chain);
  }
  double biggest = 0;
  bool found = false;
  // All lanes share this one scale, so dots can be compared between chains. Chains without a lane
  // are left out, since a huge trade among them would shrink the visible dots for no visible
  // reason.
  for (std::size_t i = 0; i < plan.listed(); ++i) {
    for (const auto& id : plan.shown[i].trips) {
      const auto trip = trips.find(id);
      if (trip == trips.end()) continue;
      biggest = found ? std::max(biggest, trip->second.invested) : trip->second.invested;
      found = true;
    }
  }
  plan.biggest = std::max(1.0, found ? biggest : 1.0);
  return plan;
}

double ChainsLens::dotDiameter(double invested, double biggest) {
  // The root softens differences: 25 of 100 gives a ratio of 0.25, a root of 0.5 and a diameter of
  // 11.5. The finite test comes before the clamp because a NaN has no order to clamp by.
  const double ratio = invested / std::max(1.0, biggest);
  return std::sqrt(std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0) * 9 + 7;
}

// This is a straight proportion, unlike the dots: 50 of 100 dollars gives 50 * 5 / 100 + 1 = 3.5.
// Nothing is clamped, so the upper end holds as long as widest covers the usd passed in.
double ChainsLens::linkWidth(double usd, double widest) { return usd * 5 / std::max(1.0, widest) + 1; }

double ChainsLens::widestLink(const Chain& chain) {
  // Starting at 1 gives a chain without edges a usable divisor and keeps tiny amounts thin: a lone
  // link of half a dollar gets 3.5, not the full 6.
  double widest = 1;
  for (const auto& edge : chain.edges) widest = std::max(widest, edge.usd);
  return widest;
}

double ChainsLens::place(std::size_t index, std::size_t legs, double width) {
  // Three legs across a width of 218 make two steps of 100 and sit at 9, 109 and 209. One or two
  // legs use a single step, which avoids a division by zero for one leg and the unsigned wrap of
  // legs - 1 for none. The largest dot has a radius of 8, so it fits inside the inset of 9.
  const double steps = legs > 2 ? static_cast<double>(legs - 1) : 1.0;
  return static_cast<double>(index) * (width - 18) / steps + 9;
}

TradeFocus ChainsLens::focus(const Chain& chain, const Calendar& calendar) {
  TradeFocus focus;
  // A set of trades that passed the same money along, named by when it started
  focus.title = L10n("Chain from %@", {Fmt::dayTime(chain.start, calendar)});
  focus.trips = std::set<std::string>(chain.trips.begin(), chain.trips.end());
  return focus;
}

ChainsLens::ChainsLens(std::vector<Chain> chains, std::map<std::string, RoundTrip> trips, ShowFocus show,
                       Calendar calendar, QWidget* parent)
    : LensView(parent) {
  const Plan plan = ChainsLens::plan(chains, trips);
  auto* stack = lensStack(this);
  header_ = lensHeader(
      // The chains lens's title
      L10n("Money passed from trade to trade"),
      // The chains shown and their summed result
      Display::inflected("^[%lld chain](inflect: true) of 3 or more trades · %@",
                         {static_cast<long long>(plan.shown.size()), Display::usd(plan.total, true)}),
      // What makes a chain and what its stake is
      L10n("A chain is a sale followed by a buy on the same network within 30 minutes, repeated. Each line tracks "
           "capital rolled from one trade to the next; money brought in from outside is its stake."),
      this);
  stack->addWidget(header_);

  auto* lanes = new QVBoxLayout;
  lanes->setSpacing(6);
  lanes->setContentsMargins(0, 0, 0, 0);
  for (std::size_t n = 0; n < plan.listed(); ++n) {
    const Chain& chain = plan.shown[n];
    std::vector<const RoundTrip*> legs;
    // These pointers lead into trips, the constructor's own map, and are valid until it returns.
    // The widgets below are given values and strings made from them, not the pointers.
    for (const auto& id : chain.trips)
      if (const auto trip = trips.find(id); trip != trips.end()) legs.push_back(&trip->second);
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < chain.trips.size(); ++i) position.emplace(chain.trips[i], i);

    std::vector<ChainLane::Dot> dots;
    for (const auto* leg : legs) {
      // An unscored trade stays muted and is not marked as losing, whatever its figure. The losing
      // flag looks at the plain sign, because without colour the ring is what tells a loss apart.
      const bool scored = leg->isScored();
      const double pnl = leg->realizedPnL();
      dots.push_back({dotDiameter(leg->invested, plan.biggest), scored ? chainTone(pnl) : PaletteColor::muted,
                      scored && pnl < 0});
    }
    std::vector<ChainLane::Link> links;
    // The stroke scale belongs to one chain, unlike plan.biggest, so thickness compares links
    // within a lane and not between lanes.
    const double widest = widestLink(chain);
    for (const auto& edge : chain.edges) {
      const auto from = position.find(edge.from);
      const auto to = position.find(edge.to);
      // An edge naming a trade outside this chain has no end to draw to and is dropped.
      if (from == position.end() || to == position.end()) continue;
      links.push_back({from->second, to->second, linkWidth(edge.usd, widest)});
    }

    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(16);
    auto* left = new QWidget;
    // The fixed width makes the lanes of all rows start at the same x.
    left->setFixedWidth(static_cast<int>(std::lround(zoomed(150))));
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(1);
    leftColumn->addWidget(
        new ThemedLabel(qtext(Fmt::dayTime(chain.start, calendar)), 12.5, QFont::DemiBold, PaletteColor::ink));
    leftColumn->addWidget(new ThemedLabel(
        // The trades of one chain and the money brought in from outside
        qtext(Display::inflected("^[%lld trade](inflect: true) · stake %@",
                                 {static_cast<long long>(chain.trips.size()), Display::usd(chain.stake)})),
        12, QFont::Normal, PaletteColor::muted));
    line->addWidget(left, 0, Qt::AlignVCenter);

    auto* lane = new ChainLane(std::move(dots), std::move(links));
    // The lane is painted and holds no text of its own, so the symbols are supplied as its
    // accessible name.
    lane->setAccessibleName(qtext(joinSymbols(legs, ", ")));
    line->addWidget(lane, 1, Qt::AlignVCenter);

    auto* right = new QWidget;
    // At least its frame; wider where a long amount needs it rather than cut it off.
    right->setMinimumWidth(static_cast<int>(std::lround(zoomed(130))));
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(1);
    auto* result = new ThemedLabel(qtext(Display::usd(chain.pnl, true)), 12.5, QFont::DemiBold, chainTone(chain.pnl));
    result->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rightColumn->addWidget(result);
    // What pools and fees took from one chain
    auto* toll = new ThemedLabel(qtext(L10n("pools and fees %@", {Display::usd(chain.toll)})), 12, QFont::Normal,
                                 PaletteColor::muted);
    toll->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rightColumn->addWidget(toll);
    line->addWidget(right, 0, Qt::AlignVCenter);

    auto* link = new FocusLink(focus(chain, calendar), std::nullopt, show, row);
    // The lane's own help (its trades' symbols) is the innermost and the one the pointer
    // shows; assistive technologies still read the focus's help.
    link->setToolTip(plainToolTip(joinSymbols(legs, " \u2192 ")));
    link->setObjectName(qtext(chain.id));
    lanes->addWidget(link);
    lanes_.push_back(link);
  }
  // The rows were added while lanes had no parent; attaching it here gives them a parent widget,
  // which owns them. The pointers in lanes_ do not own anything.
  stack->addLayout(lanes);
}

ChainLane::ChainLane(std::vector<Dot> dots, std::vector<Link> links, QWidget* parent)
    : QWidget(parent), dots_(std::move(dots)), links_(std::move(links)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(static_cast<int>(std::lround(zoomed(26))));
}

QSize ChainLane::sizeHint() const { return {200, height()}; }
QSize ChainLane::minimumSizeHint() const { return {40, height()}; }

void ChainLane::paintEvent(QPaintEvent*) {
  // Drawn on a transparent layer first, so that a ring can clear its centre down to whatever
  // lies behind the lens instead of painting a guessed background colour over the links.
  const qreal ratio = devicePixelRatioF();
  // The image is sized in device pixels while its ratio keeps the painter in widget coordinates: a
  // 200 by 26 lane at ratio 2 gets 400 by 52 pixels and stays sharp.
  QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  {
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double mid = height() * 0.5;
    const std::size_t legs = dots_.size();
    for (const auto& link : links_) {
      // A flat cap ends the stroke exactly at the dot's centre, where the dot drawn later covers
      // it.
      QPen pen(Theme::color(PaletteColor::muted, 0.45), link.width);
      pen.setCapStyle(Qt::FlatCap);
      painter.setPen(pen);
      painter.drawLine(QPointF(ChainsLens::place(link.from, legs, w), mid),
                       QPointF(ChainsLens::place(link.to, legs, w), mid));
    }
    const bool withoutColor = environmentFlag(this, "qxWithoutColor");
    for (std::size_t i = 0; i < legs; ++i) {
      const auto& dot = dots_[i];
      const double d = dot.diameter;
      const QRectF circle(ChainsLens::place(i, legs, w) - d / 2, mid - d / 2, d, d);
      if (withoutColor && dot.losing) {
        // Clear mode erases wherever the brush covers, so its colour has no effect. This removes
        // the link ends under the dot, which would otherwise show through the ring.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(circle);
        // The normal mode has to return before the outline is drawn, or the ring would erase as
        // well.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::color(dot.color), 2));
        // The pen is 2 wide and centred on its path; moving the path in by 1 keeps the ring's
        // outer edge level with that of a filled dot.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
      } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(dot.color));
        painter.drawEllipse(circle);
      }
    }
  }
  // The layer's painter has ended with the block above, so the image is complete before it is
  // copied to the widget.
  QPainter(this).drawImage(QPointF(0, 0), layer);
}

}  // namespace qx::app
