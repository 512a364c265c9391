// The widths self-check: whether the rule inspector and the overview's replay hero fill exactly
// the width their containers offer them at the run's text size ("widths.txt").
#include <QCoreApplication>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "Harness/SelfChecks.h"
#include "LensViews/ReplayHero.h"
#include "Model/AppSetup.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "RuleBooks/RuleBook.h"
#include "RulesPage/RuleInspector.h"
#include "Theme/TextZoom.h"

namespace qx::app {

namespace {

/// The measurements never stop at a height: every view has all the height it asks for.
constexpr double kOfferedHeight = 20'000;

std::string whole(double value) { return std::to_string(static_cast<long long>(std::llround(value))); }

}  // namespace

std::vector<double> Widths::inspector() { return {zoomed(300), zoomed(340), zoomed(440)}; }

std::vector<double> Widths::hero() {
  // The window is never narrower than its minimum; the sidebar's column and the page's
  // margins take their part of it.
  std::vector<double> widths;
  for (double window : {960.0, 1280.0, 1440.0}) widths.push_back(std::max(window, zoomed(960)) - zoomed(240) - 56);
  return widths;
}

double Widths::taken(QWidget& view, double offered) {
  view.setAttribute(Qt::WA_DontShowOnScreen, true);
  view.setAttribute(Qt::WA_QuitOnClose, false);
  view.resize(static_cast<int>(std::lround(offered)), static_cast<int>(kOfferedHeight));
  view.show();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (QLayout* layout = view.layout()) layout->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // What a container's layout can give the view: the offered width, unless the view cannot
  // shrink to it or will not grow to it (the layouts' own reading of a widget's hints).
  const auto policy = view.sizePolicy().horizontalPolicy();
  const int hint = view.sizeHint().width();
  const int minimumHint = view.minimumSizeHint().width();
  int least = 0;
  if (policy != QSizePolicy::Ignored) least = (policy & QSizePolicy::ShrinkFlag) ? minimumHint : std::max(hint, minimumHint);
  if (view.minimumWidth() > 0) least = view.minimumWidth();
  int most = view.maximumWidth();
  if (most == QWIDGETSIZE_MAX && policy != QSizePolicy::Ignored && !(policy & QSizePolicy::GrowFlag) && hint > 0)
    most = std::max(hint, least);
  least = std::clamp(least, 0, most);
  view.hide();
  return std::clamp(offered, static_cast<double>(least), static_cast<double>(most));
}

std::string Widths::line(std::string_view what, double offered, double taken) {
  return std::string(what) + " offered " + whole(offered) + ": takes " + whole(taken) + " " +
         (std::abs(taken - offered) < 1 ? "ok" : "FAIL");
}

void checkWidths(AppModel& model, const std::filesystem::path& folder) {
  const auto review = *publishedOf(model).review;
  if (!review) return;
  const RuleBook book(*review, publishedOf(model).calendar());
  const auto rule = std::find_if(book.rules.begin(), book.rules.end(),
                                 [](const RuleBook::Rule& candidate) { return candidate.range.has_value(); });
  if (rule == book.rules.end()) return;

  std::vector<std::string> lines;
  for (double offered : Widths::inspector()) {
    RuleInspector::Inputs inputs;
    inputs.rule = *rule;
    inputs.state = RuleState::trying;
    inputs.closed = book.closed;
    inputs.close = [] {};
    inputs.set = [](RuleState) {};
    inputs.show = [](const TradeFocus&) {};
    inputs.calendar = publishedOf(model).calendar();
    RuleInspector inspector(std::move(inputs));
    lines.push_back(Widths::line("rule inspector", offered, Widths::taken(inspector, offered)));
  }
  for (double offered : Widths::hero()) {
    ReplayHero hero(publishedOf(model), workspaceOf(model), reviewOf(model), rulesOf(model), walletsOf(model),
                    book.closed, std::nullopt);
    lines.push_back(Widths::line("overview hero", offered, Widths::taken(hero, offered)));
  }
  writeCheckLines(folder / "widths.txt", lines, true);
}

}  // namespace qx::app
