/*
 * Builds a card that shows the money entering and leaving an account and what it is worth now. The
 * constructor moves the capital data into the card, then adds the sections from top to bottom:
 * totals, reloads, vault, unit value chart, tranche rows, gap notes and footnote. The reload,
 * vault and chart sections appear only when there is data for them. The sums and sentences come
 * from helpers that read only what they are given. Later, the show-all button flips all_ and has
 * fillRows rebuild the rows.
 */
#include "Charts/MoneyCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Charts/CardParts.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/RunsLabel.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

// The flow's kind is tried first, because for three kinds it settles the sentence without the
// source. The other kinds go on to the second switch, where a missing name gives a general wording
// and an unknown source drops through to the closing sentence.
std::string MoneyCard::from(const CashFlow& flow) {
  switch (flow.kind) {
    case CashFlow::Kind::positionIn:
      // Where money came from: a token the trader left out of the history
      if (flow.removed) return L10n("From a token you removed");
      // Where money came from: tokens held before the history starts
      return L10n("Tokens from before your history");
    case CashFlow::Kind::unseenIn:
      // Where money came from: it arrived on a network without a transaction Vornacle read
      return L10n("Not seen: %@", {flow.network.name()});
    case CashFlow::Kind::opening:
      // Where money came from: the wallets' holdings when the history starts
      return L10n("In your wallets when history starts");
    default:
      break;
  }
  switch (flow.source.kind) {
    case CashSource::Case::exchange:
      // Where money came from: an exchange, by name
      if (flow.source.name) return L10n("From %@", {*flow.source.name});
      // Where money came from: an exchange whose name was not kept
      return L10n("From an exchange");
    case CashSource::Case::bridge:
      // Where money came from: a bridge, by name
      if (flow.source.name) return L10n("From %@", {*flow.source.name});
      // Where money came from: a bridge without a name
      return L10n("From a bridge");
    case CashSource::Case::wallet:
      // Where money came from
      return L10n("From a wallet that isn't yours");
    case CashSource::Case::app:
      // Where money came from: a contract or program
      return L10n("From an app");
    case CashSource::Case::returned:
      // Where money came from: an address the trader had sent funds to before
      return L10n("From an address you sent funds to");
    case CashSource::Case::unknown:
      break;
  }
  // Where money came from: no counterparty is known
  return L10n("From an address Vornacle can't find");
}

