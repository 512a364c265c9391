// The lexical layer of the rule language: tokens, literal values, and the literal a
// comparison with a fact accepts.

#include <charconv>
#include <cmath>
#include <system_error>

#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "Records/Regime.h"
#include "Records/RuleFile.h"

namespace qx {
namespace {

// This one character is three bytes long in UTF-8. The tokenizer compares it with a whole
// character, and Literal::read strips it as a prefix, so both must know it or a token cut as a
// literal would have no value.
constexpr std::string_view kMinusSign = "\u2212";

bool isAsciiDigit(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }
bool isAsciiLetter(std::string_view c) {
  return c.size() == 1 && ((c[0] >= 'a' && c[0] <= 'z') || (c[0] >= 'A' && c[0] <= 'Z'));
}
// The length test turns away the empty view that stands for the end of the text, and any character
// of more than one byte.
bool isOneOf(std::string_view c, std::string_view set) { return c.size() == 1 && set.find(c[0]) != std::string_view::npos; }
/// A line feed, or a carriage return joined with one, which the text counts as one character.
bool isLineFeed(std::string_view c) { return c == "\n" || c == "\r\n"; }

// The character after the four letters decides: "WHEN x" matches, while "whenever" does not and
// stays part of a rule name.
bool startsWithWhen(const std::vector<std::string_view>& chars, std::size_t at) {
  if (at + 4 > chars.size()) return false;
  std::string four;
  for (std::size_t i = at; i < at + 4; ++i) four += chars[i];
  if (lowercased(four) != "when") return false;
  return at + 4 == chars.size() || isWhiteSpace(chars[at + 4]);
}

class Tokenizer {
 public:
  // The characters are held as views, not copies, so the bytes behind them must stay alive until
  // run has returned.
  explicit Tokenizer(std::string_view text) : chars_(graphemes(text)) {}

  // Each step must take at least one character, or this loop would not end. The results are moved
  // out, so a tokenizer is good for one run.
  std::pair<std::vector<RuleToken>, std::vector<RuleProblem>> run() {
    while (pos_ < chars_.size()) step();
    return {std::move(tokens_), std::move(problems_)};
  }

 private:
  bool atEnd(std::size_t at) const { return at >= chars_.size(); }
  // Past the end this gives an empty view, which lets callers look at pos_ + 1 without a bounds
  // check.
  std::string_view at(std::size_t index) const { return atEnd(index) ? std::string_view{} : chars_[index]; }

