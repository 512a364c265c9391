#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Charts/PricePathChart.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Model/Async.h"
#include "Records/HoldReport.h"
#include "Records/Replay.h"
#include "Records/Review.h"
#include "Records/RoundTrip.h"
#include "Records/Seal.h"
#include "Records/TradePlan.h"
#include "Reports/EVReport.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/DetailList.h"
#include "Theme/Palette.h"
#include "Trades/RowMenus.h"
#include "Trades/TripNotes.h"

class QVBoxLayout;

namespace qx::app {

class Published;
class Workspace;
class NotesModel;
class RulesModel;
class SealsModel;

/// What the trip pane shows of one round trip, apart from any window: its texts, its rows and
/// the choices between its sections. Every function is a pure function of its arguments.
namespace TripView {

// ---- Header and result -------------------------------------------------------------------
/// "Open since Mar 5 · 3 days", "Mar 5 · held 2h · 9:10 AM → 11:10 AM" (one day), or
/// "Mar 5 → Mar 7 · held 2.0d".
std::string when(const RoundTrip& trip, Date now, const Calendar& calendar, std::string_view locale = {});
/// The dollars shown large: the realised result when closed or unpriced, else the unrealised.
double figure(const RoundTrip& trip);
/// A gain above half a cent, a loss below minus half a cent, the muted colour in between.
PaletteColor figureTint(double usd);
/// "+12% on $500" (closed), "No price · $500 in" (open, unpriced), "+3.0% on $480" (open).
std::string resultLine(const RoundTrip& trip);
/// The transfer note, when part of the position moved by transfer; none otherwise.
std::optional<std::string> transferNote(const RoundTrip& trip);

// ---- Price section -----------------------------------------------------------------------
/// The moments of one trip, in their stored order; empty without a report.
std::vector<HoldReport::Moment> momentsOf(const HoldReport* holds, const std::string& tripID);
/// The selected tick: the local pick, else the shared moment when it is this trip's, else the
/// costliest moment (the first wins a tie); none when the result lies outside the ticks.
std::optional<int> picked(std::optional<int> local, const std::optional<HoldReport::Moment::ID>& shared,
                          const std::string& tripID, const std::vector<HoldReport::Moment>& moments,
                          std::size_t tickCount);
/// The moment to share when `index` is picked: the first moment at that tick; none for a tick
/// that is no graded moment.
std::optional<HoldReport::Moment::ID> momentAt(const std::vector<HoldReport::Moment>& moments, int index);
/// The stop line of the first price-stop rule that is on and covers the trip's network:
/// "Price stop −20% · Follow".
std::optional<PathChart::Stop> priceStop(const RoundTrip& trip, const RuleBook& book, const RuleBook::RuleIDs& on,
                                         const std::function<RuleState(const RuleBook::Rule&)>& state);
/// The chart's tooltip by the path's `exact` flag; empty for none.
std::string pathHelp(const PricePath& path);
/// The reading when no tick is selected.
std::string unselectedReading(const std::vector<HoldReport::Tick>& ticks);
/// "12 wallets bought around your entry and sold 40% of those tokens before you exited.";
/// none without a room of members.
std::optional<std::string> roomLine(const RoundTrip& trip);

// ---- Summary lines -----------------------------------------------------------------------
/// "EV +$12.00. Your result is $3.00 above EV. 40% of similar tokens did as well."
std::string evLine(const EVReport::Trade& trade);
/// How much of the high a winner kept, or how far a loser ran up first; none otherwise.
std::optional<std::string> excursionLine(const RoundTrip& trip, const PricePath& path);
/// "3 tries in 2 minutes".
std::string triesText(std::int64_t tries, double seconds);

// ---- Details ------------------------------------------------------------------------------
/// "0.7 · Low drift": the drift with one decimal and the title of its band.
std::string driftText(double drift);
/// The labelled facts of a closed trip or an open position, each under its condition.
std::vector<DetailList::Row> facts(const RoundTrip& trip, const Review* review);
/// Whether the fee breakdown has anything to show: two or more cost parts, a measured price
/// impact, or a venue on the first buy.
bool hasCosts(const RoundTrip& trip);
/// The split of the result, one row per part with its signed dollars in the colour of its sign.
std::vector<DetailList::Row> splitRows(const qx::Split& split);
/// One line of the fee breakdown: a figure row (title, value, hover help) or, without a
/// value, a sentence in the muted colour.
struct CostRow {
  std::string title{};
  std::string value{};
  std::string help{};
  PaletteColor tint{PaletteColor::ink};
  /// A sentence row carries its text as the title.
  const std::string& text() const { return title; }
  bool operator==(const CostRow&) const = default;
};
/// The breakdown: each cost part, the price impact, what a sandwich bot took (above half a
/// cent), the largest slippage setting, the first router and the first buy's venue.
std::vector<CostRow> costRows(const RoundTrip& trip);

// ---- Fills --------------------------------------------------------------------------------
/// What a fill did: "Bought with SOL", "Sold", "Burned" (a burn wins over a counter symbol).
std::string fillLabel(const Fill& fill);
/// "Mar 5, 3:07 PM · 1.2K @ $0.0042": when, how much and at what unit price (0 without a
/// positive quantity).
std::string fillLine(const Fill& fill, const Calendar& calendar);
/// Whether a transaction id has the form of its network family: "0x" and 64 hex digits on
/// EVM networks and Hyperliquid, a base58 signature on Solana; never for the venues.
bool isTransactionID(const Network& network, std::string_view txID);
/// The fill's explorer page: https on the prefix's host, for an id of its family's form.
std::optional<QUrl> fillLink(const Fill& fill);

// ---- Tags and note --------------------------------------------------------------------------
/// The tags offered for a trip: the tags in use, most used first (the four starters when
/// none is), without the trip's own, at most six.
std::vector<std::string> suggestedTags(const TripNotes& notes, const TripNote& note);
/// The tag field after a change: with a comma, the text before the last comma is committed
/// and the text after it, without its leading blanks, stays.
struct TypedTags {
  std::optional<std::string> commit{};
  std::string rest{};
  bool operator==(const TypedTags&) const = default;
};
TypedTags typedTags(const std::string& typed);

// ---- Rules ---------------------------------------------------------------------------------
/// A broken rule with its replay effect on the trip.
struct RulePair {
  const RuleBook::Rule* rule{};
  Replay::Effect effect{};
};
/// The rules the trip broke with an effect on it, those in `leading` first, each group in
/// the book's order.
std::vector<RulePair> pairs(const RoundTrip& trip, const RuleBook& book, const std::set<std::string>& leading);
/// The pairs whose rule is on, in order.
std::vector<RulePair> onPairs(const std::vector<RulePair>& pairs, const RuleBook::RuleIDs& on);
/// What one effect does to the trip, in a few words: "Sold after 12 minutes", "Not bought".
std::string shortText(const Replay::Effect& effect, const RoundTrip& trip);
/// The rule's advice, and what it keeps across the trades it affects when it touches two or more.
std::string ruleHelp(const RuleBook::Rule& rule);
/// The row's hover help: the rule's full name, its effect's sentence, then the rule help.
std::string rowHelp(const RulePair& pair, const RoundTrip& trip);
/// The glyph name of the change one effect makes.
std::string changeSymbol(Replay::Change change);
/// Muted under half a cent either way, the loss colour below, the accent above.
PaletteColor keepTint(double keep);
/// The estimate's explanation: one line per pair, then the combined sentence with 2+ on-pairs.
std::string estimateText(const std::vector<RulePair>& pairs, const std::vector<RulePair>& on, const RoundTrip& trip);

// ---- Plan and seal ------------------------------------------------------------------------
/// "Your plan, from 9:10 AM": the heading of the plan block, the plan's time of day only.
std::string planTitle(const TradePlan& plan, const Calendar& calendar, std::string_view locale = {});
/// "Sealed 2 hours before the buy, on this computer only", or "… after the buy, …" when the
/// seal came later; a seal at the buy's own second counts as before it.
std::string sealText(const RoundTrip& trip, const Seal& seal, std::string_view locale = {});
/// The seal line's hover help: where to save the proof, only when the seal has one.
std::string sealHelp(const Seal& seal);

}  // namespace TripView

/// The pane of one round trip or open position: its header, dates and result, its price path
/// with the evaluation strip and the reading of the selected moment, what the rules would
/// have done to it, its facts and costs, the wallets around its entry, its tags and note and
/// its fills. It changes shared state only by picking a graded moment (`Workspace.moment`)
/// and by copying the token address.
class TripInspector : public QWidget {
  Q_OBJECT
 public:
  /// `menus` gives the hooks of the footer (the day's replay, the token's removal), asked for
  /// each time the sections are built.
  TripInspector(RoundTrip trip, const Published& published, Workspace& workspace, RulesModel& rulesModel,
                SealsModel& sealsModel, NotesModel& notesModel, TripMenu::HooksSource menus,
                std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
                std::set<std::string> leading, std::function<void()> close, QWidget* parent = nullptr);

