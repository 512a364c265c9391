// What every shown text of the core and the application keeps to, read from the sources.
//
// The texts are the first arguments of L10n and of the inflection calls in the core and the
// application, so these suites read them from the sources (QX_SOURCE_DIR).
// - Counted texts agree in number: a text that takes a count reads "1 trade" and "2 trades",
//   never "1 trades" or "2 trade", and a verb that follows the counted noun agrees too ("1
//   position is", "2 positions are"). Each text that takes a count is filled with 1 and then
//   with 2, resolved the way its call resolves it, and the noun after each count is read. The
//   nouns the rule knows are the count nouns the texts use.
// - Texts name the places of this desktop: the tray, the file manager, the keyring, never
//   a Mac's menu bar, Finder, Dock or Keychain.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

/// One text as a call passes it: where it stands, the key, and whether the call resolves
/// inflection markup (Inflection::inflected, Display::inflected) or only fills values (L10n).
struct TextKey {
  std::string place;  // "Habits/ExitChecks.cpp:124"
  std::string key;
  bool inflects{};
};

// --- Reading the keys out of a source file ---------------------------------------------------

/// The source with its comments blanked out (string and character literals kept), so keys
/// quoted in a comment are not taken for texts.
std::string withoutComments(const std::string& source) {
  std::string code = source;
  std::size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    if (c == '"' || c == '\'') {
      for (++i; i < code.size() && code[i] != c; ++i)
        if (code[i] == '\\') ++i;
      ++i;
    } else if (code.compare(i, 2, "//") == 0) {
      while (i < code.size() && code[i] != '\n') code[i++] = ' ';
    } else if (code.compare(i, 2, "/*") == 0) {
      const std::size_t end = code.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? code.size() : end + 2;
      for (; i < stop; ++i)
        if (code[i] != '\n') code[i] = ' ';
    } else {
      ++i;
    }
  }
  return code;
}

void appendUtf8(std::string& out, unsigned long point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

/// The string literals that start at `at` (after blanks), joined as the compiler joins
/// adjacent literals, with their escapes read; none when no literal starts there.
std::optional<std::string> literalsAt(const std::string& code, std::size_t at) {
  std::optional<std::string> text;
  while (true) {
    while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at]))) ++at;
    if (at >= code.size() || code[at] != '"') return text;
    if (!text) text.emplace();
    for (++at; at < code.size() && code[at] != '"'; ++at) {
      if (code[at] != '\\') {
        *text += code[at];
        continue;
      }
      const char escape = code[++at];
      if (escape == 'u' || escape == 'U') {
        const int digits = escape == 'u' ? 4 : 8;
        appendUtf8(*text, std::stoul(code.substr(at + 1, digits), nullptr, 16));
        at += digits;
      } else if (escape == 'n') {
        *text += '\n';
      } else if (escape == 't') {
        *text += '\t';
      } else {
        *text += escape;  // \" \\ \'
      }
    }
    ++at;
  }
}

/// The conversion of each value a key takes, by the value's place ("%2$lld" takes the
/// second value): 'd', 'i' or 'u' for a whole number, '@' or 's' for a text, 'f' for a number.
std::array<std::optional<char>, 10> conversionsOf(std::string_view key) {
  std::array<std::optional<char>, 10> kinds{};
  std::size_t next = 0;
  for (std::size_t i = 0; i + 1 < key.size(); ++i) {
    if (key[i] != '%') continue;
    std::size_t j = i + 1;
    if (key[j] == '%') {
      i = j;
      continue;
    }
    std::size_t position = next;
    std::size_t digitsEnd = j;
    while (digitsEnd < key.size() && std::isdigit(static_cast<unsigned char>(key[digitsEnd]))) ++digitsEnd;
    if (digitsEnd < key.size() && key[digitsEnd] == '$' && digitsEnd > j) {
      position = std::stoul(std::string(key.substr(j, digitsEnd - j))) - 1;
      j = digitsEnd + 1;
    } else {
      ++next;
    }
    if (j < key.size() && key[j] == '.') ++j;
    while (j < key.size() && (std::isdigit(static_cast<unsigned char>(key[j])) || key[j] == 'l' || key[j] == 'h' ||
                              key[j] == 'z'))
      ++j;
    if (j < key.size() && position < kinds.size()) kinds[position] = key[j];
    i = j;
  }
  return kinds;
}

bool isWholeNumber(const std::optional<char>& conversion) {
  return conversion && std::string_view("diu").find(*conversion) != std::string_view::npos;
}

/// Whether a count goes into `key`: a whole-number specifier ("%lld", "%d", "%2$lld").
bool takesCount(std::string_view key) {
  const auto kinds = conversionsOf(key);
  return std::any_of(kinds.begin(), kinds.end(), isWholeNumber);
}