  // The only place that moves pos_, which keeps line and column in step with it. The caller must
  // have checked that a character is left.
  void advance() {
    if (isLineFeed(chars_[pos_])) {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  void emit(RuleToken::Kind kind, std::string text, int line, int column) {
    tokens_.push_back(RuleToken{kind, std::move(text), line, column});
  }

  // Reads one token, blank, comment or unknown character. Line and column are copied first because
  // advance changes them and a token carries the position of its first character.
  void step() {
    const std::string_view c = at(pos_);
    const int line = line_;
    const int column = column_;
    // The line feed is left in place for the next step. A "#" that ended a rule name is also
    // handled here.
    if (c == "#") {
      while (!atEnd(pos_) && !isLineFeed(at(pos_))) advance();
      return;
    }
    if (isWhiteSpace(c)) {
      advance();
      return;
    }
    if (c == "(" || c == ")") {
      advance();
      emit(c == "(" ? RuleToken::Kind::open : RuleToken::Kind::close, std::string(c), line, column);
      return;
    }
    if (readOperator(line, column)) return;
    // A sign counts only as the first character, since the loop does not accept one: "5-3" becomes
    // the literals "5" and "-3". Letters are taken freely, so "3days" is one literal, which
    // Literal::read later refuses.
    if (startsLiteral()) {
      std::string text(c);
      advance();
      while (!atEnd(pos_) && (isAsciiLetter(at(pos_)) || isAsciiDigit(at(pos_)) || isOneOf(at(pos_), ".,_%$"))) {
        text += at(pos_);
        advance();
      }
      emit(RuleToken::Kind::literal, std::move(text), line, column);
      return;
    }
    if (isAsciiLetter(c) || c == "_") {
      readWord(line, column);
      return;
    }
    // Translator: %@ is the one character that cannot stand in rule text
    problems_.push_back(RuleProblem{line, column, L10n("Vornacle doesn't recognize the character %@.", {std::string(c)})});
    // Taking the unknown character lets the run go on, so one pass collects the problems of the
    // whole text.
    advance();
  }

  // Returns false without taking anything when no operator starts here. A "!" without "=" ends
  // that way and is reported by step as an unknown character.
  bool readOperator(int line, int column) {
    const std::string_view c = at(pos_);
    std::string text;
    if (c == "\u2264") text = "<=";
    else if (c == "\u2265") text = ">=";
    else if (c == "\u2260") text = "!=";
    if (!text.empty()) {
      advance();
      emit(RuleToken::Kind::op, std::move(text), line, column);
      return true;
    }
    // Must come before the single-character test, or "<=" would split into "<" and "=". A doubled
    // "==" is stored as "=".
    if (isOneOf(c, "<>=!") && at(pos_ + 1) == "=") {
      text = c == "=" ? "=" : std::string(c) + "=";
      advance();
      advance();
      emit(RuleToken::Kind::op, std::move(text), line, column);
      return true;
    }
    if (isOneOf(c, "<>=")) {
      text = std::string(c);
      advance();
      emit(RuleToken::Kind::op, std::move(text), line, column);
      return true;
    }
    return false;
  }

  // Only looks ahead. A sign or a point needs a fitting next character, so "-.5" starts a literal
  // and a lone "-" does not.
  bool startsLiteral() const {
    const std::string_view c = at(pos_);
    const std::string_view next = at(pos_ + 1);
    if (isAsciiDigit(c) || c == "$") return true;
    if (c == "-" || c == kMinusSign || c == "+") return isAsciiDigit(next) || next == "$" || next == ".";
    return c == "." && isAsciiDigit(next);
  }

  void readWord(int line, int column) {
    std::string text(at(pos_));
    advance();
    while (!atEnd(pos_)) {
      const std::string_view c = at(pos_);
      // Holds only while the word so far is exactly "session", so it runs at most once per word.
      // An unclosed parenthesis ends at the line feed, and after a closed one the word may go on
      // with letters, digits, "_" or ".".
      if (c == "(" && equalsIgnoringAsciiCase(text, "session")) {
        // The gap of a session fact goes into the word as written, blanks included.
        while (!atEnd(pos_) && at(pos_) != ")" && !isLineFeed(at(pos_))) {
          text += at(pos_);
          advance();
        }
        if (at(pos_) == ")") {
          text += ")";
          advance();
        }
        continue;
      }
      if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == "_" || c == ".")) break;
      text += c;
      advance();
    }
    // Must be worked out before emit, which moves the text away.
    const bool startsName = equalsIgnoringAsciiCase(text, "rule");
    emit(RuleToken::Kind::word, std::move(text), line, column);
    if (startsName) readName();
  }

  /// The name after the word "rule": pieces split at blanks, up to the end of the line, a
  /// "#", or a piece that would begin with the word "when".
  void readName() {
    std::string piece;
    int pieceLine = line_;
    int pieceColumn = column_;
    auto endPiece = [&] {
      if (!piece.empty()) emit(RuleToken::Kind::name, std::move(piece), pieceLine, pieceColumn);
      // A moved-from string has no promised content, so it is emptied before the next piece.
      piece.clear();
    };
    while (!atEnd(pos_)) {
      const std::string_view c = at(pos_);
      if (isLineFeed(c) || c == "#") break;
      if (isWhiteSpace(c)) {
        endPiece();
        advance();
        continue;
      }
      // The test for "when" is made only where a piece begins. "rule No chase when" gives the word
      // "rule", the names "No" and "chase", and then "when" as a word read by step.
      if (piece.empty()) {
        if (startsWithWhen(chars_, pos_)) break;
        pieceLine = line_;
        pieceColumn = column_;
      }
      piece += c;
      advance();
    }
    // Emits the last piece when no blank follows it, as at the end of a line or of the text.
    endPiece();
  }

