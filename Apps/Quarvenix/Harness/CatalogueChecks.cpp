// The named surfaces' middle stretch, as far as its views exist: the check panel of the last
// Solana token under a market-cap rule and under a place-in-line rule, its plan form, a followed rule under test, the
// money card over the review's capital (alone, with the allowance vault's top-ups and with a gap
// in the record), the reload wait it proposes as followed, the outlook for the wallets' worth,
// the sample trader's pass book, the own-rules editor with and without a kept draft, the rule
// inspector for written and blended rules, the card of similar traders, the shadow books from
// a broken book and from the starters, a followed rule in a risk-off market, and the
// market-regime chips with a session panel; between them the chains lens, the open-book panel
// and the trader's own shadow books.
//
// The values are made once, while the list is built, at the model's time, so that both
// appearances show the same state.
#include "Harness/Catalogue.h"

#include <QWidget>

#include <algorithm>

#include "Capital/ReloadHabit.h"
#include "Charts/MoneyCard.h"
#include "Charts/PassBookCard.h"
#include "Charts/TwinsCard.h"
#include "Coaching/Twins.h"
#include "Evaluation/Outlook.h"
#include "Evaluation/OwnRuleEvaluation.h"
#include "Habits/Experiments.h"
#include "Harness/CatalogueValues.h"
#include "Harness/SamplePicks.h"
#include "LensViews/ChainsLens.h"
#include "Model/AppSetup.h"
#include "Model/ModelGround.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Overview/OutlookCard.h"
#include "OwnRules/FollowingCard.h"
#include "OwnRules/OwnRulesEditor.h"
#include "OwnRules/ShadowBooksTab.h"
#include "Positions/BookCard.h"
#include "Positions/PlanForm.h"
#include "PreTrade/Check.h"
#include "PreTrade/LookPricing.h"
#include "Records/Regime.h"
#include "Regimes/PopulationFile.h"
#include "RuleBooks/Adoption.h"
#include "RuleBooks/OwnRules.h"
#include "RulesPage/RuleInspector.h"
#include "Sample/Sample.h"
#include "Shell/CheckPanelView.h"
#include "Shell/SessionHUDView.h"
#include "Theme/RegimeChip.h"
#include "Theme/TextZoom.h"
#include "Workspace/LensContent.h"

namespace qx::app {

std::vector<SurfaceRender::Surface> catalogueChecks(AppModel& model) {
  std::vector<SurfaceRender::Surface> surfaces;
  const auto review = *publishedOf(model).review;
  if (!review) return surfaces;
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };
  const Date now = *publishedOf(model).clock;
  const int cardWidth = static_cast<int>(zoomed(900)) - 48;
  const Calendar calendar = publishedOf(model).calendar();
  const std::vector<RoundTrip> trips = review->trips;
  const std::vector<AdoptedRule> adopted = *rulesOf(model).adopted;
  // A followed rule's card, 760 wide with its 20-point inset, on the well; every action empty.
  const int followingWidth = static_cast<int>(zoomed(760)) - 40;
  const auto following = [followingWidth](FollowingCard::Inputs inputs) {
    return [inputs = std::move(inputs), followingWidth] {
      return backdrop({new FollowingCard(inputs)}, {.colour = PaletteColor::well, .side = 20, .width = followingWidth});
    };
  };
  const auto followed = [&trips, calendar, now](const AdoptedRule& rule) {
    FollowingCard::Inputs inputs;
    inputs.checkIn = Adoption::checkIn(rule, trips, calendar, now);
    inputs.calendar = calendar;
    inputs.now = now;
    return inputs;
  };

