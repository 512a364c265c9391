#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Model/Async.h"
#include "Model/Connections.h"

class QLineEdit;

namespace qx::app {

class AdvisorsModel;
class AppButton;
class Published;
class SettingsSection;
class ThemedLabel;

/// What the Second Opinion tab shows, without drawing anything.
namespace OpinionTabRules {

/// The page the install link opens.
inline constexpr std::string_view installPage = "https://docs.anthropic.com/en/docs/claude-code/setup";

/// An examination of the local server started in the tab: under way, or ended with the
/// model the server offers (none when it did not answer with one).
struct ModelCheck {
  bool connecting{};
  std::optional<std::string> model{};
  bool operator==(const ModelCheck&) const = default;
};

/// The pill of the local model: the tab's own examination first (even one that found
/// nothing), the model's last finding without one.
std::string localPill(const std::optional<ModelCheck>& check, const std::optional<std::string>& localModel);
/// "Installed" or "Not installed".
std::string claudePill(bool found);

}  // namespace OpinionTabRules

/// The Second Opinion tab: whether the `claude` tool was found, and the local model server's
/// address and key in the connection draft, with an examination of the server as typed.
class OpinionTab : public QWidget {
  Q_OBJECT
 public:
  using Edited = std::function<void(const Connections&)>;
  OpinionTab(const Published& published, AdvisorsModel& advisorsModel, Edited edited, QWidget* parent = nullptr);
  ~OpinionTab() override;

  void show(const Connections& draft);
  /// Examines the server of the draft as typed; the examination started last decides.
  void examine();
  /// Forgets the tab's examination (Save and Revert), so the pill follows the model again.
  void clearCheck();
  const std::optional<OpinionTabRules::ModelCheck>& check() const { return check_; }

  SettingsSection* claudeSection() const { return claude_; }
  SettingsSection* localSection() const { return local_; }
  QLineEdit* serverField() const { return server_; }
  QLineEdit* keyField() const { return key_; }
  AppButton* examineButton() const { return examine_; }
  AppButton* installButton() const { return install_; }
  /// The "Location" row's full path; empty while the tool is not found.
  QString location() const;

 private:
  void refresh();
  void typed();

  const Published& published_;
  AdvisorsModel& advisorsModel_;
  Edited edited_;
  Connections draft_{};
  std::optional<OpinionTabRules::ModelCheck> check_{};
  std::uint64_t checks_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  SettingsSection* claude_ = nullptr;
  AppButton* install_ = nullptr;
  QWidget* locationRow_ = nullptr;
  ThemedLabel* location_ = nullptr;
  SettingsSection* local_ = nullptr;
  QLineEdit* server_ = nullptr;
  QLineEdit* key_ = nullptr;
  AppButton* examine_ = nullptr;
  std::vector<Subscription> watching_;
};

}  // namespace qx::app
