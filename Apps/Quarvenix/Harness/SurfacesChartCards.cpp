// The cards of the chart pages on their own, over made-up reports that show every part: the
// money card with a reload finding, gaps and more tranches than it lists at first; the pass
// book waiting and with a verdict either way; the twins card; and the stamps tab.
#include <QWidget>

#include "Charts/MoneyCard.h"
#include "Charts/PassBookCard.h"
#include "Charts/TwinsCard.h"
#include "Harness/ChartCardFixtures.h"
#include "Harness/SurfaceRender.h"
#include "Model/AppSetup.h"
#include "Model/Published.h"
#include "Positions/ThesisTab.h"
#include "Records/CapitalFlows.h"
#include "Records/People.h"

namespace qx::app {

namespace {

// Seconds in a day, which turn a day number into a time: day 6 is 518,400 seconds after the start,
// 7 January.
constexpr double kCardDay = 86'400;
constexpr Date kCardStart = 1'767'225'600;  // 1 January 2026, UTC

// The transaction id comes from the day alone, so two flows made for one day share it. Amounts are
// given as positive even for money going out; the kind tells the direction.
CashFlow cardFlow(int day, double usd, CashFlow::Kind kind, CashSource source) {
  CashFlow flow;
  flow.network = Network::solana();
  flow.txID = "tx" + std::to_string(day);
  flow.time = kCardStart + day * kCardDay;
  flow.usd = usd;
  flow.kind = kind;
  flow.source = std::move(source);
  return flow;
}

// Builds the report from one table of tranches and then adds what a table row can't hold. Later
// steps pick tranches by position, so a row inserted or moved means changing those indexes too.
CapitalFlows madeUpCapital() {
  using K = CashFlow::Kind;
  CapitalFlows capital;
  const struct {
    int day;
    double usd;
    K kind;
    CashSource source;
    double navpu;
    double now;
    bool reload;
  } rows[] = {{0, 1200, K::opening, CashSource::unknown(), 1, 900, false},
              {6, 500, K::deposit, CashSource::exchange("Kraken"), 0.94, 410, false},
              {13, 250, K::deposit, CashSource::app(), 0.81, 180, true},
              {20, 300, K::positionIn, CashSource::unknown(), 0.86, 330, false},
              {27, 400, K::deposit, CashSource::bridge(std::nullopt), 0.7, 250, true},
              {34, 150, K::unseenIn, CashSource::unknown(), 0.74, 150, false},
              {41, 600, K::deposit, CashSource::wallet(), 0.9, 640, false}};
  // Each row becomes both a flow and a tranche that carries the same flow, so the two lists agree
  // on time, amount and id.
  for (const auto& row : rows) {
    Tranche tranche;
    tranche.flow = cardFlow(row.day, row.usd, row.kind, row.source);
    tranche.navpuIn = row.navpu;
    tranche.valueNow = row.now;
    tranche.isReload = row.reload;
    capital.flows.push_back(tranche.flow);
    capital.tranches.push_back(tranche);
  }
  // Money going out opens no tranche, so this is added to the flows alone: eight flows to seven
  // tranches.
  capital.flows.push_back(cardFlow(30, 220, K::withdrawal, CashSource::exchange("Kraken")));
  // Seventeen points, three days apart, fall evenly from 1 to 0.7, with 0.05 added on each ninth
  // day: day 24 gives 0.85, day 27 about 0.88.
  for (int day = 0; day <= 48; day += 3)
    capital.series.push_back({kCardStart + day * kCardDay, 0, 1 - 0.3 * day / 48.0 + (day % 9 == 0 ? 0.05 : 0)});
  // The sum of the tranches' present values: 900 + 410 + 180 + 330 + 250 + 150 + 640. Change one
  // in the table and this has to follow.
  capital.navNow = 2860;
  capital.navpuNow = 0.78;
  // The first gap repeats the flow of day 34, with the same id; the second stands only among the
  // gaps.
  capital.gaps.push_back(cardFlow(34, 150, K::unseenIn, CashSource::unknown()));
  capital.gaps.push_back(cardFlow(44, 80, K::unseenOut, CashSource::unknown()));
  capital.covered = {Network::solana(), Network::base()};
  capital.unpricedNow = 42;
  ReloadFinding reload;
  reload.window = 6 * 3600;
  // Positions 2 and 4 are the rows marked as reloads, days 13 and 27; 1 and 6 are deposits without
  // the mark. The finding holds copies, so later changes to the tranches don't reach it.
  reload.reloads = {capital.tranches[2], capital.tranches[4]};
  reload.calm = {capital.tranches[1], capital.tranches[6]};
  capital.reload = reload;
  return capital;
}

People madeUpPeople() {
  People people;
  auto& twins = people.twins;
  twins.count = 318;
  twins.stillTrading = {0.42, 0.36, 0.48};
  twins.profitable = {0.17, 0.13, 0.22};
  // The nine counts add up to the 318 twins above.
  twins.results = {9, 22, 41, 63, 88, 54, 24, 11, 6};
  // One difference has a line about the trader and the other has none, so the card is drawn with
  // both.
  twins.differences = {
      {"holdMinutes", "minHold", "Minimum hold", "Profitable wallets held their trades 2.4× longer.",
       std::string("You: 3 minutes"), 0.8},
      {"tokenAge", "minAge", "Token age", "Profitable wallets rarely bought tokens younger than an hour.", std::nullopt,
       0.5}};
  twins.from = "2025-01";
  twins.to = "2025-12";
  return people;
}

ThesisReport madeUpThesis() {
  ThesisReport report;
  // The scale multiplies the counts and most amounts: at 3, kept wins are 12 trades with 637.50
  // and kept losses 6 with -144.
  const auto row = [](std::optional<ThesisClass> thesis, std::int64_t scale) {
    ThesisReport::Row r;
    r.thesis = thesis;
    r.keptWin = {4 * scale, 212.5 * static_cast<double>(scale)};
    r.keptLoss = {2 * scale, -48 * static_cast<double>(scale)};
    r.brokeWin = {scale, 35};
    r.brokeLoss = {3 * scale, -310 * static_cast<double>(scale)};
    r.creep = scale;
    return r;
  };
  report.all = row(std::nullopt, 3);
  // The range for kept trades spans zero, while the one for broken trades lies wholly below it.
  report.all.kept = MeanRange{24.1, -3.5, 51.2};
  report.all.broke = MeanRange{-72.4, -130, -18};
  report.byClass = {row(ThesisClass::scalp, 1), row(ThesisClass::curve, 1), row(ThesisClass::narrative, 1)};
  // Leaves one class without any winning broken trades, so the tab also meets an empty count.
  report.byClass[1].brokeWin = {0, 0};
  return report;
}

}  // namespace

// The edge is used only with a verdict; without one, the edge, the matched averages and the size
// keep their defaults.
PassBook madeUpPassBook(bool verdict, double edge) {
  PassBook book;
  const int picks = verdict ? 24 : 12;
  const int passes = verdict ? 31 : 3;
  for (int i = 0; i < picks; ++i) book.picks.push_back({Look{}, true, (i % 3 == 0 ? -0.2 : 0.05)});
  for (int i = 0; i < passes; ++i) book.passes.push_back({Look{}, false, (i % 2 == 0 ? 0.12 : -0.04)});
  // The 9 is the 4 unpriced and 5 waiting looks set below, so the parts add up: 24 + 31 + 9 = 64
  // with a verdict, 24 without.
  book.looks = picks + passes + 9;
  book.days = verdict ? 8 : 1;
  book.unpriced = 4;
  book.waiting = 5;
  if (verdict) {
    // An edge of 0.05 gets a range of 0.005 to 0.09, and -0.04 one of -0.085 to 0. The 8 matches
    // the days above.
    book.edge = Estimate(edge, edge - 0.045, edge + 0.04, 8, false);
    // The averages the verdict compares, day and band matched: their difference is the edge.
    book.matched = PassBook::Matched{0.02, 0.02 + edge};
    book.size = 180;
  }
  return book;
}


// The reports are made inside each builder, when its view is drawn. Only the vault card reads the
// model, by reference, so the model must outlive the surfaces.
void addChartCardSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, {}, std::move(view)});
  };
  add("chart-card-money", [] { return backdrop({new MoneyCard(madeUpCapital())}, {.width = 900}); });
  // The vault's top-ups against a limit of $200: today's $150, and yesterday's $520 over it.
  add("chart-card-money-vault", [&model] {
    // Both days follow the model's clock, read when the view is built.
    const Date now = *publishedOf(model).clock;
    const Date today = publishedOf(model).calendar().startOfDay(now);
    const Date yesterday = publishedOf(model).calendar().startOfDay(now - 86'400);
    MoneyCard::VaultFigures vault;
    vault.limit = 200;
    vault.ups.days = {{today, 150, 1}, {yesterday, 520, 2}};
    vault.ups.today = 150;
    // Takes yesterday by its position in the list above, so the order of the two days matters.
    vault.ups.over = {vault.ups.days[1]};
    return backdrop({new MoneyCard(madeUpCapital(), vault)}, {.width = 900});
  });
  // The finding has to be cleared by itself: cutting the tranches to three leaves its copies of
  // later ones in place.
  add("chart-card-money-short", [] {
    auto capital = madeUpCapital();
    capital.tranches.resize(3);
    capital.reload.reset();
    capital.series.clear();
    capital.gaps.clear();
    capital.unpricedNow = 0.99;
    return backdrop({new MoneyCard(capital)}, {.width = 620});
  });
  add("chart-card-pass-book", [] {
    return backdrop({new PassBookCard(madeUpPassBook(false, 0)), new PassBookCard(madeUpPassBook(true, 0.05)),
                     new PassBookCard(madeUpPassBook(true, -0.04))},
                    {.side = 24, .width = 900});
  });
  add("chart-card-twins", [] { return backdrop({new TwinsCard(madeUpPeople())}, {.side = 24, .width = 900}); });
  // The second tab has no classes and no range for kept trades, but still has the one for broken
  // trades.
  add("chart-card-stamps", [] {
    auto bare = madeUpThesis();
    bare.byClass.clear();
    bare.all.kept.reset();
    return backdrop({new ThesisTab(madeUpThesis(), [](const TradeFocus&) {}), new ThesisTab(bare, [](const TradeFocus&) {})},
                    {.width = 900});
  });
}

}  // namespace qx::app
