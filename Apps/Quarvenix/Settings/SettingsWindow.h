#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Model/Async.h"
#include "Model/Connections.h"
#include "Settings/SettingsTabs.h"
#include "Theme/Components.h"
#include "Theme/Switch.h"
#include "Theme/Tabs.h"

class QLineEdit;
class QTabWidget;
class QVBoxLayout;

namespace qx::app {

class AboutButton;
class AppButton;
class BrowsersTab;
class DataTab;
class JournalTab;
class NotificationsTab;
class OpinionTab;
class SettingsModel;
class ThemedLabel;

/// What the settings window decides without drawing anything.
namespace SettingsRules {

/// The tabs, in order.
inline constexpr std::array<std::string_view, 5> tabs = {"data", "opinion", "alerts", "journal", "browsers"};
/// The vault pane, after the tabs: opened by name (from the command bar) like a tab, though
/// the window does not remember it as the one to open on.
inline constexpr std::string_view vaultTab = "vault";
/// The place of `tab` among the window's tabs, the vault pane last; none for another name.
std::optional<int> tabIndex(std::string_view tab);
/// The tab the window opens on, of the one the settings store remembers
/// (`SettingsModel::settingsTab`): the stored one when it is one of `tabs` or the vault pane,
/// "data" when none is stored or the stored value is neither (which the window then stores
/// in its place).
std::string openingTab(const std::optional<std::string>& stored);

/// Save and Revert are offered exactly while the draft differs from the saved values, every
/// field compared as typed (a trailing blank is a change).
bool draftChanged(const Connections& draft, const Connections& saved);

/// A reading meter: one capsule per network, the first `read` filled, and its caption.
struct Meter {
  std::vector<bool> filled;
  std::string text;
  bool operator==(const Meter&) const = default;
};
/// A negative count reads as 0; more read than the total fills every capsule.
Meter meter(int read, int total);

}  // namespace SettingsRules

/// Pieces the tabs share.
namespace SettingsParts {
/// The text after the glyph of `symbol` (the text alone when the symbol is unknown).
QString withSymbol(std::string_view symbol, const std::string& text);
/// A text field named `name` for assistive technologies; masked when `secret`.
QLineEdit* field(const std::string& name, bool secret, QWidget* parent);
/// A small button that opens an outside page in the browser.
AppButton* link(const std::string& title, const std::string& address, ButtonKind kind, QWidget* parent);
/// Fills `tab` with a vertical scroll area over a clear page and gives the page's column,
/// inset like every tab's.
QVBoxLayout* scrollingPage(QWidget* tab);
}  // namespace SettingsParts

/// A path on one line, shortened in the middle when the row is narrow so both ends stay
/// readable; the whole path is its tooltip and accessible name.
class MiddlePath : public ThemedLabel {
  Q_OBJECT
 public:
  /// `size` in points; `monospace` for a program's location, the app font for a folder.
  MiddlePath(double size, bool monospace, QWidget* parent = nullptr);
  void setPath(const QString& path);
  const QString& path() const { return path_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();
  QString path_;
};

/// The capsules of a reading meter: filled in the gain colour, the rest in hairline.
class MeterMarks : public QWidget {
  Q_OBJECT
 public:
  MeterMarks(std::vector<bool> filled, QWidget* parent = nullptr);
  const std::vector<bool>& filled() const { return filled_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<bool> filled_;
};

/// The settings' on/off switch is the theme's, which the vault screens share.
using SettingsSwitch = Switch;

/// One section of a settings form: a header (title, information button, pill, meter), the
/// rows on a raised rounded ground, and an optional footer below.
class SettingsSection : public QWidget {
  Q_OBJECT
 public:
  struct Header {
    std::string title;
    std::optional<std::string> pill{};
    bool bad = false;
    std::optional<std::pair<int, int>> meter{};
    std::optional<std::string> about{};
    std::optional<std::string> footer{};
  };
  explicit SettingsSection(const Header& header, QWidget* parent = nullptr);
  /// Redraws the header (title, pill, meter, information) for values that follow the draft.
  void setHeader(const Header& header);
  QVBoxLayout* rows() const { return rows_; }
  StatusPill* pill() const { return pill_; }
  MeterMarks* meter() const { return meter_; }
  ThemedLabel* meterText() const { return meterText_; }
  ThemedLabel* footer() const { return footer_; }

