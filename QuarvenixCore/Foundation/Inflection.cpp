#include "Foundation/Inflection.h"

#include <cctype>
#include <string>
#include <utility>
#include <variant>

namespace qx::Inflection {

namespace {

bool endsWith(const std::string& word, std::string_view tail) { return word.size() > tail.size() && word.ends_with(tail); }

bool isVowel(char c) { return std::string_view("aeiou").find(static_cast<char>(std::tolower(static_cast<unsigned char>(c)))) != std::string_view::npos; }

std::string singular(std::string word) {
  if (endsWith(word, "ies")) return word.substr(0, word.size() - 3) + "y";
  for (std::string_view tail : {"sses", "ches", "shes", "xes", "zes"})
    if (endsWith(word, tail)) return word.substr(0, word.size() - 2);
  if (endsWith(word, "s") && !endsWith(word, "ss") && !endsWith(word, "us")) return word.substr(0, word.size() - 1);
  return word;
}

std::string plural(const std::string& word) {
  const std::string one = singular(word);
  if (endsWith(one, "y") && !isVowel(one[one.size() - 2])) return one.substr(0, one.size() - 1) + "ies";
  for (std::string_view tail : {"s", "x", "z", "ch", "sh"})
    if (endsWith(one, tail)) return one + "es";
  return one + "s";
}

// The noun that ends a marked phrase ("new trade" in "3 new trade") in the number's form;
// the words before it and anything around it stay as written.
std::string agreeNoun(std::string_view phrase, bool one) {
  std::size_t wordEnd = phrase.size();
  while (wordEnd > 0 && !std::isalpha(static_cast<unsigned char>(phrase[wordEnd - 1]))) --wordEnd;
  std::size_t wordStart = wordEnd;
  while (wordStart > 0 && std::isalpha(static_cast<unsigned char>(phrase[wordStart - 1]))) --wordStart;
  if (wordEnd == wordStart) return std::string(phrase);
  const std::string word(phrase.substr(wordStart, wordEnd - wordStart));
  return std::string(phrase.substr(0, wordStart)) + (one ? singular(word) : plural(word)) + std::string(phrase.substr(wordEnd));
}

// Words that agree with a count elsewhere in the text, written as they read for many, in
// the form for `one`: "are" reads "is", "them" "it", a plural noun its singular ("those
// positions", "that position") and any other word is a verb that takes an "s" ("fail",
// "fails"). Every word of the phrase agrees, so a phrase holds only words that do ("^[have]
// been", not "^[have been]").
std::string agreeWords(std::string_view phrase, bool one) {
  if (!one) return std::string(phrase);
  static constexpr std::pair<std::string_view, std::string_view> kIrregular[] = {
      {"are", "is"},         {"were", "was"},  {"have", "has"},      {"aren't", "isn't"},
      {"weren't", "wasn't"}, {"do", "does"},   {"don't", "doesn't"}, {"them", "it"},
      {"they", "it"},        {"their", "its"}, {"these", "this"},    {"those", "that"},
  };
  std::string agreed;
  std::size_t at = 0;
  while (at < phrase.size()) {
    std::size_t end = at;
    while (end < phrase.size() && (std::isalpha(static_cast<unsigned char>(phrase[end])) || phrase[end] == '\'')) ++end;
    if (end == at) {
      agreed.push_back(phrase[at++]);
      continue;
    }
    std::string word(phrase.substr(at, end - at));
    const bool capital = std::isupper(static_cast<unsigned char>(word[0]));
    word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
    std::string form;
    for (const auto& [many, single] : kIrregular)
      if (word == many) form = single;
    if (form.empty()) form = endsWith(word, "s") && !endsWith(word, "ss") ? singular(word) : plural(word);
    if (capital) form[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(form[0])));
    agreed += form;
    at = end;
  }
  return agreed;
}

// One marked phrase: the first number and the noun that ends the phrase agree (English
// count nouns).
std::string agree(const std::string& phrase) {
  std::size_t digit = 0;
  while (digit < phrase.size() && !std::isdigit(static_cast<unsigned char>(phrase[digit]))) ++digit;
  if (digit == phrase.size()) return phrase;
  std::size_t end = digit;
  while (end < phrase.size() && (std::isdigit(static_cast<unsigned char>(phrase[end])) || phrase[end] == ',' || phrase[end] == '.')) ++end;
  const bool one = phrase.substr(digit, end - digit) == "1";
  return phrase.substr(0, end) + agreeNoun(std::string_view(phrase).substr(end), one);
}

/// One "%[N$][.P][length]conversion" specifier of a format, read from just after its "%":
/// which value it takes, counted as l10n::format counts them.
struct FormatSpecifier {
  std::size_t end{};                   // just after the conversion
  std::optional<std::size_t> index{};  // the value it takes, when it takes one
};

FormatSpecifier readFormatSpecifier(std::string_view text, std::size_t at, std::size_t& nextArg) {
  std::size_t i = at;
  auto digits = [&] {
    const std::size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return text.substr(first, i - first);
  };
  std::optional<std::size_t> position;
  if (const auto number = digits(); !number.empty() && i < text.size() && text[i] == '$') {
    std::size_t value = 0;
    for (char c : number) value = value * 10 + static_cast<std::size_t>(c - '0');
    if (value > 0) position = value - 1;
    ++i;
  } else {
    i = at;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits();
  }
  while (i < text.size() && (text[i] == 'l' || text[i] == 'h' || text[i] == 'q' || text[i] == 'z')) ++i;
  if (i >= text.size()) return {i, std::nullopt};
  const char conversion = text[i++];
  if (std::string_view("@sdiuf").find(conversion) == std::string_view::npos) return {i, std::nullopt};
  const std::size_t index = position.value_or(nextArg);
  if (!position) ++nextArg;
  return {i, index};
}

}  // namespace

