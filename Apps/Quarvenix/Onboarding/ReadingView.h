#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Records/ReviewProgress.h"
#include "Theme/StepIndicator.h"

namespace qx::app {

class ReviewModel;

/// The screen of the first read: how the read proceeds, its steps with the time left, every
/// wallet and network with its own read state, advice when the public Solana endpoint slows
/// the read, the notify control and the report primer. It only reads the model.
class ReadingView : public QWidget {
  Q_OBJECT
 public:
  /// Made-up progress in place of the model's (the render harness draws with it).
  struct Preview {
    ReviewProgress reading{};
    std::optional<double> secondsLeft{};
  };
  /// A read state for the trader: a short status, a detail, and how much of it is done.
  struct Described {
    std::string status{};
    std::string detail{};
    std::optional<double> fraction{};
    bool operator==(const Described&) const = default;
  };
  /// What the slow-endpoint advice is worked out from.
  struct SlowSolana {
    std::int64_t toFetch{};           ///< Solana transactions still to fetch
    double ownSeconds{};              ///< the time with the trader's own endpoint
    std::optional<double> publicSeconds{};  ///< the time left, when known and above 30 s
    bool operator==(const SlowSolana&) const = default;
  };

  explicit ReadingView(ReviewModel& reviewModel, std::optional<Preview> preview = std::nullopt,
                       QWidget* parent = nullptr);

  /// The share of the first read that is done, 0 to 1.
  static double share(const ReviewProgress& progress);
  static Described describe(const ReviewProgress::Read::State& state);
  /// A read is done when its fraction is exactly 1.
  static bool done(const ReviewProgress::Read::State& state);
  /// The public endpoint is in use and some read is on Solana: the 7-day texts and steps.
  static bool glance(const std::optional<std::string>& solanaNote, const std::optional<ReviewProgress>& progress);
  /// No progress yet, or some read is not already held.
  static bool newHistory(const std::optional<ReviewProgress>& progress);
  static std::vector<StepIndicator::Step> steps(bool glance, std::optional<double> secondsLeft);
  /// The endpoint advice; none when it does not apply.
  static std::optional<SlowSolana> slowSolana(const std::optional<std::string>& solanaNote,
                                              const std::optional<ReviewProgress>& progress,
                                              std::optional<double> secondsLeft);
  /// The header's line and its explanation.
  static std::string intro(bool glance);
  static std::string about(bool glance);
  /// The share a speed bar of the own endpoint fills against the public one's full bar.
  static double ownShare(double ownSeconds, double publicSeconds);

 signals:
  /// "Add an RPC URL…" was chosen.
  void settingsRequested();

 private:
  void rebuild();
  QWidget* walletsCard(const std::optional<ReviewProgress>& progress);
  QWidget* row(const ReviewProgress::Read& read);
  QWidget* notifyControl();
  QWidget* advice(const SlowSolana& slow);
  std::optional<std::string> solanaNote() const;

  ReviewModel& reviewModel_;
  std::optional<Preview> preview_;
  QWidget* column_ = nullptr;
  std::vector<Subscription> watches_{};
};

}  // namespace qx::app
