#pragma once

// The first-run screen: one wallet address or name to start the first review with, or the
// sample trader; beside it, in a wide window, an example of the finished report.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "Model/Async.h"
#include "Onboarding/WalletEntry.h"

class QLabel;
class QScrollArea;

namespace qx::app {

class AddressField;
class AppButton;
class EntryRunner;
class Published;
class SettingsModel;
class WalletsModel;

/// The example card of the welcome screen: fixed example figures, never the trader's.
class WelcomePreview : public QWidget {
  Q_OBJECT
 public:
  explicit WelcomePreview(QWidget* parent = nullptr);
  /// Where the example rule says it shows once followed: the tray, or on a desktop without
  /// one the window's toolbar, whose standing control stands in for it.
  static std::string whereShown(bool tray);
  void setTray(bool tray);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// The pin tile that marks the example rule.
class RuleTile : public QWidget {
  Q_OBJECT
 public:
  explicit RuleTile(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class WelcomeView : public QWidget {
  Q_OBJECT
 public:
  WelcomeView(std::function<void(const Wallet&)> add, std::function<void()> trySample,
              std::shared_ptr<WalletEntry> entry, QWidget* parent = nullptr);
  /// The screen over the model: its `add`, `addSample` and readers.
  static WelcomeView* over(WalletsModel& walletsModel, SettingsModel& settingsModel, QWidget* parent = nullptr);
  /// Opens the made-up sample trader: its wallets, saved, and a visible review run.
  static void useSample(WalletsModel& walletsModel);

  /// The hint under the field: the entry's problem, the networks read and how many more an
  /// explorer key would read, or the public-address promise.
  static std::string hint(const WalletEntry& entry);
  /// Whether a screen `width` points wide at the text size `scale` takes the wide layout.
  static bool wide(double width, double scale);

  EntryRunner& runner() const { return *runner_; }
  AppButton* startButton() const { return start_; }
  AppButton* sampleButton() const { return sample_; }
  AddressField* field() const { return field_; }
  QLabel* hintLabel() const { return hint_; }
  bool previewShown() const;
  /// Adds the typed wallet: nothing while no network is selected or no wallet results.
  void review();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void layOut();
  void applyWidth();
  QWidget* footer();

  std::function<void(const Wallet&)> add_;
  std::function<void()> trySample_;
  EntryRunner* runner_;
  QScrollArea* scroll_;
  QWidget* startColumn_ = nullptr;
  WelcomePreview* preview_ = nullptr;
  AddressField* field_ = nullptr;
  QLabel* hint_ = nullptr;
  AppButton* start_ = nullptr;
  AppButton* sample_ = nullptr;
  double width_ = 1100;
  Subscription trayWatch_;
};

}  // namespace qx::app
