#pragma once

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Model/Async.h"
#include "Model/ToolbarReads.h"
#include "Model/Workspace.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TradePeriod.h"

class QHBoxLayout;
class QLabel;
class QLayoutItem;
class QMenu;
class QTimer;

namespace qx::app {

class Published;
class Workspace;
class Navigator;
class ToolbarMaker;

class DayModel;
class OwnRulesModel;
class ReviewModel;
class RulesModel;
class SettingsModel;
class WalletsModel;
class WeekModel;

/// When the wallets were last read: the later of the review's read time (else the time it
/// was built) and the model's last check for new trades; none before the first review.
std::optional<Date> currentAt(const Published& published, const ReviewModel& reviewModel);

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
/// `symbolOnly` shows the arrow without the words, as the toolbar does.
class FreshnessButton : public QToolButton {
  Q_OBJECT
 public:
  FreshnessButton(const Published& published, ReviewModel& reviewModel, QWidget* parent = nullptr);
  FreshnessButton(const Published& published, ReviewModel& reviewModel, bool symbolOnly, QWidget* parent = nullptr);
  ~FreshnessButton() override;

  /// "Read 3:05 PM" on the day of `now`, "Read Mar 5" before it; none without a read.
  static std::optional<std::string> read(const Published& published, const ReviewModel& reviewModel, Date now);
  /// The tooltip while no read runs.
  static std::string help(const Published& published, const ReviewModel& reviewModel, Date now);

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
  const Published& published_;
  ReviewModel& reviewModel_;
  bool symbolOnly_;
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
  SearchButton(Workspace& workspace, bool compact, QWidget* parent = nullptr);
  bool compact() const { return compact_; }
  void setCompact(bool compact);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Workspace& workspace_;
  bool compact_;
};

/// The "More" menu of rule commands on the rules page.
class RulesMenu : public QToolButton {
  Q_OBJECT
 public:
  /// One item of the menu as built now; a divider has an empty text. `help` is the item's
  /// tooltip, when it has one.
  struct Item {
    std::string text{};
    bool enabled{true};
    bool divider{false};
    std::string help{};
    bool operator==(const Item&) const = default;
  };

  /// Without a `share` action the menu has no Share Card item.
  /// `symbolOnly` shows the ellipsis without the word, as the toolbar does.
  RulesMenu(const Published& published, Workspace& workspace, RulesModel& rulesModel, OwnRulesModel& ownRulesModel,
            WeekModel& weekModel, std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
            std::function<void()> share, QWidget* parent = nullptr, bool symbolOnly = false);
  ~RulesMenu() override;

  /// The rules of `book` the model's current book says the trader follows, in book order;
  /// empty while the model has no book.
  static std::vector<RuleBook::Rule> followed(const Published& published, const RulesModel& rulesModel,
                                              const RuleBook& book);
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

  const Published& published_;
  Workspace& workspace_;
  RulesModel& rulesModel_;
  OwnRulesModel& ownRulesModel_;
  WeekModel& weekModel_;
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

  /// The current choice as text: the picked days' title, else "All time", else the period.
  static std::string label(const std::optional<TradePeriod>& period, const std::optional<DayRange>& days,
                           const Calendar& calendar);
  /// "All time" and then every preset, with the one that is on.
  static std::vector<Entry> entries(const std::optional<TradePeriod>& period, const std::optional<DayRange>& days);

  /// Re-reads the period and the days for the label; the entries are rebuilt as the menu opens.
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

/// The main window's toolbar, a strip of capsules: the back and forward buttons, the page
/// title with its subtitle, the period menu on the overview, trades and days pages, the
/// read-again button, the rules menu on the rules page, and search. Its controls stay as long
/// as the strip (a change of page or pane shows, hides and relabels them); a change of the
/// theme or the text size builds them again. The render harness draws it above the workspace.
class ToolbarStrip : public QWidget {
  Q_OBJECT
 public:
  /// The read-again button, the rules menu and the page subtitle come from `maker`, over
  /// `review` and `book`; the standing control asks `navigator` and shows as `day` offers it.
  ToolbarStrip(const Published& published, Workspace& workspace, Navigator& navigator, const DayModel& day,
               ToolbarReads reads, std::shared_ptr<ToolbarMaker> maker, std::shared_ptr<const Review> review,
               std::shared_ptr<const RuleBook> book, QWidget* parent = nullptr);
  ~ToolbarStrip() override;

