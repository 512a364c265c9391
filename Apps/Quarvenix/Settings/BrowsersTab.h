#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Model/NativeHosts.h"
#include "Records/BudgetRaise.h"

class QVBoxLayout;

namespace qx::app {

class AppButton;
class GateModel;
class Published;
class SettingsSection;
class SettingsToggle;
class ThemedLabel;

/// What the Browsers tab shows, without drawing anything.
namespace BrowsersTabRules {

/// The line under "Overrides each week": the general sentence, or the raise waiting with the
/// day it starts.
std::string budgetDetail(const BudgetInForce& budget, const Calendar& calendar);
/// The browsers whose folder is there, in the list's order; none without manifests.
std::vector<NativeHosts::Browser> installed(const std::optional<NativeHosts>& hosts);

}  // namespace BrowsersTabRules

/// The Browsers tab: the browser extension's switch for trading sites during a stop, the
/// wallet gate with its weekly override budget, and the connection of each installed
/// Chromium-family browser through its native-messaging manifest.
class BrowsersTab : public QWidget {
  Q_OBJECT
 public:
  explicit BrowsersTab(const Published& published, GateModel& gateModel, QWidget* parent = nullptr);
  ~BrowsersTab() override;

  /// Reads which browsers are there and which are connected again (each time the window
  /// comes on screen).
  void rebuildBrowsers();
  /// Connects or disconnects one browser, then shows whether its manifest is there.
  void connectBrowser(const NativeHosts::Browser& browser, bool on);

  SettingsToggle* blockSitesToggle() const { return blockSites_; }
  SettingsSection* gateSection() const { return gateSection_; }
  SettingsToggle* gateToggle() const { return gate_; }
  ThemedLabel* budgetTitle() const { return budgetTitle_; }
  ThemedLabel* budgetValue() const { return budgetValue_; }
  ThemedLabel* budgetDetail() const { return budgetDetail_; }
  AppButton* budgetDown() const { return down_; }
  AppButton* budgetUp() const { return up_; }
  /// One switch row per installed browser, in the list's order.
  const std::vector<std::pair<NativeHosts::Browser, SettingsToggle*>>& browserRows() const { return browserRows_; }
  /// The line shown while none of the browsers is there; none otherwise.
  ThemedLabel* noneFound() const { return noneFound_; }
  /// Raised by every flip of a browser switch.
  std::int64_t hostsTick() const { return hostsTick_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  const Published& published_;
  GateModel& gateModel_;
  std::int64_t hostsTick_ = 0;
  SettingsToggle* blockSites_ = nullptr;
  SettingsSection* gateSection_ = nullptr;
  SettingsToggle* gate_ = nullptr;
  ThemedLabel* budgetTitle_ = nullptr;
  ThemedLabel* budgetValue_ = nullptr;
  ThemedLabel* budgetDetail_ = nullptr;
  AppButton* down_ = nullptr;
  AppButton* up_ = nullptr;
  SettingsSection* browsersSection_ = nullptr;
  QWidget* browserList_ = nullptr;
  std::vector<std::pair<NativeHosts::Browser, SettingsToggle*>> browserRows_;
  ThemedLabel* noneFound_ = nullptr;
  std::vector<Subscription> watching_;
};

}  // namespace qx::app
