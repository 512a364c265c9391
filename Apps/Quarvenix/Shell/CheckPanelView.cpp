/*
 * Draws a rounded, bordered ground and lays a single PreTradeResult over it, handing that child
 * the check and the callbacks.
 */
#include "Shell/CheckPanelView.h"

#include <QBoxLayout>
#include <QPainter>

#include "Positions/PreTradeResult.h"
#include "Theme/Theme.h"

namespace qx::app {

CheckPanelView::CheckPanelView(PreTradeCheck check, AssetID asset, std::function<void()> close,
                               std::function<void(const TradePlan&)> keep, std::function<void()> onPlan,
                               QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("checkPanel"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  // Copied first because asset is moved in the same call below, where the order of evaluating
  // arguments is not fixed.
  const Network network = asset.network;
  const std::string address = asset.address;
  result_ = new PreTradeResult(std::move(check), network, address, std::move(close), std::move(asset), std::move(keep),
                               std::move(onPlan), this);
  box->addWidget(result_);
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

void CheckPanelView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inward keeps the 1-wide border inside the widget: at width 200 the edges lie at
  // 0.5 and 199.5, so the stroke covers 0 to 200.
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
  painter.setBrush(Theme::color(PaletteColor::surface));
  painter.drawRoundedRect(shape, 12, 12);
}

}  // namespace qx::app
