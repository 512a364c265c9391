/*
 * Turns one calendar day of trading records into Markdown and fits that text into a page. `day`
 * selects the records inside the day, gathers a table, notes and event lists as separate lines,
 * and joins them at the end. Text taken from the records goes through `cleaned` or `escaped`
 * first, because `merge` finds its section by searching for plain marker strings. An export calls
 * `day`, then `fileName` and `merge`, with one calendar throughout, so that heading, contents and
 * file name agree on the date.
 */
#include "Sync/Journal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "RuleBooks/Adoption.h"

namespace qx::Journal {
namespace {

/// The length of the line break that starts at `at`, 0 when none does: LF, VT, FF, CR (and
/// CR LF as one), NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
std::size_t lineBreakAt(std::string_view text, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == '\v' || c == '\f') return 1;
  // Comparing bytes is enough in UTF-8: C2 and E2 only ever start a character, so `cleaned`, which
  // steps byte by byte, can't find a break inside another character.
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return 0;
}

// The search resumes after the inserted text, which may contain `what` itself: "|" becomes "\|",
// and looking again from the same place would find that bar without end. `what` must not be empty,
// since an empty string is found at every position.
std::string replacedAll(std::string text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : std::string(separator)) + items[i];
  return out;
}

// Half-open, so an event at exactly midnight counts for the day that begins and not also for the
// one that ends.
bool inside(Date date, Date start, Date end) { return start <= date && date < end; }

// `what` enters the sentence as it is, so the caller escapes it first. `event.ok` changes the
// wording only for started, ended and reload.
std::string bumpLine(const BumpEvent& event, const std::string& time, const std::string& what) {
  switch (event.kind) {
    case BumpEvent::Kind::started:
      return event.ok ? L10n("%@: your stop started. Vornacle ran %@.", {time, what})
                      : L10n("%@: your stop started. Vornacle ran %@, which didn't complete.", {time, what});
    case BumpEvent::Kind::ended:
      return event.ok ? L10n("%@: your stop ended. Vornacle ran %@.", {time, what})
                      : L10n("%@: your stop ended. Vornacle ran %@, which didn't complete.", {time, what});
    case BumpEvent::Kind::continued:
      return L10n("%@: you went on to %@ during a stop.", {time, what});
    case BumpEvent::Kind::reload:
      return event.ok ? L10n("%@: you added funds during your reload wait. Vornacle ran %@.", {time, what})
                      : L10n("%@: you added funds during your reload wait. Vornacle ran %@, which didn't complete.",
                             {time, what});
    case BumpEvent::Kind::overrode:
      return L10n("%@: on %@, you went ahead with a buy your rules held at the wallet.", {time, what});
    case BumpEvent::Kind::held:
      return L10n("%@: on %@, you canceled a buy held by your rules.", {time, what});
  }
  // Reached only when the kind matches no case. Without a `default`, a compiler can warn that a
  // new kind has no sentence yet.
  return {};
}

}  // namespace

std::string cleaned(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t at = 0; at < text.size();) {
    // For "a\r\n\nb" the CR LF closes the piece "a", the second LF finds an empty piece and adds
    // nothing, and the result is "a b" with one space.
    if (const std::size_t length = lineBreakAt(text, at); length > 0) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      // A moved-from string has an unspecified value, so it is emptied before the next piece is
      // collected.
      piece.clear();
      at += length;
      continue;
    }
    piece += text[at++];
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  // A backslash before "!", "[" or "<" shows the text as typed: "<\!--" opens no comment (so
  // no note can forge the section's end marker), "!\[" no image (which a viewer would fetch
  // from wherever the text points) and "\<" no HTML tag of the trader's (an "<img src=…>"
  // would load as well, a "<script>" run in some viewers).
  const std::string noComments = replacedAll(joined(pieces, " "), "<!--", "<\\!--");
  // Traced: "<!-- x" becomes "<\!-- x" above and "\<\!-- x" here, while "![a](b)" becomes
  // "!\[a](b)".
  return replacedAll(replacedAll(noComments, "<", "\\<"), "![", "!\\[");
}

