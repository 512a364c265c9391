/*
 * Turns one rule's standing into a clickable row with a mark, a name, an optional setting, dots or
 * a short text, and sometimes a limit bar. The work has two stages: look() reduces the standing,
 * the time, the settled flag and the position ids to plain drawing values, then the constructor
 * builds widgets from that result. The small painting classes decide nothing about rules; they
 * draw from their own copies of those values. After construction, resizing is what moves things:
 * each resize calls placeSetting(), which shifts the setting label between the top line and a line
 * below it. A click runs the callback given to the constructor.
 */
#include "Positions/MenuRuleRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Standings/Session.h"
#include "Theme/Display.h"
#include "Theme/Marks.h"
#include "Theme/NetworkMark.h"
#include "Theme/Overall.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

using Kind = RuleSpec::Case;
// The typographic minus, not a hyphen; the daily stop's short text in look() starts with the same
// character.
constexpr std::string_view kMenuRowMinus = "\u2212";

/// The mark at the head of a row: the state's symbol, or a ring of what is used or left.
class MenuRuleMark : public QWidget {
 public:
  MenuRuleMark(const MenuRuleRow::Look& look, QWidget* parent) : QWidget(parent), look_(look) {
    TextFit::paintsOwnText(this);
    const int side = static_cast<int>(std::ceil(zoomed(18)));
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (look_.ring) {
      // The pen is 2.5 wide and centred on its path, so the extra 1.25 keeps the whole stroke
      // inside a margin of 2. In an 18 pixel box the path is 11.5 across.
      const QRectF circle = box.adjusted(2 + 1.25, 2 + 1.25, -2 - 1.25, -2 - 1.25);
      painter.setPen(QPen(Theme::color(PaletteColor::well), 2.5));
      painter.drawEllipse(circle);
      QPen arc(Theme::color(PaletteColor::ink), 2.5);
      arc.setCapStyle(Qt::RoundCap);
      painter.setPen(arc);
      // From the top, clockwise: Qt counts sixteenths of a degree, anticlockwise from three.
      const double share = std::clamp(*look_.ring, 0.0, 1.0);
      // A full share is drawn as a closed ellipse, and a zero share draws nothing because a round
      // cap would still leave a spot. A share of 0.25 starts at 1440 (the top) and spans -1440,
      // ending at three o'clock.
      if (share >= 1) painter.drawEllipse(circle);
      else if (share > 0) painter.drawArc(circle, 90 * 16, static_cast<int>(-share * 360 * 16));
      // A ring takes the place of the symbol, even in a dotted row.
      return;
    }
    // In a dotted row the dots tell the state, so the head shows an accent pin whatever symbol
    // look() chose.
    const PaletteColor tint = look_.dotted ? PaletteColor::accent : look_.tint;
    const std::string symbol = look_.dotted ? "pin" : look_.symbol;
    painter.setFont(Theme::ui(13, QFont::DemiBold));
    painter.setPen(Theme::color(tint));
    TextFit::draw(painter, box, Qt::AlignCenter, symbolGlyph(symbol).value_or(QString()), "MenuRuleRow mark",
                  TextFit::Measure::ink);
  }

 private:
  // Held by value: the row's own members are destroyed before its child widgets are, so a
  // reference to the row's look would outlive its target.
  MenuRuleRow::Look look_;
};

/// The position dots: filled for a position past the line, an outline for the others.
class MenuRuleDots : public QWidget {
 public:
  MenuRuleDots(const MenuRuleRow::Look& look, QWidget* parent) : QWidget(parent), look_(look) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const double dot = zoomed(7);
    const double count = static_cast<double>(look_.dots.size());
    // There is one gap fewer than there are dots, and the maximum keeps an empty list at width 0
    // instead of -3. Four dots of 7 need 28 + 9 = 37. paintEvent() steps by the same 7 and 3, so
    // the numbers must change together.
    return {static_cast<int>(std::ceil(count * dot + std::max(0.0, count - 1) * 3)), static_cast<int>(std::ceil(dot))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double dot = zoomed(7);
    const double top = (height() - dot) / 2;
    double left = 0;
    for (const bool past : look_.dots) {
      const QRectF circle(left, top, dot, dot);
      if (past) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(look_.pastDot));
        painter.drawEllipse(circle);
      } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::color(PaletteColor::muted, 0.6), 1.2));
        // Inset by half the pen's width, so an outlined dot has the same outer size as a filled
        // one.
        painter.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
      }
      left += dot + 3;
    }
  }

 private:
  MenuRuleRow::Look look_;
};

