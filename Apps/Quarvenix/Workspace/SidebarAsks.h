#pragma once

class QWidget;

namespace qx::app {

/// What the sidebar asks of the rest of the window beside the navigation and the rules: the
/// wallets menu of its bottom bar, the two sheets its buttons open, and the charts tip's one
/// mark in the settings. The shell answers it over the whole model (Shell/ModelPages.h), so the
/// sidebar holds neither the wallets nor the settings store.
class SidebarAsks {
 public:
  virtual ~SidebarAsks() = default;

  /// The wallets menu of the bottom bar, laid out for the sidebar.
  virtual QWidget* walletsMenu(QWidget* parent) = 0;
  /// Opens the Add Wallet sheet.
  virtual void addWallet() = 0;
  /// Opens the editor of the trader's own rules.
  virtual void writeOwnRules() = 0;
  /// Whether a chart page was shown once, so the charts tip is done.
  virtual bool chartsTipDone() const = 0;
  /// Marks the charts tip done: a chart page was shown.
  virtual void finishChartsTip() = 0;
};

}  // namespace qx::app
