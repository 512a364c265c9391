#pragma once

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Model/AppModel.h"
#include "Trades/TradePeriod.h"

class QLabel;
class QMenu;
class QTimer;
class QHBoxLayout;

namespace qx::app {

/// When the wallets were last read: the later of the review's read time (else the time it
/// was built) and the model's last check for new trades; none before the first review.
std::optional<Date> currentAt(const AppModel& model);

/// The capsule every toolbar control sits on: a translucent surface with a hairline edge
/// and a soft shadow, around one child.
class ToolbarCapsule : public QWidget {
  Q_OBJECT
 public:
  ToolbarCapsule(QWidget* content, double horizontalPadding, QWidget* parent = nullptr);
  QWidget* content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* content_;
};

/// The button that reads the wallets again and tells when they were last read. It rebuilds
/// its texts every 30 seconds, so "Read 3:05 PM" turns into "Read Mar 5" after midnight.
class FreshnessButton : public QToolButton {
  Q_OBJECT
 public:
  explicit FreshnessButton(AppModel& model, QWidget* parent = nullptr);
  ~FreshnessButton() override;

  /// "Read 3:05 PM" on the day of `now`, "Read Mar 5" before it; none without a read.
  static std::optional<std::string> read(const AppModel& model, Date now);
  /// The tooltip while no read runs.
  static std::string help(const AppModel& model, Date now);

  /// Rebuilds the texts and the state for the time `now` (the periodic rebuild passes the
  /// clock's time).
  void refresh(Date now);
  /// Whether the spinner stands in for the label.
  bool busy() const;
  /// The accessibility value last built.
  QString value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override;

 private:
  void refreshNow();
  AppModel& model_;
  QTimer* timer_;
  QTimer* spin_;
  int angle_ = 0;
  QString value_;
  std::vector<Subscription> subscriptions_;
};

/// The search field look-alike that opens the command bar; the compact form is a plain
/// labelled button.
class SearchButton : public QToolButton {
  Q_OBJECT
 public:
  SearchButton(AppModel& model, bool compact, QWidget* parent = nullptr);
  bool compact() const { return compact_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppModel& model_;
  bool compact_;
};

/// The "More" menu of rule commands on the rules page.
class RulesMenu : public QToolButton {
  Q_OBJECT
 public:
  /// One item of the menu as built now; a divider has an empty text.
  struct Item {
    std::string text{};
    bool enabled{true};
    bool divider{false};
    bool operator==(const Item&) const = default;
  };

  RulesMenu(AppModel& model, std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
            std::function<void()> share, QWidget* parent = nullptr);
  ~RulesMenu() override;

  /// The rules of `book` the model's current book says the trader follows, in book order;
  /// empty while the model has no book.
  static std::vector<RuleBook::Rule> followed(const AppModel& model, const RuleBook& book);
  /// "Follow the Rule in Test", or "Follow All 3 Rules in Test".
  static std::string followTrying(std::size_t count);

  /// The items the menu shows now, in order.
  std::vector<Item> items() const;
  /// The menu, rebuilt from the models.
  QMenu* popup();
  /// Whether the rules were just copied ("Done" stands in for the copy item).
  bool copied() const { return copied_; }
  /// Puts the playbook of the followed rules on the clipboard as plain text.
  void copyFollowed();

 private:
  void rebuild();
  void noteFollowedChange();
  std::vector<std::string> followedIDs() const;

  AppModel& model_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  std::function<void()> share_;
  QMenu* menu_;
  bool copied_ = false;
  std::vector<std::string> lastFollowed_;
  std::vector<Subscription> subscriptions_;
};

/// The "Period" pull-down of preset periods. `period` reads the period shown and `choose`
/// sets it (none is all time); `days`, a picked span of days, overrides the period and
/// leaves no entry on.
class PeriodMenu : public QToolButton {
  Q_OBJECT
 public:
  struct Entry {
    std::optional<TradePeriod> period{};
    std::string title{};
    bool on{};
    bool operator==(const Entry&) const = default;
  };

  PeriodMenu(std::function<std::optional<TradePeriod>()> period, std::function<void(std::optional<TradePeriod>)> choose,
             std::function<std::optional<DayRange>()> days, const Calendar& calendar, QWidget* parent = nullptr);
  /// The menu of the window toolbar over the workspace: choosing clears the picked days,
  /// then sets the period.
  static PeriodMenu* forWorkspace(Workspace& workspace, const Calendar& calendar, QWidget* parent = nullptr);
  /// A menu that shows the workspace's period and cannot change it.
  static PeriodMenu* shown(Workspace& workspace, const Calendar& calendar, QWidget* parent = nullptr);

  /// The current choice as text: the picked days' title, else "All time", else the period.
  static std::string label(const std::optional<TradePeriod>& period, const std::optional<DayRange>& days,
                           const Calendar& calendar);
  /// "All time" and then every preset, with the one that is on.
  static std::vector<Entry> entries(const std::optional<TradePeriod>& period, const std::optional<DayRange>& days);

  /// Re-reads the period and the days.
  void refresh();
  QMenu* popup() const { return menu_; }

 private:
  void rebuild();
  std::function<std::optional<TradePeriod>()> period_;
  std::function<void(std::optional<TradePeriod>)> choose_;
  std::function<std::optional<DayRange>()> days_;
  Calendar calendar_;
  QMenu* menu_;
};

/// The whole toolbar drawn as a strip of capsules: back and forward, the page title with
/// its subtitle, the period on the list and overview pages, read again, the rules menu's
/// face on the rules page, and search. The render harness draws it above the workspace.
class ToolbarStrip : public QWidget {
  Q_OBJECT
 public:
  /// `subtitle` gives the window subtitle of a page; none shows no subtitle line.
  using Subtitle = std::function<std::string(const Workspace::Page&)>;
  ToolbarStrip(AppModel& model, std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
               Subtitle subtitle = {}, QWidget* parent = nullptr);
  ~ToolbarStrip() override;

  QLabel* backChevron() const { return back_; }
  QLabel* forwardChevron() const { return forward_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  /// The period capsule, the rules menu's capsule and the search button (none when absent).
  QWidget* periodCapsule() const { return period_; }
  QWidget* rulesCapsule() const { return rules_; }
  SearchButton* searchButton() const { return search_; }
  QSize sizeHint() const override;

 private:
  void changed();
  void rebuild();
  void refreshChevrons();
  AppModel& model_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  Subtitle subtitleOf_;
  QHBoxLayout* row_;
  QLabel* back_ = nullptr;
  QLabel* forward_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* period_ = nullptr;
  QWidget* rules_ = nullptr;
  SearchButton* search_ = nullptr;
  std::vector<QWidget*> trailing_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace qx::app
