/*
 * Adds named surfaces for the lenses, their header, the tape and the scatter chart to the caller's
 * list. Each surface holds a factory that builds its widgets when it is called, so the factories
 * capture reports by value or through a shared pointer instead of pointing into locals of the
 * registering function. The data comes from the published review and book, read once at
 * registration. Where a report is absent, its surface is either left out or drawn from figures
 * made up over the closed trades. Many lenses are drawn twice, bare and inside a holder marked as
 * a panel.
 */
#include <QVBoxLayout>
#include <QWidget>

#include "Charts/ScatterPanel.h"
#include "Charts/TapePanel.h"
#include "Harness/SurfaceRender.h"
#include "LensViews/AttemptsLens.h"
#include "LensViews/ChainsLens.h"
#include "LensViews/EVLens.h"
#include "LensViews/FeesLens.h"
#include "LensViews/HoldsLens.h"
#include "LensViews/HourLens.h"
#include "LensViews/MarketCapLens.h"
#include "LensViews/NetworkPanel.h"
#include "LensViews/PlaceInLineLens.h"
#include "LensViews/SealedLens.h"
#include "LensViews/SeismographLens.h"
#include "LensViews/SellersLens.h"
#include "LensViews/SourcesLens.h"
#include "LensViews/SplitLens.h"
#include "LensViews/TokenAgeLens.h"
#include "LensViews/TypesLens.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Published.h"
#include "Records/Fact.h"
#include "Records/Review.h"
#include "Records/TradeType.h"
#include "Standings/StateReport.h"
#include "Theme/LensHeader.h"
#include "Workspace/LensContent.h"

