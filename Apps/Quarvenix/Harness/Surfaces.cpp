// The named surfaces: every panel, card, sheet and window of the application outside the main
// window's states, in the order they are drawn: the catalogue's first stretch, then each
// view's own surfaces as it joins, then the catalogue's last stretch and the screens of
// particular histories. Until the rule inspector holds them, the rule parts are drawn here on
// their own with the run's data.
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWidget>

#include "Harness/Catalogue.h"
#include "Harness/CatalogueDetails.h"
#include "Harness/SurfaceRender.h"
#include "Model/Day/DayModel.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Sync/SyncModel.h"
#include "Onboarding/WalletsMenu.h"
#include "RulesPage/ChangeMarks.h"
#include "RulesPage/RuleListGrid.h"
#include "Shell/PhoneAskBanner.h"
#include "Shell/QuitGuard.h"
#include "Shell/SettingsBanner.h"
#include "Shell/StopControl.h"
#include "Theme/RuleStateControl.h"
#include "Theme/SensitivityStrip.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {

namespace {

/// A padded column (or row) of views on the ground colour, each at its own size.
std::unique_ptr<QWidget> sheet(const std::vector<QWidget*>& views, bool row = false) {
  return backdrop(views, {.row = row, .natural = true});
}

}  // namespace

std::unique_ptr<QWidget> backdrop(const std::vector<QWidget*>& views, const Backdrop& look) {
  auto holder = std::make_unique<QWidget>();
  holder->setAutoFillBackground(true);
  QPalette palette = holder->palette();
  palette.setColor(QPalette::Window, Theme::color(look.colour));
  holder->setPalette(palette);
  QBoxLayout* layout = look.row ? static_cast<QBoxLayout*>(new QHBoxLayout(holder.get()))
                                : static_cast<QBoxLayout*>(new QVBoxLayout(holder.get()));
  layout->setContentsMargins(look.side, 18, look.side, 18);
  layout->setSpacing(look.spacing);
  const Qt::Alignment alignment = look.natural ? (look.row ? Qt::AlignVCenter : Qt::AlignLeft) : Qt::Alignment();
  for (auto* view : views) {
    view->setParent(holder.get());
    layout->addWidget(view, 0, alignment);
  }
  if (look.width > 0) holder->setFixedWidth(look.width + 2 * look.side);
  return holder;
}

