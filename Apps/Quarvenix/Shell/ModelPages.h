#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Overview/OverviewMaker.h"
#include "Settings/SettingsTabs.h"
#include "Shell/ModelCharts.h"
#include "Workspace/PageMaker.h"
#include "Workspace/SidebarAsks.h"

namespace qx::app {

class AppModel;
class CommandBar;

/// The workspace's pages, lists and pane contents over the whole model: each made over the
/// capabilities it reads. The window, the render harness and the tests hand it to the
/// workspace view, which then holds no capability of its own children.
class ModelPages final : public PageMaker, public OverviewMaker {
 public:
  explicit ModelPages(AppModel& model) : model_(model), charts_(model) {}

  ListPage* listPage(ReviewPtr review, BookPtr book, QWidget* parent) override;
  QWidget* rulesPage(ReviewPtr review, BookPtr book, QWidget* parent) override;
  QWidget* overviewPage(ReviewPtr review, BookPtr book, QWidget* parent) override;
  QWidget* chartPage(ReviewPtr review, BookPtr book, const BandTab& tab) override;
  QWidget* chartGallery(ReviewPtr review, BookPtr book) override;
  OpenPositions* openPositions(ReviewPtr review, BookPtr book, std::vector<RoundTrip> open,
                               std::vector<Network> networks) override;
  TradesView* tradesView(ReviewPtr review, BookPtr book, std::vector<Network> networks) override;
  QWidget* tradePane(const RoundTrip& trip, ReviewPtr review, BookPtr book, std::set<std::string> first,
                     std::function<void()> close, QWidget* parent) override;
  QWidget* positionPane(const std::string& id, ReviewPtr review, BookPtr book, std::function<void()> close,
                        QWidget* parent) override;
  QWidget* rulePane(BookPtr book, const std::string& id, QWidget* parent) override;
  QWidget* opinion(ReviewPtr review) override;

  StartHereView* startHere(RuleBook::Rule habit, QWidget* parent) override;
  NeedsYouList* needsYou(ReviewPtr review, QWidget* parent) override;
  ReplayHero* hero(std::vector<RoundTrip> rows, std::optional<std::vector<RoundTrip>> before, QWidget* parent) override;

  /// The command bar's entries over `review` and `book`, for a command palette.
  std::unique_ptr<CommandBar> commandBar(ReviewPtr review, BookPtr book, std::function<void()> share,
                                         std::function<void()> openSettings = {}) const;

 private:
  AppModel& model_;
  /// What the chart pages show of the model.
  ModelCharts charts_;
};

/// The settings window's tabs over the whole model.
class ModelSettingsTabs final : public SettingsTabs {
 public:
  explicit ModelSettingsTabs(AppModel& model) : model_(model) {}

  DataTab* data(Edited edited, std::optional<bool> tokensLikeYours) const override;
  OpinionTab* opinion(Edited edited) const override;
  NotificationsTab* notifications() const override;
  JournalTab* journal() const override;
  BrowsersTab* browsers() const override;
  QWidget* vault() const override;

 private:
  AppModel& model_;
};

/// What the sidebar asks, over the whole model: the wallets menu and the Add Wallet sheet of the
/// wallets, the own rules' editor, and the charts tip's mark in the settings.
class ModelSidebarAsks final : public SidebarAsks {
 public:
  explicit ModelSidebarAsks(AppModel& model) : model_(model) {}

  QWidget* walletsMenu(QWidget* parent) override;
  void addWallet() override;
  void writeOwnRules() override;
  bool chartsTipDone() const override;
  void finishChartsTip() override;

 private:
  AppModel& model_;
};

}  // namespace qx::app
