#pragma once

namespace qx::app {

/// The column widths of the trades list, at the current text zoom (each `zoomed(base)`).
namespace TradeWidths {
double closed();  ///< 128: closing time with date and time
double time();    ///< 72: closing time only (the list is grouped by day)
double day();     ///< 64: closing date only; also the size column
double held();    ///< 52
double token();   ///< 120: the token column's least width
double tokenMost();  ///< 260: the token column's widest: room for the symbol, its marks and two tags
double result();  ///< 124: the wide result column (amount and return)
double money();   ///< 80: the narrow result column (amount only)
double replay();  ///< 164: the wide replay column (change word and amount)
double amount();  ///< 62, or an amount with its cents where wider: the narrow replay column
}  // namespace TradeWidths

/// Which columns of the trades list the list's width allows.
struct TradeColumns {
  /// The rows are grouped under day headings (the list is sorted by closing time).
  bool days{};
  /// The closing-time column's width; 0 hides it.
  double closed{};
  bool held{};
  bool size{};
  /// The replay column is wide enough for a change word; else it shows the amount alone.
  bool word{};
  /// The result column's width.
  double result{};

  /// The columns that fit a list `width` points wide.
  static TradeColumns fitting(double width, bool days);

  bool operator==(const TradeColumns&) const = default;
};

}  // namespace qx::app
