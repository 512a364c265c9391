#include "Harness/ComponentGallery.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "Charts/GapFigures.h"
#include "Theme/Components.h"
#include "Theme/ComparisonBars.h"
#include "Theme/DetailList.h"
#include "Theme/LimitTrack.h"
#include "Theme/NetworkMark.h"
#include "Theme/RangeBar.h"
#include "Theme/StepIndicator.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {

namespace {

int zoomedWidth(double width) { return static_cast<int>(std::lround(zoomed(width))); }

/// `view` held at a zoomed width; its height stays its own.
QWidget* wide(QWidget* view, double width) {
  view->setFixedWidth(zoomedWidth(width));
  return view;
}

/// A row of `views` at their own sizes from the leading edge, as the gallery's rows lay them.
QHBoxLayout* row(QBoxLayout* into, int spacing, Qt::Alignment alignment, const std::vector<QWidget*>& views) {
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(spacing);
  for (QWidget* view : views) line->addWidget(view, 0, alignment);
  line->addStretch(1);
  into->addLayout(line);
  return line;
}

/// A column of `views`, each at its own width unless it sets one.
QWidget* column(int spacing, Qt::Alignment alignment, const std::vector<QWidget*>& views) {
  auto* holder = new QWidget;
  auto* lines = new QVBoxLayout(holder);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(spacing);
  for (QWidget* view : views) lines->addWidget(view, 0, alignment);
  return holder;
}

/// The buttons that take the small control size shifted by the zoom step grow and shrink with
/// the text, as those of the pages do.
ControlSize smallShifted() { return shifted(ControlSize::small, zoomStep()); }

/// A button's title after the glyph of its symbol, as the platform's labelled buttons show it.
QString labelled(std::string_view symbol, const QString& title) {
  const auto glyph = symbolGlyph(symbol);
  return glyph ? *glyph + QStringLiteral("\u2002") + title : title;
}

}  // namespace

