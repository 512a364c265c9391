// The rule inspector: the forms of a rule on its trades, the example trade, the order of the
// sections, the trial of a nearby value and its stale results, and the widget's wiring of
// the trial, the copy control and the following card.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Async.h"
#include "Rules/RuleVariants.h"
#include "RulesPage/RuleInspector.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/TrustMeter.h"
#include "Trades/BookSupport.h"

namespace qx::app {
namespace {
namespace rule_inspector_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::floorRule;
using RuleInspect::Section;

constexpr Date kOpened = 1'780'000'000;

/// A closed trade of its own token that made `pnl` dollars, closed `closeAfter` seconds
/// after it opened.
RoundTrip trade(const std::string& token, double pnl, double closeAfter = 3600, bool scored = true) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::base(), "0x" + std::string(40 - token.size(), '0') + token);
  trip.symbol = "TKN";
  trip.openedAt = kOpened;
  trip.closedAt = kOpened + closeAfter;
  trip.invested = 100;
  trip.costOfSold = scored ? 100 : 0;
  trip.proceeds = trip.costOfSold + pnl;
  return trip;
}

RuleBook::Rule ruleOver(const std::vector<RoundTrip>& trips, std::optional<double> keeps) {
  std::vector<std::string> ids;
  for (const auto& trip : trips) ids.push_back(trip.id());
  auto rule = floorRule("r", ids);
  rule.insight.replay.reset();
  rule.keeps = keeps;
  return rule;
}

