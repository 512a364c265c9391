#include "Trades/ReplaySummary.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "RuleBooks/ReplayResults.h"
#include "Theme/Display.h"

namespace qx::app::ReplaySummary {
namespace {

// Stands for the semibold amount while the sentence is put together, so the amount can be
// cut out again wherever a translation places it.
constexpr std::string_view kAmountMark = "\x01";

std::string withoutMark(std::string text) {
  std::erase(text, kAmountMark.front());
  return text;
}

// Prose spacing for the parts around the amount; the amounts already carry their joiners.
std::string spaced(std::string_view text) {
  std::string tidy = Display::prose(text);
  const std::string twice = std::string(Display::kWordJoiner) + std::string(Display::kWordJoiner);
  for (auto at = tidy.find(twice); at != std::string::npos; at = tidy.find(twice, at))
    tidy.erase(at, Display::kWordJoiner.size());
  return tidy;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Whether the text at `at` starts with a letter of any script.
bool letterAt(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto offset = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(bytes, offset, static_cast<std::int32_t>(text.size()), c);
  return c >= 0 && u_isalpha(c);
}

}  // namespace

RuleBook::RuleIDs replaying(const std::optional<TradeFocus>& focus, const RuleBook::RuleIDs& on) {
  if (focus && !focus->rules.empty()) return focus->rules;
  return on;
}

std::map<std::string, double> keeps(const std::vector<RoundTrip>& rows, const RuleBook& book,
                                    const std::optional<TradeFocus>& focus, const RuleBook::RuleIDs& on) {
  if (!focus || focus->rules.empty()) return book.kept(on);
  std::map<std::string, double> out;
  const auto results = ReplayResults::apply(book.replays(focus->rules), rows);
  for (const auto& row : rows)
    if (auto found = results.find(row.id()); found != results.end()) out[found->first] = found->second - row.realizedPnL();
  return out;
}

std::map<std::string, Replay::Change> changes(const RuleBook& book, const std::optional<TradeFocus>& focus,
                                              const RuleBook::RuleIDs& on) {
  return book.changes(replaying(focus, on));
}

std::map<std::string, double> keeps(const std::vector<RoundTrip>& rows, const RuleBook& book, Workspace& workspace,
                                    const RulesModel& rulesModel) {
  return keeps(rows, book, workspace.set.get(), rulesModel.rulesOn());
}

std::map<std::string, Replay::Change> changes(const RuleBook& book, Workspace& workspace,
                                              const RulesModel& rulesModel) {
  return changes(book, workspace.set.get(), rulesModel.rulesOn());
}

Sentence replaySentence(const TradeFocus& focus, const std::vector<RoundTrip>& rows, const std::vector<RoundTrip>& all,
                        const RuleBook& book, std::string_view locale) {
  const std::vector<Replay> replays = book.replays(focus.rules);
  std::vector<std::string> names;
  for (const auto& rule : book.rules)
    if (focus.rules.contains(rule.id())) names.push_back(withoutMark(rule.name));
  const std::string named = Fmt::conjunction(names, locale);
  const std::string amount = Display::usd(ReplayResults::delta(replays, rows), true, locale);
  const std::string allAmount = Display::usd(ReplayResults::delta(replays, all), true, locale);
  const auto n = static_cast<long long>(rows.size());
  const auto m = static_cast<long long>(all.size());

  const std::string mark(kAmountMark);
  std::string first;
  if (n == 1 && m == 1)
    // The replay of the focus's rules over the one listed trade: the rules' names, the amount
    first = L10n("Replay with %@: %@ on this trade.", {named, mark});
  else if (n == 1)
    // The same, for one listed trade out of several: the names, the amount, the amount over all, their number
    first = L10n("Replay with %@: %@ on this trade · %@ on all %lld.", {named, mark, allAmount, m});
  else if (n == m)
    // The replay over every trade of the set: the names, the amount, the number of trades
    first = L10n("Replay with %@: %@ on these %lld.", {named, mark, n});
  else
    // The replay over the listed trades and over all of the set: names, amount, number, amount over all, number of all
    first = L10n("Replay with %@: %@ on these %lld · %@ on all %lld.", {named, mark, n, allAmount, m});

  const bool upperBound = std::any_of(replays.begin(), replays.end(), [](const Replay& r) { return r.isUpperBound(); });
  const std::string second = upperBound ? L10n("This is an estimate; the actual result could be lower.")
                                        : L10n("This is an estimate.");
  const std::string both = L10n("%@ %@", {first, second});  // Two sentences, one after the other

  Sentence sentence;
  sentence.amount = amount;
  const auto at = both.find(kAmountMark);
  if (at == std::string::npos) {  // a translation without the amount
    sentence.before = spaced(both);
    sentence.amount.clear();
    return sentence;
  }
  sentence.before = spaced(both.substr(0, at));
  sentence.after = spaced(both.substr(at + kAmountMark.size()));
  // The amount stays on one line with the word after it, as prose spacing keeps every number.
  if (!amount.empty() && isDigit(amount.back())) {
    std::size_t spaces = 0;
    while (spaces < sentence.after.size() && (sentence.after[spaces] == ' ' || sentence.after[spaces] == '\t')) ++spaces;
    if (spaces > 0 && spaces < sentence.after.size() && letterAt(sentence.after, spaces))
      sentence.after.replace(0, spaces, Display::kNoBreakSpace);
  }
  return sentence;
}

}  // namespace qx::app::ReplaySummary