/// The limit bar: a well capsule and, over it from the leading edge, the used share.
class MenuRuleBar : public QWidget {
 public:
  MenuRuleBar(double share, PaletteColor colour, QWidget* parent) : QWidget(parent), share_(share), colour_(colour) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(std::ceil(zoomed(4))));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The share is expected within 0 to 1; look() caps it before it gets here.
    paintCapsuleBar(painter, QRectF(rect()), Theme::color(PaletteColor::well), width() * share_, Theme::color(colour_));
  }

 private:
  double share_;
  PaletteColor colour_;
};

ThemedLabel* menuRowText(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint, parent);
  // Without this a label guesses its format, and text that resembles markup would be rendered as
  // such.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

double MenuRuleRow::waitSeconds(Date until, Date now) {
  // The same rounding as the tray item's own wait: a passed end reads zero.
  return Overall::waitLeft(until, now);
}

// Works from its arguments alone and touches no widget. `positions` holds the ids of the positions
// the rule watches, in display order, and `settled` mutes a rule that is past its line. The dotted
// flag is set first because the status text and the dots further down depend on it.
MenuRuleRow::Look MenuRuleRow::look(const Standing& standing, Date now, bool settled,
                                    const std::vector<std::string>& positions) {
  Look look;
  const Standing::State& state = standing.state;
  const Kind kind = standing.rule.spec.kind();
  const bool acting = std::holds_alternative<Standing::Act>(state);
  const bool clear = std::holds_alternative<Standing::Clear>(state);
  // Dots need 1 to 10 positions and a state of acting or clear. With 0 or 11 positions, or in any
  // other state, the row falls back to its short text.
  look.dotted = !positions.empty() && positions.size() <= 10 && (acting || clear);

  // The symbol of the state.
  const auto glyph = [&look](std::string symbol, PaletteColor tint) {
    look.symbol = std::move(symbol);
    look.tint = tint;
  };
  if (std::holds_alternative<Standing::Wait>(state)) glyph("timer", PaletteColor::muted);
  else if (std::holds_alternative<Standing::Stop>(state)) glyph("hand.raised.fill", PaletteColor::loss);
  else if (clear) glyph("checkmark.circle", PaletteColor::gain);
  else if (std::holds_alternative<Standing::Caution>(state)) glyph("exclamationmark.triangle", PaletteColor::ink);
  else if (acting && settled) glyph("exclamationmark.triangle", PaletteColor::muted);
  else if (acting) glyph("exclamationmark.triangle.fill", PaletteColor::loss);
  else glyph("pin", PaletteColor::accent);

  // The ring of a rule that counts time or size down: what is used for a session length, what
  // is left for the others.
  if (standing.gauge && (kind == Kind::cooldown || kind == Kind::sizeAfterLoss || kind == Kind::sessionLength)) {
    const Gauge& gauge = *standing.gauge;
    // With 3 of 4 used, a session length gives 0.75 and the other two kinds give 0.25. A limit of
    // zero or less avoids the division: an empty ring for the session, a full one for the others.
    if (kind == Kind::sessionLength) look.ring = gauge.limit > 0 ? std::min(1.0, gauge.value / gauge.limit) : 0.0;
    else look.ring = gauge.limit > 0 ? std::max(0.0, 1 - gauge.value / gauge.limit) : 1.0;
  }

  look.setting = standing.rule.spec.setting();
  // The sign is added only to a setting that has text, so an empty one stays empty and gets no
  // label.
  if (!look.setting.empty() && kind == Kind::takeProfit) look.setting = "+" + look.setting;
  if (!look.setting.empty() && kind == Kind::priceStop) look.setting = std::string(kMenuRowMinus) + look.setting;

  const std::optional<Gauge>& gauge = standing.gauge;
  // Amounts are shown only while the rule is clear and its gauge is above zero; at exactly zero
  // the row reads as within its limits. A gauge of 50 against a limit of 200 leaves 150 in the
  // status sentence.
  const bool lost = clear && kind == Kind::dailyStop && gauge && gauge->value > 0;
  const bool won = clear && kind == Kind::profitLock && gauge && gauge->value > 0;
  const auto trips = static_cast<long long>(standing.trips.size());
  if (const auto* wait = std::get_if<Standing::Wait>(&state)) {
    const std::string duration = Fmt::duration(waitSeconds(wait->until, now));
    // Time left on a wait
    look.shortText = L10n("%@ left", {duration});
    look.status = L10n("%@ remaining", {duration});
  } else if (std::holds_alternative<Standing::Stop>(state)) {
    // A rule that stops trading for now
    look.shortText = L10n("Stopped");
    look.urgent = true;
    look.status = standing.line;
  } else if (lost) {
    // Today's loss against the daily stop
    look.shortText = L10n("\u2212%@ of %@", {Fmt::usd(gauge->value), Fmt::usd(gauge->limit)});
    look.status = L10n("Down %@ today, %@ from your stop", {Fmt::usd(gauge->value), Fmt::usd(gauge->limit - gauge->value)});
  } else if (won) {
    // Today's profit against the profit lock
    look.shortText = L10n("+%@ of %@", {Fmt::usd(gauge->value), Fmt::usd(gauge->limit)});
    look.status =
        L10n("Up %@ today, %@ until the profit lock", {Fmt::usd(gauge->value), Fmt::usd(gauge->limit - gauge->value)});
  } else if (clear) {
    look.shortText = L10n("In your limits");
    look.status = Standings::watchesPositions(standing.rule.spec) ? L10n("No open position over the limit") : standing.line;
  } else if (std::holds_alternative<Standing::Caution>(state)) {
    // A rule that limits trades now
    look.shortText = L10n("Caution");
    look.status = standing.line;
  } else if (acting) {
    if (settled) {
      // A rule past its line, with a note to keep each position
      look.shortText = L10n("Note written");
    } else {
      // How many open positions are past a rule's line
      look.shortText = L10n("%lld past the limit", {trips});
      // Urgent makes the short text bold and loss coloured; a settled rule skips it.
      look.urgent = true;
    }
    const auto watched = static_cast<long long>(positions.size());
    // The dotted form names the total as well, such as 2 of 5 positions. Without dots only the
    // positions past the limit are counted.
    if (look.dotted) {
      look.status = settled ? Display::inflected("%lld of ^[%lld position](inflect: true) past the limit · note added",
                                                 {trips, watched})
                            : Display::inflected("%lld of ^[%lld position](inflect: true) past the limit", {trips, watched});
    } else {
      look.status = settled ? Display::inflected("^[%lld position](inflect: true) past the limit · note added", {trips})
                            : Display::inflected("^[%lld position](inflect: true) past the limit", {trips});
    }
  } else {
    look.status = standing.line;
  }

  // The limit bar, for limits counted in dollars or trades once something counts.
  if (gauge && gauge->value > 0 && (gauge->unit == Gauge::Unit::usd || gauge->unit == Gauge::Unit::trades)) {
    // A value of 50 against 200 fills 0.25, and 250 against 200 stops at 1. A limit of zero or
    // less leaves the well empty.
    look.bar = gauge->limit > 0 ? std::min(1.0, gauge->value / gauge->limit) : 0.0;
    look.barColor = kind == Kind::dailyStop ? PaletteColor::loss
                    : kind == Kind::profitLock ? PaletteColor::gain
                                               : PaletteColor::chart;
  }

  if (look.dotted) {
    std::set<std::string> past;
    for (const auto& trip : standing.trips) past.insert(trip.id());
    // Two passes put the positions past the line first and keep the given order within each group.
    // For a, b, c, d with a trip on c, the dots are one filled and then three outlined. Each entry
    // of `positions` yields one dot.
    for (const auto& id : positions)
      if (past.contains(id)) look.dots.push_back(true);
    for (const auto& id : positions)
      if (!past.contains(id)) look.dots.push_back(false);
    look.pastDot = settled ? PaletteColor::muted : PaletteColor::loss;
  }
  return look;
}