std::vector<SurfaceRender::Surface> namedSurfaces(AppModel& model) {
  std::vector<SurfaceRender::Surface> surfaces = catalogueStart(model);
  for (auto& surface : catalogueChecks(model)) surfaces.push_back(std::move(surface));
  const auto review = *publishedOf(model).review;
  const auto book = *publishedOf(model).book;
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };

  add("rule-state-control", [] {
    std::vector<QWidget*> controls;
    for (const auto state : {RuleState::off, RuleState::trying, RuleState::following}) {
      controls.push_back(new RuleStateControl("Price stop", state, true, [](RuleState) {}, false));
    }
    controls.push_back(new RuleStateControl("Reminder", RuleState::trying, false, [](RuleState) {}, false));
    return sheet(controls);
  });
  add("trust-meters", [] {
    return sheet({new TrustMeter(Trust::Grade::solid, false), new TrustMeter(Trust::Grade::shaky, false),
                  new TrustMeter(Trust::Grade::luck, false), new TrustMeter(std::nullopt, false),
                  new TrustMeter(Trust::Grade::solid, true)},
                 true);
  });
  add("rule-list-header", [] {
    auto* header = new RuleListHeader(RuleColumns::forWidth(700));
    header->setFixedWidth(700);
    return sheet({header});
  });
  add("change-marks", [] {
    std::vector<QWidget*> marks;
    for (const auto kind : {RuleChange::Kind::weaker, RuleChange::Kind::stronger, RuleChange::Kind::fresh,
                            RuleChange::Kind::moved}) {
      RuleChange change;
      change.kind = kind;
      marks.push_back(new ChangeMark(change, RuleChangeText::title(kind)));
    }
    return sheet(marks, true);
  });

  // The sensitivity strip of the run's rules, when the review has one.
  if (review && book) {
    for (const auto& rule : book->rules) {
      if (!review->sensitivity || !review->sensitivity->contains(rule.id())) continue;
      const Sensitivity sensitivity = review->sensitivity->at(rule.id());
      add("sensitivity-strip", [sensitivity] {
        // As the rule inspector lays it: 26-point bars over the pane's width.
        auto* strip = new SensitivityStrip(sensitivity, std::nullopt, [](const Sensitivity::Point&) {}, 26, 54);
        strip->setFixedWidth(300);
        return sheet({strip});
      });
      break;
    }
  }
  // The notices about the settings file above the main window's content, at the window's
  // narrowest width.
  add("settings-notice", [] {
    using Kind = Defaults::Notice::Kind;
    const auto kept = std::filesystem::path("/home/trader/.config/Quarvenix/settings.json.unreadable");
    std::vector<QWidget*> banners;
    for (const auto& told : {Defaults::Notice{Kind::setAside, {}, kept}, Defaults::Notice{Kind::notWritten, {}, {}}}) {
      auto* banner = new SettingsBanner({});
      banner->setNotice(SettingsModel::settingsNoticeAfter(told, std::nullopt));
      banners.push_back(banner);
    }
    return backdrop(banners, {.width = 960});
  });
  // The paired phone's held changes above the main window's content: the node it reads,
  // the vault it signs for, a Shortcut; the first of several, and one alone.
  add("phone-ask", [&model] {
    std::vector<QWidget*> banners;
    const std::vector<SyncItem> asks{
        SyncItem{"key/solana-rpc", "https://rpc.faraway-node.example/v2/QXKEY", HLC{}},
        SyncItem{"pref/vault", "{\"address\":\"0x7Fa3c0Ffee00000000000000000000000000Ab12\"}", HLC{}},
        SyncItem{"pref/stopShortcut", "\"Close Every App\"", HLC{}}};
    for (std::size_t index = 0; index < asks.size(); ++index) {
      auto* banner = new PhoneAskBanner({});
      banner->setAsk(PhoneAskBanner::Ask{asks[index].key, syncOf(model).phoneAskText(asks[index]), index == 0 ? 3u : 1u});
      banners.push_back(banner);
    }
    return backdrop(banners, {.width = 960});
  });
  // The question before quitting while settings changes could not be saved, as it stands
  // inside its window.
  add("quit-unsaved", [] {
    std::vector<QWidget*> boxes;
    for (const bool retried : {false, true}) {
      QMessageBox* box = QuitGuard::question({"your wallets", "your trip notes", "2 other settings"}, retried);
      box->setWindowFlags(Qt::Widget);
      boxes.push_back(box);
    }
    return backdrop(boxes, {.natural = true});
  });
  // The question before a stop is ended early, as it stands inside its window.
  add("stop-end-question", [&model] {
    QMessageBox* box = StopControl::endQuestion(dayOf(model), nullptr);
    box->setWindowFlags(Qt::Widget);
    return backdrop({box}, {.natural = true});
  });
  // What an import of a trade file found, as the alert stands inside its window.
  add("import-alert", [] {
    QMessageBox* box = WalletsMenu::importAlert("binance.csv: 50 fills from Binance.");
    box->setWindowFlags(Qt::Widget);
    return backdrop({box}, {.natural = true});
  });
  addInspectorSurfaces(model, surfaces);
  addOverviewSurfaces(model, surfaces);
  addNeedsYouSurfaces(model, surfaces);
  addRulesSurfaces(model, surfaces);
  addPagesSurfaces(model, surfaces);
  addReadingSurfaces(model, surfaces);
  addSettingsSurfaces(model, surfaces);
  addOpinionSurfaces(model, surfaces);
  addOwnRulesSurfaces(model, surfaces);
  addRuleSurfaces(model, surfaces);
  addFollowingSurfaces(model, surfaces);
  addWelcomeSurfaces(model, surfaces);
  addRowsSurfaces(model, surfaces);
  addStandingSurfaces(model, surfaces);
  addPreTradeSurfaces(model, surfaces);
  addPositionsSurfaces(model, surfaces);
  addCardSurfaces(model, surfaces);
  addYearSurfaces(model, surfaces);
  addShareSurfaces(model, surfaces);
  addFilmSurfaces(model, surfaces);
  addDaysSurfaces(model, surfaces);
  addWidgetSurfaces(model, surfaces);
  addLensSurfaces(model, surfaces);
  addChartCardSurfaces(model, surfaces);
  addVaultSurfaces(model, surfaces);
  addTraySurfaces(model, surfaces);
  // Last: its filter bar leaves typed text in the workspace.
  addTradesSurfaces(model, surfaces);
  // The catalogue's last stretch ends the list, after the workspace's typed text is left, with
  // the screens of particular histories.
  for (auto& surface : catalogueDetails(model)) surfaces.push_back(std::move(surface));
  placeInCatalogue(surfaces);
  return surfaces;
}

}  // namespace qx::app
