#include "Foundation/Redaction.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace qx::Redact {
namespace {

struct Rule {
  std::unique_ptr<icu::RegexPattern> pattern;
  icu::UnicodeString replacement;
};

/// The ordered rules; each runs on the output of the one before.
const std::vector<Rule>& rules() {
  static const std::vector<Rule> table = [] {
    // (pattern, ICU replacement template: "$1" is the first group, "\$" a dollar sign)
    static const char* const kRules[][2] = {
        // Web addresses keep scheme and host. Web-socket addresses carry node keys the same
        // way, so they are cut alike.
        {R"(((?:https?|wss?)://[A-Za-z0-9.-]+)[^\s"'<>]*)", "$1/…"},
        {R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "[email]"},
        {R"(\b[A-Za-z0-9-]+\.(eth|sol)\b)", "[name]"},
        {R"(0x[0-9a-fA-F]{6,})", "0x…"},
        {R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)", "[id]"},
        {R"(\b[1-9A-HJ-NP-Za-km-z]{32,}\b)", "[address]"},
        {R"(\b[A-Za-z0-9_-]{32,}\b)", "[key]"},
        {R"([-+−]?\$\s?[0-9][0-9,]*(\.[0-9]+)?\s?[kKmMbB]?)", R"(\$…)"},
        {R"(\b[0-9][0-9,]*\.[0-9]+\b)", "…"},
    };
    std::vector<Rule> out;
    for (const auto& [pattern, replacement] : kRules) {
      UErrorCode status = U_ZERO_ERROR;
      UParseError parseError;
      std::unique_ptr<icu::RegexPattern> compiled(
          icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
      if (U_FAILURE(status) || !compiled) std::abort();  // a fault of this table, found by any test
      out.push_back({std::move(compiled), icu::UnicodeString::fromUTF8(replacement)});
    }
    return out;
  }();
  return table;
}

struct Secrets {
  std::mutex mutex;
  // Longest first, so a secret that contains another is replaced whole.
  std::set<std::string, bool (*)(const std::string&, const std::string&)> values{
      [](const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; }};
};

Secrets& secrets() {
  static Secrets s;
  return s;
}

void replaceSecrets(std::string& text) {
  auto& s = secrets();
  std::lock_guard lock(s.mutex);
  for (const auto& secret : s.values) {
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 5)) {
      text.replace(at, secret.size(), "[key]");
    }
  }
}

}  // namespace

void addSecret(std::string_view secret) {
  if (secret.size() < 8) return;
  auto& s = secrets();
  std::lock_guard lock(s.mutex);
  s.values.emplace(secret);
}

std::string text(std::string_view input) {
  std::string known(input);
  replaceSecrets(known);
  icu::UnicodeString current = icu::UnicodeString::fromUTF8(known);
  for (const Rule& rule : rules()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(rule.pattern->matcher(current, status));
    icu::UnicodeString replaced;
    if (U_SUCCESS(status)) replaced = matcher->replaceAll(rule.replacement, status);
    // A text that could not be cleaned is not passed on at all.
    if (U_FAILURE(status)) return "[not shown]";
    current = replaced;
  }
  std::string out;
  current.toUTF8String(out);
  return out;
}

}  // namespace qx::Redact
