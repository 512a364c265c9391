// The following card on its own, as a card: a rule followed with every section the inputs
// can bring (details unfolded), one the report no longer proposes, a reload rule with its
// deposits, and positions held too long that cleared the bar for the next rule.
#include <QAbstractButton>
#include <QLayout>
#include <QWidget>

#include "Habits/Experiments.h"
#include "Harness/SurfaceRender.h"
#include "Model/AppSetup.h"
#include "Model/Published.h"
#include "OwnRules/FollowingCard.h"
#include "Seals/Seals.h"

namespace qx::app {

namespace {

constexpr int kCardWidth = 560;

std::unique_ptr<QWidget> fitted(FollowingCard* card) {
  card->setFixedWidth(kCardWidth);
  card->layout()->activate();
  card->setFixedHeight(std::max(card->layout()->totalHeightForWidth(kCardWidth), card->sizeHint().height()));
  card->show();
  return std::unique_ptr<QWidget>(card);
}

}  // namespace

void addFollowingSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };
  const auto review = *publishedOf(model).review;
  const auto book = *publishedOf(model).book;
  if (!review || review->trips.size() < 8 || !book || book->rules.empty()) return;
  const Calendar calendar = publishedOf(model).calendar();
  const Date now = *publishedOf(model).clock;
  const Date adopted = calendar.startOfDay(now) - 20 * 86'400;
  RuleBook::Rule today = book->rules.front();
  for (const auto& rule : book->rules) {
    if (rule.trust && rule.insight.spec && rule.insight.spec->as<RuleSpec::PriceStop>()) today = rule;
  }

  // A price stop followed for three weeks: a broken day, costs, a comparison, sells at the
  // line, a drift, a running test, the free test, the regime value, a seal and progress.
  FollowingCard::Inputs full;
  full.checkIn.rule = AdoptedRule::make("made-up.stop", RuleSpec{RuleSpec::PriceStop{0.15}}, std::nullopt, "Price stop",
                                        Advice{"Price stop: Sell when a token falls 15% below your buy.", "", ""}, adopted);
  full.checkIn.rule.experiment = Experiments::plan(4, full.checkIn.rule.id, adopted + 6 * 86'400, calendar);
  full.checkIn.trades = 14;
  full.checkIn.tradesBefore = 31;
  for (int i = 0; i < 21; ++i) {
    const std::int64_t trades = i % 3 == 1 ? 0 : 1 + i % 2;
    full.checkIn.days.push_back({adopted + i * 86'400.0, trades, i == 9 || i == 15 ? 1 : 0});
  }
  for (std::size_t i = 0; i < 6; ++i) {
    full.checkIn.breaks.push_back({review->trips[i], i == 2 ? -4.1 : 12.5 + static_cast<double>(i)});
  }
  for (std::size_t i = 0; i < 4; ++i) {
    auto sold = review->trips[i + 2];
    sold.moveAfterExit = 0.08 * static_cast<double>(i) - 0.05;
    full.checkIn.soldAtLine.push_back(sold);
  }
  CheckIn::Comparison comparison;
  comparison.before = {31, 9, -22.4, -3.1};
  comparison.since = {14, 6, std::nullopt, 1.8};
  comparison.days = 30;
  full.checkIn.comparison = comparison;
  full.checkIn.range = Estimate{72, 31, 118, 12, false};
  full.today = today;
  full.moved = Drift{full.checkIn.rule, RuleSpec{RuleSpec::PriceStop{0.2}}, 41.2, 36};
  full.result = ExperimentResult{5, 4, 18.4, -6.2, 40.9, 0.83, false};
  full.freeTest = PassBook::FreeTest{11, -0.042};
  full.inRegime = std::pair{Regime::chop, ShadowReport::RuleValue::Window{30, Regime::chop, 12, 40.5, 96.2, std::pair{-120.0, -8.0}}};
  full.sealed = Seals::make(Seal::Kind::rules, "rules", Seals::RuleBook{{full.checkIn.rule}, ""}, adopted);
  full.progress = NextRule::Progress{20, 14, 8};
  full.calendar = calendar;
  full.now = now;
  add("following-card", [full] {
    auto* card = new FollowingCard(full);
    if (auto* disclosure = card->findChild<QAbstractButton*>("disclosure")) disclosure->click();
    return fitted(card);
  });

  // No longer proposed and not traded since: the full header with Do Not Follow.
  FollowingCard::Inputs gone;
  gone.checkIn.rule = AdoptedRule::make("made-up.cooldown", RuleSpec{RuleSpec::Cooldown{1800}}, Network::solana(),
                                        "Cooldown after a loss", Advice{"Cooldown: Wait 30 minutes after a loss.", "", ""},
                                        adopted);
  gone.checkIn.days.assign(3, CheckIn::Day{});
  gone.progress = NextRule::Progress{3, 0, 0};
  gone.calendar = calendar;
  gone.now = now;
  add("following-card-gone", [gone] { return fitted(new FollowingCard(gone)); });

  // A reload rule: the deposits made during a wait.
  FollowingCard::Inputs reload = gone;
  reload.today = today;
  reload.checkIn.rule.name = "Wait before reloading";
  std::vector<Tranche> deposits(4);
  for (std::size_t i = 0; i < deposits.size(); ++i) {
    deposits[i].flow.time = adopted + static_cast<double>(i + 2) * 86'400;
    deposits[i].flow.usd = 250 + 50 * static_cast<double>(i);
    deposits[i].flow.source = i % 2 ? CashSource::exchange("Kraken") : CashSource::bridge(std::nullopt);
    deposits[i].valueNow = deposits[i].flow.usd * 0.7;
  }
  reload.deposits = deposits;
  reload.progress.reset();
  add("following-card-reload", [reload] { return fitted(new FollowingCard(reload)); });

  // Positions held open too long, and the bar for the next rule cleared.
  FollowingCard::Inputs old = gone;
  old.today = today;
  old.checkIn.rule = AdoptedRule::make("made-up.old", RuleSpec{RuleSpec::ReviewOld{3 * 86'400}}, std::nullopt,
                                       "Review old positions", Advice{}, adopted);
  old.checkIn.trades = 7;
  old.checkIn.breaks = {{review->trips[7], std::nullopt}};
  old.progress = NextRule::Progress{20, 7, 6};
  add("following-card-ready", [old] { return fitted(new FollowingCard(old)); });
}

}  // namespace qx::app