TEST(RuleInspectorLogic, OnItsTradesTakesOneOfThreeForms) {
  const auto a = trade("a", -100), b = trade("b", -20), c = trade("c", 30);
  RoundTrip open = trade("d", 0);
  open.closedAt.reset();
  const RoundTrip unscored = trade("e", 500, 3600, false);

  // Nothing kept and nothing touched.
  auto none = ruleOver({}, std::nullopt);
  const auto noValues = RuleInspect::onItsTrades(none, {a});
  EXPECT_EQ(noValues.form, RuleInspect::OnItsTrades::Form::noValues);
  EXPECT_EQ(noValues.title, "Keeps");

  // A reminder counts every touched trip, open and unscored ones too; singular for one.
  EXPECT_EQ(RuleInspect::onItsTrades(ruleOver({a}, std::nullopt), {a}).countLine, "1 trade");
  auto reminder = ruleOver({a, open, unscored}, std::nullopt);
  const auto broke = RuleInspect::onItsTrades(reminder, {a, unscored});
  EXPECT_EQ(broke.form, RuleInspect::OnItsTrades::Form::reminder);
  EXPECT_EQ(broke.title, "Not followed");
  EXPECT_EQ(broke.countLine, "3 trades");
  auto positions = reminder;
  positions.insight.spec = RuleSpec{RuleSpec::ReviewOld{86'400}};
  positions.trips.insert("x");
  EXPECT_EQ(RuleInspect::onItsTrades(positions, {}).countLine, "4 positions");

  // Keeps: only closed, scored trades of the rule count; traded −120 with keeps 45 → −75.
  auto keeps = ruleOver({a, b, open, unscored}, 45);
  const auto kept = RuleInspect::onItsTrades(keeps, {a, b, c, unscored});
  EXPECT_EQ(kept.form, RuleInspect::OnItsTrades::Form::keeps);
  EXPECT_EQ(kept.counted, 2);
  EXPECT_EQ(kept.title, "On its 2 trades");
  EXPECT_DOUBLE_EQ(kept.traded, -120);
  EXPECT_DOUBLE_EQ(kept.ruled, -75);
  // Keeps but none of its trades closed: counts 0.
  EXPECT_EQ(RuleInspect::onItsTrades(ruleOver({open}, 10), {a}).title, "On its 0 trades");
}

TEST(RuleInspectorLogic, KeepsColoursTurnAtHalfACentAndMuteOnAnOffRule) {
  struct Case {
    double keeps;
    RuleState state;
    PaletteColor want;
  };
  const Case cases[] = {
      {-0.004, RuleState::following, PaletteColor::accent}, {-0.006, RuleState::following, PaletteColor::loss},
      {-0.006, RuleState::trying, PaletteColor::loss},      {0, RuleState::trying, PaletteColor::accent},
      {-500, RuleState::off, PaletteColor::muted},          {500, RuleState::off, PaletteColor::muted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RuleInspect::keepsColor(c.keeps, c.state), c.want) << c.keeps;
  }
  // A tried value has no state: only its sign counts.
  EXPECT_EQ(RuleInspect::triedColor(-0.004), PaletteColor::accent);
  EXPECT_EQ(RuleInspect::triedColor(-0.006), PaletteColor::loss);
}

TEST(RuleInspectorLogic, RangeHelpJoinsTheKnownSentenceWhenThereIsOne) {
  const std::string method = " Vornacle samples your trading days 1,000 times at random and replays each run.";
  Estimate range(20, -12.5, 40, 30, false);
  const std::string sentence = Display::prose(range.rangeSentence());
  EXPECT_EQ(RuleInspect::rangeHelp(range, Calendar::utc()), sentence + method);
  range.known = Known::by(kOpened);
  const std::string known = *range.knownSentence(Calendar::utc());
  EXPECT_EQ(RuleInspect::rangeHelp(range, Calendar::utc()),
            Display::prose(range.rangeSentence() + " " + known) + method);
  // The minus of the low end is kept to its amount.
  EXPECT_NE(RuleInspect::rangeHelp(range, Calendar::utc()).find("\u2212\u2060"), std::string::npos);
}

TEST(RuleInspectorLogic, ExampleTripPicksTheLargestChangeOrTheLatestTrade) {
  // Replay: a floor at 0 on −30 changes it by 30; a scale of 0 on +40 by 40 (down); a floor
  // on −50 by 50 (up). The unsigned change decides; ties go to the first.
  const auto tieA = trade("a", -30), tieB = trade("b", -30), down = trade("c", 40), up = trade("d", -50);
  auto rule = floorRule("r", {tieA.id(), tieB.id(), up.id()});
  rule.insight.replay->effects[down.id()] = Replay::Scale{0};
  // The example points into the trades given, so each list outlives its pick.
  const std::vector<RoundTrip> ties{tieA, tieB}, both{tieA, down, up}, reversed{down, tieA};
  auto pick = RuleInspect::exampleTrip(rule, ties);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->trip->id(), tieA.id());
  pick = RuleInspect::exampleTrip(rule, both);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->trip->id(), up.id()) << "+50 beats −40";
  ASSERT_TRUE(pick->effect);
  pick = RuleInspect::exampleTrip(rule, reversed);
  EXPECT_EQ(pick->trip->id(), down.id()) << "−40 beats +30";
  // Effects only on trades that are not closed: no example, whatever the trips say.
  EXPECT_FALSE(RuleInspect::exampleTrip(rule, {trade("z", 5)}));

  // No replay: the latest close among the rule's trips, ties to the first.
  const auto early = trade("e", 1, 100), late = trade("f", 1, 900), lateToo = trade("g", 1, 900);
  auto reminder = ruleOver({early, late, lateToo}, std::nullopt);
  const std::vector<RoundTrip> closes{early, late, lateToo, trade("h", 1, 5000)};
  pick = RuleInspect::exampleTrip(reminder, closes);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->trip->id(), late.id());
  EXPECT_FALSE(pick->effect);
  EXPECT_FALSE(RuleInspect::exampleTrip(reminder, {trade("h", 1)}));
}

TEST(RuleInspectorLogic, ExampleLinesAndFocus) {
  const auto trip = trade("a", -40, 2700);
  auto rule = floorRule("r", {trip.id()}, 0, RuleSpec{RuleSpec::PriceStop{0.15}});
  rule.name = "Price stop";
  const std::string line = RuleInspect::effectLine(rule, trip, Replay::Effect{Replay::Floor{0}});
  ASSERT_EQ(line.rfind("Price stop: ", 0), 0u) << line;
  const std::string clause = line.substr(std::string("Price stop: ").size());
  ASSERT_FALSE(clause.empty());
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(clause[0]))) << clause;
  EXPECT_EQ(RuleInspect::effectLine(rule, trip, std::nullopt), "This trade broke the rule.");
  EXPECT_EQ(RuleInspect::happened(trip, Calendar::utc()),
            "You bought TKN on " + Fmt::day(kOpened, Calendar::utc()) + " and sold after 45 minutes for \u2212\u2060$40.00.");

  ASSERT_TRUE(RuleInspect::exampleStop(rule));
  EXPECT_EQ(*RuleInspect::exampleStop(rule), (std::pair<double, std::string>{0.15, "Price stop"}));
  auto timed = rule;
  timed.insight.spec = RuleSpec{RuleSpec::TimeStop{3600}};
  EXPECT_FALSE(RuleInspect::exampleStop(timed));

  auto focus = RuleInspect::exampleFocus(rule, trip);
  EXPECT_EQ(focus.rules, std::set<std::string>{"r"});
  EXPECT_EQ(focus.selected, trip.id());
  rule.insight.replay.reset();
  EXPECT_TRUE(RuleInspect::exampleFocus(rule, trip).rules.empty());
}