namespace qx::app {

namespace {

}  // namespace

// The holder has no parent when it is returned, so the caller takes ownership of it, and through
// it of the view. The view is already constructed at this point, so its constructor cannot see the
// property; it can only be found later, by way of the parent.
QWidget* panelHolder(QWidget* view) {
  auto* holder = new QWidget;
  holder->setProperty("qxInPanel", true);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  view->setParent(holder);
  column->addWidget(view);
  return holder;
}

namespace {

/// Three types over the closed trades, dealt in turn: young tokens, afternoon buys (on one
/// network) and both.
std::vector<TypeStats> madeUpTypes(const std::vector<RoundTrip>& closed) {
  using Op = RuleProgram::Op;
  using Unit = RuleProgram::Literal::Unit;
  const TradeType::Condition young{Fact::plain(Fact::Case::tokenAge), Op::lt, 3600, Unit::seconds};
  const TradeType::Condition afternoon{Fact::plain(Fact::Case::hour), Op::ge, 12, Unit::number};
  // The order is relied on further down: index 1 gets the network, and madeUpField picks its three
  // cases by the same indexes.
  const std::vector<std::vector<TradeType::Condition>> conditions{{young}, {afternoon}, {young, afternoon}};
  std::vector<TypeStats> types(conditions.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    // Letters follow the index: 0 gives A, 1 gives B and 2 gives C.
    types[i].type.letter = std::string(1, static_cast<char>('A' + i));
    types[i].type.conditions = conditions[i];
    // The id is derived from the type's text, so it is taken after the letter and conditions are
    // in place.
    types[i].type.id = TradeType::idOf(types[i].type.text());
  }
  types[1].network = Network::solana();
  for (std::size_t i = 0; i < closed.size(); ++i) {
    // Trades are dealt by position and not tested against the conditions. Of seven trades, type A
    // gets 0, 3 and 6, B gets 1 and 4, and C gets 2 and 5.
    auto& stats = types[i % types.size()];
    const double pnl = closed[i].realizedPnL();
    ++stats.trades;
    // A trade that ends at exactly zero counts as a trade but not as a win.
    if (pnl > 0) ++stats.wins;
    stats.pnl += pnl;
    stats.ids.insert(closed[i].id());
  }
  return types;
}

/// One result per type: a gap below the blind buyer with exit rules and an untested condition,
/// a gap above it, and one without a gap.
Slices::FieldResults madeUpField(const std::vector<TypeStats>& types) {
  std::vector<Field::Result> results;
  for (std::size_t i = 0; i < types.size(); ++i) {
    Field::Result result;
    // Id, letter and text are copied from the type, so a result can be matched to the type it
    // belongs to.
    result.type = types[i].id();
    result.letter = types[i].type.letter;
    result.text = types[i].type.text();
    result.horizon = 4 * 3600;
    result.own = {types[i].trades, 0, 0, 0};
    if (i == 0) {
      result.blind = {212, 0.018, -0.004, 0.041};
      result.own = {types[i].trades, -0.052, -0.11, -0.012};
      // The gap is the own figure less the blind one: -0.052 - 0.018 = -0.07. Its range, -0.13 to
      // -0.021, stays wholly below zero.
      result.gap = Estimate(-0.07, -0.13, -0.021, 0, false);
      result.exits = {"Price stop 25%", "Time stop 2h"};
      result.dropped = {"token.age < 1h"};
    } else if (i == 1) {
      result.blind = {160, -0.031, -0.06, 0.002};
      result.own = {types[i].trades, 0.024, 0.006, 0.05};
      // Here 0.024 - (-0.031) = 0.055, with a range from 0.012 to 0.094 that stays wholly above
      // zero.
      result.gap = Estimate(0.055, 0.012, 0.094, 0, false);
    } else {
      // The gap keeps its default value in this case, although both sides have figures; the blind
      // side rests on a count of just 3.
      result.blind = {3, 0.12, -0.2, 0.4};
      result.own = {types[i].trades, 0.01, -0.05, 0.07};
    }
    results.push_back(std::move(result));
  }
  // The flag marks the study as pulled, as it does for the empty card of "lens-types-empty".
  return {std::move(results), true};
}

}  // namespace

void addLensSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  // No fixed size and an empty prepare step: these surfaces change nothing in the model before
  // they are drawn.
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, {}, std::move(view)});
  };
  // Registered ahead of the check for a review and book, so the header is drawn even when there
  // are none.
  add("lens-header", [] {
    const std::string about = "What the chart counts and how its ranges are drawn.";
    const std::string longCaption =
        "A caption long enough to need more than one line of the room it is given beside the title";
    return backdrop({lensHeader("Your trades by drift at entry", "27 of 31 trades with signals", about),
                     lensHeader("Your trades by hour", longCaption),
                     panelHolder(lensHeader("Your trades by drift at entry", "27 of 31 trades with signals", about)),
                     panelHolder(lensHeader("Your trades by hour", longCaption, about))},
                    {.width = 520});
  });

  // Read once, so the surfaces below share the review and book of this moment, even if the model
  // publishes others before they are drawn.
  const auto review = *publishedOf(model).review;
  const auto book = *publishedOf(model).book;
  if (!review || !book) return;
  const std::vector<RoundTrip> closed = book->closed;
  // Each lens at the width of a chart page, and once inside a panel where its header differs.
  const auto lens = [&add](std::string name, std::function<QWidget*()> make) {
    // make runs inside the factory, so each drawing gets a new widget and the bare and panel
    // surfaces never share one. "lens-hour" thus also yields "lens-hour-panel".
    add(name, [make] { return backdrop({make()}, {.width = 960}); });
    add(name + "-panel", [make] { return backdrop({panelHolder(make())}, {.width = 960}); });
  };
  // The lenses the catalogue draws on their own ("line-lens", "market-cap-lens", "fees-lens",
  // "sellers-pending", "sealed-lens", "seismograph-lens", "chains-lens") are drawn here only
  // inside a panel.
  const auto inPanel = [&add](std::string name, std::function<QWidget*()> make) {
    add(name + "-panel", [make] { return backdrop({panelHolder(make())}, {.width = 960}); });
  };
  // Several factories share these slices and run after this function has returned; the shared
  // pointer each one captures keeps them alive until then.
  const auto slices = std::make_shared<Slices>(lensesOf(model).slices(*review, *book));
  const auto rules = book;
  lens("lens-hour", [slices, rules] { return new HourLens(*slices, *rules, {}); });
  lens("lens-age", [slices, rules] { return new TokenAgeLens(*slices, *rules, {}); });
  inPanel("lens-cap", [slices, rules] { return new MarketCapLens(*slices, *rules, {}); });
  inPanel("lens-line", [slices, rules] { return new PlaceInLineLens(*slices, *rules, {}); });
  // From here on, a report the review lacks means that its surfaces are not registered. A report
  // that is there is copied, so the factory owns what it draws.
  if (review->attempts) {
    const AttemptReport attempts = *review->attempts;
    lens("lens-tries", [attempts] { return new AttemptsLens(attempts, {}); });
  }
  if (review->sources) {
    const SourceReport sources = *review->sources;
    lens("lens-sources", [sources] { return new SourcesLens(sources, {}); });
  }
  if (review->knownSellers) {
    const KnownSellers sellers = *review->knownSellers;
    const std::int64_t pending = review->sellersPending;
    inPanel("lens-sellers", [sellers, pending] { return new SellersLens(sellers, pending, {}); });
  }
  if (review->split) {
    const SplitReport split = *review->split;
    lens("lens-split", [split] { return new SplitLens(split, {}); });
  }
  {
    // The sample seals no plans; without a report of its own the lens shows a third of the
    // closed trades as sealed.
    SealReport sealed;
    if (slices->sealed) {
      sealed = *slices->sealed;
    } else {
      for (std::size_t i = 0; i < closed.size(); ++i) {
        // Every third trade goes to the sealed group, and its profit or loss goes to the same
        // side. Of seven trades, 0, 3 and 6 are sealed and the other four are not.
        auto& group = i % 3 == 0 ? sealed.sealed : sealed.none;
        group.push_back(closed[i].id());
        (i % 3 == 0 ? sealed.sealedPnL : sealed.nonePnL) += closed[i].realizedPnL();
      }
      // These figures are fixed and do not follow from the trades dealt above, so they stay the
      // same even with no closed trades. The gap's range, -3 to 30, spans zero.
      sealed.kept = 41;
      sealed.parts = 52;
      sealed.anchored = 9;
      sealed.gap = Estimate(12.5, -3, 30, 20, false);
    }
    inPanel("lens-sealed", [sealed] { return new SealedLens(sealed, {}); });
  }
  {
    const auto networks = review->byNetwork;
    const auto benchmarks = review->benchmarks ? *review->benchmarks : std::vector<CoinBenchmark>{};
    std::map<Network, std::int64_t> counts;
    // A network's count starts at zero on first use; one without closed trades gets no entry.
    for (const auto& trip : closed) ++counts[trip.asset.network];
    lens("lens-network", [networks, benchmarks, counts] { return new NetworkPanel(networks, benchmarks, counts); });
  }

  {
    // The review's chains, or, where the sample rolled none far enough, one chain per six
    // closed trades with a link between each pair that follows.
    std::vector<Chain> chains = review->chains ? *review->chains : std::vector<Chain>{};
    // This also holds for an empty list. Shorter chains from the review are kept, and the made-up
    // ones are added after them.
    if (std::none_of(chains.begin(), chains.end(), [](const Chain& c) { return c.trips.size() >= 3; })) {
      // A chain starts only where three trades are left, and adding stops at four chains in total,
      // the review's own included. With eight closed trades there is a chain at 0 but none at 6.
      for (std::size_t i = 0; i + 3 <= closed.size() && chains.size() < 4; i += 6) {
        Chain chain;
        chain.id = closed[i].id();
        chain.start = closed[i].openedAt;
        // Starting from an empty list, the lengths run 3, 4, 5, 3, so the lens shows chains of
        // unequal length.
        const std::size_t legs = 3 + chains.size() % 3;
        // The end is held to the list. With nine trades, the second chain starts at 6 and asks for
        // four legs but gets the three that are left.
        for (std::size_t j = i; j < std::min(closed.size(), i + legs); ++j) {
          chain.trips.push_back(closed[j].id());
          chain.pnl += closed[j].realizedPnL();
          // The first trade has nothing before it, so three trades give two links. Odd positions
          // carry the full amount invested and even ones 30% of it.
          if (j > i) chain.edges.push_back({closed[j - 1].id(), closed[j].id(), closed[j].invested * (j % 2 ? 1 : 0.3)});
        }
        chain.stake = closed[i].invested;
        chain.toll = 3.5 * static_cast<double>(chain.trips.size());
        chains.push_back(std::move(chain));
      }
    }
    inPanel("chains-lens", [chains, trips = LensContent::tripTable(*review)] { return new ChainsLens(chains, trips, {}); });
  }

  if (review->holds) {
    const HoldReport holds = *review->holds;
    std::map<std::string, RoundTrip> trips;
    // If two trips share an id, emplace keeps the first.
    for (const auto& trip : review->trips) trips.emplace(trip.id(), trip);
    lens("lens-holds", [holds, trips] { return new HoldsLens(holds, trips, {}, {}); });
  }
  {
    const FeeReport fees = slices->fees;
    // The toll is optional to the lens, so a review without one still gets its fees surface.
    const std::optional<TollReport> toll = review->toll ? std::optional<TollReport>(*review->toll) : std::nullopt;
    inPanel("lens-fees", [fees, toll] { return new FeesLens(fees, toll, {}); });
  }
  if (review->ev) {
    const EVReport ev = *review->ev;
    std::map<std::string, RoundTrip> trips;
    for (const auto& trip : review->trips) trips.emplace(trip.id(), trip);
    lens("lens-ev", [ev, trips] { return new EVLens(ev, trips, {}); });
    EVReport empty;
    // Only this field is carried over from the real report; the rest stays at its defaults to give
    // the empty state.
    empty.of = ev.of;
    lens("lens-ev-empty", [empty] { return new EVLens(empty, {}, {}); });
  }

  {
    lens("lens-tape", [closed] { return new TapePanel(closed); });
    lens("lens-tape-empty", [] { return new TapePanel({}); });
    std::vector<Network> networks;
    for (const auto& entry : review->byNetwork) networks.push_back(entry.network);
    const RuleBook scatterBook = *book;
    lens("lens-scatter", [scatterBook, networks] { return new ScatterPanel(scatterBook, networks); });
  }

  {
    std::vector<TypeStats> types = review->byType ? *review->byType : std::vector<TypeStats>{};
    Slices::FieldResults field = slices->field;
    if (types.empty()) {
      // The sample finds no trade types; without types of its own the lens shows the closed
      // trades dealt into three made-up types, each held against a made-up blind buyer.
      types = madeUpTypes(closed);
      // Types and field are replaced together, since the results name their types by id and would
      // not match another set.
      field = madeUpField(types);
    }
    lens("lens-types", [types, field] { return new TypesLens(types, field, {}); });
  }
  // Without types: the card before any study is pulled, and after a pull that found nothing.
  add("lens-types-empty", [] {
    return backdrop({new TypesLens({}, {}, {}), new TypesLens({}, {{}, true}, {})}, {.width = 960});
  });

  // The drift lens over the review's report, or one made of the closed trades' readings.
  std::optional<StateReport> state;
  if (review->state) state = *review->state;
  // Tested again after this fallback, so the surface is left out only when neither source gives a
  // report.
  if (!state) state = StateReport::make(closed);
  if (state) {
    const StateReport report = *state;
    inPanel("lens-drift", [report] { return new SeismographLens(report, {}); });
  }
}

}  // namespace qx::app
