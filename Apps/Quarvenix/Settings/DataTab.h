#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DataSources/DataSources.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Model/Async.h"
#include "Model/Connections.h"
#include "Model/Review/ReviewModel.h"
#include "Solana/SolanaEndpoint.h"

class QLineEdit;
class QVBoxLayout;

namespace qx::app {

class AppButton;
class Published;
class ReviewModel;
class SettingsModel;
class SettingsSection;
class SettingsToggle;
class ThemedLabel;
class WalletsModel;

/// What the Data tab shows, worked out from the connection draft without any network access.
namespace DataTabRules {

/// One row of the Ethereum-style networks: 0 read now, 1 with a free key, 2 with a paid plan.
struct TierRow {
  int tier{};
  std::vector<Network> networks{};
  bool operator==(const TierRow&) const = default;
};
struct Reading {
  /// Only the tiers that hold a network, in tier order, networks in catalogue order.
  std::vector<TierRow> tiers{};
  int readNow{};
  int evmCount{};
  /// Solana is read through the public endpoint (no node of the trader's own).
  bool solanaPublic{};
};
Reading reading(const DataSources& sources);
/// The draft's readers as the tab judges them: no cache folder, no network use.
Reading reading(const Connections& draft, const Connections::Environment& env);

/// The tier's label, symbol name and explanation.
std::string tierLabel(int tier);
std::string tierSymbol(int tier);
std::string tierHelp(int tier);

/// The explorer key field's placeholder: the count still unread, else "Not set".
std::string keyPlaceholder(const Reading& reading);
/// The environment notice shows while the field is empty (blanks count as typed) and the
/// environment defines the variable, whatever its value.
bool environmentNotice(std::string_view field, std::string_view variable, const Connections::Environment& env);
std::string environmentText(std::string_view variable);

/// The sentence for a finished examination of a Solana node.
std::string describe(const EndpointCheck& check);

/// What Examine does with the URL field: the field trimmed, and the node to examine (the
/// public endpoint for an empty field), or none when the text is refused without a request.
/// Only http and https addresses with a host are examined.
struct ExamineTarget {
  std::string trimmed{};
  std::optional<std::string> url{};
  bool operator==(const ExamineTarget&) const = default;
};
ExamineTarget examineTarget(std::string_view field, std::string_view publicURL);

/// The line under the URL field: a result shows only while the field (trimmed) holds the
/// text that was examined or refused.
struct ResultLine {
  std::string text{};
  bool ok{};
  bool operator==(const ResultLine&) const = default;
};
std::optional<ResultLine> resultLine(std::string_view field,
                                     const std::optional<std::pair<std::string, EndpointCheck>>& check,
                                     const std::optional<std::string>& refused);
std::string refusedText();

// ---- Comparisons and exclusions ----------------------------------------------------------
/// "On" or "Off". Without the population file the section is left out, so it has no pill.
std::string publicWalletsPill(bool comparePublic);
/// The switch shows on only while it can be used.
bool publicSwitchOn(bool hasFile, bool comparePublic);
/// "Your Dune key" while the draft yields a Dune key (the typed key, trimmed like every
/// connection value, or the environment's), else "Off".
std::string dunePill(const Connections& draft, const Connections::Environment& env);

/// How the last pull of control trades from Dune went: the model's state, which the tab
/// follows.
using ControlsPull = ReviewModel::ControlsPull;
/// The status line of a pull: its symbol name, text and whether it reports a failure.
struct PullLine {
  std::string symbol{};
  std::string text{};
  bool failed{};
  bool operator==(const PullLine&) const = default;
};
PullLine pullLine(const ControlsPull& pull, Date now, std::string_view locale = {});
/// A date as the trader says it relative to now: "yesterday", "5 minutes ago", "now".
std::string relativeDate(Date at, Date now, std::string_view locale = {});

struct RemovedRow {
  std::string key{};
  std::string name{};
  /// The network's name and the token's short name; none when the key names no asset.
  std::optional<std::string> detail{};
  bool operator==(const RemovedRow&) const = default;
};
/// By name, then by key; both compared by their characters, not by locale.
std::vector<RemovedRow> removedRows(const std::map<std::string, std::string>& leftOut);
/// The first six characters, "…", the last six (a short address shows overlapping halves).
std::string shortAddress(std::string_view address);

}  // namespace DataTabRules

/// The Data tab of the settings window: which networks the draft reads, the explorer key and
/// the Solana node with its examination, then the public comparison, the Dune key, removed
/// tokens and the wallets that are not the trader's.
class DataTab : public QWidget {
  Q_OBJECT
 public:
  /// Where Examine goes: the node examined for an empty field, and the client.
  struct Examiner {
    std::string publicURL = std::string(SolanaEndpoint::publicURL);
    std::shared_ptr<const HttpClient> session{};
  };
  using Edited = std::function<void(const Connections&)>;

