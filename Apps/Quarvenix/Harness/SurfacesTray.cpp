// The pieces of the tray's standing panel, each on its own at the width of the panel's column:
// the limit track and the range bar of the theme, one regime chip per regime, the rule rows in
// every state, and the before-you-buy section in each of its states, answered by made-up
// services so no check runs.
#include <QLineEdit>
#include <QWidget>

#include "Harness/SurfaceRender.h"
#include "Positions/BeforeYouBuy.h"
#include "Positions/MenuRuleRow.h"
#include "Theme/LimitTrack.h"
#include "Theme/RangeBar.h"
#include "Theme/RegimeChip.h"
#include "Theme/TextZoom.h"

namespace qx::app {

namespace {

/// The panel's column: 340 points less its padding of 16 on either side.
constexpr int kTrayColumn = 340 - 2 * 16;
// A fixed present: the rows' waits and the positions' openings are offsets from it, so they do not
// move with the machine's clock.
constexpr Date kTrayNow = 1'780'000'000;

// Takes the column's 308 points through the text zoom, then drops the fraction.
std::unique_ptr<QWidget> trayColumn(std::vector<QWidget*> views, int spacing = 12) {
  return backdrop(views, {.colour = PaletteColor::surface, .spacing = spacing, .width = static_cast<int>(zoomed(kTrayColumn))});
}

// Every position has the same asset; only the symbol and the opening time tell them apart. No
// closing time is set.
RoundTrip trayPosition(const std::string& symbol, Date opened) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::solana(), "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr");
  trip.symbol = symbol;
  trip.openedAt = opened;
  return trip;
}

