#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/TokenLink.h"
#include "Model/Band.h"
#include "Model/Lens.h"
#include "Model/Workspace.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TripNotes.h"

namespace qx::app {

/// What the command bar lists and asks beyond the navigation model, the navigator and the
/// rules: the facts its entries and its preview read of the other capabilities, and the few
/// requests its fixed entries make of them. The shell implements it over the whole model
/// (Shell/ModelCommands.h); a bar holds one for as long as any of its entries may still run.
/// GUI thread only.
class CommandSource {
 public:
  virtual ~CommandSource() = default;

  // ---- What the entries and the preview read ---------------------------------------------------
  /// The chart tabs the band lists for `review` and `book`.
  virtual std::vector<BandTab> charts(const Review& review, const RuleBook& book) const = 0;
  /// The trader's trip notes, whose tags the bar lists.
  virtual const TripNotes& notes() const = 0;
  /// Whether "Your Year…" has a year to show, and whether "Export Trades…" has trades.
  virtual bool offersYear() const = 0;
  virtual bool offersExport() const = 0;
  /// The token a pasted address or trading-site link names; none when the text names none.
  virtual std::optional<TokenLink> pastedToken(std::string_view text) const = 0;
  /// The one line under a page's title, as the window subtitle shows it.
  virtual std::string pageLine(const Workspace::Page& page, const Review& review, const RuleBook& book) const = 0;
  /// A lens's summary over `review` and `book`; empty when it has none.
  virtual std::string lensLine(Lens lens, const Review& review, const RuleBook& book) const = 0;

  // ---- What the fixed entries ask ---------------------------------------------------------------
  /// "Read Again": reads the wallets again.
  virtual void readAgain() = 0;
  /// "Add Wallet…", "Write Your Own Rules…" and "Your Year…": open their sheets.
  virtual void addWallet() = 0;
  virtual void writeOwnRules() = 0;
  virtual void showYear() = 0;
  /// "Export Trades…": asks where to save the trades, then writes them.
  virtual void exportTrades() = 0;
  /// A settings entry: the tab the settings window opens on next.
  virtual void keepSettingsTab(const std::string& tab) = 0;
};

}  // namespace qx::app