ComponentGallery::ComponentGallery(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Theme::color(PaletteColor::ground));
  setPalette(palette);
  setFixedWidth(zoomedWidth(1200));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(24, 24, 24, 24);
  rows->setSpacing(18);

  // Buttons in each look and size, then the key marks.
  auto* start = new AppButton(QStringLiteral("Start"), ButtonKind::ink);
  start->setEnabled(false);
  row(rows, 8, Qt::AlignVCenter,
      {new AppButton(QStringLiteral("Decide"), ButtonKind::ink),
       new AppButton(QStringLiteral("Decide"), ButtonKind::ink, smallShifted()), start,
       new AppButton(labelled("pin.fill", QStringLiteral("Follow")), ButtonKind::rule, smallShifted()),
       new AppButton(labelled("line.3.horizontal.decrease", QStringLiteral("Filter")), ButtonKind::edged),
       new AppButton(QStringLiteral("See Trades"), ButtonKind::edged, smallShifted()),
       new AppButton(QStringLiteral("Not today"), ButtonKind::quiet),
       new IconButton(symbolGlyph("ellipsis").value_or(QString()), QStringLiteral("More"), 28, 14),
       new CloseButton(QStringLiteral("Close")),
       // The command bar's key on this desktop.
       new Keycap(QStringLiteral("Ctrl+K")), new Keycap(QStringLiteral("esc"))});

  // The two tab looks and the pills in each tone.
  scopeTabs_ = new SegmentedTabs(QStringLiteral("Trades"),
                                 {{"closed", "Closed trades", "124", std::nullopt},
                                  {"open", "Open positions", "5", "decision necessary"}},
                                 scope_, SegmentedTabs::Look::capsule, PaletteColor::well);
  chartTabs_ = new SegmentedTabs(QStringLiteral("Charts"),
                                 {{"replay", "Replay", std::nullopt, std::nullopt},
                                  {"days", "Days", std::nullopt, std::nullopt},
                                  {"habits", "Habits", std::nullopt, std::nullopt}},
                                 tab_, SegmentedTabs::Look::rounded, PaletteColor::well);
  connect(scopeTabs_, &SegmentedTabs::selectionChanged, this, [this](const std::string& value) { scope_ = value; });
  connect(chartTabs_, &SegmentedTabs::selectionChanged, this, [this](const std::string& value) { tab_ = value; });
  row(rows, 12, Qt::AlignVCenter,
      {scopeTabs_, chartTabs_,
       new StatusPill(std::string("exclamationmark.triangle.fill"), QStringLiteral("1 decision"), CardTone::loss, 28),
       new StatusPill(std::string("checkmark.circle"), QStringLiteral("You can trade"), CardTone::gain, 28),
       new StatusPill(std::string("timer"), QStringLiteral("Wait 12m"), CardTone::neutral, 28),
       new StatusPill(std::nullopt, QStringLiteral("Free \u00B7 2 of 7"), CardTone::neutral, 20)});

  // Trust, limits, a range and a comparison.
  auto* meters = new QWidget;
  auto* meterRow = new QHBoxLayout(meters);
  meterRow->setContentsMargins(0, 0, 0, 0);
  meterRow->setSpacing(6);
  for (const auto& [grade, big] : {std::pair{Trust::Grade::solid, false}, std::pair{Trust::Grade::shaky, false},
                                   std::pair{Trust::Grade::luck, false}, std::pair{Trust::Grade::solid, true}}) {
    meterRow->addWidget(new TrustMeter(grade, big), 0, Qt::AlignVCenter);
  }
  meterRow->addStretch(1);
  const GaugeRange range{-0.8, 0.25};
  const std::vector<PositionGauge::Line> stop = {{-0.15, "your stop \u221215%", true}};
  row(rows, 28, Qt::AlignTop,
      {column(10, Qt::AlignLeft, {meters, new SectionLabel(QStringLiteral("Rules you follow"))}),
       column(18, Qt::AlignHCenter,
              {wide(new LimitTrack(-0.72, stop, range, true), 280), wide(new LimitTrack(0.14, stop, range, false), 160)}),
       wide(new RangeBar(3'897, 2'390, 5'443, "range of the change"), 280),
       wide(new ComparisonBars({{"From Comet Picks Club", "47 trades \u00B7 3 won", -3'897},
                                {"From other sources", "77 trades \u00B7 47 won", 1'415}},
                               PaletteColor::well),
            300)});

  // A read's steps and a trade's details.
  row(rows, 28, Qt::AlignTop,
      {wide(new StepIndicator({{"Last 7 days", "about 1 min"}, {"Last 30 days", "then"}, {"All history", "then"}}, 1,
                              std::nullopt),
            460),
       wide(new DetailList({{"Opened", "Dec 5, 2:10 PM", std::nullopt, PaletteColor::ink},
                            {"In \u2192 out", "$374 \u2192 $336", std::nullopt, PaletteColor::ink},
                            {"Week before", "\u22128.1%", std::nullopt, PaletteColor::loss}}),
            280)});

  // The gap between trading and the rules, splits, networks, badges and outcomes.
  const GapBar::Labels captions{"As you traded", "With your rules"};
  auto* marks = new QWidget;
  auto* markRow = new QHBoxLayout(marks);
  markRow->setContentsMargins(0, 0, 0, 0);
  markRow->setSpacing(6);
  for (const auto& [network, size] : {std::pair{Network::solana(), 15.0}, std::pair{Network::base(), 15.0},
                                      std::pair{Network::bsc(), 15.0}, std::pair{Network::solana(), 18.0}}) {
    markRow->addWidget(new NetworkMark(network, size), 0, Qt::AlignVCenter);
  }
  for (const long long count : {1LL, 12LL}) markRow->addWidget(new AttentionBadge(count), 0, Qt::AlignVCenter);
  markRow->addStretch(1);
  std::vector<QWidget*> outcomes;
  for (const auto change : {Replay::Change::notBought, Replay::Change::soldSooner, Replay::Change::fewerBuys,
                            Replay::Change::smaller, Replay::Change::none}) {
    outcomes.push_back(new OutcomeLabel(change));
  }
  // Gaps of 20: at the largest text size the outcomes' column needs the room of wider ones.
  row(rows, 20, Qt::AlignTop,
      {wide(new GapBar(-2'482, 1'652, captions, true), 340), wide(new GapBar(-38.19, -9.55, captions, false), 290),
       wide(new GapBar(-2'482, 1'652, std::nullopt, false), 200),
       column(10, Qt::AlignLeft,
              {wide(new SplitBar(729, 259, PaletteColor::chart, PaletteColor::loss, 6), 200),
               wide(new SplitBar(22, 9, PaletteColor::accent, PaletteColor::loss, 6), 120), marks,
               column(4, Qt::AlignLeft, outcomes)})});
}

}  // namespace qx::app