MenuRuleRow::MenuRuleRow(const Standing& standing, Date now, bool settled, std::vector<std::string> positions,
                         std::function<void()> open, QWidget* parent)
    : BareButton(new QWidget, parent), look_(look(standing, now, settled, positions)) {
  // The row spans the panel's column; a bare button keeps its own width otherwise.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The base class was handed this widget and has made it a direct child, so it is looked up here.
  // The lookup takes the first direct child, so it must come before another is added to the row;
  // the widgets below are parented to the content instead.
  QWidget* content = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  content_ = content;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 1, 0, 1);
  column->setSpacing(3);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top_ = top;
  top->addWidget(new MenuRuleMark(look_, content), 0, Qt::AlignVCenter);
  auto* name = new ElidingLabel(qtext(standing.rule.name), 13, QFont::DemiBold, PaletteColor::ink, content);
  top->addWidget(name, 0, Qt::AlignVCenter);
  if (standing.rule.network) top->addWidget(new NetworkMark(*standing.rule.network, 15, content), 0, Qt::AlignVCenter);
  if (!look_.setting.empty()) {
    setting_ = menuRowText(look_.setting, 12, QFont::Normal, PaletteColor::muted, content);
    setting_->setObjectName(QStringLiteral("setting"));
    // The index is taken before the label goes in: 2 after the mark and the name, or 3 with a
    // network mark. placeSetting() uses it to put the label back in the same spot.
    settingAt_ = top->count();
    top->addWidget(setting_, 0, Qt::AlignVCenter);
  }
  // The stretch pushes the dots or the short text to the trailing edge; the fixed spacing keeps a
  // gap when the stretch shrinks to nothing.
  top->addStretch(1);
  top->addSpacing(6);
  if (look_.dotted) {
    top->addWidget(new MenuRuleDots(look_, content), 0, Qt::AlignVCenter);
  } else if (!look_.shortText.empty()) {
    auto* label = menuRowText(look_.shortText, 12, look_.urgent ? QFont::DemiBold : QFont::Normal,
                              look_.urgent ? PaletteColor::lossInk : PaletteColor::muted, content);
    label->setObjectName(QStringLiteral("short"));
    // A fixed width stops the layout from squeezing the short text when the row is narrow.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    top->addWidget(label, 0, Qt::AlignVCenter);
  }
  column->addLayout(top);
  // The setting's own line under the name, empty while the top line holds it.
  auto* below = new QHBoxLayout;
  // 26 is the mark's 18 plus the top line's spacing of 8, so the setting starts under the name.
  // The bar uses the same indent.
  below->setContentsMargins(26, 0, 0, 0);
  below_ = below;
  column->addLayout(below);
  if (look_.bar) {
    auto* indent = new QHBoxLayout;
    indent->setContentsMargins(26, 0, 0, 0);
    indent->addWidget(new MenuRuleBar(*look_.bar, look_.barColor, content));
    column->addLayout(indent);
  }
  content->setMinimumHeight(static_cast<int>(std::ceil(zoomed(32))));

  const QString status = qtext(Display::prose(look_.status));
  // The status sentence is not drawn in the row itself; the tooltip and the accessible description
  // carry it.
  setToolTip(plainToolTip(Display::prose(look_.status)));
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(qtext(standing.rule.name));
  setAccessibleDescription(status);
  setWhatsThis(qtext(L10n("Opens the rule in the window")));
  // The callback moves into the connection and lives as long as the row. An empty one is checked
  // for, since calling it would throw.
  connect(this, &QAbstractButton::clicked, this, [open = std::move(open)] {
    if (open) open();
  });
}