namespace {

/// The unit value of the account over time, the start at $1 and the money that came in.
class MoneyChart : public QWidget {
 public:
  // capital is kept by reference, so it must stay alive as long as the chart may paint; the card
  // passes its own capital_ member. A theme change asks for a repaint, because the colours are
  // read while painting.
  MoneyChart(const CapitalFlows& capital, bool withoutColor, QWidget* parent)
      : QWidget(parent), capital_(capital), withoutColor_(withoutColor) {
    setObjectName("money-chart");
    setFixedHeight(static_cast<int>(std::lround(zoomed(130))));
    setMinimumWidth(160);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    std::vector<std::pair<Date, double>> line;
    // Points without a finite unit value are left out, so the line joins the neighbours on either
    // side of them directly. With no point left the widget stays blank.
    for (const auto& point : capital_.series)
      if (point.navpu && std::isfinite(*point.navpu)) line.push_back({point.time, *point.navpu});
    if (line.empty()) return;
    // Both bounds start at 1 so that the dashed $1 line falls inside the plot. Values from 1.1 to
    // 1.3 give an axis from 1 to 1.3, not from 1.1.
    double lo = 1, hi = 1;
    Date t0 = line.front().first, t1 = line.front().first;
    for (const auto& [t, v] : line) {
      lo = std::min(lo, v), hi = std::max(hi, v), t0 = std::min(t0, t), t1 = std::max(t1, t);
    }
    // Marks widen the ranges too, since a deposit may lie outside the line's dates or values. The
    // test must stay the same as in the drawing loop below, or a mark could land outside the plot.
    for (const auto& tranche : capital_.tranches) {
      if (!MoneyCard::plotted(tranche) || !std::isfinite(tranche.navpuIn)) continue;
      lo = std::min(lo, tranche.navpuIn), hi = std::max(hi, tranche.navpuIn);
      t0 = std::min(t0, tranche.flow.time), t1 = std::max(t1, tranche.flow.time);
    }
    // A flat range would make y divide by zero. When every value is 1 the axis becomes 1 to 2 and
    // the line runs along the bottom.
    if (hi - lo < 1e-9) hi = lo + 1;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = Theme::ui(10.5);
    painter.setFont(font);
    const double labelWidth = QFontMetricsF(font).horizontalAdvance(qtext(Display::usd(hi))) + 8;
    const QRectF plot(labelWidth, 6, width() - labelWidth - 6, height() - 12);
    // A single moment has no time span to divide by, so it goes in the middle of the plot.
    const auto x = [&](Date t) { return t1 > t0 ? plot.left() + (t - t0) / (t1 - t0) * plot.width() : plot.center().x(); };
    const auto y = [&](double v) { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); };
    // Four marks on the value axis, each with its grid line.
    for (int i = 0; i < 4; ++i) {
      // Dividing by 3 puts the first mark on lo and the last on hi: a range of 0.9 to 1.2 is
      // marked at 0.9, 1.0, 1.1 and 1.2.
      const double v = lo + (hi - lo) * i / 3.0;
      painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
      painter.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
      painter.setPen(Theme::color(PaletteColor::muted));
      painter.drawText(QRectF(0, y(v) - 8, labelWidth - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                       qtext(Display::usd(v)));
    }
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1.5, Qt::DashLine));
    painter.drawLine(QPointF(plot.left(), y(1)), QPointF(plot.right(), y(1)));
    QPainterPath path;
    path.moveTo(x(line.front().first), y(line.front().second));
    for (std::size_t i = 1; i < line.size(); ++i) path.lineTo(x(line[i].first), y(line[i].second));
    painter.setPen(QPen(Theme::color(PaletteColor::chart), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    for (const auto& tranche : capital_.tranches) {
      if (!MoneyCard::plotted(tranche) || !std::isfinite(tranche.navpuIn)) continue;
      const QPointF at(x(tranche.flow.time), y(tranche.navpuIn));
      if (tranche.isReload) {
        painter.setBrush(Theme::color(PaletteColor::loss));
        // The radius is half the square root of 60, about 3.9, against 3 for the 36 of other
        // deposits, so reloads differ in size as well as in colour.
        const double r = std::sqrt(60.0) / 2;
        if (withoutColor_) {
          QPolygonF diamond{{at.x(), at.y() - r}, {at.x() + r, at.y()}, {at.x(), at.y() + r}, {at.x() - r, at.y()}};
          painter.drawPolygon(diamond);
        } else {
          painter.drawEllipse(at, r, r);
        }
      } else {
        painter.setBrush(Theme::color(PaletteColor::muted));
        const double r = std::sqrt(36.0) / 2;
        painter.drawEllipse(at, r, r);
      }
    }
  }

 private:
  const CapitalFlows& capital_;
  bool withoutColor_;
};

/// One legend entry: a round or diamond swatch and its title.
class MoneySwatch : public QWidget {
 public:
  MoneySwatch(PaletteColor tint, bool diamond, QWidget* parent) : QWidget(parent), tint_(tint), diamond_(diamond) {
    const int side = static_cast<int>(std::lround(zoomed(7)));
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(tint_));
    const QRectF box = rect();
    if (diamond_) {
      const QPointF c = box.center();
      const double r = zoomed(5.5) / std::sqrt(2.0);
      painter.drawPolygon(QPolygonF{{c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}});
    } else {
      painter.drawEllipse(box);
    }
  }

 private:
  PaletteColor tint_;
  bool diamond_;
};

