// The needs-you list in its states: collapsed with more to show, expanded, and on a card too
// narrow to put the words beside the figures.
#include "Harness/SurfaceRender.h"
#include "Model/AppSetup.h"
#include "Model/Day/DayModel.h"
#include "Model/ModelGround.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsItems.h"
#include "Onboarding/NeedsYouList.h"
#include "Records/WalletSuggestion.h"

namespace qx::app {

namespace {

/// One item of every look the rows have: a loss with a button, figures of all three kinds,
/// an amount, a close control and a wallet to copy.
std::vector<NeedsItem> needsSampleItems(const NeedsYou::Context& context, Date now) {
  std::vector<NeedsItem> items;
  items.push_back(NeedsYou::stale(context, "The explorer answered 502 Bad Gateway.", now - 1800));

  CheckIn checkIn;
  // The times are in seconds. The rule was adopted twelve days ago and the trade below opened five
  // days ago, so the break falls within the time the rule was followed.
  checkIn.rule = AdoptedRule::make("stop", RuleSpec{RuleSpec::PriceStop{0.2}}, std::nullopt, "Price stop", {},
                                   now - 12 * 86'400);
  RoundTrip broken;
  broken.symbol = "WIF";
  broken.openedAt = now - 5 * 86'400;
  broken.closedAt = now - 4 * 86'400;
  broken.path = PricePath{};
  checkIn.breaks = {CheckIn::Break{broken, 18.4}};
  // The total of 18.4 repeats the cost of the single break above; change both together.
  items.push_back(NeedsYou::checkIn(context, Adoption::All{{checkIn}, 9, 1, 18.4}));

  SinceLast since;
  since.since = now - 3 * 86'400;
  since.trades = {broken};
  // Wins and profit are set by hand and not worked out from the trade list.
  since.wins = 0;
  since.pnl = -42.1;
  items.push_back(NeedsYou::sinceLast(context, since));

  Review::FirstLook look{now - 30 * 86'400, 1200};
  items.push_back(NeedsYou::firstLook(context, look));

  WalletSuggestion suggestion{"0x7a16fF8270133F063aAb6C9977183D9e72835428", {Network::base()}, 2, 140, 0, 0};
  items.push_back(NeedsYou::suggestion(context, suggestion));
  // NeedsYou::ordered settles the order of the rows, not the order in which they were pushed here.
  return NeedsYou::ordered(std::nullopt, std::move(items));
}

}  // namespace

void addNeedsYouSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto review = *publishedOf(model).review;
  if (!review) return;
  // A clock in the setup makes the published time the present; without one it is the real time. It
  // is read once, so the ages of the items agree across all three surfaces.
  const Date now = groundOf(model).setup().clock ? publishedOf(model).now() : nowDate();
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, {}, std::move(view)});
  };
  const auto list = [&model, review, now](bool all, int width) {
    // The context is built anew for each drawing from parts of the model, which is captured by
    // reference and so must outlive the surfaces. The review is the one captured at registration.
    NeedsYou::Context context{
        publishedOf(model), workspaceOf(model), reviewOf(model), rulesOf(model),    dayOf(model), positionsOf(model),
        walletsOf(model),   notesOf(model),     weekOf(model),   problemsOf(model), review};
    auto* view = new NeedsYouList(context, needsSampleItems(context, now), all);
    return backdrop({view}, {.width = width});
  };
  add("needs-you", [list] { return list(false, 1000); });
  add("needs-you-all", [list] { return list(true, 1000); });
  // Expanded like "needs-you-all", so the two differ in width alone.
  add("needs-you-narrow", [list] { return list(true, 640); });
}

}  // namespace qx::app
