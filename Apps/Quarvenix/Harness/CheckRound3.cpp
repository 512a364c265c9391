// The round-3 self-check: the previews of rule-state changes, how often each rule acts, the
// followed rules, the days grid, the yesterday lines, the habit checks that found nothing, the
// number keys and the notification buttons, the "No tag" list with tagging by key, and the
// weekly catch-up with its tag step, one line per observation ("round3.txt").
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <set>

#include "Coaching/Weekly.h"
#include "Foundation/Fmt.h"
#include "Harness/SampleSeeding.h"
#include "Harness/SelfChecks.h"
#include "Model/AppSetup.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Records/Examined.h"
#include "RuleBooks/Frequency.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/DayMark.h"
#include "Trades/TripNotes.h"
#include "Weekly/WeeklyReview.h"

namespace qx::app {

namespace {

/// Rules previewed, newest marked days detailed, days asked for a yesterday line.
constexpr std::size_t kPreviewedRules = 6;
constexpr std::size_t kDetailedDays = 6;
constexpr int kYesterdayDays = 30;
/// Each day is asked about an hour after it began.
constexpr double kIntoTheDay = 3'600;
/// The catch-up starts as if the last reviewed week began four weeks before this one.
constexpr int kCatchUpDays = 28;
constexpr double kDay = 86'400;

std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& piece : texts) {
    if (!text.empty()) text += ", ";
    text += piece;
  }
  return text;
}

/// "1 FOMO, 2 Late, 3 -": each number key and the tag it holds.
std::string keyText(const AppModel& model) {
  std::vector<std::string> keys;
  int number = 0;
  for (const auto& tag : notesOf(model).keyedTags()) keys.push_back(std::to_string(++number) + " " + tag.value_or("-"));
  return joined(keys);
}

/// The day `offset` whole days from the day that holds `date`, stepped through local noon so
/// that a time change never lands on the wrong day.
Date dayFrom(Date date, int offset, const Calendar& calendar) {
  const Date start = calendar.startOfDay(date);
  return calendar.startOfDay(start + kDay / 2 + offset * kDay);
}

}  // namespace

bool sameFigureTwice(const std::string& preview) {
  static const QRegularExpression figures(QStringLiteral(R"(keep (\S+), not (\S+)\.)"));
  const auto match = figures.match(QString::fromStdString(preview));
  return match.hasMatch() && match.captured(1) == match.captured(2);
}