QWidget* moneyLegend(const std::string& title, PaletteColor tint, bool diamond, QWidget* parent) {
  auto* entry = new QWidget(parent);
  auto* across = new QHBoxLayout(entry);
  across->setContentsMargins(0, 0, 0, 0);
  across->setSpacing(5);
  across->addWidget(new MoneySwatch(tint, diamond, entry));
  across->addWidget(new ThemedLabel(qtext(title), 12, QFont::Normal, PaletteColor::muted, entry));
  return entry;
}

QWidget* moneyFigure(const std::string& title, double value, QWidget* parent) {
  return cardFigure(qtext(title), qtext(Display::usd(value)), parent, qtext("figure:" + title));
}

ThemedLabel* moneyWrapped(const std::string& text, double size, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, QFont::Normal, tint, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Opening holdings were there when the history began and are not money added, so they are left
// out: an opening of $500, a deposit of $200 and a positionIn of $50 make $250.
double MoneyCard::added(const CapitalFlows& capital) {
  double sum = 0;
  for (const auto& tranche : capital.tranches)
    if (tranche.flow.kind != CashFlow::Kind::opening) sum += tranche.flow.usd;
  return sum;
}

// Goes through the flows, not the tranches, and counts three outgoing kinds; the result is 0 when
// there are none.
double MoneyCard::takenOut(const CapitalFlows& capital) {
  double sum = 0;
  for (const auto& flow : capital.flows) {
    using K = CashFlow::Kind;
    if (flow.kind == K::withdrawal || flow.kind == K::positionOut || flow.kind == K::unseenOut) sum += flow.usd;
  }
  return sum;
}

// The cut comes after the reversal, so it keeps the tranches stored last: if kShown were 5, a list
// of 8 would give the eighth down to the fourth. A list of exactly kShown stays whole.
std::vector<Tranche> MoneyCard::shown(const CapitalFlows& capital, bool all) {
  std::vector<Tranche> out(capital.tranches.rbegin(), capital.tranches.rend());
  if (!all && out.size() > kShown) out.resize(kShown);
  return out;
}

// Decides both the axis ranges and the marks of the chart. Unseen arrivals get no mark, although
// added counts them.
bool MoneyCard::plotted(const Tranche& tranche) {
  return tranche.flow.kind == CashFlow::Kind::deposit || tranche.flow.kind == CashFlow::Kind::positionIn;
}

// Any kind other than unseenIn is worded as money that left. Placeholders are filled in order,
// which is why the network and the amount swap places between the two calls.
std::string MoneyCard::gapNote(const CashFlow& gap) {
  const auto day = Fmt::day(gap.time);
  if (gap.kind == CashFlow::Kind::unseenIn) {
    // Money the balances show arriving without a transaction the system read
    return L10n("On %@, your %@ wallets used %@ that Vornacle didn't see come in.",
                {day, gap.network.name(), Display::usd(gap.usd)});
  }
  // Money the balances show leaving without a transaction the system read
  return L10n("After %@, %@ left your %@ wallets in a transaction Vornacle didn't catch.",
              {day, Display::usd(gap.usd), gap.network.name()});
}

// The sentence on unpriced tokens starts at one dollar: 0.99 adds nothing, 1 adds it. The sentence
// on what is left out closes the text either way.
std::string MoneyCard::footnote(const CapitalFlows& capital) {
  std::string names;
  for (const auto& network : capital.covered) names += (names.empty() ? "" : ", ") + network.name();
  // The money card's coverage note: the networks it reads and how it counts units
  std::string text = L10n(
      "Networks: %@. Vornacle divides your account into units. Funds you add are priced at the unit value at the "
      "time.",
      {names});
  if (capital.unpricedNow >= 1) {
    // The part of today's value held in tokens without a current price
    text += " " + L10n("%@ of today's value is in tokens with no price right now. Vornacle uses your last trade price.",
                       {Display::usd(capital.unpricedNow)});
  }
  // What the money card leaves out
  text += " " + L10n("Hyperliquid, imported exchange accounts and funds in open orders aren't included.");
  return text;
}

// The front of over is taken as the latest day, so the list must run from newest to oldest. An
// empty list gives none, and the card then adds no line. Three entries are counted as 3 days, but
// only the first one's date and amount are named.
std::optional<std::string> MoneyCard::overrun(const AllowanceVault::TopUps& ups, const Calendar& calendar) {
  if (ups.over.empty()) return std::nullopt;
  const auto& last = ups.over.front();
  // The count of days over the vault's limit, then the latest of them and what it drew
  return Inflection::inflected("^[%lld day](inflect: true) went over the limit. Last: %@, %@.",
                               {static_cast<long long>(ups.over.size()), Fmt::day(last.day, calendar),
                                Display::usd(last.usd)});
}

std::string MoneyCard::vaultToday(const VaultFigures& vault) {
  if (!vault.limit) return L10n("Your vault sent %@ today.", {Display::usd(vault.ups.today)});
  // What the vault sent today, then its daily limit
  return L10n("Your vault sent %@ today. Daily limit is %@.", {Display::usd(vault.ups.today), Display::usd(*vault.limit)});
}

MoneyCard::MoneyCard(CapitalFlows capital, QWidget* parent) : MoneyCard(std::move(capital), std::nullopt, parent) {}

// The parameter capital has been moved from once the body starts, so everything below must read
// capital_. The order of the addWidget calls on body is the order of the sections on screen. vault
// is only read here and not kept.
MoneyCard::MoneyCard(CapitalFlows capital, std::optional<VaultFigures> vault, QWidget* parent)
    : QWidget(parent), capital_(std::move(capital)) {
  setObjectName("money-card");
  // Read once and passed to both the chart and its legend, so that a reload's mark and its key
  // have the same shape.
  const bool withoutColor = environmentFlag(parentWidget(), "qxWithoutColor");
  // The money card's title and caption
  const auto [panel, body] = cardFrame(this, L10n("Money in and out"), L10n("From your wallets' transactions"));

  auto* figures = new QWidget(panel);
  auto* flow = new FlowLayout(figures, 28);
  flow->addWidget(moneyFigure(L10n("Money in"), added(capital_), figures));
  flow->addWidget(moneyFigure(L10n("Money out"), takenOut(capital_), figures));
  flow->addWidget(moneyFigure(L10n("Value today"), capital_.navNow, figures));
  body->addWidget(figures);

  if (capital_.reload && !capital_.reload->reloads.empty()) {
    const auto& finding = *capital_.reload;
    reload_ = new QWidget(panel);
    auto* column = new QVBoxLayout(reload_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The sentence is filled in two passes: L10n puts in the duration and hands back "%@" for the
    // two amounts, which RunsLabel::filled then replaces with styled runs. The worth takes the
    // loss colour only when it is below the sum added: $300 now worth $240 is coloured, $300 still
    // worth $300 stays in ink.
    const double in = finding.reloadIn(), now = finding.reloadNow();
    // The reload paragraph: money added shortly after a losing day and its worth today
    auto* first = new RunsLabel(
        RunsLabel::filled(L10n("You added %@ within %@ of a bad day. Worth %@ today.", {"%@", Fmt::duration(finding.window), "%@"}),
                          {{Display::usd(in), std::nullopt, true},
                           {Display::usd(now), in > now ? PaletteColor::loss : PaletteColor::ink, true}}),
        15, QFont::Normal, PaletteColor::ink, reload_);
    first->setWordWrap(true);
    column->addWidget(first);
    if (!finding.calm.empty()) {
      // Money added at other times, beside the reloads
      column->addWidget(moneyWrapped(L10n("Money added at other times: %@. Worth %@ today.",
                                          {Display::usd(finding.calmIn()), Display::usd(finding.calmNow())}),
                                     13, PaletteColor::body, reload_));
    }
    if (!finding.spec) {
      column->addWidget(moneyWrapped(L10n("This difference could be noise. Vornacle needs more deposits to spot a rule."),
                                     12, PaletteColor::muted, reload_));
    }
    body->addWidget(reload_);
  }

  // A vault without a single recorded day shows nothing, not even its limit.
  if (vault && !vault->ups.days.empty()) {
    vault_ = new QWidget(panel);
    vault_->setObjectName("vault");
    auto* column = new QVBoxLayout(vault_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(moneyWrapped(vaultToday(*vault), 13, PaletteColor::ink, vault_));
    if (const auto over = overrun(vault->ups, Calendar::current())) {
      column->addWidget(moneyWrapped(*over, 13, PaletteColor::lossInk, vault_));
    }
    body->addWidget(vault_);
  }

  const bool anyUnit = std::any_of(capital_.series.begin(), capital_.series.end(),
                                   [](const NAVPoint& point) { return point.navpu.has_value(); });
  if (anyUnit) {
    chart_ = new QWidget(panel);
    auto* column = new QVBoxLayout(chart_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new ThemedLabel(qtext(L10n("Value of $1 added at the start")), 12, QFont::Normal,
                                      PaletteColor::muted, chart_));
    auto* plot = new MoneyChart(capital_, withoutColor, chart_);
    plot->setAccessibleName(qtext(L10n("Value of $1 added at the start: %@ today.",
                                       {Display::usd(capital_.navpuNow.value_or(0))})));
    column->addWidget(plot);
    auto* legend = new QWidget(chart_);
    auto* across = new QHBoxLayout(legend);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(16);
    across->addWidget(moneyLegend(L10n("Money in"), PaletteColor::muted, false, legend));
    across->addWidget(moneyLegend(L10n("Deposits shortly after a red day"), PaletteColor::loss, withoutColor, legend));
    across->addStretch(1);
    column->addWidget(legend);
    body->addWidget(chart_);
  }

  // rowsBox_ holds nothing but the rows, so fillRows can empty and refill it without disturbing
  // the sections around it. Its layout must be set before fillRows runs.
  rowsBox_ = new QWidget(panel);
  auto* rowsColumn = new QVBoxLayout(rowsBox_);
  rowsColumn->setContentsMargins(0, 0, 0, 0);
  rowsColumn->setSpacing(0);
  body->addWidget(rowsBox_);
  fillRows();

  // The button is made only when rows are held back; with kShown tranches or fewer the list is
  // already complete.
  if (capital_.tranches.size() > kShown) {
    showAll_ = new AppButton(
        qtext(L10n("Show all %lld", {static_cast<long long>(capital_.tranches.size())})), ButtonKind::quiet,
        shifted(ControlSize::small, zoomStep()), panel);
    connect(showAll_, &QAbstractButton::clicked, this, [this] {
      // all_ flips first, since both the new text and fillRows depend on it. The button sits
      // outside rowsBox_, so rebuilding the rows does not delete it in the middle of its own
      // click.
      all_ = !all_;
      showAll_->setText(all_ ? qtext(L10n("Show less"))
                             : qtext(L10n("Show all %lld", {static_cast<long long>(capital_.tranches.size())})));
      showAll_->updateGeometry();
      fillRows();
    });
    body->addWidget(showAll_, 0, Qt::AlignLeft);
  }

  // The sign is held at the top so that it stays beside the first line when the text wraps, and
  // the stretch of 1 gives the text the remaining width.
  for (const auto& gap : capital_.gaps) {
    auto* note = new QWidget(panel);
    note->setObjectName(qtext("gap:" + gap.id()));
    auto* across = new QHBoxLayout(note);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(6);
    across->addWidget(new ThemedLabel(QStringLiteral("⚠"), 12.5, QFont::Normal, PaletteColor::loss, note), 0,
                      Qt::AlignTop);
    across->addWidget(moneyWrapped(gapNote(gap), 12.5, PaletteColor::body, note), 1);
    body->addWidget(note);
  }

  body->addWidget(moneyWrapped(footnote(capital_), 12, PaletteColor::muted, panel));
}

// Rebuilds the rows from capital_ and all_, both at construction and on each click of the button.
// The cast relies on the constructor having given rowsBox_ a QVBoxLayout.
void MoneyCard::fillRows() {
  auto* column = static_cast<QVBoxLayout*>(rowsBox_->layout());
  // Deleting a layout item does not delete its widget, so both are deleted here. takeAt gives null
  // once the layout is empty, which ends the loop.
  while (auto* item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The old pointers in rows_ name deleted widgets by now, so they are dropped before new rows are
  // added.
  rows_.clear();
  for (const auto& tranche : shown(capital_, all_)) {
    auto* row = new QWidget(rowsBox_);
    row->setObjectName(qtext("tranche:" + tranche.id()));
    auto* wrap = new QVBoxLayout(row);
    wrap->setContentsMargins(0, 0, 0, 0);
    wrap->setSpacing(0);
    wrap->addWidget(new HairlineRule(Qt::Horizontal, row));
    auto* line = new QWidget(row);
    auto* across = new QHBoxLayout(line);
    across->setContentsMargins(0, 8, 0, 8);
    across->setSpacing(10);
    auto* day = new ThemedLabel(qtext(Fmt::day(tranche.flow.time)), 12.5, QFont::Normal, PaletteColor::muted, line);
    // Each row has a layout of its own, so fixed widths for the day and the amount are what line
    // the columns up from row to row.
    day->setFixedWidth(static_cast<int>(std::lround(zoomed(52))));
    across->addWidget(day);
    auto* amount = new ThemedLabel(qtext(Display::usd(tranche.flow.usd)), 13.5, QFont::DemiBold, PaletteColor::ink, line);
    amount->setFixedWidth(static_cast<int>(std::lround(zoomed(80))));
    across->addWidget(amount);
    // Where the money came from wraps in a narrow card (a large text size) rather than end in
    // an ellipsis that leaves the trader guessing; the reload tag stands under it, so that the
    // two never squeeze each other.
    auto* sourceColumn = new QVBoxLayout;
    sourceColumn->setContentsMargins(0, 0, 0, 0);
    sourceColumn->setSpacing(4);
    auto* source = new ThemedLabel(qtext(from(tranche.flow)), 12.5, QFont::Normal, PaletteColor::body, line);
    // The text may carry the name of an exchange or bridge; as plain text, any markup in it is
    // shown as written.
    source->setTextFormat(Qt::PlainText);
    source->setWordWrap(true);
    source->setObjectName(QStringLiteral("from"));
    sourceColumn->addWidget(source);
    if (tranche.isReload) {
      // A deposit made shortly after a losing day
      sourceColumn->addWidget(new Tag(qtext(L10n("After a bad day")), PaletteColor::lossInk, PaletteColor::lossSoft, line),
                              0, Qt::AlignLeft);
    }
    across->addLayout(sourceColumn, 1);
    across->addSpacing(8);
    // The loss colour marks an amount worth less now than when it came in: $200 now at $150 takes
    // it, $200 still at $200 does not.
    auto* today = new ThemedLabel(qtext(L10n("today %@", {Display::usd(tranche.valueNow)})), 12.5, QFont::Normal,
                                  tranche.flow.usd > tranche.valueNow ? PaletteColor::loss : PaletteColor::body, line);
    today->setObjectName("today");
    across->addWidget(today);
    // The row keeps its texts on their first line when the source takes two.
    for (int at = 0; at < across->count(); ++at) across->itemAt(at)->setAlignment(Qt::AlignTop);
    wrap->addWidget(line);
    column->addWidget(row);
    rows_.push_back(row);
  }
}

}  // namespace qx::app
