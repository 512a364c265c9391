/*
 * Turns the cause of a failed read into a sentence for the user and one step to take. ReadHelp::of
 * picks both, button gives the step its title and run carries it out. ReadHelpButton takes its
 * title and its action from the same help, so the two can't disagree.
 */
#include "Onboarding/ReadHelp.h"

#include "Advisor/ProblemReport.h"
#include "Foundation/L10n.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Settings/SettingsWindow.h"
#include "Theme/Theme.h"

namespace qx::app {

// No cause and the cause `other` both give nothing, so a caller must be ready to show no help. The
// switch has no default, which lets a compiler warn when a new cause is added without a case.
std::optional<ReadHelp> ReadHelp::of(std::optional<SourceError::Cause> cause) {
  if (!cause) return std::nullopt;
  switch (*cause) {
    case SourceError::Cause::rateLimited:
      return ReadHelp{L10n("Rate-limited by the data source. Wait 5 minutes, then try again."), Step::readAgain};
    case SourceError::Cause::offline:
      return ReadHelp{L10n("Your computer is offline. The read will resume once you're back online."), Step::readAgain};
    case SourceError::Cause::keyRefused:
      return ReadHelp{L10n("Your API key was rejected by the data source. Update it in Settings."), Step::settings};
    case SourceError::Cause::endpoint:
      return ReadHelp{L10n("Vornacle can't connect to the data source. Check the RPC URL in Settings."), Step::settings};
    case SourceError::Cause::unreadable:
      return ReadHelp{L10n("The data source returned an unreadable response. Sending a problem report helps fix this."),
                      Step::report};
    case SourceError::Cause::other: return std::nullopt;
  }
  return std::nullopt;
}

std::string ReadHelp::button() const {
  switch (step) {
    case Step::readAgain: return L10n("Read Again");
    case Step::settings: return L10n("Open Settings\u2026");
    case Step::report: return L10n("Report a Problem\u2026");
  }
  return {};
}

void openSettingsWindow() {
  if (const auto& open = SettingsWindow::opener()) open();
}

void ReadHelp::run(Step step, const Published& published, ReviewModel& reviewModel, ProblemsModel& problemsModel,
                   const std::string& error) {
  switch (step) {
    case Step::readAgain:
      reviewModel.runReview(true, false);
      break;
    case Step::settings:
      openSettingsWindow();
      break;
    case Step::report:
      // Translator: The first words of a problem report
      problemsModel.reportWhat = L10n("The read stopped with this error: ") + error;
      // The report's first words are set before it opens, so that it starts with the error.
      openProblemReport(published, problemsModel);
      break;
  }
}

// The handler owns copies of the step and the error text but holds references to published and
// both models, so these must outlive the button.
ReadHelpButton::ReadHelpButton(const Published& published, ReviewModel& reviewModel, ProblemsModel& problemsModel,
                               ReadHelp help, std::string error, QWidget* parent)
    : AppButton(qtext(help.button()), ButtonKind::quiet, ControlSize::regular, parent) {
  connect(this, &QAbstractButton::clicked, this,
          [&published, &reviewModel, &problemsModel, step = help.step, error = std::move(error)] {
            ReadHelp::run(step, published, reviewModel, problemsModel, error);
          });
}

}  // namespace qx::app
