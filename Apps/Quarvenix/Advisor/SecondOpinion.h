#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Coaching/Coaching.h"
#include "Coaching/SavedCoaching.h"
#include "Model/Async.h"
#include "Records/Review.h"

class QProgressBar;

namespace qx::app {

class AdvisorsModel;
class AppButton;
class FeedbackPage;
class IconTile;
class Published;
class SegmentedTabs;
class ThemedLabel;

/// What the Second Opinion pane shows, worked out without drawing anything.
namespace SecondOpinionRules {

/// Whether the advisor can be asked now, and one sentence about it.
struct Availability {
  bool ready{};
  std::string note{};
  bool operator==(const Availability&) const = default;
};
Availability availability(Advisor advisor, const std::optional<std::filesystem::path>& claudeCode,
                          const std::optional<std::string>& localModel);

/// The line under the title, and whether it reads in the loss colour.
struct Subtitle {
  std::string text{};
  bool loss{};
  bool operator==(const Subtitle&) const = default;
};
Subtitle subtitle(Advisor advisor, bool asking, const Availability& availability);
/// The subtitle's hover help: empty when the advisor is not ready.
std::string help(const Availability& availability);

/// The control at the end of the action row.
enum class Action { progress, tryAgain, start, startAgain };
Action action(Advisor advisor, bool asking, bool ready, bool answered);
/// Start asks only a ready advisor about a report with trips.
bool startEnabled(bool ready, std::size_t trips);

}  // namespace SecondOpinionRules

/// The pane in which the trader picks who writes a second opinion on the report, sees
/// whether it can be used, starts it and reads the error or the saved answer.
class SecondOpinion : public QWidget {
  Q_OBJECT
 public:
  /// Without a report the pane speaks about an empty one (nothing can start).
  SecondOpinion(const Published& published, AdvisorsModel& advisorsModel, std::shared_ptr<const Review> review,
                QWidget* parent = nullptr);

  Advisor advisor() const;
  /// Chooses and remembers the advisor, as the picker does.
  void choose(Advisor advisor);

  SegmentedTabs* picker() const { return picker_; }
  IconTile* icon() const { return icon_; }
  ThemedLabel* title() const { return title_; }
  ThemedLabel* subtitle() const { return subtitle_; }
  AppButton* startButton() const { return start_; }
  AppButton* tryAgainButton() const { return tryAgain_; }
  QProgressBar* progress() const { return progress_; }
  ThemedLabel* errorLine() const { return error_; }
  /// The answer shown; none without one.
  FeedbackPage* page() const { return page_; }

 private:
  void refresh();
  void rebuildIcon();
  void probe();

  const Published& published_;
  AdvisorsModel& advisorsModel_;
  std::shared_ptr<const Review> review_;
  Advisor shownIcon_{};
  std::optional<SavedCoaching> shownAnswer_{};

  QWidget* header_ = nullptr;
  IconTile* icon_ = nullptr;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* subtitle_ = nullptr;
  SegmentedTabs* picker_ = nullptr;
  AppButton* start_ = nullptr;
  AppButton* tryAgain_ = nullptr;
  QProgressBar* progress_ = nullptr;
  ThemedLabel* error_ = nullptr;
  QWidget* answerCard_ = nullptr;
  FeedbackPage* page_ = nullptr;
  std::vector<Subscription> watching_;
};

}  // namespace qx::app
