#include "Model/Band.h"

#include "Foundation/L10n.h"
#include "Records/CapitalFlows.h"

namespace qx::app {

std::string BandTab::id() const {
  switch (which) {
    case Case::rules: return "rules";
    case Case::days: return "days";
    case Case::habits: return "habits";
    case Case::lens: return "lens." + std::string(rawValue(lens));
    case Case::shadows: return "shadows";
    case Case::thesis: return "thesis";
    case Case::money: return "money";
    case Case::outlook: return "outlook";
    case Case::people: return "people";
    case Case::passBook: return "passBook";
  }
  return {};
}

std::string BandTab::title() const {
  switch (which) {
    // A tab of charts: your trades replayed with your rules
    case Case::rules: return L10n("With your rules");
    // A tab of charts: the P&L of each day
    case Case::days: return L10n("Days");
    // A tab: the habits that cost money and the good habits
    case Case::habits: return L10n("Habits");
    case Case::lens: return qx::app::title(lens);
    // A tab: the trades run again under other sets of rules
    case Case::shadows: return L10n("Other rules");
    // A tab: the trades stamped with a kind of trade before the buy, and whether the trader kept its line
    case Case::thesis: return L10n("Stamps");
    // A tab: deposits, withdrawals and the return on them
    case Case::money: return L10n("Money in and out");
    // A tab: a range for your next 100 trades
    case Case::outlook: return L10n("Next 100 trades");
    // A tab: public wallets that traded as you trade
    case Case::people: return L10n("Wallets like yours");
    // A tab: the tokens you examined and did not buy
    case Case::passBook: return L10n("Tokens you checked");
  }
  return {};
}

std::string_view BandTab::symbol() const {
  switch (which) {
    case Case::rules: return "checklist";
    case Case::days: return "calendar";
    case Case::habits: return "list.number";
    case Case::shadows: return "square.on.square";
    case Case::thesis: return "checkmark.seal";
    case Case::money: return "banknote";
    case Case::outlook: return "chart.line.uptrend.xyaxis";
    case Case::people: return "person.2";
    case Case::passBook: return "eye";
    case Case::lens: break;
  }
  switch (lens) {
    case Lens::hour: return "clock";
    case Lens::tokenAge: return "hourglass";
    case Lens::marketCap: return "chart.pie";
    case Lens::line: return "person.3.sequence";
    case Lens::attempts: return "arrow.clockwise";
    case Lens::sources: return "antenna.radiowaves.left.and.right";
    case Lens::sellers: return "person.crop.circle.badge.exclamationmark";
    case Lens::chains: return "link";
    case Lens::state: return "waveform.path.ecg";
    case Lens::sealed: return "lock.doc";
    case Lens::network: return "network";
    case Lens::tags: return "tag";
    case Lens::hold: return "chart.dots.scatter";
    case Lens::inside: return "arrow.up.and.down";
    case Lens::fees: return "percent";
    case Lens::split: return "square.split.2x2";
    case Lens::types: return "square.grid.3x3";
    case Lens::tape: return "list.bullet";
    case Lens::holds: return "arrowtriangle.down";
    case Lens::ev: return "dice";
  }
  return {};
}

std::optional<std::string> BandTab::about() const {
  switch (which) {
    // What the Other rules chart shows
    case Case::shadows: return L10n("Your trades under other rule sets");
    // What the Stamps chart shows
    case Case::thesis: return L10n("Trades you stamped before buying, and whether you held your line");
    // What the Money in and out chart shows
    case Case::money: return L10n("Your deposits and withdrawals, and the return on them");
    // What the Next 100 trades chart shows
    case Case::outlook: return L10n("Range for your next 100 trades");
    // What the Wallets like yours chart shows
    case Case::people: return L10n("Public wallets that trade like you");
    // What the Tokens you examined chart shows
    case Case::passBook: return L10n("Tokens you checked and didn't buy");
    default: return std::nullopt;
  }
}

std::optional<BandTab::Group> BandTab::group() const {
  switch (which) {
    case Case::rules:
    case Case::days:
    case Case::habits: return std::nullopt;
    case Case::shadows:
    case Case::people: return Group::compare;
    case Case::thesis:
    case Case::passBook: return Group::you;
    case Case::money:
    case Case::outlook: return Group::money;
    case Case::lens: break;
  }
  switch (lens) {
    case Lens::hour:
    case Lens::tokenAge:
    case Lens::marketCap:
    case Lens::line:
    case Lens::attempts:
    case Lens::sources:
    case Lens::sellers: return Group::buy;
    case Lens::state:
    case Lens::sealed:
    case Lens::tags: return Group::you;
    case Lens::network:
    case Lens::ev: return Group::compare;
    default: return Group::trade;
  }
}

const std::vector<BandTab>& BandTab::sidebar() {
  static const std::vector<BandTab> tabs{of(Case::habits), of(Case::days), of(Lens::marketCap), of(Lens::fees),
                                         of(Lens::chains)};
  return tabs;
}

const std::vector<BandTab::Group>& allBandGroups() {
  static const std::vector<BandTab::Group> all{BandTab::Group::buy, BandTab::Group::trade, BandTab::Group::you,
                                               BandTab::Group::money, BandTab::Group::compare};
  return all;
}

std::string title(BandTab::Group group) {
  switch (group) {
    // A group of chart tabs: what was known before each buy
    case BandTab::Group::buy: return L10n("Before the buy");
    // A group of chart tabs: how each trade went
    case BandTab::Group::trade: return L10n("During the trade");
    // A group of chart tabs: the trader's own signs, stamps, sealed plans and tags
    case BandTab::Group::you: return L10n("Your signs and notes");
    // A group of chart tabs: deposits and withdrawals, and a range for the next trades
    case BandTab::Group::money: return L10n("Your money");
    // A group of chart tabs: your trades against other rules, other wallets and each network
    case BandTab::Group::compare: return L10n("Compare");
  }
  return {};
}

namespace Band {

std::vector<Lens> shownLenses(const Slices& slices) {
  std::vector<Lens> out;
  for (auto lens : allLenses())
    if (slices.has(lens)) out.push_back(lens);
  return out;
}

std::vector<BandTab> tabs(const BandState& state, const Review& review, const Slices& slices) {
  return tabs(state, review, shownLenses(slices));
}

std::vector<BandTab> tabs(const BandState& state, const Review& review, const std::vector<Lens>& shown) {
  std::vector<BandTab> out{BandTab::of(BandTab::Case::rules), BandTab::of(BandTab::Case::days),
                           BandTab::of(BandTab::Case::habits)};
  for (auto lens : shown) out.push_back(BandTab::of(lens));
  if (state.shadows) out.push_back(BandTab::of(BandTab::Case::shadows));
  if (state.thesis) out.push_back(BandTab::of(BandTab::Case::thesis));
  if (review.capital && !review.capital->tranches.empty()) out.push_back(BandTab::of(BandTab::Case::money));
  if (state.outlook) out.push_back(BandTab::of(BandTab::Case::outlook));
  if (review.people && state.comparePublic) out.push_back(BandTab::of(BandTab::Case::people));
  if (state.passBookLooks && *state.passBookLooks > 0) out.push_back(BandTab::of(BandTab::Case::passBook));
  return out;
}

}  // namespace Band
}  // namespace qx::app

std::size_t std::hash<qx::app::BandTab>::operator()(const qx::app::BandTab& tab) const noexcept {
  std::size_t h = static_cast<std::size_t>(tab.which);
  if (tab.which == qx::app::BandTab::Case::lens)
    h ^= std::hash<std::string_view>{}(qx::app::rawValue(tab.lens)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}