  /// `tokensLikeYours`: whether the Dune section shows; the build decides when none is
  /// given (its query list names the control-trade query).
  DataTab(const Published& published, ReviewModel& reviewModel, WalletsModel& walletsModel,
          SettingsModel& settingsModel, Edited edited, std::optional<bool> tokensLikeYours = std::nullopt,
          QWidget* parent = nullptr);
  /// The build's query list holds the control-trade query.
  static bool controlsQueryShipped();
  ~DataTab() override;

  /// Shows a draft (the fields and everything worked out from them).
  void show(const Connections& draft);
  void setExaminer(Examiner examiner) { examiner_ = std::move(examiner); }
  void examine();
  bool examining() const { return checking_; }

  QLineEdit* keyField() const { return keyField_; }
  QLineEdit* rpcField() const { return rpcField_; }
  QLineEdit* duneField() const { return duneField_; }
  AppButton* examineButton() const { return examine_; }
  /// The sections shown now, in order, by title.
  std::vector<std::string> sectionTitles() const;
  SettingsSection* section(std::string_view title) const;
  SettingsToggle* publicToggle() const { return publicToggle_; }
  /// The result line's text; empty when none shows.
  QString resultText() const;
  /// The state of the last pull of control trades; none hides the line.
  void showPull(std::optional<DataTabRules::ControlsPull> pull);
  /// The pull line's text; empty when none shows.
  QString pullText() const;
  /// Says under each field of `accounts` that the keyring did not save what was typed there;
  /// the other fields' lines go. A line also goes when its field is typed in again.
  void showUnsaved(const Connections::Unsaved& accounts);
  /// The line under the field of `account` (one of `Connections`' accounts); empty when none
  /// shows.
  QString unsavedText(std::string_view account) const;

 private:
  /// Everything that follows the draft: headers, tiers, notices, the result line.
  void refresh();
  /// The lists of the model: removed tokens and wallets that are not the trader's.
  void rebuildLists();
  void buildReading(QVBoxLayout* layout);
  void buildComparisons(QVBoxLayout* layout, bool tokensLikeYours);
  void refreshComparisons();
  void typed();
  const Connections::Environment& env() const;

  const Published& published_;
  ReviewModel& reviewModel_;
  WalletsModel& walletsModel_;
  SettingsModel& settingsModel_;
  Edited edited_;
  Connections draft_{};
  Examiner examiner_{};
  std::optional<std::string> rpcRefused_{};
  std::optional<std::pair<std::string, EndpointCheck>> rpcCheck_{};
  bool checking_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  QVBoxLayout* layout_ = nullptr;
  QLineEdit* keyField_ = nullptr;
  QLineEdit* rpcField_ = nullptr;
  QLineEdit* duneField_ = nullptr;
  AppButton* examine_ = nullptr;
  SettingsSection* evm_ = nullptr;
  QWidget* tiers_ = nullptr;
  ThemedLabel* keyNotice_ = nullptr;
  SettingsSection* solana_ = nullptr;
  QWidget* speed_ = nullptr;
  ThemedLabel* result_ = nullptr;
  ThemedLabel* rpcNotice_ = nullptr;
  SettingsSection* public_ = nullptr;
  SettingsToggle* publicToggle_ = nullptr;
  SettingsSection* dune_ = nullptr;
  ThemedLabel* duneNotice_ = nullptr;
  ThemedLabel* pull_ = nullptr;
  /// The lines that say a field's value was not saved, by account.
  std::map<std::string, ThemedLabel*, std::less<>> unsaved_;
  std::optional<DataTabRules::ControlsPull> pullState_{};
  SettingsSection* removed_ = nullptr;
  SettingsSection* notMine_ = nullptr;
  std::vector<Subscription> watching_;
};

}  // namespace qx::app
