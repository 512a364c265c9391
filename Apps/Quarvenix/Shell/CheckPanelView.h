#pragma once

#include <QWidget>

#include <functional>

#include "Foundation/AssetID.h"
#include "Records/PreTradeCheck.h"
#include "Records/TradePlan.h"

namespace qx::app {

class PreTradeResult;

/// The compact card of one token check: the pre-trade result on a rounded surface with a
/// hairline border.
class CheckPanelView : public QWidget {
  Q_OBJECT
 public:
  CheckPanelView(PreTradeCheck check, AssetID asset, std::function<void()> close,
                 std::function<void(const TradePlan&)> keep = {}, std::function<void()> onPlan = {},
                 QWidget* parent = nullptr);
  PreTradeResult* result() const { return result_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PreTradeResult* result_;
};

}  // namespace qx::app