  /// An open position's part of the pane, which the window's composition provides: the
  /// position card comes right after the result, and while the call waits for a decision the
  /// card carries the note, so the notes section keeps only the tags.
  struct PositionPart {
    std::function<bool()> decides;
    /// Built afresh with the sections; none leaves the card out.
    std::function<QWidget*()> card;
  };
  void showPosition(PositionPart part);

  const RoundTrip& trip() const { return trip_; }
  /// The selection shared by the chart, the strip and the reading, computed on every read.
  TickBinding selection();
  std::optional<int> localTick() const { return tick_; }
  PricePathChart* chart() const { return chart_; }
  /// The plan block; none when the trip has no plan.
  QWidget* plan() const { return plan_; }
  bool showCosts() const { return showCosts_; }
  void setShowCosts(bool show);

 private:
  QWidget* header();
  QWidget* result();
  QWidget* price();
  QWidget* rules();
  /// The trader's plan and how the trade kept it; none without a plan.
  QWidget* planBlock();
  QWidget* details();
  QWidget* others();
  QWidget* split();
  QWidget* notes();
  QWidget* fills();
  QWidget* footer();
  void refreshReading();
  /// Builds the scrolling sections afresh (a changed rule state recolours the rules and may
  /// move the stop line); the pane's own state carries over.
  void buildSections();
  const std::vector<HoldReport::Tick>& ticks() const;

  RoundTrip trip_;
  const Published& published_;
  Workspace& workspace_;
  RulesModel& rulesModel_;
  SealsModel& sealsModel_;
  NotesModel& notesModel_;
  TripMenu::HooksSource menus_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  std::set<std::string> leading_;
  std::function<void()> close_;
  std::vector<HoldReport::Tick> ticks_;
  std::vector<HoldReport::Moment> moments_;
  std::optional<int> tick_;
  bool showCosts_ = false;
  bool showFills_ = false;
  bool copied_ = false;
  PricePathChart* chart_{};
  QVBoxLayout* reading_{};
  QWidget* costsBox_{};
  QWidget* costsToggle_{};
  QVBoxLayout* sections_{};
  QWidget* plan_{};
  Subscription momentWatch_;
  Subscription choicesWatch_;
  Subscription adoptedWatch_;
  Subscription plansWatch_;
  Subscription sealsWatch_;
  PositionPart position_{};
};

}  // namespace qx::app
