// The command bar's matching and ranking of entries for the typed text, and the marks of the
// typed words in a title.
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <set>

#include "Foundation/UnicodeText.h"
#include "Workspace/CommandBar.h"

namespace qx::app {

namespace {

bool commandIsSwitch(const CommandBar::Item& item) { return item.id.starts_with("rule.set."); }

int commandRank(CommandBar::Heading heading) { return static_cast<int>(heading); }

/// One code point's full case folding ("ß" folds to "ss", "İ" to "i" and a combining dot).
icu::UnicodeString commandFolded(UChar32 point) {
  icu::UnicodeString one(point);
  one.foldCase(U_FOLD_CASE_DEFAULT);
  return one;
}

}  // namespace

std::vector<std::string> CommandBar::words(std::string_view text) {
  const std::string lower = lowercased(text);
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= lower.size()) {
    const std::size_t end = std::min(lower.find(' ', start), lower.size());
    if (end > start) out.push_back(lower.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<CommandBar::Item> CommandBar::matching(const std::vector<Item>& items, std::string_view text) {
  const auto typed = words(text);
  std::vector<std::pair<std::size_t, const Item*>> kept;
  if (typed.empty()) {
    // Browsing: the habits, the tokens and the state switches wait until something is typed.
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      if (item.group == Heading::habits || item.group == Heading::tokens || commandIsSwitch(item)) continue;
      kept.emplace_back(i, &item);
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
      if (a.second->group != b.second->group) return commandRank(a.second->group) < commandRank(b.second->group);
      return a.first < b.first;
    });
  } else {
    // 1. Every word somewhere in the title or the kind word.
    for (const Item& item : items) {
      if (item.group == Heading::recent) continue;
      const std::string haystack = lowercased(item.title + " " + item.kind);
      const bool all = std::ranges::all_of(typed, [&](const std::string& word) {
        return haystack.find(word) != std::string::npos;
      });
      if (all) kept.emplace_back(kept.size(), &item);
    }
    // 2.–4. The whole text, spaces and all, against the start of each title; the groups
    // that hold such a title lead.
    const std::string query = lowercased(text);
    std::vector<bool> prefix(kept.size());
    std::set<Heading> leading;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      prefix[i] = lowercased(kept[i].second->title).starts_with(query);
      if (prefix[i]) leading.insert(kept[i].second->group);
    }
    // 5. Lead groups first, then heading order, then title hits, then the list's order.
    std::sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
      const Heading ga = a.second->group;
      const Heading gb = b.second->group;
      const bool la = leading.contains(ga);
      const bool lb = leading.contains(gb);
      if (la != lb) return la;
      if (ga != gb) return commandRank(ga) < commandRank(gb);
      if (prefix[a.first] != prefix[b.first]) return static_cast<bool>(prefix[a.first]);
      return a.first < b.first;
    });
  }
  std::vector<Item> out;
  out.reserve(kept.size());
  for (const auto& [index, item] : kept) out.push_back(*item);
  return out;
}

std::vector<std::pair<int, int>> CommandBar::highlights(std::string_view title, std::string_view text) {
  // The title's own code units: a mark's offsets must never come from a case form of
  // another length (a lower-case "İ" is two code points, a folded "ß" two letters).
  const icu::UnicodeString original = icu::UnicodeString::fromUTF8(icu::StringPiece(title.data(), static_cast<int32_t>(title.size())));
  struct Point {
    int start;
    int end;
    icu::UnicodeString fold;
  };
  std::vector<Point> points;
  for (int32_t at = 0; at < original.length();) {
    const UChar32 c = original.char32At(at);
    const int32_t next = at + U16_LENGTH(c);
    points.push_back({at, next, commandFolded(c)});
    at = next;
  }
  std::set<std::pair<int, int>> marks;
  for (const std::string& word : words(text)) {
    icu::UnicodeString wanted = icu::UnicodeString::fromUTF8(word);
    wanted.foldCase(U_FOLD_CASE_DEFAULT);
    if (wanted.isEmpty()) continue;
    std::size_t from = 0;
    while (from < points.size()) {
      bool found = false;
      for (std::size_t start = from; start < points.size() && !found; ++start) {
        // Whole characters of the title whose folded forms spell the word exactly.
        icu::UnicodeString run;
        for (std::size_t end = start; end < points.size(); ++end) {
          run += points[end].fold;
          if (run.length() > wanted.length()) break;
          if (wanted.compare(0, run.length(), run) != 0) break;
          if (run.length() == wanted.length()) {
            marks.insert({points[start].start, points[end].end});
            from = end + 1;
            found = true;
            break;
          }
        }
      }
      if (!found) break;
    }
  }
  return {marks.begin(), marks.end()};
}

}  // namespace qx::app