/// Every key of `source` passed as the first argument of a text call.
std::vector<TextKey> textKeysIn(const std::string& source, const std::string& name) {
  const std::string code = withoutComments(source);
  std::vector<TextKey> texts;
  for (const auto& [call, inflects] : {std::pair<std::string_view, bool>{"L10n(", false}, {"inflected(", true}}) {
    for (std::size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_')) continue;
      const auto key = literalsAt(code, at + call.size());
      if (!key) continue;
      const auto line = 1 + std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n');
      texts.push_back({name + ":" + std::to_string(line), *key, inflects});
    }
  }
  return texts;
}

// --- Filling a key -----------------------------------------------------------------------------

/// The key filled as its call fills it, with `count` for every whole number, "X" for every
/// text and 1.5 for every other number ("%@ trades" reads "X trades"; a count of a noun the
/// value brings is that value's concern).
std::string filled(const TextKey& text, long long count) {
  std::vector<L10nArg> args;
  for (const auto& kind : conversionsOf(text.key)) {
    if (isWholeNumber(kind)) args.emplace_back(count);
    else if (kind == 'f') args.emplace_back(1.5);
    else args.emplace_back("X");
  }
  const auto list = {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8], args[9]};
  return text.inflects ? Inflection::inflected(text.key, list) : L10n(text.key, list);
}

// --- The agreement rule --------------------------------------------------------------------------

/// The count nouns the texts use, plural to singular.
const std::map<std::string, std::string>& countNouns() {
  static const std::map<std::string, std::string> nouns = [] {
    std::map<std::string, std::string> table;
    for (const char* one :
         {"buy",    "check",    "day",      "decision", "deposit", "factor", "fill",     "habit", "loser",
          "moment", "order",    "part",     "position", "report",  "rule",   "resample", "row",   "sample",
          "sell",   "session",  "shuffle",  "step",     "swap",    "time",   "token",    "trade", "transaction",
          "wallet", "week",     "win",      "winner",   "minute",  "hour",   "month",    "year",  "page"})
      table.emplace(std::string(one) + "s", one);
    table.emplace("losses", "loss");
    table.emplace("entries", "entry");
    table.emplace("tries", "try");
    return table;
  }();
  return nouns;
}

/// Verbs that agree with the noun before them, plural to singular.
const std::map<std::string, std::string>& agreeingVerbs() {
  static const std::map<std::string, std::string> verbs = {
      {"are", "is"}, {"were", "was"}, {"have", "has"}, {"aren't", "isn't"}, {"weren't", "wasn't"}, {"don't", "doesn't"}};
  return verbs;
}

/// Words that end the phrase a count opens: "1 or more trades", "1 of 2 trades".
bool endsCountedPhrase(const std::string& word) {
  for (const char* stop : {"of", "or", "and", "to", "in", "at", "from", "for", "than", "with", "on"})
    if (word == stop) return true;
  return false;
}

std::string lower(std::string word) {
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

bool isWordCharacter(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '\'' || c == '-'; }

/// The phrases of `text` where a count of `count` and what follows it disagree in number:
/// "1 open positions", "2 trade", "1 position are". A count is the number standing alone
/// (not part of an amount, a percentage or a longer number); its noun is the first count
/// noun among the next three words, before any word that ends the phrase.
std::vector<std::string> disagreements(const std::string& text, long long count) {
  const std::string number = std::to_string(count);
  std::vector<std::string> found;
  for (std::size_t at = text.find(number); at != std::string::npos; at = text.find(number, at + 1)) {
    const std::size_t after = at + number.size();
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) ||
                   std::string_view("$+-.,").find(text[at - 1]) != std::string_view::npos))
      continue;
    if (after >= text.size() || text[after] != ' ') continue;
    std::size_t i = after;
    std::vector<std::string> words;
    while (words.size() < 5 && i < text.size() && text[i] == ' ') {
      std::size_t end = i + 1;
      while (end < text.size() && isWordCharacter(text[end])) ++end;
      if (end == i + 1) break;
      words.push_back(text.substr(i + 1, end - i - 1));
      i = end;
    }
    for (std::size_t w = 0; w < words.size() && w < 3; ++w) {
      const std::string word = lower(words[w]);
      if (endsCountedPhrase(word)) break;
      const auto& nouns = countNouns();
      const bool plural = nouns.contains(word);
      bool singular = false;
      for (const auto& [many, one] : nouns) singular = singular || one == word;
      if (!plural && !singular) continue;
      std::string phrase = number;
      for (std::size_t k = 0; k <= w; ++k) phrase += " " + words[k];
      if (plural == (count == 1)) {
        found.push_back(phrase);
      } else if (w + 1 < words.size()) {
        const std::string verb = lower(words[w + 1]);
        bool verbPlural = agreeingVerbs().contains(verb);
        bool verbSingular = false;
        for (const auto& [many, one] : agreeingVerbs()) verbSingular = verbSingular || one == verb;
        if ((verbPlural && count == 1) || (verbSingular && count != 1)) found.push_back(phrase + " " + words[w + 1]);
      }
      break;
    }
  }
  return found;
}

