#pragma once

#include <QUrl>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/SkippedTx.h"

class QAbstractButton;

namespace qx::app {

/// The transactions the ledger left out of the results because they moved several tokens in
/// or out at once (liquidity deposits, batched swaps), each with a link to its explorer page.
///
/// In the pane it shows an explanatory summary and one card per transaction. Inline (in the
/// trades list) it is a one-line disclosure that counts them and opens into a quiet card with
/// a grid of them; inline with nothing skipped it shows nothing at all.
class SkippedPanel : public QWidget {
  Q_OBJECT
 public:
  /// `open` is the inline form's first state; the pane form is always open.
  SkippedPanel(std::vector<SkippedTx> skipped, bool open, bool inPane, QWidget* parent = nullptr);

  // ---- Texts and links, computed without a window -----------------------------------------
  /// The sentence both forms explain the list with.
  static std::string explanation();
  /// The inline disclosure: "Not included · 3 transactions".
  static std::string disclosureText(std::size_t count);
  /// One leg: the amount, a no-break space, and the symbol with a word joiner between every two
  /// of its characters, so neither breaks across lines. Control and bidirectional-override
  /// characters of the symbol (outside text) are left out so it cannot break or reorder the line.
  static std::string leg(const SkippedTx::Leg& leg, std::string_view locale = {});
  /// "Sent 120 USDC, 0.5 SOL · Received 3,400 BONK": each part only when it has legs; empty
  /// when the transaction has neither.
  static std::string legs(const SkippedTx& tx, std::string_view locale = {});
  /// The explorer page of a transaction: the https prefix followed by the percent-encoded
  /// transaction id. None for an empty prefix, a prefix that is not an https address with a
  /// host, or an empty id.
  static std::optional<QUrl> explorerLink(std::string_view prefix, std::string_view txID);
  static std::optional<QUrl> link(const SkippedTx& tx);
  /// The time of a transaction: abbreviated month, day, hour and minute in the locale's way
  /// ("Mar 5, 3:42 PM"), in the calendar's time zone.
  static std::string time(Date date, const Calendar& calendar, std::string_view locale = {});
  /// The first line of a pane card: the time, " · " and the network's name.
  static std::string heading(const SkippedTx& tx, const Calendar& calendar, std::string_view locale = {});
  /// Hands the transaction's explorer page to the desktop's browser (never a shell); false
  /// when it has no page or the desktop could not open it.
  static bool openInBrowser(const SkippedTx& tx);
  /// What hands a page to the browser: `QDesktopServices::openUrl` unless replaced (tests
  /// replace it); an empty function restores it.
  using Browser = std::function<bool(const QUrl&)>;
  static void setBrowser(Browser browser);

  // ---- The view ----------------------------------------------------------------------------
  bool inPane() const { return inPane_; }
  /// Whether the inline list is expanded (the pane form is always open).
  bool isOpen() const { return inPane_ || open_; }
  void setOpen(bool open);
  /// The inline disclosure row; none in the pane or with nothing skipped.
  QAbstractButton* disclosure() const { return disclosure_; }
  /// The link controls shown now, in the order of the transactions that have a page.
  std::vector<QAbstractButton*> linkButtons() const;

 private:
  void build();
  QWidget* card(const SkippedTx& tx);
  QWidget* expanded();

  std::vector<SkippedTx> skipped_;
  bool open_;
  bool inPane_;
  Calendar calendar_;
  QAbstractButton* disclosure_ = nullptr;
  QWidget* chevron_ = nullptr;
  QWidget* list_ = nullptr;
};

}  // namespace qx::app