// `cleaned` adds no bars of its own, so each bar of the text gets exactly one backslash: "a|b"
// becomes "a\|b".
std::string escaped(std::string_view text) { return replacedAll(cleaned(text), "|", "\\|"); }

std::optional<std::string> day(Date day, const std::vector<RoundTrip>& trips, const std::map<std::string, TripNote>& notes,
                               const std::vector<AdoptedRule>& adopted, const std::vector<StopEvent>& stops,
                               const std::vector<BumpEvent>& bumps, const Calendar& calendar, Date now) {
  if (!std::isfinite(day)) return std::nullopt;
  const Date start = calendar.startOfDay(day);
  // The end is the next day by the calendar, not the start plus 24 hours, because a day on which
  // the clocks change lasts longer or shorter than that.
  const auto endOfDay = calendar.addingDays(start, 1);
  if (!endOfDay) return std::nullopt;
  // Inside this function the name hides the `end` marker of the namespace.
  const Date end = *endOfDay;

  // The pointers refer to elements of the caller's lists, which outlive this call; nothing is
  // copied or owned.
  std::vector<const RoundTrip*> closed;
  for (const auto& trip : trips)
    if (trip.closedAt && inside(*trip.closedAt, start, end)) closed.push_back(&trip);
  // Only trips with a close time were collected, so the comparison may dereference it. Trips
  // closed at the same instant keep their order in `trips`.
  std::stable_sort(closed.begin(), closed.end(), [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt < *b->closedAt; });
  std::vector<const StopEvent*> dayStops;
  for (const auto& event : stops)
    if (inside(event.at, start, end)) dayStops.push_back(&event);
  std::vector<const BumpEvent*> dayBumps;
  for (const auto& event : bumps)
    if (inside(event.at, start, end)) dayBumps.push_back(&event);
  // `JournalExport::run` skips a day without a value, so a day with no events gets no page.
  if (closed.empty() && dayStops.empty() && dayBumps.empty()) return std::nullopt;

  std::map<std::string, std::vector<std::string>> broken;
  for (const auto& rule : adopted) {
    // The check receives all trips, not just those closed today, and the range names the day in
    // question. Names are added rule by rule, so a cell lists them in the order of `adopted`.
    const auto compared = Adoption::compare(rule, trips, calendar, now, Adoption::Range{start, end});
    for (const auto& [trip, effect] : compared.breaks) broken[trip.id()].push_back(rule.name);
  }

  const auto timeText = [&calendar](Date date) { return Fmt::time(date, calendar); };
  // One element is one line of the page, without its line break; an empty element becomes a blank
  // line when they are joined.
  std::vector<std::string> lines;
  // Translator: heading of a day in the trading journal. The placeholder is a date.
  lines.push_back("## " + L10n("Trading on %@", {Fmt::fullDate(day, calendar)}));
  lines.emplace_back();

  if (!closed.empty()) {
    long long profitable = 0;
    double result = 0;
    for (const auto* trip : closed) {
      const double pnl = trip->realizedPnL();
      // A trade that broke even is not profitable: results of 12, 0 and -5 give 3 closed, 1
      // profitable and a total of 7.
      profitable += pnl > 0 ? 1 : 0;
      result += pnl;
    }
    lines.push_back(L10n("%@ closed, %lld profitable. Result: %@.",
                         {Fmt::trades(static_cast<long long>(closed.size())), profitable, Fmt::signedUSD(result)}));
    lines.emplace_back();
    const std::vector<std::string> titles{
        L10n("Closed"),  // Translator: journal table column: when the trade closed.
        L10n("Token"),
        L10n("Network"),  // Translator: journal table column.
        L10n("Held"),     // Translator: journal table column: how long the trade was open.
        L10n("Result"),   // Translator: journal table column: the trade's profit or loss.
        L10n("Rules not followed"),
        L10n("Tags"),  // Translator: journal table column.
    };
    lines.push_back("| " + joined(titles, " | ") + " |");
    // Titles, this row and the cells below must all have seven columns; Markdown viewers don't
    // recognize a table whose header and delimiter rows differ in length.
    lines.emplace_back("|---|---|---|---|---|---|---|");
    for (const auto* trip : closed) {
      const auto note = notes.find(trip->id());
      const auto rules = broken.find(trip->id());
      std::vector<std::string> cells{
          timeText(*trip->closedAt),
          trip->symbol,
          trip->asset.network.name(),
          Fmt::duration(*trip->closedAt - trip->openedAt),
          Fmt::signedUSD(trip->realizedPnL()),
          rules != broken.end() ? joined(rules->second, ", ") : std::string(),
          note != notes.end() ? joined(note->second.tags, ", ") : std::string(),
      };
      // Escaping comes after the tags and rule names are joined and before the row is built, so
      // only the row's own bars separate cells.
      for (auto& cell : cells) cell = escaped(cell);
      lines.push_back("| " + joined(cells, " | ") + " |");
    }
  }

  // Collected before anything is written, so the heading appears only when at least one trip has a
  // note.
  std::vector<std::string> noteLines;
  for (const auto* trip : closed) {
    const auto note = notes.find(trip->id());
    if (note == notes.end() || note->second.note.empty()) continue;
    noteLines.push_back("- **" + escaped(trip->symbol) + "** (" + timeText(*trip->closedAt) + "): " + cleaned(note->second.note));
  }
  if (!noteLines.empty()) {
    lines.emplace_back();
    // Translator: journal heading: what the trader wrote about trades.
    lines.push_back("### " + L10n("Notes"));
    lines.insert(lines.end(), noteLines.begin(), noteLines.end());
  }

  if (!dayStops.empty()) {
    lines.emplace_back();
    // Translator: journal heading: the stops the trader set by hand.
    lines.push_back("### " + L10n("Stops"));
    // Stops, like the speed bumps below, appear in the order of the caller's list; only trips are
    // sorted here.
    for (const auto* event : dayStops) {
      const std::string at = timeText(event->at);
      lines.push_back("- " + (event->kind == StopEvent::Kind::set
                                  ? L10n("%@: you set a stop until %@.", {at, timeText(event->stop.until)})
                                  : L10n("%@: you ended your stop.", {at})));
    }
  }

  if (!dayBumps.empty()) {
    lines.emplace_back();
    // Translator: journal heading: the Shortcuts and blocked sites that acted during a stop.
    lines.push_back("### " + L10n("Speed bumps"));
    for (const auto* event : dayBumps) lines.push_back("- " + bumpLine(*event, timeText(event->at), escaped(event->what)));
  }
  // The text has no final line break; `merge` adds the one before the end marker.
  return joined(lines, "\n");
}

