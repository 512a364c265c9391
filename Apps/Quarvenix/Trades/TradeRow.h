#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/TripNote.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/Palette.h"
#include "Trades/TradeColumns.h"

class QPainter;

namespace qx::app {

// The trades list draws its rows and day headings with a delegate over one list view, so the
// row and the heading here are painters over plain values, never widgets. Every text, colour
// and position is a plain function a test calls without a window; `paint` only draws them.

/// The trips of one list day: how many closed that day, their result and what the rules keep
/// on the scored ones (in USD).
struct DayTotals {
  std::int64_t count{};
  double pnl{};
  double keeps{};
  bool operator==(const DayTotals&) const = default;
};

/// A USD amount under half a cent counts as zero; so does one that is not a number.
bool isZeroUSD(double amount);
/// The colour of a result: muted when it counts as zero, gain above, loss below.
PaletteColor resultColor(double amount);
/// The colour of what the rules keep: loss when negative, the accent otherwise.
PaletteColor keepColor(double amount);
/// What the rules keep is an estimate beside the trade's real result, so it reads a step
/// below it: its colour at this opacity, in the regular weight, where the result is
/// semibold. (The accent's ink at full strength stood out above the result it explains.)
inline constexpr double kKeepOpacity = 0.85;

/// What a row shows beyond the trip and its replay figures.
struct RowContext {
  /// The trip's tags in their stored order (from its note).
  std::vector<std::string> tags{};
  /// The name of the first rule the trader follows that the trip broke, in the book's order
  /// of the trip's broken rules; none when it broke no followed rule.
  std::optional<std::string> followedRule{};
  /// The names of every rule the trip broke, followed or not, in the book's order.
  std::vector<std::string> broken{};
  /// Where days start, and the locale the texts are written in (empty: the user's).
  Calendar calendar = Calendar::current();
  std::string locale{};

