/*
 * Works out, without a window, what the rule inspector shows: which sections appear, their
 * figures, sentences and colours, and which controls the footer offers. The free functions take
 * the rule and the closed trades as arguments and keep nothing between calls; the trial of another
 * value is the one piece of state. For such a trial the owner picks a point, asks for a run,
 * computes the replay itself and hands the result back with the id it was given. That id and the
 * tried label together decide whether a result still counts.
 */
#include "RulesPage/RuleInspector.h"

#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "RuleBooks/ReplayResults.h"
#include "Rules/BuiltInRuleText.h"
#include "Rules/RuleVariants.h"
#include "Theme/Display.h"
#include "Theme/TrustMeter.h"
#include "Theme/Tabs.h"

namespace qx::app::RuleInspect {

// The push order is the display order, because the widget builds its column by walking this list.
std::vector<Section> sections(const SectionInputs& in) {
  std::vector<Section> shown{Section::stateControl, Section::onItsTrades};
  if (in.frequency) shown.push_back(Section::frequency);
  if (in.example) shown.push_back(Section::example);
  if (in.trust) shown.push_back(Section::trust);
  if (in.sensitivity && in.keeps) shown.push_back(Section::otherValues);
  if (in.blend) shown.push_back(Section::blend);
  if (in.since) shown.push_back(Section::since);
  return shown;
}

bool noteShown(const std::string& note, const std::optional<Trust>& trust) {
  if (!trust) return true;
  for (const Trust::Check& check : trust->checks) {
    // Both texts are compared raw, before any tidying for display, so a difference of one
    // character keeps the note on show.
    if (check.text == note) return false;
  }
  return true;
}

OnItsTrades onItsTrades(const RuleBook::Rule& rule, const std::vector<RoundTrip>& closed) {
  OnItsTrades out;
  // Without a keeps amount the rule's trips decide: none gives noValues, some give the reminder.
  // The reminder counts every trip of the rule, scored or not, unlike the keeps form further down.
  if (!rule.keeps) {
    if (rule.trips.empty()) {
      out.form = OnItsTrades::Form::noValues;
      // The heading over a rule that changes nothing
      out.title = L10n("Keeps");
      return out;
    }
    out.form = OnItsTrades::Form::reminder;
    // A reminder's section: the trades that did not follow it
    out.title = L10n("Not followed");
    const auto count = static_cast<long long>(rule.trips.size());
    out.countLine = TradeFocus::forRule(rule).list == TradeFocus::List::positions
                        ? Display::inflected("^[%lld position](inflect: true)", {count})
                        : Display::inflected("^[%lld trade](inflect: true)", {count});
    return out;
  }
  out.form = OnItsTrades::Form::keeps;
  for (const RoundTrip& trip : closed) {
    // counted can be smaller than the rule's own number of trips, since a trip that is not scored,
    // or is missing from the closed trades, adds nothing.
    if (!trip.isScored() || !rule.trips.contains(trip.id())) continue;
    ++out.counted;
    out.traded += trip.realizedPnL();
  }
  // The keeps amount is a difference, so adding it to the traded result gives the result with the
  // rule: traded -120 and keeps 45 give -75.
  out.ruled = out.traded + *rule.keeps;
  // The section of what a rule keeps on the trades it counts
  out.title = Display::inflected("On its ^[%lld trade](inflect: true)", {static_cast<long long>(out.counted)});
  return out;
}

PaletteColor keepsColor(double keeps, RuleState state) {
  // The state is tested before the sign, so an off rule that keeps -50 is muted and not shown as a
  // loss.
  if (state == RuleState::off) return PaletteColor::muted;
  return triedColor(keeps);
}

PaletteColor triedColor(double keeps) { return HalfCent::belowMinus(keeps) ? PaletteColor::loss : PaletteColor::accent; }

std::string rangeHelp(const Estimate& range, const Calendar& calendar) {
  std::string sentences = range.rangeSentence();
  if (const auto known = range.knownSentence(calendar)) sentences += " " + *known;
  // The range of what a rule keeps, then how the range is made
  return L10n("%@ Vornacle samples your trading days 1,000 times at random and replays each run.",
              {Display::prose(sentences)});
}

std::optional<Example> exampleTrip(const RuleBook::Rule& rule, const std::vector<RoundTrip>& closed) {
  std::optional<Example> best;
  if (const auto& replay = rule.insight.replay) {
    double bestChange = 0;
    for (const RoundTrip& trip : closed) {
      const auto found = replay->effects.find(trip.id());
      if (found == replay->effects.end()) continue;
      const double change = std::abs(ReplayResults::outcome(trip, {found->second}) - trip.realizedPnL());
      // The first match is taken even when its change is 0; after that only a strictly larger
      // change replaces it. Changes of 10, -40 and 40 therefore pick the second trade.
      if (!best || change > bestChange) {
        // Example points at an element of closed, so that vector must outlive the result and must
        // not be changed meanwhile.
        best = Example{&trip, found->second};
        bestChange = change;
      }
    }
    // A replay that touches none of the closed trades ends here with none; there is no fallback to
    // the rule's trips.
    return best;
  }
  for (const RoundTrip& trip : closed) {
    if (!rule.trips.contains(trip.id())) continue;
    // A trade without a close time ranks as time 0.
    if (!best || trip.closedAt.value_or(0) > best->trip->closedAt.value_or(0)) best = Example{&trip, std::nullopt};
  }
  return best;
}

std::string happened(const RoundTrip& trip, const Calendar& calendar) {
  // A missing close time, or one earlier than the opening, gives a held time of 0 instead of a
  // negative one.
  const double held = trip.closedAt ? std::max(0.0, *trip.closedAt - trip.openedAt) : 0.0;
  // A token, a day, a length of time, then the trade's result
  return L10n("You bought %@ on %@ and sold after %@ for %@.",
              {trip.symbol, Fmt::day(trip.openedAt, calendar), Fmt::duration(held),
               Display::usd(trip.realizedPnL(), true)});
}

std::string effectLine(const RuleBook::Rule& rule, const RoundTrip& trip, const std::optional<Replay::Effect>& effect) {
  // What the example trade did against a reminder rule
  if (!effect) return L10n("This trade broke the rule.");
  const std::string did = Display::prose(Display::capitalized(ReplayResults::sentence(*effect, trip)));
  return rule.name + ": " + did;
}

std::optional<std::pair<double, std::string>> exampleStop(const RuleBook::Rule& rule) {
  if (!rule.insight.spec) return std::nullopt;
  if (const auto* stop = rule.insight.spec->as<RuleSpec::PriceStop>()) return std::pair{stop->stop, rule.name};
  return std::nullopt;
}

TradeFocus exampleFocus(const RuleBook::Rule& rule, const RoundTrip& trip) {
  TradeFocus focus;
  focus.title = rule.fullName();
  focus.trips = rule.trips;
  if (rule.insight.replay) focus.rules.insert(rule.insight.id);
  focus.list = TradeFocus::List::trades;
  focus.selected = trip.id();
  return focus;
}

std::pair<std::string, PaletteColor> markSymbol(Trust::Mark mark) {
  const auto glyph = [](const char* symbol) { return symbolGlyph(symbol).value_or(QString()).toStdString(); };
  switch (mark) {
    case Trust::Mark::pass: return {glyph("checkmark.circle.fill"), PaletteColor::gain};
    case Trust::Mark::neutral: return {glyph("minus.circle.fill"), PaletteColor::muted};
    case Trust::Mark::shaky: return {glyph("exclamationmark.circle.fill"), PaletteColor::ink};
    case Trust::Mark::luck: return {glyph("xmark.circle.fill"), PaletteColor::loss};
  }
  return {"", PaletteColor::muted};
}

std::string spokenCheck(const Trust::Check& check) {
  return L10n("%@, %@", {TrustMeter::verdict(check.level), Display::prose(check.text)});
}

void Trial::pick(const Sensitivity::Point& point) {
  if (point.isFitted) {
    clear();
    return;
  }
  // The old replay and running label stay until begin compares labels. Picking the label already
  // in hand therefore keeps its finished replay.
  tried_ = point;
}

void Trial::clear() {
  // run_ is deliberately left out. If it restarted, trying a value, closing the trial and trying
  // it again could hand out the same id twice, and a late result of the first run would pass for
  // the second.
  tried_.reset();
  replay_.reset();
  ended_ = false;
  running_.reset();
}

std::optional<std::uint64_t> Trial::begin(bool canRun) {
  if (!tried_) return std::nullopt;
  // running_ also stays set after a run finishes, so redrawing the box neither repeats a finished
  // replay nor retries one that failed.
  if (running_ && *running_ == tried_->label) return std::nullopt;
  running_ = tried_->label;
  ++run_;
  replay_.reset();
  ended_ = !canRun;
  if (!canRun) return std::nullopt;
  return run_;
}

bool Trial::deliver(std::uint64_t run, std::optional<Replay> replay) {
  // The id alone is not enough: after a clear, or a pick not yet followed by begin, the latest id
  // still matches although its value is no longer the one tried.
  if (run != run_ || !tried_ || !running_ || *running_ != tried_->label) return false;
  if (replay) {
    replay_ = std::move(replay);
  } else {
    ended_ = true;
  }
  return true;
}

std::optional<RuleSpec> variantSpec(const std::optional<RuleSpec>& spec, const std::string& label) {
  if (!spec) return std::nullopt;
  const auto variants = RuleVariants::of(*spec);
  if (!variants) return std::nullopt;
  for (const RuleVariant& variant : *variants) {
    if (variant.label == label) return variant.spec;
  }
  return std::nullopt;
}

Affected affected(const Replay& replay, const std::vector<RoundTrip>& closed) {
  Affected out;
  for (const RoundTrip& trip : closed) {
    if (!trip.isScored() || !replay.effects.contains(trip.id())) continue;
    ++out.count;
    out.traded += trip.realizedPnL();
  }
  return out;
}

std::vector<RoundTrip> trialTrips(const std::vector<RoundTrip>& closed, const std::optional<Network>& network) {
  if (!network) return closed;
  std::vector<RoundTrip> on;
  for (const RoundTrip& trip : closed) {
    if (trip.asset.network == *network) on.push_back(trip);
  }
  return on;
}

bool blendFollowShown(const Blend& blend, bool canFollowBlend) { return canFollowBlend && !(blend.blended == blend.own); }

std::optional<std::string> tradesButton(const RuleBook::Rule& rule) {
  if (rule.trips.empty()) return std::nullopt;
  const auto count = static_cast<long long>(rule.trips.size());
  // The noun follows the list that TradeFocus::forRule chooses, so the button names what that
  // focus lists.
  if (TradeFocus::forRule(rule).list == TradeFocus::List::positions) {
    return Display::inflected("Show ^[%lld Position](inflect: true)", {count});
  }
  return Display::inflected("Show ^[%lld Trade](inflect: true)", {count});
}

EditControl editControl(const RuleBook::Rule& rule, bool canEdit) {
  if (!rule.insight.spec) return EditControl::none;
  if (rule.insight.spec->kind() == RuleSpec::Case::program && canEdit) return EditControl::edit;
  // A written rule without the edit action lands here too and gets copy, since copyText returns
  // its line.
  return copyText(rule) ? EditControl::copy : EditControl::none;
}

std::optional<std::string> copyText(const RuleBook::Rule& rule) {
  if (!rule.insight.spec) return std::nullopt;
  if (const auto* program = rule.insight.spec->as<RuleProgram>()) return program->line();
  return BuiltInRuleText::programText(*rule.insight.spec, rule.home);
}

}  // namespace qx::app::RuleInspect
