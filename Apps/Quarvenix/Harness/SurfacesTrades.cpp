// The trades list's own pieces over the sample: the daily P&L strip (plain, with a marked
// span, with a keyboard span and notched for marks beyond colour), the tag panel, the filter
// bar with its suggestions open, and the trip pane's fee breakdown, tags and note and fills.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "Harness/SurfaceRender.h"
#include "Inspector/TripInspector.h"
#include "Ledger/Routers.h"
#include "Model/AppSetup.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Theme/Theme.h"
#include "Trades/DayStrip.h"
#include "Trades/FilterBar.h"
#include "Trades/FilterField.h"
#include "Trades/RowMenus.h"
#include "Trades/TagPanel.h"
#include "Trades/TradesView.h"

namespace qx::app {

namespace {
namespace trades_surfaces {

/// A made-up trade with every part the trip pane's lower sections show.
RoundTrip sectionsTrip(Date closed) {
  // The trip's totals are written by hand to agree with the fills below: 400 in at the buy, 452
  // out at the sell, a gain of 52 before costs. Nothing here derives one from the other, so a
  // changed amount has to be changed in both places.
  RoundTrip trip;
  trip.asset = AssetID::token(Network::solana(), "So1anaTokenMint1111111111111111111111111111");
  trip.symbol = "GLOW";
  // Ninety minutes before the close, the same moment the buy fill carries.
  trip.openedAt = closed - 5400;
  trip.closedAt = closed;
  trip.invested = 400;
  trip.costOfSold = 400;
  trip.proceeds = 452;
  // The buy's bill in sum: 0.12 for the network and 0.35 for priority. The impact of 3.1 is not
  // part of it.
  trip.feeUSD = 0.47;
  Fill buy;
  buy.id = "a:buy";
  buy.network = Network::solana();
  buy.txID = "5VERv8NMvzbJMEkV8xnrLkEaWRtSz9CosKDYjCJjBRnbJLgp8uirBgmQpjKhoR4tjF3ZpRzrFmBV6UjKdiSZkQUW";
  buy.time = closed - 5400;
  buy.side = Fill::Side::buy;
  buy.qty = 1'250'000;
  buy.usd = 400;
  buy.counterSymbol = "SOL";
  buy.venue = Venue::pumpSwap;
  buy.bill = Bill{.network = 0.12, .priority = 0.35, .impact = 3.1};
  Toll toll;
  toll.impact = 3.1;
  toll.sandwich = 1.8;
  toll.order = SwapOrder{std::string(Routers::kSampleApp), 0.15};
  buy.toll = toll;
  // A copy of the buy, so the network, quantity, counter symbol, venue and bill carry over unless
  // a line below replaces them. A field added to the buy therefore reaches the sell, and through
  // it the burn.
  Fill sell = buy;
  sell.id = "b:sell";
  sell.txID = "not a transaction";
  sell.time = closed;
  sell.side = Fill::Side::sell;
  sell.usd = 452;
  // Clears the toll copied from the buy; otherwise the sell and the burn would repeat its sandwich
  // and its order.
  sell.toll = Toll{};
  Fill burn = sell;
  burn.id = "c:sell";
  burn.side = Fill::Side::sell;
  burn.qty = 10;
  // Worth nothing, so the fills sold still add up to the trip's proceeds of 452.
  burn.usd = 0;
  burn.recipient = "0x000000000000000000000000000000000000dead";
  trip.fills.edit() = {buy, sell, burn};
  return trip;
}

// Sixty days, oldest first and ending with today. The figures follow from the index alone, so each
// draw gives the same strip.
DayStrip::Days madeUpDays(Date today, const Calendar& calendar) {
  DayStrip::Days days;
  for (int i = 59; i >= 0; --i) {
    DayPnL::Day day;
    // Steps by calendar days, since a day on which the clocks change is not 86,400 seconds long.
    // Where the calendar gives no date, the entry falls back to today.
    day.start = calendar.startOfDay(calendar.addingDays(today, -i).value_or(today));
    // One to three trades, and none when i leaves 3 on division by 7: i = 59 does, so the strip
    // opens with an empty day.
    day.trades = (i % 7 == 3) ? 0 : 1 + i % 3;
    // Runs from about −62.5 to 62.5 in steps of 12.5, plus a sliver each fifth day. With i = 2, 74
    // % 11 is 8, so 3 × 12.5 = 37.5. Two edge cases come out of it: i = 4 has two trades and
    // exactly 0, and i = 15 has one trade and only 0.002.
    day.pnl = day.trades == 0 ? 0 : ((i * 37) % 11 - 5) * 12.5 + (i % 5 == 0 ? 0.002 : 0);
    days.push_back(day);
  }
  return days;
}

}  // namespace trades_surfaces
}  // namespace

// The views are built later, when a surface is drawn, so the model has to outlive the list. The
// strips keep the clock and calendar read here, while the other views read the model at the time
// of drawing.
void addTradesSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };
  const Calendar calendar = publishedOf(model).calendar();
  const Date now = publishedOf(model).clock.get();
  // Captures by value, because copies of it live on in the surfaces after this function has
  // returned.
  const auto strip = [calendar, now](std::optional<std::pair<Date, Date>> marked, bool keyed, bool notched) {
    const auto days = trades_surfaces::madeUpDays(now, calendar);
    auto* view = new DayStrip(days, marked, [](Date, Date) {}, [] {}, calendar, [now] { return now; });
    view->setWithoutColor(notched);
    if (keyed) {
      // The range starts between the two pairs of steps, so that it has a start and an end two
      // steps apart.
      view->adjust(-1);
      view->adjust(-1);
      view->startRangeHere();
      view->adjust(-1);
      view->adjust(-1);
    }
    return backdrop({view}, {.colour = PaletteColor::surface, .width = 760});
  };
  add("daystrip", [strip] { return strip(std::nullopt, false, false); });
  add("daystrip-marked", [strip, calendar, now] {
    // Both ends are computed just as madeUpDays computes its starts, so they equal the starts of
    // the days at i = 12 and i = 6.
    const Date first = calendar.startOfDay(calendar.addingDays(now, -12).value_or(now));
    const Date last = calendar.startOfDay(calendar.addingDays(now, -6).value_or(now));
    return strip(std::pair{first, last}, false, false);
  });
  add("daystrip-keyed", [strip] { return strip(std::nullopt, true, true); });

  add("tagpanel", [&model] {
    const auto& review = *publishedOf(model).review;
    std::vector<RoundTrip> trips = review ? review->trips : std::vector<RoundTrip>{};
    // The made-up tags go into this local object, not into the model's notes.
    TripNotes notes = *notesOf(model).notes;
    // The sample keeps few notes: a few made-up tags over its first trades.
    const char* tags[] = {"FOMO", "Prepared", "News", "a very long tag name that does not fit its column"};
    int i = 0;
    for (const auto& trip : trips) {
      // Only closed trades count towards the sixteen; an open one is passed over without using up
      // a tag.
      if (!trip.isClosed() || i >= 16) continue;
      // The two tags run in cycles of four and three, which mixes the pairs: i = 3 gets the long
      // name with "Revenge", while i = 4 and i = 8 hand over "FOMO" twice.
      setNote(notes, TripNote::make({tags[i % 4], i % 3 == 0 ? "Revenge" : "FOMO"}, ""), trip.id());
      ++i;
    }
    const auto scored = std::count_if(trips.begin(), trips.end(), [](const RoundTrip& t) { return t.isClosed() && t.isScored(); });
    auto* panel = new TagPanel(TagRecord::of(trips, notes), static_cast<long long>(scored),
                               [](const TradeFocus&) {});
    return backdrop({panel}, {.colour = PaletteColor::surface, .width = 760});
  });

  add("inspector-sections", [&model] {
    auto* inspector =
        new TripInspector(trades_surfaces::sectionsTrip(publishedOf(model).clock.get() - 86'400), publishedOf(model),
                          workspaceOf(model), rulesOf(model), sealsOf(model), notesOf(model),
                          TripMenu::Hooks::live(walletsOf(model), navigatorOf(model)), nullptr, nullptr, {}, [] {});
    inspector->setFixedSize(420, 1300);
    inspector->setShowCosts(true);
    // The toggle is found by its object name. If that name changes, the fills simply stay folded
    // and nothing fails.
    if (auto* fills = inspector->findChild<QAbstractButton*>("fillsToggle")) fills->click();
    return std::unique_ptr<QWidget>(inspector);
  });

  // The outer star reads the published value, the inner test asks whether it holds anything.
  // Without a review and a book the surface is not listed at all; the view dereferences the review
  // again when drawn, so it must still be there then.
  if (*publishedOf(model).review && *publishedOf(model).book) {
    add("filterbar-suggest", [&model] {
      std::vector<Network> networks;
      for (const auto& entry : (*publishedOf(model).review)->byNetwork) networks.push_back(entry.network);
      auto* view = new TradesView(publishedOf(model), workspaceOf(model), reviewOf(model), rulesOf(model),
                                  notesOf(model), TripMenu::Hooks::live(walletsOf(model), navigatorOf(model)),
                                  *publishedOf(model).review, *publishedOf(model).book, networks);
      view->setFixedSize(1000, 420);
      // Written to the shared workspace and not reset here, so it remains after this view is gone.
      workspaceOf(model).text = std::string("lo");
      view->filterBar()->field()->drawFocused(true);
      return std::unique_ptr<QWidget>(view);
    });
  }
}

}  // namespace qx::app
