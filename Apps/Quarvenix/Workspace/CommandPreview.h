#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Theme/ButtonMetrics.h"
#include "Workspace/CommandBar.h"

namespace qx::app {

/// The preview of the selected command-bar entry: what it is, the figures that matter for it
/// and one or two buttons. Every button hands its action to `act`, which closes the palette
/// first and then runs it. Rebuilt whenever the selection changes; keeps nothing.
class CommandPreview : public QWidget {
  Q_OBJECT
 public:
  using Act = std::function<void(std::function<void()>)>;
  CommandPreview(const CommandBar& bar, const CommandBar::Item& item, Act act, QWidget* parent = nullptr);

  /// The one line under a chart entry's title: the fixed pages' description, or the lens's
  /// summary; none for the replay, the days and the habits, or an empty summary.
  static std::optional<std::string> chartLine(const CommandBar& bar, const BandTab& tab);
  /// The keeps figure's colour: a loss below −0.005, the accent otherwise.
  static PaletteColor keepsColor(double keeps);

 private:
  void plain(const CommandBar::Item& item, const std::string& icon, const std::optional<std::string>& line,
             const std::string& action);
  void rule(const RuleBook::Rule& rule);
  void habit(const Insight& habit, const RuleBook::Rule* rule, const CommandBar::Item& item);
  QWidget* button(const std::string& title, ButtonKind kind, std::function<void()> run);

  const CommandBar& bar_;
  Act act_;
};

}  // namespace qx::app