 private:
  QVBoxLayout* outer_;
  QWidget* header_ = nullptr;
  QVBoxLayout* rows_;
  StatusPill* pill_ = nullptr;
  MeterMarks* meter_ = nullptr;
  ThemedLabel* meterText_ = nullptr;
  ThemedLabel* footer_ = nullptr;
};

/// A switch row: the title (muted while disabled) with its information button and detail
/// line on the left, the switch on the right.
class SettingsToggle : public QWidget {
  Q_OBJECT
 public:
  SettingsToggle(const std::string& title, const std::optional<std::string>& detail,
                 const std::optional<std::string>& about, QWidget* parent = nullptr);
  SettingsSwitch* control() const { return switch_; }
  ThemedLabel* title() const { return title_; }
  /// The line under the title; none for a row made without one.
  ThemedLabel* detail() const { return detail_; }
  /// Shows `on`; disabled, the switch shows off and takes no clicks.
  void show(bool on, bool enabled);
  /// The information button's explanation; none for a row made without one.
  AboutButton* about() const { return about_; }

 private:
  SettingsSwitch* switch_;
  ThemedLabel* title_;
  ThemedLabel* detail_ = nullptr;
  AboutButton* about_ = nullptr;
};

/// The settings window: five tabs, the first two around the connection draft that Save
/// hands to the model and Revert discards. The tab chosen last is remembered.
class SettingsWindow : public QWidget {
  Q_OBJECT
 public:
  /// Its tabs made by `tabs`; `dataHeight` is the height of the Data tab; `tokensLikeYours` as
  /// for the Data tab.
  SettingsWindow(SettingsModel& settingsModel, const SettingsTabs& tabs, double dataHeight,
                 std::optional<bool> tokensLikeYours = std::nullopt, QWidget* parent = nullptr);
  ~SettingsWindow() override;

  /// How views ask for the settings window: the application sets it to open its one window;
  /// without an application (the harness, tests) views open a window of their own.
  static std::function<void()>& opener();

  /// What happens each time the window comes on screen: the tab falls back to "data" when
  /// the stored one is unknown, and the draft becomes the model's connection values.
  void appeared();
  const Connections& draft() const { return draft_; }
  /// A change typed into a field of a tab.
  void edit(const Connections& draft);
  void save();
  void revert();
  std::string currentTab() const;
  /// Shows the tab of that name without remembering it (the render harness's pictures).
  void showTab(std::string_view tab);
  /// A Save is waiting for the keyring.
  bool saving() const { return saving_; }
  AppButton* saveButton() const { return save_; }
  AppButton* revertButton() const { return revert_; }
  DataTab* dataTab() const { return data_; }
  OpinionTab* opinionTab() const { return opinion_; }
  JournalTab* journalTab() const { return journal_; }
  NotificationsTab* notificationsTab() const { return notifications_; }
  BrowsersTab* browsersTab() const { return browsers_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* drafted(QWidget* content, double height);
  void refreshBar();
  void fitTab();

  SettingsModel& settingsModel_;
  Connections draft_{};
  /// The model's values the draft was last shown from.
  Connections base_{};
  QTabWidget* tabs_;
  DataTab* data_;
  OpinionTab* opinion_ = nullptr;
  JournalTab* journal_ = nullptr;
  NotificationsTab* notifications_ = nullptr;
  BrowsersTab* browsers_ = nullptr;
  AppButton* save_ = nullptr;
  AppButton* revert_ = nullptr;
  std::vector<AppButton*> saves_;
  std::vector<AppButton*> reverts_;
  /// The lines beside the buttons that say where keys are kept.
  std::vector<ThemedLabel*> notes_;
  bool saving_ = false;
  Subscription connections_;
  bool shownBefore_ = false;
};

}  // namespace qx::app
