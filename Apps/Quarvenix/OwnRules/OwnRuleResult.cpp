/*
 * Turns one insight of a replay into a card for the rules editor's results column. The static
 * functions do the arithmetic without touching a widget: trips are looked up by id, each effect
 * becomes a signed difference on its trip, and the differences are summed or cut to the largest.
 * The constructor runs them once and lays out the parts from top to bottom, leaving out a part
 * whose input is absent. The labels it stores are there for the accessors; nothing updates them
 * later.
 */
#include "OwnRules/OwnRuleResult.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "RuleBooks/ReplayResults.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/PlainLabel.h"
#include "Theme/SensitivityStrip.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {

namespace {

QVBoxLayout* ownResultStack(QWidget* owner, int spacing) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

}  // namespace

// The map holds pointers into `trips`, so that vector must outlive it and must not grow or be
// reordered while it is in use.
OwnRuleResult::Trips OwnRuleResult::tripsById(const std::vector<RoundTrip>& trips) {
  Trips out;
  out.reserve(trips.size());
  for (const RoundTrip& trip : trips) out.try_emplace(trip.id(), &trip);
  return out;
}

// An effect whose trip id is unknown is passed over, so the sum covers matched trips alone. With
// an outcome of -40 under the rule and a realised result of -100, the delta is +60: positive means
// the rule would have helped. Each Change points at the caller's trip.
std::vector<OwnRuleResult::Change> OwnRuleResult::changes(const Insight& insight, const Trips& trips) {
  std::vector<Change> out;
  if (!insight.replay) return out;
  for (const auto& [key, effect] : insight.replay->effects) {
    const auto found = trips.find(key);
    if (found == trips.end()) continue;
    const RoundTrip& trip = *found->second;
    out.push_back({&trip, ReplayResults::outcome(trip, {effect}) - trip.realizedPnL()});
  }
  return out;
}

double OwnRuleResult::total(const std::vector<Change>& changes) {
  double sum = 0;
  for (const Change& change : changes) sum += change.delta;
  return sum;
}

// Takes its list by value, so the sort leaves the caller's order alone. With deltas 20, -80, 80
// and a count of 2 the result is -80, 80: equal sizes stay in the order they came.
std::vector<OwnRuleResult::Change> OwnRuleResult::largest(std::vector<Change> changes, std::size_t count) {
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return std::abs(a.delta) > std::abs(b.delta); });
  if (changes.size() > count) changes.resize(count);
  return changes;
}

OwnRuleResult::Mark OwnRuleResult::mark(Trust::Mark level) {
  // A symbol the font can't give becomes an empty string; the spoken verdict still tells a screen
  // reader the level.
  const auto glyph = [](const char* name) { return symbolGlyph(name).value_or(QString()); };
  const std::string spoken = TrustMeter::verdict(level);
  switch (level) {
    case Trust::Mark::pass: return {glyph("checkmark"), PaletteColor::gain, spoken};
    case Trust::Mark::neutral: return {glyph("minus"), PaletteColor::muted, spoken};
    case Trust::Mark::shaky: return {glyph("exclamationmark"), PaletteColor::ink, spoken};
    case Trust::Mark::luck: return {glyph("xmark"), PaletteColor::loss, spoken};
  }
  // Reached only by a level outside the four cases above; it gets no glyph and the muted colour.
  return {{}, PaletteColor::muted, spoken};
}