TEST(RuleInspectorLogic, SectionsFollowTheirFixedOrderUnderTheirConditions) {
  using In = RuleInspect::SectionInputs;
  struct Case {
    In in;
    std::vector<Section> want;
  };
  const Case cases[] = {
      {In{}, {Section::stateControl, Section::onItsTrades}},
      {In{true, true, true, true, true, true, true},
       {Section::stateControl, Section::onItsTrades, Section::frequency, Section::example, Section::trust,
        Section::otherValues, Section::blend, Section::since}},
      // A sensitivity without keeps (a reminder) gives no "At other values".
      {In{false, true, false, true, false, false, false},
       {Section::stateControl, Section::onItsTrades, Section::example}},
      {In{false, false, false, true, true, true, false},
       {Section::stateControl, Section::onItsTrades, Section::otherValues, Section::blend}},
  };
  for (const auto& c : cases) EXPECT_EQ(RuleInspect::sections(c.in), c.want);

  Trust trust;
  trust.checks = {{Trust::Mark::pass, "Holds on both halves."}, {Trust::Mark::shaky, "Only 3 trades."}};
  EXPECT_FALSE(RuleInspect::noteShown("Only 3 trades.", trust));
  EXPECT_TRUE(RuleInspect::noteShown("Only 3 trades", trust));
  EXPECT_TRUE(RuleInspect::noteShown("Only 3 trades.", std::nullopt));
}

TEST(RuleInspectorLogic, TrustChecksSpeakTheirVerdictAndTidiedText) {
  EXPECT_EQ(RuleInspect::spokenCheck({Trust::Mark::luck, "Only 3  trades."}), "Unsatisfactory, Only 3\u00a0trades.");
  EXPECT_EQ(RuleInspect::spokenCheck({Trust::Mark::neutral, "x"}), "No test, x");
  EXPECT_EQ(TrustMeter::verdict(Trust::Mark::pass), "Passes");
  EXPECT_EQ(TrustMeter::verdict(Trust::Mark::shaky), "Weak");
  EXPECT_EQ(RuleInspect::markSymbol(Trust::Mark::luck).second, PaletteColor::loss);
}

TEST(RuleInspectorLogic, CapitalizedWorksOnWholeCodePoints) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"sold after 45 minutes", "Sold after 45 minutes"},
      {"\u00e9tait", "\u00c9tait"},
      {"\u2212$5.00", "\u2212$5.00"},
      {"\u2060x", "\u2060x"},
      {"\u00a0x", "\u00a0x"},
      {"S", "S"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Display::capitalized(in), want) << in;
  EXPECT_EQ(Display::prose(""), "");
}

Sensitivity::Point point(std::string label, double keeps, bool fitted = false) { return {std::move(label), keeps, fitted}; }