  /// The context of `trip` in `book`, with `followed` the ids of the rules in Follow and
  /// `note` the trip's note.
  static RowContext of(const RoundTrip& trip, const RuleBook& book, const std::set<std::string>& followed,
                       const TripNote& note);
};

/// The small tag chips of a row: two chips and the count of the others, else one chip and
/// the count, else the tag symbol alone, whichever fits first. At most two chips are drawn.
namespace RowTags {

struct Fit {
  /// Chips drawn: 2, 1 or 0 (the symbol alone).
  int chips{};
  /// The tags not drawn as chips ("+3"); 0 shows no count.
  long long more{};
  /// The width of the layout.
  double width{};
  bool operator==(const Fit&) const = default;
};

/// The layouts in order of preference, for these tags; none without tags.
std::vector<Fit> layouts(const std::vector<std::string>& tags);
/// The first layout no wider than `width`; none without tags or when not even the symbol fits.
std::optional<Fit> fit(const std::vector<std::string>& tags, double width);
/// The width of the smallest layout (the symbol); 0 without tags.
double leastWidth(const std::vector<std::string>& tags);
/// The count of the tags left out: "+3".
std::string moreText(long long more);
/// All tags joined with ", ": the tooltip, and what assistive technologies read.
std::string help(const std::vector<std::string>& tags);
/// The size of one chip.
QSizeF chipSize(const std::string& tag);
/// Draws the first layout that fits `rect`, vertically centred, from its left edge.
void paint(QPainter& painter, const QRectF& rect, const std::vector<std::string>& tags);

}  // namespace RowTags

/// One closed round trip as a row of the trades list: closing time, token, held, size,
/// result and replay, the columns the list's width allows, 16 points apart.
namespace TradeRow {

/// The row's height with its frame (the frame pads the content 16 points left and right).
double height();

// ---- Texts and colours --------------------------------------------------------------------
/// The closing time: the time alone when the list is grouped by day ("3:45 PM"); month, day
/// and time in the wide column ("Mar 4, 3:45 PM"); month and day in the narrowed one.
std::string closingText(const RoundTrip& trip, const TradeColumns& columns, const Calendar& calendar,
                        std::string_view locale = {});
/// Muted under a day heading (the heading names the date), the body colour otherwise.
PaletteColor closingColor(const TradeColumns& columns);
/// The hold from opening to closing ("1.5h").
std::string heldText(const RoundTrip& trip, std::string_view locale = {});
/// The money put in ("$120").
std::string sizeText(const RoundTrip& trip, std::string_view locale = {});
/// The realised result, signed ("+$12.40").
std::string resultText(const RoundTrip& trip, std::string_view locale = {});
/// The return on what was sold, signed; "—" when nothing was paid for it. Shown only in the
/// wide result column: none in the narrow one.
std::optional<std::string> returnText(const RoundTrip& trip, const TradeColumns& columns, std::string_view locale = {});

/// The replay column of one row.
struct ReplayCell {
  /// The change shown with its symbol and word (wide column and scored trips only).
  std::optional<Replay::Change> change{};
  /// The kept amount ("+$36.00") or "—"; the not-counted text for an unscored trip.
  std::string text{};
  PaletteColor color{PaletteColor::muted};
  bool semibold{};
  /// The trip is not scored: `text` says so, and nothing else is shown.
  bool notCounted{};
  /// The colour's opacity: `kKeepOpacity` for a kept amount.
  double opacity{1};
  bool operator==(const ReplayCell&) const = default;
};
ReplayCell replayCell(const RoundTrip& trip, const TradeColumns& columns, std::optional<double> keep,
                      Replay::Change change, std::string_view locale = {});

/// The tooltip of the followed-rule mark: "Broke Price stop (a rule you follow)".
std::string followedHelp(const std::string& rule);
/// The tooltip of the transfer mark.
std::string transferHelp();
/// The first rule in the trip's broken rules whose id is among `followed`, the book's own;
/// null otherwise.
const RuleBook::Rule* followedRule(const RuleBook& book, const RoundTrip& trip, const std::set<std::string>& followed);

/// The tooltip of the replay column: not counted, the result with the rules, not allowed by
/// the rules, or no change.
std::string keepHelp(const RoundTrip& trip, std::optional<double> keep, std::string_view locale = {});
/// The sentence assistive technologies read for the row: its figures, phrases joined by ", ".
std::string spoken(const RoundTrip& trip, std::optional<double> keep, Replay::Change change, const RowContext& context);

// ---- Geometry -----------------------------------------------------------------------------
/// How a row's room beyond its fixed columns is shared out: the token column takes it up to
/// `TradeWidths::tokenMost`, and whatever is left widens the gaps between the columns after it
/// alike, so a wide list spreads its figures instead of leaving one empty stretch after the
/// token. The closing time keeps its 16 points to the token.
struct Spread {
  double token{};
  /// The gap between the columns after the token: 16 points and a share of the spare room.
  double gap{};
  bool operator==(const Spread&) const = default;
};
Spread spread(double contentWidth, const TradeColumns& columns);

/// Where each part of the row lies, for a content rectangle (inside the frame's padding).
/// A column or mark that is not shown has an empty rectangle.
struct Layout {
  QRectF closed, token, held, size, result, replay;
  // Inside the token column:
  QRectF symbol, network, pin, transfer, tags;
  std::optional<RowTags::Fit> tagFit{};
  // Inside the result column: the amount and the return.
  QRectF amount, ret;
  // Inside the replay column: the change's label and the kept amount (or the not-counted text).
  QRectF label, kept;
};
Layout layout(const QRectF& content, const RoundTrip& trip, const TradeColumns& columns, Replay::Change change,
              const RowContext& context);

/// Draws the row's content inside `content` (the frame draws its background).
void paint(QPainter& painter, const QRect& content, const RoundTrip& trip, const TradeColumns& columns,
           std::optional<double> keep, Replay::Change change, const RowContext& context);
/// The tooltip at `at` (in the coordinates of `content`): the followed-rule and transfer
/// marks', the network's name, the tags, or the replay column's; none elsewhere.
std::optional<std::string> toolTip(const QPointF& at, const QRect& content, const RoundTrip& trip,
                                   const TradeColumns& columns, std::optional<double> keep, const RowContext& context);

}  // namespace TradeRow

/// The line above the first row of each day while the list is grouped by day: the day and
/// its number of trades, the day's result over the result column and what the rules keep
/// over the replay column.
namespace DayHeading {

/// Lengths of the heading, in points (not zoomed).
inline constexpr double kSide = 16;
inline constexpr double kTop = 14;
inline constexpr double kBottom = 5;
inline constexpr double kRuleInset = 12;

struct Texts {
  std::string day;    ///< "Tuesday, Mar 4"
  std::string count;  ///< "3 trades closed"
  /// The count alone ("3 trades"), where the heading has no room for the word that says the
  /// day counts the trades sold on it.
  std::string bareCount;
  std::string result; ///< "+$12.40"
  PaletteColor resultColor{PaletteColor::muted};
  /// "keeps +$3.00" (the amount alone without room for the word); none when the rules keep
  /// less than half a cent either way.
  std::optional<std::string> keeps{};
  PaletteColor keepsColor{PaletteColor::accent};
  bool operator==(const Texts&) const = default;
};
Texts dayHead(Date day, const DayTotals& totals, const TradeColumns& columns, const Calendar& calendar,
              std::string_view locale = {});
/// What assistive technologies read for the heading, as one element (the dot left out).
std::string spoken(const Texts& texts);
/// The heading's height, its padding included.
double height();

/// Where the parts lie in a heading of `rect` (the whole item, list width).
struct Layout {
  QRectF title, result, keeps, rule;
};
Layout layout(const QRectF& rect, const TradeColumns& columns);

/// Draws the heading across `rect` (the whole item, list width) with its hairline.
void paint(QPainter& painter, const QRect& rect, Date day, const DayTotals& totals, const TradeColumns& columns,
           const Calendar& calendar = Calendar::current(), std::string_view locale = {});

}  // namespace DayHeading

}  // namespace qx::app
