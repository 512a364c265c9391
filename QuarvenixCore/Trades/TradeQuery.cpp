/*
 * Runs a trade query over a list of trips and totals what it finds. The narrowing happens in pick,
 * which works on pointers into the caller's list; run copies those picks into trips of its own,
 * and loosenings calls pick again on copies of the query with one part dropped. The free functions
 * below sum realised results, as they are or as the chosen rules would change them, and ruleShares
 * splits that change by rule. The hash at the end covers the fields that equality compares.
 */
#include "Trades/TradeQuery.h"

#include <algorithm>
#include <memory>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Foundation/Fmt.h"

namespace qx {
namespace {

/// The text without space separators and tabs at either end; line breaks stay.
icu::UnicodeString queryTrimmed(const icu::UnicodeString& text) {
  auto blank = [](UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; };
  int32_t start = 0;
  int32_t end = text.length();
  while (start < end && blank(text.char32At(start))) start = text.moveIndex32(start, 1);
  // Steps back by whole code points, so a surrogate pair is never cut. For text that is all
  // blanks, start has already reached end and the result is empty.
  while (end > start) {
    const int32_t before = text.moveIndex32(end, -1);
    if (!blank(text.char32At(before))) break;
    end = before;
  }
  return icu::UnicodeString(text, start, end - start);
}

/// The form a symbol is searched in: lower case in the user's locale, canonically composed,
/// so letter case does not count and accents do.
icu::UnicodeString querySearchForm(icu::UnicodeString text, const icu::Locale& locale) {
  // Composition comes after lower-casing, so the form returned is composed even where changing
  // case altered the sequence. If ICU reports a failure, the lower-cased text is used uncomposed.
  text.toLower(locale);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* composed = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString out = composed->normalize(text, status);
  return U_FAILURE(status) ? text : out;
}

icu::UnicodeString queryUnicode(const std::string& text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Trims as pick does, so text of blanks alone counts as no text in both places.
bool queryTextIsEmpty(const std::string& text) { return queryTrimmed(queryUnicode(text)).isEmpty(); }

}  // namespace

TradeQuery::Picks TradeQuery::pick(const std::vector<RoundTrip>& trips, const RuleBook& book, const NoteLookup& note,
                                   Date now, const Calendar& calendar, int weekStart) const {
  Picks result;
  result.set.reserve(trips.size());
  for (const auto& trip : trips)
    if (!set || set->trips.contains(trip.id())) result.set.push_back(&trip);

  const icu::Locale locale(Fmt::currentLocale().c_str());
  const icu::UnicodeString wanted = querySearchForm(queryTrimmed(queryUnicode(text)), locale);
  const auto groups = TradeFilter::groups(filters);
  if (wanted.isEmpty() && groups.empty()) {
    result.matching = result.set;
  } else {
    for (const RoundTrip* trip : result.set) {
      // A match anywhere in the symbol counts: typed " bc" becomes "bc" and finds "ABCD".
      if (!wanted.isEmpty() && querySearchForm(queryUnicode(trip->symbol), locale).indexOf(wanted) < 0) continue;
      // Calling an empty std::function would throw, so without a lookup the filters see an empty
      // note.
      if (!groups.empty() && !TradeFilter::pass(*trip, groups, book, note ? note(trip->id()) : TripNote{})) continue;
      result.matching.push_back(trip);
    }
  }

  // Without a span, before and windows stay unset, and open trips remain in the rows.
  if (!span) {
    result.rows = result.matching;
    return result;
  }
  const PeriodWindows windows = span->windows(now, calendar, weekStart);
  std::vector<const RoundTrip*> before;
  for (const RoundTrip* trip : result.matching) {
    if (!trip->closedAt) continue;
    // The upper bound is excluded, so a trip closed exactly where the two windows meet counts as
    // current. With the last 7 days, one closed 10 days ago goes to before, and one closed 20 days
    // ago stays in matching only.
    if (windows.current.contains(*trip->closedAt)) result.rows.push_back(trip);
    else if (windows.previous.contains(*trip->closedAt)) before.push_back(trip);
  }
  // Set even when the list is empty, which tells a span with no earlier trips from no span at all.
  result.before = std::move(before);
  result.windows = windows;
  return result;
}

TradeQuery::Result TradeQuery::run(const std::vector<RoundTrip>& trips, const RuleBook& book, const NoteLookup& note,
                                   Date now, const Calendar& calendar, int weekStart) const {
  const auto copied = [](const std::vector<const RoundTrip*>& picked) {
    std::vector<RoundTrip> out;
    out.reserve(picked.size());
    for (const RoundTrip* trip : picked) out.push_back(*trip);
    return out;
  };
  const Picks picked = pick(trips, book, note, now, calendar, weekStart);
  Result result;
  result.set = copied(picked.set);
  result.matching = copied(picked.matching);
  result.rows = copied(picked.rows);
  if (picked.before) result.before = copied(*picked.before);
  result.windows = picked.windows;
  return result;
}

std::vector<TradeQuery::Loosening> TradeQuery::loosenings(const std::vector<RoundTrip>& trips, const RuleBook& book,
                                                          const NoteLookup& note, Date now, const Calendar& calendar,
                                                          int weekStart) const {
  // The order candidates are added here settles ties, as the sort below is stable.
  std::vector<std::pair<TradeQuery, Loosening>> candidates;
  for (const auto& filter : filters) {
    TradeQuery without = *this;
    std::erase(without.filters, filter);
    candidates.push_back({std::move(without), Loosening{Loosening::Part::filter, filter, 0}});
  }
  if (!queryTextIsEmpty(text)) {
    TradeQuery without = *this;
    without.text.clear();
    candidates.push_back({std::move(without), Loosening{Loosening::Part::text, std::nullopt, 0}});
  }
  if (span) {
    TradeQuery without = *this;
    without.span.reset();
    candidates.push_back({std::move(without), Loosening{Loosening::Part::span, std::nullopt, 0}});
  }
  if (set) {
    TradeQuery without = *this;
    without.set.reset();
    candidates.push_back({std::move(without), Loosening{Loosening::Part::set, std::nullopt, 0}});
  }

  std::vector<Loosening> out;
  for (auto& [query, loosening] : candidates) {
    // Each candidate costs a full pass over the trips.
    loosening.rows = static_cast<std::int64_t>(query.pick(trips, book, note, now, calendar, weekStart).rows.size());
    if (loosening.rows > 0) out.push_back(std::move(loosening));
  }
  std::stable_sort(out.begin(), out.end(), [](const Loosening& a, const Loosening& b) { return a.rows > b.rows; });
  return out;
}

double listedResult(const std::vector<RoundTrip>& trips) {
  double total = 0;
  for (const RoundTrip& trip : trips) total += trip.realizedPnL();
  return total;
}

double listedResult(const std::vector<const RoundTrip*>& trips) {
  double total = 0;
  for (const RoundTrip* trip : trips) total += trip->realizedPnL();
  return total;
}

double resultWithRules(const RuleBook& book, const std::vector<RoundTrip>& trips, const RuleBook::RuleIDs& on) {
  const auto results = book.withRules(on);
  double total = 0;
  for (const auto& trip : trips) {
    auto found = results.find(trip.id());
    // The value found replaces the trip's own result; it is not a difference to add to it.
    total += found != results.end() ? found->second : trip.realizedPnL();
  }
  return total;
}

RuleShares ruleShares(const RuleBook& book, const std::vector<RoundTrip>& trips, const RuleBook::RuleIDs& on) {
  double actual = 0;
  std::set<std::string> ids;
  for (const auto& trip : trips) {
    actual += trip.realizedPnL();
    ids.insert(trip.id());
  }
  // The gain of all chosen rules over what really happened; the shares below are measured from the
  // same actual total.
  const double together = resultWithRules(book, trips, on) - actual;

  RuleShares out;
  double aloneSum = 0;
  for (const auto& rule : book.replayed(on)) {
    const auto& effects = rule.insight.replay->effects;
    const bool touches =
        std::any_of(effects.begin(), effects.end(), [&](const auto& effect) { return ids.contains(effect.first); });
    // A rule left out here also adds nothing to aloneSum, but it stays in the set that together is
    // worked out from.
    if (!touches) continue;
    RuleBook::RuleIDs others = on;
    others.erase(rule.id());
    // Say the trips made 100, with rules A and B 150, with A only 130 and with B only 140. Then
    // together is 50; A adds 50 - 40 = 10 and alone gives 30, B adds 50 - 30 = 20 and alone gives
    // 40. B is listed first, and the overlap is 50 - 70 = -20.
    RuleShare share{rule.id(), together - (resultWithRules(book, trips, others) - actual),
                    resultWithRules(book, trips, {rule.id()}) - actual};
    aloneSum += share.alone;
    out.shares.push_back(std::move(share));
  }
  std::stable_sort(out.shares.begin(), out.shares.end(), [](const RuleShare& a, const RuleShare& b) {
    // Equal gains fall back to the rule id, so the order does not hang on how the rules were
    // replayed.
    if (a.adds != b.adds) return a.adds > b.adds;
    return a.rule < b.rule;
  });
  out.overlap = together - aloneSum;
  return out;
}

}  // namespace qx

std::size_t std::hash<qx::TradeQuery>::operator()(const qx::TradeQuery& query) const noexcept {
  std::size_t h = query.filters.size();
  auto mix = [&](std::size_t part) { h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  // The mix depends on order, which agrees with equality: the same filters in another order make a
  // different query.
  for (const auto& filter : query.filters) mix(std::hash<qx::TradeFilter>{}(filter));
  mix(std::hash<std::string>{}(query.text));
  // Whether a span is present is mixed in before its value, so a missing part still leaves its
  // mark on the hash; the focus set is treated alike.
  mix(query.span ? 1 : 0);
  if (query.span) mix(std::hash<qx::TradeSpan>{}(*query.span));
  mix(query.set ? 1 : 0);
  if (query.set) mix(std::hash<qx::TradeFocus>{}(*query.set));
  return h;
}