std::string merge(std::string_view block, std::string_view existing) {
  // No break follows the end marker here, because a replaced section is followed by the page's own
  // text. Merging the same block again therefore gives an identical page, which the export doesn't
  // rewrite.
  const std::string wrapped = std::string(begin) + "\n" + std::string(block) + "\n" + std::string(end);
  if (const auto opening = existing.find(begin); opening != std::string_view::npos) {
    // The search starts behind the opening marker, so an end marker earlier in the page is not
    // taken for its partner.
    if (const auto closing = existing.find(end, opening + begin.size()); closing != std::string_view::npos) {
      return std::string(existing.substr(0, opening)) + wrapped + std::string(existing.substr(closing + end.size()));
    }
  }
  if (existing.empty()) return wrapped + "\n";
  // Either way one blank line results: "text\n" needs one more break, "text" needs two.
  const bool endsInBreak = existing.back() == '\n' || existing.back() == '\r';
  return std::string(existing) + (endsInBreak ? "\n" : "\n\n") + wrapped + "\n";
}

std::string fileName(Date day, const Calendar& calendar) {
  const auto parts = calendar.dayParts(day);
  if (!parts) throw std::invalid_argument("A journal page needs a day with a finite time.");
  // Three ints of at most 11 characters, two dashes, ".md" and the terminator come to 39, so the
  // name can't be cut off.
  char name[48];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d.md", parts->year, parts->month, parts->day);
  return name;
}

}  // namespace qx::Journal
