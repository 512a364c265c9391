#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Foundation/TokenLink.h"
#include "Records/PreTradeCheck.h"
#include "Records/RoundTrip.h"
#include "Records/TradePlan.h"

class QComboBox;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace qx::app {

class Published;
class PositionsModel;
class PreTradeResult;
class ReviewModel;
class SealsModel;

/// The section of the tray's standing panel in which the trader pastes a token address or a
/// trading-site link, or picks a token traded lately, and sees what the followed rules say
/// about buying it now. It records the look, runs the pre-trade check through the model and
/// shows the result. Nothing of it is stored.
class BeforeYouBuy : public QWidget {
  Q_OBJECT
 public:
  /// What the section asks of the model, so that its answers can be timed in tests. Each
  /// call answers on the GUI thread, later or at once.
  struct Services {
    std::function<void(const AssetID&, std::function<void()>)> noteLook{};
    std::function<void(const AssetID&, std::function<void(std::optional<PreTradeCheck>)>)> check{};
    std::function<void(const TokenLink&, std::function<void(std::optional<AssetID>)>)> resolve{};
    /// The EVM networks a bare address may be checked on, and the one assumed for it.
    std::vector<Network> networks{};
    Network defaultNetwork = Network::ethereum();
    /// The recent tokens menu's trips, newest first.
    std::vector<RoundTrip> recent{};
    /// Keeps a filled-in plan; none for the sample trader.
    std::function<void(const TradePlan&)> keep{};
  };
  /// The services of the central model: looks from the tray, its token check, the review
  /// engine's pool lookup off the GUI thread, its wallets' networks and recent trips.
  static Services services(const Published& published, ReviewModel& reviewModel, PositionsModel& positionsModel,
                           SealsModel& sealsModel);

  /// One check: the token and a counter that grows with every check, so checking the same
  /// token again is a new request.
  struct Ask {
    AssetID asset{};
    long long n = 0;
    bool operator==(const Ask& other) const {
      return asset.network.id() == other.asset.network.id() && asset.address == other.asset.address && n == other.n;
    }
  };
  /// What the status area shows, in the order its cases are tried.
  enum class State { unreadable, result, idle, checking, nothing };

  explicit BeforeYouBuy(Services services, QWidget* parent = nullptr);

  /// Submits the field, as Return does.
  void check();
  /// Starts a check of one token.
  void check(const AssetID& asset);
  /// Empties the section.
  void clear();

  State state() const;
  /// The network assumed for a bare EVM address: the picked one while it is offered.
  Network evm() const;
  const std::optional<Ask>& asked() const { return asked_; }
  bool checked() const { return result_.has_value(); }
  QLineEdit* field() const { return field_; }
  QComboBox* picker() const { return picker_; }
  QToolButton* recentMenu() const { return recent_; }
  /// The result view while one is shown.
  PreTradeResult* resultView() const;
  /// The action of the line shown when a check gave nothing back.
  QWidget* nothingAction() const { return nothingAction_; }

 signals:
  /// Whether a result is on screen; the panel shortens its rule list while it is.
  void checkedChanged(bool checked);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string trimmed() const;
  void run();
  void setResult(std::optional<PreTradeCheck> check, const std::optional<Network>& network);
  void refresh();

  Services services_;
  std::optional<Network> picked_{};
  std::optional<Ask> asked_{};
  std::optional<std::pair<PreTradeCheck, Network>> result_{};
  std::optional<std::string> unreadable_{};
  /// The last check came back with nothing to show.
  bool nothing_ = false;
  /// Grows with every submission, pick, clear and edit: a pool lookup that answers after
  /// newer input is dropped.
  long long input_ = 0;
  bool updatingPicker_ = false;

  QLineEdit* field_;
  QWidget* keycap_;
  QWidget* chrome_ = nullptr;
  QComboBox* picker_;
  QToolButton* recent_;
  QVBoxLayout* status_;
  QWidget* statusView_ = nullptr;
  QWidget* nothingAction_ = nullptr;
};

}  // namespace qx::app