// The state, the line and the gauge are taken as given and not worked out from the rule, so the
// caller has to keep them consistent.
Standing trayStanding(std::string name, RuleSpec spec, Standing::State state, std::string line,
                      std::optional<Gauge> gauge = std::nullopt, std::optional<Network> network = std::nullopt) {
  Standing standing;
  // The name serves as both the rule's id and its title, so rows of one name share an id. It is
  // copied both times: the order in which arguments are evaluated is not fixed, and a move in one
  // could empty the other.
  standing.rule = AdoptedRule::make(name, std::move(spec), std::move(network), name, Advice{}, 1'779'000'000);
  standing.state = state;
  standing.line = std::move(line);
  standing.gauge = gauge;
  return standing;
}

std::vector<QWidget*> ruleRows() {
  std::vector<QWidget*> rows;
  // Only the price stop passes positions or a settled flag; the other rows use the defaults.
  const auto add = [&](const Standing& standing, bool settled = false, std::vector<std::string> positions = {}) {
    rows.push_back(new MenuRuleRow(standing, kTrayNow, settled, std::move(positions), [] {}));
  };
  // Gauge and wait tell the same story: 1,739 of 1,800 seconds have passed, which leaves the 61
  // until the wait ends.
  add(trayStanding("Cooldown after a loss", RuleSpec::Cooldown{1'800}, Standing::Wait{kTrayNow + 61},
                   "Wait after a loss.", Gauge{1'739, 1'800, Gauge::Unit::seconds, true}));
  add(trayStanding("Daily stop", RuleSpec::DailyStop{500}, Standing::Clear{}, "Stop after $500 lost in a day.",
                   Gauge{120, 500, Gauge::Unit::usd, false}));
  // A value past its limit, 450 against 400, so the row has to cope with a gauge that is more than
  // full.
  add(trayStanding("Profit lock", RuleSpec::ProfitLock{400}, Standing::Stop{kTrayNow + 3'600}, "Stopped: profit locked.",
                   Gauge{450, 400, Gauge::Unit::usd, true}));
  // Held in a variable because its trips are added afterwards and the same standing is drawn
  // twice.
  Standing price = trayStanding("Price stop", RuleSpec::PriceStop{0.15}, Standing::Act{}, "Sell below the stop.",
                                std::nullopt, Network::solana());
  const RoundTrip past = trayPosition("WIF", kTrayNow - 7'200);
  const RoundTrip other = trayPosition("BONK", kTrayNow - 3'600);
  // The rule concerns WIF alone, while the list of positions handed to the row names BONK first
  // and WIF second.
  price.trips = {past};
  add(price, false, {other.id(), past.id()});
  // The same row but for the settled flag, so any difference between the two pictures comes from
  // that flag.
  add(price, true, {other.id(), past.id()});
  // Three quarters of the way, 5,400 of 7,200 seconds, with a state of caution before the limit is
  // reached.
  add(trayStanding("Session length", RuleSpec::SessionLength{7'200, 1'800}, Standing::Caution{}, "Near your session's end.",
                   Gauge{5'400, 7'200, Gauge::Unit::seconds, false}));
  add(trayStanding("Trades per session", RuleSpec::SessionTrades{6, 1'800}, Standing::Clear{}, "3 of 6 trades.",
                   Gauge{3, 6, Gauge::Unit::trades, false}));
  // The one rule here, apart from the price stop, that comes without a gauge.
  add(trayStanding("Token age", RuleSpec::TokenAge{86'400}, Standing::Reminder{}, "Skip tokens younger than a day."));
  return rows;
}

/// How the made-up services answer a check: with a result, with none, or not yet.
enum class TrayAnswer { result, none, pending };

/// Services answering at once (or never), so that each surface shows one state.
BeforeYouBuy::Services trayServices(TrayAnswer answer) {
  // The callbacks keep the answer by value, as they are called after this function has returned.
  BeforeYouBuy::Services services;
  services.noteLook = [answer](const AssetID&, std::function<void()> done) {
    // Calls back before noteLook itself returns, or not at all when the answer is pending, which
    // leaves the caller waiting.
    if (answer != TrayAnswer::pending) done();
  };
  // Pending has no branch of its own here: a call would be answered with a result. The checking
  // state thus rests on noteLook staying silent.
  services.check = [answer](const AssetID&, std::function<void(std::optional<PreTradeCheck>)> done) {
    if (answer == TrayAnswer::none) return done(std::nullopt);
    // The answer is always about WIF, whichever asset was asked for.
    PreTradeCheck check;
    check.token = "WIF";
    check.verdict = PreTradeCheck::Verdict::allowed();
    check.headline = "Your rules allow WIF.";
    done(check);
  };
  // No link leads to a token, and the caller learns so at once.
  services.resolve = [](const TokenLink&, std::function<void(std::optional<AssetID>)> done) { done(std::nullopt); };
  // Two networks with the same form of address, so a 0x address alone does not say which one is
  // meant. The picker surface types such an address.
  services.networks = {Network::ethereum(), Network::base()};
  services.defaultNetwork = Network::ethereum();
  // Has the same token address that the checking, result and nothing surfaces type into the field.
  RoundTrip wif = trayPosition("WIF", kTrayNow - 86'400);
  services.recent = {wif};
  services.keep = [](const TradePlan&) {};
  return services;
}

// Builds the section as if the text had been typed. The text goes in before the check, which takes
// no argument and so has only the field to go by; without submit the text stays unchecked.
QWidget* buyIn(const std::string& text, bool submit, TrayAnswer answer = TrayAnswer::result) {
  auto* section = new BeforeYouBuy(trayServices(answer));
  section->field()->setText(QString::fromStdString(text));
  if (submit) section->check();
  return section;
}

}  // namespace

// The model is left unnamed because these pieces are drawn from made-up values alone. Each view
// builds new widgets when it is called, so no state passes from one surface to the next.
void addTraySurfaces(AppModel&, std::vector<SurfaceRender::Surface>& surfaces) {
  surfaces.push_back({"theme-limit-track", std::nullopt, [] {}, [] {
                        using Line = PositionGauge::Line;
                        const GaugeRange axis{-0.3, 0.4};
                        // In turn: a value between stop and target, one just past the stop (−0.16
                        // against −0.15), one beyond the end of its axis (0.5 against 0.2), a
                        // plain one with the last flag off, and an axis of no length, where a
                        // division by the length would fail.
                        return trayColumn({
                            new LimitTrack(0.12, {Line{-0.15, "stop −15%", true}, Line{0.3, "target +30%", false}}, axis, true),
                            new LimitTrack(-0.16, {Line{-0.15, "stop −15%", true}}, axis, true),
                            new LimitTrack(0.5, {}, GaugeRange{-0.2, 0.2}, true),
                            new LimitTrack(0.05, {Line{-0.1, "stop", true}}, GaugeRange{-0.8, 0.25}, false),
                            new LimitTrack(0, {}, GaugeRange{0, 0}, true),
                        });
                      }});
  surfaces.push_back({"theme-range-bar", std::nullopt, [] {}, [] {
                        // The value lies close to the middle: 1,507 of the 3,053 between the ends,
                        // or 49 percent.
                        auto* wide = new RangeBar(3'897, 2'390, 5'443, "range of the change");
                        wide->setFixedWidth(static_cast<int>(zoomed(280)));
                        // After the wide bar come a range that crosses zero, one with no length
                        // and no label, and a value of 900 outside its range of 100 to 400.
                        return trayColumn({wide, new RangeBar(-120, -300, 80, "likely range"), new RangeBar(0, 0, 0, ""),
                                           new RangeBar(900, 100, 400, "likely range")});
                      }});
  surfaces.push_back({"theme-regime-chips", std::nullopt, [] {}, [] {
                        std::vector<QWidget*> chips;
                        // One chip for each pair of regime and market family, with the chips of a
                        // regime side by side.
                        for (const Regime regime : allRegimes())
                          for (const MarketFamily family : allMarketFamilies()) chips.push_back(new RegimeChip(regime, family));
                        return backdrop(chips, {.colour = PaletteColor::surface, .spacing = 8, .natural = true});
                      }});
  surfaces.push_back({"tray-rule-rows", std::nullopt, [] {}, [] { return trayColumn(ruleRows(), 4); }});
  surfaces.push_back({"tray-buy-idle", std::nullopt, [] {}, [] { return trayColumn({buyIn("", false)}); }});
  // The address is typed but not submitted, so the section is shown before any check has been
  // asked for.
  surfaces.push_back({"tray-buy-picker", std::nullopt, [] {}, [] {
                        return trayColumn({buyIn("0x6982508145454ce325ddbe47a25d4ec3d2311933", false)});
                      }});
  surfaces.push_back({"tray-buy-unreadable", std::nullopt, [] {}, [] { return trayColumn({buyIn("not a token", true)}); }});
  surfaces.push_back({"tray-buy-checking", std::nullopt, [] {}, [] {
                        return trayColumn(
                            {buyIn("7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr", true, TrayAnswer::pending)});
                      }});
  surfaces.push_back({"tray-buy-result", std::nullopt, [] {}, [] {
                        return trayColumn({buyIn("7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr", true)});
                      }});
  // The same address as in the result surface; only the service's answer differs, an empty one in
  // place of a check.
  surfaces.push_back({"tray-buy-nothing", std::nullopt, [] {}, [] {
                        return trayColumn({buyIn("7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr", true, TrayAnswer::none)});
                      }});
}

}  // namespace qx::app
