// The named surfaces' first stretch. The sample values are worked out once, while the list is
// built, and each surface keeps copies of what it shows; the model itself is shared, so views
// built from it show its state when they are drawn.
//
// Screens of this stretch that live with their own views' surfaces: the welcome screen
// ("welcome", "welcome-solana", in SurfacesWelcome.cpp), the morning row ("morning-row",
// SurfacesRows.cpp), the film room ("film-room", SurfacesFilm.cpp), the outlook card
// ("outlook", SurfacesDays.cpp). `placeInCatalogue` moves them to their places.
#include "Harness/Catalogue.h"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "Advisor/ProblemReport.h"
#include "AppGroup/WidgetStanding.h"
#include "Charts/YearCard.h"
#include "Harness/CatalogueValues.h"
#include "Harness/ComponentGallery.h"
#include "Harness/FirewallStandIn.h"
#include "LensViews/KeepsSplit.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/AppSetup.h"
#include "Model/Day/DayModel.h"
#include "Model/Gate/GateModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/FirewallModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsItems.h"
#include "Onboarding/NeedsYouList.h"
#include "Onboarding/ReadingView.h"
#include "OwnRules/WidgetViews.h"
#include "Settings/SettingsWindow.h"
#include "Shell/KeyboardShortcuts.h"
#include "Shell/MenuBar.h"
#include "Shell/ModelPages.h"
#include "Shell/SessionHUDView.h"
#include "Shell/StandingPanel.h"
#include "Shell/StopControl.h"
#include "Shell/TrayTile.h"
#include "Shell/TrayTileView.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "VaultViews/FirewallSection.h"
#include "Workspace/CommandPalette.h"

namespace qx::app {

namespace {
namespace catalogue_start {

using Surface = SurfaceRender::Surface;
using View = std::function<std::unique_ptr<QWidget>()>;

int zoomedWidth(double width) { return static_cast<int>(std::lround(zoomed(width))); }

/// The settings window opens on the tab last chosen, which the preparation stores as the
/// trader's choice would be.
void chooseTab(AppModel& model, std::string_view tab) { settingsOf(model).keepSettingsTab(std::string(tab)); }

std::unique_ptr<QWidget> settings(AppModel& model, double dataHeight) {
  auto window = std::make_unique<SettingsWindow>(settingsOf(model), ModelSettingsTabs(model), dataHeight, true);
  window->appeared();
  return window;
}

/// The command bar over the ground of a frame zoomed 1000 by 640, with `text` typed.
std::unique_ptr<QWidget> commandFrame(AppModel& model, const std::shared_ptr<const Review>& review,
                                      const std::shared_ptr<const RuleBook>& book, const std::string& text) {
  auto frame = std::make_unique<QWidget>();
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, Theme::color(PaletteColor::ground));
  frame->setPalette(palette);
  frame->setFixedSize(zoomedWidth(1000), zoomedWidth(640));
  auto* bar = new CommandPalette(workspaceOf(model), rulesOf(model), notesOf(model),
                                 ModelPages(model).commandBar(
                                     review, book, [] {}, [] {}),
                                 frame.get());
  bar->setGeometry(frame->rect());
  bar->setText(QString::fromStdString(text));
  return frame;
}

/// Two wallets of the first read: the Ethereum one read whole, the Solana one under way.
ReadingView::Preview sampleReading(std::optional<double> secondsLeft) {
  using Read = ReviewProgress::Read;
  ReviewProgress progress;
  progress.step = ReviewProgress::Reading{};
  progress.reads = {{"0x7c3e\u202691ad", "0x7c3e4d19a0b2f6c85e3d7a9b1c04f2e6d8a591ad", Network::ethereum(),
                     Read::Finished{212, 0}},
                    {"7Kd2\u2026XrV9", "7Kd2WqRbN5xHfTzLmY3cPvEg8sJuA1nBoDkZ4tQeXrV9", Network::solana(),
                     Read::Fetching{37, 96}}};
  return {progress, secondsLeft};
}

/// A standing widget's two faces in a row, each on its rounded tile, as the widget host shows
/// them.
std::unique_ptr<QWidget> widgetRow(const WidgetStanding& standing, Date at) {
  const auto tile = [&](bool medium) {
    auto* ground = new QWidget;
    ground->setAutoFillBackground(true);
    QPalette palette = ground->palette();
    palette.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
    ground->setPalette(palette);
    ground->setFixedSize(zoomedWidth(medium ? 364 : 170), zoomedWidth(170));
    auto* column = new QVBoxLayout(ground);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new StandingWidgetView(standing, at, medium, ground));
    return ground;
  };
  return backdrop({tile(false), tile(true)}, {.side = 20, .spacing = 16, .row = true, .natural = true});
}

}  // namespace catalogue_start
}  // namespace

