#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Theme/Components.h"
#include "Trades/TradeFocus.h"

namespace qx::app {

/// A chromeless button around any label that opens a focus set; its tooltip is `help` or
/// the focus's own help.
class FocusLink : public HoverButton {
  Q_OBJECT
 public:
  FocusLink(TradeFocus focus, std::optional<std::string> help, std::function<void(const TradeFocus&)> show,
            QWidget* label, QWidget* parent = nullptr);
  const TradeFocus& focus() const { return focus_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TradeFocus focus_;
  QWidget* label_;
};

}  // namespace qx::app