  if (const auto solanaTrip = SamplePicks::solanaTokenTrip(trips)) {
    const int checkWidth = static_cast<int>(zoomed(340));
    // The token at a market cap of $25,000, under a rule that asks for at least $100,000.
    const PreTradeCheck solanaCheck = CatalogueValues::capCheck(*solanaTrip, adopted, trips, calendar, now);
    add("check-panel", [solanaCheck, asset = solanaTrip->asset, checkWidth] {
      return backdrop({new CheckPanelView(solanaCheck, asset, [] {}, {})}, {.side = 16, .width = checkWidth});
    });
    // The token at place 2,140 in its line of buyers, under a rule that allows at most 1,000.
    TokenFacts lineFacts;
    lineFacts.asset = solanaTrip->asset;
    lineFacts.symbol = solanaTrip->symbol;
    lineFacts.line = LineInfo{2'140, false, std::nullopt};
    std::vector<AdoptedRule> lineRules = adopted;
    lineRules.push_back(CatalogueValues::lineRule(now));
    const PreTradeCheck lineCheck =
        PreTrade::check(lineFacts, lineRules, trips, calendar, now, std::nullopt);
    add("check-panel-line", [lineCheck, asset = solanaTrip->asset, checkWidth] {
      return backdrop({new CheckPanelView(lineCheck, asset, [] {}, {})},
                      {.side = 16, .width = checkWidth});
    });
    const int formWidth = static_cast<int>(zoomed(300));
    add("plan-form", [asset = solanaTrip->asset, symbol = solanaTrip->symbol, formWidth] {
      return backdrop({new PlanForm(asset, symbol, [](const TradePlan&) {})},
                      {.colour = PaletteColor::well, .side = 16, .width = formWidth});
    });
  }

  if (!adopted.empty()) {
    // The first followed rule in the middle of a four-week test begun twenty days ago.
    AdoptedRule testRule = adopted.front();
    testRule.experiment = Experiments::plan(4, testRule.id, now - 1'728'000, calendar);
    FollowingCard::Inputs inputs = followed(testRule);
    add("following-test", [testRule, trips, calendar, now, followingWidth, inputs]() mutable {
      inputs.result = Experiments::result(testRule, trips, calendar, now);
      return backdrop({new FollowingCard(inputs)}, {.colour = PaletteColor::well, .side = 20, .width = followingWidth});
    });
  }

  if (review->capital) {
    const CapitalFlows capital = *review->capital;
    add("money-card", [capital, cardWidth] { return backdrop({new MoneyCard(capital)}, {.side = 24, .width = cardWidth}); });
    // A vault with a daily limit of $200 that sent $150 today and $520 in two transfers
    // yesterday, the day over the limit.
    const AllowanceVault::TopUps::Day today{calendar.startOfDay(now), 150, 1};
    const AllowanceVault::TopUps::Day yesterday{calendar.startOfDay(now - 86'400), 520, 2};
    const MoneyCard::VaultFigures vault{200, {{today, yesterday}, 150, {yesterday}}};
    add("money-card-vault", [capital, vault, cardWidth] {
      return backdrop({new MoneyCard(capital, vault)}, {.side = 24, .width = cardWidth});
    });
    // 2.4 SOL that left unseen twelve days ago: one more flow, and the record's only gap.
    CapitalFlows gapped = capital;
    const CashFlow gap = CatalogueValues::gapFlow(now);
    gapped.flows.push_back(gap);
    gapped.gaps = {gap};
    add("money-card-gap", [gapped, cardWidth] { return backdrop({new MoneyCard(gapped)}, {.side = 24, .width = cardWidth}); });

    // The reload wait the capital's finding proposes, followed for forty days, with the
    // deposits that broke it.
    if (capital.reload && capital.reload->spec) {
      const RuleSpec& kind = *capital.reload->spec;
      const auto reloadInsight = ReloadHabit::insight(capital);
      const Advice advice = reloadInsight && reloadInsight->advice ? *reloadInsight->advice : Advice{kind.name(), "", ""};
      const AdoptedRule reloadRule =
          AdoptedRule::make(kind.key(), kind, std::nullopt, kind.name(), advice, now - 3'456'000);
      FollowingCard::Inputs inputs = followed(reloadRule);
      inputs.deposits = ReloadHabit::depositsInWait(capital, reloadRule, trips, {}, calendar);
      add("following-reload", following(inputs));
    }
    // The outlook for the wallets' worth, only over a record without gaps.
    if (capital.gaps.empty()) {
      const RuleBook reviewBook(*review, calendar);
      if (const auto navOutlook =
              Outlook::make(trips, reviewBook.replays(rulesOf(model).rulesOn()), capital.navNow, calendar, "outlook")) {
        const int outlookWidth = static_cast<int>(zoomed(360));
        add("outlook-nav", [shown = *navOutlook, navNow = capital.navNow, outlookWidth] {
          return backdrop({new OutlookCard(shown, std::nullopt, {}, navNow)}, {.side = 16, .width = outlookWidth});
        });
      }
    }
  }

  // The pass book of the sample trader's looked-at tokens, all of them and the first 24.
  if (publishedOf(model).showsSample()) {
    const Sample passSample(now, calendar);
    const std::vector<Look> sampleLooks = passSample.looks(trips);
    const auto lookStops = LookPricing::stops(adopted, review->insights);
    const LookPricing::Samples samples = [&passSample](const Look& look, double window) {
      return passSample.lookSamples(look, window);
    };
    const std::vector<Look> early(sampleLooks.begin(), sampleLooks.begin() + std::min<std::ptrdiff_t>(24, std::ssize(sampleLooks)));
    for (const auto& [name, looks] : {std::pair{"pass-book-card", &sampleLooks}, std::pair{"pass-book-card-early", &early}}) {
      add(name, [book = LookPricing::run(*looks, trips, adopted, lookStops, samples, calendar, now), cardWidth] {
        return backdrop({new PassBookCard(book)}, {.side = 24, .width = cardWidth});
      });
    }
  }

  // The editor on the sample rules with one rule more, opened on that text and then on it as a
  // draft kept against an older file.
  const std::string sampleText(Sample::rulesText);
  const auto rulesPreview = std::make_shared<const OwnRules>(OwnRuleEvaluation::evaluate(
      RuleFile::read(sampleText), trips, {}, {}, calendar, now));
  const std::string editorText = sampleText + "\n\nrule Chase\n  when buy and token.change_8h > 50%\n  then skip\n";
  surfaces.push_back({"rules-editor", QSizeF(1100, 780), [] {},
                      [&model, editorText, rulesPreview] {
                        return std::make_unique<OwnRulesEditor>(publishedOf(model), rulesOf(model), ownRulesOf(model),
                                                                editorText, rulesPreview);
                      }});
  surfaces.push_back({"rules-editor-kept", QSizeF(1100, 780),
                      [&model, editorText] {
                        ownRulesOf(model).setRulesDraft(RulesDraft{editorText, "rule Old\n"});
                      },
                      [&model, rulesPreview] {
                        return std::make_unique<OwnRulesEditor>(publishedOf(model), rulesOf(model), ownRulesOf(model),
                                                                std::nullopt, rulesPreview);
                      }});

  // A rule inspector that only shows: trying, closed trips given, every action it is handed empty.
  const Clock* clock = groundOf(model).setup().clock;
  const auto inspector = [calendar, clock](const RuleBook::Rule& rule, const std::vector<RoundTrip>& closed, bool blended) {
    RuleInspector::Inputs inputs;
    inputs.rule = rule;
    inputs.state = RuleState::trying;
    inputs.closed = closed;
    inputs.set = [](RuleState) {};
    inputs.show = [](const TradeFocus&) {};
    if (blended) {
      inputs.close = [] {};
      inputs.followBlend = [] {};
    } else {
      inputs.edit = [] {};
    }
    inputs.calendar = calendar;
    inputs.clock = clock;
    return new RuleInspector(std::move(inputs));
  };
  const auto inspectorSize = [](QWidget* view, double height) {
    view->setFixedSize(static_cast<int>(zoomed(340)), static_cast<int>(zoomed(height)));
    return view;
  };

  // The revenge wait and a written rule of solid trust, side by side, from the book with the
  // sample rules' findings added.
  const auto ownBook = std::make_shared<const RuleBook>(adding(*review, rulesPreview.get()), calendar);
  const auto revenge = SamplePicks::revengeWaitRule(ownBook->rules);
  const auto written = SamplePicks::writtenSolidRule(ownBook->rules);
  if (revenge && written) {
    add("rule-detail-written", [ownBook, first = *revenge, second = *written, inspector, inspectorSize] {
      return backdrop({inspectorSize(inspector(first, ownBook->closed, false), 820),
                       inspectorSize(inspector(second, ownBook->closed, false), 820)},
                      {.side = 16, .spacing = 16, .row = true});
    });
  }

  // Traders like this one among a made-up population, and a rule blended from theirs. The
  // population (40,000 rows through the file and back, some 3 CPU-seconds under the
  // sanitizers) is made only by a run that draws one of the two.
  const auto& options = SurfaceRender::options();
  const auto chosen = [&options](std::string_view name) {
    return SurfaceRender::selects(options.only, name) && !SurfaceRender::excepts(options.except, name);
  };
  if (chosen("people-like-you") || chosen("rule-detail-blended")) {
    // The same rows for the same seed: made once for every list built in the run.
    static const Population population = Population::synthetic(40'000, 11);
    if (auto people = PublicTwins::make(trips, &population, review->insights, review->ranges, calendar, now)) {
      Review peopleReview = *review;
      peopleReview.people = std::move(*people);
      add("people-like-you", [people = *peopleReview.people, cardWidth] {
        return backdrop({new TwinsCard(people)}, {.side = 24, .width = cardWidth});
      });
      const auto peopleBook = std::make_shared<const RuleBook>(peopleReview, calendar);
      if (const auto blended = SamplePicks::blendedRule(peopleBook->rules)) {
        add("rule-detail-blended", [peopleBook, rule = *blended, inspector, inspectorSize] {
          return std::unique_ptr<QWidget>(inspectorSize(inspector(rule, peopleBook->closed, true), 900));
        });
      }
    }
  }

  // The review's chains of trades over its trips by id (of a repeated id the first trip), an
  // empty list when it holds none.
  {
    const std::vector<Chain> chains = review->chains ? *review->chains : std::vector<Chain>{};
    const std::map<std::string, RoundTrip> byID = LensContent::tripTable(*review);
    const int lensWidth = static_cast<int>(zoomed(1000)) - 48;
    add("chains-lens", [chains, byID, lensWidth] {
      return backdrop({new ChainsLens(chains, byID, {})}, {.colour = PaletteColor::surface, .side = 24, .width = lensWidth});
    });
  }
  // The open book, when the review holds one.
  if (review->book) {
    const int bookWidth = static_cast<int>(zoomed(1100)) - 48;
    add("book-panel", [report = *review->book, bookWidth] {
      return backdrop({new BookCard(report, {})}, {.colour = PaletteColor::surface, .side = 24, .width = bookWidth});
    });
  }

  // The shadow books: the trader's own, one broken book and the starters.
  const auto shadowsOf = [&](const std::vector<std::pair<std::string, RuleFile>>& books) {
    return ShadowReport::make(adopted, books, trips, review->capital ? std::optional(*review->capital) : std::nullopt,
                              review->regimes, calendar, now);
  };
  const auto ownShadows = shadowsOf(SamplePicks::bookFiles(ownRulesOf(model).books()));
  if (ownShadows) {
    const int shadowWidth = static_cast<int>(zoomed(1000)) - 48;
    const auto shadowBooks = [&model, review, shadowWidth](std::shared_ptr<const ShadowReport> report) {
      return [&model, review, shadowWidth, report] {
        return backdrop({new ShadowBooksTab(publishedOf(model), rulesOf(model), ownRulesOf(model), report, review)},
                        {.colour = PaletteColor::surface, .side = 24, .width = shadowWidth});
      };
    };
    add("shadow-books", shadowBooks(std::make_shared<const ShadowReport>(*ownShadows)));
    const auto broken = shadowsOf(
        {{"Broken", RuleFile::read("rule Stop\n  when buy then sell at -10%\n\nrule Oops\n  when buy and token.cap < then skip\n")}});
    if (broken) add("shadow-books-broken", shadowBooks(std::make_shared<const ShadowReport>(*broken)));
    // Made from the same trades as the trader's own books, so it exists whenever they do; left
    // out like the others should it not.
    if (const auto starters = shadowsOf({})) add("shadow-books-starters", shadowBooks(std::make_shared<const ShadowReport>(*starters)));
    if (!adopted.empty() && !ownShadows->rules.empty()) {
      if (const auto window = ownShadows->rules.front().window(30, Regime::riskOff)) {
        FollowingCard::Inputs inputs = followed(adopted.front());
        inputs.inRegime = std::pair{Regime::riskOff, *window};
        add("following-regime", following(inputs));
      }
    }
  }

  add("regime-chips", [now] {
    std::vector<QWidget*> column;
    for (const Regime regime : allRegimes())
      column.push_back(new RegimeChip(regime, regime == Regime::chop ? MarketFamily::evm : MarketFamily::solana));
    SessionStatus status;
    status.start = now - 1'500;
    status.trades = 2;
    status.maxTrades = 5;
    status.length = 3'600;
    status.now = now;
    column.push_back(new SessionHUDView(status, 0.4, Regime::riskOff));
    return backdrop(column, {.colour = PaletteColor::surface, .spacing = 10, .natural = true});
  });
  return surfaces;
}

}  // namespace qx::app