OwnRuleResult::OwnRuleResult(const Insight& insight, std::optional<Trust> trust, std::optional<Sensitivity> sensitivity,
                             std::optional<Estimate> range, const Trips& trips, const Calendar& calendar,
                             QWidget* parent)
    : QWidget(parent) {
  setObjectName("ownRuleResult");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  auto* column = ownResultStack(content, 10);
  outer->addWidget(new Card(content, 12, 16));

  // Worked out once for both the header's total and the list at the end. The total takes in all of
  // these changes, while the list shows the largest few, so the rows need not add up to it.
  const std::vector<Change> all = changes(insight, trips);

  // 1. The header: the trust meter, the rule's name and network, and what it changes in all.
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  // Without a trust result the meter is still made, with no grade, so `meter()` is never null.
  meter_ = new TrustMeter(trust ? std::optional(trust->grade) : std::nullopt, false);
  header->addWidget(meter_, 0, Qt::AlignVCenter);
  auto* title = plainLabel(insight.title, 14.5, QFont::DemiBold, PaletteColor::ink, nullptr, true);
  header->addWidget(title, 1);
  if (insight.network) header->addWidget(plainLabel(insight.network->name(), 12, QFont::Normal, PaletteColor::muted, nullptr, false));
  header->addSpacing(8);
  // It is the replay that decides whether a figure appears, not the number of changes: a replay
  // that matched no trip shows a total of zero.
  if (insight.replay) {
    const double sum = total(all);
    total_ = plainLabel(Display::usd(sum, true), 15, QFont::DemiBold, totalTint(sum), nullptr, false);
    total_->setObjectName("ownRuleTotal");
    header->addWidget(total_);
  }
  column->addLayout(header);

  // 2. What the rule does, in the core's words.
  column->addWidget(plainLabel(Display::prose(insight.detail), 13, QFont::Normal, PaletteColor::body, nullptr, true));

  // 3. The estimated range.
  if (range) {
    range_ = new RangeNote(*range);
    column->addWidget(range_);
  }

  // 4. The trust checks, most serious first as the core gave them.
  if (trust && !trust->checks.empty()) {
    auto* checks = new QWidget;
    auto* lines = ownResultStack(checks, 5);
    for (const Trust::Check& check : trust->checks) {
      auto* line = new QHBoxLayout;
      line->setSpacing(8);
      const Mark shown = mark(check.level);
      auto* icon = new ThemedLabel(shown.glyph, 11, QFont::Bold, shown.tint);
      icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      // One fixed width for the icons lets the texts beside them start at the same edge whatever
      // the glyph. It is rounded up because a widget's width is a whole number and a cut would
      // clip the glyph.
      icon->setFixedWidth(static_cast<int>(std::ceil(zoomed(13))));
      icon->setAccessibleName(qtext(shown.spoken));
      line->addWidget(icon, 0, Qt::AlignTop);
      auto* text = plainLabel(Display::prose(check.text), 12.5, QFont::Normal, PaletteColor::body, nullptr, true);
      checks_.push_back(text);
      line->addWidget(text, 1);
      lines->addLayout(line);
    }
    column->addWidget(checks);
  }

  // 5. The replay at nearby values; the bars are a drawing here, not choices.
  if (sensitivity) {
    auto* part = new QWidget;
    auto* lines = ownResultStack(part, 8);
    lines->addWidget(plainLabel(L10n("Replay at other values"), 12, QFont::Normal, PaletteColor::muted, nullptr, false));
    auto* strip = new SensitivityStrip(*sensitivity, std::nullopt, nullptr, 26, 54);
    strip_ = strip;
    lines->addWidget(strip);
    column->addWidget(part);
  }

  // 6. The trades it would have changed most.
  const std::vector<Change> listed = largest(all);
  // An empty list leaves out the heading too, so it never stands over nothing.
  if (!listed.empty()) {
    auto* part = new QWidget;
    auto* lines = ownResultStack(part, 4);
    lines->addWidget(plainLabel(L10n("Largest changes"), 12, QFont::Normal, PaletteColor::muted, nullptr, false));
    for (const Change& change : listed) {
      auto* line = new QHBoxLayout;
      line->setSpacing(8);
      line->addWidget(plainLabel(change.trip->symbol, 12.5, QFont::Medium, PaletteColor::ink, nullptr, false));
      line->addWidget(plainLabel(Fmt::day(change.trip->openedAt, calendar), 12, QFont::Normal, PaletteColor::muted, nullptr, false));
      line->addStretch(1);
      // The tint follows the sign with a small margin: -0.004 keeps the body colour, -0.01 gets
      // the loss colour.
      auto* figure = plainLabel(Display::usd(change.delta, true), 12.5, QFont::Normal, deltaTint(change.delta), nullptr, false);
      changeFigures_.push_back(figure);
      line->addWidget(figure);
      lines->addLayout(line);
    }
    column->addWidget(part);
  }
}

}  // namespace qx::app