/// What is wrong with each text that takes a count, filled with 1 and with 2: phrases that
/// disagree, and inflection markup left in the shown text.
std::vector<std::string> countFaults(const std::vector<TextKey>& texts) {
  std::vector<std::string> faults;
  for (const auto& text : texts) {
    if (!takesCount(text.key)) continue;
    for (long long count : {1LL, 2LL}) {
      const std::string shown = filled(text, count);
      for (const auto& phrase : disagreements(shown, count))
        faults.push_back(text.place + ": \"" + phrase + "\" in \"" + shown + "\"");
      if (shown.find("](inflect: true)") != std::string::npos || shown.find("](agreeWithArgument:") != std::string::npos)
        faults.push_back(text.place + ": markup shows in \"" + shown + "\"");
    }
  }
  return faults;
}

/// Each text that names a place of a Mac where this desktop has its own ("menu bar" for the
/// tray, "Finder" for the file manager, "Keychain" for the keyring, a Mac key for its Linux key).
std::vector<std::string> macPlaceFaults(const std::vector<TextKey>& texts) {
  static constexpr std::string_view kAnyCase[] = {"menu bar", "menu-bar", "macos"};
  static constexpr std::string_view kAsWritten[] = {"Finder", "Dock",    "System Settings", "System Preferences",
                                                    "Keychain", "Touch ID", "Command-",       "Option-", "\u2318"};
  std::vector<std::string> faults;
  for (const auto& text : texts) {
    const std::string folded = lower(text.key);
    for (const auto place : kAnyCase)
      if (folded.find(place) != std::string::npos) faults.push_back(text.place + ": \"" + text.key + "\"");
    for (const auto place : kAsWritten) {
      const std::size_t at = text.key.find(place);
      if (at == std::string::npos) continue;
      const std::size_t after = at + place.size();
      const bool wordEnds = std::isalpha(static_cast<unsigned char>(place.back()));
      if (wordEnds && after < text.key.size() && std::isalpha(static_cast<unsigned char>(text.key[after]))) continue;
      faults.push_back(text.place + ": \"" + text.key + "\"");
    }
  }
  return faults;
}

std::string listed(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const auto& line : lines) out << "\n  " << line;
  return out.str();
}

class TextKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    l10n::install(std::make_shared<const L10nCatalog>());
    const char* source = std::getenv("QX_SOURCE_DIR");
    if (source == nullptr) return;
    for (const char* folder : {"QuarvenixCore", "Apps/Quarvenix"}) {
      const fs::path root = fs::path(source) / folder;
      if (!fs::is_directory(root)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        std::ifstream in(entry.path());
        std::stringstream content;
        content << in.rdbuf();
        const auto name = fs::relative(entry.path(), fs::path(source)).generic_string();
        for (auto& text : textKeysIn(content.str(), name)) texts_.push_back(std::move(text));
      }
    }
  }
  static void TearDownTestSuite() { l10n::install(nullptr); }
  void SetUp() override {
    ASSERT_NE(std::getenv("QX_SOURCE_DIR"), nullptr) << "QX_SOURCE_DIR is not set";
    ASSERT_GT(texts_.size(), 1000u) << "the texts were not found under QX_SOURCE_DIR";
  }
  static inline std::vector<TextKey> texts_;
};

TEST_F(TextKeys, CountedTextsAgreeInNumberWithOneAndWithTwo) {
  const auto faults = countFaults(texts_);
  EXPECT_TRUE(faults.empty()) << faults.size()
                              << " counted texts do not agree in number (write the count and its noun "
                                 "\"^[%lld noun](inflect: true)\" and pass the text to Inflection::inflected):"
                              << listed(faults);
}

TEST_F(TextKeys, TextsNameThePlacesOfThisDesktop) {
  const auto faults = macPlaceFaults(texts_);
  EXPECT_TRUE(faults.empty()) << "texts that name a Mac's place (the tray, the file manager, the keyring and the "
                                 "system settings stand in for them here):"
                              << listed(faults);
}