std::vector<SurfaceRender::Surface> catalogueStart(AppModel& model) {
  using namespace catalogue_start;
  std::vector<Surface> surfaces;
  const auto add = [&surfaces](std::string name, std::optional<QSizeF> size, std::function<void()> prepare,
                               View view) {
    surfaces.push_back({std::move(name), size, prepare ? std::move(prepare) : [] {}, std::move(view)});
  };

  // 1. The tray's panel, and the settings window on each of its tabs.
  add("menu-bar-panel", std::nullopt, {}, [&model] {
    auto panel = standingPanelOf(model);
    panel->setFixedWidth(zoomedWidth(340));
    return std::unique_ptr<QWidget>(std::move(panel));
  });
  for (const std::string_view tab : SettingsRules::tabs) {
    add("settings-" + std::string(tab), std::nullopt, [&model, tab] { chooseTab(model, tab); },
        [&model] { return settings(model, 640); });
  }

  // 2. A wallet marked as not the trader's (it stays marked), the whole data tab, the
  //    component gallery and the tray's tile during a read.
  add("round3-settings-notmine", std::nullopt,
      [&model] {
        chooseTab(model, "data");
        if (!walletsOf(model).notMine->empty()) return;
        const auto suggestions = walletsOf(model).suggestions();
        if (!suggestions.empty()) walletsOf(model).setNotMine(suggestions.front().address, true);
      },
      [&model] { return settings(model, 640); });
  add("settings-data-all", QSizeF(600, 1100), [&model] { chooseTab(model, "data"); },
      [&model] { return settings(model, 1060); });
  add("components", std::nullopt, {}, [] { return std::make_unique<ComponentGallery>(); });
  add("dock-progress", QSizeF(256, 256), {}, [] {
    auto tile = std::make_unique<TrayTileView>(0.42);
    tile->setFixedSize(256, 256);
    return std::unique_ptr<QWidget>(std::move(tile));
  });

  // 3. The command bar with a rule's name typed and with words of a habit typed.
  const auto review = *publishedOf(model).review;
  const auto modelBook = *publishedOf(model).book;
  if (review && modelBook) {
    const std::string query = CatalogueValues::commandQuery(*modelBook, *rulesOf(model).ruleChoices, *rulesOf(model).adopted);
    add("command-rule", std::nullopt, {},
        [&model, review, modelBook, query] { return commandFrame(model, review, modelBook, query); });
    add("command-habit", std::nullopt, {},
        [&model, review, modelBook] { return commandFrame(model, review, modelBook, "you buy"); });
  }

  // 4.–5. The problem report as it first opens, the keyboard window and, with a rule book,
  //       the keeps split.
  add("report-problem", std::nullopt, {}, [&model] {
    // No crash folder: the crash files of the computer the harness runs on stay out of its
    // images.
    auto window = std::make_unique<ProblemReportWindow>(publishedOf(model), problemsOf(model),
                                                        ProblemReportWindow::buildSupport(), std::filesystem::path());
    window->fill(*publishedOf(model).clock);
    return window;
  });
  add("keys-window", std::nullopt, {}, [] { return std::make_unique<KeysWindow>(); });
  if (const auto book = *publishedOf(model).book) {
    add("keeps-split", std::nullopt, {}, [&model, book] {
      return backdrop(
          {new KeepsSplit(publishedOf(model), workspaceOf(model), rulesOf(model), book, book->closed, [] {})},
          {.colour = PaletteColor::surface});
    });
  }

  // 6. The first read, the firewall section over its stand-in and the stop control.
  add("reading-glance", QSizeF(1100, 760), {},
      [&model] { return std::make_unique<ReadingView>(reviewOf(model), sampleReading(66)); });
  add("reading-glance-early", QSizeF(1100, 760), {},
      [&model] { return std::make_unique<ReadingView>(reviewOf(model), sampleReading(std::nullopt)); });
  // The stand-in lives as long as the run; each drawing makes its own section over it.
  auto firewall = std::shared_ptr<FirewallModel>(firewallStandIn(*publishedOf(model).clock));
  add("firewall-section", QSizeF(600, 1180), {}, [firewall] {
    return backdrop({new FirewallSection(*firewall, false)}, {.side = 24, .width = zoomedWidth(600) - 48});
  });
  // Before the co-signer is made: the switch stands at what this desktop can do.
  auto unmade = std::shared_ptr<FirewallModel>(firewallStandIn(*publishedOf(model).clock));
  withoutCosigner(*unmade);
  add("firewall-section-keys", QSizeF(600, 340), {}, [unmade] {
    return backdrop({new FirewallSection(*unmade, false)}, {.side = 24, .width = zoomedWidth(600) - 48});
  });
  add("stop-control", std::nullopt, {}, [&model] {
    const Date at = *publishedOf(model).clock;
    return backdrop(
        {new StopControl(publishedOf(model), dayOf(model), settingsOf(model), ManualStop{at - 3'600, at + 7'200}),
         new StopControl(publishedOf(model), dayOf(model), settingsOf(model))},
        {.colour = PaletteColor::surface, .spacing = 12, .width = zoomedWidth(340) - 36});
  });

  // 7. With a review: the digest at a first look and without trips, the widgets, the year
  //    cards and the session panel.
  if (!review) return surfaces;
  const Date built = *publishedOf(model).clock;
  auto glance = std::make_shared<Review>(*review);
  glance->generatedAt = built;
  glance->firstLook = Review::FirstLook{built - 604'800, 290};
  glance->warnings.insert(glance->warnings.begin(), Review::firstLookWarning(7));
  add(
      "digest-glance", std::nullopt, [&model] { reviewOf(model).previewOlderRead(212, 290, 236); },
      [&model, glance] {
        return backdrop(
            {new NeedsYouList(NeedsYou::Context{publishedOf(model), workspaceOf(model), reviewOf(model), rulesOf(model),
                                                dayOf(model), positionsOf(model), walletsOf(model), notesOf(model),
                                                weekOf(model), problemsOf(model), glance})},
            {.side = 24, .width = zoomedWidth(1000) - 48});
      });
  auto keyless = std::make_shared<Review>(*review);
  keyless->trips.clear();
  add("digest-keyless", std::nullopt, {}, [&model, keyless] {
    return backdrop(
        {new NeedsYouList(NeedsYou::Context{publishedOf(model), workspaceOf(model), reviewOf(model), rulesOf(model),
                                            dayOf(model), positionsOf(model), walletsOf(model), notesOf(model),
                                            weekOf(model), problemsOf(model), keyless})},
        {.side = 24, .width = zoomedWidth(1000) - 48});
  });

  // The widgets at the run's moment, over the trades as the run's review read them: the same
  // read time as the tray's panel.
  const Date now = *publishedOf(model).clock;
  const Date readAt = CatalogueValues::lastRead(model);
  const Calendar calendar = publishedOf(model).calendar();
  const Snapshot base = Snapshot::make(review->trips, readAt, CatalogueValues::sampleRules(now), std::nullopt, {},
                                       {Network::base()}, Network::base(), {}, {}, false, false, 2, now);
  Snapshot stopped = base;
  stopped.manualStop = ManualStop{now, calendar.startOfDay(now) + 86'400};
  for (const auto& [key, snapshot] :
       std::vector<std::pair<std::string, Snapshot>>{{"now", base}, {"stop", stopped}, {"empty", Snapshot()}}) {
    const WidgetStanding standing = WidgetStanding::make(snapshot, now, calendar);
    add("widget-" + key, std::nullopt, {}, [standing, now] { return widgetRow(standing, now); });
  }

  // The year cards, without dollars and names, then with: over the year sheet's own year in
  // review, made when drawn, so that both read the trader's notes as they stand then.
  if (CatalogueValues::sampleYear(model)) {
    for (const auto& [name, shown] : {std::pair{"year-card", false}, std::pair{"year-card-full", true}}) {
      add(name, std::nullopt, {}, [&model, full = shown]() -> std::unique_ptr<QWidget> {
        const auto year = CatalogueValues::sampleYear(model);
        if (!year) return nullptr;
        return std::make_unique<YearCard>(year->first, full, full, year->second);
      });
    }
  }

  add("session-hud", std::nullopt, {}, [now] {
    std::vector<QWidget*> strips;
    for (const auto& [minutes, trades] : {std::pair{25, 2}, std::pair{50, 4}, std::pair{62, 5}}) {
      SessionStatus status;
      status.start = now - minutes * 60;
      status.trades = trades;
      status.maxTrades = 5;
      status.length = 3'600;
      status.now = now;
      strips.push_back(new SessionHUDView(status, trades == 4 ? std::optional(1.8) : std::nullopt, std::nullopt));
    }
    // Each strip at the session panel's width, or wider when the strip needs it, as the model
    // shows it.
    int width = 360;
    for (const QWidget* strip : strips) width = std::max(width, strip->minimumWidth());
    for (QWidget* strip : strips) strip->setFixedWidth(width);
    return backdrop(strips, {.side = 16, .spacing = 10, .natural = true});
  });
  return surfaces;
}

void placeInCatalogue(std::vector<SurfaceRender::Surface>& surfaces) {
  const auto index = [&surfaces](std::string_view name) -> std::optional<std::size_t> {
    const auto found = std::find_if(surfaces.begin(), surfaces.end(),
                                    [name](const SurfaceRender::Surface& surface) { return surface.name == name; });
    if (found == surfaces.end()) return std::nullopt;
    return static_cast<std::size_t>(found - surfaces.begin());
  };
  // Moves the entry at `from` so that it stands at `to`, the others keeping their order.
  const auto move = [&surfaces](std::size_t from, std::size_t to) {
    const auto begin = surfaces.begin();
    if (from > to) std::rotate(begin + static_cast<std::ptrdiff_t>(to), begin + static_cast<std::ptrdiff_t>(from),
                               begin + static_cast<std::ptrdiff_t>(from) + 1);
    else if (from < to) std::rotate(begin + static_cast<std::ptrdiff_t>(from), begin + static_cast<std::ptrdiff_t>(from) + 1,
                                    begin + static_cast<std::ptrdiff_t>(to) + 1);
  };
  for (const std::string_view name : {"welcome", "welcome-solana"}) {
    const auto glance = index("reading-glance");
    const auto at = index(name);
    if (!glance || !at) continue;
    move(*at, *at < *glance ? *glance - 1 : *glance);
  }
  auto after = index("digest-keyless");
  if (!after) return;
  for (const std::string_view name : {"morning-row", "film-room", "outlook"}) {
    const auto at = index(name);
    if (!at || *at == *after) continue;
    const std::size_t to = *at < *after ? *after : *after + 1;
    move(*at, to);
    after = to;
  }
}

}  // namespace qx::app
