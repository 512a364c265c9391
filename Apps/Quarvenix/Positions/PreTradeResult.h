#pragma once

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Records/PreTradeCheck.h"
#include "Records/TradePlan.h"
#include "Theme/Palette.h"

class QVBoxLayout;

namespace qx::app {

class AppButton;
class PlanForm;
class VerdictBanner;

/// One finished pre-trade check of a token: a header with the token, its network and a close
/// button, the compact verdict banner, one row per check line (a glyph, the rule's name, the
/// line's text and, for token-age and market-cap rules, a measure bar), a disclaimer, and, when
/// the caller allows it, "Keep a Plan…", which opens the plan form in place and then confirms the
/// kept plan. Removing the result and keeping the plan are the caller's actions.
class PreTradeResult : public QWidget {
  Q_OBJECT
 public:
  /// The symbol and tint of a line's state, also the execution card's.
  struct Glyph {
    std::string symbol{};
    PaletteColor tint{};
    bool operator==(const Glyph&) const = default;
  };
  /// What the plan section shows: nothing (no `keep` or no asset), the button, the form, or
  /// the confirmation. It only moves forward.
  enum class PlanState { unavailable, offer, form, kept };

  PreTradeResult(PreTradeCheck check, Network network, std::string address, std::function<void()> clear,
                 std::optional<AssetID> asset, std::function<void(const TradePlan&)> keep,
                 std::function<void()> onPlan = {}, QWidget* parent = nullptr);

  static Glyph glyph(const PreTradeCheck::State& state);

  const PreTradeCheck& check() const { return check_; }
  const std::string& address() const { return address_; }
  PlanState planState() const;
  bool planning() const { return planning_; }
  bool kept() const { return kept_; }
  VerdictBanner* banner() const { return banner_; }
  QWidget* closeButton() const { return close_; }
  /// None outside the offer.
  AppButton* planButton() const { return planButton_; }
  /// None outside the form.
  PlanForm* planForm() const { return form_; }
  /// The rows of the check's lines, in its order.
  std::vector<QWidget*> lineRows() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void openPlan();
  void showPlanSection();

  PreTradeCheck check_;
  Network network_;
  std::string address_;
  std::function<void()> clear_;
  std::optional<AssetID> asset_;
  std::function<void(const TradePlan&)> keep_;
  std::function<void()> onPlan_;
  bool planning_ = false;
  bool kept_ = false;
  VerdictBanner* banner_;
  QWidget* close_;
  QWidget* lines_;
  QVBoxLayout* planBox_;
  QWidget* planSection_ = nullptr;
  AppButton* planButton_ = nullptr;
  PlanForm* form_ = nullptr;
};

/// A scroll box as tall as its content while that stays under `limit`, and `limit` tall,
/// scrolling, once the content is taller. 0 tall until the content has first been measured.
class BoundedScroll : public QScrollArea {
  Q_OBJECT
 public:
  BoundedScroll(double limit, QWidget* content, QWidget* parent = nullptr);
  double limit() const { return limit_; }
  /// The content's last measured height; 0 before the first measurement.
  double measured() const { return height_; }
  /// The content is taller than the box, which then scrolls.
  bool scrolls() const { return height_ > limit_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void measure();

  double limit_;
  double height_ = 0;
};

}  // namespace qx::app
