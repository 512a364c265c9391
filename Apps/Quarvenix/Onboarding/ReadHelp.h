#pragma once

// The help sentence and the one next step for the cause of a failed read, and the button
// that takes that step.

#include <optional>
#include <string>

#include "Records/SourceError.h"
#include "Theme/Components.h"

namespace qx::app {

class Published;
class ProblemsModel;
class ReviewModel;

struct ReadHelp {
  enum class Step { readAgain, settings, report };

  std::string sentence;
  Step step{};

  /// The help for a cause; none for `other` or no cause.
  static std::optional<ReadHelp> of(std::optional<SourceError::Cause> cause);
  /// The title of the step's button.
  std::string button() const;
  /// Takes a step: a visible read that fetches again, the settings window, or the problem
  /// report started from the error text.
  static void run(Step step, const Published& published, ReviewModel& reviewModel, ProblemsModel& problemsModel,
                  const std::string& error);

  bool operator==(const ReadHelp&) const = default;
};

/// The plain text button of a help's step, in the application's button face so that it
/// grows with the text size as the buttons beside it do.
class ReadHelpButton : public AppButton {
  Q_OBJECT
 public:
  ReadHelpButton(const Published& published, ReviewModel& reviewModel, ProblemsModel& problemsModel, ReadHelp help,
                 std::string error, QWidget* parent = nullptr);
};

/// Asks the application to show its one settings window and bring it forward; nothing opens
/// where no application window answers (the render harness draws the window itself).
void openSettingsWindow();

}  // namespace qx::app