void MenuRuleRow::resizeEvent(QResizeEvent* event) {
  BareButton::resizeEvent(event);
  placeSetting();
}

void MenuRuleRow::placeSetting() {
  // A rule without a setting has no label to place.
  if (!setting_ || !content_) return;
  // The top line's width with the setting in it, wherever the setting stands now.
  const int needed = top_->sizeHint().width() + (settingBelow_ ? top_->spacing() + setting_->sizeHint().width() : 0);
  // The comparison gives the same answer from either placement, which stops the label flipping
  // back and forth. With 210 for the rest, a spacing of 8 and a setting of 50, 268 is needed both
  // ways: a content width of 260 sends it below, and 268 keeps it on top.
  const bool below = needed > content_->width();
  // The geometry updates below can cause another resize and so another call; an unchanged
  // placement ends the cycle here.
  if (below == settingBelow_) return;
  settingBelow_ = below;
  if (below) {
    // Removing it from the layout only detaches it; the label remains a child of the content and
    // is not deleted.
    top_->removeWidget(setting_);
    below_->addWidget(setting_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  } else {
    below_->removeWidget(setting_);
    top_->insertWidget(settingAt_, setting_, 0, Qt::AlignVCenter);
  }
  // The row's height follows the line it gained or lost.
  content_->updateGeometry();
  // The row's vertical policy is fixed, so its height follows its size hint and the parent layout
  // must be told to ask for it again.
  updateGeometry();
}

}  // namespace qx::app
