// The overview's first steps and cards and the habits page, drawn on their own with the run's
// review, at the widths where their layouts change.
#include <QVBoxLayout>
#include <QWidget>

#include "Harness/SurfaceRender.h"
#include "Model/Day/DayModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Overview/FirstSteps.h"
#include "Overview/HabitRow.h"
#include "Overview/HabitsPage.h"
#include "Overview/OverviewCards.h"
#include "Overview/OverviewPage.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// Views one under another on the ground colour, `width` points wide.
std::unique_ptr<QWidget> ground(const std::vector<QWidget*>& views, int width) {
  return backdrop(views, {.side = 24, .spacing = 16, .width = width});
}

/// A rule of the book with a trust grade to show, else the first.
std::optional<RuleBook::Rule> someRule(const RuleBook& book) {
  // Both a trust grade and a keeps figure are required for the first pick. The fallback may lack
  // either one, and a book without rules gives nothing.
  for (const auto& rule : book.rules) {
    if (rule.trust && rule.keeps) return rule;
  }
  if (book.rules.empty()) return std::nullopt;
  return book.rules.front();
}

}  // namespace

// Nothing is checked at registration, so every surface here is always listed. The views read the
// review and book when they are built.
void addPagesSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  // The default step does nothing, so these surfaces are drawn with whatever settings the model
  // holds at the time.
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view,
                               std::function<void()> prepare = [] {}) {
    surfaces.push_back({std::move(name), std::nullopt, std::move(prepare), std::move(view)});
  };

  add("pages-first-steps", [&model] {
    // With no book or no rule the list stays empty, and the surface is drawn as bare ground.
    std::vector<QWidget*> views;
    if (*publishedOf(model).book) {
      if (const auto rule = someRule(**publishedOf(model).book))
        views.push_back(new StartHereView(publishedOf(model), workspaceOf(model), rulesOf(model), walletsOf(model),
                                          settingsOf(model), *rule));
    }
    return ground(views, 760);
  });

  add("pages-cards", [&model] {
    std::vector<QWidget*> views;
    const auto review = *publishedOf(model).review;
    const auto book = *publishedOf(model).book;
    if (review && book) {
      const auto habit = OverviewPage::costliest(*review, *book);
      if (const auto rule = someRule(*book)) {
        auto* wide = new OverviewCardsRow(publishedOf(model), workspaceOf(model), rulesOf(model),
                                          NextRule{*rule, true, {}}, habit);
        // The page width given to the row is separate from the 960 of the ground; it lets one
        // surface show the row as on a wide page and as on a narrow one.
        wide->setPageWidth(1000);
        views.push_back(wide);
        // Not ready yet, and no figure: the rule's own sentence, no Follow button.
        auto waiting = *rule;
        // Cleared on a copy, so the wide row above keeps its figure.
        waiting.keeps.reset();
        auto* narrow = new OverviewCardsRow(
            publishedOf(model), workspaceOf(model), rulesOf(model),
            NextRule{waiting, false, "Follow it for 9 more days and 3 more trades before the next one."}, std::nullopt);
        narrow->setPageWidth(700);
        views.push_back(narrow);
      }
    }
    return ground(views, 960);
  });

  // Each width gets a surface of its own, named after it, such as "pages-habit-rows-950". The
  // width is captured by value because the factory runs after the loop has ended.
  for (const int width : {1000, 950, 800, 700}) {
    add("pages-habit-rows-" + std::to_string(width), [&model, width] {
      std::vector<QWidget*> views;
      const auto review = *publishedOf(model).review;
      const auto book = *publishedOf(model).book;
      if (review && book) {
        const auto lists = Habits::lists(*review, *book);
        // Taken over all the habits, not just the three drawn, so the rows share one scale.
        const double top = Habits::topCost(lists.habits);
        // At most three rows are drawn, fewer when the review yields fewer, and only the first is
        // highlighted.
        for (std::size_t i = 0; i < lists.habits.size() && i < 3; ++i) {
          auto* row = new HabitRow(rulesOf(model), i, lists.habits[i], *book, top, width, {});
          row->setHighlighted(i == 0);
          views.push_back(row);
        }
      }
      return ground(views, width);
    });
  }

  for (const int width : {1000, 600}) {
    add("pages-habits-" + std::to_string(width), [&model, width] {
      auto* page =
          new HabitsPage(rulesOf(model), dayOf(model), *publishedOf(model).review, *publishedOf(model).book, {});
      // The page is told the same width as its ground, so its layout fits the room it is drawn in.
      page->setPageWidth(width);
      return ground({page}, width);
    });
  }
  add("pages-habits-open", [&model] {
    auto* page = new HabitsPage(rulesOf(model), dayOf(model), *publishedOf(model).review, *publishedOf(model).book, {});
    page->setPageWidth(1000);
    // Both calls flip a state, so each is made once, on a page newly built for this drawing; a
    // second call would undo the first.
    page->toggleAll();
    page->toggleExamined();
    return ground({page}, 1000);
  });
}

}  // namespace qx::app
