// The pre-trade result from made-up checks: a token the rules stop (with the bars of its age
// and market cap), one to wait for, one they allow with the plan offered, the plan form open
// and the kept plan, the banners in both sizes, and the result inside its bounded scroll box,
// at the width of the menu-bar panel's column.
#include <QLineEdit>
#include <QWidget>

#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"
#include "Harness/SurfaceRender.h"
#include "Positions/PlanForm.h"
#include "Positions/PreTradeResult.h"
#include "Positions/VerdictBanner.h"
#include "Theme/Components.h"
#include "Theme/TextZoom.h"

namespace qx::app {

namespace {

/// The panel's column: 340 points less its padding of 16 on either side.
constexpr int kColumn = 340 - 2 * 16;

const AssetID& madeUpToken() {
  static const AssetID token = AssetID::token(Network::solana(), "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr");
  return token;
}

AdoptedRule rule(std::string id, RuleSpec spec, std::string name) {
  return AdoptedRule::make(std::move(id), std::move(spec), std::nullopt, std::move(name), Advice{}, 1'780'000'000);
}

PreTradeCheck::Line line(AdoptedRule adopted, PreTradeCheck::State state, std::string text,
                         std::optional<PreTradeMeasure> measure = std::nullopt) {
  return PreTradeCheck::Line{std::move(adopted), state, std::move(text), measure};
}

PreTradeCheck stopped() {
  PreTradeCheck check;
  check.token = "POPCAT";
  check.verdict = PreTradeCheck::Verdict::no();
  check.headline = "Two of your rules say no to POPCAT: it is 2 hours old and its market cap is $84K.";
  check.lines = {
      line(rule("age", RuleSpec::TokenAge{86'400}, "Token age"), PreTradeCheck::State::of(PreTradeCheck::State::Case::no),
           "POPCAT is 2 hours old. Your minimum is 1 day.", PreTradeMeasure{7'200, 86'400}),
      line(rule("cap", RuleSpec::CapLimit{250'000}, "Market cap"), PreTradeCheck::State::of(PreTradeCheck::State::Case::no),
           "POPCAT has a market cap of $84K. Your minimum is $250K.", PreTradeMeasure{84'000, 250'000}),
      line(rule("cool", RuleSpec::Cooldown{1'800}, "Cooldown after a loss"),
           PreTradeCheck::State::of(PreTradeCheck::State::Case::ok), "Your last loss was 3 hours ago."),
      line(rule("size", RuleSpec::SizeCap{500, 250}, "Size cap"), PreTradeCheck::State::of(PreTradeCheck::State::Case::limit),
           "Put in at most $250 on this token."),
  };
  return check;
}

PreTradeCheck waiting() {
  PreTradeCheck check;
  check.token = "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr";
  check.verdict = PreTradeCheck::Verdict::notNow(1'780'003'600);
  // The time written as every other time of the window is, in the locale's hour cycle.
  const std::string until = Fmt::time(1'780'003'600, Calendar::current());
  check.headline = "Your cooldown rule says wait until " + until + ".";
  check.lines = {
      line(rule("cool", RuleSpec::Cooldown{1'800}, "Cooldown after a loss"),
           PreTradeCheck::State::wait(1'780'003'600), "You lost on your last trade 12 minutes ago. Wait until " + until + "."),
      line(rule("cap", RuleSpec::CapLimit{250'000}, "Market cap"), PreTradeCheck::State::of(PreTradeCheck::State::Case::ok),
           "It has a market cap of $1.2M.", PreTradeMeasure{1'200'000, 250'000}),
      line(rule("facts", RuleSpec::TokenAge{3'600}, "Token age"),
           PreTradeCheck::State::of(PreTradeCheck::State::Case::unknown), "Its age could not be read."),
  };
  return check;
}

/// Held by the trader's own stop for the day: no rule says wait, the headline says why.
PreTradeCheck heldByTheDay() {
  PreTradeCheck check;
  check.token = "WIF";
  check.verdict = PreTradeCheck::Verdict::notNow(1'780'030'000);
  check.headline = "Don't buy right now. You set a stop at 2:05 PM. You can buy tomorrow.";
  check.lines = {
      line(rule("cool", RuleSpec::Cooldown{1'800}, "Cooldown after a loss"),
           PreTradeCheck::State::of(PreTradeCheck::State::Case::ok), "Your last loss was 3 hours ago."),
  };
  return check;
}

PreTradeCheck allowed() {
  PreTradeCheck check;
  check.token = "WIF";
  check.verdict = PreTradeCheck::Verdict::allowed();
  check.headline = "Your rules allow WIF.";
  check.lines = {
      line(rule("age", RuleSpec::TokenAge{86'400}, "Token age"), PreTradeCheck::State::of(PreTradeCheck::State::Case::ok),
           "WIF is 1 year old.", PreTradeMeasure{31'536'000, 86'400}),
      line(rule("plan", RuleSpec::TimeStop{3'600}, "Time stop"), PreTradeCheck::State::of(PreTradeCheck::State::Case::plan),
           "Plan to sell within 1 hour."),
  };
  return check;
}

std::unique_ptr<PreTradeResult> result(PreTradeCheck check) {
  return std::make_unique<PreTradeResult>(std::move(check), Network::solana(), madeUpToken().address, [] {}, madeUpToken(),
                                          [](const TradePlan&) {});
}

std::unique_ptr<QWidget> column(std::vector<QWidget*> views) {
  return backdrop(views, {.colour = PaletteColor::surface, .spacing = 12, .width = static_cast<int>(zoomed(kColumn))});
}

/// The result with its plan form open and filled in as a trader would.
PreTradeResult* planning(bool keep) {
  auto* view = result(allowed()).release();
  view->planButton()->click();
  auto* form = view->planForm();
  form->field(PlanForm::Field::stop)->setText(QStringLiteral("8"));
  form->field(PlanForm::Field::target)->setText(QStringLiteral("30"));
  form->field(PlanForm::Field::hours)->setText(QStringLiteral("24"));
  form->whyField()->setText(QStringLiteral("Breakout above last week's high"));
  if (keep) form->keepButton()->click();
  return view;
}

}  // namespace

void addPreTradeSurfaces(AppModel&, std::vector<SurfaceRender::Surface>& surfaces) {
  surfaces.push_back({"pretrade-no", std::nullopt, [] {}, [] { return column({result(stopped()).release()}); }});
  surfaces.push_back({"pretrade-wait", std::nullopt, [] {}, [] {
                        // Without a keep action the view offers no plan.
                        return column({new PreTradeResult(waiting(), Network::solana(), madeUpToken().address, [] {},
                                                          madeUpToken(), {})});
                      }});
  surfaces.push_back({"pretrade-allowed", std::nullopt, [] {}, [] { return column({result(allowed()).release()}); }});
  surfaces.push_back({"pretrade-plan-form", std::nullopt, [] {}, [] { return column({planning(false)}); }});
  surfaces.push_back({"pretrade-plan-kept", std::nullopt, [] {}, [] { return column({planning(true)}); }});
  surfaces.push_back({"pretrade-banners", std::nullopt, [] {}, [] {
                        std::vector<QWidget*> banners;
                        for (bool compact : {true, false}) {
                          for (const auto& check : {allowed(), waiting(), heldByTheDay(), stopped()})
                            banners.push_back(new VerdictBanner(check, compact));
                        }
                        return column(banners);
                      }});
  surfaces.push_back({"pretrade-scroll", std::nullopt, [] {}, [] {
                        return column({new BoundedScroll(270, result(stopped()).release())});
                      }});
}

}  // namespace qx::app