std::string inflected(std::string_view text) {
  static constexpr std::string_view kOpen = "^[";
  static constexpr std::string_view kClose = "](inflect: true)";
  std::string result;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(kOpen, at);
    const std::size_t close = open == std::string_view::npos ? open : text.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) break;
    result += text.substr(at, open - at);
    result += agree(std::string(text.substr(open + kOpen.size(), close - open - kOpen.size())));
    at = close + kClose.size();
  }
  if (at < text.size()) result += text.substr(at);
  return result;
}

std::string inflected(std::string_view key, std::initializer_list<L10nArg> args) {
  static constexpr std::string_view kOpen = "^[";
  static constexpr std::string_view kClose = "](inflect: true)";
  static constexpr std::string_view kAgree = "](agreeWithArgument: ";
  // Whether the value at `index` is a count of one.
  auto countIsOne = [&](std::size_t index) {
    if (index >= args.size()) return false;
    const auto* count = std::get_if<long long>(&(args.begin() + index)->value());
    return count != nullptr && *count == 1;
  };
  // The translated format with its specifiers still unfilled.
  const std::string pattern = L10n(key);
  const std::string_view text = pattern;
  std::string resolved;
  std::size_t nextArg = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%') {
      if (i + 1 < text.size() && text[i + 1] == '%') {
        resolved.append("%%");
        i += 2;
        continue;
      }
      const FormatSpecifier spec = readFormatSpecifier(text, i + 1, nextArg);
      resolved.append(text.substr(i, spec.end - i));
      i = spec.end;
      continue;
    }
    if (text.substr(i, kOpen.size()) != kOpen) {
      resolved.push_back(text[i++]);
      continue;
    }
    const std::size_t close = text.find(kClose, i + kOpen.size());
    const std::size_t inner = i + kOpen.size();
    // "^[are](agreeWithArgument: 1)": the words agree with the first value's count.
    if (const std::size_t agree = text.find(kAgree, inner);
        agree != std::string_view::npos && agree < close &&
        text.substr(inner, agree - inner).find_first_of("%[]") == std::string_view::npos) {
      std::size_t digits = agree + kAgree.size();
      std::size_t argument = 0;
      while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        argument = argument * 10 + static_cast<std::size_t>(text[digits++] - '0');
      if (argument > 0 && digits < text.size() && text[digits] == ')') {
        resolved.append(agreeWords(text.substr(inner, agree - inner), countIsOne(argument - 1)));
        i = digits + 1;
        continue;
      }
    }
    if (close == std::string_view::npos || inner >= text.size() || text[inner] != '%') {
      resolved.push_back(text[i++]);
      continue;
    }
    // "%lld noun": the specifier stays for the count, the noun takes the count's form.
    std::size_t specArg = nextArg;
    const FormatSpecifier spec = readFormatSpecifier(text, inner + 1, specArg);
    if (spec.end > close) {
      resolved.push_back(text[i++]);
      continue;
    }
    nextArg = specArg;
    const bool one = spec.index && countIsOne(*spec.index);
    resolved.append(text.substr(inner, spec.end - inner)).append(agreeNoun(text.substr(spec.end, close - spec.end), one));
    i = close + kClose.size();
  }
  return l10n::format(resolved, args);
}

}  // namespace qx::Inflection