TEST(RuleInspectorLogic, TrialRunsOncePerLabelAndDropsStaleResults) {
  RuleInspect::Trial trial;
  EXPECT_FALSE(trial.begin(true)) << "nothing tried, nothing runs";

  trial.pick(point("10%", 5));
  const auto first = trial.begin(true);
  ASSERT_TRUE(first);
  EXPECT_TRUE(trial.waiting());
  EXPECT_FALSE(trial.begin(true)) << "the same label is not restarted";

  // B picked while A replays: A's result is dropped, B's kept.
  trial.pick(point("20%", 8));
  const auto second = trial.begin(true);
  ASSERT_TRUE(second);
  EXPECT_FALSE(trial.deliver(*first, Replay{}));
  EXPECT_FALSE(trial.replay());
  EXPECT_TRUE(trial.deliver(*second, Replay{}));
  EXPECT_TRUE(trial.replay());

  // The rule's own value closes the trial; so does a rule switch, and a late result of the
  // closed trial is dropped.
  trial.pick(point("15%", 6, true));
  EXPECT_FALSE(trial.tried());
  trial.pick(point("20%", 8));
  const auto third = trial.begin(true);
  trial.ruleChanged();
  EXPECT_FALSE(trial.tried());
  EXPECT_FALSE(trial.deliver(*third, Replay{}));
  EXPECT_FALSE(trial.replay());
}

TEST(RuleInspectorLogic, TrialThatEndsWithoutAReplayStopsWaiting) {
  RuleInspect::Trial trial;
  trial.pick(point("10%", 5));
  const auto run = trial.begin(true);
  ASSERT_TRUE(run);
  EXPECT_TRUE(trial.deliver(*run, std::nullopt));
  EXPECT_TRUE(trial.ended());
  EXPECT_FALSE(trial.waiting());
  // No variant of the label: nothing runs and the trial ends at once.
  trial.pick(point("30%", 1));
  EXPECT_FALSE(trial.begin(false));
  EXPECT_TRUE(trial.ended());
}

TEST(RuleInspectorLogic, AffectedCountsScoredTripsOnly) {
  const auto a = trade("a", -30), b = trade("b", 10), unscored = trade("c", 99, 3600, false);
  Replay replay;
  replay.effects[a.id()] = Replay::Skip{};
  replay.effects[unscored.id()] = Replay::Skip{};
  const auto hit = RuleInspect::affected(replay, {a, b, unscored});
  EXPECT_EQ(hit.count, 1);
  EXPECT_DOUBLE_EQ(hit.traded, -30);
  EXPECT_EQ(RuleInspect::affected(Replay{}, {a}).count, 0);
}

