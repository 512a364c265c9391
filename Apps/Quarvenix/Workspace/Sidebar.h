#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Model/BandReads.h"
#include "Model/Lens.h"
#include "Model/Workspace.h"
#include "RuleBooks/NextRule.h"
#include "Theme/Palette.h"
#include "Workspace/SidebarAsks.h"

class QLabel;
class QVBoxLayout;

namespace qx::app {

class Published;
class Workspace;

class LensesModel;
class PositionsModel;
class RulesModel;

/// The left column of the main window: the main pages, the followed rules and the chart pages
/// with a row of their own, each with a small figure at its end, and a bar at the bottom with
/// the wallets menu and the Add Wallet button. It keeps no navigation state: the selected row
/// is asked of the workspace each time the rows are rebuilt, and a click goes back to
/// `Workspace::select`. It is made over one review and its rule book (the window makes it again
/// for another). It reads the rules, the positions, the lenses and the band's values; a rule
/// row's menu changes the rules, and what else it asks goes through `SidebarAsks`.
class Sidebar : public QWidget {
  Q_OBJECT
 public:
  /// The figure at a row's end.
  struct Trailing {
    enum class Kind { count, badge, keeps, note, none };
    Kind kind{Kind::none};
    /// The count of `count` and `badge`.
    long long count{};
    /// The signed dollar amount of `keeps`.
    double amount{};
    /// The spoken text of `badge`, the word of `note`.
    std::string text{};

    static Trailing none() { return {}; }
    static Trailing of(long long n) { return {Kind::count, n, 0, {}}; }
    static Trailing badge(long long n, std::string spoken) { return {Kind::badge, n, 0, std::move(spoken)}; }
    static Trailing keeps(double x) { return {Kind::keeps, 0, x, {}}; }
    static Trailing note(std::string word) { return {Kind::note, 0, 0, std::move(word)}; }
    bool operator==(const Trailing&) const = default;
  };

  /// One row; its identity is its item.
  struct Row {
    Workspace::SidebarItem item{};
    std::string title{};
    std::string symbol{};
    /// The icon's colour; none draws it ink when selected and muted when not.
    std::optional<PaletteColor> tint{};
    Trailing trailing{};
    std::optional<std::string> help{};
    bool operator==(const Row&) const = default;
  };

  /// One section: "pages", "rules" or "charts".
  struct Part {
    std::string id{};
    /// None: the section has no header.
    std::optional<std::string> title{};
    /// The header carries the Write Your Own Rules button.
    bool write{};
    std::vector<Row> rows{};
    bool operator==(const Part&) const = default;
  };

  /// The three sections, always pages, rules and charts, built from the model's current state.
  static std::vector<Part> sections(const Published& published, const RulesModel& rulesModel, const BandReads& reads,
                                    const PositionsModel& positionsModel, const LensesModel& lensesModel,
                                    const Review& review, const RuleBook& book);
  /// The same over the chart tabs `tabs` gave for the model's state.
  static std::vector<Part> sections(const RulesModel& rulesModel, const PositionsModel& positionsModel,
                                    const Review& review, const RuleBook& book, const std::vector<BandTab>& all);
  /// The rule ids that count as followed for the selection: the followed rules of the book and
  /// the adopted rules this report does not find.
  static std::set<std::string> followed(const RulesModel& rulesModel, const RuleBook& book);
  /// The check-ins of followed rules that no rule of the book carries, in check-in order.
  static std::vector<CheckIn> gone(const RulesModel& rulesModel, const RuleBook& book);
  /// At least 14 days, 5 trades and four fifths of them followed; the share is compared in
  /// whole numbers so exactly four fifths always counts.
  static bool ready(const NextRule::Progress& progress);
  /// What a followed rule's figure is, in its row's help: "It keeps +$505 over all your trades."
  static std::string keepsText(double amount);
  /// How many chart tabs exist besides rules, days and habits.
  static long long moreCharts(const Published& published, const BandReads& reads, const PositionsModel& positionsModel,
                              const LensesModel& lensesModel, const Review& review, const RuleBook& book);
  static long long moreCharts(const std::vector<BandTab>& all);
  /// The chart tabs that exist for the review, as the chart band lists them.
  static std::vector<BandTab> tabs(const Published& published, const BandReads& reads,
                                   const PositionsModel& positionsModel, const LensesModel& lensesModel,
                                   const Review& review, const RuleBook& book);

  /// `drawn` lays the sidebar out for an image outside a window: no tip and no context menus.
  Sidebar(Workspace& workspace, RulesModel& rulesModel, const PositionsModel& positionsModel,
          const LensesModel& lensesModel, BandReads reads, std::unique_ptr<SidebarAsks> asks,
          std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book, bool drawn,
          QWidget* parent = nullptr);
  ~Sidebar() override;

  /// Rebuilds the rows from the model; done on every change the sidebar watches. The rows'
  /// widgets are made again only when what they show changed: one change of the model is
  /// often told twice (the adopted rules, then their follow-up that they rework).
  void rebuild();
  /// How many times the rows' widgets were made (tests read it).
  int builds() const { return builds_; }
  /// The rows as last built.
  const std::vector<Part>& parts() const { return parts_; }
  /// The current item as last built.
  const Workspace::SidebarItem& current() const { return current_; }
  /// The context menu of a row (none for page rows, and none in the drawn layout). The
  /// caller owns the menu.
  QMenu* menu(const Row& row, QWidget* parent = nullptr);
  /// Whether the charts tip shows (never in the drawn layout; gone once a chart page was shown).
  bool tipShown() const;

 private:
  /// The figures of the rows built: the closed trades, the followed rules and what each keeps.
  void recordFigures() const;
  /// `tabs` for this sidebar's review and book, the lenses' part kept while the slices are.
  std::vector<BandTab> shownTabs();
  QWidget* label(const Row& row, bool selected) const;
  QWidget* header(const std::string& title, bool write);
  QWidget* footer();

  Workspace& workspace_;
  RulesModel& rulesModel_;
  const PositionsModel& positionsModel_;
  const LensesModel& lensesModel_;
  BandReads reads_;
  std::unique_ptr<SidebarAsks> asks_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  bool drawn_;
  std::vector<Part> parts_;
  /// The notes', seals' and plans' changes told when `lenses_` was found.
  struct Slicing {
    std::size_t notes{}, seals{}, plans{};
    bool operator==(const Slicing&) const = default;
  };
  std::optional<Slicing> lensesFor_;
  std::vector<Lens> lenses_;
  std::optional<std::string> tipShownText_;
  bool built_{};
  int builds_{};
  Workspace::SidebarItem current_{};
  QVBoxLayout* rows_{};
  QWidget* tip_{};
  QLabel* tipText_{};
  std::vector<Subscription> watching_;
  std::optional<Workspace::Page> lastPage_;
};

}  // namespace qx::app
