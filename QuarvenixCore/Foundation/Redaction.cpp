#include "Foundation/Redaction.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace qx::Redact {
namespace {

struct Rule {
  std::unique_ptr<icu::RegexPattern> pattern;
  icu::UnicodeString replacement;
  /// Decides, from the match, whether it is replaced; every match is when null.
  bool (*accept)(const icu::RegexMatcher&) = nullptr;
};

bool namesAKey(const icu::RegexMatcher& match) {
  UErrorCode status = U_ZERO_ERROR;
  std::string name;
  match.group(2, status).toUTF8String(name);
  return U_SUCCESS(status) && isKeyName(name);
}

/// The ordered rules; each runs on the output of the one before.
///
/// ICU's matcher backtracks: a pattern that can start anywhere inside a long run of the
/// characters it takes, and then fails at the run's end, costs the square of the run. The
/// e-mail, name and number rules therefore start only where such a run begins or where the
/// previous match ended (`\G`): whether they match does not depend on where in the run they
/// start, only their first possible start counts, and the prefix group skips to that start
/// at the word boundary the rule asks for. Possessive quantifiers keep every run from being
/// walked twice.
///
/// A redacted text passes through unchanged: the host of a web address may hold the
/// placeholders that later rules put there ("…", "[key]").
const std::vector<Rule>& rules() {
  static const std::vector<Rule> table = [] {
    struct Source {
      const char* pattern;
      const char* replacement;  // ICU template: "$1" is the first group, "\$" a dollar sign
      bool (*accept)(const icu::RegexMatcher&);
    };
    static const Source kRules[] = {
        // Web addresses keep scheme (in any case) and host, a bracketed IPv6 host included.
        // Web-socket addresses carry node keys the same way, so they are cut alike. A host
        // takes every character the later rules replace inside it, and what they put there:
        // "…", and "[name]", "[id]", "[address]" or "[key]", also inside brackets. An e-mail
        // address is never part of a host, so "[email]" is none.
        // User info before the host ("https://key@host") is dropped with the path.
        {R"(((?i:https?|wss?)://)(?:[^\s/?#@"'<>]*+@)?+((?:[A-Za-z0-9._…-]++|)"
         R"(\[(?!email\])(?:[0-9A-Za-z:.%_~…-]++|\[(?:name|id|address|key)\])*+\])++))"
         R"([^\s"'<>]*+)",
         "$1$2/…", nullptr},
        // Key-bearing query values, also where no scheme and host came before them. A value
        // ends before any "?" or "=", so the value of one parameter never hides the next.
        {R"(([?&;]([A-Za-z0-9_.%-]++)=)[^&;#?=\s"'<>]++)", "$1[key]", namesAKey},
        {R"((?:\G|(?<![A-Za-z0-9._%+-]))[A-Za-z0-9._%+-]++@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "[email]", nullptr},
        {R"((?:\G|(?<![A-Za-z0-9-]))(\b|(?<=\w)[A-Za-z0-9]++|(?<!\w)-++)[A-Za-z0-9-]++\.(?:eth|sol)\b)", "$1[name]",
         nullptr},
        {R"(0x[0-9a-fA-F]{6,})", "0x…", nullptr},
        {R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)", "[id]", nullptr},
        {R"(\b[1-9A-HJ-NP-Za-km-z]{32,}\b)", "[address]", nullptr},
        {R"(\b[A-Za-z0-9_-]{32,}\b)", "[key]", nullptr},
        {R"([-+−]?\$\s?[0-9][0-9,]*(\.[0-9]+)?\s?[kKmMbB]?)", R"(\$…)", nullptr},
        {R"((?:\G|(?<![0-9,]))((?:(?<=\w)[0-9]++)?,*+)\b[0-9][0-9,]*+\.[0-9]++\b)", "$1…", nullptr},
    };
    std::vector<Rule> out;
    for (const auto& source : kRules) {
      UErrorCode status = U_ZERO_ERROR;
      UParseError parseError;
      std::unique_ptr<icu::RegexPattern> compiled(
          icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source.pattern), 0, parseError, status));
      if (U_FAILURE(status) || !compiled) std::abort();  // a fault of this table, found by any test
      out.push_back({std::move(compiled), icu::UnicodeString::fromUTF8(source.replacement), source.accept});
    }
    return out;
  }();
  return table;
}

/// The text with every match of `rule` replaced; none when ICU fails.
std::optional<icu::UnicodeString> apply(const Rule& rule, const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(rule.pattern->matcher(text, status));
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString out;
  if (!rule.accept) {
    out = matcher->replaceAll(rule.replacement, status);
  } else {
    while (matcher->find(status) && U_SUCCESS(status)) {
      if (rule.accept(*matcher)) matcher->appendReplacement(out, rule.replacement, status);
    }
    matcher->appendTail(out);
  }
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

/// A part of a secret address that is a key on its own: long enough, and with a digit or
/// too long to be a word, so that "mainnet-beta" or "v2" stay readable.
bool looksLikeKey(std::string_view part) {
  if (part.size() < 8) return false;
  return part.size() >= 20 || std::any_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// The parts of a web address after its host, and its user name and password.
std::vector<std::string> addressParts(std::string_view address) {
  auto scheme = address.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = address.substr(scheme + 3);
  auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  auto at = rest.substr(0, authorityEnd).rfind('@');
  std::string_view userInfo = at == std::string_view::npos ? std::string_view() : rest.substr(0, at);
  std::string_view after = rest.substr(authorityEnd);
  std::vector<std::string> parts;
  for (std::string_view piece : {userInfo, after}) {
    std::size_t start = 0;
    while (start <= piece.size()) {
      auto end = std::min(piece.find_first_of("/?#&;=:@", start), piece.size());
      if (end > start) parts.emplace_back(piece.substr(start, end - start));
      start = end + 1;
    }
  }
  return parts;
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
  auto parts = addressParts(secret);
  auto& s = secrets();
  std::lock_guard lock(s.mutex);
  s.values.emplace(secret);
  for (auto& part : parts) {
    if (looksLikeKey(part)) s.values.insert(std::move(part));
  }
}

bool isKeyName(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kWords = {"key",  "token", "secret",  "pass",
                                                             "auth", "sig",   "session", "credential"};
  std::string lower(name);
  // ASCII only, whatever the process locale says.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::any_of(kWords.begin(), kWords.end(), [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

std::string webAddresses(std::string_view input) {
  std::string known(input);
  replaceSecrets(known);
  icu::UnicodeString current = icu::UnicodeString::fromUTF8(known);
  // The first two rules are the web addresses and the key-bearing query values.
  for (std::size_t index = 0; index < 2; ++index) {
    auto replaced = apply(rules()[index], current);
    if (!replaced) return "[not shown]";
    current = std::move(*replaced);
  }
  std::string out;
  current.toUTF8String(out);
  return out;
}

std::string text(std::string_view input) {
  std::string known(input);
  replaceSecrets(known);
  icu::UnicodeString current = icu::UnicodeString::fromUTF8(known);
  // A placeholder can make the word boundary that an earlier rule waits for ("[key]" put
  // before "0x.sol" makes a name of it), so the rules run again until the text stops
  // changing: a redacted text then passes through unchanged. Two passes are the rule.
  constexpr int kMostPasses = 8;
  for (int pass = 0; pass < kMostPasses; ++pass) {
    icu::UnicodeString before = current;
    for (const Rule& rule : rules()) {
      auto replaced = apply(rule, current);
      // A text that could not be cleaned is not passed on at all.
      if (!replaced) return "[not shown]";
      current = std::move(*replaced);
    }
    if (current == before) break;
  }
  std::string out;
  current.toUTF8String(out);
  return out;
}

std::string withoutURLs(std::string_view text) {
  const auto lowered = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto startsAt = [&](std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (lowered(text[at + i]) != prefix[i]) return false;
    }
    return true;
  };
  const auto ends = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '<' || c == '>' ||
           c == '(' || c == ')';
  };
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t scheme = 0;
    // A scheme counts only at the start of a word, so "xhttp://" is left alone.
    if (at == 0 || ends(text[at - 1])) {
      for (std::string_view prefix : {"https://", "http://", "wss://", "ws://"}) {
        if (startsAt(at, prefix)) {
          scheme = prefix.size();
          break;
        }
      }
    }
    if (scheme == 0) {
      out += text[at++];
      continue;
    }
    std::size_t end = at + scheme;
    while (end < text.size() && !ends(text[end])) ++end;
    std::string_view rest = text.substr(at + scheme, end - at - scheme);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto user = rest.rfind('@'); user != std::string_view::npos) rest.remove_prefix(user + 1);
    if (!rest.starts_with('[')) {
      rest = rest.substr(0, rest.find(':'));
    } else if (auto close = rest.find(']'); close != std::string_view::npos) {
      rest = rest.substr(0, close + 1);
    }
    out += rest;
    at = end;
  }
  return out;
}

}  // namespace qx::Redact