void checkRound3(AppModel& model, const std::filesystem::path& folder) {
  const auto review = *publishedOf(model).review;
  const auto book = *publishedOf(model).book;
  if (!review || !book) return;
  const Calendar& calendar = publishedOf(model).calendar();
  const auto now = [&model] { return publishedOf(model).now(); };
  std::vector<std::string> lines;

  // 1. Previews and frequencies of the first rules.
  const std::size_t previewed = std::min(book->rules.size(), kPreviewedRules);
  for (std::size_t i = 0; i < previewed; ++i) {
    const RuleBook::Rule& rule = book->rules[i];
    const RuleState current = rulesOf(model).state(rule);
    for (RuleState to : {RuleState::off, RuleState::trying, RuleState::following}) {
      if (to == current) continue;
      const std::string text = rulesOf(model).preview(rule, to).value_or("none");
      lines.push_back("preview " + rule.fullName() + " " + std::string(toString(current)) + " to " + std::string(toString(to)) + ": " + text +
                      (sameFigureTwice(text) ? " FAIL: the same figure twice" : ""));
    }
    std::string often = "none";
    if (const auto frequency = rulesOf(model).frequency(rule)) {
      often = frequency->line(calendar);
      if (const auto warning = frequency->often()) often += " | " + *warning;
    }
    lines.push_back("often " + rule.fullName() + ": " + often);
  }

  // 2. The followed rules, whatever their state.
  std::vector<std::string> names;
  for (const AdoptedRule& rule : *rulesOf(model).adopted) names.push_back(rule.name);
  lines.push_back("followed: " + joined(names));

  // 3.–4. The days grid and its newest marked days.
  const auto days = rulesOf(model).keptDays();
  const auto kept = std::count_if(days.begin(), days.end(), [](const auto& day) { return day.second; });
  lines.push_back("grid marks: " + std::to_string(kept) + " kept, " + std::to_string(days.size() - kept) + " not");
  const std::vector<CheckIn> noCheckIns;
  const std::vector<CheckIn>& checkIns = *rulesOf(model).checkIns ? (*rulesOf(model).checkIns)->each : noCheckIns;
  std::set<std::string> judged;
  std::set<std::string> broken;
  for (const CheckIn& checkIn : checkIns) {
    judged.insert(checkIn.judged.begin(), checkIn.judged.end());
    for (const CheckIn::Break& taken : checkIn.breaks) broken.insert(taken.trip.id());
  }
  std::size_t detailed = 0;
  for (auto day = days.rbegin(); day != days.rend() && detailed < kDetailedDays; ++day, ++detailed) {
    std::int64_t closed = 0;
    std::int64_t judgedThatDay = 0;
    std::int64_t broke = 0;
    for (const RoundTrip& trip : book->closed) {
      if (!trip.closedAt || calendar.startOfDay(*trip.closedAt) != calendar.startOfDay(day->first)) continue;
      ++closed;
      if (!judged.contains(trip.id())) continue;
      ++judgedThatDay;
      if (broken.contains(trip.id())) ++broke;
    }
    lines.push_back("  " + Fmt::date(day->first, calendar) + ": " + (day->second ? "kept" : "not") + ", " +
                    std::to_string(closed) + " closed, " + std::to_string(judgedThatDay) + " judged, " +
                    std::to_string(broke) + " broke");
  }

  // 5. The yesterday line of each of the last thirty days.
  for (int offset = 0; offset > -kYesterdayDays; --offset) {
    const Date day = dayFrom(now(), offset, calendar);
    if (const auto mark = DayMark::yesterday(checkIns, review->trips, calendar, day + kIntoTheDay)) {
      lines.push_back("yesterday of " + Fmt::date(day, calendar) + ": " + mark->line() + " (" +
                      std::to_string(mark->tripIDs.size()) + " trades to show)");
    }
  }

  // 6. The habit checks, and which ran.
  const std::vector<Examined> noChecks;
  const std::vector<Examined>& examined = review->examined ? *review->examined : noChecks;
  const auto ran = std::count_if(examined.begin(), examined.end(), [](const Examined& check) { return !check.needs(); });
  const auto nearest = Examined::nearest(examined);
  lines.push_back("examined: " + std::to_string(ran) + " of " + std::to_string(examined.size()) + " ran; nearest: " +
                  (nearest ? nearest->line() : std::string("none")));
  for (const Examined& check : examined) lines.push_back("  " + check.line());

  // 7.–10. Tags on the number keys and the notification buttons, and one tag moved.
  const TripNotes seededFrom = SampleSeeding::seedTags(model, *book);
  lines.push_back("keys: " + keyText(model) + " | notification buttons: " + joined(notesOf(model).topTags()));
  settleWindow();
  notesOf(model).moveTag("Late", 1);
  lines.push_back("Late moved to key 1: " + keyText(model) + " | notification buttons: " + joined(notesOf(model).topTags()));
  notesOf(model).moveTag("Late", 2);
  lines.push_back("Late back to key 2: " + keyText(model));

  settleWindow();
  // 11. The "No tag" list.
  Workspace& workspace = workspaceOf(model);
  workspace.reset(std::nullopt, {});
  workspace.go(Workspace::Page::trades());
  workspace.filters = std::vector<TradeFilter>{TradeFilter::untagged()};
  const auto noteOf = [&model](const std::string& id) { return notesOf(model).note(id); };
  const auto untaggedRows = [&] {
    std::vector<std::string> ids;
    for (const RoundTrip& trip : workspace.query().run(book->closed, *book, noteOf, now(), calendar).rows)
      ids.push_back(trip.id());
    return ids;
  };
  const std::vector<std::string> untagged = untaggedRows();
  lines.push_back("No tag: " + std::to_string(untagged.size()) + " of " + std::to_string(book->closed.size()) +
                  " closed trades");

  // 12. Key 1 on an untagged row tags it and takes it off the list.
  const auto keyed = notesOf(model).keyedTags();
  if (!untagged.empty() && !keyed.empty() && keyed.front()) {
    const std::string& first = untagged.front();
    const std::string& tag = *keyed.front();
    const TripNote was = notesOf(model).note(first);
    workspace.open(first);
    notesOf(model).tagKey(1, untagged);
    const std::vector<std::string> left = untaggedRows();
    const bool stays = std::find(left.begin(), left.end(), first) != left.end();
    lines.push_back("key 1 (" + tag + ") on an untagged row: " +
                    (hasTag(notesOf(model).note(first), tag) ? "tagged" : "FAIL not tagged") + ", " +
                    (stays ? "FAIL row stays" : "row leaves") + ", " + std::to_string(left.size()) + " left");
    notesOf(model).changeNote(was, first, "");
  }

  settleWindow();
  // 13. The seeded notes back as they were.
  workspace.reset(std::nullopt, {});
  notesOf(model).changeNotes(seededFrom, "");

  // 14.–15. The weekly catch-up after four weeks without a review, and its tag step.
  const Date weekStart = Weekly::week(now(), calendar).start;
  const Date reviewed = dayFrom(weekStart, -kCatchUpDays, calendar);
  const auto stretch = Weekly::stretch(now(), reviewed, calendar);
  const WeekSummary summary = Weekly::summary(stretch.start, stretch.weeks, review->trips, *rulesOf(model).adopted, calendar, now());
  lines.push_back("catch-up from " + Fmt::date(stretch.start, calendar) + ", " + std::to_string(stretch.weeks) +
                  " weeks: " + summary.title() + " | " + summary.body());
  const auto withoutTag =
      static_cast<std::int64_t>(WeeklyReview::untagged(publishedOf(model), notesOf(model), summary).size());
  lines.push_back("catch-up tag step: " + std::to_string(withoutTag) + " with no tag of " +
                  std::to_string(summary.trades) + " trades" +
                  (summary.trades < withoutTag ? " FAIL: more than the heading counts" : ""));

  settleWindow();
  writeCheckLines(folder / "round3.txt", lines, true);
}

}  // namespace qx::app