// The reading and the rule on made sources, so a check that can never fail would show here.
TEST(TextKeysCheck, FindsTheKeysOfEveryTextCall) {
  const std::string source = R"cpp(
    // L10n("%lld commented trades") is no text.
    auto a = L10n("%lld open positions are down more than 50%", {n});
    auto b = L10n(
        "You opened %lld trades within %@ of a loss. "
        "Limit: \u201c%lld\u201d.",
        {n, window, m});
    auto c = Display::inflected("^[%lld row](inflect: true) selected", {n});
    auto d = L10n("No count here: %@", {name});
    auto e = MyL10n("%lld other calls", {n});
  )cpp";
  const auto texts = textKeysIn(source, "F.cpp");
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].place, "F.cpp:3");
  EXPECT_EQ(texts[0].key, "%lld open positions are down more than 50%");
  EXPECT_FALSE(texts[0].inflects);
  EXPECT_EQ(texts[1].key, "You opened %lld trades within %@ of a loss. Limit: \u201c%lld\u201d.");
  EXPECT_EQ(texts[2].key, "No count here: %@");
  EXPECT_EQ(texts[3].place, "F.cpp:8");
  EXPECT_TRUE(texts[3].inflects);
}

TEST(TextKeysCheck, FlagsWhatDisagreesAndPassesWhatAgrees) {
  l10n::install(std::make_shared<const L10nCatalog>());
  struct Row {
    TextKey text;
    std::size_t faults;
  };
  const std::vector<Row> rows = {
      // The texts this suite was written for: each fails with 1.
      {{"a", "You keep buying after %lld buys of the same token fail to go through", false}, 1},
      {{"b", "%lld open positions are down more than 50%", false}, 1},
      {{"c", "%lld trades across your entire history.", false}, 1},
      // Singular written in: fails with 2.
      {{"d", "%lld trade", false}, 1},
      // The noun agrees, the verb after it does not.
      {{"e", "^[%lld open position](inflect: true) are down", true}, 1},
      // Markup under a call that does not resolve it shows as written.
      {{"f", "^[%lld row](inflect: true) selected", false}, 3},
      // Agreeing texts, and counts whose phrase ends before a noun.
      {{"g", "^[%lld open position](inflect: true) ^[are](agreeWithArgument: 1) down", true}, 0},
      {{"h", "%lld of ^[%lld trade](inflect: true)", true}, 0},
      {{"i", "Stop after %lld or more losses on a token, %lld% kept, +$%lld trades", false}, 0},
      {{"j", "Page %lld of %lld", false}, 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(countFaults({row.text}).size(), row.faults) << row.text.key << listed(countFaults({row.text}));
  l10n::install(nullptr);
}

TEST(TextKeysCheck, FlagsMacPlaces) {
  const std::vector<TextKey> texts = {
      {"a", "%@ \u00b7 in your menu bar", false},     {"b", "In the replay and the Menu Bar", false},
      {"c", "Reveal in Finder", false},               {"d", "Saved in your Keychain", false},
      {"e", "Press Command-Z to undo", false},        {"f", "In the replay and the tray", false},
      {"g", "Open the file manager or the Docker", false}, {"h", "Off in system settings", false},
  };
  std::vector<std::string> flagged;
  for (const auto& fault : macPlaceFaults(texts)) flagged.push_back(fault.substr(0, 1));
  EXPECT_EQ(flagged, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(Inflection, MarkedWordsAgreeWithTheCountOfTheirValue) {
  l10n::install(std::make_shared<const L10nCatalog>());
  struct Row {
    std::string shown;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {Inflection::inflected("^[%lld open position](inflect: true) ^[are](agreeWithArgument: 1) down", {1}),
       "1 open position is down"},
      {Inflection::inflected("^[%lld open position](inflect: true) ^[are](agreeWithArgument: 1) down", {3}),
       "3 open positions are down"},
      {Inflection::inflected("after ^[%lld buy](inflect: true) of a token ^[fail](agreeWithArgument: 1)", {1}),
       "after 1 buy of a token fails"},
      {Inflection::inflected("^[%lld sell](inflect: true) ^[have](agreeWithArgument: 1) been, so ^[they aren't](agreeWithArgument: 1) counted", {1}),
       "1 sell has been, so it isn't counted"},
      {Inflection::inflected("%@: ^[%lld order](inflect: true). ^[Those positions are](agreeWithArgument: 2) open.", {"Base", 1}),
       "Base: 1 order. That position is open."},
      {Inflection::inflected("%@: ^[%lld order](inflect: true). ^[Those positions are](agreeWithArgument: 2) open.", {"Base", 2}),
       "Base: 2 orders. Those positions are open."},
      // The value must be a whole number of one; text and missing values read as many.
      {Inflection::inflected("^[are](agreeWithArgument: 1) ^[are](agreeWithArgument: 3)", {"1"}), "are are"},
      // An inserted value is never read as markup.
      {Inflection::inflected("%@ ^[were](agreeWithArgument: 2)", {"^[are](agreeWithArgument: 2)", 1}),
       "^[are](agreeWithArgument: 2) was"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.shown, row.expected);
  l10n::install(nullptr);
}

}  // namespace
}  // namespace qx
