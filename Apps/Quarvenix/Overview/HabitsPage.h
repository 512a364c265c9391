#pragma once

#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Records/Examined.h"
#include "Records/Insight.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TradeFocus.h"

class QFrame;
class QVBoxLayout;

namespace qx::app {

class AppButton;
class DayModel;
class HabitRow;
class HoverButton;
class RulesModel;
class ThemedLabel;

namespace Habits {

/// 1 when the first rule made from the insight is graded luck, 0 otherwise.
int luck(const Insight& insight, const RuleBook& book);

/// The page's three lists of findings.
struct Lists {
  /// Costly habits: leaks that are no outcome, luck last, then costliest first (a missing or
  /// non-finite figure counts as 0); equal ones keep the review's order.
  std::vector<Insight> habits{};
  /// Strengths, in review order.
  std::vector<Insight> good{};
  /// Notes and the "edge" leak, in review order, then `extraNotes`.
  std::vector<Insight> other{};
};
Lists lists(const Review& review, const RuleBook& book, const std::vector<Insight>& extraNotes = {});

/// The largest absolute figure among the habits that have one; 1 when none has one.
double topCost(const std::vector<Insight>& habits);
/// How many habits are listed: all of them with `all`, else at most 5.
std::size_t shownCount(std::size_t count, bool all);
/// The more/less button's title: none under 6 habits; "Less" while all are shown; else the
/// count beyond the first five, "1 more habit", "2 more habits".
std::optional<std::string> moreTitle(std::size_t count, bool all);
/// The summary's costliest habits: the first five (or fewer) of the sorted list.
std::size_t summaryCount(std::size_t count);
/// Their cost: the plain sum of their figures, those without one (or not finite) left out.
/// Habits share trades, so a trade two of them flag counts in each: the sum is of costs that
/// overlap, and the label says so.
double summaryCost(const std::vector<Insight>& habits);
/// The line under that sum that says what it adds: none for one habit; from two, that a
/// trade two of them share counts in each.
std::optional<std::string> summaryUnder(std::size_t count);
/// The examined list is open by the trader's choice, or before any choice exactly when the
/// review found no costly habit.
bool examinedOpen(std::optional<bool> choice, bool noHabits);
/// How many checks ran (found a cost or no cost).
std::size_t examinedRun(const std::vector<Examined>& examined);
/// The line under a finding's title: its detail (or first sentence), after "On <network> · ".
std::string subtitle(const Insight& insight, bool full);
/// The other results stand in two columns from `zoomed(640)`, in one below.
int otherColumns(double width);
/// The summary's note fits beside the figures in `available` points.
bool summarySideBySide(double figuresWidth, double noteWidth, double available);

}  // namespace Habits

/// The habits page of the chart band: a summary of what the costliest habits cost against
/// what the rules that are on keep, the costly habits costliest first, the good habits, the
/// other results with their full text a click away, and what each check examined.
class HabitsPage : public QWidget {
  Q_OBJECT
 public:
  using Show = std::function<void(const TradeFocus&)>;
  /// A page built while another page of the same model is still alive replaces it (the
  /// window builds its pages again for every new review): it takes over that page's choices
  /// of showing every habit and of opening the examined list.
  HabitsPage(RulesModel& rulesModel, DayModel& dayModel, std::shared_ptr<const Review> review,
             std::shared_ptr<const RuleBook> book, Show show, QWidget* parent = nullptr);
  ~HabitsPage() override;

  const Habits::Lists& lists() const { return lists_; }
  bool allShown() const { return all_; }
  const std::optional<std::string>& hovered() const { return hovered_; }
  const std::optional<std::string>& opened() const { return opened_; }
  std::optional<bool> examinedChoice() const { return examinedOpen_; }
  double pageWidth() const { return width_; }

  const std::vector<HabitRow*>& rows() const { return rows_; }
  /// None under 6 habits.
  AppButton* moreButton() const { return more_; }
  /// None without examined checks.
  HoverButton* examinedHeader() const { return examinedHeader_; }
  /// The rows of the examined list; none while it is closed.
  QWidget* examinedRows() const { return examinedRows_; }
  /// The open popover of an other result; none while none is open.
  QFrame* popover() const { return popover_; }
  QWidget* summaryCard() const { return summary_; }
  /// True while the summary's note stands beside the figures.
  bool summaryBeside() const { return beside_; }

  /// Opens the popover of the other result of `id`, closing any other.
  void openResult(const std::string& id);
  /// The pointer entered (or left) the row of `id`.
  void hover(const std::string& id, bool entered);
  void toggleAll();
  void toggleExamined();
  /// Lays the page out for a width, as a resize to that width does.
  void setPageWidth(double width);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct LayoutKey {
    double barAndTrades{};
    int columns{};
    bool beside{};
    bool operator==(const LayoutKey&) const = default;
  };
  LayoutKey layoutKey(double width) const;
  void rebuild();
  QWidget* section(const std::string& title, std::size_t count, std::optional<std::string> trailing, QWidget* content);
  QWidget* summary();
  QWidget* goodRow(const Insight& insight);
  QWidget* otherTile(const Insight& insight);
  QWidget* examined(bool open);
  void closePopover();

  RulesModel& rulesModel_;
  DayModel& dayModel_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  Show show_;
  double width_ = 1000;
  bool all_ = false;
  std::optional<std::string> hovered_;
  std::optional<std::string> opened_;
  std::optional<bool> examinedOpen_;

  Habits::Lists lists_;
  LayoutKey key_{};
  bool beside_ = true;
  double figuresWidth_ = 0;
  double noteWidth_ = 0;
  QVBoxLayout* stack_ = nullptr;
  QWidget* body_ = nullptr;
  std::vector<HabitRow*> rows_;
  std::vector<std::pair<std::string, QWidget*>> tiles_;
  AppButton* more_ = nullptr;
  HoverButton* examinedHeader_ = nullptr;
  QWidget* examinedRows_ = nullptr;
  QWidget* summary_ = nullptr;
  QFrame* popover_ = nullptr;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