  std::vector<std::string_view> chars_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
  std::vector<RuleToken> tokens_;
  std::vector<RuleProblem> problems_;
};

/// A decimal number made of ASCII digits and points only, read whole; none for anything
/// else, for a number too large for a double, or for no digits at all.
std::optional<double> decimalNumber(std::string_view text) {
  // Checked first because from_chars would also accept a minus sign, "inf" and "nan".
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  if (text.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // from_chars stops at a second point, so "1.2.3" leaves ".3" unread and is refused by the end
  // check.
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

/// The value of a weekday or regime word in a comparison.
std::optional<RuleProgram::Literal> wordValue(std::string_view word) {
  // The order sets the values: sunday is 1 and saturday 7, the same range typed accepts for
  // weekday numbers.
  static const char* const weekdays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
  const std::string lower = lowercased(word);
  for (int i = 0; i < 7; ++i) {
    const std::string_view name = weekdays[i];
    // Only the full name or its first three letters match: "tue" gives 3, while "tues" goes on to
    // the regime lookup.
    if (lower == name || lower == name.substr(0, 3)) return RuleProgram::Literal{double(i + 1), RuleProgram::Literal::Unit::weekday};
  }
  if (auto regime = regimeNamed(lower)) return RuleProgram::Literal{double(rawValue(*regime)), RuleProgram::Literal::Unit::regime};
  return std::nullopt;
}

std::string unitProblem(const Fact& fact) {
  const std::string key = fact.key();
  switch (fact.unit()) {
    case Fact::Unit::seconds: return L10n("%@ is a time. Write it as 30m, 6h or 3d.", {key});
    case Fact::Unit::usd: return L10n("%@ is an amount of money. Write it as $200.", {key});
    case Fact::Unit::fraction: return L10n("%@ is a percentage. Write it as 30%.", {key});
    case Fact::Unit::count: return L10n("%@ is a number. Write it as 3.", {key});
    // The sentence has two placeholders, so the key is passed twice.
    case Fact::Unit::flag: return L10n("%@ is 1 or 0. Write it alone, or as %@ = 0.", {key, key});
    case Fact::Unit::hour: return L10n("%@ is an hour from 0 to 23.", {key});
    case Fact::Unit::weekday: return L10n("%@ is a weekday. Write it as monday.", {key});
    case Fact::Unit::hours: return L10n("%@ is hours of sleep. Write it as 6.", {key});
    case Fact::Unit::mood: return L10n("%@ is a mood from 1 to 5.", {key});
    case Fact::Unit::regime: return L10n("%@ is a market regime. Write it as expansion, risk_off or pvp_chop.", {key});
  }
  return key;
}

}  // namespace

std::pair<std::vector<RuleToken>, std::vector<RuleProblem>> RuleFile::tokenize(std::string_view text) {
  return Tokenizer(text).run();
}

// Reads sign, "$", digits and suffix in that fixed order. "-$1,500" loses its comma, then gives
// -1500 in usd; "$-5" has no digits right after the "$" and gives none.
std::optional<RuleProgram::Literal> RuleProgram::Literal::read(std::string_view token) {
  std::string text;
  for (char c : token)
    if (c != ',' && c != '_') text += c;
  std::string_view rest = text;
  double sign = 1;
  if (rest.starts_with("-")) {
    sign = -1;
    rest.remove_prefix(1);
  } else if (rest.starts_with(kMinusSign)) {
    sign = -1;
    // The prefix is counted in bytes, so its length comes from the constant and is not 1.
    rest.remove_prefix(kMinusSign.size());
  } else if (rest.starts_with("+")) {
    rest.remove_prefix(1);
  }
  const bool money = rest.starts_with("$");
  if (money) rest.remove_prefix(1);
  // Without a suffix the search finds nothing, and min turns that into the full length, which
  // leaves the suffix empty.
  const auto numberEnd = std::min(rest.find_first_not_of("0123456789."), rest.size());
  const auto number = decimalNumber(rest.substr(0, numberEnd));
  if (!number) return std::nullopt;
  const double value = sign * *number;
  const std::string suffix = lowercased(rest.substr(numberEnd));

  std::optional<Literal> out;
  // The "$" decides what "m" means: "$2m" is 2000000 usd, but "2m" is 120 seconds. A suffix that
  // matches no branch leaves out empty.
  if (money) {
    if (suffix.empty()) out = Literal{value, Unit::usd};
    else if (suffix == "k") out = Literal{value * 1e3, Unit::usd};
    else if (suffix == "m") out = Literal{value * 1e6, Unit::usd};
    else if (suffix == "b") out = Literal{value * 1e9, Unit::usd};
  } else if (suffix == "%") out = Literal{value / 100, Unit::fraction};
  else if (suffix == "s") out = Literal{value, Unit::seconds};
  else if (suffix == "m") out = Literal{value * 60, Unit::seconds};
  else if (suffix == "h") out = Literal{value * 3600, Unit::seconds};
  else if (suffix == "d") out = Literal{value * 86400, Unit::seconds};
  else if (suffix == "w") out = Literal{value * 604800, Unit::seconds};
  else if (suffix.empty()) out = Literal{value, Unit::number};
  else if (suffix == "k") out = Literal{value * 1e3, Unit::number};
  // A unit can carry a huge number past the largest double; such a value has no text.
  if (out && !std::isfinite(out->value)) return std::nullopt;
  return out;
}

// Turns the token into a candidate value, then tests it against the fact's unit. Tokens other than
// literals and words have no candidate and end at the throw.
RuleProgram::Literal RuleProgram::Literal::typed(const RuleToken& token, const Fact& fact) {
  std::optional<Literal> candidate;
  if (token.kind == RuleToken::Kind::literal) candidate = read(token.text);
  else if (token.kind == RuleToken::Kind::word) candidate = wordValue(token.text);
  // False without a candidate, so the cases below dereference it only after this test has passed.
  auto is = [&](Unit unit) { return candidate && candidate->unit == unit; };
  const double v = candidate ? candidate->value : 0;
  switch (fact.unit()) {
    case Fact::Unit::seconds:
      if (is(Unit::seconds)) return *candidate;
      break;
    case Fact::Unit::usd:
      // A plain 200 is accepted and keeps Unit::number, so the result is not always marked usd.
      if (is(Unit::usd) || is(Unit::number)) return *candidate;
      break;
    case Fact::Unit::fraction:
      // "30%" arrives here as 0.3; a bare 0.3 is a number and is refused.
      if (is(Unit::fraction)) return *candidate;
      break;
    case Fact::Unit::count:
      if (is(Unit::number)) return *candidate;
      break;
    case Fact::Unit::flag:
      if (is(Unit::number) && (v == 0 || v == 1)) return *candidate;
      break;
    case Fact::Unit::hour:
      if (is(Unit::number) && v >= 0 && v <= 23) return *candidate;
      break;
    case Fact::Unit::weekday:
      if (is(Unit::weekday)) return *candidate;
      // Relabelled as a weekday, so that "2" and "monday" give the same literal.
      if (is(Unit::number) && std::trunc(v) == v && v >= 1 && v <= 7) return Literal{v, Unit::weekday};
      break;
    case Fact::Unit::hours:
      // "7h" was read as 25200 seconds and becomes the plain number 7, the same as writing 7.
      if (is(Unit::seconds)) return Literal{v / 3600, Unit::number};
      if (is(Unit::number)) return *candidate;
      break;
    case Fact::Unit::mood:
      if (is(Unit::number) && v >= 1 && v <= 5) return *candidate;
      break;
    case Fact::Unit::regime:
      if (is(Unit::regime)) return *candidate;
      break;
  }
  // Each case that breaks ends here, with the position of the offending token.
  throw RuleProblemError(RuleProblem{token.line, token.column, unitProblem(fact)});
}

// Problems equal in all three fields share an id.
std::string RuleProblem::id() const { return std::to_string(line) + ":" + std::to_string(column) + ":" + message; }

std::string RuleProblem::text() const {
  // Translator: A problem in the rules file: its line number, then the problem.
  return L10n("Line %lld: %@", {line, message});
}

}  // namespace qx