  /// The help text of the back and forward buttons: "Back to Trades (Ctrl+[)"; empty while
  /// the history is empty.
  static std::string backHelp(const Workspace& workspace);
  static std::string forwardHelp(const Workspace& workspace);
  /// Whether the period menu shows on a page: the overview, the trades and the days chart.
  static bool showsPeriod(const Workspace::Page& page);

  QToolButton* backButton() const { return back_; }
  QToolButton* forwardButton() const { return forward_; }
  QLabel* titleLabel() const { return title_; }
  /// The label that shows the subtitle: the one under the title, or, when the title column
  /// cannot hold it in two lines, the one below the strip's row.
  QLabel* subtitleLabel() const;
  /// The capsules of the period menu and the rules menu, shown on their pages only.
  QWidget* periodCapsule() const { return period_; }
  QWidget* rulesCapsule() const { return rules_; }
  PeriodMenu* periodMenu() const { return periodMenu_; }
  RulesMenu* rulesMenu() const { return rulesMenu_; }
  FreshnessButton* freshnessButton() const { return fresh_; }
  SearchButton* searchButton() const { return search_; }
  /// Today's standing, where the desktop has no tray to hold it: opens the standing panel
  /// under it, as the tray item would. Shown only while the standing is offered and no tray
  /// is there.
  QToolButton* standingButton() const { return standing_; }
  QWidget* standingCapsule() const { return standingCapsule_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void changed();
  /// Where the title column begins, from the strip's leading edge.
  int titleLeft() const;
  /// Puts the subtitle under the title when it fits there in two lines, else below the row
  /// across the strip, which grows to hold it.
  void placeSubtitle();
  void rebuild();
  void refresh();
  /// The subtitle alone: it follows the read's progress, which changes often.
  void refreshSubtitle();
  void refreshChevrons();
  /// Whether the standing control shows: offered, and no tray to hold it.
  bool showsStanding() const;
  const Published& published_;
  Workspace& workspace_;
  Navigator& navigator_;
  const DayModel& day_;
  ToolbarReads reads_;
  std::shared_ptr<ToolbarMaker> maker_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  QHBoxLayout* row_;
  QToolButton* back_ = nullptr;
  QToolButton* forward_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* titles_ = nullptr;
  QLabel* below_ = nullptr;
  QWidget* period_ = nullptr;
  PeriodMenu* periodMenu_ = nullptr;
  FreshnessButton* fresh_ = nullptr;
  QWidget* rules_ = nullptr;
  RulesMenu* rulesMenu_ = nullptr;
  SearchButton* search_ = nullptr;
  QToolButton* standing_ = nullptr;
  QWidget* standingCapsule_ = nullptr;
  std::vector<Subscription> subscriptions_;
};

/// The window's toolbar before the first review (the welcome, the reading progress and the
/// failed read): the wallets menu and, while wallets are watched, the read-again button. It
/// keeps a way to another wallet or the sample in every state of the window.
class WalletsToolbar : public QWidget {
  Q_OBJECT
 public:
  explicit WalletsToolbar(const Published& published, ReviewModel& reviewModel, WalletsModel& walletsModel,
                          SettingsModel& settingsModel, QWidget* parent = nullptr);

  /// The wallets menu's button.
  QToolButton* walletsButton() const { return wallets_; }
  /// None while no wallet is watched.
  FreshnessButton* freshnessButton() const { return fresh_; }

 private:
  void rebuild();
  const Published& published_;
  ReviewModel& reviewModel_;
  WalletsModel& walletsModel_;
  SettingsModel& settingsModel_;
  QHBoxLayout* row_;
  QToolButton* wallets_ = nullptr;
  FreshnessButton* fresh_ = nullptr;
};

}  // namespace qx::app
