#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Theme/Palette.h"

namespace qx::app {

/// Progress through a short row of steps: a numbered dot per step (a check mark once done,
/// a ring with an optional progress arc for the step under way), its title and detail, and
/// a line to the next step that is filled once the step before it is done.
class StepIndicator : public QWidget {
  Q_OBJECT
 public:
  struct Step {
    std::string title{};
    std::string detail{};
    bool operator==(const Step&) const = default;
  };
  enum class Phase { done, current, toCome };

  /// `current` is the index of the step under way; the number of steps marks all done.
  /// `progress` is the share of the current step that is done, none when not known.
  StepIndicator(std::vector<Step> steps, int current, std::optional<double> progress, QWidget* parent = nullptr);

  const std::vector<Step>& steps() const { return steps_; }
  int current() const { return current_; }
  std::optional<double> progress() const { return progress_; }

  static Phase phase(int index, int current);
  /// The share of the circle the current step's arc covers: at least 0.04 so that a start
  /// shows, at most the whole circle.
  static double arcShare(double progress);
  /// Whether the line after step `index` is filled (the step before it is done).
  static bool connectorFilled(int index, int current) { return index < current; }
  /// "Step 2 of 3: Last 30 days, then".
  static std::string spoken(int index, int count, const Step& step);

 private:
  std::vector<Step> steps_;
  int current_;
  std::optional<double> progress_;
};

}  // namespace qx::app
