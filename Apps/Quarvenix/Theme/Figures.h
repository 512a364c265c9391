#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.h"
#include "Records/RoundTrip.h"

class QWidget;

namespace qx::app {

/// The figures the window shows, each under the one key of what it is. A quantity shown in two
/// places comes from one function; each view that draws it records here the typed value it drew
/// (not its text read back), under the key `Figures::Key` makes for that quantity. Two counts
/// that differ on purpose (a day's trades by the day they were bought and by the day they were
/// sold) are two keys, and each view's text says which it shows.
///
/// While a recording runs (test builds only: the render harness, or a test build started with
/// a figures file) every record is kept with where it was drawn, and `conflicts` lists each key
/// drawn with two values. Outside a recording every call returns at once.
namespace Figures {

/// The keys, one function per quantity. A key reads as what it counts, so a line of the report
/// names the quantity the trader saw twice.
namespace Key {
/// The trades sold on the calendar day `day` (a "yyyy-MM-dd" key): how many, and their result.
std::string dayClosed(std::string_view day);
std::string dayClosedResult(std::string_view day);
/// The closed trades bought on the calendar day `day`, however late they were sold.
std::string dayOpened(std::string_view day);
std::string dayOpenedResult(std::string_view day);
/// Every closed trade of the review, those counted in the results and those not counted, and
/// the result of every closed trade (the trades list unfiltered, the overview, the sidebar).
std::string closedTrades();
std::string countedTrades();
std::string notCountedTrades();
std::string closedResult();
/// What the rules that are on keep over every closed trade, and how many rules are on.
std::string rulesKeep();
std::string rulesOn();
/// What one habit cost (`Insight.impactUSD`), by the insight's id.
std::string habitCost(std::string_view insight);
/// The summary's figure for the costliest habits.
std::string costliestHabits(std::size_t count);
/// When the open position in `symbol` on `network` was bought, as the age a view shows gives it;
/// every such key begins with `positionAges`.
std::string positionAge(std::string_view symbol, std::string_view network);
std::string positionAges();
/// When the trades the day's standing reads were read.
std::string lastRead();
/// The rules the trader follows, by their adoptions' ids.
std::string followedRules();
/// The setting of the followed rule whose adoption's id is `rule`.
std::string followedSetting(std::string_view rule);
/// The trades tagged `tag`.
std::string taggedTrades(std::string_view tag);
/// What a followed rule keeps over every trade, by its adoption's id.
std::string followedKeeps(std::string_view rule);
}  // namespace Key

/// Whether figures are being recorded.
bool recording();

/// Records a figure `shownIn` draws (the view, or the widget that holds the text); in the
/// harness the surface being drawn is where it was shown. Counts in digits; money to the cent
/// (a cent either side of zero is 0); a time to the minute in UTC; a text as it is.
void count(const QWidget* shownIn, const std::string& key, long long value);
void usd(const QWidget* shownIn, const std::string& key, double value);
void time(const QWidget* shownIn, const std::string& key, Date value);
void text(const QWidget* shownIn, const std::string& key, std::string value);

/// How long the open position `trip` has been held as a view shows it at `now`: `seconds`,
/// kept as the time of the buy it gives (to the minute), which every view shares whenever it
/// draws, where the age itself grows with the clock.
void held(const QWidget* shownIn, const RoundTrip& trip, Date now, double seconds);
/// Drops what `shownIn` showed before, as it draws its figures again: in the live recording a
/// figure it no longer shows (another page's line) is not on screen. Nothing in the harness's.
void forget(const QWidget* shownIn);

/// Names of a set, sorted and joined, as one value.
std::string list(std::vector<std::string> names);

/// The canonical texts the recording keeps, for a test's expectations.
std::string usdValue(double value);
std::string timeValue(Date value);

/// One figure as recorded: its key, its value, where it was drawn and the world it belongs to.
struct Seen {
  std::string key;
  std::string value;
  std::string where;
  std::string world{};
  bool operator==(const Seen&) const = default;
};

/// A world of made-up figures a surface draws on purpose (a report of its own, a state of the
/// day the review never had): its name and the keys it makes up, by their beginnings (none:
/// every key). Only figures of one world are compared; the keys it does not make up stay the
/// run's own.
struct World {
  std::string name{};
  std::vector<std::string> keys{};
  bool operator==(const World&) const = default;
};

/// The harness's recording: every figure kept with the surface and world set last, until it
/// stops.
void startRecording();
void drawing(std::string where, World world = {});
std::vector<Seen> stopRecording();

/// The live recording of a test build's window: each widget's last value of each key, dropped
/// when the widget goes. `shown` lists the figures of the widgets on screen now, their where
/// the widget's class and name.
void startLiveRecording();
std::vector<Seen> shown();
void stopLiveRecording();

/// The report of `seen`: one line per key and world, its values in order, each with where it
/// was drawn ("key: value (where, where)"), the values of a key drawn with two apart by " | ",
/// and the line of such a key beginning with "FAIL ". Sorted by key; a world other than the
/// run's own is named in brackets after the key.
std::vector<std::string> report(const std::vector<Seen>& seen);
/// The lines of `report` that begin with "FAIL ".
std::vector<std::string> conflicts(const std::vector<Seen>& seen);

}  // namespace Figures

}  // namespace qx::app
