/*
 * Checks the widgets that show the outcome of a pre-trade check and turn it into a kept plan: the
 * verdict banner, the bar of a rule's measure, the result view, the plan form and the scroll box.
 * The first tests build a check by hand with line() and check(), then compare what the static
 * functions return with what the built widgets hold. The later ones drive real widgets with
 * simulated clicks and keys, and collect results through callbacks that write to locals or fixture
 * members. Those targets are declared before the widget that calls them, so they outlive it.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTest>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Fmt.h"
#include "Positions/PlanForm.h"
#include "Positions/PreTradeResult.h"
#include "Positions/VerdictBanner.h"
#include "Theme/Components.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace pre_trade_result_tests {

using State = PreTradeCheck::State;
using StateCase = PreTradeCheck::State::Case;
using Verdict = PreTradeCheck::Verdict;

const AssetID kAsset = AssetID::token(Network::solana(), "EKpQGSJtjMFqKZ9KQanSqYXRcF8fBopzLHYxdM65zcjm");

// The counter gives each rule an id of its own (r1, r2 and so on), so two lines of the same kind
// and name in one check are still different rules. Without a measure the line carries none, which
// the bar tests rely on.
PreTradeCheck::Line line(RuleSpec spec, std::string name, State state, std::optional<PreTradeMeasure> measure = {}) {
  static int ids = 0;
  return {AdoptedRule::make("r" + std::to_string(++ids), std::move(spec), std::nullopt, std::move(name), Advice{}, 0),
          state, "A line.", measure};
}

// The default headline holds markup on purpose: a test that gets it back can tell whether it was
// shown as written or taken as rich text.
PreTradeCheck check(Verdict verdict, std::vector<PreTradeCheck::Line> lines, std::string headline = "<b>Headline</b>") {
  PreTradeCheck out;
  out.token = "WIF";
  out.verdict = verdict;
  out.headline = std::move(headline);
  out.lines = std::move(lines);
  return out;
}

// The reason is built from the lines whose state matches the verdict: no lines for a no, wait
// lines for a not now. One match names the rule, several are counted, and none falls back to the
// headline. An allowed verdict has no reason, even with a no line in the check.
TEST(VerdictBannerTest, TheReasonNamesTheOneRuleOrCountsThem) {
  const auto no = State::of(StateCase::no);
  const auto wait = State::wait(100);
  struct Case {
    const char* what;
    PreTradeCheck check;
    std::optional<std::string> why;
  };
  // Its one line is ok, so no rule accounts for the wait and the headline has to. The plain space
  // in "3:31 PM" comes back as a no-break space.
  const PreTradeCheck stopped = check(Verdict::notNow(5), {line(RuleSpec::Cooldown{1}, "Cooldown", State::of(StateCase::ok))},
                                      "Don't buy right now. You set a stop at 3:31 PM. You can buy tomorrow.");
  // In the case of three waits, five lines go in and three are counted: the limit and the no do
  // not add to a not now verdict. The built-in rule is worded by its kind, the written one by its
  // quoted name.
  const std::vector<Case> cases = {
      {"one built-in rule", check(Verdict::no(), {line(RuleSpec::CapLimit{1}, "Market Cap", no)}),
       "Your market cap rule says no"},
      {"one written rule", check(Verdict::no(), {line(RuleSpec{RuleProgram{}}, "No Memes", no)}),
       "Your rule \u201cNo Memes\u201d says no"},
      {"three waits", check(Verdict::notNow(5), {line(RuleSpec::Cooldown{1}, "Cooldown", wait),
                                                 line(RuleSpec::Cooldown{2}, "Cooldown", State::wait(200)),
                                                 line(RuleSpec::Cooldown{3}, "Cooldown", wait),
                                                 line(RuleSpec::Cooldown{4}, "Cooldown", State::of(StateCase::limit)),
                                                 line(RuleSpec::Cooldown{5}, "Cooldown", no)}),
       "3 of your rules say wait"},
      {"one wait", check(Verdict::notNow(5), {line(RuleSpec::Cooldown{1}, "Cooldown", wait)}), "Your cooldown rule says wait"},
      // Shown as prose: the time keeps its unit on its line.
      {"held by the day's stop, no rule behind it", stopped,
       "Don't buy right now. You set a stop at 3:31\u00A0PM. You can buy tomorrow."},
      {"no without a no line: the headline says why", check(Verdict::no(), {line(RuleSpec::Cooldown{1}, "Cooldown", wait)}),
       "<b>Headline</b>"},
      {"held, and nothing says why", check(Verdict::notNow(5), {}, ""), std::nullopt},
      {"allowed", check(Verdict::allowed(), {line(RuleSpec::Cooldown{1}, "Cooldown", no)}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VerdictBanner::why(c.check), c.why);
    VerdictBanner banner(c.check, true);
    // The label exists exactly when there is a reason, so callers must expect a null whyLabel().
    EXPECT_EQ(banner.whyLabel() != nullptr, c.why.has_value());
  }
  VerdictBanner banner(cases[0].check, false);
  EXPECT_EQ(banner.titleLabel()->text(), QStringLiteral("Do not buy"));
  EXPECT_EQ(banner.titleLabel()->textFormat(), Qt::PlainText);
  // Qt reads a tool tip that looks like markup as rich text, so the angle brackets must be escaped
  // here, while the title label is set to plain text instead.
  EXPECT_EQ(banner.toolTip(), QStringLiteral("&lt;b&gt;Headline&lt;/b&gt;")) << "the headline is shown as written";
  // For the same verdict the second argument alone changes the background.
  EXPECT_EQ(VerdictBanner::look(Verdict::Case::notNow, true).background, PaletteColor::surface);
  EXPECT_EQ(VerdictBanner::look(Verdict::Case::notNow, false).background, PaletteColor::well);
  EXPECT_EQ(VerdictBanner::look(Verdict::Case::no, true),
            (VerdictBanner::Look{PaletteColor::lossSoft, "hand.raised.fill", PaletteColor::lossInk, PaletteColor::lossInk}));
}

TEST(MeasureBarTest, ValuesAndGeometry) {
  Fmt::setCurrentLocale("en_US");
  // The minimum goes into both the rule and the measure, so the two agree in each case built here.
  const auto cap = [](double value, double minimum) {
    return line(RuleSpec::CapLimit{minimum}, "Market cap", State::of(StateCase::no), PreTradeMeasure{value, minimum});
  };
  // Value 0: a stub of the least width in the loss colour, the tick at 1 ÷ 1.3.
  const auto zero = MeasureBar::values(cap(0, 250'000));
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->below);
  EXPECT_DOUBLE_EQ(zero->tick, 1 / 1.3);
  const auto stub = MeasureBar::geometry(*zero, 300, 80);
  EXPECT_DOUBLE_EQ(stub.fillWidth, MeasureBar::kFillHeight);
  // With a bar of 300 the tick's centre is at 300 / 1.3, about 230.8, and its left edge 1.1 before
  // that. A caption of 80 centred there starts at about 190.8.
  EXPECT_DOUBLE_EQ(stub.tickX, 300 / 1.3 - 1.1);
  EXPECT_TRUE(stub.valueAtLeft);
  EXPECT_DOUBLE_EQ(stub.minimumX, 300 / 1.3 - 40) << "centred under the tick";
  // Centred, a caption of 160 would run from about 150.8 to 310.8, past the end at 300, so it is
  // moved back to start at 140.
  EXPECT_DOUBLE_EQ(MeasureBar::geometry(*zero, 300, 160).minimumX, 300 - 160) << "kept inside the bar";
  // Equal: not below, fill and tick both at 1 ÷ 1.3.
  const auto equal = *MeasureBar::values(cap(250'000, 250'000));
  EXPECT_FALSE(equal.below);
  EXPECT_DOUBLE_EQ(equal.fill, equal.tick);
  EXPECT_DOUBLE_EQ(MeasureBar::geometry(equal, 300, 80).fillWidth, 300 / 1.3);
  // A value well above: the tick in the left half, the value's caption at the right end.
  const auto above = *MeasureBar::values(cap(1'000'000, 100'000));
  const auto right = MeasureBar::geometry(above, 300, 40);
  EXPECT_FALSE(right.valueAtLeft);
  EXPECT_DOUBLE_EQ(right.minimumX, 300 * above.tick - 20);
  // Aligning a caption of 400 to the right end would start it at -100. The left edge wins, so the
  // start is never negative here.
  EXPECT_DOUBLE_EQ(MeasureBar::geometry(above, 300, 400).minimumX, 0) << "a wider caption starts at the left edge";
  EXPECT_EQ(above.value, Fmt::cap(1'000'000));
  // No bar: no measure, a minimum of 0, a rule of another kind.
  EXPECT_EQ(MeasureBar::values(cap(5, 0)), std::nullopt);
  EXPECT_EQ(MeasureBar::values(line(RuleSpec::CapLimit{1}, "Market cap", State::of(StateCase::no))), std::nullopt);
  EXPECT_EQ(MeasureBar::values(line(RuleSpec::Cooldown{1}, "Cooldown", State::of(StateCase::no), PreTradeMeasure{1, 2})),
            std::nullopt);
  // A token age rule gets a bar as well, but its minimum is worded as a duration rather than as a
  // cap.
  const auto age = MeasureBar::values(line(RuleSpec::TokenAge{86'400}, "Token age", State::of(StateCase::ok),
                                           PreTradeMeasure{172'800, 86'400}));
  ASSERT_TRUE(age);
  EXPECT_EQ(age->minimum, Fmt::duration(86'400));
}

TEST(PreTradeResultTest, GlyphsTilesAndRows) {
  struct Case {
    State state;
    PreTradeResult::Glyph glyph;
  };
  for (const auto& c : {Case{State::wait(9), {"timer", PaletteColor::muted}}, Case{State::of(StateCase::ok), {"checkmark", PaletteColor::gain}},
                        Case{State::of(StateCase::limit), {"exclamationmark.triangle", PaletteColor::ink}},
                        Case{State::of(StateCase::no), {"xmark", PaletteColor::loss}},
                        Case{State::of(StateCase::plan), {"pin", PaletteColor::accent}},
                        Case{State::of(StateCase::unknown), {"questionmark.circle", PaletteColor::muted}}}) {
    EXPECT_EQ(PreTradeResult::glyph(c.state), c.glyph) << c.glyph.symbol;
  }
  // No lines: header, banner and disclaimer with nothing between.
  PreTradeResult empty(check(Verdict::allowed(), {}), Network::solana(), "addr", {}, kAsset, {});
  EXPECT_TRUE(empty.lineRows().empty());
  EXPECT_EQ(empty.planState(), PreTradeResult::PlanState::unavailable) << "no keep action, no plan";

  // Both lines carry the same measure and differ in the kind of rule, so the bar in the first row
  // and its absence in the second come from the kind alone.
  PreTradeResult view(check(Verdict::no(), {line(RuleSpec::CapLimit{9}, "Market cap", State::of(StateCase::no), PreTradeMeasure{1, 9}),
                                            line(RuleSpec::Cooldown{1}, "Cooldown", State::of(StateCase::ok), PreTradeMeasure{1, 9})}),
                      Network::solana(), "addr", {}, std::nullopt, [](const TradePlan&) {});
  // Here the keep action is given and the asset is not, the reverse of the view above. A plan is
  // offered only when both are there.
  EXPECT_EQ(view.planState(), PreTradeResult::PlanState::unavailable) << "no asset, no plan";
  const auto rows = view.lineRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->findChildren<MeasureBar*>().size(), 1u);
  EXPECT_EQ(rows[1]->findChildren<MeasureBar*>().size(), 0u) << "a cooldown has no bar whatever its measure";
}

TEST(PreTradeResultTest, CloseAndTheWayToAKeptPlan) {
  int cleared = 0;
  int opened = 0;
  std::vector<TradePlan> kept;
  PreTradeResult view(check(Verdict::allowed(), {}), Network::solana(), "addr", [&] { ++cleared; }, kAsset,
                      [&](const TradePlan& plan) { kept.push_back(plan); }, [&] { ++opened; });
  // A simulated click lands on the middle of the button, so the view gets a size and is shown, and
  // thereby laid out, before the first one.
  view.resize(320, 400);
  view.show();
  QTest::mouseClick(view.closeButton(), Qt::LeftButton);
  EXPECT_EQ(cleared, 1);

  // Closing just calls the action given: the view itself stays usable and still offers a plan.
  ASSERT_EQ(view.planState(), PreTradeResult::PlanState::offer);
  QTest::mouseClick(view.planButton(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(view.planState(), PreTradeResult::PlanState::form);
  PlanForm* form = view.planForm();
  ASSERT_TRUE(form);
  QTest::keyClicks(form->field(PlanForm::Field::stop), "8");
  // Keeping the plan ends the form's part. planForm() is null afterwards, so the form pointer is
  // not used past this click.
  QTest::mouseClick(form->keepButton(), Qt::LeftButton);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].asset, kAsset);
  EXPECT_EQ(kept[0].symbol, "WIF");
  EXPECT_EQ(view.planState(), PreTradeResult::PlanState::kept);
  EXPECT_TRUE(view.planning()) << "the confirmation wins over the open form";
  EXPECT_EQ(view.planForm(), nullptr);

  // Without an action for the opened form, pressing only opens it.
  PreTradeResult quiet(check(Verdict::allowed(), {}), Network::solana(), "addr", {}, kAsset, [](const TradePlan&) {});
  quiet.show();
  QTest::mouseClick(quiet.planButton(), Qt::LeftButton);
  EXPECT_EQ(quiet.planState(), PreTradeResult::PlanState::form);
}

class PlanFormTest : public ::testing::Test {
 protected:
  PlanFormTest() { form.show(); }
  // Keys add to what the field already holds and do not replace it, so a test that reuses a field
  // clears it first.
  void type(PlanForm::Field field, const char* text) { QTest::keyClicks(form.field(field), text); }
  // A disabled button ignores the click, which lets a test press it and check that nothing was
  // kept.
  void press() { QTest::mouseClick(form.keepButton(), Qt::LeftButton); }

  ::qx::test::FakeClock clock{1'780'000'000};
  std::vector<TradePlan> kept;
  // Must stay below clock and kept: members are built in order of declaration, and the form takes
  // the clock while its callback writes to kept.
  PlanForm form{kAsset, "WIF", [this](const TradePlan& plan) { kept.push_back(plan); }, nullptr, clock};
};

TEST_F(PlanFormTest, ANewFormIsEmptyAndBlanksDoNotEnableIt) {
  for (auto field : {PlanForm::Field::stop, PlanForm::Field::target, PlanForm::Field::hours, PlanForm::Field::size}) {
    EXPECT_TRUE(form.field(field)->text().isEmpty());
    EXPECT_EQ(form.field(field)->placeholderText(), QStringLiteral("\u2014"));
  }
  EXPECT_FALSE(form.keepButton()->isEnabled());
  QTest::keyClicks(form.whyField(), "  \t ");
  EXPECT_FALSE(form.keepButton()->isEnabled());
  press();
  EXPECT_TRUE(kept.empty());
  // A typed zero is an entry, unlike an empty field, so it enables the button and is kept as a
  // size of 0.
  type(PlanForm::Field::size, "0");
  EXPECT_TRUE(form.keepButton()->isEnabled());
  press();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].size, 0.0);
  EXPECT_EQ(kept[0].why, std::nullopt) << "a reason of blanks is none";
}

TEST_F(PlanFormTest, EntriesBecomeThePlanAsTyped) {
  // Percentages become fractions and hours become seconds: 8 gives 0.08, and 24 gives 24 × 3,600 =
  // 86,400. The target loses its sign, so -30 is kept as 0.3. The reason is trimmed at both ends.
  type(PlanForm::Field::stop, "8");
  type(PlanForm::Field::target, "-30");
  type(PlanForm::Field::hours, "24");
  QTest::keyClicks(form.whyField(), "  breakout  ");
  press();
  press();
  ASSERT_EQ(kept.size(), 2u);
  const auto& plan = kept[0];
  EXPECT_EQ(plan.stop, 0.08);
  EXPECT_EQ(plan.target, 0.3);
  EXPECT_EQ(plan.maxHold, 86'400.0);
  EXPECT_EQ(plan.size, std::nullopt);
  EXPECT_EQ(plan.why, "breakout");
  EXPECT_EQ(plan.madeAt, clock.now());
  EXPECT_EQ(plan.thesis, std::nullopt);
  EXPECT_NE(kept[1].id, plan.id) << "two presses, two plans";
  EXPECT_EQ(kept[1].stop, plan.stop);
  EXPECT_EQ(form.field(PlanForm::Field::stop)->text(), QStringLiteral("8")) << "the form keeps its entries";

  // No bounds: as specified, a loss of 150 % and a negative size are kept as typed.
  struct Case {
    PlanForm::Entries entries;
    std::optional<double> stop, hold, size;
  };
  for (const auto& c : {Case{{.stop = 150}, 1.5, {}, {}}, Case{{.size = -50}, {}, {}, -50.0},
                        Case{{.hours = -2}, {}, -7'200.0, {}}}) {
    // The plan is made without a form, from entries with one field set. Fields left out stay
    // without a value in the plan, and the hours keep their sign: -2 gives -7,200.
    const auto made = PlanForm::plan(c.entries, UUID::random(), kAsset, "WIF", 0);
    EXPECT_EQ(made.stop, c.stop);
    EXPECT_EQ(made.maxHold, c.hold);
    EXPECT_EQ(made.size, c.size);
  }
}

TEST_F(PlanFormTest, NumbersAreReadInTheUsersLocaleAndAnUnreadableOneHoldsTheButton) {
  // The default locale belongs to the whole process. It stays German through typing and pressing,
  // so "2,5" reads as 2.5 hours, or 9,000 seconds. It is put back before the ASSERT, which would
  // otherwise leave the test early and pass German on to later ones.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  type(PlanForm::Field::hours, "2,5");
  press();
  QLocale::setDefault(before);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].maxHold, 9'000.0);

  form.field(PlanForm::Field::hours)->clear();
  type(PlanForm::Field::stop, "eight");
  // With a reason filled in, the form is not empty, so it is the unreadable stop that holds the
  // button.
  QTest::keyClicks(form.whyField(), "breakout");
  EXPECT_FALSE(form.keepButton()->isEnabled()) << "a typed value is never dropped unseen";
  EXPECT_FALSE(form.keepButton()->toolTip().isEmpty());
  // An empty result has two meanings, and the flag tells them apart: blank text is readable and
  // simply no number, while 1e999 is too large for a double and counts as unreadable. The flag is
  // written on both outcomes, so the second call turns it back to true.
  bool readable = true;
  EXPECT_EQ(PlanForm::number(QStringLiteral("1e999"), QLocale::c(), &readable), std::nullopt);
  EXPECT_FALSE(readable);
  EXPECT_EQ(PlanForm::number(QStringLiteral("  "), QLocale::c(), &readable), std::nullopt);
  EXPECT_TRUE(readable);
}

// The limit is 270: content of 180 fits and gives the box its own height, while content of 400 is
// cut to 270 and scrolls.
TEST(BoundedScrollTest, AsTallAsItsContentUpToTheLimit) {
  for (const auto& [content, height, scrolls] : {std::tuple{180, 180, false}, std::tuple{400, 270, true}}) {
    auto* inner = new QWidget;
    // Equal least and greatest heights fix the content's height, so the box cannot stretch or
    // squeeze it and the measured value is exact.
    inner->setMinimumHeight(content);
    inner->setMaximumHeight(content);
    BoundedScroll box(270, inner);
    EXPECT_EQ(box.measured(), 0) << "0 until measured";
    // A plain top-level QWidget starts with a height other than 0, so the box must have set this
    // itself.
    EXPECT_EQ(box.height(), 0);
    box.resize(300, box.sizeHint().height());
    box.show();
    // Runs the pending layout and resize events, so the checks below see the settled height.
    QCoreApplication::processEvents();
    EXPECT_EQ(box.measured(), content);
    EXPECT_EQ(box.height(), height);
    EXPECT_EQ(box.scrolls(), scrolls);
    // A scroll bar's range is what does not fit in the view, so its maximum stays 0 for content
    // that fits.
    EXPECT_EQ(box.verticalScrollBar()->maximum() > 0, scrolls);
  }
}

}  // namespace pre_trade_result_tests
}  // namespace
}  // namespace qx::app