TEST(RuleInspectorLogic, FooterAndBlendControls) {
  const RuleSpec stop{RuleSpec::PriceStop{0.15}};
  auto rule = floorRule("r", {"t1"}, 0, stop);
  EXPECT_EQ(RuleInspect::tradesButton(rule), "Show 1 Trade");
  auto old = floorRule("o", {"t1", "t2", "t3"}, 0, RuleSpec{RuleSpec::ReviewOld{86'400}});
  EXPECT_EQ(RuleInspect::tradesButton(old), "Show 3 Positions");
  EXPECT_FALSE(RuleInspect::tradesButton(floorRule("n", {})));

  EXPECT_EQ(RuleInspect::editControl(rule, true), RuleInspect::EditControl::copy);
  EXPECT_EQ(RuleInspect::editControl(floorRule("n", {}), true), RuleInspect::EditControl::none);

  Blend blend{stop, stop, 0.6, 40};
  EXPECT_FALSE(RuleInspect::blendFollowShown(blend, true));
  blend.blended = RuleSpec{RuleSpec::PriceStop{0.2}};
  EXPECT_TRUE(RuleInspect::blendFollowShown(blend, true));
  EXPECT_FALSE(RuleInspect::blendFollowShown(blend, false));
}

// ---- The widget -------------------------------------------------------------------------------

/// A price-stop rule with keeps and a sensitivity over its real nearby values.
RuleInspector::Inputs stopInputs(std::vector<RuleSpec>* followed) {
  const RuleSpec stop{RuleSpec::PriceStop{0.15}};
  const auto trip = trade("a", -40);
  auto rule = floorRule("r", {trip.id()}, 0, stop);
  rule.keeps = 40;
  RuleInspector::Inputs in;
  in.rule = rule;
  in.state = RuleState::trying;
  in.closed = {trip};
  Sensitivity sensitivity;
  const auto variants = RuleVariants::of(stop);
  for (const auto& variant : *variants) sensitivity.points.push_back({variant.label, 10, variant.isFitted});
  sensitivity.note = "Holds at nearby values.";
  in.sensitivity = sensitivity;
  in.set = [](RuleState) {};
  in.show = [](const TradeFocus&) {};
  in.followAt = [followed](const RuleSpec& spec) { followed->push_back(spec); };
  in.calendar = Calendar::utc();
  return in;
}

const Sensitivity::Point& otherPoint(const RuleInspector::Inputs& in) {
  for (const auto& p : in.sensitivity->points)
    if (!p.isFitted) return p;
  throw std::logic_error("no other point");
}

TEST(RuleInspectorWidget, FollowAtTheTriedValueFollowsAndClosesTheBox) {
  std::vector<RuleSpec> followed;
  RuleInspector inspector(stopInputs(&followed));
  const auto tried = otherPoint(inspector.inputs());
  inspector.pick(tried);
  ASSERT_TRUE(inspector.trialBox());
  ASSERT_TRUE(inspector.trial().tried());
  // The replay arrives from the worker.
  ASSERT_TRUE(MainQueue::runUntil([&] { return !inspector.trial().waiting(); }));
  EXPECT_TRUE(inspector.trial().replay() || inspector.trial().ended());

  inspector.followTried();
  ASSERT_EQ(followed.size(), 1u);
  EXPECT_EQ(followed[0], *RuleInspect::variantSpec(inspector.inputs().rule.insight.spec, tried.label));
  EXPECT_FALSE(inspector.trial().tried());
  EXPECT_FALSE(inspector.trialBox());
}

TEST(RuleInspectorWidget, AnotherRuleClosesTheTrialAndResetsTheCopyControl) {
  std::vector<RuleSpec> followed;
  auto in = stopInputs(&followed);
  RuleInspector inspector(in);
  inspector.copyRule();
  EXPECT_TRUE(inspector.copied());
  EXPECT_TRUE(inspector.copyButton()->text().endsWith("Done"));
  EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
  inspector.pick(otherPoint(in));
  inspector.hover(RuleState::following, true);

  // The same rule again keeps everything.
  inspector.setInputs(in);
  EXPECT_TRUE(inspector.copied());
  EXPECT_TRUE(inspector.trial().tried());

  auto other = in;
  other.rule.insight.id = "r2";
  inspector.setInputs(other);
  EXPECT_FALSE(inspector.copied());
  EXPECT_TRUE(inspector.copyButton()->text().endsWith("Copy as Text")) << inspector.copyButton()->text().toStdString();
  EXPECT_FALSE(inspector.trial().tried());
  EXPECT_EQ(inspector.hovered(), RuleState::following) << "the hovered segment is not reset";
  MainQueue::runUntil([] { return Workers::running() == 0 && MainQueue::pending() == 0; });
}

TEST(RuleInspectorWidget, SectionsShownAndTheFollowingCardLast) {
  std::vector<RuleSpec> followed;
  auto in = stopInputs(&followed);
  in.rule.trust = Trust{};
  in.rule.trust->checks = {{Trust::Mark::pass, "Holds at nearby values."}};
  in.since = [] { return new QWidget; };
  RuleInspector inspector(in);
  const std::vector<std::string> want = {"On its 1 trade", "Example", "How much to trust it", "At other values",
                                         "Lightweight signals, stored on this computer only for 90 days"};
  EXPECT_EQ(inspector.sectionTitles(), want);
  EXPECT_TRUE(inspector.sinceCard());
  // The note repeats a trust check, so it is not shown under the strip.
  int shown = 0;
  for (auto* label : inspector.findChildren<QLabel*>()) shown += label->text() == "Holds at nearby values." ? 1 : 0;
  EXPECT_EQ(shown, 1) << "only the trust check says it";

  // The preview covers the captions while a segment with a preview is hovered.
  in.preview = [](RuleState state) -> std::optional<std::string> {
    if (state == RuleState::following) return std::string("Follow: Your rules keep +$40.00, no change.");
    return std::nullopt;
  };
  inspector.setInputs(in);
  inspector.hover(RuleState::following, true);
  EXPECT_EQ(inspector.previewText(), "Follow: Your rules keep +$40.00, no change.");
  inspector.hover(RuleState::trying, true);
  inspector.hover(RuleState::following, false);  // the leave arrives after the next enter
  EXPECT_EQ(inspector.hovered(), RuleState::trying);
  EXPECT_TRUE(inspector.previewText().isEmpty());
}

}  // namespace rule_inspector_tests
}  // namespace
}  // namespace qx::app
